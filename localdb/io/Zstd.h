#pragma once

#include <cstddef>

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

// One chunk at a time through libzstd, each chunk a frame of its own, so that any chunk can be
// read back without the others. A context is kept per thread of the copy: making one per chunk
// would cost more than compressing a small chunk.
namespace localdb::io::zstd {

// The most a chunk of `size` bytes can take compressed.
std::size_t bound(std::size_t size);

class Compressor {
public:
    Compressor();
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // Compresses [in, in + size) at `level` into `out` (room for bound(size) bytes); returns the
    // compressed length, or 0 when the result does not save at least 1/16 of the input (the chunk
    // is then stored as it is) or libzstd failed.
    std::size_t compress(const char* in, std::size_t size, char* out, int level);

private:
    ZSTD_CCtx_s* context_;
};

class Decompressor {
public:
    Decompressor();
    ~Decompressor();
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Whether [in, in + size) is one frame (no more frames after it, none skippable) that gives
    // exactly `length` bytes into `out`.
    bool decompress(const char* in, std::size_t size, char* out, std::size_t length);

private:
    ZSTD_DCtx_s* context_;
};

}  // namespace localdb::io::zstd
