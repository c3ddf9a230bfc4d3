#include "localdb/io/Crc32c.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace localdb::io {
namespace {

constexpr std::uint32_t kPolynomial = 0x82F63B78u;  // reflected Castagnoli polynomial

// Slicing-by-8 tables for processors without the instruction.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

Tables makeTables() {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        }
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        for (std::size_t s = 1; s < 8; ++s) {
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
        }
    }
    return t;
}

// All the checksum functions below work on the register itself; crc32c's inversions are the
// callers' business.
std::uint32_t softwareCrc(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    static const Tables t = makeTables();
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if constexpr (std::endian::native == std::endian::big) {
            word = __builtin_bswap64(word);
        }
        word ^= crc;
        crc = t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^ t[5][(word >> 16) & 0xFF] ^
              t[4][(word >> 24) & 0xFF] ^ t[3][(word >> 32) & 0xFF] ^ t[2][(word >> 40) & 0xFF] ^
              t[1][(word >> 48) & 0xFF] ^ t[0][word >> 56];
        p += 8;
        n -= 8;
    }
    while (n--) {
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    }
    return crc;
}

// The register is linear in its starting value: running over bytes B from c gives the run over
// B from 0, plus the run over as many zero bytes from c. The latter, for a given length of
// zeros, is a linear map of c, kept as four byte-indexed tables. It joins the three lanes of a
// block, and the checksums of two runs of bytes.
class ZeroRun {
public:
    explicit ZeroRun(std::uint64_t length) : length_(length) {
        Map oneByte{};
        for (int bit = 0; bit < 32; ++bit) {
            std::uint32_t c = std::uint32_t(1) << bit;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
            }
            oneByte[bit] = c;
        }
        // The run over 2n zeros is the run over n applied twice: a map is squared rather than a
        // length of zeros read.
        Map run{};
        for (int bit = 0; bit < 32; ++bit) {
            run[bit] = std::uint32_t(1) << bit;
        }
        for (Map power = oneByte; length != 0; length >>= 1) {
            if (length & 1) {
                for (std::uint32_t& image : run) {
                    image = apply(power, image);
                }
            }
            Map squared{};
            for (int bit = 0; bit < 32; ++bit) {
                squared[bit] = apply(power, power[bit]);
            }
            power = squared;
        }
        for (int b = 0; b < 4; ++b) {
            for (std::uint32_t v = 0; v < 256; ++v) {
                byByte_[b][v] = apply(run, v << (8 * b));
            }
        }
    }

    std::uint64_t length() const { return length_; }

    std::uint32_t operator()(std::uint32_t c) const {
        return byByte_[0][c & 0xFF] ^ byByte_[1][(c >> 8) & 0xFF] ^ byByte_[2][(c >> 16) & 0xFF] ^
               byByte_[3][c >> 24];
    }

private:
    using Map = std::array<std::uint32_t, 32>;  // the image of each bit

    static std::uint32_t apply(const Map& m, std::uint32_t c) {
        std::uint32_t r = 0;
        for (int bit = 0; c != 0; ++bit, c >>= 1) {
            if (c & 1) {
                r ^= m[bit];
            }
        }
        return r;
    }

    std::uint64_t length_;
    std::array<std::array<std::uint32_t, 256>, 4> byByte_{};
};

#if defined(__x86_64__)

// One chain waits out the instruction's latency at every step; three independent chains keep
// it busy every cycle. Each block is cut into three lanes of this many bytes; what is left,
// such as a chunk of a compressed set, into three lanes of the smaller size.
constexpr std::size_t kLane = 8192;
constexpr std::size_t kSmallLane = 1360;

__attribute__((target("sse4.2"))) std::uint32_t oneChain(std::uint32_t crc, const unsigned char* p,
                                                         std::size_t n) {
    std::uint64_t c = crc;
    while (n && (reinterpret_cast<std::uintptr_t>(p) & 7)) {
        c = _mm_crc32_u8(static_cast<std::uint32_t>(c), *p++);
        --n;
    }
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        c = _mm_crc32_u64(c, word);
        p += 8;
        n -= 8;
    }
    while (n--) {
        c = _mm_crc32_u8(static_cast<std::uint32_t>(c), *p++);
    }
    return static_cast<std::uint32_t>(c);
}

template <std::size_t Lane>
__attribute__((target("sse4.2"))) std::uint32_t threeLanes(std::uint32_t crc,
                                                           const unsigned char*& p,
                                                           std::size_t& n) {
    static const ZeroRun shift(Lane);
    while (n >= 3 * Lane) {
        std::uint64_t a = crc, b = 0, c = 0;
        const unsigned char* pa = p;
        const unsigned char* pb = p + Lane;
        const unsigned char* pc = p + 2 * Lane;
        for (std::size_t i = 0; i < Lane; i += 8) {
            std::uint64_t wa, wb, wc;
            std::memcpy(&wa, pa + i, 8);
            std::memcpy(&wb, pb + i, 8);
            std::memcpy(&wc, pc + i, 8);
            a = _mm_crc32_u64(a, wa);
            b = _mm_crc32_u64(b, wb);
            c = _mm_crc32_u64(c, wc);
        }
        crc = shift(shift(std::uint32_t(a)) ^ std::uint32_t(b)) ^ std::uint32_t(c);
        p += 3 * Lane;
        n -= 3 * Lane;
    }
    return crc;
}

__attribute__((target("sse4.2"))) std::uint32_t threeChains(std::uint32_t crc,
                                                            const unsigned char* p, std::size_t n) {
    crc = threeLanes<kLane>(crc, p, n);
    crc = threeLanes<kSmallLane>(crc, p, n);
    return oneChain(crc, p, n);
}

bool instructionPresent() {
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}

#endif

}  // namespace

namespace crc32c_ways {

std::uint32_t byTable(std::uint32_t crc, const void* data, std::size_t size) {
    return ~softwareCrc(~crc, static_cast<const unsigned char*>(data), size);
}

#if defined(__x86_64__)
bool hasInstruction() {
    return instructionPresent();
}

std::uint32_t byInstructionOneChain(std::uint32_t crc, const void* data, std::size_t size) {
    return ~oneChain(~crc, static_cast<const unsigned char*>(data), size);
}

std::uint32_t byInstruction(std::uint32_t crc, const void* data, std::size_t size) {
    return ~threeChains(~crc, static_cast<const unsigned char*>(data), size);
}
#else
bool hasInstruction() {
    return false;
}

std::uint32_t byInstructionOneChain(std::uint32_t crc, const void* data, std::size_t size) {
    return byTable(crc, data, size);
}

std::uint32_t byInstruction(std::uint32_t crc, const void* data, std::size_t size) {
    return byTable(crc, data, size);
}
#endif

}  // namespace crc32c_ways

std::uint32_t crc32cCombine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
    // crc32c(first, B) = second ^ (first's register run over |B| zeros): the inversions at both
    // ends cancel out.
    // One thread joins chunk after chunk of the same length: the last length's tables are kept.
    thread_local std::optional<ZeroRun> zeros;
    if (!zeros || zeros->length() != secondLength) {
        zeros.emplace(secondLength);
    }
    return second ^ (*zeros)(first);
}

std::uint32_t crc32c(std::uint32_t crc, const void* data, std::size_t size) {
    return io::crc32c_ways::hasInstruction() ? io::crc32c_ways::byInstruction(crc, data, size)
                                             : io::crc32c_ways::byTable(crc, data, size);
}

}  // namespace localdb::io
