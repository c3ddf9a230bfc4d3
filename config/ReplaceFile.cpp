#include "config/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>

namespace config {
namespace {

mode_t permissionsForNewFile() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, const QByteArray& contents) {
    qsizetype written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.constData() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += n;
    }
    return true;
}

// The rename is durable only once the directory itself reaches the disk.
void syncDirectory(const QByteArray& directory) {
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool replaceFileContents(const QString& path, const QByteArray& contents) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());

    std::optional<struct stat> existing;
    struct stat status {};
    if (::stat(target.constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode) || (status.st_mode & 0222) == 0 ||
            ::access(target.constData(), W_OK) != 0) {
            return false;
        }
        existing = status;
    } else if (errno != ENOENT) {
        return false;
    }

    QByteArray temporary =
        directory + "/." + QFile::encodeName(QFileInfo(path).fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, existing ? (existing->st_mode & 07777) : permissionsForNewFile()) == 0;
    if (ok && existing && (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())) {
        // Only the superuser may give the file back to its owner; anyone else keeps the group
        // if it is one of theirs and otherwise writes the file as their own.
        if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            [[maybe_unused]] const int ignored = ::fchown(fd, -1, existing->st_gid);
        }
    }
    ok = ok && writeAll(fd, contents) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    syncDirectory(directory);
    return true;
}

}  // namespace config
