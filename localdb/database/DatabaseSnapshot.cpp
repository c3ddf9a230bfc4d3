#include "localdb/database/DatabaseSnapshot.h"

#include "common/Failure.h"
#include "localdb/database/LogScan.h"
#include "localdb/database/WalOverlay.h"
#include "localdb/io/Deadline.h"
#include "localdb/io/OsError.h"
#include "localdb/io/ProgressHook.h"
#include "localdb/messages/ServerMessages.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <QThread>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace localdb::database {
namespace {

constexpr unsigned long kBusyPauseUs = 1000;

// The read lock is taken by the first read inside the transaction, not by BEGIN.
constexpr const char* kBeginRead = "BEGIN; SELECT count(*) FROM sqlite_master;";

// Waiting on another connection's lock counts against the statement's time-out, and the
// client's cancel ends it. SQLite's own busy time-out sleeps ever longer between tries, and a
// writer that commits often takes the lock back each time first; trying again every
// millisecond gets a turn far sooner.
int retryUntilStopped(void* deadline, int tries) {
    if (static_cast<const io::Deadline*>(deadline)->stopRequested()) {
        return 0;
    }
    if (tries == 0) {
        io::progress::report(io::progress::Point::Waiting);
    }
    QThread::usleep(kBusyPauseUs);
    return 1;
}

void waitWhileBusy(sqlite3* db, const io::Deadline& deadline) {
    sqlite3_busy_handler(db, retryUntilStopped, const_cast<io::Deadline*>(&deadline));
}

// A database on a read-only mount: nobody writes it through this mount, and SQLite cannot
// share its log's index there (it can make none, nor trust one left behind).
bool onReadOnlyMount(const QByteArray& path) {
    struct statvfs fs {};
    return ::statvfs(path.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// The read and write versions in the database's header: 2 for write-ahead-log mode.
bool headerSaysLog(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    unsigned char versions[2] = {};
    const bool read = fd >= 0 && ::pread(fd, versions, sizeof versions, 18) == 2;
    if (fd >= 0) {
        ::close(fd);
    }
    return read && (versions[0] == 2 || versions[1] == 2);
}

// An URI that opens the file as one nobody changes: no locks, no log, no journal.
QByteArray immutableUri(const QByteArray& path) {
    QByteArray uri("file:");
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '%' || b == '?' || b == '#' || b < 0x21 || b >= 0x7f) {
            uri += '%' + QByteArray::number(b, 16).rightJustified(2, '0');
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

void DatabaseSnapshot::Closer::operator()(sqlite3* db) const {
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

DatabaseSnapshot::DatabaseSnapshot(const QString& databaseFile, const io::Deadline& deadline)
    : file_(databaseFile) {
    const QByteArray path = platform::fileNameBytes(databaseFile);
    const bool frozenLog = onReadOnlyMount(path) && headerSaysLog(path);
    sqlite3* raw = nullptr;
    const int rc = frozenLog
                       ? sqlite3_open_v2(immutableUri(path).constData(), &raw,
                                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
                       : sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        failWithSqliteError(deadline);
    }
    waitWhileBusy(db_.get(), deadline);
    const bool onLog =
        !frozenLog &&
        pragma("PRAGMA journal_mode", deadline).compare(u"wal", Qt::CaseInsensitive) == 0;
    if (sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_FILE_POINTER, &handle_) != SQLITE_OK ||
        handle_ == nullptr || handle_->pMethods == nullptr) {
        failWithSqliteError(deadline);
    }
    if (onLog) {
        beginOnLog(deadline);
    } else {
        exec(kBeginRead, deadline);
    }
    sqlite3_int64 size = 0;
    if (handle_->pMethods->xFileSize(handle_, &size) != SQLITE_OK) {
        throw Failure(messages::readFailed(file_, io::osErrorText(EIO)));
    }
    fileSize_ = static_cast<std::uint64_t>(size);
    pageSize_ = pragma("PRAGMA page_size", deadline).toUInt();
    // With a log, the database's length is its page count as of the snapshot: the main file
    // may be shorter (pages added in the log) or longer (a truncation not yet checkpointed).
    size_ = onLog ? pragma("PRAGMA page_count", deadline).toULongLong() * pageSize_ : fileSize_;
    if (frozenLog) {
        takeFrozenLog();
    }
}

// The log of a database nobody can change is read as it lies: its last commit is the state.
void DatabaseSnapshot::takeFrozenLog() {
    const QString log = file_ + QStringLiteral("-wal");
    const std::optional<LogCommit> commit = lastCommitInLog(log, file_);
    if (!commit) {
        return;
    }
    overlay_ =
        std::make_unique<WalOverlay>(file_, log, commit->pageSize, commit->lastFrame, commit->salt);
    pageSize_ = commit->pageSize;
    size_ = std::uint64_t(commit->pages) * commit->pageSize;
}

DatabaseSnapshot::~DatabaseSnapshot() = default;

// The log's shared index, as SQLite's own connection has it mapped: two copies of its header
// (equal unless a writer is half way through changing them), then the checkpoint's progress.
// Integers in it are in the machine's own byte order.
struct DatabaseSnapshot::LogState {
    std::uint32_t lastFrame = 0;     // the last frame of the last commit
    std::uint32_t copiedFrames = 0;  // frames a checkpoint has copied into the main file
    std::uint32_t pageSize = 0;
    WalOverlay::Salt salt{};
    std::array<unsigned char, 48> header{};  // all of it: every commit changes it
};

// Where the snapshot ends in the log is read from the log's shared index, before and after the
// read transaction begins: every commit changes the index's header, so when both readings
// agree, no commit came between them and the transaction's snapshot ends where the header
// says. Nobody is waited for: a writer with a transaction open has not changed the header,
// and one that commits meanwhile only makes the engine look again.
void DatabaseSnapshot::beginOnLog(const io::Deadline& deadline) {
    // A log copied whole into the main file leaves nothing to lay over it, which makes the
    // copy a plain read of the file. Whatever this checkpoint cannot copy stays in the log.
    sqlite3_exec(db_.get(), "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
    for (;;) {
        LogState before;
        const bool knownBefore = readLogState(&before) == IndexRead::Read;
        exec(kBeginRead, deadline);
        LogState state;
        const IndexRead read = readLogState(&state);
        if (read == IndexRead::Unavailable) {
            throw Failure(messages::logIndexUnavailable(file_));
        }
        if (knownBefore && read == IndexRead::Read && before.header == state.header) {
            // Frames the main file holds already (all of them, when a reader may be reading
            // the main file alone) need no laying over: a checkpoint writes no page into the
            // main file past the snapshot while it lasts.
            if (state.copiedFrames < state.lastFrame) {
                overlay_ =
                    std::make_unique<WalOverlay>(file_, file_ + QStringLiteral("-wal"),
                                                 state.pageSize, state.lastFrame, state.salt);
            }
            return;
        }
        exec("COMMIT", deadline);
        deadline.check();
    }
}

DatabaseSnapshot::IndexRead DatabaseSnapshot::readLogState(LogState* state) const {
    constexpr int kIndexRegionSize = 32768;
    constexpr std::size_t kHeaderSize = 48;
    constexpr std::size_t kInitialisedAt = 12, kPageSizeAt = 14, kLastFrameAt = 16, kSaltAt = 32;
    constexpr std::size_t kCopiedFramesAt = 2 * kHeaderSize;

    const sqlite3_io_methods* methods = handle_->pMethods;
    void volatile* region = nullptr;
    if (methods->iVersion < 2 || methods->xShmMap == nullptr ||
        methods->xShmMap(handle_, 0, kIndexRegionSize, 0, &region) != SQLITE_OK ||
        region == nullptr) {
        return IndexRead::Unavailable;
    }
    const auto* index = static_cast<const volatile unsigned char*>(region);
    const auto copy = [index](std::size_t from, std::size_t n, unsigned char* to) {
        for (std::size_t i = 0; i < n; ++i) {
            to[i] = index[from + i];
        }
    };
    unsigned char first[kHeaderSize];
    unsigned char second[kHeaderSize];
    copy(0, kHeaderSize, first);
    methods->xShmBarrier(handle_);
    copy(kHeaderSize, kHeaderSize, second);
    if (std::memcmp(first, second, kHeaderSize) != 0 || first[kInitialisedAt] == 0) {
        return IndexRead::Changing;
    }
    std::memcpy(state->header.data(), first, kHeaderSize);
    std::uint16_t pageSizeField = 0;
    std::memcpy(&pageSizeField, first + kPageSizeAt, sizeof pageSizeField);
    state->pageSize = (pageSizeField & 0xfe00u) | ((pageSizeField & 1u) << 16);
    std::memcpy(&state->lastFrame, first + kLastFrameAt, sizeof state->lastFrame);
    std::memcpy(state->salt.data(), first + kSaltAt, state->salt.size());
    unsigned char copied[4];
    copy(kCopiedFramesAt, sizeof copied, copied);
    std::memcpy(&state->copiedFrames, copied, sizeof copied);
    return IndexRead::Read;
}

QString DatabaseSnapshot::pragma(const char* sql, const io::Deadline& deadline) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql, -1, &st, nullptr) != SQLITE_OK) {
        failWithSqliteError(deadline);
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(st, sqlite3_finalize);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    if (rc != SQLITE_DONE) {
        failWithSqliteError(deadline);
    }
    return {};
}

void DatabaseSnapshot::exec(const char* sql, const io::Deadline& deadline) const {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        failWithSqliteError(deadline);
    }
}

void DatabaseSnapshot::read(void* buffer, std::size_t length, std::uint64_t offset) const {
    const std::uint64_t fromFile =
        offset >= fileSize_ ? 0 : std::min<std::uint64_t>(length, fileSize_ - offset);
    if (fromFile > 0) {
        readMainFile(buffer, static_cast<std::size_t>(fromFile), offset);
    }
    if (overlay_) {
        overlay_->apply(static_cast<char*>(buffer), length, offset, offset + fromFile);
    } else if (fromFile < length) {
        throw Failure(messages::readFailed(file_, io::endOfFileText()));
    }
}

void DatabaseSnapshot::readMainFile(void* buffer, std::size_t length, std::uint64_t offset) const {
    const int rc = handle_->pMethods->xRead(handle_, buffer, static_cast<int>(length),
                                            static_cast<sqlite3_int64>(offset));
    if (rc != SQLITE_OK) {
        throw Failure(messages::readFailed(
            file_, rc == SQLITE_IOERR_SHORT_READ ? io::endOfFileText() : io::osErrorText(EIO)));
    }
}

void DatabaseSnapshot::failWithSqliteError(const io::Deadline& deadline) const {
    failWithSqliteError(db_.get(), deadline);
}

void DatabaseSnapshot::failWithSqliteError(sqlite3* db, const io::Deadline& deadline) const {
    const int code = db ? sqlite3_errcode(db) : SQLITE_NOMEM;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
        deadline.check();
        throw Failure(messages::queryTimeout());
    }
    if (code == SQLITE_CANTOPEN && onReadOnlyMount(platform::fileNameBytes(file_))) {
        throw Failure(messages::logIndexUnavailable(file_));
    }
    // A read the disk failed is a read failure with the system's text, however SQLite tells it:
    // as an I/O error, or (EIO, ENXIO) as a corrupt file.
    const int osError = db ? sqlite3_system_errno(db) : 0;
    if ((code == SQLITE_IOERR && osError != 0) ||
        ((code == SQLITE_NOTADB || code == SQLITE_CORRUPT) &&
         (osError == EIO || osError == ENXIO))) {
        throw Failure(messages::readFailed(file_, io::osErrorText(osError)));
    }
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
        throw Failure(messages::notADatabaseFile(file_));
    }
    throw Failure(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"));
}

}  // namespace localdb::database
