/*
 * Turns a time-out into a fixed end on the steady clock, so changes to the wall clock don't move
 * it. The cancel flag is only borrowed and must outlive the object.
 */
#include "localdb/io/Deadline.h"

#include "common/Failure.h"
#include "localdb/messages/ServerMessages.h"

#include <algorithm>

namespace localdb::io {

Deadline::Deadline(int timeoutSeconds, const std::atomic<bool>* cancelled)
    : Deadline(std::chrono::milliseconds(std::chrono::seconds(timeoutSeconds)), cancelled) {}

Deadline::Deadline(std::chrono::milliseconds timeout, const std::atomic<bool>* cancelled)
    : end_(std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(0))),
      unlimited_(timeout <= std::chrono::milliseconds(0)),
      cancelled_(cancelled) {}

bool Deadline::expired() const {
    return !unlimited_ && std::chrono::steady_clock::now() >= end_;
}

bool Deadline::stopRequested() const {
    return (cancelled_ != nullptr && cancelled_->load()) || expired();
}

void Deadline::check() const {
    // Tested before the time, so a statement both cancelled and late reports the cancellation.
    if (cancelled_ != nullptr && cancelled_->load()) {
        throw Failure(messages::operationCanceled());
    }
    if (expired()) {
        throw Failure(messages::queryTimeout());
    }
}

int Deadline::remainingMilliseconds(int cap) const {
    if (unlimited_) {
        return cap;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end_ - std::chrono::steady_clock::now())
                          .count();
    // Past the end, left is negative and becomes 0; with 1500 ms left and a cap of 200 the result
    // is 200.
    return static_cast<int>(std::clamp<long long>(left, 0, cap));
}

}  // namespace localdb::io
