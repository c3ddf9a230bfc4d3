#pragma once

#include <QString>

// The private-profile service: one value per call on an INI file; the program's text is in
// code page 936, the file's in the form its byte order mark gives it. A file name without a
// directory resolves to the Windows directory. The reading and writing rules are those of
// config/IniText.h.
namespace config {

// The value of key in section, at most 2047 bytes (cut before a two-byte character that would
// not fit whole); defaultValue, without its trailing spaces, when the file, the section or the
// key is missing, or the file cannot be read.
QString getPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& fileName);

// Creates the file, section or key as needed, replaces an existing value in place and leaves
// every other line as it was. The file is replaced whole through a temporary file and a rename
// (config/ReplaceFile.h); a file reached through a link is changed where it lies.
// Throws Failure "Unable to write to <full path>" when the file or its directory may not be
// written, and for names and values that would not read back as themselves
// (config::ini::canWrite: a line break or a zero character, which would read back as other
// lines; names the reading rules would read as other names).
void writePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName);

}  // namespace config
