#pragma once

#include "platform/UserLanguage.h"

#include <QString>

namespace far {

// `english` or `chinese`, whichever the user reads (the far place's texts, below the command
// line's own helper).
inline QString said(const char* english, const char* chinese) {
    return QString::fromUtf8(platform::userLanguage() == platform::Language::Chinese ? chinese
                                                                                     : english);
}

}  // namespace far
