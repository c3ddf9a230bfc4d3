#include "localdb/card/Card.h"

#include "common/Failure.h"
#include "localdb/card/NewCard.h"
#include "localdb/io/FileIdentity.h"
#include "localdb/io/OsError.h"
#include "localdb/io/ProgressHook.h"
#include "localdb/messages/ServerMessages.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <cerrno>

namespace localdb::card {
namespace {

bool sameFile(const QByteArray& path, int fd) {
    return io::pathNamesFile(platform::fileNameText(path), fd);
}

}  // namespace

Card Card::openForAppend(const QString& path, const QString& device, mode_t newCardMode,
                         const QString& database) {
    return open(path, device, Use::Append, newCardMode, database);
}

Card Card::openForRead(const QString& path, const QString& device) {
    return open(path, device, Use::Read, 0, {});
}

Card Card::open(const QString& path, const QString& device, Use use, mode_t newCardMode,
                const QString& database) {
    Card card(device, use);
    card.path_ = platform::fileNameBytes(path);
    // Non-blocking, so that a FIFO at that path cannot hold the statement.
    const int flags = (use == Use::Append ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    card.fd_.reset(::open(card.path_.constData(), flags));
    if (!card.fd_.valid() && errno == ENOENT && use == Use::Append) {
        card::newcard::removeStale(card.path_, database);
        card.fd_ = card::newcard::create(card.path_, database, newCardMode, &card.temporary_);
        if (!card.fd_.valid()) {
            card.temporary_.clear();
        } else {
            // Held from the start, so that the new name is made durable in the very directory
            // the card was written in. A directory that may be written but not read cannot be
            // opened: its names are left to the file system's own time.
            const int e = errno;
            card.directory_.reset(::open(card::newcard::directoryOf(card.path_).constData(),
                                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            errno = e;
        }
    }
    if (!card.fd_.valid()) {
        const int e = errno;
        throw Failure(messages::cannotOpenDevice(
            device, e == ENOENT ? io::missingFileText(path) : io::osErrorText(e)));
    }
    struct stat st {};
    if (::fstat(card.fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw Failure(messages::cannotOpenDevice(device, io::osErrorText(EACCES)));
    }
    io::progress::report(io::progress::Point::DeviceOpened);
    // A new card's file is locked from its making on.
    if (!card.isNew() &&
        ::flock(card.fd_.get(), (use == Use::Append ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        throw Failure(messages::cannotOpenDevice(device, io::osErrorText(EWOULDBLOCK)));
    }
    if (::fstat(card.fd_.get(), &st) != 0) {
        throw Failure(messages::cannotOpenDevice(device, io::osErrorText(errno)));
    }
    card.length_ = st.st_size;
    ::posix_fadvise(card.fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return card;
}

bool Card::stillNamed() const {
    return sameFile(isNew() ? temporary_ : path_, fd_.get());
}

void Card::close() {
    const int e = fd_.close();
    if (e != 0) {
        throw Failure(use_ == Use::Append ? messages::writeFailed(device_, io::osErrorText(e))
                                          : messages::readFailed(device_, io::osErrorText(e)));
    }
}

void Card::publish(int fd) {
    if (!sameFile(temporary_, fd)) {
        throw Failure(messages::writeFailed(device_, io::osErrorText(ENOENT)));
    }
    const int e = card::newcard::publish(temporary_, path_);
    if (e == EEXIST) {
        throw Failure(messages::cannotOpenDevice(device_, io::osErrorText(EWOULDBLOCK)));
    }
    if (e != 0) {
        throw Failure(messages::writeFailed(device_, io::osErrorText(e)));
    }
    published_ = true;
    if (directory_.valid() && ::fsync(directory_.get()) != 0) {
        throw Failure(messages::writeFailed(device_, io::osErrorText(errno)));
    }
}

void Card::removeNew(int fd) const {
    const QByteArray& name = published_ ? path_ : temporary_;
    // A file put in its place since belongs to someone else.
    if (isNew() && sameFile(name, fd)) {
        ::unlink(name.constData());
    }
}

}  // namespace localdb::card
