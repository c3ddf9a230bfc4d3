// A source read ahead on a thread of its own: the copy gets every byte in order whatever the
// sizes it asks for, a failure of the source reaches the copy only at the bytes that failed, and
// a copy that stops early leaves no thread behind.
#include "common/Failure.h"
#include "localdb/io/ReadAhead.h"

#include <gtest/gtest.h>
#include <QString>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using localdb::io::ReadAhead;

constexpr std::size_t kPiece = localdb::io::RawCopy::kPieceSize;

char byteAt(std::uint64_t offset) {
    return char(offset * 7 + offset / 251);
}

// Bytes that tell where they came from; a read at or past `failAt` fails.
localdb::io::RawCopy::Read source(std::uint64_t failAt = UINT64_MAX) {
    return [failAt](void* buffer, std::size_t size, std::uint64_t offset) {
        if (offset + size > failAt) {
            throw Failure(QStringLiteral("Read on \"card\" failed at %1").arg(offset));
        }
        auto* out = static_cast<char*>(buffer);
        for (std::size_t i = 0; i < size; ++i) {
            out[i] = byteAt(offset + i);
        }
    };
}

TEST(LocalDbReadAhead, GivesEveryByteInOrderWhateverTheSizesAskedFor) {
    struct Case {
        const char* label;
        std::uint64_t length;
        std::size_t ask;
    };
    const Case cases[] = {
        {"whole_pieces", 9 * kPiece, kPiece},
        {"pieces_across_their_boundaries", 9 * kPiece + 17, kPiece - 4096 + 81},
        {"small_asks", 2 * kPiece + 5, 4099},
        {"one_ask_of_all", 6 * kPiece + 1, 6 * kPiece + 1},
        {"shorter_than_a_piece", 1000, 300},
        {"nothing", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReadAhead ahead(source(), c.length);
        std::vector<char> got(c.length);
        for (std::uint64_t at = 0; at < c.length;) {
            const auto n = std::size_t(std::min<std::uint64_t>(c.ask, c.length - at));
            ahead.read(got.data() + at, n, at);
            at += n;
        }
        std::uint64_t wrong = 0;
        for (std::uint64_t i = 0; i < c.length; ++i) {
            wrong += got[i] != byteAt(i);
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// The thread fills every piece it may while the copy dawdles half-way through one: it must not
// fill the one the copy is still taking bytes from.
TEST(LocalDbReadAhead, ACopySlowerThanItsSourceGetsItsBytesUnchanged) {
    const std::uint64_t length = 12 * kPiece;
    std::vector<char> pattern(length);
    for (std::uint64_t i = 0; i < length; ++i) {
        pattern[i] = byteAt(i);
    }
    ReadAhead ahead(
        [&](void* buffer, std::size_t size, std::uint64_t offset) {
            std::memcpy(buffer, pattern.data() + offset, size);
        },
        length);
    std::vector<char> got(length);
    for (std::uint64_t at = 0; at < length; at += kPiece / 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ahead.read(got.data() + at, kPiece / 2, at);
    }
    EXPECT_TRUE(got == pattern);
}

TEST(LocalDbReadAhead, AFailureReachesTheCopyOnlyAtTheBytesThatFailed) {
    const std::uint64_t failAt = 3 * kPiece + 10;
    ReadAhead ahead(source(failAt), 8 * kPiece);
    std::vector<char> got(kPiece);
    for (std::uint64_t at = 0; at < 3 * kPiece; at += kPiece) {
        ahead.read(got.data(), kPiece, at);
        EXPECT_EQ(got[kPiece - 1], byteAt(at + kPiece - 1));
    }
    try {
        ahead.read(got.data(), 100, 3 * kPiece);
        ADD_FAILURE() << "the failed bytes were given";
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(), QStringLiteral("Read on \"card\" failed at %1").arg(3 * kPiece));
    }
}

TEST(LocalDbReadAhead, ACopyThatStopsEarlyLeavesNoThreadBehind) {
    for (std::uint64_t taken : {std::uint64_t(0), std::uint64_t(kPiece / 2), 5 * kPiece}) {
        SCOPED_TRACE(taken);
        ReadAhead ahead(source(), 64 * kPiece);
        std::vector<char> got(kPiece);
        for (std::uint64_t at = 0; at < taken;) {
            const auto n = std::size_t(std::min<std::uint64_t>(kPiece, taken - at));
            ahead.read(got.data(), n, at);
            at += n;
        }
        // Its end joins the thread, which waits for room in its pieces.
    }
}

}  // namespace
