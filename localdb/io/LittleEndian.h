/*
 * Stores and loads integers byte by byte with shifts, so neither the machine's byte order nor the
 * buffer's alignment matters.
 */
#pragma once

#include <cstdint>

// The card's integers are little-endian whatever the machine's order.
namespace localdb::io::le {

inline void put32(char* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

inline void put64(char* out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

inline std::uint32_t get32(const char* in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // Without the unsigned step a byte of 0x80 could be sign-extended to 0xFFFFFF80 and
        // overwrite the higher bytes.
        v |= std::uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
    }
    return v;
}

inline std::uint64_t get64(const char* in) {
    return std::uint64_t(get32(in)) | std::uint64_t(get32(in + 4)) << 32;
}

}  // namespace localdb::io::le
