#pragma once
// The CPU time the calling thread has used, for timing the UI thread's work apart from the time
// it sleeps or waits for the GPU.
#include <cstdint>

namespace fadenzeit {

// Nanoseconds of CPU time of the calling thread since it started.
uint64_t cpu_ns();

}
