/*
 * Draws the page in every frame from figures that are computed in the background. A frame starts a
 * load of the statistics reply when one is due, copies the latest reply out of its slot and asks
 * for the figures belonging to that reply, the store's section numbers, the day and the language.
 * A new computation starts only when one of these inputs has changed, and the page draws the
 * figures it already has in the meantime. Until the first figures exist it shows a loading text.
 * The load time, the reply slot and the computation live in StatistikSeite and carry over from
 * frame to frame.
 */
#include "seiten/statistik.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "bausteine.h"
#include "diagramm.h"
#include "format.h"
#include "seiten/gemeinsam.h"
#include "seiten/projekte_regeln.h"
#include "seiten/raster.h"
#include "seiten/tokens_regeln.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "tokens.h"

namespace seiten::statistik {

namespace {

void zeige_serien(const Figuren& s, bool mit_antwort) {
    float w = ImGui::GetContentRegionAvail().x;
    unsigned n = seiten::tokens::kachel_spalten(w);
    float b = seiten::tokens::kachel_breite(w, n);
    struct K {
        const char* titel;
        bausteine::Kennwert wert;
        const char* unter;
    };
    // Without a reply the commit tile shows "…", because a 0 would read as a real count. The other
    // tiles can be filled from the store and the token data alone.
    std::array<K, 5> kacheln{{
        {"Streak", {format::ganzzahl(s.serien.serie), s.serien.serie == 1 ? "Tag" : "Tage"}, "am Stück aktiv"},
        {"Längster Streak", {format::ganzzahl(s.serien.laengste), "Tage"}, "im letzten Jahr"},
        {"Aktive Tage", {format::ganzzahl(s.serien.aktive_tage), ""}, "im letzten Jahr"},
        {"Commits", {mit_antwort ? format::ganzzahl(s.commits) : "…", ""}, "im letzten Jahr"},
        {"Erledigte Aufgaben", {format::ganzzahl(s.erledigt), ""}, "insgesamt"},
    }};
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 10));
    for (unsigned i = 0; i < kacheln.size(); ++i) {
        bausteine::kennzahl_kachel(b, kacheln[i].titel, kacheln[i].wert, kacheln[i].unter);
        // The tiles of a row stay on one line until zeile_endet reports the row's end. It takes
        // the number of tiles drawn so far, hence i + 1, and its 5 must match the size of kacheln.
        if (!seiten::tokens::zeile_endet(i + 1, 5, n)) ImGui::SameLine();
    }
    ImGui::PopStyleVar();
}

// One line of the progress chart. Its points are (seconds since 1970, value) and are joined in the
// order they are stored, without sorting.
struct Linie {
    std::string name;
    stil::Farbe farbe;
    std::vector<std::pair<double, double>> punkte;
};

// Draws step lines over a shared time axis straight into the window's draw list. y_max must be
// above 0, since each value is divided by it.
void zeichne_fortschritt(float hoehe, const std::vector<Linie>& linien, double y_max, diagramm::Formatierer format) {
    double tmin = DBL_MAX, tmax = -DBL_MAX;
    for (const auto& l : linien)
        for (auto [t, _] : l.punkte)
            if (!std::isnan(t)) tmin = std::min(tmin, t), tmax = std::max(tmax, t);
    // With no usable time the start values are still crossed over (DBL_MAX above -DBL_MAX), so the
    // axis falls back to 0.
    if (tmin > tmax) tmin = tmax = 0;
    // At least one second, so that a single point in time does not make the x mapping divide by
    // zero.
    double spanne = std::max(tmax - tmin, 1.0);
    ImVec2 o = ImGui::GetCursorScreenPos();
    float breite = ImGui::GetContentRegionAvail().x;
    // Draw list calls do not move the layout cursor, so this reserves the room. The 22 pixels
    // below the plot hold the time labels, and the legend then follows underneath.
    ImGui::Dummy(ImVec2(breite, hoehe + 22));
    auto* dl = ImGui::GetWindowDrawList();
    auto f = stil::farben();
    float links = o.x + 58, rechts = o.x + breite - 6, oben = o.y + 6, unten = o.y + hoehe;
    float pb = rechts - links, ph = unten - oben;
    ImFont* m11 = stil::schrift(stil::Familie::Mono, 11);
    ImFont* m105 = stil::schrift(stil::Familie::Mono, 10.5f);
    for (int i = 0; i < 3; ++i) {
        // The grid runs from the bottom up: with y_max 100 the three lines are labelled for 0, 50
        // and 100.
        float y = unten - float(i) * ph / 2;
        dl->AddLine(ImVec2(links, y), ImVec2(rechts, y), f.rahmen.u32(), 1);
        std::string t = format(y_max * i / 2);
        ImVec2 g = m11->CalcTextSizeA(11, FLT_MAX, 0, t.c_str());
        dl->AddText(m11, 11, ImVec2(links - 6 - g.x, y - g.y / 2), f.text_leise.u32(), t.c_str());
    }
    for (int i = 0; i <= 4; ++i) {
        double t = tmin + i * spanne * 0.25;
        std::string text = "–";
        // Keeps the time within about 7900 years of 1970, so the integer cast and the calendar
        // arithmetic below stay in range. A NaN fails the comparison too, and the label remains a
        // dash.
        if (std::fabs(t) < 2.5e11) {
            using namespace std::chrono;
            // Rounds down rather than towards zero, so -0.5 becomes second -1 and still falls on
            // the last day of 1969.
            sys_seconds sek{seconds(int64_t(std::floor(t)))};
            auto tag = floor<days>(sek);
            hh_mm_ss hms(sek - tag);
            char p[40];
            std::snprintf(p, sizeof p, "%sT%02d:%02d:%02dZ", ::tokens::tag_text(tag).c_str(), int(hms.hours().count()),
                          int(hms.minutes().count()), int(hms.seconds().count()));
            text = format::datum(p).substr(0, 6);
        }
        ImVec2 g = m105->CalcTextSizeA(10.5f, FLT_MAX, 0, text.c_str());
        dl->AddText(m105, 10.5f, ImVec2(links + float(i) * pb * 0.25f - g.x / 2, unten + 13 - g.y / 2), f.text_leise.u32(), text.c_str());
    }
    auto x = [&](double t) { return links + float((t - tmin) / spanne) * pb; };
    // Values outside 0 to y_max are drawn on the edge of the plot instead of beyond it.
    auto y = [&](double v) { return unten - float(std::clamp(v / y_max, 0.0, 1.0)) * ph; };
    for (const auto& l : linien) {
        for (size_t i = 0; i < l.punkte.size(); ++i) {
            ImVec2 p(x(l.punkte[i].first), y(l.punkte[i].second));
            if (i > 0) {
                ImVec2 v(x(l.punkte[i - 1].first), y(l.punkte[i - 1].second));
                // A value holds until the next change, so the line runs level to the new time and
                // then jumps. From 20 to 60 it stays at 20 up to the second point's time and rises
                // there vertically.
                dl->AddLine(v, ImVec2(p.x, v.y), l.farbe.u32(), 1.6f);
                dl->AddLine(ImVec2(p.x, v.y), p, l.farbe.u32(), 1.6f);
            }
            dl->AddCircleFilled(p, 2.2f, l.farbe.u32());
        }
    }
    std::vector<diagramm::Serie> legende;
    // The legend needs only name and colour, so the series go in without values.
    for (const auto& l : linien) legende.push_back({l.name, {}, l.farbe});
    diagramm::legende(legende);
}

void zeige_karten(const Datenbestand& d, const Figuren& s, bool mit_antwort) {
    auto f = stil::farben();
    bausteine::spalten({
        [&] {
            bausteine::karte("Aufgaben erledigt pro Woche", [&] {
                // Twelve zeros would draw an empty chart, so a hint takes its place. An empty list
                // counts as all zero as well.
                if (std::all_of(s.pro_woche.begin(), s.pro_woche.end(), [](double v) { return v == 0; })) {
                    bausteine::leerhinweis("In den letzten 12 Wochen wurde noch keine Aufgabe abgehakt.");
                    return;
                }
                std::vector<diagramm::Serie> serie{{sprache::uebersetze("Erledigt"), s.pro_woche, f.gut}};
                diagramm::saeulen(160, s.wochen_namen, serie, format::ganzzahl);
            });
        },
        [&] {
            bausteine::karte("Projekte nach Status", [&] {
                std::vector<diagramm::Balken> b;
                // s.status was counted by position in STATUS, so both are read with the same
                // index.
                for (size_t i = 0; i < STATUS.size(); ++i)
                    b.push_back({sprache::uebersetze(STATUS[i].name), s.status[i], stil::HELL ? STATUS[i].hell : STATUS[i].dunkel});
                diagramm::balken(b, format::ganzzahl);
            });
        },
    });
    zeichnen::abstand(10);
    bausteine::spalten({
        [&] {
            bausteine::karte("Fortschritt über die Zeit (die 8 zuletzt geänderten Projekte)", [&] {
                if (s.fortschritt.empty()) {
                    bausteine::leerhinweis("Noch kein Fortschritt im Verlauf.");
                    return;
                }
                double jetzt = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
                std::vector<Linie> linien;
                for (size_t i = 0; i < s.fortschritt.size(); ++i) {
                    Linie l{projektname(d, s.fortschritt[i].id, false), PROJEKT_FARBEN[i % 10], s.fortschritt[i].punkte};
                    // The stored last point carries the time 0 and is moved to now here, on a
                    // copy, since the figures are shared and const. Left at 0 it would stretch the
                    // time axis back to 1970. The list is never empty, because fortschritt_listen
                    // appends this point to each project.
                    l.punkte.back().first = jetzt;
                    linien.push_back(std::move(l));
                }
                zeichne_fortschritt(170, linien, 100, diagramm::als_prozent);
            });
        },
        [&] {
            bausteine::karte("Wer hat was gemacht (Änderungen im Verlauf)", [&] {
                if (s.verlauf_leer) {
                    bausteine::leerhinweis("Noch keine Änderungen.");
                    return;
                }
                std::vector<diagramm::Balken> b;
                size_t i = 0;
                // The names must stay in the order of WER in wer_zaehlung, because the counts are
                // taken by position.
                for (const char* wer : {"ich", "claude", "codex", "antigravity"}) b.push_back({bausteine::agent_name(wer), s.wer[i++], stil::agent_farbe(wer)});
                diagramm::balken(b, format::ganzzahl);
            });
        },
    });
    zeichnen::abstand(10);
    bausteine::karte("Commits pro Projekt und Woche", [&] {
        // Asked before the empty check: without a reply there are no rows either, and the hint
        // would claim that there are no commits.
        if (!mit_antwort) {
            stil::zeige(stil::klein(sprache::uebersetze("Lade …")));
            return;
        }
        if (s.commit_reihen.empty()) {
            bausteine::leerhinweis("Keine Commits in den letzten 12 Wochen (oder keine Projektordner mit Git).");
            return;
        }
        std::vector<diagramm::Serie> serien;
        // The size before the insertion is the row's index, so colours repeat from the eleventh
        // project on. A key without a project in the store is shown as it is.
        for (const auto& r : s.commit_reihen) serien.push_back({projektname(d, r.projekt, true), r.werte, PROJEKT_FARBEN[serien.size() % 10]});
        diagramm::saeulen(190, s.wochen_namen, serien, format::ganzzahl);
    });
}

}

bool laden_faellig(const StatistikSeite& z, std::chrono::steady_clock::time_point jetzt) {
    return !z.geladen_um || jetzt - *z.geladen_um > std::chrono::seconds(120);
}

void zeige(SeitenKontext& k, StatistikSeite& z) { zeige(k, z, std::chrono::steady_clock::now()); }

std::string projektname(const Datenbestand& d, std::string_view id, bool schluessel_sonst) {
    if (const Projekt* p = seiten::projekte::finde_projekt(d, id)) return p->name;
    return schluessel_sonst ? std::string(id) : std::string();
}

// Takes up a finished result first and then compares the inputs. It returns the present figures
// even when it has just started a job, so the caller may get older ones, or null before the first.
std::shared_ptr<const Figuren> figuren_fuer(const SeitenKontext& k, StatistikSeite& z, const app::GeteilteAntwort& antwort,
                                           std::chrono::sys_days heute) {
    const auto& a = seiten::projekte::abgeleitet(k.daten);
    auto& r = z.rechnung;
    nimm_auf(r);
    // The store's numbers stand for the content of its sections, so no records are compared. The
    // day is part of the inputs because streaks, weeks and calendar all end at it.
    StatistikSeite::Eingaben e{antwort, a.projekte, a.verlauf, a.tokens, heute, sprache::aktuell()};
    if (!veraltet(r, e)) return r.werte;
    // What the figures read of the store was made with its sections (by the loader, off the UI
    // thread): the computation shares it, and frees it if the store has replaced it meanwhile.
    Grundlage g{a.basis->projekte->statistik, a.basis->statistik, a.token ? a.token->sitzungen : nullptr};
    // The job holds its own references to the reply and the store's parts, so they stay alive if
    // the page moves on to newer ones. A missing reply is passed as JSON null, which figuren
    // treats as no commits.
    starte<StatistikSeite::Eingaben, Figuren>(k.ctx, r, e, [antwort, g = std::move(g), heute](const Abbruch&) {
        static const nlohmann::json leer;
        return std::optional(figuren(antwort ? *antwort : leer, g, heute));
    });
    return r.werte;
}

bool bereit(const StatistikSeite& z) { return seiten::bereit(z.rechnung); }

void zeige(SeitenKontext& k, StatistikSeite& z, std::chrono::steady_clock::time_point jetzt) {
    app::sichere_tokens(k);
    if (laden_faellig(z, jetzt)) {
        // Set before the load begins, so the following frames do not start another one while it
        // runs. The next is due 120 seconds after this start, whether or not a reply came.
        z.geladen_um = jetzt;
        app::lade_statistik(k, z.daten);
    }
    // An empty slot and a null reply both become a null pointer, which the rest of the page reads
    // as "no reply yet".
    auto antwort = app::kopie(z.daten).value_or(nullptr);
    if (antwort && antwort->is_object()) {
        for (const char* schluessel : {"fehler", "hinweis"}) {
            auto it = antwort->find(schluessel);
            if (it == antwort->end() || !it->is_string()) continue;
            std::string t = fuelle("Git-Statistik: {}", {it->get<std::string>()});
            // The first letter is enough to tell "fehler" from "hinweis". A reply with both texts
            // shows both, the error first.
            if (*schluessel == 'f') bausteine::fehlerhinweis(t);
            else bausteine::warnhinweis(t);
            zeichnen::abstand(6);
        }
    }
    auto heute = ::tokens::lokaler_tag(std::chrono::system_clock::now());
    // Held for the frame: a newer result may replace the page's own before it ends.
    const std::shared_ptr<const Figuren> werte = figuren_fuer(k, z, antwort, heute);
    if (!werte) {
        stil::zeige(stil::klein(sprache::uebersetze("Lade …")));
        return;
    }
    const Figuren& s = *werte;
    zeige_serien(s, antwort != nullptr);
    zeichnen::abstand(10);
    bausteine::karte("Aktivität im letzten Jahr (Commits + erledigte Aufgaben + KI-Sessions pro Tag)", [&] {
        raster::zeichne(s.kalender.zeilen, s.kalender.zeilen_namen, s.kalender.monate, stil::farben().gut,
                        [&](int r, int c) { return kalender_hinweis(s.kalender, r, c, s.karten); });
    });
    zeichnen::abstand(10);
    zeige_karten(k.daten, s, antwort != nullptr);
}

}
