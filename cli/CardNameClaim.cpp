/*
 * Lets a backup hold a card's name through an flock on a hidden file, and clears out such files
 * that are no longer locked. Both the constructor and removeStaleClaims go through lockedClaim,
 * which opens the file, locks it without waiting and then checks that the path still leads to the
 * locked file. The destructor and the sweep both unlink before they close, so the name goes away
 * while the lock is still held.
 */
#include "cli/CardNameClaim.h"

#include "core/BackupCards.h"
#include "platform/FileNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <memory>

namespace cli {
namespace {

constexpr char kClaimMark[] = "~claim";

// Device and inode together identify the file. The open descriptor keeps its inode from being
// reused, so a match cannot come from a newer file.
bool sameFile(const QByteArray& path, int fd) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int openClaim(const QByteArray& path, int flags) {
    int fd;
    do {
        // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps a
        // FIFO of that name from hanging the open before lockedClaim can reject it.
        fd = ::open(path.constData(), flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Takes the lock of the claim file the path names now: one that was removed after it was
// opened (its claim ended) is opened again.
int lockedClaim(const QByteArray& path, int flags, bool* busy) {
    for (;;) {
        const int fd = openClaim(path, flags);
        if (fd < 0) {
            return -1;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            *busy = errno == EWOULDBLOCK;
            ::close(fd);
            return -1;
        }
        if (sameFile(path, fd)) {
            return fd;
        }
        ::close(fd);
        // With O_CREAT the loop makes a fresh file under the freed name. The sweep opens without
        // it, and a vanished file is just what it wants.
        if (!(flags & O_CREAT)) {
            return -1;
        }
    }
}

}  // namespace

CardNameClaim::CardNameClaim(const QString& directory, const QString& cardName)
    : path_(platform::fileNameBytes(
          cards::cardPath(directory, u'.' + cardName + QLatin1StringView(kClaimMark)))) {
    bool busy = false;
    fd_ = lockedClaim(path_, O_RDWR | O_CREAT, &busy);
    held_ = fd_ >= 0 || !busy;
}

CardNameClaim::~CardNameClaim() {
    if (fd_ >= 0) {
        // Removed while still locked: a run that opened it meanwhile finds it gone, and looks
        // again at a name that is now taken.
        ::unlink(path_.constData());
        ::close(fd_);
    }
}

void removeStaleClaims(const QString& directory, const QString& database) {
    const QByteArray place = platform::fileNameBytes(directory);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(place.constData()), ::closedir);
    if (!dir) {
        return;
    }
    const QString ending = u'.' + database + QLatin1StringView(kClaimMark);
    while (const dirent* entry = ::readdir(dir.get())) {
        const QString name = platform::fileNameText(entry->d_name);
        // For the database "abc" the ending ".abc~claim" has 10 characters, so a name needs at
        // least 12: the leading dot and one more character before the ending.
        if (!name.startsWith(u'.') || !name.endsWith(ending, Qt::CaseInsensitive) ||
            name.size() <= ending.size() + 1) {
            continue;
        }
        const QByteArray path = place + '/' + entry->d_name;
        bool busy = false;
        const int fd = lockedClaim(path, O_RDONLY, &busy);
        if (fd >= 0) {
            ::unlink(path.constData());
            ::close(fd);
        }
    }
}

}  // namespace cli
