/*
 * Builds a plain text message and pipes it to the configured mail program, whose exit code decides
 * whether the mail counts as sent. Each way out other than Sent fills in the reason for the
 * caller.
 */
#include "cli/FailureMail.h"

#include "cli/HelpText.h"
#include "config/ToolSettings.h"

#include <pwd.h>
#include <unistd.h>
#include <QFileInfo>
#include <QProcess>

namespace cli {
namespace {

// A mailer that takes longer than this to take a message is not going to.
constexpr int kMailerMilliseconds = 60000;

QString ownMailbox() {
    // The effective user's account entry comes first; USER serves only when there is none, and may
    // be empty, which mailFailure checks for.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

// A header's text outside ASCII, as mail headers carry it.
QByteArray headerText(const QString& text) {
    // "OK" becomes =?UTF-8?B?T0s=?=. Base64 also keeps a line break in the text from starting a
    // new header.
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

}  // namespace

MailResult mailFailure(const QString& subject, const QString& body, QString& why) {
    const QString mailer = config::sendmailProgram();
    // Also false when the file does not exist. NoMailer lets the caller tell a machine without
    // mail from a mail that failed.
    if (!QFileInfo(mailer).isExecutable()) {
        why = inUserLanguage("No program that sends mail: %1", "没有发邮件的程序：%1").arg(mailer);
        return MailResult::NoMailer;
    }
    QString address = config::failureMailAddress();
    if (address.isEmpty()) {
        address = ownMailbox();
    }
    if (address.isEmpty()) {
        why = inUserLanguage("The mail was not sent: nobody to send it to (set notice/mail)",
                             "邮件没有发出：不知道寄给谁（设置 notice/mail）");
        return MailResult::Failed;
    }
    // The empty line after the headers is what separates them from the body.
    const QByteArray message = "To: " + address.toUtf8() + "\nSubject: " + headerText(subject) +
                               "\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                               "Content-Transfer-Encoding: 8bit\n\n" +
                               body.toUtf8() + '\n';
    QProcess process;
    // -oi keeps a line holding a single dot from ending the message, and -- keeps an address that
    // begins with a dash from being read as an option.
    process.start(mailer, {QStringLiteral("-oi"), QStringLiteral("--"), address});
    if (!process.waitForStarted(kMailerMilliseconds)) {
        why = inUserLanguage("The mail was not sent: %1", "邮件没有发出：%1")
                  .arg(process.errorString());
        return MailResult::Failed;
    }
    process.write(message);
    // The mailer reads until its input ends; left open, it would wait until the time-out.
    process.closeWriteChannel();
    if (!process.waitForFinished(kMailerMilliseconds)) {
        process.kill();
        process.waitForFinished();
        why = inUserLanguage("The mail was not sent: %1 did not end in %2 seconds",
                             "邮件没有发出：%1 在 %2 秒内没有结束")
                  .arg(mailer)
                  .arg(kMailerMilliseconds / 1000);
        return MailResult::Failed;
    }
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        why = inUserLanguage("The mail was not sent: %1 ended with exit code %2: %3",
                             "邮件没有发出：%1 以退出码 %2 结束：%3")
                  .arg(mailer)
                  .arg(process.exitCode())
                  .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return MailResult::Failed;
    }
    return MailResult::Sent;
}

}  // namespace cli
