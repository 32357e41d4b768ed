// Fuzzes the design file reader: any bytes give a design or nothing; a design that reads holds
// only allowed values, and writing it and reading it back gives the same design.
// Quellen: lokal api plattform/schutz_linux plattform/ordner_linux plattform/curl_linux sprache
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lokal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    std::string_view text(reinterpret_cast<const char*>(daten), groesse);
    auto d = lokal::lies_design_text(text);
    if (!d) return 0;
    if (Design::bereinige(*d) != *d) std::abort();
    auto zurueck = lokal::lies_design_text(lokal::design_text(*d));
    if (!zurueck || *zurueck != *d) std::abort();
    if (Design::aus_json(nlohmann::json::parse(lokal::design_text(*d))) != *d) std::abort();
    return 0;
}
