/*
 * Maps page numbers to titles and routes and picks the pages that are switched on. The lookups go
 * through zeile, which clamps the number before it indexes the table. sichtbare feeds the routes
 * through ist_aktiv and returns numbers, not rows.
 */
#include "seite.h"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

namespace {

struct Zeile {
    std::string_view titel, kurztitel, route;
};

// A row's position is its page number, so a row moved here must move together with its constant in
// Seite. With fewer rows than ANZAHL the rest would be empty texts, not a compile error.
constexpr std::array<Zeile, Seite::ANZAHL> TABELLE = {{
    {"Übersicht", "Übersicht", "/"},
    {"Projekte", "Projekte", "/projekte"},
    {"Eingang", "Eingang", "/eingang"},
    {"Läufe", "Läufe", "/laeufe"},
    {"Tokens", "Tokens", "/tokens"},
    {"Statistiken", "Statistiken", "/statistik"},
    {"Bewerbungen", "Bewerbungen", "/bewerbungen"},
    {"Fristen & Abos", "Fristen", "/fristen"},
    {"Dateien", "Dateien", "/dateien"},
    {"Zwischenablage & Ablage", "Zwischenablage", "/ablage"},
    {"Anmeldedaten", "Anmeldedaten", "/anmeldedaten"},
    {"Remote-Desktop", "Desktop", "/rdp"},
    {"Terminal", "Terminal", "/terminal"},
    {"Chats", "Chats", "/chats"},
    {"Wächter", "Wächter", "/waechter"},
    {"Besucher", "Besucher", "/besucher"},
    {"Einstellungen", "Einstellungen", "/einstellungen"},
}};

// Page 1 is index 0. Clamping first turns 0 into 1, so the subtraction cannot wrap around.
const Zeile& zeile(uint64_t nr) { return TABELLE[Seite::begrenze(nr) - 1]; }

}

uint64_t Seite::begrenze(uint64_t nr) {
    if (nr == 0) return 1;
    return nr > ANZAHL ? ANZAHL : nr;
}

std::string_view Seite::titel(uint64_t nr) { return zeile(nr).titel; }
std::string_view Seite::kurztitel(uint64_t nr) { return zeile(nr).kurztitel; }
std::string_view Seite::route(uint64_t nr) { return zeile(nr).route; }

bool Seite::ist_aktiv(const nlohmann::json& module, std::string_view route) {
    std::string_view schluessel = route;
    if (route == "/ablage") schluessel = "zwischenablage";
    else while (schluessel.starts_with('/')) schluessel.remove_prefix(1);
    // Unclear input leaves the page on: no object, a missing key, or a 0 where false was meant.
    if (!module.is_object()) return true;
    auto it = module.find(std::string(schluessel));
    if (it == module.end() || !it->is_boolean()) return true;
    return it->get<bool>();
}

std::vector<uint64_t> Seite::sichtbare(const nlohmann::json& module) {
    std::vector<uint64_t> aus;
    for (uint64_t nr = 1; nr <= ANZAHL; ++nr)
        if (ist_aktiv(module, route(nr))) aus.push_back(nr);
    return aus;
}
