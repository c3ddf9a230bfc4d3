#include "localdb/DatabaseSnapshot.h"

#include "common/Failure.h"
#include "localdb/Deadline.h"
#include "localdb/OsError.h"
#include "localdb/ServerMessages.h"

#include <sqlite3.h>
#include <QThread>

namespace localdb {
namespace {

constexpr int kRetryPauseMs = 20;
constexpr unsigned long kBusyPauseUs = 1000;

// The read lock is taken by the first read inside the transaction, not by BEGIN.
constexpr const char* kBeginRead = "BEGIN; SELECT count(*) FROM sqlite_master;";

// Waiting on another connection's lock counts against the statement's time-out. SQLite's own
// busy time-out sleeps ever longer between tries, and a writer that commits often takes the
// lock back each time first; trying again every millisecond gets a turn far sooner.
int retryUntilDeadline(void* deadline, int /*tries*/) {
    if (static_cast<const Deadline*>(deadline)->expired()) {
        return 0;
    }
    QThread::usleep(kBusyPauseUs);
    return 1;
}

void waitWhileBusy(sqlite3* db, const Deadline& deadline) {
    sqlite3_busy_handler(db, retryUntilDeadline, const_cast<Deadline*>(&deadline));
}

}  // namespace

void DatabaseSnapshot::Closer::operator()(sqlite3* db) const {
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

DatabaseSnapshot::DatabaseSnapshot(const QString& databaseFile, const Deadline& deadline)
    : file_(databaseFile) {
    const QByteArray path = databaseFile.toUtf8();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        failWithSqliteError(deadline);
    }
    waitWhileBusy(db_.get(), deadline);
    if (pragma("PRAGMA journal_mode", deadline).compare(u"wal", Qt::CaseInsensitive) != 0) {
        exec(kBeginRead, deadline);
    } else {
        holdLogStill(deadline);
    }
    if (sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_FILE_POINTER, &handle_) != SQLITE_OK ||
        handle_ == nullptr || handle_->pMethods == nullptr) {
        failWithSqliteError(deadline);
    }
    sqlite3_int64 size = 0;
    if (handle_->pMethods->xFileSize(handle_, &size) != SQLITE_OK) {
        throw Failure(messages::readFailed(file_, osErrorText(EIO)));
    }
    size_ = static_cast<std::uint64_t>(size);
    pageSize_ = pragma("PRAGMA page_size", deadline).toUInt();
}

DatabaseSnapshot::~DatabaseSnapshot() = default;

// A read that begins while every frame of the log is already copied into the main file reads
// the main file alone, and until it ends no checkpoint may write into the main file. To get
// there under a busy writer: a second connection takes the write lock, so that no frame can be
// added; the log is checkpointed; the read begins; the write lock is let go. Readers of older
// states can keep the checkpoint from finishing; then the round is tried again.
void DatabaseSnapshot::holdLogStill(const Deadline& deadline) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(file_.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> writeLock(raw, sqlite3_close);
    if (rc != SQLITE_OK) {
        failWithSqliteError(deadline);
    }
    waitWhileBusy(raw, deadline);
    for (;;) {
        if (sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            failWithSqliteError(raw, deadline);
        }
        const bool wholeLogCopied = checkpointLog(deadline);
        if (wholeLogCopied) {
            exec(kBeginRead, deadline);
        }
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        if (wholeLogCopied) {
            return;
        }
        deadline.check();
        QThread::msleep(kRetryPauseMs);
    }
}

bool DatabaseSnapshot::checkpointLog(const Deadline& deadline) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_.get(), "PRAGMA wal_checkpoint(PASSIVE)", -1, &st, nullptr) !=
        SQLITE_OK) {
        failWithSqliteError(deadline);
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(st, sqlite3_finalize);
    if (sqlite3_step(st) != SQLITE_ROW) {
        failWithSqliteError(deadline);
    }
    // Columns: busy, frames in the log, frames copied into the database. Another connection's
    // checkpoint under way shows as busy, with -1 for both counts.
    const int busy = sqlite3_column_int(st, 0);
    const int logFrames = sqlite3_column_int(st, 1);
    const int copiedFrames = sqlite3_column_int(st, 2);
    return busy == 0 && logFrames >= 0 && logFrames == copiedFrames;
}

QString DatabaseSnapshot::pragma(const char* sql, const Deadline& deadline) const {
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

void DatabaseSnapshot::exec(const char* sql, const Deadline& deadline) const {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        failWithSqliteError(deadline);
    }
}

void DatabaseSnapshot::read(void* buffer, std::size_t length, std::uint64_t offset) const {
    const int rc = handle_->pMethods->xRead(handle_, buffer, static_cast<int>(length),
                                            static_cast<sqlite3_int64>(offset));
    if (rc != SQLITE_OK) {
        throw Failure(messages::readFailed(
            file_, rc == SQLITE_IOERR_SHORT_READ ? endOfFileText() : osErrorText(EIO)));
    }
}

void DatabaseSnapshot::failWithSqliteError(const Deadline& deadline) const {
    failWithSqliteError(db_.get(), deadline);
}

void DatabaseSnapshot::failWithSqliteError(sqlite3* db, const Deadline& deadline) const {
    const int code = db ? sqlite3_errcode(db) : SQLITE_NOMEM;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
        deadline.check();
        throw Failure(messages::queryTimeout());
    }
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
        throw Failure(messages::notADatabaseFile(file_));
    }
    throw Failure(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"));
}

}  // namespace localdb
