#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// File names are bytes; the tool handles them as text. Names in UTF-8 (all the tool makes) are
// their text; a byte that is not part of valid UTF-8 becomes the lone surrogate U+DC80 + byte,
// which no valid UTF-8 decodes to, and goes back to that byte. So every name read from a
// directory finds its file again, down to the statement that opens it.
namespace platform {

QString fileNameText(QByteArrayView bytes);
QByteArray fileNameBytes(const QString& text);

// Whether the text holds a byte that was not valid UTF-8.
bool holdsForeignBytes(const QString& text);

// The name as people read it: each foreign byte shown as U+FFFD.
QString readableName(const QString& text);

// The name on one line that reads back to the same bytes: "\\" for a backslash, "\n", "\t",
// "\r" and "\xNN" for the other control characters and for each foreign byte.
QString escapedName(const QString& text);

// The text escapedName() gave, back as the name it was made from; nothing when it is no such
// text (a lone backslash, an unknown escape).
std::optional<QString> unescapedName(const QString& escaped);

// The name made absolute against the working directory and cleaned of "." and "..", by its
// bytes: QFileInfo and QDir would turn each foreign byte into "?" on the way to the system.
QString absoluteFileName(const QString& text);

// The name with every symbolic link resolved, as the system gives it; empty when the file is
// not there.
QString canonicalFileName(const QString& text);

}  // namespace platform
