/*
 * Makes, writes out and reads back the keys of the far copies. A key pair is generated with
 * libsodium; its public half travels as a prefixed base64 line and its secret half as a similar
 * line in a file, and both are parsed by the same strict helper. The piece key is separate: plain
 * random bytes, kept as hex. Functions that call libsodium start it first, so callers need no
 * setup of their own.
 */
#include "far/FarKeys.h"

#include "common/Failure.h"
#include "far/FarLanguage.h"
#include "platform/FileNames.h"
#include "platform/SystemError.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>

namespace far {
namespace {

constexpr QLatin1StringView kRecipientPrefix("backup-disk-far1:");
constexpr QLatin1StringView kSecretPrefix("backup-disk-far-secret1:");

QByteArray randomBytes(qsizetype size) {
    startSodium();
    QByteArray bytes(size, Qt::Uninitialized);
    randombytes_buf(bytes.data(), std::size_t(bytes.size()));
    return bytes;
}

// The base64 after `prefix` on a line of its own, when it decodes to exactly a key.
std::optional<QByteArray> keyAfter(QLatin1StringView prefix, const QString& line) {
    const QString text = line.trimmed();
    if (!text.startsWith(prefix)) {
        return std::nullopt;
    }
    // Without the abort option Qt skips characters that are not base64, and a damaged key could
    // decode to something else. The size check then refuses a text that is valid base64 but too
    // short or too long.
    const auto decoded = QByteArray::fromBase64Encoding(text.mid(prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeyBytes) {
        return std::nullopt;
    }
    return decoded.decoded;
}

}  // namespace

void startSodium() {
    // sodium_init returns 0 the first time and 1 when it has already run, so calling this again is
    // harmless; a negative result alone is a failure.
    if (sodium_init() < 0) {
        throw Failure(said("The encryption library could not start.", "加密库无法启动。"));
    }
}

KeyPair newKeyPair() {
    startSodium();
    KeyPair keys{QByteArray(kKeyBytes, Qt::Uninitialized),
                 QByteArray(kKeyBytes, Qt::Uninitialized)};
    crypto_box_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                       reinterpret_cast<unsigned char*>(keys.secretKey.data()));
    return keys;
}

QString recipientText(const QByteArray& publicKey) {
    return kRecipientPrefix + QString::fromLatin1(publicKey.toBase64());
}

QByteArray recipientKey(const QString& text) {
    if (const auto key = keyAfter(kRecipientPrefix, text)) {
        return *key;
    }
    throw Failure(
        said("The setting far/recipient is no public key of the far copies (it begins "
             "with backup-disk-far1:; backup-disk key new makes one).",
             "设置 far/recipient 不是异地副本的公钥（应以 backup-disk-far1: 开头；"
             "用 backup-disk key new 生成）。"));
}

void writeSecretKeyFile(const QString& path, const KeyPair& keys) {
    const QByteArray text =
        "# backup-disk: the secret key of the far copies. Keep it away from this machine\n"
        "# (printed, or on a stick): without it the far copies cannot be read.\n" +
        (kSecretPrefix + QString::fromLatin1(keys.secretKey.toBase64())).toLatin1() + '\n';
    // O_EXCL makes the open fail when the name is taken, even by a symbolic link, so a secret key
    // already there cannot be lost to a new one.
    const int fd = ::open(platform::fileNameBytes(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        throw Failure(said("Cannot write the key file %1 (%2); an existing file is never "
                           "overwritten.",
                           "无法写入密钥文件 %1（%2）；已有的文件不会被覆盖。")
                          .arg(path, platform::systemErrorText(error)));
    }
    // The umask may have taken bits from the mode given to open, so fchmod sets it exactly. A
    // short write counts as a failure, and fsync has to succeed before the key is reported as
    // written.
    const bool written = ::fchmod(fd, 0600) == 0 &&
                         ::write(fd, text.constData(), std::size_t(text.size())) == text.size() &&
                         ::fsync(fd) == 0;
    // Saved at once because close and unlink may change errno. On failure the file is removed,
    // since a partial one would hold no usable key and would block the next attempt through
    // O_EXCL.
    const int error = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(platform::fileNameBytes(path).constData());
        throw Failure(said("Cannot write the key file %1 (%2).", "无法写入密钥文件 %1（%2）。")
                          .arg(path, platform::systemErrorText(error)));
    }
}

KeyPair readSecretKeyFile(const QString& path) {
    QFile file(path);
    constexpr qint64 kMostText = 4096;
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(said("Cannot read the key file %1 (%2).", "无法读取密钥文件 %1（%2）。")
                          .arg(path, file.errorString()));
    }
    const QByteArray text = file.read(kMostText);
    // The comment lines at the top of the file lack the prefix and are passed over; the first line
    // that holds a whole key wins.
    for (const QByteArray& line : text.split('\n')) {
        if (const auto secret = keyAfter(kSecretPrefix, QString::fromLatin1(line))) {
            startSodium();
            // The file stores the secret half alone. The public half is computed from it, so the
            // two cannot disagree.
            KeyPair keys{QByteArray(kKeyBytes, Qt::Uninitialized), *secret};
            crypto_scalarmult_base(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                                   reinterpret_cast<const unsigned char*>(secret->constData()));
            return keys;
        }
    }
    throw Failure(said("%1 is no secret key of the far copies (backup-disk key new writes one).",
                       "%1 不是异地副本的私钥文件（由 backup-disk key new 生成）。")
                      .arg(path));
}

QByteArray newPieceKey() {
    return randomBytes(kKeyBytes);
}

QByteArray pieceKeyFromText(const QString& text) {
    const QByteArray key = QByteArray::fromHex(text.toLatin1());
    // fromHex skips characters that are not hex digits, so the size alone proves little: 64 digits
    // with a stray "z" among them still decode to 32 bytes. Encoding the result again and
    // comparing exposes the extra character; lowering the text first lets upper case digits pass.
    if (key.size() != kKeyBytes || key.toHex() != text.toLatin1().toLower()) {
        throw Failure(said("The setting far/piece_key is no key of the far pieces (64 hex digits).",
                           "设置 far/piece_key 不是异地数据块的密钥（应为 64 位十六进制数）。"));
    }
    return key;
}

}  // namespace far
