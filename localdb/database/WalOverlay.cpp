#include "localdb/database/WalOverlay.h"

#include "common/Failure.h"
#include "localdb/io/FileIo.h"
#include "localdb/io/OsError.h"
#include "localdb/messages/ServerMessages.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace localdb::database {
namespace {

// The log's layout: a 32-byte header, then frames of a 24-byte header and one page each.
// Integers in it are big-endian.
constexpr std::size_t kLogHeaderSize = 32;
constexpr std::size_t kFrameHeaderSize = 24;
constexpr std::size_t kSaltAt = 16;      // in the log header
constexpr std::size_t kFrameSaltAt = 8;  // in a frame header
constexpr std::size_t kPageSizeAt = 8;   // in the log header

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

}  // namespace

WalOverlay::WalOverlay(const QString& databaseFile, const QString& logFile, std::uint32_t pageSize,
                       std::uint32_t lastFrame, const Salt& salt)
    : databaseFile_(databaseFile), pageSize_(pageSize), salt_(salt) {
    // The log holds no lock of anyone's, so a descriptor of its own may come and go freely.
    fd_.reset(
        ::open(platform::fileNameBytes(logFile).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd_.valid()) {
        fail(errno);
    }
    unsigned char header[kLogHeaderSize];
    io::fileio::readAll(fd_.get(), header, sizeof header, 0, databaseFile_);
    const std::uint32_t logPageSize = bigEndian32(header + kPageSizeAt);
    if ((logPageSize == 1 ? 65536u : logPageSize) != pageSize ||
        std::memcmp(header + kSaltAt, salt.data(), salt.size()) != 0) {
        fail(EIO);
    }

    // Newest frame of each page: later frames replace earlier ones.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> frames;
    frames.reserve(lastFrame);
    unsigned char frameHeader[kFrameHeaderSize];
    for (std::uint32_t frame = 1; frame <= lastFrame; ++frame) {
        io::fileio::readAll(fd_.get(), frameHeader, sizeof frameHeader, off_t(frameOffset(frame)),
                            databaseFile_);
        if (std::memcmp(frameHeader + kFrameSaltAt, salt.data(), salt.size()) != 0) {
            fail(EIO);
        }
        frames.emplace_back(bigEndian32(frameHeader), frame);
    }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i + 1 == frames.size() || frames[i + 1].first != frames[i].first) {
            pages_.push_back(frames[i]);
        }
    }
}

std::uint64_t WalOverlay::frameOffset(std::uint32_t frame) const {
    return kLogHeaderSize + std::uint64_t(frame - 1) * (kFrameHeaderSize + pageSize_);
}

void WalOverlay::readPage(std::uint32_t frame, char* into) const {
    const std::uint64_t at = frameOffset(frame);
    io::fileio::readAll(fd_.get(), into, pageSize_, off_t(at + kFrameHeaderSize), databaseFile_);
    // Read after the page: a frame written anew since would show here (its header is written
    // before its page), which the snapshot rules out; should it happen all the same, the copy
    // fails rather than hold a page of another state.
    unsigned char salt[8];
    io::fileio::readAll(fd_.get(), salt, sizeof salt, off_t(at + kFrameSaltAt), databaseFile_);
    if (std::memcmp(salt, salt_.data(), salt_.size()) != 0) {
        fail(EIO);
    }
}

void WalOverlay::apply(char* buffer, std::size_t length, std::uint64_t offset,
                       std::uint64_t fromFile) const {
    if (length == 0) {
        return;
    }
    const std::uint64_t end = offset + length;
    const auto firstPage = std::uint32_t(offset / pageSize_ + 1);
    const auto lastPage = std::uint32_t((end - 1) / pageSize_ + 1);
    std::unique_ptr<char[]> partial;
    // Where the bytes of the buffer stop being filled: pages must then follow without a gap.
    std::uint64_t filled = std::max(fromFile, offset);
    auto it =
        std::lower_bound(pages_.begin(), pages_.end(), firstPage,
                         [](const auto& entry, std::uint32_t page) { return entry.first < page; });
    for (; it != pages_.end() && it->first <= lastPage; ++it) {
        const std::uint64_t pageStart = std::uint64_t(it->first - 1) * pageSize_;
        const std::uint64_t from = std::max(pageStart, offset);
        const std::uint64_t to = std::min(pageStart + pageSize_, end);
        if (from > filled) {
            fail(ENODATA);
        }
        char* target = buffer + (from - offset);
        if (from == pageStart && to == pageStart + pageSize_) {
            readPage(it->second, target);
        } else {
            if (!partial) {
                partial.reset(new char[pageSize_]);
            }
            readPage(it->second, partial.get());
            std::memcpy(target, partial.get() + (from - pageStart), to - from);
        }
        filled = std::max(filled, to);
    }
    if (filled < end) {
        fail(ENODATA);
    }
}

void WalOverlay::fail(int error) const {
    throw Failure(messages::readFailed(
        databaseFile_, error == ENODATA ? io::endOfFileText() : io::osErrorText(error)));
}

}  // namespace localdb::database
