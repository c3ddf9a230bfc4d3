#include "far/PieceCutter.h"

#include <array>
#include <cstdint>

namespace far {
namespace {

// A cut where the hash's low 20 bits are zero: one place in 2^20 after the least length.
constexpr std::uint64_t kCutMask = (std::uint64_t(1) << 20) - 1;

// The rolling hash's value of each byte. Fixed for good: another table would cut every card
// differently and send every piece again once.
constexpr std::array<std::uint64_t, 256> gearTable() {
    std::array<std::uint64_t, 256> table{};
    std::uint64_t state = 0x6261636b75702d64;  // splitmix64 from a fixed seed
    for (auto& value : table) {
        state += 0x9e3779b97f4a7c15;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        value = z ^ (z >> 31);
    }
    return table;
}

constexpr auto kGear = gearTable();

}  // namespace

qsizetype pieceLength(const char* data, qsizetype size) {
    if (size <= kMinPiece) {
        return size;
    }
    // Each step shifts the hash by one bit, so it depends only on the last 64 bytes: starting 64
    // bytes before the least length gives the same hash there as starting at the piece's start.
    std::uint64_t hash = 0;
    for (qsizetype i = kMinPiece - 64; i < size; ++i) {
        hash = (hash << 1) + kGear[static_cast<unsigned char>(data[i])];
        if (i + 1 >= kMinPiece && (hash & kCutMask) == 0) {
            return i + 1;
        }
    }
    return size;
}

}  // namespace far
