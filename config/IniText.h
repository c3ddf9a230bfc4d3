#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The INI rules of the private-profile service, applied to a settings file's bytes in code
// page 936. Pure functions: reading and writing the file is PrivateProfile's job.
//
// Reading rules:
// - A line whose first non-blank byte is "[" opens a section; its name runs to the first "]"
//   (or to the end of the line), blanks around it trimmed. Text after the "]" is ignored.
// - A line whose first non-blank byte is ";" is a comment. A blank line is nothing.
// - Any other line inside a section is a key line: the key is the text before its first "=",
//   the value the text after it, each with blanks (spaces, tabs) trimmed on both sides. A line
//   without "=" is a key without a value: it is found, but reading it yields the default.
// - Lines before the first section belong to no section and are never found.
// - Section and key names compare without regard to letter case (as characters, so a
//   two-byte character whose trail byte looks like an ASCII letter never matches another).
// - The first matching section is the only one searched; in it, the first matching key wins.
// - A value enclosed in a pair of the same quote (" or ') of at least two bytes loses them.
// - Lines end in LF or CR LF; the last line may lack its line break. A byte order mark is
//   just bytes: a first line that starts with one opens no section.
namespace config::ini {

// The value of key in the first section named section, trimmed and unquoted; nullopt when the
// section, the key or the key's "=" is missing.
std::optional<QByteArray> findValue(const QByteArray& file, const QString& section,
                                    const QString& key);

// The file with key set to value. The first matching key line keeps its bytes up to and
// including its "=" and takes the value after it; a missing key is added after the last
// non-blank line of the first matching section; a missing section is added at the end of the
// file (after a line break when the file does not end in one). New lines end the way the
// file's first line ends (CR LF for a file without line breaks). Every other byte stays.
// Names and value go into the file in code page 936.
QByteArray withValue(const QByteArray& file, const QString& section, const QString& key,
                     const QString& value);

}  // namespace config::ini
