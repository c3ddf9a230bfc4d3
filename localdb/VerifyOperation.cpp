#include "localdb/VerifyOperation.h"

#include "common/Failure.h"
#include "localdb/Card.h"
#include "localdb/Crc32c.h"
#include "localdb/DatabaseFiles.h"
#include "localdb/Deadline.h"
#include "localdb/DescriptorVfs.h"
#include "localdb/FileIo.h"
#include "localdb/MediaReader.h"
#include "localdb/OsError.h"
#include "localdb/ProgressHook.h"
#include "localdb/ScratchFile.h"
#include "localdb/ServerMessages.h"

#include <sqlite3.h>
#include <QDir>
#include <cstring>
#include <memory>

namespace localdb {
namespace {

using messages::Statement;

constexpr char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// How many virtual-machine steps of the integrity check pass between two looks at the clock.
constexpr int kStepsBetweenDeadlineChecks = 10000;

// The set at `offset` when it is whole; otherwise the server's text for what is wrong with it.
// A fault in the first set makes the file unusable as a whole; one further on damages its end.
MediaReader::Set wholeSetAt(const MediaReader& reader, off_t offset, int number,
                            const QString& device) {
    MediaReader::Set set = reader.setAt(offset);
    switch (set.status) {
        case MediaReader::Set::Status::Whole:
            return set;
        case MediaReader::Set::Status::CutShort:
            if (number == 1) {
                throw Failure(messages::readFailed(device, endOfFileText()));
            }
            break;
        case MediaReader::Set::Status::Malformed:
            if (number == 1) {
                throw Failure(messages::incorrectlyFormed(device));
            }
            break;
    }
    throw Failure(messages::damagedTail(device));
}

}  // namespace

// Reads the set's database bytes and compares their checksum; `copy`, when valid, receives them.
// `chunks` counts the chunks the statement has checked.
void checkSetData(int sourceFd, const MediaReader::Set& set, const QString& device, int copy,
                  const QString& copyDirectory, const Deadline& deadline, long long& chunks) {
    const std::unique_ptr<char[]> buffer(new char[fileio::kChunkSize]);
    const std::uint64_t length = set.header.dataLength;
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < length;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(fileio::kChunkSize, length - done));
        fileio::readAll(sourceFd, buffer.get(), n, set.dataOffset + off_t(done), device);
        if (done == 0 && (n < sizeof kSqliteMagic ||
                          std::memcmp(buffer.get(), kSqliteMagic, sizeof kSqliteMagic) != 0)) {
            throw Failure(messages::damagedPage(set.header.database));
        }
        crc = crc32c(crc, buffer.get(), n);
        if (copy >= 0) {
            fileio::writeAll(copy, buffer.get(), n, off_t(done), copyDirectory);
        }
        done += n;
        progress::report(progress::Point::ChunkChecked, ++chunks);
        deadline.check();
    }
    if (crc != set.trailer.dataCrc) {
        throw Failure(messages::damagedPage(set.header.database));
    }
}

namespace {

// Opens the copied database and runs SQLite's integrity check on it.
void checkDatabaseOpens(const ScratchFile& copy, const Deadline& deadline) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(descriptorDatabaseName(copy.fd()).constData(), &raw,
                                   SQLITE_OPEN_READONLY, descriptorVfsName());
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK) {
        throw Failure(messages::backupSetDamaged());
    }
    sqlite3_progress_handler(
        raw, kStepsBetweenDeadlineChecks,
        [](void* context) { return static_cast<const Deadline*>(context)->expired() ? 1 : 0; },
        const_cast<Deadline*>(&deadline));
    sqlite3_stmt* st = nullptr;
    bool sound = false;
    if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check(1)", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sound = first != nullptr && std::strcmp(first, "ok") == 0;
    }
    sqlite3_finalize(st);
    deadline.check();
    if (!sound) {
        throw Failure(messages::backupSetDamaged());
    }
}

QStringList runVerify(const QString& instanceDirectory, const QString& device,
                      const Deadline& deadline) {
    refuseCutShortNames(QString(), device);
    const QString path = devicePath(instanceDirectory, device);
    Card card = Card::openForRead(path, device);
    const MediaReader reader(card.fd(), device, card.length());
    if (!reader.hasMediaHeader()) {
        throw Failure(messages::incorrectlyFormed(device));
    }

    // Outside the instance, readable by its owner only, and gone when the check ends or the
    // process is killed.
    const QString copyDirectory = QDir::tempPath();
    const ScratchFile copy(copyDirectory);

    off_t offset = MediaReader::firstSetOffset();
    int number = 1;
    long long chunks = 0;
    do {
        const MediaReader::Set set = wholeSetAt(reader, offset, number, device);
        checkSetData(card.fd(), set, device, number == 1 ? copy.fd() : -1, copyDirectory, deadline,
                     chunks);
        offset = set.end;
        ++number;
    } while (offset < card.length());
    card.close();

    checkDatabaseOpens(copy, deadline);
    return {messages::backupSetValid(1)};
}

}  // namespace

QStringList verifyBackup(const QString& instanceDirectory, const QString& device,
                         const Deadline& deadline) {
    return messages::reportingTermination(
        Statement::Verify, [&] { return runVerify(instanceDirectory, device, deadline); });
}

}  // namespace localdb
