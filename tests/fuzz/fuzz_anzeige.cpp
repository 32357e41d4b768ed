// Fuzzes the remote display: any instruction stream leaves every layer with exactly its size in
// pixels, the cursor within its bounds and the open streams within their limits.
// Quellen: fernsteuerung/guacamole fernsteuerung/anzeige text
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fernsteuerung/anzeige.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    std::string puffer(reinterpret_cast<const char*>(daten), groesse);
    auto r = guacamole::lies_anweisungen(puffer);
    auto* liste = std::get_if<std::vector<guacamole::Anweisung>>(&r);
    if (!liste) return 0;
    Anzeige a;
    uint64_t pixel = 0;
    for (const auto& anweisung : *liste) {
        auto antworten = a.verarbeite(anweisung);
        if (antworten.size() > 1) std::abort();
    }
    for (const auto& [i, e] : a.ebenen) {
        if (e.rgba.size() != e.breite * e.hoehe * 4 || e.breite > 8192 || e.hoehe > 8192) std::abort();
        pixel += e.rgba.size();
    }
    if (pixel > anzeige::EBENEN_HOECHSTENS) std::abort();
    if (a.cursor && (a.cursor->size() != a.cursor_breite * a.cursor_hoehe * 4 || a.cursor_breite > 512)) std::abort();
    if (a.stroeme.size() > anzeige::STROEME_ANZAHL) std::abort();
    return 0;
}
