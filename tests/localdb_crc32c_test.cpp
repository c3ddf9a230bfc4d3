// The checksum of the backup file's blocks: every way of computing it gives the same value, for
// the published check values and for long data of every length and alignment.
#include "localdb/io/Crc32c.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Way = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);

struct WayCase {
    const char* name;
    Way way;
    bool needsInstruction;
};

void PrintTo(const WayCase& c, std::ostream* os) {
    *os << c.name;
}

// The definition, one bit at a time: slow, but plainly right.
std::uint32_t bitByBit(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    crc = ~crc;
    while (n--) {
        crc ^= *p++;
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
        }
    }
    return ~crc;
}

std::vector<unsigned char> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes) {
        b = static_cast<unsigned char>(generator());
    }
    return bytes;
}

class Crc32cWay : public testing::TestWithParam<WayCase> {
protected:
    void SetUp() override {
        if (GetParam().needsInstruction && !localdb::io::crc32c_ways::hasInstruction()) {
            GTEST_SKIP() << "this processor has no CRC instruction";
        }
    }
    std::uint32_t run(std::uint32_t crc, const void* data, std::size_t n) const {
        return GetParam().way(crc, data, n);
    }
};

TEST_P(Crc32cWay, GivesThePublishedCheckValues) {
    struct Vector {
        std::vector<unsigned char> bytes;
        std::uint32_t crc;
    };
    std::vector<unsigned char> ascending(32), descending(32);
    for (int i = 0; i < 32; ++i) {
        ascending[i] = static_cast<unsigned char>(i);
        descending[i] = static_cast<unsigned char>(31 - i);
    }
    const std::string digits = "123456789";
    const std::vector<Vector> vectors = {
        {{}, 0x00000000u},
        {std::vector<unsigned char>(digits.begin(), digits.end()), 0xE3069283u},
        {std::vector<unsigned char>(32, 0x00), 0x8A9136AAu},
        {std::vector<unsigned char>(32, 0xFF), 0x62A8AB43u},
        {ascending, 0x46DD794Eu},
        {descending, 0x113FDB5Cu},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(run(0, v.bytes.data(), v.bytes.size()), v.crc) << v.bytes.size() << " bytes";
    }
}

// Lengths around the sizes the fast ways cut their work into (words, lanes of a few KiB and of
// a little over one, blocks of three lanes), and at every alignment of the start.
TEST_P(Crc32cWay, AgreesWithTheDefinitionForEveryLengthAndAlignment) {
    const std::vector<std::size_t> lengths = {
        0,     1,     7,     8,     9,     63,    64,    1360,  4079,   4080,   4081,   4088,
        8159,  8160,  8161,  16383, 16385, 20479, 20480, 4095,  4096,   4097,   8191,   8192,
        8193,  12287, 12288, 12289, 16384, 24575, 24576, 24577, 24583,  32768,  49151,  49152,
        49153, 49160, 65536, 73727, 73728, 73729, 98304, 98311, 131072, 196613, 262144, 300007,
    };
    const std::vector<unsigned char> data = randomBytes(300007 + 8, 7);
    for (std::size_t align = 0; align < 8; ++align) {
        for (std::size_t n : lengths) {
            const unsigned char* p = data.data() + align;
            EXPECT_EQ(run(0, p, n), bitByBit(0, p, n)) << n << " bytes at +" << align;
        }
    }
}

// A copy computes the checksum chunk by chunk; any cut gives the checksum of the whole.
TEST_P(Crc32cWay, ContinuesARunningChecksumAcrossAnyCut) {
    const std::vector<unsigned char> data = randomBytes(200000, 11);
    const std::uint32_t whole = bitByBit(0, data.data(), data.size());
    for (std::size_t cut : {std::size_t(1), std::size_t(5), std::size_t(8192), std::size_t(24577),
                            std::size_t(65536), std::size_t(131073), std::size_t(199999)}) {
        const std::uint32_t first = run(0, data.data(), cut);
        EXPECT_EQ(run(first, data.data() + cut, data.size() - cut), whole) << "cut at " << cut;
    }
}

// A set's checksum is joined from its chunks' ones: any cut, including an empty part on
// either side and chunks of the compressed sets' length one after the other.
TEST(Crc32cCombine, JoinsTheChecksumsOfTwoPartsIntoTheWhole) {
    const std::vector<unsigned char> data = randomBytes(70000, 13);
    for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(16384), std::size_t(16385),
                            std::size_t(53616), std::size_t(69999), std::size_t(70000)}) {
        const std::uint32_t first = localdb::io::crc32c(0, data.data(), cut);
        const std::uint32_t second = localdb::io::crc32c(0, data.data() + cut, data.size() - cut);
        EXPECT_EQ(localdb::io::crc32cCombine(first, second, data.size() - cut),
                  bitByBit(0, data.data(), data.size()))
            << "cut at " << cut;
    }
    std::uint32_t joined = 0;
    std::size_t done = 0;
    for (std::size_t length : {16384, 16384, 16384, 5000, 16384}) {
        joined = localdb::io::crc32cCombine(
            joined, localdb::io::crc32c(0, data.data() + done, length), length);
        done += length;
        EXPECT_EQ(joined, bitByBit(0, data.data(), done)) << done << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Crc32cWay,
    testing::Values(
        WayCase{"Table", localdb::io::crc32c_ways::byTable, false},
        WayCase{"InstructionOneChain", localdb::io::crc32c_ways::byInstructionOneChain, true},
        WayCase{"InstructionThreeChains", localdb::io::crc32c_ways::byInstruction, true},
        WayCase{"Chosen", localdb::io::crc32c, false}),
    [](const testing::TestParamInfo<WayCase>& info) { return std::string(info.param.name); });

}  // namespace
