/*
 * Turns the far address of the settings into what rclone needs: a root path and the environment
 * variables that define the remote "far". A plain path or file address returns early with its
 * directory as the root and no environment. For the other schemes a branch fills in the type, host
 * and user and builds the root in the form that backend expects, and the user's options are laid
 * over the result last.
 */
#include "far/FarPlace.h"

#include "common/Failure.h"
#include "far/FarLanguage.h"

#include <QRegularExpression>
#include <QUrl>

namespace far {
namespace {

// The address is quoted without its password, because one of the callers refuses an address for
// the very reason that it contains one.
Failure malformed(const QString& address, const QString& why) {
    return Failure(said("The far place \"%1\" is no address the tool knows (%2). Give a directory "
                        "(/path), sftp://user@host:port/path, smb://host/share/path, "
                        "webdav://host/path or s3://bucket/path.",
                        "异地位置“%1”不是本工具认得的地址（%2）。请给出目录（/路径）、"
                        "sftp://用户@主机:端口/路径、smb://主机/共享/路径、webdav://主机/路径"
                        "或 s3://存储桶/路径。")
                       .arg(QUrl(address).toString(QUrl::RemovePassword), why));
}

// rclone reads a remote's options from variables of this form, so shell_type becomes
// RCLONE_CONFIG_FAR_SHELL_TYPE.
QString optionVariable(const QString& option) {
    return QStringLiteral("RCLONE_CONFIG_FAR_") + option.toUpper();
}

}  // namespace

FarPlace parseFarPlace(const QString& address, const QMap<QString, QString>& options) {
    FarPlace place;
    place.address = address;
    if (address.isEmpty()) {
        throw malformed(address, said("empty", "为空"));
    }
    // A directory needs no remote, so the options, the password among them, are not applied on
    // this path.
    if (address.startsWith(u'/')) {
        place.root = address;
        return place;
    }
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme.isEmpty()) {
        throw malformed(address, said("not a path from / nor an address with a scheme",
                                      "既不是以 / 开头的路径，也不是带协议的地址"));
    }
    if (!url.password().isEmpty()) {
        throw malformed(address, said("a password belongs in the setting far/password, not in "
                                      "the address",
                                      "密码应写在设置 far/password 中，不要写在地址里"));
    }
    // Decoded, because this goes into an rclone path and not into a URL: "/my%20cards" has to
    // become "/my cards".
    const QString path = url.path(QUrl::FullyDecoded);
    if (scheme == u"file") {
        if (!url.host().isEmpty() || !path.startsWith(u'/')) {
            throw malformed(address, said("a file address names a directory of this machine",
                                          "file 地址只能指本机的目录"));
        }
        place.root = path;
        return place;
    }
    if (url.host().isEmpty()) {
        throw malformed(address, said("no host", "没有主机"));
    }
    auto& env = place.environment;
    if (scheme == u"sftp") {
        env.insert(optionVariable(QStringLiteral("type")), QStringLiteral("sftp"));
        // rclone would find out the server's shell anew on every run (seconds each): its remote
        // commands serve only hashes, and every copy is read back instead. Settable.
        env.insert(optionVariable(QStringLiteral("shell_type")), QStringLiteral("none"));
        env.insert(optionVariable(QStringLiteral("host")), url.host());
        if (!url.userName().isEmpty()) {
            env.insert(optionVariable(QStringLiteral("user")), url.userName());
        }
        if (url.port() != -1) {
            env.insert(optionVariable(QStringLiteral("port")), QString::number(url.port()));
        }
        place.root = QStringLiteral("far:") + path;
    } else if (scheme == u"smb") {
        // The first path segment is the share and must not be empty: "/share" and "/share/sub"
        // match, "/" and an empty path do not.
        static const QRegularExpression sharePath(QStringLiteral("^/[^/]+(/.*)?$"));
        if (!sharePath.match(path).hasMatch()) {
            throw malformed(address, said("no share", "没有共享名"));
        }
        env.insert(optionVariable(QStringLiteral("type")), QStringLiteral("smb"));
        env.insert(optionVariable(QStringLiteral("host")), url.host());
        if (!url.userName().isEmpty()) {
            env.insert(optionVariable(QStringLiteral("user")), url.userName());
        }
        if (url.port() != -1) {
            env.insert(optionVariable(QStringLiteral("port")), QString::number(url.port()));
        }
        place.root = QStringLiteral("far:") + path.mid(1);
    } else if (scheme == u"webdav" || scheme == u"webdav+http") {
        QUrl web(url);
        web.setScheme(scheme == u"webdav" ? QStringLiteral("https") : QStringLiteral("http"));
        web.setUserName(QString());
        env.insert(optionVariable(QStringLiteral("type")), QStringLiteral("webdav"));
        env.insert(optionVariable(QStringLiteral("url")), web.toString());
        if (!url.userName().isEmpty()) {
            env.insert(optionVariable(QStringLiteral("user")), url.userName());
        }
        place.root = QStringLiteral("far:");
    } else if (scheme == u"s3") {
        env.insert(optionVariable(QStringLiteral("type")), QStringLiteral("s3"));
        env.insert(optionVariable(QStringLiteral("provider")), QStringLiteral("Other"));
        place.root = QStringLiteral("far:") + url.host() + path;
    } else {
        throw malformed(address, said("unknown scheme", "未知的协议"));
    }
    // This runs after the scheme's branch so that a setting replaces a value derived from the
    // address. The password is kept apart from the environment map.
    for (auto option = options.cbegin(); option != options.cend(); ++option) {
        if (option.key() == u"password") {
            place.password = option.value();
        } else {
            env.insert(optionVariable(option.key()), option.value());
        }
    }
    while (place.root.endsWith(u'/') && place.root.size() > 4) {
        place.root.chop(1);
    }
    return place;
}

}  // namespace far
