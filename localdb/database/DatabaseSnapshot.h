#pragma once

#include <QString>
#include <cstdint>
#include <memory>

struct sqlite3;
struct sqlite3_file;

namespace localdb::io {
class Deadline;
}

namespace localdb::database {

class WalOverlay;

// A database held still for copying while others go on using it: a read transaction, and the
// bytes of the database as that transaction sees it. In rollback-journal mode the read lock
// keeps every writer from touching the main file. In write-ahead-log mode the state read is
// the main file with the pages of the log's frames up to the snapshot laid over it (nothing
// to lay over when the log is all copied into the main file already); no checkpoint has to
// finish for it, and nobody is waited for nor held up. A database in that mode on a read-only
// mount, where nobody can write it, is read as its files lie: the main file with its log's
// last commit laid over it.
//
// The main file is read through SQLite's own file handle: a second descriptor of the same
// file, once closed, would drop every POSIX lock this process holds on it, SQLite's included.
class DatabaseSnapshot {
public:
    // Throws Failure with the server's text; "Query timeout expired" when the database stays
    // busy past the deadline.
    DatabaseSnapshot(const QString& databaseFile, const io::Deadline& deadline);
    ~DatabaseSnapshot();
    DatabaseSnapshot(const DatabaseSnapshot&) = delete;
    DatabaseSnapshot& operator=(const DatabaseSnapshot&) = delete;

    std::uint64_t size() const { return size_; }
    std::uint32_t pageSize() const { return pageSize_; }

    // Reads [offset, offset + length) of the database into `buffer`; throws Failure on an I/O
    // error.
    void read(void* buffer, std::size_t length, std::uint64_t offset) const;

private:
    struct LogState;
    enum class IndexRead { Read, Changing, Unavailable };

    QString pragma(const char* sql, const io::Deadline& deadline) const;
    void exec(const char* sql, const io::Deadline& deadline) const;
    void beginOnLog(const io::Deadline& deadline);
    IndexRead readLogState(LogState* state) const;
    void takeFrozenLog();
    void readMainFile(void* buffer, std::size_t length, std::uint64_t offset) const;
    [[noreturn]] void failWithSqliteError(const io::Deadline& deadline) const;
    [[noreturn]] void failWithSqliteError(sqlite3* db, const io::Deadline& deadline) const;

    struct Closer {
        void operator()(sqlite3* db) const;
    };

    QString file_;
    std::unique_ptr<sqlite3, Closer> db_;
    sqlite3_file* handle_ = nullptr;
    std::unique_ptr<WalOverlay> overlay_;
    std::uint64_t fileSize_ = 0;  // of the main file, when the read began
    std::uint64_t size_ = 0;
    std::uint32_t pageSize_ = 0;
};

}  // namespace localdb::database
