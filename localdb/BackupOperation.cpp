#include "localdb/BackupOperation.h"

#include "common/Failure.h"
#include "localdb/BackupFormat.h"
#include "localdb/ChunkCopy.h"
#include "localdb/Crc32c.h"
#include "localdb/DatabaseFiles.h"
#include "localdb/DatabaseLock.h"
#include "localdb/DatabaseSnapshot.h"
#include "localdb/Deadline.h"
#include "localdb/FileIdentity.h"
#include "localdb/FileIo.h"
#include "localdb/MediaReader.h"
#include "localdb/OsError.h"
#include "localdb/ProgressHook.h"
#include "localdb/ServerMessages.h"
#include "localdb/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <chrono>
#include <memory>

namespace localdb {
namespace {

using messages::Statement;

// The backup file, open for appending under a lock of its own, so that two backups into the
// same file never interleave and a restore never reads a set being written.
struct OpenDevice {
    UniqueFd fd;
    bool createdByUs = false;
    off_t formerLength = 0;
};

// How often a backup opens its file again when, once locked, the file is no longer the one its
// path names: another backup that created it failed and removed it, or it was replaced.
constexpr int kOpenAttempts = 5;

OpenDevice openDeviceOnce(const QByteArray& name, const QString& path, const QString& device) {
    OpenDevice d;
    d.fd.reset(::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    d.createdByUs = d.fd.valid();
    if (!d.fd.valid() && errno == EEXIST) {
        d.fd.reset(::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    }
    if (!d.fd.valid()) {
        const int e = errno;
        throw Failure(messages::cannotOpenDevice(
            device, e == ENOENT ? missingFileText(path) : osErrorText(e)));
    }
    struct stat st {};
    if (::fstat(d.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw Failure(messages::cannotOpenDevice(device, osErrorText(EACCES)));
    }
    progress::report(progress::Point::DeviceOpened);
    if (::flock(d.fd.get(), LOCK_EX | LOCK_NB) != 0) {
        throw Failure(messages::cannotOpenDevice(device, osErrorText(EWOULDBLOCK)));
    }
    // Measured under the lock: nobody else appends now.
    if (::fstat(d.fd.get(), &st) != 0) {
        throw Failure(messages::cannotOpenDevice(device, osErrorText(errno)));
    }
    d.formerLength = st.st_size;
    return d;
}

OpenDevice openDevice(const QString& path, const QString& device) {
    const QByteArray name = path.toUtf8();
    for (int attempt = 1;; ++attempt) {
        OpenDevice d = openDeviceOnce(name, path, device);
        // A set written into a file that its path no longer names would be lost with it.
        if (pathNamesFile(path, d.fd.get())) {
            return d;
        }
        if (attempt == kOpenAttempts) {
            throw Failure(messages::cannotOpenDevice(device, osErrorText(EWOULDBLOCK)));
        }
    }
}

// How many whole sets the file holds; refuses a file that is not a backup file, or one whose
// end is not the end of a whole set (appending after it would bury the damage).
int countSets(const OpenDevice& d, const QString& device) {
    if (d.formerLength == 0) {
        return 0;
    }
    const MediaReader reader(d.fd.get(), device, d.formerLength);
    if (!reader.hasMediaHeader()) {
        throw Failure(messages::incorrectlyFormed(device));
    }
    int sets = 0;
    for (off_t at = MediaReader::firstSetOffset(); at < d.formerLength; ++sets) {
        const MediaReader::Set set = reader.setAt(at);
        if (set.status != MediaReader::Set::Status::Whole) {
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
                      const QString& device, const Deadline& deadline) {
    const auto started = std::chrono::steady_clock::now();
    refuseCutShortNames(database, device);
    const QString databaseFile = databaseFilePath(instanceDirectory, database);
    if (!QFileInfo(databaseFile).isFile()) {
        throw Failure(messages::databaseDoesNotExist(database));
    }
    const DatabaseLock inUse(instanceDirectory, database, DatabaseLock::Mode::Shared);
    if (!inUse.held()) {
        throw Failure(messages::databaseIsRestoring(database));
    }

    const QString path = devicePath(instanceDirectory, device);
    OpenDevice out = openDevice(path, device);
    const int setNumber = countSets(out, device) + 1;

    // From here on every way out but success puts the file back as it was.
    auto restoreFile = qScopeGuard([&] {
        if (out.createdByUs && out.formerLength == 0) {
            // Only while the name is still this backup's file: one put in its place since
            // belongs to someone else.
            if (pathNamesFile(path, out.fd.get())) {
                ::unlink(path.toUtf8().constData());
            }
        } else if (::ftruncate(out.fd.get(), out.formerLength) == 0) {
            ::fsync(out.fd.get());
        }
    });

    const DatabaseSnapshot snapshot(databaseFile, deadline);
    const int fd = out.fd.get();
    off_t at = out.formerLength;
    if (at == 0) {
        const QByteArray media = format::encodeMediaHeader(nowMs());
        fileio::writeAll(fd, media.constData(), media.size(), at, device);
        at += media.size();
    }

    format::SetHeader header;
    header.dataLength = snapshot.size();
    header.startedMs = nowMs();
    header.pageSize = snapshot.pageSize();
    header.database = database;
    const QByteArray headerBytes = format::encodeSetHeader(header);
    fileio::writeAll(fd, headerBytes.constData(), headerBytes.size(), at, device);
    at += headerBytes.size();

    ChunkCopy copy([&](void* buffer, std::size_t n,
                       std::uint64_t offset) { snapshot.read(buffer, n, offset); },
                   fd, at, device);
    long long chunks = 0;
    progress::report(progress::Point::Planned,
                     progress::chunksFor(snapshot.size(), fileio::kChunkSize));
    for (std::uint64_t done = 0; done < snapshot.size();) {
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(fileio::kChunkSize, snapshot.size() - done));
        copy.copy(done, at, n);
        at += off_t(n);
        done += n;
        progress::report(progress::Point::ChunkWritten, ++chunks);
        deadline.check();
    }

    // The data must be on disk before the trailer that declares the set whole.
    copy.finish();
    const QByteArray trailer = format::encodeSetTrailer(
        {header.dataLength, copy.crc(), crc32c(0, headerBytes.constData(), headerBytes.size())});
    fileio::writeAll(fd, trailer.constData(), trailer.size(), at, device);
    deadline.check();
    fileio::sync(fd, device);
    if (out.createdByUs) {
        fileio::syncDirectory(QFileInfo(path).absolutePath());
    }
    restoreFile.dismiss();

    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    const long long pages = header.pageSize ? header.dataLength / header.pageSize : 0;
    return messages::processed(Statement::Backup, database, database, setNumber, pages,
                               static_cast<long long>(header.dataLength), elapsed);
}

}  // namespace

QStringList backupDatabase(const QString& instanceDirectory, const QString& database,
                           const QString& device, const Deadline& deadline) {
    return messages::reportingTermination(Statement::Backup, [&] {
        return runBackup(instanceDirectory, database, device, deadline);
    });
}

}  // namespace localdb
