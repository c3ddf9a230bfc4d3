/*
 * Walks a write-ahead log from its header through its frames and returns the last frame that ends
 * a commit, with the sizes and salt that go with it. One checksum runs through the whole walk, so
 * a frame can be verified only after all those before it. The first short, differently salted or
 * wrongly summed frame ends the walk as the normal end of the log; a failed read throws instead.
 */
#include "localdb/database/LogScan.h"

#include "common/Failure.h"
#include "localdb/io/OsError.h"
#include "localdb/io/UniqueFd.h"
#include "localdb/messages/ServerMessages.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <vector>

namespace localdb::database {
namespace {

constexpr std::size_t kLogHeaderSize = 32;
constexpr std::size_t kFrameHeaderSize = 24;
constexpr std::uint32_t kMagic = 0x377f0682;  // its lowest bit: checksums of big-endian words

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

std::uint32_t littleEndian32(const unsigned char* p) {
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) |
           std::uint32_t(p[0]);
}

// The log's running checksum over `size` bytes (a multiple of 8).
struct Checksum {
    bool bigEndian = true;
    std::uint32_t s1 = 0;
    std::uint32_t s2 = 0;

    void add(const unsigned char* p, std::size_t size) {
        for (std::size_t i = 0; i < size; i += 8) {
            const std::uint32_t x0 = bigEndian ? bigEndian32(p + i) : littleEndian32(p + i);
            const std::uint32_t x1 = bigEndian ? bigEndian32(p + i + 4) : littleEndian32(p + i + 4);
            // The second sum takes in the first one just updated, and both wrap at 32 bits. From
            // zero, the words 1, 2 give 1, 3; then 3, 4 give 7, 14.
            s1 += x0 + s2;
            s2 += x1 + s1;
        }
    }
    // Stored sums are big-endian whatever word order the summing uses.
    bool matches(const unsigned char* p) const {
        return s1 == bigEndian32(p) && s2 == bigEndian32(p + 4);
    }
};

// A short read returns false and leaves `*error` alone, so callers must start it at 0 to tell the
// end of the log from a failure.
bool readAt(int fd, unsigned char* into, std::size_t size, off_t at, int* error) {
    const ssize_t n = ::pread(fd, into, size, at);
    if (n < 0) {
        *error = errno;
    }
    return n == ssize_t(size);
}

}  // namespace

std::optional<LogCommit> lastCommitInLog(const QString& logFile, const QString& databaseFile) {
    const io::UniqueFd fd(
        ::open(platform::fileNameBytes(logFile).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw Failure(messages::readFailed(databaseFile, io::osErrorText(errno)));
    }
    int error = 0;
    const auto failed = [&] {
        return Failure(messages::readFailed(databaseFile, io::osErrorText(error)));
    };
    unsigned char header[kLogHeaderSize];
    if (!readAt(fd.get(), header, sizeof header, 0, &error)) {
        if (error != 0) {
            throw failed();
        }
        return std::nullopt;  // a log too short to hold anything
    }
    const std::uint32_t magic = bigEndian32(header);
    std::uint32_t pageSize = bigEndian32(header + 8);
    if ((magic & ~1u) != kMagic) {
        return std::nullopt;
    }
    // A stored 1 stands for 65536.
    pageSize = pageSize == 1 ? 65536 : pageSize;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        return std::nullopt;
    }
    Checksum sum;
    sum.bigEndian = (magic & 1) != 0;
    sum.add(header, 24);
    if (!sum.matches(header + 24)) {
        return std::nullopt;
    }

    LogCommit commit;
    commit.pageSize = pageSize;
    std::memcpy(commit.salt.data(), header + 16, commit.salt.size());
    std::vector<unsigned char> frame(kFrameHeaderSize + pageSize);
    for (std::uint32_t n = 1;; ++n) {
        // With 4096-byte pages a frame takes 4120 bytes: frame 1 starts at 32, frame 2 at 4152.
        const off_t at = off_t(kLogHeaderSize) + off_t(n - 1) * off_t(frame.size());
        if (!readAt(fd.get(), frame.data(), frame.size(), at, &error)) {
            if (error != 0) {
                throw failed();
            }
            break;
        }
        if (std::memcmp(frame.data() + 8, commit.salt.data(), commit.salt.size()) != 0) {
            break;
        }
        // Only the first 8 header bytes and the page are summed; the salt was compared above.
        sum.add(frame.data(), 8);
        sum.add(frame.data() + kFrameHeaderSize, pageSize);
        if (!sum.matches(frame.data() + 16)) {
            break;
        }
        // A nonzero size marks a commit. If frames 1 to 5 are valid and only 3 has one, the result
        // is 3.
        if (const std::uint32_t pages = bigEndian32(frame.data() + 4); pages != 0) {
            commit.lastFrame = n;
            commit.pages = pages;
        }
    }
    if (commit.lastFrame == 0) {
        return std::nullopt;
    }
    return commit;
}

}  // namespace localdb::database
