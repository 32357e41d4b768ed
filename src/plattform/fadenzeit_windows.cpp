#include "plattform/fadenzeit.h"

#include <windows.h>
#include <intrin.h>

namespace fadenzeit {

namespace {

uint64_t takte() {
    ULONG64 n = 0;
    return QueryThreadCycleTime(GetCurrentThread(), &n) ? uint64_t(n) : 0;
}

// GetThreadTimes only advances with the scheduler's tick (about 15.6 ms), far coarser than a
// frame. The thread's cycle count is exact; it counts at the rate of the time-stamp counter, which
// is measured once against the performance counter, over a millisecond of waiting. Where the
// system counts no cycles (wine reports none), the scheduler's account is all there is.
double ns_pro_takt() {
    if (takte() == 0) return 0;
    LARGE_INTEGER frequenz, anfang, jetzt;
    QueryPerformanceFrequency(&frequenz);
    QueryPerformanceCounter(&anfang);
    const unsigned long long takte0 = __rdtsc();
    do QueryPerformanceCounter(&jetzt);
    while (double(jetzt.QuadPart - anfang.QuadPart) < double(frequenz.QuadPart) / 1000);
    const unsigned long long gezaehlt = __rdtsc() - takte0;
    const double ns = double(jetzt.QuadPart - anfang.QuadPart) * 1e9 / double(frequenz.QuadPart);
    return gezaehlt ? ns / double(gezaehlt) : 0;
}

uint64_t laut_system() {
    FILETIME anfang, ende, kern, benutzer;
    if (!GetThreadTimes(GetCurrentThread(), &anfang, &ende, &kern, &benutzer)) return 0;
    auto ns = [](FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 100; };
    return ns(kern) + ns(benutzer);
}

}

uint64_t cpu_ns() {
    static const double rate = ns_pro_takt();
    return rate > 0 ? uint64_t(double(takte()) * rate) : laut_system();
}

}
