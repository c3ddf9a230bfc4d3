#pragma once

#include <QString>
#include <QStringList>

namespace toolkit {

// The names of the regular files of a directory that match a wildcard mask, hidden files and
// sub-directories left out, sorted ascending without regard to letter case (ties in exact
// order). What the file list holds; usable without any widget. Throws Failure with the
// system's text when the directory cannot be read.
QStringList matchingFiles(const QString& directory, const QString& mask);

}  // namespace toolkit
