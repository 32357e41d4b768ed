/*
 * Reads the calling thread's CPU clock and folds seconds and nanoseconds into one count.
 */
#include "plattform/fadenzeit.h"

#include <ctime>

namespace fadenzeit {

uint64_t cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

}
