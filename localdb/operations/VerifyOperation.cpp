#include "localdb/operations/VerifyOperation.h"

#include "common/Failure.h"
#include "localdb/card/Card.h"
#include "localdb/card/SetLookup.h"
#include "localdb/card/SetReader.h"
#include "localdb/card/SetVfs.h"
#include "localdb/database/DatabaseFiles.h"
#include "localdb/format/BackupFormat.h"
#include "localdb/format/ChunkMarks.h"
#include "localdb/format/MediaReader.h"
#include "localdb/io/Crc32c.h"
#include "localdb/io/Deadline.h"
#include "localdb/io/FileIo.h"
#include "localdb/io/OsError.h"
#include "localdb/io/ProgressHook.h"
#include "localdb/messages/ServerMessages.h"

#include <sqlite3.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

namespace localdb::operations {
namespace {

using messages::Statement;

constexpr char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// How many virtual-machine steps of the integrity check pass between two looks at the clock.
constexpr int kStepsBetweenDeadlineChecks = 10000;

// The set at `offset` when it is whole; otherwise the server's text for what is wrong with it.
// A fault in the first set makes the file unusable as a whole; one further on damages its end.
format::MediaReader::Set wholeSetAt(const format::MediaReader& reader, off_t offset, int number,
                                    const QString& device) {
    format::MediaReader::Set set = reader.setAt(offset);
    switch (set.status) {
        case format::MediaReader::Set::Status::Whole:
            return set;
        case format::MediaReader::Set::Status::CutShort:
            if (number == 1) {
                throw Failure(messages::cardCutShort(device), FailureKind::CardCutShort);
            }
            break;
        case format::MediaReader::Set::Status::Malformed:
            if (number == 1) {
                throw Failure(messages::incorrectlyFormed(device), FailureKind::NotACard);
            }
            break;
    }
    throw Failure(messages::damagedTail(device), FailureKind::CardDamaged);
}

// What the integrity check holds in memory, within the engine's bound at any size: SQLite's
// page cache, for the pages it comes back to (the b-trees' upper pages), and the set's chunks,
// those the check has had and those read ahead for it (SetLookup). The card's pages it copies
// from a mapping of the card count in the process's resident set, but they are the kernel's page
// cache, clean pages of a file that it takes back under pressure as it takes any.
constexpr int kCheckPageCacheKiB = 2048;
constexpr std::size_t kCheckChunkCacheBytes = std::size_t(6) << 20;

// The set's first `n` bytes of its database, `bytes`, must begin as a database file does.
void requireDatabaseStart(const char* bytes, std::size_t n, const format::MediaReader::Set& set) {
    if (n < sizeof kSqliteMagic || std::memcmp(bytes, kSqliteMagic, sizeof kSqliteMagic) != 0) {
        throw Failure(messages::damagedPage(set.header.database), FailureKind::DataDamaged);
    }
}

}  // namespace

// Reads the set's database bytes and compares their checksum (and, in version 2, every chunk's
// two). `chunks` counts the chunks the statement has checked.
void checkSetData(int sourceFd, const format::MediaReader::Set& set, const QString& device,
                  const io::Deadline& deadline, long long& chunks) {
    card::SetReader reader(sourceFd, set, device, card::SetReader::Use::Copy);
    const std::unique_ptr<char[]> buffer(new char[io::fileio::kStepSize]);
    const std::uint64_t length = reader.size();
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < length;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(io::fileio::kStepSize, length - done));
        reader.read(buffer.get(), n, done);
        if (done == 0) {
            requireDatabaseStart(buffer.get(), n, set);
        }
        if (!reader.checksEveryByte()) {
            crc = io::crc32c(crc, buffer.get(), n);
        }
        done += n;
        io::progress::report(io::progress::Point::StepChecked, ++chunks);
        deadline.check();
    }
    if (!reader.checksEveryByte() && crc != set.trailer.dataCrc) {
        throw Failure(messages::damagedPage(set.header.database), FailureKind::DataDamaged);
    }
}

namespace {

void runPragma(sqlite3* db, const char* sql) {
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Opens the set where it lies in the card and runs SQLite's structural check on it: every page
// of every table and index, the free pages, and no page used twice or never, as a restore of the
// set needs them. The check of the index entries against their tables' rows is left out: it
// costs tens of times a restore on a database with a few indexes, and finds only what was wrong
// in the database when it was backed up, which the card holds faithfully (every byte is checked
// against its checksum). Stops early once `stop` is set.
void checkDatabaseOpens(int sourceFd, const format::MediaReader::Set& set, const QString& device,
                        const io::Deadline& deadline, const std::atomic<bool>& stop,
                        format::ChunkMarks* soundChunks) {
    card::SetLookup pages(sourceFd, set, device, kCheckChunkCacheBytes, soundChunks);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(card::setDatabaseName(pages).constData(), &raw,
                                   SQLITE_OPEN_READONLY, card::setVfsName());
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK) {
        card::rethrowReadFailure();
        throw Failure(messages::backupSetDamaged(), FailureKind::CardDamaged);
    }
    // Nothing of the check goes to $TMPDIR, which may be full or not writable at all.
    runPragma(raw, "PRAGMA temp_store = MEMORY");
    runPragma(
        raw,
        QByteArray("PRAGMA cache_size = -" + QByteArray::number(kCheckPageCacheKiB)).constData());
    struct Stops {
        const io::Deadline& deadline;
        const std::atomic<bool>& stop;
    } stops{deadline, stop};
    sqlite3_progress_handler(
        raw, kStepsBetweenDeadlineChecks,
        [](void* context) {
            const auto* s = static_cast<const Stops*>(context);
            return s->stop.load() || s->deadline.expired() ? 1 : 0;
        },
        &stops);
    sqlite3_stmt* st = nullptr;
    bool sound = false;
    if (sqlite3_prepare_v2(raw, "PRAGMA quick_check(1)", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sound = first != nullptr && std::strcmp(first, "ok") == 0;
    }
    sqlite3_finalize(st);
    deadline.check();
    card::rethrowReadFailure();
    if (!sound) {
        throw Failure(messages::backupSetDamaged(), FailureKind::CardDamaged);
    }
}

// The checksums of a version 2 first set, taken in two passes around its structural check, whose
// look-ups decompress nearly every compressed chunk for its pages and mark those that match both
// their checksums: the chunks stored as they are beside the check (a read at the disk's speed),
// and once it is done the first bytes and the chunks it has not marked. So no chunk is
// decompressed twice but those the check wants more than once.
class FirstSetChunks {
public:
    // Throws Failure as SetReader does (an index that does not check out, an I/O error).
    FirstSetChunks(int sourceFd, const format::MediaReader::Set& set, const QString& device)
        : set_(set), reader_(sourceFd, set, device, card::SetReader::Use::Copy) {
        sound_.reset(reader_.chunkCount());
    }

    format::ChunkMarks& sound() { return sound_; }
    void checkStoredAsIs(const io::Deadline& deadline, long long& chunks) {
        checkEach([this](std::uint64_t n) { return reader_.storedAsIs(n); }, deadline, chunks);
    }
    void checkTheRest(const io::Deadline& deadline, long long& chunks) {
        if (reader_.size() > 0) {
            // Read from the first chunk, which is checked whole once more.
            char first[sizeof kSqliteMagic];
            const auto n = std::size_t(std::min<std::uint64_t>(sizeof first, reader_.size()));
            reader_.read(first, n, 0);
            requireDatabaseStart(first, n, set_);
        }
        checkEach([this](std::uint64_t n) { return !sound_.marked(n); }, deadline, chunks);
    }

private:
    // Checks and marks the chunks `wanted` picks; reported as often as a whole pass reports its
    // reads.
    template <class Wanted>
    void checkEach(const Wanted& wanted, const io::Deadline& deadline, long long& chunks) {
        const std::uint64_t perReport =
            std::max<std::uint64_t>(1, io::fileio::kStepSize / reader_.chunkSize());
        for (std::uint64_t n = 0; n < reader_.chunkCount(); ++n) {
            if (wanted(n)) {
                reader_.checkChunk(n);
                sound_.mark(n);
            }
            if ((n + 1) % perReport == 0 || n + 1 == reader_.chunkCount()) {
                io::progress::report(io::progress::Point::StepChecked, ++chunks);
                deadline.check();
            }
        }
    }

    const format::MediaReader::Set set_;
    card::SetReader reader_;
    format::ChunkMarks sound_;
};

// The structural check of the first set, on a thread of its own: it runs on the second
// processor while the statement's thread takes the other sets' checksums, so that a verify takes
// about as long as the longer of the two rather than both. The check may read chunks the
// checksums have not yet reached; what it finds counts only once every chunk has been found
// sound (a damaged chunk is the verify's failure whatever the check made of it).
class StructuralCheck {
public:
    // `sound` (or none), with room for the set's chunks, outlives the check.
    StructuralCheck(int sourceFd, const format::MediaReader::Set& set, const QString& device,
                    const io::Deadline& deadline, format::ChunkMarks* sound)
        : thread_([this, sourceFd, set, device, &deadline, sound] {
              try {
                  checkDatabaseOpens(sourceFd, set, device, deadline, stop_, sound);
              } catch (...) {
                  failure_ = std::current_exception();
              }
          }) {}
    ~StructuralCheck() {
        stop();
        waitForIt();
    }
    StructuralCheck(const StructuralCheck&) = delete;
    StructuralCheck& operator=(const StructuralCheck&) = delete;

    // Has the check end as soon as it can: what it would find no longer counts.
    void stop() { stop_ = true; }
    void waitForIt() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Waits for the check; throws what it found wrong.
    void result() {
        waitForIt();
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    std::thread thread_;  // last: it starts once the rest is made
};

QStringList runVerify(const QString& instanceDirectory, const QString& device,
                      const io::Deadline& deadline) {
    database::refuseCutShortNames(QString(), device);
    const QString path = database::devicePath(instanceDirectory, device);
    card::Card card = card::Card::openForRead(path, device);
    const format::MediaReader reader(card.fd(), device, card.length());
    if (!reader.hasMediaHeader()) {
        throw Failure(messages::incorrectlyFormed(device), FailureKind::NotACard);
    }

    int number = 1;
    long long chunks = 0;
    const format::MediaReader::Set first =
        wholeSetAt(reader, format::MediaReader::firstSetOffset(), number, device);
    // A version 2 first set's chunks are checked around the structural check (FirstSetChunks);
    // a version 1 set's pass, a read at the disk's speed, goes beside it, as the later sets' do.
    // The first set's failure is reported before the later sets'.
    std::optional<FirstSetChunks> firstChunks;
    if (first.header.version == format::kChunkedSetVersion) {
        firstChunks.emplace(card.fd(), first, device);
    }
    // The first set is read where it lies: the shared lock keeps every backup from appending
    // meanwhile.
    StructuralCheck check(card.fd(), first, device, deadline,
                          firstChunks ? &firstChunks->sound() : nullptr);
    std::exception_ptr failure;
    try {
        if (firstChunks) {
            firstChunks->checkStoredAsIs(deadline, chunks);
        } else {
            checkSetData(card.fd(), first, device, deadline, chunks);
        }
        for (format::MediaReader::Set set = first; set.end < card.length();) {
            set = wholeSetAt(reader, set.end, ++number, device);
            checkSetData(card.fd(), set, device, deadline, chunks);
        }
    } catch (...) {
        failure = std::current_exception();
        check.stop();
    }
    check.waitForIt();
    if (firstChunks) {
        firstChunks->checkTheRest(deadline, chunks);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    check.result();
    card.close();
    return {messages::backupSetValid(1)};
}

}  // namespace

QStringList verifyBackup(const QString& instanceDirectory, const QString& device,
                         const io::Deadline& deadline) {
    return messages::reportingTermination(
        Statement::Verify, [&] { return runVerify(instanceDirectory, device, deadline); });
}

}  // namespace localdb::operations
