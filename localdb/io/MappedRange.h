#pragma once

#include <sys/types.h>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace localdb::io {

// Bytes of a file read through a read-only mapping of them: a read of bytes in the page cache is
// a copy from memory, with no call into the kernel, where a read of a page at a time costs a call
// for every page. A page the file no longer has (cut short since it was mapped) or that the disk
// cannot give raises SIGBUS when it is touched; `copy` catches it on its own thread and fails as
// a read would, and nothing but `copy` touches the mapping; the bytes past a new end in the last
// page it still has read as zeros, as the mapping gives them (a checksum tells them from the
// card's). Copies may run on several threads.
// A file that cannot be mapped (a file system that maps nothing) is read as ever.
class MappedRange {
public:
    // Maps [offset, offset + length) of `fd`, which lie within the file.
    MappedRange(int fd, off_t offset, std::uint64_t length, QString device);
    ~MappedRange();
    MappedRange(const MappedRange&) = delete;
    MappedRange& operator=(const MappedRange&) = delete;

    std::uint64_t size() const { return length_; }
    // Copies [at, at + n), which lie within the range. Throws Failure with the "Read on" text
    // naming `device`: the end of the file for a page it no longer has, else an I/O error.
    void copy(void* out, std::size_t n, std::uint64_t at) const;

private:
    [[noreturn]] void failed(std::uint64_t at, std::size_t n) const;

    const int fd_;
    const off_t offset_;
    const std::uint64_t length_;
    const QString device_;
    void* mapping_ = nullptr;
    std::size_t mappedLength_ = 0;
    const char* bytes_ = nullptr;  // the range's first byte within the mapping
};

}  // namespace localdb::io
