#pragma once

#include "localdb/io/UniqueFd.h"

#include <sys/types.h>
#include <QByteArray>
#include <QString>

namespace localdb::card {

// A backup card open under its `flock`: exclusively by a backup that appends a set, so that two
// backups never interleave and no restore reads a set being written; shared by a restore or a
// verify that reads it, so that no backup appends meanwhile.
class Card {
public:
    enum class Use { Append, Read };

    // `path` is the file, `device` the path as the statement gave it (for the server's texts).
    // Throws Failure "Cannot open backup device ..." when it is no regular file or locked by
    // another statement. For a card that does not exist, a new one is made under a hidden name
    // of its own (NewCard.h) that `publish` turns into `path`, with `newCardMode` less the umask:
    // a card holds all of its database, and is never to be read by anyone who may not read the
    // database itself. `database` is the one backed up, whose cards' names it must not take.
    static Card openForAppend(const QString& path, const QString& device, mode_t newCardMode,
                              const QString& database);
    // Throws that Failure for a missing file too.
    static Card openForRead(const QString& path, const QString& device);

    int fd() const { return fd_.get(); }
    // Whether this is a new card, still under its hidden name until `publish`.
    bool isNew() const { return !temporary_.isEmpty(); }
    // Whether the card's name (the hidden one, for a new card) still names the file held.
    bool stillNamed() const;
    // Measured under the lock: nobody appends while it is held.
    off_t length() const { return length_; }

    // Closes the card and lets go of its lock. The close may be where the file system reports a
    // write that never reached the disk, so its failure is the statement's: throws Failure
    // "Write on ..." (Append) or "Read on ..." (Read).
    void close();

    // A new card, whole and on disk, takes its name (the `path` it was opened for) and the
    // name reaches the disk; `fd` is a descriptor of the card that outlives its close. Throws
    // Failure "Cannot open backup device ..." (error 32, in use by another process) when
    // another card took that name meanwhile, which is left as it is; "Write on ..." when the
    // name cannot be made or made durable.
    void publish(int fd);
    // Takes away what a failed backup made: a new card's file, under whichever name it has,
    // while that name still names it (`fd` as for publish).
    void removeNew(int fd) const;

private:
    Card(QString device, Use use) : device_(std::move(device)), use_(use) {}
    static Card open(const QString& path, const QString& device, Use use, mode_t newCardMode,
                     const QString& database);

    io::UniqueFd fd_;
    io::UniqueFd directory_;  // of a new card
    QString device_;
    Use use_;
    QByteArray path_;       // the card's name
    QByteArray temporary_;  // a new card's hidden name, until it has its own
    bool published_ = false;
    off_t length_ = 0;
};

}  // namespace localdb::card
