/*
 * Counts the processors in the calling thread's affinity mask; if that call fails, takes the
 * standard library's figure, where 0 means unknown and becomes 1.
 */
#include "localdb/io/Processors.h"

#include <sched.h>
#include <algorithm>
#include <thread>

namespace localdb::io {

unsigned processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return unsigned(std::max(CPU_COUNT(&set), 1));
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace localdb::io
