#pragma once

#include <QString>

namespace toolkit {

// File-name wildcard: "*" any run of characters, "?" any one character, everything else itself,
// letter case not counting; the pattern must match the whole name.
bool matchesWildcard(const QString& name, const QString& pattern);

}  // namespace toolkit
