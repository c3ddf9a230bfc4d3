#include "localdb/BackupOperation.h"

#include "common/Failure.h"
#include "localdb/BackupFormat.h"
#include "localdb/Card.h"
#include "localdb/ChunkCopy.h"
#include "localdb/ChunkedCopy.h"
#include "localdb/CopySummary.h"
#include "localdb/Crc32c.h"
#include "localdb/DatabaseFiles.h"
#include "localdb/DatabaseLock.h"
#include "localdb/DatabaseSnapshot.h"
#include "localdb/Deadline.h"
#include "localdb/FileIo.h"
#include "localdb/MediaReader.h"
#include "localdb/OsError.h"
#include "localdb/ProgressHook.h"
#include "localdb/ServerMessages.h"
#include "localdb/UniqueFd.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QDateTime>
#include <QScopeGuard>
#include <cassert>
#include <cerrno>

namespace localdb {
namespace {

using messages::Statement;

// How often a backup opens its file again when, once locked, the file is no longer the one its
// path names: it was replaced meanwhile.
constexpr int kOpenAttempts = 5;

Card openCard(const QString& path, const QString& device, mode_t newCardMode,
              const QString& database) {
    for (int attempt = 1;; ++attempt) {
        Card card = Card::openForAppend(path, device, newCardMode, database);
        // A set written into a file that its path no longer names would be lost with it.
        if (card.stillNamed()) {
            return card;
        }
        if (attempt == kOpenAttempts) {
            throw Failure(messages::cannotOpenDevice(device, osErrorText(EWOULDBLOCK)));
        }
    }
}

// How many whole sets the file holds; refuses a file that is not a backup file, or one whose
// end is not the end of a whole set (appending after it would bury the damage).
int countSets(const Card& card, const QString& device) {
    if (card.length() == 0) {
        return 0;
    }
    const MediaReader reader(card.fd(), device, card.length());
    if (!reader.hasMediaHeader()) {
        throw Failure(messages::incorrectlyFormed(device), FailureKind::NotACard);
    }
    int sets = 0;
    for (off_t at = MediaReader::firstSetOffset(); at < card.length(); ++sets) {
        const MediaReader::Set set = reader.setAt(at);
        if (set.status != MediaReader::Set::Status::Whole) {
            throw Failure(messages::damagedTail(device), FailureKind::CardDamaged);
        }
        at = set.end;
    }
    return sets;
}

std::int64_t nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

QStringList runBackup(const QString& instanceDirectory, const QString& database,
                      const QString& device, Compression compression, const Deadline& deadline) {
    const CopySummary summary(Statement::Backup);
    refuseCutShortNames(database, device);
    const QString databaseFile = databaseFilePath(instanceDirectory, database);
    struct stat st {};
    if (::stat(platform::fileNameBytes(databaseFile).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        throw Failure(messages::databaseDoesNotExist(database));
    }
    const DatabaseLock inUse(instanceDirectory, database, DatabaseLock::Mode::Shared);
    if (!inUse.held()) {
        throw Failure(messages::databaseIsRestoring(database));
    }

    const QString path = devicePath(instanceDirectory, device);
    Card card = openCard(path, device, st.st_mode & 0666, database);
    const int setNumber = countSets(card, device) + 1;
    const off_t formerLength = card.length();
    // A second descriptor of the card outlives its own, whose close may fail: the file stays
    // at hand (and locked) to be put back.
    UniqueFd kept;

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
        throw Failure(messages::cannotOpenDevice(device, osErrorText(errno)));
    }

    const DatabaseSnapshot snapshot(databaseFile, deadline);
    const int fd = card.fd();
    off_t at = formerLength;
    if (at == 0) {
        const QByteArray media = format::encodeMediaHeader(nowMs());
        fileio::writeAll(fd, media.constData(), media.size(), at, device);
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
    fileio::writeAll(fd, headerBytes.constData(), headerBytes.size(), at, device);
    at += headerBytes.size();

    const ChunkCopy::Read read = [&](void* buffer, std::size_t n, std::uint64_t offset) {
        snapshot.read(buffer, n, offset);
    };
    std::uint32_t dataCrc = 0;
    if (header.version == format::kChunkedSetVersion) {
        ChunkedCopy copy(read, chunks::chunkSizeFor(snapshot.pageSize()), fd, at, device);
        copy.copyAll(header.databaseLength, deadline);
        copy.finish();
        dataCrc = copy.crc();
        // Only now is the length of the stored bytes known: the header takes it in place. No
        // flush is wanted between it and the trailer: a trailer on disk without the header it
        // was sealed with does not match the header there, and the set is not whole.
        header.dataLength = copy.stored();
        headerBytes = format::encodeSetHeader(header);
        fileio::writeAll(fd, headerBytes.constData(), headerBytes.size(), headerAt, device);
    } else {
        ChunkCopy copy(read, fd, at, device);
        copy.copyAll(header.dataLength, deadline);
        // The data must be on disk before the trailer that declares the set whole.
        copy.finish();
        assert(copy.copied() == header.dataLength);
        dataCrc = copy.crc();
    }
    at += off_t(header.dataLength);

    const format::SetTrailer trailer{header.dataLength, dataCrc,
                                     crc32c(0, headerBytes.constData(), headerBytes.size())};
    assert(trailer.dataLength == header.dataLength);
    const QByteArray trailerBytes = format::encodeSetTrailer(trailer);
    fileio::writeAll(fd, trailerBytes.constData(), trailerBytes.size(), at, device);
    deadline.check();
    fileio::sync(fd, device);
    // Closed before a new card takes its name: a close that fails (a write that never reached
    // a network file system's disk) leaves nothing under that name. The second descriptor
    // keeps the card locked until the end.
    card.close();
    if (card.isNew()) {
        progress::report(progress::Point::CardComplete);
        card.publish(kept.get());
    }
    restoreFile.dismiss();
    return summary.of(database, header, setNumber);
}

}  // namespace

QStringList backupDatabase(const QString& instanceDirectory, const QString& database,
                           const QString& device, Compression compression,
                           const Deadline& deadline) {
    return messages::reportingTermination(Statement::Backup, [&] {
        return runBackup(instanceDirectory, database, device, compression, deadline);
    });
}

}  // namespace localdb
