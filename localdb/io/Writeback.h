#pragma once

#include <sys/types.h>
#include <QString>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace localdb::io {

// Writes a long file out to its disk while it is being written, rather than all at the final
// flush: each chunk's writeback is started as soon as it is written, and a thread of its own
// waits for the disk each time another kWaitStep of it is on its way there, so the copy never
// waits for the disk itself unless more than kWindow of it is not yet written out, which keeps
// the disk's queue full and the copy's dirty pages few. Pages written out are let go of the page
// cache: a copy of gigabytes does not push everyone else's files out of it, and the next chunks
// are written into pages just freed rather than into memory never touched before (which on a
// virtual machine costs several times the copy itself). Only `finish` flushes the disk's own
// cache: a flush while the copy goes on would hold up its reads.
//
// Error policy: a failed writeback is the copy's failure. The kernel may report it to one wait
// only, so the thread keeps it, and `written` and `finish` throw it ("Write on" naming
// `device`); nothing here may let a later flush report success instead.
class Writeback {
public:
    static constexpr std::size_t kWaitStep = std::size_t(32) << 20;
    static constexpr std::size_t kWindow = std::size_t(128) << 20;

    // Writes go to `fd` from offset `start` on, one after the other.
    Writeback(int fd, off_t start, QString device);
    ~Writeback();
    Writeback(const Writeback&) = delete;
    Writeback& operator=(const Writeback&) = delete;

    // [offset, offset + size) has been written, right after what was written before.
    void written(off_t offset, std::size_t size);

    // Returns once everything written is on disk, the disk's cache flushed.
    void finish();

private:
    void waitLoop();
    void throwIfFailed() const;  // with the mutex held

    const int fd_;
    const QString device_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    off_t writtenTo_;
    off_t writtenOutTo_;
    int error_ = 0;  // errno of the first failed writeback
    bool waiting_ = false;
    bool stopping_ = false;
    std::thread waiter_;  // last: starts once everything above is set
};

}  // namespace localdb::io
