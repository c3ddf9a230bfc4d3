#pragma once

#include "localdb/database/WalOverlay.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace localdb::database {

// The last commit in a database's write-ahead log, found from the log file alone: for a log
// nobody can be writing (on a read-only mount), whose shared index cannot be trusted or
// shared. A frame counts only as SQLite counts it: the log's salt in its header, and the
// running checksum of the log up to it right.
struct LogCommit {
    std::uint32_t lastFrame = 0;  // the frame that ends the last commit
    std::uint32_t pages = 0;      // the database's size in pages at that commit
    std::uint32_t pageSize = 0;
    WalOverlay::Salt salt{};
};

// Nothing when there is no log, or no commit in it. Throws Failure with the server's read
// error, naming `databaseFile`, when the log cannot be read.
std::optional<LogCommit> lastCommitInLog(const QString& logFile, const QString& databaseFile);

}  // namespace localdb::database
