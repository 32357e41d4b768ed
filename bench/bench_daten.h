#pragma once
// The data the load and frame benchmarks of bench_seiten share.
#include <atomic>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "api.h"

// "/api/alles" with 10,000 projects, inbox and change-log entries, with the spare bytes behind
// it that hol_text leaves, as the program reads it.
const std::string& antwort();

// A reply text as hol_text leaves it: with the spare bytes the reader reads past its end.
inline std::string als_antwort(std::string text) {
    text.reserve(text.size() + api::TEXT_POLSTER);
    return text;
}
inline std::string als_antwort(const nlohmann::json& wert) { return als_antwort(wert.dump()); }

// The heap counter of bench_seiten.cpp (every allocation of the program while `heap_zaehlen` is
// set): the bytes in use and their peak.
extern std::atomic<bool> heap_zaehlen;
extern std::atomic<int64_t> heap_jetzt, heap_spitze;
