#pragma once

#include <QString>

namespace localdb::io {

// An operating-system error as the server words it inside its own messages:
// the Windows error number followed by its text in parentheses, e.g. "5(Access is denied.)".
// Linux errors without a Windows counterpart keep their own number and text. The text is in the
// user's language (platform::userLanguage()); an error without a Chinese text of its own keeps
// the C library's English one.
QString osErrorText(int errnoValue);

// "2(The system cannot find the file specified.)" or "3(... path ...)" for a missing file:
// which one depends on whether the directory that should hold it exists.
QString missingFileText(const QString& path);

// "38(Reached the end of the file.)": a read that ran out of bytes.
QString endOfFileText();

}  // namespace localdb::io
