// The glance a compressor takes at a chunk in a run of chunks that did not shrink: it lets
// through for a try what zstd's fast level shrinks by a sixteenth, and keeps back random bytes.
// A chunk it keeps back is stored as it is without a try, so one it misses of the kinds a
// database holds costs the card its saving there.
#include "localdb/card/CompressionTries.h"

#include <gtest/gtest.h>
#include <zstd.h>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kChunk = 4096;

QByteArray randomBytes(qsizetype size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char(random() & 0xff);
    }
    return bytes;
}

// `random` with every byte's value taken from `alphabet`.
QByteArray over(const QByteArray& alphabet, std::uint64_t seed) {
    QByteArray bytes = randomBytes(kChunk, seed);
    for (char& c : bytes) {
        c = alphabet[std::uint8_t(c) % alphabet.size()];
    }
    return bytes;
}

QByteArray repeated(const QByteArray& piece) {
    QByteArray bytes;
    while (bytes.size() < kChunk) {
        bytes += piece;
    }
    return bytes.left(kChunk);
}

// Random bytes with the first `zerosIn64` of each 64 bytes zero: records with room in them.
QByteArray sparse(int zerosIn64) {
    QByteArray bytes = randomBytes(kChunk, 5);
    for (qsizetype at = 0; at < kChunk; at += 64) {
        bytes.replace(at, zerosIn64, QByteArray(zerosIn64, '\0'));
    }
    return bytes;
}

struct Sample {
    const char* label;
    std::function<QByteArray()> bytes;
};

void PrintTo(const Sample& s, std::ostream* os) {
    *os << s.label;
}

bool zstdShrinks(const QByteArray& bytes) {
    std::vector<char> out(ZSTD_compressBound(std::size_t(bytes.size())));
    const std::size_t n =
        ZSTD_compress(out.data(), out.size(), bytes.constData(), std::size_t(bytes.size()), 1);
    return !ZSTD_isError(n) && n <= std::size_t(bytes.size() - bytes.size() / 16);
}

class Glance : public testing::TestWithParam<Sample> {};

TEST_P(Glance, AgreesWithZstd) {
    const QByteArray bytes = GetParam().bytes();
    EXPECT_EQ(localdb::card::looksCompressible(bytes.constData(), std::size_t(bytes.size())),
              zstdShrinks(bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, Glance,
    testing::Values(
        Sample{"random", [] { return randomBytes(kChunk, 1); }},
        Sample{"random_64_kib", [] { return randomBytes(64 << 10, 2); }},
        Sample{"zeros", [] { return QByteArray(kChunk, '\0'); }},
        Sample{"text", [] { return repeated(QStringLiteral("订单 1234 已发货;").toUtf8()); }},
        Sample{"hex_digits", [] { return over("0123456789abcdef", 3); }},
        Sample{"base64",
               [] {
                   return over("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
                               4);
               }},
        Sample{"random_with_zeroed_heads", [] { return sparse(16); }},
        // A page of one row of random bytes and some room: too few zeros to save a sixteenth.
        Sample{"random_with_150_zeros",
               [] { return randomBytes(kChunk - 150, 7) + QByteArray(150, '\0'); }},
        Sample{"random_with_600_zeros",
               [] { return randomBytes(kChunk - 600, 8) + QByteArray(600, '\0'); }},
        Sample{"half_random_half_zeros",
               [] { return randomBytes(kChunk / 2, 6) + QByteArray(kChunk / 2, '\0'); }}),
    [](const testing::TestParamInfo<Sample>& info) { return std::string(info.param.label); });

// A run of chunks that do not shrink: after a few tried, the rest go untried but for one in every
// kRetryEvery; the first that shrinks has every chunk tried again.
TEST(CompressionTries, TryAFewThenOneInEverySoManyThenAllAgain) {
    localdb::card::CompressionTries tries;
    const QByteArray random = randomBytes(kChunk, 9);
    const QByteArray text = repeated("order 42 shipped; ");
    std::vector<int> triedAt;
    for (int i = 0; i < 200; ++i) {
        if (tries.worthTrying(random.constData(), kChunk)) {
            triedAt.push_back(i);
            tries.tried(false);
        }
    }
    std::vector<int> expected;
    for (int i = 0; i < int(localdb::card::CompressionTries::kRunBeforeGlance); ++i) {
        expected.push_back(i);
    }
    for (int i = int(localdb::card::CompressionTries::kRunBeforeGlance) +
                 int(localdb::card::CompressionTries::kRetryEvery) - 1;
         i < 200; i += int(localdb::card::CompressionTries::kRetryEvery)) {
        expected.push_back(i);
    }
    EXPECT_EQ(triedAt, expected);
    ASSERT_TRUE(tries.worthTrying(text.constData(), kChunk)) << "the glance lets text through";
    tries.tried(true);
    for (int i = 0; i < int(localdb::card::CompressionTries::kRunBeforeGlance); ++i) {
        EXPECT_TRUE(tries.worthTrying(random.constData(), kChunk)) << i;
        tries.tried(false);
    }
}

}  // namespace
