#pragma once

#include <sched.h>

#include <thread>

namespace platform {

// The processors this process may run on: a server started on a few cores of a larger machine (a
// container's CPU set, taskset) sizes its work by those, not by every core the machine has.
inline unsigned processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        if (const int n = CPU_COUNT(&set); n > 0) return static_cast<unsigned>(n);
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}

}  // namespace platform
