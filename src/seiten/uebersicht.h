#pragma once
// The Übersicht: tiles, the weekly token chart, active projects, the quick inbox entry and the
// newest changes.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "seiten/projekte.h"
#include "stil.h"
#include "tokens.h"

struct SeitenKontext;
struct EingangEntwurf;
struct Projekt;
struct VerlaufEintrag;

namespace seiten::uebersicht {

// Tiles per row: floor(width / 200) within 1..6.
unsigned kachel_spalten(float breite);

// A tile value: the number text and its unit (German, maybe empty).
struct Kurzwert {
    std::string zahl;
    std::string einheit;
};
Kurzwert kurzwert(double x);

// rtk savings of the token data: over all elements and over today's ("tag" == heute).
struct RtkWerte {
    double gesamt = 0, heute = 0;
    bool ok = false;
};
RtkWerte rtk_werte(const nlohmann::json& tokens, std::string_view heute);

// "+12 % zur Vorwoche" and the like; none without a previous week above 0.
std::optional<double> wochen_aenderung(double woche, double vorwoche);

// The seven day keys "YYYY-MM-DD", oldest first, today last.
std::array<std::string, 7> letzte_sieben_tage(std::chrono::system_clock::time_point jetzt);

// The weekly chart's geometry within an area whose top-left corner is (x0, y0) and width w.
struct Segment {
    int tag = 0;   // 0..6
    int ki = 0;    // 0 claude, 1 codex, 2 antigravity
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct Wochendiagramm {
    double spitze = 1;                 // the scale: the largest day total, at least 1
    std::vector<Segment> segmente;     // bottom to top, day by day
    std::array<float, 7> beschriftung_x{};  // centre of each day label
    float grundlinie_y = 0;
    float beschriftung_y = 0;
};
inline constexpr std::array<std::string_view, 3> WOCHEN_KIS{"claude", "codex", "antigravity"};
// Per day (oldest first) and tool: input + output + cache_schreiben + cache_lesen of its rows.
using TagesWerte = std::array<std::array<double, 3>, 7>;
TagesWerte summiere_woche(const std::vector<TokenZeile>& zeilen, const std::array<std::string, 7>& tage);
TagesWerte summiere_woche(const std::vector<::tokens::Tagessumme>& summen, const std::array<std::string, 7>& tage);
Wochendiagramm berechne_wochendiagramm(const TagesWerte& werte, float x0, float y0, float w);
Wochendiagramm berechne_wochendiagramm(const std::vector<TokenZeile>& zeilen, const std::array<std::string, 7>& tage,
                                       float x0, float y0, float w);

// The week's token figures of the tiles and the chart, kept while the token data and the day
// stay the same (UI thread only). Made from the day totals read with the rows, so a new day or
// new token data costs a pass over days, not over every row.
struct Wochenwerte {
    std::optional<TokenVerbrauch> verbrauch;  // none without token rows
    TagesWerte werte{};
    uint64_t tokens = 0;
    std::string heute;
    bool gueltig = false;
};

// Active projects not finished, newest activity first (stable), at most `anzahl`.
std::vector<const Projekt*> gerade_dran(const std::vector<Projekt>& projekte,
                                        const seiten::projekte::Aktivitaet& aktivitaet, size_t anzahl);
// The same with each project's stamp given by place (`zeiten[i]` for project i).
std::vector<const Projekt*> gerade_dran(const std::vector<Projekt>& projekte, const std::vector<std::string_view>& zeiten,
                                        size_t anzahl);
// The newest change-log entries, newest first, at most `anzahl`.
std::vector<const VerlaufEintrag*> letzte_aenderungen(const std::vector<VerlaufEintrag>& verlauf, size_t anzahl);

const Wochenwerte& wochenwerte(const seiten::projekte::Abgeleitet& a, const std::array<std::string, 7>& tage,
                               std::chrono::system_clock::time_point jetzt);

void zeige(SeitenKontext& kontext, EingangEntwurf& entwurf);

}
