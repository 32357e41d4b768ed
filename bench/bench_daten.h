#pragma once
// The data the load and frame benchmarks of bench_seiten share.
#include <string>

// "/api/alles" with 10,000 projects, inbox and change-log entries, with the spare bytes behind
// it that hol_text leaves, as the program reads it.
const std::string& antwort();
