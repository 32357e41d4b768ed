/*
 * Turns projects, change log, session counts and the statistics reply into the numbers and texts
 * the page draws. It works in two stages: the grundlage functions reduce the stored records to
 * counts and progress lines, and figuren joins these with the reply for a given day. Days pass
 * between the functions as text keys made by tag_text, so a lookup succeeds only if both sides
 * spell the day alike. The week arithmetic relies on wochentag giving 0 for Monday up to 6 for
 * Sunday.
 */
#include "seiten/statistik_regeln.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "format.h"
#include "seiten/gemeinsam.h"
#include "sprache.h"
#include "tokens.h"

namespace seiten::statistik {

using std::chrono::days;
using std::chrono::sys_days;

namespace {

// Anything that is not a number counts as 0, so a malformed entry does not throw and end the whole
// computation.
double zahl(const nlohmann::json& w) { return w.is_number() ? w.get<double>() : 0.0; }

std::optional<sys_days> als_tag(std::string_view text) {
    auto k = format::lies_iso_datum(text);
    if (!k) return std::nullopt;
    std::chrono::year_month_day d{std::chrono::year(k->jahr), std::chrono::month(unsigned(k->monat)), std::chrono::day(unsigned(k->tag))};
    // Rejects dates no calendar has, such as 30 February, before they are turned into a day count.
    if (!d.ok()) return std::nullopt;
    return sys_days(d);
}

// The result points into antwort and is valid only as long as that lives. Null covers a missing
// reply as well as one without a "commits" object.
const nlohmann::json* commits_von(const nlohmann::json& antwort) {
    if (!antwort.is_object()) return nullptr;
    auto it = antwort.find("commits");
    return it != antwort.end() && it->is_object() ? &*it : nullptr;
}

}

// Adds up the projects: 2 commits in one and 3 in another on the same day give 5. The day texts
// are not parsed here, so an unreadable one still gets its own entry.
Tageswerte commits_pro_tag(const nlohmann::json& antwort) {
    Tageswerte t;
    if (const auto* c = commits_von(antwort))
        for (const auto& [_, tage] : c->items())
            if (tage.is_object())
                for (const auto& [tag, n] : tage.items()) t[tag] += zahl(n);
    return t;
}

Tageswerte erledigt_pro_tag(const std::vector<Projekt>& projekte) {
    Tageswerte t;
    for (const auto& p : projekte)
        for (const auto& a : p.aufgaben) {
            // A finished task without a time cannot be placed on a day and is left out, as is one
            // whose time cannot be read.
            if (!a.fertig || !a.erledigt) continue;
            auto z = format::lies_rfc3339(*a.erledigt);
            if (!z) continue;
            t[::tokens::tag_text(::tokens::lokaler_tag(std::chrono::system_clock::from_time_t(std::time_t(z->sekunden))))] += 1;
        }
    return t;
}

Tageswerte sitzungen_pro_tag(const nlohmann::json& tokens) {
    Tageswerte t;
    if (!tokens.is_object()) return t;
    auto it = tokens.find("sitzungen");
    if (it == tokens.end() || !it->is_object()) return t;
    for (const auto& [tag, n] : it->items()) t[tag] = zahl(n);
    return t;
}

// Reads only the three source maps and not k.summe, so figuren can store the result in the same
// struct.
Tageswerte summe(const Tageskarten& k) {
    Tageswerte s;
    for (const auto* m : {&k.commits, &k.erledigt, &k.sitzungen})
        for (const auto& [tag, n] : *m) s[tag] += n;
    return s;
}

bool ist_aktiv(const Tageswerte& summe, sys_days tag) {
    auto it = summe.find(::tokens::tag_text(tag));
    return it != summe.end() && it->second > 0;
}

// Finds the current streak by walking back from today, and the longest run and the active days
// within the last year. The current streak has no such limit, so it can be longer than `laengste`.
Serien serien(const Tageswerte& s, sys_days heute) {
    Serien r;
    // An inactive today does not end a streak that ran up to yesterday.
    auto t = ist_aktiv(s, heute) ? heute : heute - days(1);
    while (ist_aktiv(s, t)) {
        ++r.serie;
        t -= days(1);
    }
    unsigned lauf = 0;
    // Both ends are included, which makes 366 days. Days active, active, idle, active give lauf 1,
    // 2, 0, 1 and a longest run of 2. A run that began earlier counts only from the window's first
    // day.
    for (auto d = heute - days(365); d <= heute; d += days(1)) {
        lauf = ist_aktiv(s, d) ? lauf + 1 : 0;
        r.laengste = std::max(r.laengste, lauf);
    }
    std::string ab = ::tokens::tag_text(heute - days(365));
    for (const auto& [tag, n] : s)
        if (n > 0 && !(tag < ab)) ++r.aktive_tage;
    return r;
}

unsigned iso_woche(sys_days tag) {
    // The week belongs to the year of its Thursday; week 1 holds that year's first Thursday.
    auto donnerstag = tag - days(::tokens::wochentag(tag)) + days(3);
    auto jahr = std::chrono::year_month_day(donnerstag).year();
    auto erster = sys_days(jahr / std::chrono::January / 1);
    return unsigned((donnerstag - erster).count() / 7 + 1);
}

std::array<sys_days, 12> wochenanfaenge(sys_days heute) {
    std::array<sys_days, 12> w;
    auto montag = heute - days(::tokens::wochentag(heute));
    // Index 11 is the current week's Monday and index 0 lies 77 days before it.
    for (int i = 0; i < 12; ++i) w[size_t(i)] = montag - days(7 * (11 - i));
    return w;
}

// The names come out in the language set at the time of the call, which is why the page's inputs
// include the language.
std::vector<std::string> wochen_namen(const std::array<sys_days, 12>& wochen) {
    std::vector<std::string> n;
    for (auto w : wochen) n.push_back(sprache::uebersetze(fuelle("KW {}", {std::to_string(iso_woche(w))})));
    return n;
}

// Gives one sum per week in the order of `wochen`. Days without an entry add nothing, and this
// covers the days of the current week still to come.
std::vector<double> erledigt_pro_woche(const std::array<sys_days, 12>& wochen, const Tageswerte& erledigt) {
    std::vector<double> v;
    for (auto w : wochen) {
        double s = 0;
        for (int i = 0; i < 7; ++i)
            if (auto it = erledigt.find(::tokens::tag_text(w + days(i))); it != erledigt.end()) s += it->second;
        v.push_back(s);
    }
    return v;
}

// A project gets a key only once one of its days passes the checks, so an empty map means there is
// nothing to chart. The ordered map keeps the projects in the same sequence, and with it their
// colours in the chart.
std::map<std::string, std::map<std::string, double>> commits_pro_projekt(const nlohmann::json& antwort, sys_days erste_woche) {
    std::map<std::string, std::map<std::string, double>> m;
    const auto* c = commits_von(antwort);
    if (!c) return m;
    for (const auto& [projekt, tage] : c->items()) {
        if (!tage.is_object()) continue;
        for (const auto& [tag, n] : tage.items()) {
            auto t = als_tag(tag);
            if (!t) continue;
            // Moves the day to its Monday: Wednesday 2024-05-15 has weekday 2 and is counted under
            // 2024-05-13, the same key figuren looks up.
            auto woche = *t - days(::tokens::wochentag(*t));
            if (woche < erste_woche) continue;
            m[projekt][::tokens::tag_text(woche)] += zahl(n);
        }
    }
    return m;
}

Kalender kalender(sys_days heute, const Tageswerte& summe) {
    static const std::array<const char*, 12> MONATE{"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    Kalender k;
    // 364 days are exactly 52 weeks, so start has today's weekday. From its Monday to today it is
    // 364 to 370 days, and dividing by 7 and adding 1 gives 53 columns on any day.
    auto start = heute - days(364);
    k.erster = start - days(::tokens::wochentag(start));
    int spalten = int((heute - k.erster).count() / 7) + 1;
    k.zeilen.assign(7, std::vector<double>(size_t(spalten), 0.0));
    for (auto t = k.erster; t <= heute; t += days(1)) {
        // Day 10 after the first Monday goes to row 3 (Thursday), column 1. Days after today in
        // the last column keep their 0.
        auto i = (t - k.erster).count();
        if (auto it = summe.find(::tokens::tag_text(t)); it != summe.end()) k.zeilen[size_t(i % 7)][size_t(i / 7)] = it->second;
    }
    for (const char* n : {"Mo", "", "Mi", "", "Fr", "", "So"}) k.zeilen_namen.push_back(*n ? sprache::uebersetze(n) : "");
    for (int c = 0; c < spalten; ++c) {
        std::chrono::year_month_day m(k.erster + days(7 * c));
        // Only one Monday of a month falls on its days 1 to 7, so a month is labelled at most
        // once, above the first column that starts in it.
        if (unsigned(m.day()) <= 7) k.monate.emplace_back(c, sprache::uebersetze(MONATE[unsigned(m.month()) - 1]));
    }
    return k;
}

// The shortest form of a double needs far fewer than 400 characters, so the conversion cannot run
// out of room and its error code is not looked at.
std::string kurzzahl(double x) {
    char puffer[400];
    auto r = std::to_chars(puffer, puffer + sizeof puffer, x);
    return std::string(puffer, r.ptr);
}

// Row and column must lie inside the grid, as they are used as indexes unchecked.
std::string kalender_hinweis(const Kalender& k, int zeile, int spalte, const Tageskarten& karten) {
    // The reverse of the placement in kalender: row 2, column 1 is day 9 after the first Monday.
    std::string tag = ::tokens::tag_text(k.erster + days(7 * spalte + zeile));
    std::string datum = format::datum(tag);
    if (!(k.zeilen[size_t(zeile)][size_t(spalte)] > 0)) return sprache::uebersetze(fuelle("{}: nichts", {datum}));
    auto wert = [&](const Tageswerte& m) {
        auto it = m.find(tag);
        return kurzzahl(it == m.end() ? 0.0 : it->second);
    };
    return sprache::uebersetze(fuelle("{}: {} Commits, {} Aufgaben, {} Sessions",
                                      {datum, wert(karten.commits), wert(karten.erledigt), wert(karten.sitzungen)}));
}

// The order here fixes both the order of the bars and the meaning of each place in the status
// counts. `schluessel` is compared with a project's status letter for letter, while `name` is the
// text that gets translated.
const std::array<StatusBalken, 5> STATUS{{
    {"idee", "Idee", stil::rgb(0x5D656E), stil::rgb(0x8A9198)},
    {"läuft", "Läuft", stil::rgb(0x1A7F52), stil::rgb(0x4CC38A)},
    {"pausiert", "Pausiert", stil::rgb(0x8F5500), stil::rgb(0xFFB224)},
    {"wartet", "Wartet", stil::rgb(0x6C52D6), stil::rgb(0xA591F2)},
    {"fertig", "Fertig", stil::rgb(0x1F6FA8), stil::rgb(0x5CB0E6)},
}};

// Archived projects are left out, and a status that is not in STATUS is counted nowhere, so the
// sum can be below the number of projects.
std::array<double, 5> projekte_nach_status(const std::vector<Projekt>& projekte) {
    std::array<double, 5> n{};
    for (const auto& p : projekte)
        if (!p.archiviert)
            for (size_t i = 0; i < STATUS.size(); ++i)
                if (p.status == STATUS[i].schluessel) n[i] += 1;
    return n;
}

// The page picks these by index modulo 10, so a change in their number must be made there too.
const std::array<stil::Farbe, 10> PROJEKT_FARBEN{stil::rgb(0x818CF8), stil::rgb(0x34D399), stil::rgb(0xF472B6), stil::rgb(0xFBBF24),
                                                 stil::rgb(0x60A5FA), stil::rgb(0xE07A5F), stil::rgb(0xA78BFA), stil::rgb(0x2DD4BF),
                                                 stil::rgb(0xF87171), stil::rgb(0x94A3B8)};

// Gives a point only if the entry carries a numeric "fortschritt" and a readable time. The
// nanoseconds become the fraction: 5 seconds and 500000000 nanoseconds give 5.5.
std::optional<std::pair<double, double>> fortschritt_punkt(const VerlaufEintrag& v) {
    if (!v.daten.is_object()) return std::nullopt;
    auto it = v.daten.find("fortschritt");
    if (it == v.daten.end() || !it->is_number()) return std::nullopt;
    auto z = format::lies_rfc3339(v.zeit);
    if (!z) return std::nullopt;
    return std::pair{double(z->sekunden) + double(z->nanos) / 1e9, it->get<double>()};
}

// An id appears only together with its first point, so no list in the result is empty.
// fortschritt_listen relies on this when it reads the last point.
Fortschrittspunkte fortschritt_punkte(const std::vector<VerlaufEintrag>& verlauf) {
    Fortschrittspunkte punkte;
    for (const auto& v : verlauf)
        if (v.projekt)
            if (auto p = fortschritt_punkt(v)) punkte[*v.projekt].push_back(*p);
    return punkte;
}

std::vector<Fortschritt> fortschritt_listen(const std::vector<Projekt>& projekte, const std::vector<VerlaufEintrag>& verlauf,
                                            double jetzt) {
    return fortschritt_listen(projekte, fortschritt_punkte(verlauf), jetzt);
}

std::vector<Fortschritt> fortschritt_listen(const std::vector<Projekt>& projekte, const Fortschrittspunkte& punkte, double jetzt) {
    std::vector<Fortschritt> l;
    for (const auto& p : projekte) {
        if (p.archiviert) continue;
        auto it = punkte.find(p.id);
        if (it == punkte.end()) continue;
        // The time of the last logged change is taken before the current progress is appended.
        // Otherwise each project would carry `jetzt` and the sorting below would have nothing to
        // go by.
        Fortschritt f{p.id, it->second.back().first, it->second};
        f.punkte.emplace_back(jetzt, p.fortschritt);
        l.push_back(std::move(f));
    }
    // Projects changed at the same time keep their order from the store. The cut to eight must
    // come after the sort, so that the most recent ones remain.
    std::stable_sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return a.letzte > b.letzte; });
    if (l.size() > 8) l.resize(8);
    return l;
}

std::array<double, 4> wer_zaehlung(const std::vector<VerlaufEintrag>& verlauf) {
    // The page lists its bars in this same order. An entry by another author is not counted.
    static const std::array<std::string_view, 4> WER{"ich", "claude", "codex", "antigravity"};
    std::array<double, 4> n{};
    for (const auto& v : verlauf)
        for (size_t i = 0; i < WER.size(); ++i)
            if (v.wer == WER[i]) n[i] += 1;
    return n;
}

std::shared_ptr<const Projektgrundlage> grundlage_projekte(const std::vector<Projekt>& projekte) {
    auto g = std::make_shared<Projektgrundlage>();
    g->erledigt = erledigt_pro_tag(projekte);
    g->status = projekte_nach_status(projekte);
    return g;
}

std::shared_ptr<const Verlaufsgrundlage> grundlage_verlauf(const std::vector<Projekt>& projekte,
                                                           const std::vector<VerlaufEintrag>& verlauf) {
    auto g = std::make_shared<Verlaufsgrundlage>();
    // The 0 stands in for the current time, so the result does not depend on when it was made. The
    // page sets the real time when it draws.
    g->fortschritt = fortschritt_listen(projekte, fortschritt_punkte(verlauf), 0);
    g->wer = wer_zaehlung(verlauf);
    g->verlauf_leer = verlauf.empty();
    return g;
}

Grundlage grundlage(const std::vector<Projekt>& projekte, const std::vector<VerlaufEintrag>& verlauf,
                    const nlohmann::json* tokens) {
    return {grundlage_projekte(projekte), grundlage_verlauf(projekte, verlauf),
            tokens ? std::make_shared<const Tageswerte>(sitzungen_pro_tag(*tokens)) : nullptr};
}

Figuren figuren(const nlohmann::json& antwort, const Grundlage& g, sys_days heute) {
    // These stand in for missing parts: empty maps, zero counts and a change log marked as empty.
    static const Projektgrundlage keine;
    static const Verlaufsgrundlage leer;
    const Projektgrundlage& projekte = g.projekte ? *g.projekte : keine;
    const Verlaufsgrundlage& verlauf = g.verlauf ? *g.verlauf : leer;
    Figuren f;
    f.karten.commits = commits_pro_tag(antwort);
    f.karten.erledigt = projekte.erledigt;
    if (g.sitzungen) f.karten.sitzungen = *g.sitzungen;
    // Must follow the three source maps and precede the streaks and the calendar, which both read
    // this sum.
    f.karten.summe = summe(f.karten);
    f.serien = serien(f.karten.summe, heute);
    for (const auto& [_, n] : f.karten.commits) f.commits += n;
    for (const auto& [_, n] : f.karten.erledigt) f.erledigt += n;
    f.kalender = kalender(heute, f.karten.summe);
    f.wochen = wochenanfaenge(heute);
    f.wochen_namen = wochen_namen(f.wochen);
    f.pro_woche = erledigt_pro_woche(f.wochen, f.karten.erledigt);
    for (const auto& [projekt, wochen] : commits_pro_projekt(antwort, f.wochen.front())) {
        Figuren::Reihe& r = f.commit_reihen.emplace_back();
        r.projekt = projekt;
        // Each row gets a value for all twelve weeks, with 0 where a week has no commits, so that
        // its values line up with wochen_namen.
        for (auto w : f.wochen) {
            auto it = wochen.find(::tokens::tag_text(w));
            r.werte.push_back(it == wochen.end() ? 0.0 : it->second);
        }
    }
    f.fortschritt = verlauf.fortschritt;
    f.status = projekte.status;
    f.wer = verlauf.wer;
    f.verlauf_leer = verlauf.verlauf_leer;
    return f;
}

}
