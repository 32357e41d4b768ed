#include "datenbestand.h"

#include <algorithm>

bool ist_abschnitt(std::string_view name) {
    return std::find(std::begin(ABSCHNITTE), std::end(ABSCHNITTE), name) != std::end(ABSCHNITTE);
}

std::vector<nlohmann::json> lies_liste(const nlohmann::json& wert, std::string_view schluessel) {
    if (!wert.is_object()) return {};
    auto it = wert.find(schluessel);
    if (it == wert.end() || !it->is_array()) return {};
    return std::vector<nlohmann::json>(it->begin(), it->end());
}

namespace {

// Keeps what could be read; the reason the rest could not stands in the error map unless the
// server sent an error text of its own.
template <class T>
std::optional<std::string> uebernimm(std::vector<T>& feld, const nlohmann::json& daten, std::string_view schluessel) {
    auto a = modell::abschnitt_aus_json<T>(daten, schluessel);
    feld = std::move(a.liste);
    return std::move(a.fehler);
}

}

void Datenbestand::setze_abschnitt(std::string_view abschnitt, const nlohmann::json& antwort) {
    static const nlohmann::json NICHTS;
    const nlohmann::json& daten = antwort.is_object() && antwort.contains("daten") ? antwort["daten"] : NICHTS;

    ++stand;
    std::optional<std::string> lesefehler;
    if (abschnitt == "projekte") lesefehler = uebernimm(projekte, daten, "projekte");
    else if (abschnitt == "eingang") lesefehler = uebernimm(eingang, daten, "eintraege");
    else if (abschnitt == "ablage") {
        auto a = modell::ablage_aus_json(daten);
        ablage = std::move(a.ablage);
        lesefehler = std::move(a.fehler);
    } else if (abschnitt == "zwischenablage") lesefehler = uebernimm(zwischenablage, daten, "eintraege");
    else if (abschnitt == "verlauf") lesefehler = uebernimm(verlauf, daten, "eintraege");
    else if (abschnitt == "meldungen") lesefehler = uebernimm(meldungen, daten, "eintraege");
    else if (abschnitt == "bewerbungen") {
        auto b = modell::bewerbungen_aus_json(daten);
        bewerbungen = std::move(b.eintraege);
        bewerbungen_reiter = std::move(b.reiter);
        lesefehler = std::move(b.fehler);
    } else if (abschnitt == "fristen") {
        auto f = modell::objekte_aus_json(daten, "eintraege");
        fristen = std::move(f.liste);
        lesefehler = std::move(f.fehler);
    }
    else if (abschnitt == "chats") chats = lies_liste(daten, "eintraege");
    else if (abschnitt == "einstellungen") einstellungen = daten;

    std::string name(abschnitt);
    if (antwort.is_object() && antwort.contains("fehler") && antwort["fehler"].is_string())
        fehler[name] = antwort["fehler"].get<std::string>();
    else if (lesefehler) fehler[name] = std::move(*lesefehler);
    else fehler.erase(name);
}

BestandHandle BestandHandle::neu() {
    auto g = std::make_shared<GeteilterBestand>();
    return {g, g->sitzung};
}

BestandHandle BestandHandle::aktuell() const {
    std::lock_guard l(geteilt->sperre);
    return {geteilt, geteilt->sitzung};
}

bool BestandHandle::gilt_noch() const {
    std::lock_guard l(geteilt->sperre);
    return geteilt->sitzung == sitzung;
}

BestandHandle BestandHandle::leere() const {
    std::lock_guard l(geteilt->sperre);
    geteilt->daten = Datenbestand{};
    ++geteilt->sitzung;
    return {geteilt, geteilt->sitzung};
}
