/*
 * Chooses between the English and Chinese wording of a text, and rewords what Qt's command line
 * parser produces in English only. Help and error texts are taken from the parser as finished
 * strings and changed by matching Qt's wording, so a wording that does not match stays in English
 * instead of being lost.
 */
#include "cli/HelpText.h"

#include "platform/UserLanguage.h"

#include <QCoreApplication>
#include <QRegularExpression>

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
    // Only a usage line at the very start is replaced; with the command "list" it becomes "Usage:
    // backup-disk list" and keeps whatever followed the program's name.
    if (text.startsWith(startedAs)) {
        text.replace(0, startedAs.size(), inUserLanguage("Usage: ", "用法：") + named);
    }
    if (platform::userLanguage() == platform::Language::Chinese) {
        // The line breaks are part of the match, so that only a heading on its own line is
        // translated, not the same word inside a description.
        text.replace(QStringLiteral("\nOptions:\n"), QStringLiteral("\n选项：\n"));
        text.replace(QStringLiteral("\nArguments:\n"), QStringLiteral("\n参数：\n"));
        text.replace(QStringLiteral(" [options]"), QStringLiteral(" [选项]"));
    }
    return text;
}

QString parserErrorText(const QCommandLineParser& parser) {
    const QString text = parser.errorText();
    if (platform::userLanguage() != platform::Language::Chinese) {
        return text;
    }
    // Qt's own wordings of what a parse finds wrong.
    static const struct {
        const char* english;
        const char* chinese;
    } kWordings[] = {
        {R"(^Unknown option '(.*)'\.$)", "未知选项 '\\1'。"},
        {R"(^Unknown options: (.*)\.$)", "未知选项：\\1。"},
        {R"(^Missing value after '(.*)'\.$)", "'\\1' 后面缺少值。"},
        {R"(^Unexpected value after '(.*)'\.$)", "'\\1' 后面不能有值。"},
    };
    // The patterns are anchored at both ends, so at most one fits, and \1 carries the quoted part
    // over: "Unknown option 'x'." becomes "未知选项 'x'。".
    for (const auto& wording : kWordings) {
        const QRegularExpression english(QString::fromUtf8(wording.english));
        if (english.match(text).hasMatch()) {
            return QString(text).replace(english, QString::fromUtf8(wording.chinese));
        }
    }
    return text;
}

}  // namespace cli
