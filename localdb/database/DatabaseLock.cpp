#include "localdb/database/DatabaseLock.h"

#include "common/Failure.h"
#include "localdb/database/DatabaseFiles.h"
#include "localdb/io/OsError.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <cerrno>

namespace localdb::database {
namespace {

int openLockFile(const QByteArray& path, bool create) {
    // flock needs no write access: a read-only descriptor works on a read-only file system.
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0),
                    0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool exists(const QString& path) {
    struct stat st {};
    return ::stat(platform::fileNameBytes(path).constData(), &st) == 0;
}

}  // namespace

DatabaseLock::DatabaseLock(const QString& instanceDirectory, const QString& database, Mode mode) {
    const QString path = lockFilePath(instanceDirectory, database);
    const QByteArray name = platform::fileNameBytes(path);
    io::UniqueFd fd(openLockFile(name, mode == Mode::Exclusive));
    if (!fd.valid() && errno == ENOENT) {
        if (!exists(databaseFilePath(instanceDirectory, database))) {
            held_ = true;  // nothing to use yet, and no restore under way
            return;
        }
        fd.reset(openLockFile(name, true));
        if (!fd.valid() && (errno == EROFS || errno == EACCES || errno == EPERM)) {
            // No restore can come this way; one coming another way (a writable mount, another
            // user) still meets the read locks the database's own readers hold.
            held_ = true;
            return;
        }
    }
    if (!fd.valid()) {
        throw Failure(QStringLiteral("Cannot open the lock file '%1'. Operating system error %2.")
                          .arg(path, io::osErrorText(errno)));
    }
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int rc;
    do {
        rc = ::flock(fd.get(), operation);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        fd_ = std::move(fd);
        held_ = true;
    }
}

}  // namespace localdb::database
