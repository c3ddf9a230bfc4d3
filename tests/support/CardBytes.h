#pragma once

#include "localdb/io/Crc32c.h"

#include <QByteArray>
#include <cstdint>

// A card's fields read and written as the tests see them, in its little-endian byte order, and
// the checksum of a run of its bytes.
namespace cardbytes {

inline std::uint32_t u32(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    }
    return v;
}

inline std::uint64_t u64(const QByteArray& b, qsizetype at) {
    return std::uint64_t(u32(b, at)) | std::uint64_t(u32(b, at + 4)) << 32;
}

inline void put32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = char((v >> (8 * i)) & 0xFF);
    }
}

inline std::uint32_t crcOf(const QByteArray& b, qsizetype at, qsizetype length) {
    return localdb::io::crc32c(0, b.constData() + at, std::size_t(length));
}

}  // namespace cardbytes
