// A slow device for the media benchmark, loaded with LD_PRELOAD into the programs it times (the
// engine's steps and cp alike): every read and write of a file under $BENCH_THROTTLE_DIR takes
// as long as a device of $BENCH_THROTTLE_MBPS megabytes a second would need, one transfer after
// another, as on a USB stick or a network share. The calling thread sleeps for it, so work on
// other threads (the engine's compression) goes on meanwhile, as it does beside a real device.
// The page cache and the disk below stay as fast as they are: this limits transfers, not flushes.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex deviceMutex;
double busyUntil = 0;  // seconds, CLOCK_MONOTONIC: when the device is free again
constexpr double kBuffer = 0.005;

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double bytesPerSecond() {
    static const double rate = [] {
        const char* v = std::getenv("BENCH_THROTTLE_MBPS");
        return v ? std::atof(v) * 1e6 : 0.0;
    }();
    return rate;
}

// Looked up at each transfer: a descriptor's number is soon another file's.
bool throttled(int fd) {
    const char* dir = std::getenv("BENCH_THROTTLE_DIR");
    if (fd < 0 || dir == nullptr || bytesPerSecond() <= 0) {
        return false;
    }
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) {
        return false;
    }
    target[n] = '\0';
    const std::size_t d = std::strlen(dir);
    return std::strncmp(target, dir, d) == 0 && (target[d] == '/' || target[d] == '\0');
}

void transferred(int fd, ssize_t bytes) {
    if (bytes <= 0 || !throttled(fd)) {
        return;
    }
    double wait = 0;
    {
        const std::lock_guard lock(deviceMutex);
        const double t = now();
        // A device with a few milliseconds of buffer: a sleep that overshoots is made up by
        // the next transfers, not lost, whatever their size.
        busyUntil =
            (busyUntil > t - kBuffer ? busyUntil : t - kBuffer) + double(bytes) / bytesPerSecond();
        wait = busyUntil - t;
    }
    if (wait > 0) {
        timespec s{time_t(wait), long((wait - double(time_t(wait))) * 1e9)};
        while (nanosleep(&s, &s) != 0 && errno == EINTR) {
        }
    }
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buf, size_t n) {
    static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    const ssize_t r = real(fd, buf, n);
    transferred(fd, r);
    return r;
}

ssize_t write(int fd, const void* buf, size_t n) {
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    const ssize_t r = real(fd, buf, n);
    transferred(fd, r);
    return r;
}

ssize_t pread64(int fd, void* buf, size_t n, off64_t at) {
    static auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    const ssize_t r = real(fd, buf, n, at);
    transferred(fd, r);
    return r;
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    return pread64(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
    static auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    const ssize_t r = real(fd, buf, n, at);
    transferred(fd, r);
    return r;
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    return pwrite64(fd, buf, n, at);
}

ssize_t preadv64(int fd, const struct iovec* pieces, int count, off64_t at) {
    static auto real = next<ssize_t (*)(int, const struct iovec*, int, off64_t)>("preadv64");
    const ssize_t r = real(fd, pieces, count, at);
    transferred(fd, r);
    return r;
}

ssize_t preadv(int fd, const struct iovec* pieces, int count, off_t at) {
    return preadv64(fd, pieces, count, at);
}

ssize_t pwritev64(int fd, const struct iovec* pieces, int count, off64_t at) {
    static auto real = next<ssize_t (*)(int, const struct iovec*, int, off64_t)>("pwritev64");
    const ssize_t r = real(fd, pieces, count, at);
    transferred(fd, r);
    return r;
}

ssize_t pwritev(int fd, const struct iovec* pieces, int count, off_t at) {
    return pwritev64(fd, pieces, count, at);
}

ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t n, unsigned flags) {
    static auto real =
        next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
    const ssize_t r = real(in, inAt, out, outAt, n, flags);
    transferred(in, r);
    transferred(out, r);
    return r;
}

ssize_t sendfile64(int out, int in, off64_t* at, size_t n) {
    static auto real = next<ssize_t (*)(int, int, off64_t*, size_t)>("sendfile64");
    const ssize_t r = real(out, in, at, n);
    transferred(in, r);
    transferred(out, r);
    return r;
}

}  // extern "C"
