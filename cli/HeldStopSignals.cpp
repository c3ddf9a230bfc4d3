/*
 * Blocks the three stop signals in the calling thread and puts the earlier mask back once, at
 * release() or in the destructor, whichever comes first.
 */
#include "cli/HeldStopSignals.h"

#include <pthread.h>

namespace cli {

HeldStopSignals::HeldStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGHUP);
    held_ = ::pthread_sigmask(SIG_BLOCK, &stops, &before_) == 0;
}

HeldStopSignals::~HeldStopSignals() {
    release();
}

void HeldStopSignals::release() {
    if (held_) {
        // Cleared first, so that the destructor after an explicit release() does not set the mask
        // again.
        held_ = false;
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
}

}  // namespace cli
