#pragma once
// The first processor this test process may run on (its affinity mask), for tests that
// bind a thread to one: a runner may leave processor 0 out of the mask.
#include <sched.h>

namespace platform_test {

inline int first_allowed_processor() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mask)) return cpu;
    return 0;
}

} // namespace platform_test
