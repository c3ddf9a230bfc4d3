#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace localdb::format {

// The chunks of a version 2 set found sound (both checksums matched) by the verify's integrity
// check, which decompresses them for their pages anyway: the set's checksum pass need not
// decompress them again. A bit a chunk (16 KiB a 512 MiB database of 4 KiB chunks). Marked from
// several threads at once; read once they are joined.
class ChunkMarks {
public:
    // Room for `count` chunks, none marked. Before any thread marks.
    void reset(std::uint64_t count);
    std::uint64_t size() const { return count_; }
    void mark(std::uint64_t chunk);
    bool marked(std::uint64_t chunk) const;

private:
    std::unique_ptr<std::atomic<std::uint64_t>[]> words_;
    std::uint64_t count_ = 0;
};

}  // namespace localdb::format
