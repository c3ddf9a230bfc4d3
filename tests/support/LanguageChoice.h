#pragma once

#include "platform/UserLanguage.h"

// The language a test chose for the user, for the life of the object.
class LanguageChoice {
public:
    explicit LanguageChoice(platform::Language language) : language_(language) {
        platform::setUserLanguageForTesting(&language_);
    }
    ~LanguageChoice() { platform::setUserLanguageForTesting(nullptr); }
    LanguageChoice(const LanguageChoice&) = delete;
    LanguageChoice& operator=(const LanguageChoice&) = delete;

private:
    platform::Language language_;
};
