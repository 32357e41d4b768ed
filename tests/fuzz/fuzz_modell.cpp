// Fuzzes the record readers from reply text through the direct reader, with the parsed-value
// readers as the oracle: any bytes must give a value or an error, never a crash, and both must
// give the same records and error texts, wherever the text stands (whole reply, section, list).
// The applications page's facts are derived from the same bytes as records.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "direktleser.h"
#include "neuladung_vergleich.h"
#include "modell.h"
#include "seiten/bewerbungen_regeln.h"

namespace {

bool ohne_marken(const nlohmann::json& w) {
    if (w.is_discarded()) return false;
    if (w.is_structured())
        for (const auto& e : w)
            if (!ohne_marken(e)) return false;
    return true;
}

void gleich(const std::string& unterschied, std::string_view text) {
    if (unterschied.empty()) return;
    std::fprintf(stderr, "differs: %s\n", unterschied.c_str());
    std::abort();
}

void pruefe(const std::string& text) {
    gleich(vergleich::unterschied(direktleser::lies_alles(text), vergleich::alt_alles(text)), text);
    for (std::string_view name : ABSCHNITTE)
        gleich(vergleich::unterschied(direktleser::lies_abschnitt(name, text), vergleich::alt_abschnitt(name, text)), text);
    // The long lists of a big reply are read in pieces: here every list, in pieces of a size the
    // input chooses, so every boundary between entries gets its turn.
    const direktleser::Stueckung st{.ab = 0, .liste_ab = 0, .stueck = 1 + text.size() % 29};
    gleich(vergleich::unterschied(direktleser::lies_alles(text, st), vergleich::alt_alles(text)), text);
    for (std::string_view name : ABSCHNITTE)
        gleich(vergleich::unterschied(direktleser::lies_abschnitt(name, text, st), vergleich::alt_abschnitt(name, text)), text);
    auto wert = direktleser::lies_json(text);
    gleich(vergleich::unterschied(wert, api::lies_json(text)), text);
    // A value without marks reads the same after a round trip through the writer.
    if (auto* w = std::get_if<nlohmann::json>(&wert); w && ohne_marken(*w)) {
        auto zurueck = direktleser::lies_json(w->dump());
        if (!std::holds_alternative<nlohmann::json>(zurueck) || std::get<nlohmann::json>(zurueck) != *w) std::abort();
    }
}

// The facts the applications page derives from any records: every one of its orders holds each
// record exactly once.
void pruefe_fakten(const std::string& text) {
    auto wert = api::lies_json(text);
    auto* w = std::get_if<nlohmann::json>(&wert);
    if (!w) return;
    auto b = modell::bewerbungen_aus_json(nlohmann::json{{"eintraege", *w}, {"reiter", *w}});
    auto f = seiten::bewerbungen::leite_fakten_ab(b.eintraege, b.reiter, "2026-03-29");
    for (const auto& ordnung : f->ordnungen) {
        std::vector<bool> gesehen(b.eintraege.size());
        if (ordnung.size() != gesehen.size()) std::abort();
        for (uint32_t i : ordnung) {
            if (i >= gesehen.size() || gesehen[i]) std::abort();
            gesehen[i] = true;
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    std::string stueck(reinterpret_cast<const char*>(daten), groesse);
    pruefe(stueck);
    pruefe(R"({"projekte":{"daten":{"projekte":)" + stueck + R"(}},"verlauf":{"daten":{"eintraege":)" + stueck + "}}}");
    pruefe(R"({"daten":{"eintraege":)" + stueck + R"(},"fehler":null})");
    pruefe(R"({"ablage":{"daten":)" + stueck + R"(},"konfig":)" + stueck + "}");
    pruefe(R"({"bewerbungen":{"daten":{"eintraege":)" + stueck + R"(,"reiter":)" + stueck + "}}}");
    pruefe_fakten(stueck);
    return 0;
}
