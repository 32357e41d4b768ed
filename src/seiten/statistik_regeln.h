#pragma once
// The rules of the Statistiken page: the per-day activity maps, streaks, the activity calendar
// grid, ISO weeks, and the series of the project charts. Pure functions; the page draws them.
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modell.h"
#include "stil.h"

namespace seiten::statistik {

using Tageswerte = std::unordered_map<std::string, double>;

struct Tageskarten {
    Tageswerte commits, erledigt, sitzungen, summe;
};

// "commits" of the statistics reply summed per day text, exactly as the server wrote the days.
Tageswerte commits_pro_tag(const nlohmann::json& antwort);
// Done tasks per local date of their "erledigt" time (archived projects too).
Tageswerte erledigt_pro_tag(const std::vector<Projekt>& projekte);
// "sitzungen" of the token data.
Tageswerte sitzungen_pro_tag(const nlohmann::json& tokens);
Tageswerte summe(const Tageskarten& k);

bool ist_aktiv(const Tageswerte& summe, std::chrono::sys_days tag);

struct Serien {
    unsigned serie = 0, laengste = 0, aktive_tage = 0;
};
Serien serien(const Tageswerte& summe, std::chrono::sys_days heute);

// ---- Weeks ----

// The ISO 8601 week number of a day (1 … 53).
unsigned iso_woche(std::chrono::sys_days tag);
// The Mondays of the current week and of the eleven before it, oldest first.
std::array<std::chrono::sys_days, 12> wochenanfaenge(std::chrono::sys_days heute);
std::vector<std::string> wochen_namen(const std::array<std::chrono::sys_days, 12>& wochen);
std::vector<double> erledigt_pro_woche(const std::array<std::chrono::sys_days, 12>& wochen, const Tageswerte& erledigt);
// Project key -> week-start text -> commits, for weeks from the first of `wochen` on.
std::map<std::string, std::map<std::string, double>> commits_pro_projekt(const nlohmann::json& antwort,
                                                                         std::chrono::sys_days erste_woche);

// ---- Activity calendar ----

struct Kalender {
    std::chrono::sys_days erster{};             // the Monday on or before today - 364
    std::vector<std::vector<double>> zeilen;    // 7 rows (Monday first) of 53 columns
    std::vector<std::string> zeilen_namen;      // "Mo", "", "Mi", … translated
    std::vector<std::pair<int, std::string>> monate;
};
Kalender kalender(std::chrono::sys_days heute, const Tageswerte& summe);
// "{}: {} Commits, {} Aufgaben, {} Sessions" or "{}: nichts", translated.
std::string kalender_hinweis(const Kalender& k, int zeile, int spalte, const Tageskarten& karten);

// ---- Project charts ----

struct StatusBalken {
    std::string_view schluessel, name;
    stil::Farbe hell, dunkel;
};
extern const std::array<StatusBalken, 5> STATUS;
std::array<double, 5> projekte_nach_status(const std::vector<Projekt>& projekte);

extern const std::array<stil::Farbe, 10> PROJEKT_FARBEN;

struct Fortschritt {
    std::string id;
    double letzte = 0;                            // seconds of the last logged change
    std::vector<std::pair<double, double>> punkte;  // (seconds since 1970, percent)
};
std::optional<std::pair<double, double>> fortschritt_punkt(const VerlaufEintrag& v);
// Project id -> the (time, percent) points the change log gives it, in log order.
using Fortschrittspunkte = std::unordered_map<std::string, std::vector<std::pair<double, double>>>;
Fortschrittspunkte fortschritt_punkte(const std::vector<VerlaufEintrag>& verlauf);
// Up to eight active projects with a logged progress, most recently changed first; each ends
// with its current progress at `jetzt`.
std::vector<Fortschritt> fortschritt_listen(const std::vector<Projekt>& projekte, const std::vector<VerlaufEintrag>& verlauf,
                                            double jetzt);
std::vector<Fortschritt> fortschritt_listen(const std::vector<Projekt>& projekte, const Fortschrittspunkte& punkte, double jetzt);
// The entries of the change log per author among "ich", "claude", "codex", "antigravity".
std::array<double, 4> wer_zaehlung(const std::vector<VerlaufEintrag>& verlauf);

// The shortest decimal text of a double (3, 2.5).
std::string kurzzahl(double x);

// ---- Everything the page shows ----

// What the figures read of the store, made with what the project pages derive (by the loader,
// whenever the projects or the change log are replaced) and with the token data's rows, so that
// a frame only takes it up and the figures are computed apart from the store.
// Only counts are kept, no copy of the records: the store holds the projects once. Names are
// looked up in the store when drawn (projektname).
// Of the projects: the tasks done per day and the projects by status.
struct Projektgrundlage {
    Tageswerte erledigt;            // erledigt_pro_tag
    std::array<double, 5> status{};  // projekte_nach_status
};
std::shared_ptr<const Projektgrundlage> grundlage_projekte(const std::vector<Projekt>& projekte);
// Of the change log with the projects: the progress lines and the authors' counts.
struct Verlaufsgrundlage {
    std::vector<Fortschritt> fortschritt;  // fortschritt_listen, their last point at 0
    std::array<double, 4> wer{};    // wer_zaehlung of the whole change log
    bool verlauf_leer = true;
};
std::shared_ptr<const Verlaufsgrundlage> grundlage_verlauf(const std::vector<Projekt>& projekte,
                                                           const std::vector<VerlaufEintrag>& verlauf);
// Its three parts (none: empty), the token data's "sitzungen" the third.
struct Grundlage {
    std::shared_ptr<const Projektgrundlage> projekte;
    std::shared_ptr<const Verlaufsgrundlage> verlauf;
    std::shared_ptr<const Tageswerte> sitzungen;
};
Grundlage grundlage(const std::vector<Projekt>& projekte, const std::vector<VerlaufEintrag>& verlauf,
                    const nlohmann::json* tokens);

struct Figuren {
    Tageskarten karten;
    Serien serien;
    double commits = 0, erledigt = 0;
    Kalender kalender;
    std::array<std::chrono::sys_days, 12> wochen{};
    std::vector<std::string> wochen_namen;
    std::vector<double> pro_woche;
    // One per project of commits_pro_projekt, in its order: the project's key and the commits of
    // each of `wochen`.
    struct Reihe {
        std::string projekt;
        std::vector<double> werte;
    };
    std::vector<Reihe> commit_reihen;
    std::vector<Fortschritt> fortschritt;  // its last point is "now", set when drawing
    std::array<double, 5> status{};
    std::array<double, 4> wer{};
    bool verlauf_leer = true;
};
Figuren figuren(const nlohmann::json& antwort, const Grundlage& g, std::chrono::sys_days heute);

}
