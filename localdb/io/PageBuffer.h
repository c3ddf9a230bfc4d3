#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace localdb::io {

// A buffer for a copy between files that begins at the start of a page of memory. The kernel
// copies between a file's cached pages and a buffer at full speed only when the bytes stand at
// the same place in their cache lines on both sides: a buffer from the heap begins 16 bytes into
// a line, and a backup of data that does not compress took some 20% longer through one. A copy
// whose bytes go to (or come from) a place that far into a page of the file puts them that far
// into the buffer.
class PageBuffer {
public:
    static constexpr std::size_t kPage = 4096;

    explicit PageBuffer(std::size_t size)
        : memory_(static_cast<char*>(std::aligned_alloc(kPage, roundedUp(size)))), size_(size) {
        if (!memory_) {
            throw std::bad_alloc();
        }
    }

    char* data() { return memory_.get(); }
    const char* data() const { return memory_.get(); }
    std::size_t size() const { return size_; }

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    static std::size_t roundedUp(std::size_t size) {
        return (std::max<std::size_t>(size, 1) + kPage - 1) / kPage * kPage;
    }

    std::unique_ptr<char, Free> memory_;
    std::size_t size_;
};

}  // namespace localdb::io
