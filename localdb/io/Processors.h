#pragma once

namespace localdb::io {

// The processors this process may run on (its affinity, as `nproc` counts them), at least 1:
// what the engine's helper threads are counted by. A machine's own count is more than a process
// confined to some of its processors has.
unsigned processorsAvailable();

}  // namespace localdb::io
