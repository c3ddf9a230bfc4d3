#pragma once

#include <QString>

namespace localdb::io {

// Whether `path` names the very file open as `fd` (same device and inode). A file can be
// removed or replaced by its name while a descriptor of it stays open; whoever acts on the
// name for that file asks this first.
bool pathNamesFile(const QString& path, int fd);

}  // namespace localdb::io
