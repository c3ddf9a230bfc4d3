#pragma once

#include "localdb/io/UniqueFd.h"

#include <QString>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace localdb::database {

// The pages of a database that a read transaction in write-ahead-log mode takes from the log
// rather than from the main file: for each page, its newest frame among the log's first
// `lastFrame` frames (the read's snapshot). While the read transaction lasts, those frames are
// never overwritten (the log cannot start over under a reader of it) and no checkpoint writes a
// page into the main file that is not among them, so the main file with these pages laid over
// it is the snapshot, however long the copy takes and whatever others commit meanwhile.
class WalOverlay {
public:
    using Salt = std::array<unsigned char, 8>;

    // Reads the frame headers of `logFile`. `salt` is the log's current salt, which every frame
    // of the snapshot carries. Throws Failure with the server's read error, naming
    // `databaseFile`, when the log does not hold what the snapshot says.
    WalOverlay(const QString& databaseFile, const QString& logFile, std::uint32_t pageSize,
               std::uint32_t lastFrame, const Salt& salt);

    bool empty() const { return pages_.empty(); }

    // `buffer` holds bytes [offset, offset + length) of the database, those below `fromFile`
    // read from the main file: lays the log's pages over it. Every page at or past `fromFile`
    // (the main file's end) must come from the log. Throws Failure on a read error.
    void apply(char* buffer, std::size_t length, std::uint64_t offset,
               std::uint64_t fromFile) const;

private:
    std::uint64_t frameOffset(std::uint32_t frame) const;
    void readPage(std::uint32_t frame, char* into) const;
    [[noreturn]] void fail(int error) const;

    QString databaseFile_;
    io::UniqueFd fd_;
    std::uint32_t pageSize_;
    Salt salt_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pages_;  // (page, frame), by page
};

}  // namespace localdb::database
