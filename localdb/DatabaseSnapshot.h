#pragma once

#include <QString>
#include <cstdint>
#include <memory>

struct sqlite3;
struct sqlite3_file;

namespace localdb {

class Deadline;

// A database file held still for copying while others may go on using the database: a read
// transaction whose state lies entirely in the main file. In rollback-journal mode the read
// lock keeps every writer from touching the main file; in WAL mode the log is first copied
// into the main file, and the read transaction, begun on a log with nothing left to copy, keeps
// any later checkpoint from writing into the main file until it ends.
//
// The bytes are read through SQLite's own file handle: a second descriptor of the same file,
// once closed, would drop every POSIX lock this process holds on it, SQLite's included.
class DatabaseSnapshot {
public:
    // Throws Failure with the server's text; "Query timeout expired" when the database stays
    // busy past the deadline.
    DatabaseSnapshot(const QString& databaseFile, const Deadline& deadline);
    ~DatabaseSnapshot();
    DatabaseSnapshot(const DatabaseSnapshot&) = delete;
    DatabaseSnapshot& operator=(const DatabaseSnapshot&) = delete;

    std::uint64_t size() const { return size_; }
    std::uint32_t pageSize() const { return pageSize_; }

    // Reads [offset, offset + length) of the file into `buffer`; throws Failure on an I/O error.
    void read(void* buffer, std::size_t length, std::uint64_t offset) const;

private:
    QString pragma(const char* sql, const Deadline& deadline) const;
    void exec(const char* sql, const Deadline& deadline) const;
    void holdLogStill(const Deadline& deadline);
    bool checkpointLog(const Deadline& deadline) const;
    [[noreturn]] void failWithSqliteError(const Deadline& deadline) const;
    [[noreturn]] void failWithSqliteError(sqlite3* db, const Deadline& deadline) const;

    struct Closer {
        void operator()(sqlite3* db) const;
    };

    QString file_;
    std::unique_ptr<sqlite3, Closer> db_;
    sqlite3_file* handle_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint32_t pageSize_ = 0;
};

}  // namespace localdb
