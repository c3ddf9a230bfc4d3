#pragma once

#include <QString>

// The private-profile service: one value per call on an INI file in code page 936.
// A file name without a directory resolves to the Windows directory.
namespace config {

// The value of key in section, at most 2047 bytes; defaultValue when the file, the section
// or the key is missing.
QString getPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& fileName);

// Creates the file, section or key as needed, replaces an existing value in place and leaves
// every other line as it was. Throws Failure "Unable to write to <path>" when refused.
void writePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName);

}  // namespace config
