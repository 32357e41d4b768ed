#pragma once
// The data the load and frame benchmarks of bench_seiten share.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api.h"

struct Ablage;
struct AnmeldedatenZustand;
struct DateienZustand;
struct LaeufeZustand;
struct ZwischenEintrag;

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

// The most a user keeps on each page, made by the page benchmarks. Where a builder takes a
// number, a different number changes one record, so two results differ as two loads do.
namespace benchdaten {

// ---- bench_seiten_zahlen.cpp ----
// Two years' worth of token data: 200,000 rows over the last 365 days each, differing in one row.
const std::array<nlohmann::json, 2>& token_jahr();
// The data of the "bewerbungen" section: 2,000 applications in three tabs.
nlohmann::json bewerbungen_abschnitt();
// The data of the "fristen" section: 500 deadlines, `erledigt` (an index) done as well.
nlohmann::json fristen_abschnitt(int erledigt);
// A statistics reply: commits of 50 projects on most days of a year.
const nlohmann::json& statistik_antwort();

// ---- bench_seiten_ablage.cpp ----
// A folder of 2,000 entries, and the listing slot of the Dateien page as a finished load leaves it.
nlohmann::json dateiliste(int aenderung);
void setze_liste(DateienZustand& z, const nlohmann::json& eintraege);
// 500 clipboard entries and 1,000 snippets in twelve folders.
std::vector<ZwischenEintrag> verlauf(int aenderung);
Ablage ablage(int aenderung);
// 300 credentials, as the Anmeldedaten page's list slot holds them.
std::vector<nlohmann::json> anmeldedaten(int aenderung);
void setze_anmeldedaten(AnmeldedatenZustand& z, std::vector<nlohmann::json> liste);
// 500 findings of the watcher.
nlohmann::json funde(int aenderung);
// 5,000 visits of 30 days.
nlohmann::json besucher(int aenderung);
// 50 runs with 40 log lines on each of PC and VPS, and the Läufe page's slot as a load leaves it.
nlohmann::json laeufe(int aenderung);
void setze_laeufe(LaeufeZustand& z, nlohmann::json daten);
// 300 chats, the first with 200 messages.
std::vector<nlohmann::json> chats(int aenderung);

}
