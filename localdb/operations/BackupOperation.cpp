#include "localdb/operations/BackupOperation.h"

#include "common/Failure.h"
#include "localdb/card/Card.h"
#include "localdb/card/ChunkWriter.h"
#include "localdb/card/CopySummary.h"
#include "localdb/database/DatabaseFiles.h"
#include "localdb/database/DatabaseLock.h"
#include "localdb/database/DatabaseSnapshot.h"
#include "localdb/format/BackupFormat.h"
#include "localdb/format/MediaReader.h"
#include "localdb/io/Crc32c.h"
#include "localdb/io/Deadline.h"
#include "localdb/io/FileIo.h"
#include "localdb/io/OsError.h"
#include "localdb/io/ProgressHook.h"
#include "localdb/io/RawCopy.h"
#include "localdb/io/UniqueFd.h"
#include "localdb/messages/ServerMessages.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QDateTime>
#include <QScopeGuard>
#include <cassert>
#include <cerrno>

namespace localdb::operations {
namespace {

using messages::Statement;

// How often a backup opens its file again when, once locked, the file is no longer the one its
// path names: it was replaced meanwhile.
constexpr int kOpenAttempts = 5;

card::Card openCard(const QString& path, const QString& device, mode_t newCardMode,
                    const QString& database) {
    for (int attempt = 1;; ++attempt) {
        card::Card card = card::Card::openForAppend(path, device, newCardMode, database);
        // A set written into a file that its path no longer names would be lost with it.
        if (card.stillNamed()) {
            return card;
        }
        if (attempt == kOpenAttempts) {
            throw Failure(messages::cannotOpenDevice(device, io::osErrorText(EWOULDBLOCK)));
        }
    }
}

// How many whole sets the file holds; refuses a file that is not a backup file, or one whose
// end is not the end of a whole set (appending after it would bury the damage).
int countSets(const card::Card& card, const QString& device) {
    if (card.length() == 0) {
        return 0;
    }
    const format::MediaReader reader(card.fd(), device, card.length());
    if (!reader.hasMediaHeader()) {
        throw Failure(messages::incorrectlyFormed(device));
    }
    int sets = 0;
    for (off_t at = format::MediaReader::firstSetOffset(); at < card.length(); ++sets) {
        const format::MediaReader::Set set = reader.setAt(at);
        if (set.status != format::MediaReader::Set::Status::Whole) {
            throw Failure(messages::damagedTail(device));
        }
        at = set.end;
    }
    return sets;
}

std::int64_t nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

QStringList runBackup(const QString& instanceDirectory, const QString& database,
                      const QString& device, Compression compression,
                      const io::Deadline& deadline) {
    const card::CopySummary summary(Statement::Backup);
    database::refuseCutShortNames(database, device);
    const QString databaseFile = database::databaseFilePath(instanceDirectory, database);
    struct stat st {};
    if (::stat(platform::fileNameBytes(databaseFile).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        throw Failure(messages::databaseDoesNotExist(database));
    }
    const database::DatabaseLock inUse(instanceDirectory, database,
                                       database::DatabaseLock::Mode::Shared);
    if (!inUse.held()) {
        throw Failure(messages::databaseIsRestoring(database));
    }

    const QString path = database::devicePath(instanceDirectory, device);
    card::Card card = openCard(path, device, st.st_mode & 0666, database);
    const int setNumber = countSets(card, device) + 1;
    const off_t formerLength = card.length();
    // A second descriptor of the card outlives its own, whose close may fail: the file stays
    // at hand (and locked) to be put back.
    io::UniqueFd kept;

    // From here on every way out but success puts the file back as it was: a new card is
    // removed, one appended to cut back to its former end.
    auto restoreFile = qScopeGuard([&] {
        const int fd = kept.valid() ? kept.get() : card.fd();
        if (card.isNew()) {
            card.removeNew(fd);
        } else if (::ftruncate(fd, formerLength) == 0) {
            ::fsync(fd);
        }
    });
    kept.reset(::fcntl(card.fd(), F_DUPFD_CLOEXEC, 0));
    if (!kept.valid()) {
        throw Failure(messages::cannotOpenDevice(device, io::osErrorText(errno)));
    }

    const database::DatabaseSnapshot snapshot(databaseFile, deadline);
    const int fd = card.fd();
    off_t at = formerLength;
    if (at == 0) {
        const QByteArray media = format::encodeMediaHeader(nowMs());
        io::fileio::writeAll(fd, media.constData(), media.size(), at, device);
        at += media.size();
    }

    format::SetHeader header;
    header.version =
        compression == Compression::Off ? format::kRawSetVersion : format::kChunkedSetVersion;
    // A compressed set's stored length is known only once its chunks are written.
    header.dataLength = header.version == format::kChunkedSetVersion ? 0 : snapshot.size();
    header.databaseLength = snapshot.size();
    header.startedMs = nowMs();
    header.pageSize = snapshot.pageSize();
    header.database = database;
    const off_t headerAt = at;
    QByteArray headerBytes = format::encodeSetHeader(header);
    io::fileio::writeAll(fd, headerBytes.constData(), headerBytes.size(), at, device);
    at += headerBytes.size();

    const io::RawCopy::Read read = [&](void* buffer, std::size_t n, std::uint64_t offset) {
        snapshot.read(buffer, n, offset);
    };
    std::uint32_t dataCrc = 0;
    if (header.version == format::kChunkedSetVersion) {
        card::ChunkWriter copy(read, format::chunks::chunkSizeFor(snapshot.pageSize()), fd, at,
                               device);
        copy.copyAll(header.databaseLength, deadline);
        copy.finish();
        dataCrc = copy.crc();
        // Only now is the length of the stored bytes known: the header takes it in place. No
        // flush is wanted between it and the trailer: a trailer on disk without the header it
        // was sealed with does not match the header there, and the set is not whole.
        header.dataLength = copy.stored();
        headerBytes = format::encodeSetHeader(header);
        io::fileio::writeAll(fd, headerBytes.constData(), headerBytes.size(), headerAt, device);
    } else {
        io::RawCopy copy(read, fd, at, device);
        copy.copyAll(header.dataLength, deadline);
        // The data must be on disk before the trailer that declares the set whole.
        copy.finish();
        assert(copy.copied() == header.dataLength);
        dataCrc = copy.crc();
    }
    at += off_t(header.dataLength);

    const format::SetTrailer trailer{header.dataLength, dataCrc,
                                     io::crc32c(0, headerBytes.constData(), headerBytes.size())};
    assert(trailer.dataLength == header.dataLength);
    const QByteArray trailerBytes = format::encodeSetTrailer(trailer);
    io::fileio::writeAll(fd, trailerBytes.constData(), trailerBytes.size(), at, device);
    deadline.check();
    io::fileio::sync(fd, device);
    // Closed before a new card takes its name: a close that fails (a write that never reached
    // a network file system's disk) leaves nothing under that name. The second descriptor
    // keeps the card locked until the end.
    card.close();
    if (card.isNew()) {
        io::progress::report(io::progress::Point::CardComplete);
        card.publish(kept.get());
    }
    restoreFile.dismiss();
    return summary.of(database, header, setNumber);
}

}  // namespace

QStringList backupDatabase(const QString& instanceDirectory, const QString& database,
                           const QString& device, Compression compression,
                           const io::Deadline& deadline) {
    return messages::reportingTermination(Statement::Backup, [&] {
        return runBackup(instanceDirectory, database, device, compression, deadline);
    });
}

}  // namespace localdb::operations
