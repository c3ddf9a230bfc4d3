#include "localdb/operations/RestoreOperation.h"

#include "common/Failure.h"
#include "localdb/card/Card.h"
#include "localdb/card/CopySummary.h"
#include "localdb/card/SetReader.h"
#include "localdb/database/DatabaseFiles.h"
#include "localdb/database/DatabaseLock.h"
#include "localdb/database/OldDatabaseHold.h"
#include "localdb/database/ReplaceDatabase.h"
#include "localdb/database/RestoreLeftovers.h"
#include "localdb/format/MediaReader.h"
#include "localdb/io/Deadline.h"
#include "localdb/io/FileIo.h"
#include "localdb/io/OsError.h"
#include "localdb/io/ProgressHook.h"
#include "localdb/io/RawCopy.h"
#include "localdb/io/ReadAhead.h"
#include "localdb/io/UniqueFd.h"
#include "localdb/messages/ServerMessages.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QScopeGuard>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <optional>

namespace localdb::operations {
namespace {

using messages::Statement;

constexpr char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

format::MediaReader::Set firstSet(const card::Card& card, const QString& device) {
    const format::MediaReader reader(card.fd(), device, card.length());
    if (!reader.hasMediaHeader()) {
        throw Failure(messages::incorrectlyFormed(device));
    }
    format::MediaReader::Set set = reader.setAt(format::MediaReader::firstSetOffset());
    switch (set.status) {
        case format::MediaReader::Set::Status::Whole:
            return set;
        case format::MediaReader::Set::Status::CutShort:
            throw Failure(messages::cardCutShort(device));
        case format::MediaReader::Set::Status::Malformed:
            break;
    }
    throw Failure(messages::incorrectlyFormed(device));
}

// A set whose data does not begin as a database file does is refused before anything is
// written.
void checkDatabaseMagic(card::SetReader& reader, const QString& database) {
    char first[sizeof kSqliteMagic];
    if (reader.size() < sizeof first) {
        throw Failure(messages::damagedPage(database));
    }
    reader.read(first, sizeof first, 0);
    if (std::memcmp(first, kSqliteMagic, sizeof first) != 0) {
        throw Failure(messages::damagedPage(database));
    }
}

// What lies under the database's name, the name itself not followed: a link is no database file
// of the instance's, and the restore neither replaces it nor writes through it.
struct stat existingFile(const QString& databaseFile) {
    struct stat st {};
    if (::lstat(platform::fileNameBytes(databaseFile).constData(), &st) != 0) {
        st.st_mode = 0;
    }
    if (S_ISLNK(st.st_mode)) {
        throw Failure(messages::databaseFileIsLink(databaseFile));
    }
    return st;
}

// The restored file belongs to whom the file it replaces belonged, or for a new database to the
// instance directory's owner and group: a restore run as the administrator must not leave the
// database to the administrator alone. Without the right to give a file away, it takes at least
// the group, where the caller is a member of it.
void giveOwner(int fd, const struct stat& owner) {
    if (::fchown(fd, owner.st_uid, owner.st_gid) != 0) {
        (void)!::fchown(fd, uid_t(-1), owner.st_gid);
    }
}

QStringList runRestore(const QString& instanceDirectory, const QString& database,
                       const QString& device, const io::Deadline& deadline) {
    const card::CopySummary summary(Statement::Restore);
    database::refuseCutShortNames(database, device);
    const QString path = database::devicePath(instanceDirectory, device);
    card::Card card = card::Card::openForRead(path, device);
    const format::MediaReader::Set set = firstSet(card, device);
    assert(set.trailer.dataLength == set.header.dataLength);

    const QString databaseFile = database::databaseFilePath(instanceDirectory, database);
    const struct stat existing = existingFile(databaseFile);
    const bool exists = S_ISREG(existing.st_mode);
    if (exists && set.header.database != database) {
        throw Failure(messages::otherDatabase(database));
    }
    struct stat owner = existing;
    if (!exists && ::stat(platform::fileNameBytes(instanceDirectory).constData(), &owner) != 0) {
        owner.st_uid = uid_t(-1);
        owner.st_gid = gid_t(-1);
    }
    const database::DatabaseLock alone(instanceDirectory, database,
                                       database::DatabaseLock::Mode::Exclusive);
    if (!alone.held()) {
        throw Failure(messages::exclusiveAccess());
    }
    // From here to the swap nobody commits to the database being replaced (OldDatabaseHold.h).
    std::optional<database::OldDatabaseHold> old;
    if (exists) {
        old.emplace(databaseFile);
    }
    database::removeRestoreLeftovers(instanceDirectory, database);

    // A new database is made as any new file is, with the umask; one that replaces a database
    // keeps that database's mode, and is readable by its owner only until it has it.
    QByteArray temporaryName;
    io::UniqueFd out =
        io::fileio::createUnique(database::restoreFilePrefix(instanceDirectory, database),
                                 exists ? 0600 : 0666, &temporaryName);
    if (!out.valid()) {
        throw Failure(messages::writeFailed(databaseFile, io::osErrorText(errno)));
    }
    auto removeTemporary = qScopeGuard([&] { ::unlink(temporaryName.constData()); });
    giveOwner(out.get(), owner);
    if (exists) {
        ::fchmod(out.get(), existing.st_mode & 07777);
    }

    card::SetReader reader(card.fd(), set, device, card::SetReader::Use::Copy);
    const std::uint64_t length = reader.size();
    if (length > 0) {
        checkDatabaseMagic(reader, database);
    }
    const auto checksum =
        reader.checksEveryByte() ? io::RawCopy::Checksum::Skip : io::RawCopy::Checksum::Take;
    // The card is read and its chunks decompressed on a thread of their own while the copy
    // writes.
    io::ReadAhead source(
        [&](void* buffer, std::size_t n, std::uint64_t offset) { reader.read(buffer, n, offset); },
        length);
    io::RawCopy copy(
        [&](void* buffer, std::size_t n, std::uint64_t offset) { source.read(buffer, n, offset); },
        out.get(), 0, databaseFile, checksum);
    copy.copyAll(length, deadline);
    assert(copy.copied() == length);
    if (checksum == io::RawCopy::Checksum::Take && copy.crc() != set.trailer.dataCrc) {
        throw Failure(messages::damagedPage(database));
    }
    copy.finish();
    card.close();
    if (const int e = out.close(); e != 0) {
        throw Failure(messages::writeFailed(databaseFile, io::osErrorText(e)));
    }
    io::progress::report(io::progress::Point::BeforeReplace);
    deadline.check();

    database::replaceDatabase(temporaryName, databaseFile, old ? &*old : nullptr);
    removeTemporary.dismiss();
    io::progress::report(io::progress::Point::AfterReplace);

    return summary.of(database, set.header, 1);
}

}  // namespace

QStringList restoreDatabase(const QString& instanceDirectory, const QString& database,
                            const QString& device, const io::Deadline& deadline) {
    return messages::reportingTermination(Statement::Restore, [&] {
        return runRestore(instanceDirectory, database, device, deadline);
    });
}

}  // namespace localdb::operations
