// Fuzzes the record readers from reply text: any bytes must give a value or an error, never a
// crash; a list that reads must read the same after a round trip through the writer.
// Quellen: api modell sprache plattform/ordner_linux
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api.h"
#include "modell.h"

namespace {

template <class T>
void lies_alles(const nlohmann::json& w) {
    (void)T::aus_json(w);
    (void)modell::liste_aus_json<T>(w);
    (void)modell::abschnitt_aus_json<T>(w, "eintraege");
}

// Keys given twice are marked; a value without marks must read the same after dump and parse.
bool ohne_marken(const nlohmann::json& w) {
    if (w.is_discarded()) return false;
    if (w.is_structured())
        for (const auto& e : w)
            if (!ohne_marken(e)) return false;
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    std::string_view text(reinterpret_cast<const char*>(daten), groesse);
    auto gelesen = api::lies_json(text);
    auto* w = std::get_if<nlohmann::json>(&gelesen);
    if (!w) return 0;
    lies_alles<Projekt>(*w);
    lies_alles<EingangEintrag>(*w);
    lies_alles<Ablage>(*w);
    lies_alles<ZwischenEintrag>(*w);
    lies_alles<VerlaufEintrag>(*w);
    lies_alles<Meldung>(*w);
    (void)modell::ablage_aus_json(*w);
    (void)lies_textfeld(*w, "id");

    if (ohne_marken(*w)) {
        auto zurueck = api::lies_json(w->dump());
        if (!std::holds_alternative<nlohmann::json>(zurueck) || std::get<nlohmann::json>(zurueck) != *w) std::abort();
        auto a = modell::liste_aus_json<Projekt>(*w);
        auto b = modell::liste_aus_json<Projekt>(std::get<nlohmann::json>(zurueck));
        if (a.index() != b.index()) std::abort();
    }
    return 0;
}
