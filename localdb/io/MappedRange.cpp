#include "localdb/io/MappedRange.h"

#include "common/Failure.h"
#include "localdb/io/FileIo.h"
#include "localdb/io/OsError.h"
#include "localdb/messages/ServerMessages.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>

namespace localdb::io {
namespace {

// Where a copy on this thread goes back to when a page of the mapping cannot be had.
thread_local sigjmp_buf* copyUnderWay = nullptr;
struct sigaction previousHandler;

void onBusError(int signal, siginfo_t* info, void* context) {
    if (sigjmp_buf* back = copyUnderWay) {
        copyUnderWay = nullptr;
        siglongjmp(*back, 1);
    }
    // Not a copy of ours: what would have happened without us.
    if (previousHandler.sa_flags & SA_SIGINFO) {
        previousHandler.sa_sigaction(signal, info, context);
        return;
    }
    if (previousHandler.sa_handler != SIG_DFL && previousHandler.sa_handler != SIG_IGN) {
        previousHandler.sa_handler(signal);
        return;
    }
    ::sigaction(SIGBUS, &previousHandler, nullptr);
    ::raise(SIGBUS);
}

void catchBusErrors() {
    static const bool installed = [] {
        struct sigaction a {};
        a.sa_sigaction = onBusError;
        // Not blocked while it runs: the copy jumped back to needs no mask restored, which
        // would take a call into the kernel for every copy.
        a.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&a.sa_mask);
        return ::sigaction(SIGBUS, &a, &previousHandler) == 0;
    }();
    (void)installed;
}

// Whether all `n` bytes could be copied.
[[gnu::noinline]] bool copyCatching(void* out, const char* from, std::size_t n) {
    sigjmp_buf back;
    if (sigsetjmp(back, 0) != 0) {
        return false;
    }
    copyUnderWay = &back;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(out, from, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copyUnderWay = nullptr;
    return true;
}

}  // namespace

MappedRange::MappedRange(int fd, off_t offset, std::uint64_t length, QString device)
    : fd_(fd), offset_(offset), length_(length), device_(std::move(device)) {
    if (length_ == 0) {
        return;
    }
    catchBusErrors();
    const auto page = off_t(::sysconf(_SC_PAGESIZE));
    const off_t start = offset / page * page;
    mappedLength_ = std::size_t(length_ + std::uint64_t(offset - start));
    mapping_ = ::mmap(nullptr, mappedLength_, PROT_READ, MAP_SHARED, fd, start);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;  // read as ever
        return;
    }
    bytes_ = static_cast<const char*>(mapping_) + (offset - start);
}

MappedRange::~MappedRange() {
    if (mapping_ != nullptr) {
        ::munmap(mapping_, mappedLength_);
    }
}

void MappedRange::copy(void* out, std::size_t n, std::uint64_t at) const {
    assert(at <= length_ && n <= length_ - at);
    if (bytes_ == nullptr) {
        fileio::readAll(fd_, out, n, offset_ + off_t(at), device_);
    } else if (n > 0 && !copyCatching(out, bytes_ + at, n)) {
        failed(at, n);
    }
}

void MappedRange::failed(std::uint64_t at, std::size_t n) const {
    struct stat st {};
    const bool cutShort =
        ::fstat(fd_, &st) == 0 && std::uint64_t(st.st_size) < std::uint64_t(offset_) + at + n;
    throw Failure(messages::readFailed(device_, cutShort ? endOfFileText() : osErrorText(EIO)));
}

}  // namespace localdb::io
