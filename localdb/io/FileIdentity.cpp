/*
 * Compares what the descriptor and the path lead to, following symbolic links; if either lookup
 * fails, the answer is no.
 */
#include "localdb/io/FileIdentity.h"

#include "platform/FileNames.h"

#include <sys/stat.h>

namespace localdb::io {

bool pathNamesFile(const QString& path, int fd) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 &&
           ::stat(platform::fileNameBytes(path).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace localdb::io
