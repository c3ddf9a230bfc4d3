#pragma once

#include <QString>
#include <ostream>

// Failure messages show Qt texts as readable UTF-8 instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
