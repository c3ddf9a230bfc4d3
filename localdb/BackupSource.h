#pragma once

#include "localdb/UniqueFd.h"

#include <sys/types.h>
#include <QString>

namespace localdb {

// A backup file opened for reading under a shared lock, so that no backup appends to it
// meanwhile.
struct BackupSource {
    UniqueFd fd;
    off_t size = 0;
};

// `path` is the file, `device` the path as the statement gave it (for the server's texts).
// Throws Failure "Cannot open backup device ..." when it is missing, no regular file, or
// locked by a backup under way.
BackupSource openBackupSource(const QString& path, const QString& device);

}  // namespace localdb
