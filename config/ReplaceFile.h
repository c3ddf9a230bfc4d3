#pragma once

#include <QByteArray>
#include <QString>

namespace config {

// Puts contents into the file at path through a temporary file in the same directory, which is
// flushed to disk and then renamed over the file, so a crash leaves either the old file or the
// new one, never half of one. The file keeps its permissions (and, where allowed, its owner);
// a new file gets the permissions the process's umask gives. A file without any write
// permission bit counts as read-only, for every user, the superuser included, and is never
// written around. Returns false when the file or its directory may not be written; leaves no
// temporary file behind.
bool replaceFileContents(const QString& path, const QByteArray& contents);

}  // namespace config
