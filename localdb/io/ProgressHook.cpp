/*
 * Hands each report first to the calling thread's innermost listener, then to the process-wide
 * hook. Listeners stack through outer_, so each must be destroyed on its own thread, in reverse
 * order of construction.
 */
#include "localdb/io/ProgressHook.h"

namespace localdb::io::progress {
namespace {

Hook& installed() {
    static Hook hook;
    return hook;
}

thread_local Listener* listening = nullptr;

}  // namespace

Listener::Listener(Hook hook) : hook_(std::move(hook)), outer_(listening) {
    listening = this;
}

Listener::~Listener() {
    listening = outer_;
}

void setHook(Hook hook) {
    installed() = std::move(hook);
}

void report(Point point, long long chunk) {
    if (listening != nullptr) {
        listening->hook_(point, chunk);
    }
    if (const Hook& hook = installed()) {
        hook(point, chunk);
    }
}

}  // namespace localdb::io::progress
