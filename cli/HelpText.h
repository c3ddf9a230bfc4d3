#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

// The help the program and its subcommands print, in the user's language (the locale's, as the
// engine's messages are): Chinese for a Chinese locale, English otherwise.
namespace cli {

// `english` or `chinese`, whichever the user reads.
QString inUserLanguage(const char* english, const char* chinese);

// -h, --help, described in the user's language.
QCommandLineOption helpOption();

// The parser's help, its usage line naming the program "backup-disk" (and `command` after it
// when not empty) however the program was started, its headings in the user's language.
QString helpText(const QCommandLineParser& parser, const QString& command);

// The parser's error, which Qt words in English, in the user's language.
QString parserErrorText(const QCommandLineParser& parser);

}  // namespace cli
