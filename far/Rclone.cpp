/*
 * Starts one rclone process for each call and waits for it to end. The constructor prepares the
 * environment that every later call uses, and itself calls run() to obscure the password, so the
 * environment must be ready before that. Callers build remote paths with at(), then take run()
 * when they want to judge the exit code themselves, or mustRun() when any failure should end the
 * work.
 */
#include "far/Rclone.h"

#include "common/Failure.h"
#include "far/FarLanguage.h"
#include "platform/Log.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

namespace far {
namespace {

// rclone's own retries would hold an unreachable place for minutes; the next night sends again.
const QStringList kCommonArguments{QStringLiteral("--quiet"), QStringLiteral("--retries"),
                                   QStringLiteral("2"),       QStringLiteral("--low-level-retries"),
                                   QStringLiteral("3"),       QStringLiteral("--contimeout"),
                                   QStringLiteral("20s"),     QStringLiteral("--timeout"),
                                   QStringLiteral("2m")};

// The last line rclone wrote to stderr, without its time stamp.
QString lastErrorLine(const QByteArray& err) {
    // Splitting empty output still gives one empty line, so the result is then empty and mustRun
    // puts words of its own in its place.
    const QList<QByteArray> lines = err.trimmed().split('\n');
    QString line = QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last()).trimmed();
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d "));
    return line.remove(stamp);
}

}  // namespace

Rclone::Rclone(const FarPlace& place) : place_(place) {
    if (QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty()) {
        throw Failure(
            said("rclone is not installed; the far place is reached through it "
                 "(apt-get install rclone).",
                 "没有安装 rclone，异地位置要通过它访问（apt-get install rclone）。"));
    }
    const QString config = configDirectory_.filePath(QStringLiteral("rclone.conf"));
    QFile file(config);
    // The directory is tested first, so that no file is opened when it could not be made. The file
    // stays empty: the remote is described in the environment alone.
    if (!configDirectory_.isValid() || !file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        throw Failure(said("Cannot make a private file for rclone's configuration.",
                           "无法为 rclone 的配置建立私有文件。"));
    }
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // rclone takes options and whole remotes from variables with this prefix, so the user's own
    // would change what runs here. They go before the inserts below, which use the same prefix.
    // keys() returns a list of its own, so removing inside the loop is allowed.
    for (const QString& name : env.keys()) {
        if (name.startsWith(QStringLiteral("RCLONE_"))) {
            env.remove(name);
        }
    }
    env.insert(QStringLiteral("RCLONE_CONFIG"), config);
    for (auto entry = place.environment.cbegin(); entry != place.environment.cend(); ++entry) {
        env.insert(entry.key(), entry.value());
    }
    // run() reads this member, so it has to be set before the password is obscured.
    environment_ = env.toStringList();
    if (!place.password.isEmpty()) {
        // The password goes in on stdin and comes back in the form rclone reads from its
        // environment.
        const Outcome obscured =
            run({QStringLiteral("obscure"), QStringLiteral("-")}, place.password.toUtf8());
        if (obscured.exitCode != 0) {
            throw Failure(said("rclone could not take the far place's password: %1",
                               "rclone 无法接受异地位置的密码：%1")
                              .arg(obscured.error));
        }
        // rclone reads this variable as the pass option of a remote named far. The output ends
        // with a newline, which must not become part of the value. The obscured form can be turned
        // back into the password, so it is as secret as the password itself.
        environment_.append(QStringLiteral("RCLONE_CONFIG_FAR_PASS=") +
                            QString::fromUtf8(obscured.out.trimmed()));
    }
}

QString Rclone::at(const QString& relative) const {
    if (relative.isEmpty()) {
        return place_.root;
    }
    // A root of "far:" gives "far:pieces/x", and "far:disk" gives "far:disk/pieces/x". No slash is
    // put after the colon, because on some remotes that would mean the server's root instead of
    // the login directory.
    return place_.root.endsWith(u':') || place_.root.endsWith(u'/') ? place_.root + relative
                                                                    : place_.root + u'/' + relative;
}

Rclone::Outcome Rclone::run(const QStringList& arguments, const QByteArray& input) const {
    QProcess process;
    process.setProgram(QStringLiteral("rclone"));
    process.setArguments(kCommonArguments + arguments);
    process.setEnvironment(environment_);
    // Only the subcommand is logged, never the paths or the input. The list must therefore hold at
    // least the subcommand.
    qCInfo(platform::log::command).noquote() << "rclone" << arguments.first();
    process.start();
    Outcome outcome;
    // The exit code stays at -1 here, so a program that did not start counts as failed for callers
    // that test for 0.
    if (!process.waitForStarted()) {
        outcome.error = process.errorString();
        return outcome;
    }
    if (!input.isEmpty()) {
        process.write(input);
    }
    // A command that reads stdin, such as "obscure -", waits for its end. Qt closes the channel
    // only after the bytes written above have gone out.
    process.closeWriteChannel();
    // No limit, since a large transfer may take long; the default of 30 seconds would cut it off.
    // Connections that hang are ended by the time limits in kCommonArguments. Output is held in
    // memory until the process ends.
    process.waitForFinished(-1);
    outcome.out = process.readAllStandardOutput();
    outcome.error = lastErrorLine(process.readAllStandardError());
    // After a crash exitCode() means nothing, so 137 stands for an end by whatever signal.
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + 9;
    return outcome;
}

QByteArray Rclone::mustRun(const QStringList& arguments) const {
    const Outcome outcome = run(arguments);
    if (outcome.exitCode != 0) {
        throw Failure(
            said("The far place %1 did not answer as it should: %2", "异地位置 %1 没有正常应答：%2")
                .arg(place_.address, outcome.error.isEmpty() ? said("rclone failed", "rclone 失败")
                                                             : outcome.error));
    }
    return outcome.out;
}

}  // namespace far
