#pragma once

#include <chrono>

namespace localdb {

// The command time-out of one statement.
class Deadline {
public:
    // A time-out of 0 or less means none, as with an ODBC query time-out.
    explicit Deadline(int timeoutSeconds);

    bool expired() const;
    // Throws Failure "Query timeout expired" once the time is up.
    void check() const;
    // Milliseconds left, at most `cap`; `cap` when there is no time-out.
    int remainingMilliseconds(int cap) const;

private:
    std::chrono::steady_clock::time_point end_;
    bool unlimited_;
};

}  // namespace localdb
