#pragma once
// The rules of the Tokens page: period and row filter, project display texts, the figures of the
// tiles, charts, heat map, team models, costs and limits, the table rows and the CSV export.
// Pure functions of their arguments; the page draws what they return.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modell.h"
#include "seiten/hintergrund.h"
#include "tokens.h"

enum class Zeitraum : uint8_t { SiebenTage, DreissigTage, NeunzigTage, Alles };

// One row of the table and of the CSV: the sums of one day, tool, model and project.
struct TokenTabellenZeile {
    std::string datum, ki, modell, projekt;
    double input = 0, output = 0, cache_schreiben = 0, cache_lesen = 0, anfragen = 0;
    double summe() const { return input + output + cache_schreiben + cache_lesen; }
};

namespace seiten::tokens {

inline constexpr std::array<std::pair<Zeitraum, std::string_view>, 4> ZEITRAEUME{{
    {Zeitraum::SiebenTage, "7 Tage"}, {Zeitraum::DreissigTage, "30 Tage"},
    {Zeitraum::NeunzigTage, "90 Tage"}, {Zeitraum::Alles, "Alles"}}};
// The tools with a series, a cost row and a filter choice, in this order.
inline constexpr std::array<std::string_view, 3> KOSTEN_KIS{"claude", "codex", "antigravity"};

// First day of the period as "YYYY-MM-DD" ("0000" for Alles), counted in calendar days.
std::string startdatum(Zeitraum z, std::chrono::sys_days heute);

bool passt_filter(std::string_view start, std::string_view ki, std::string_view modell, std::string_view projekt,
                  const TokenZeile& z);

// "Ohne Projektordner", "{} (kein Projekt)" for other "~" keys, a project's name, else the key.
std::string projekt_anzeige(const std::vector<Projekt>& projekte, std::string_view schluessel);
bool vergleiche_projekte(const std::vector<Projekt>& projekte, std::string_view a, std::string_view b);

// A number split as format::kurz writes it: (number, German unit or "").
std::pair<std::string, std::string> kompakt(double x);
// Tile columns for a width: floor(w / 200) within 1 … 5, and the width of one tile.
unsigned kachel_spalten(float breite);
float kachel_breite(float breite, unsigned spalten);
// Whether the grid row ends after tile k (1-based) of `anzahl`.
bool zeile_endet(unsigned k, unsigned anzahl, unsigned spalten);
// "3,46 €" below 10, "1234 €" from 10 on.
std::string euro(double betrag);

// ---- Limits ----

struct LimitZeile {
    std::string ki;
    std::string_view bezeichnung;  // "heute" or "Woche"
    double verbraucht = 0, limit = 0, anteil = 0;
};
std::vector<LimitZeile> limit_zeilen(const nlohmann::json& einstellungen, const TokenVerbrauch& v);
// Filled segments of the 37 of a limit bar.
int limit_segmente(double anteil);

// ---- Team models ----

struct TeamModell {
    std::string_view ki, muster, wofuer;
};
extern const std::array<TeamModell, 11> TEAM_MODELLE;
bool passt_muster(const TeamModell& m, const TokenZeile& z);

// ---- Everything the page shows, derived from the rows, the settings and the filters ----

struct Filter {
    Zeitraum zeitraum = Zeitraum::SiebenTage;
    std::string ki, modell, projekt;
    bool operator==(const Filter&) const = default;
};

using Heatgitter = std::array<std::array<double, 24>, 7>;

struct Auswertung {
    std::vector<std::string> modelle;   // all rows, byte order
    std::vector<std::string> projekte;  // all rows, by display text
    TokenVerbrauch verbrauch;           // all rows
    std::vector<LimitWarnung> warnungen;
    size_t treffer = 0;                 // rows that pass the filter
    std::vector<std::string> tage;      // first day … today
    std::vector<std::string> tag_namen; // "05.03."
    std::vector<std::vector<double>> verlauf;  // per entry of `kis`, per day of `tage`
    // Filtered rows dated before ERSTER_VERLAUFSTAG or after tomorrow: no log writes such a day,
    // so they are taken as unreadable and have no say in how far back the history reaches.
    size_t unlesbar = 0;
    double summe = 0, input = 0, output = 0, cache_lesen = 0, anfragen = 0, kosten = 0;
    std::set<std::string> ohne_preis;
    std::vector<std::string_view> kis;  // KOSTEN_KIS that occur
    std::map<std::string, double> pro_ki;
    std::map<std::string, double> kosten_pro_ki;
    std::vector<std::pair<std::pair<std::string, std::string>, double>> pro_modell;  // largest first
    std::vector<std::pair<std::string, double>> pro_projekt;                         // largest first
    Heatgitter heat{};
    std::array<std::pair<double, double>, 11> team{};  // tokens, requests per TEAM_MODELLE row
    std::vector<TokenTabellenZeile> tabelle;
    std::unordered_map<std::string, std::string> anzeige;  // project key of the rows -> projekt_anzeige
    // The display text of a project key of the rows.
    std::string_view anzeige_von(std::string_view projekt) const;
};

inline constexpr std::string_view ERSTER_VERLAUFSTAG = "2000-01-01";
// Whether a row's day may stand in the history: from ERSTER_VERLAUFSTAG to tomorrow (a log of a
// clock a little ahead), compared as texts.
bool im_verlauf(std::string_view datum, std::string_view morgen);

Auswertung werte_aus(const std::vector<TokenZeile>& zeilen, const nlohmann::json& einstellungen,
                     const std::vector<Projekt>& projekte, const Filter& f, std::chrono::sys_days heute);
// The same, given up (no value) as soon as `abbruch` says so.
std::optional<Auswertung> werte_aus(const std::vector<TokenZeile>& zeilen, const nlohmann::json& einstellungen,
                                    const std::vector<Projekt>& projekte, const Filter& f, std::chrono::sys_days heute,
                                    const Abbruch& abbruch);

// Groups by day, tool, model and project; newest day first, then the largest total.
std::vector<TokenTabellenZeile> tabellenzeilen(const std::vector<const TokenZeile*>& zeilen);
// The line under the history that counts the rows left out of it; empty for none.
std::string unlesbar_text(size_t unlesbar);

// ---- CSV ----

// The shortest decimal text that reads back to the same double, without exponent.
std::string csv_zahl(double x);
// A text field quoted, quotes doubled, and a leading "'" before a formula start.
std::string csv_text(std::string_view text);
std::string csv_inhalt(const std::vector<TokenTabellenZeile>& zeilen, const std::vector<Projekt>& projekte);
std::filesystem::path csv_pfad(std::string_view heute);
// Writes the file; the German error text when that failed.
std::optional<std::string> schreibe_datei(const std::filesystem::path& pfad, std::string_view inhalt);
std::string zaehltext(size_t zeilen);

}
