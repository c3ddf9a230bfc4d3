#include "localdb/database/ReplaceDatabase.h"

#include "common/Failure.h"
#include "localdb/database/OldDatabaseHold.h"
#include "localdb/io/FileIo.h"
#include "localdb/io/OsError.h"
#include "localdb/io/ProgressHook.h"
#include "localdb/io/UniqueFd.h"
#include "localdb/messages/ServerMessages.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace localdb::database {
namespace {

QByteArray besideDatabase(const QString& databaseFile, const char* suffix) {
    return platform::fileNameBytes(databaseFile + QLatin1StringView(suffix));
}

void removeJournals(const QString& databaseFile) {
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        ::unlink(besideDatabase(databaseFile, suffix).constData());
    }
}

// Whether the old database is still as its hold left it: a log with no frame in it, no journal
// that would be rolled back. The hold kept every writer out until the lease did; this is the
// second look that would show one who got in all the same.
bool stillAtRest(const QString& databaseFile) {
    struct stat st {};
    if (::stat(besideDatabase(databaseFile, "-wal").constData(), &st) == 0 && st.st_size > 0) {
        return false;
    }
    static constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9,
                                                       0x20, 0xa1, 0x63, 0xd7};
    const io::UniqueFd journal(::open(besideDatabase(databaseFile, "-journal").constData(),
                                      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    unsigned char head[sizeof kJournalMagic] = {};
    return !journal.valid() || ::pread(journal.get(), head, sizeof head, 0) != sizeof head ||
           std::memcmp(head, kJournalMagic, sizeof head) != 0;
}

void renameOver(const QByteArray& from, const QString& to) {
    if (::rename(from.constData(), platform::fileNameBytes(to).constData()) != 0) {
        throw Failure(messages::writeFailed(to, io::osErrorText(errno)));
    }
}

// Swaps the names of the two files, so that a swap seen too late can be taken back. Returns
// false where the file system cannot swap them.
bool exchange(const QByteArray& temporary, const QString& databaseFile) {
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD,
                    platform::fileNameBytes(databaseFile).constData(), RENAME_EXCHANGE) == 0) {
        return true;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        return false;
    }
    throw Failure(messages::writeFailed(databaseFile, io::osErrorText(errno)));
}

}  // namespace

void replaceDatabase(const QByteArray& temporary, const QString& databaseFile,
                     OldDatabaseHold* old) {
    const QString directory = QFileInfo(databaseFile).absolutePath();
    if (!old) {
        removeJournals(databaseFile);
        renameOver(temporary, databaseFile);
        io::fileio::syncDirectory(directory);
        return;
    }

    const DatabaseLease& lease = old->leaseAndLetGo();
    if (old->isDatabase() && !stillAtRest(databaseFile)) {
        throw Failure(messages::exclusiveAccess());
    }
    io::progress::report(io::progress::Point::OldDatabaseHeld);
    // Nobody has the old database open, nor (while the lease lasts) can get it open: its log
    // files, empty, go now, before the new database has the name they are found by.
    removeJournals(databaseFile);
    if (lease.broken()) {
        throw Failure(messages::exclusiveAccess());
    }
    if (!exchange(temporary, databaseFile)) {
        renameOver(temporary, databaseFile);
    } else {
        // Someone who looked the name up before the swap waits to open what it named then:
        // the old database gets its name back before that one gets in.
        if (lease.broken() && exchange(temporary, databaseFile)) {
            throw Failure(messages::exclusiveAccess());
        }
        ::unlink(temporary.constData());
    }
    // Should anyone still reach the old file, now without a name, it holds no database.
    lease.spoil();
    io::fileio::syncDirectory(directory);
}

}  // namespace localdb::database
