#pragma once

#include <atomic>
#include <chrono>

namespace localdb::io {

// The command time-out of one statement, and its cancellation by the client.
class Deadline {
public:
    // A time-out of 0 or less means none, as with an ODBC query time-out. `cancelled`, when
    // given, is the client's request to stop, set from another thread.
    explicit Deadline(int timeoutSeconds, const std::atomic<bool>* cancelled = nullptr);
    // The same, to the millisecond: a time-out shorter than a second.
    explicit Deadline(std::chrono::milliseconds timeout,
                      const std::atomic<bool>* cancelled = nullptr);

    bool expired() const;
    // Whether the statement is to stop now: out of time, or cancelled by the client.
    bool stopRequested() const;
    // Throws Failure "Query timeout expired" once the time is up, and "Operation canceled" once
    // the client has asked to stop.
    void check() const;
    // Milliseconds left, at most `cap`; `cap` when there is no time-out.
    int remainingMilliseconds(int cap) const;

private:
    std::chrono::steady_clock::time_point end_;
    bool unlimited_;
    const std::atomic<bool>* cancelled_;
};

}  // namespace localdb::io
