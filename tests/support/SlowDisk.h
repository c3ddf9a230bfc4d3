#pragma once

#include <atomic>
#include <functional>

// Makes every copy of the embedded engine (a backup's or a restore's) as slow as a slow disk
// would: each copy takes about `copyMilliseconds`, spread evenly over its chunks, whatever the
// chunk size. `afterChunk` runs on the engine's thread after each chunk is written, with the
// count of chunks written so far. Removed with the object.
class SlowDisk {
public:
    explicit SlowDisk(int copyMilliseconds, std::function<void(long long chunk)> afterChunk = {});
    ~SlowDisk();
    SlowDisk(const SlowDisk&) = delete;
    SlowDisk& operator=(const SlowDisk&) = delete;

    // How many chunks the last copy planned.
    long long plannedChunks() const { return planned_.load(); }

private:
    std::atomic<long long> planned_{0};
};

// Runs `action` on the thread of the application's event loop, once it gets there.
void onUiThread(std::function<void()> action);
