#pragma once

#include <signal.h>

// SIGTERM, SIGINT and SIGHUP held back (pending, not lost) from its making until release(),
// or its end: the time a run needs before it can answer them as a stop.
namespace cli {

class HeldStopSignals {
public:
    HeldStopSignals();
    ~HeldStopSignals();
    HeldStopSignals(const HeldStopSignals&) = delete;
    HeldStopSignals& operator=(const HeldStopSignals&) = delete;

    void release();

private:
    sigset_t before_;
    bool held_ = false;
};

}  // namespace cli
