#pragma once

#include "localdb/io/PageBuffer.h"
#include "localdb/io/RawCopy.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace localdb::io {

// A source read from start to end on a thread of its own, a few pieces ahead of the copy that
// takes its bytes: a restore's reads and decompression go on while the copy writes, on the
// second processor, where one thread would do one after the other.
//
// Error policy: a failure of the source's read (a damaged chunk, an I/O error) is kept and
// thrown by `read` when the copy comes to the bytes it was reading, never before: a copy that
// stops earlier never sees it.
class ReadAhead {
public:
    // `source` is read only by the thread, from 0 to `length`, once it is made.
    ReadAhead(RawCopy::Read source, std::uint64_t length);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The bytes [offset, offset + size) of the source, each asked for right after the one
    // before. Throws what the source threw for them.
    void read(void* buffer, std::size_t size, std::uint64_t offset);

private:
    static constexpr std::size_t kPieces = 4;
    static constexpr std::size_t kPieceSize = RawCopy::kPieceSize;

    void readLoop();

    const RawCopy::Read source_;
    const std::uint64_t length_;
    PageBuffer pieces_{kPieces * kPieceSize};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t readTo_ = 0;    // the source's bytes read into the pieces, up to here
    std::uint64_t takenTo_ = 0;   // the copy's, up to here
    std::exception_ptr failure_;  // of the bytes from readTo_ on
    bool stopping_ = false;
    std::thread thread_;  // last: starts once everything above is set
};

}  // namespace localdb::io
