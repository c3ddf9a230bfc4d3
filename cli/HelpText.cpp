#include "cli/HelpText.h"

#include "platform/UserLanguage.h"

#include <QCoreApplication>

namespace cli {

QString inUserLanguage(const char* english, const char* chinese) {
    return QString::fromUtf8(platform::userLanguage() == platform::Language::Chinese ? chinese
                                                                                     : english);
}

QCommandLineOption helpOption() {
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              inUserLanguage("Print this help and exit.", "显示本帮助后退出。"));
}

QString helpText(const QCommandLineParser& parser, const QString& command) {
    QString text = parser.helpText();
    // The parser names the program as it was started: a full path when the launcher or the
    // menu started it.
    const QString startedAs = QStringLiteral("Usage: ") + QCoreApplication::arguments().value(0);
    QString named = QStringLiteral("backup-disk");
    if (!command.isEmpty()) {
        named += u' ' + command;
    }
    if (text.startsWith(startedAs)) {
        text.replace(0, startedAs.size(), inUserLanguage("Usage: ", "用法：") + named);
    }
    if (platform::userLanguage() == platform::Language::Chinese) {
        text.replace(QStringLiteral("\nOptions:\n"), QStringLiteral("\n选项：\n"));
        text.replace(QStringLiteral("\nArguments:\n"), QStringLiteral("\n参数：\n"));
        text.replace(QStringLiteral(" [options]"), QStringLiteral(" [选项]"));
    }
    return text;
}

}  // namespace cli
