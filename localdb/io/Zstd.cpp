#include "localdb/io/Zstd.h"

#include <zstd.h>
#include <cstdint>
#include <new>

namespace localdb::io::zstd {
namespace {

// A compressed chunk must save at least this part of its size.
constexpr std::size_t kLeastSaving = 16;

// A frame of compressed data, not a skippable one: its magic number, little-endian.
bool startsAFrame(const char* in) {
    std::uint32_t magic = 0;
    for (int i = 3; i >= 0; --i) {
        magic = magic << 8 | std::uint8_t(in[i]);
    }
    return magic == ZSTD_MAGICNUMBER;
}

}  // namespace

std::size_t bound(std::size_t size) {
    return ZSTD_compressBound(size);
}

Compressor::Compressor() : context_(ZSTD_createCCtx()) {
    if (context_ == nullptr) {
        throw std::bad_alloc();
    }
    // The chunk's length goes into its frame; the card's own checksums stand in for zstd's.
    ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 0);
    ZSTD_CCtx_setParameter(context_, ZSTD_c_contentSizeFlag, 1);
}

Compressor::~Compressor() {
    ZSTD_freeCCtx(context_);
}

std::size_t Compressor::compress(const char* in, std::size_t size, char* out, int level) {
    ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, level);
    const std::size_t n = ZSTD_compress2(context_, out, bound(size), in, size);
    // A chunk that hardly shrinks is worth more as it is: it is read back without decompressing.
    return ZSTD_isError(n) || n > size - size / kLeastSaving ? 0 : n;
}

Decompressor::Decompressor() : context_(ZSTD_createDCtx()) {
    if (context_ == nullptr) {
        throw std::bad_alloc();
    }
}

Decompressor::~Decompressor() {
    ZSTD_freeDCtx(context_);
}

bool Decompressor::decompress(const char* in, std::size_t size, char* out, std::size_t length) {
    // libzstd reads on past the first frame (more frames, skippable ones) as one stream; a chunk
    // is one frame of zstd's own, and anything else in its stored bytes is damage.
    if (size < 4 || !startsAFrame(in) || ZSTD_findFrameCompressedSize(in, size) != size) {
        return false;
    }
    const std::size_t n = ZSTD_decompressDCtx(context_, out, length, in, size);
    return !ZSTD_isError(n) && n == length;
}

}  // namespace localdb::io::zstd
