#include "plattform/fadenzeit.h"

#include <windows.h>
#include <intrin.h>

namespace fadenzeit {

namespace {

// GetThreadTimes only advances with the scheduler's tick (about 15.6 ms), far coarser than a
// frame. The thread's cycle count is exact; it counts at the rate of the time-stamp counter, which
// is measured once against the performance counter, over a millisecond of waiting.
double ns_pro_takt() {
    LARGE_INTEGER frequenz, anfang, jetzt;
    QueryPerformanceFrequency(&frequenz);
    QueryPerformanceCounter(&anfang);
    const unsigned long long takte0 = __rdtsc();
    do QueryPerformanceCounter(&jetzt);
    while (double(jetzt.QuadPart - anfang.QuadPart) < double(frequenz.QuadPart) / 1000);
    const unsigned long long takte = __rdtsc() - takte0;
    const double ns = double(jetzt.QuadPart - anfang.QuadPart) * 1e9 / double(frequenz.QuadPart);
    return takte ? ns / double(takte) : 0;
}

}

uint64_t cpu_ns() {
    static const double rate = ns_pro_takt();
    ULONG64 takte = 0;
    QueryThreadCycleTime(GetCurrentThread(), &takte);
    return uint64_t(double(takte) * rate);
}

}
