#pragma once

#include "platform/DurableWrite.h"

#include <sys/types.h>
#include <QString>
#include <cstddef>

// Whole-buffer reads and writes on a descriptor; failures throw Failure with the server's
// "Read on"/"Write on" text naming `device`.
namespace localdb::fileio {

// The size of one chunk of a copy: large enough for full disk speed, small enough to keep the
// engine's memory use far below its bound whatever the database's size.
constexpr std::size_t kChunkSize = std::size_t(4) << 20;

void writeAll(int fd, const void* data, std::size_t size, off_t offset, const QString& device);
// Reads exactly `size` bytes; the end of the file before that is a failure too.
void readAll(int fd, void* data, std::size_t size, off_t offset, const QString& device);
void sync(int fd, const QString& device);

// Writes a long file out to disk while it is being written, rather than all at the final
// fsync: each chunk's writeback is started as soon as it is written, and the copy waits for the
// disk only when more than kWritebackWindow is on its way there, which keeps the disk's queue
// full while keeping the dirty pages of the copy few. The pages written out are let go of the
// page cache: a copy of gigabytes does not push everyone else's files out of it. Chunks are
// written one after the other; call `written` after each; `sync` at the end still makes it
// all durable.
class Writeback {
public:
    static constexpr std::size_t kWritebackWindow = std::size_t(64) << 20;

    explicit Writeback(int fd) : fd_(fd) {}
    void written(off_t offset, std::size_t size);

private:
    int fd_;
    off_t unwaited_ = -1;  // from here on the writeback is started but not waited for
};
using platform::syncDirectory;

}  // namespace localdb::fileio
