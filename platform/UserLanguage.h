#pragma once

// The language the person running the tool reads, taken from the locale as the C library would
// choose its messages: LC_ALL, then LC_MESSAGES, then LANG, the first that is set and not empty.
// The engine's messages and the command line's help follow it.
namespace platform {

enum class Language { Chinese, English };

// Chinese for any "zh" locale (zh_CN.UTF-8, zh_TW, zh); English for every other one, "C" and
// "POSIX" included, and when no variable is set.
Language userLanguage();

// A choice that holds over the locale until reset with nullptr (for tests of both languages).
void setUserLanguageForTesting(const Language* language);

}  // namespace platform
