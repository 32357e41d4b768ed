// Rules of the Statistiken page: day maps, streaks, ISO weeks, the calendar grid, the grid
// painter's geometry and colours, and the series of the project charts.
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include "hilfen.h"
#include "seitenkontext.h"
#include "seiten/projekte_regeln.h"
#include "seiten/raster.h"
#include "seiten/statistik.h"
#include "seiten/statistik_regeln.h"
#include "sprache.h"
#include "tokens.h"

using nlohmann::json;
using namespace seiten::statistik;
using std::chrono::days;
using std::chrono::sys_days;

namespace {

sys_days tag(int j, unsigned m, unsigned t) { return sys_days(std::chrono::year(j) / std::chrono::month(m) / std::chrono::day(t)); }
std::string text(sys_days t) { return tokens::tag_text(t); }

Projekt projekt(std::string id, std::vector<std::optional<std::string>> erledigt, bool archiviert = false) {
    Projekt p;
    p.id = std::move(id);
    p.name = "Name " + p.id;
    p.archiviert = archiviert;
    p.status = "läuft";
    for (auto& e : erledigt) {
        Aufgabe a;
        a.fertig = true;
        a.erledigt = e;
        p.aufgaben.push_back(a);
    }
    return p;
}

VerlaufEintrag eintrag(std::string zeit, std::string wer, std::optional<std::string> p, json daten) {
    VerlaufEintrag v;
    v.zeit = std::move(zeit);
    v.wer = std::move(wer);
    v.projekt = std::move(p);
    v.daten = std::move(daten);
    return v;
}

}

TEST(StatistikSerien, StreaksUndAktiveTage) {
    auto heute = tag(2025, 6, 18);
    struct Fall {
        std::vector<std::pair<int, double>> tage;  // days before today, value
        unsigned serie, laengste, aktiv;
    } faelle[] = {
        {{{1, 1}, {2, 3}}, 2, 2, 2},                  // today inactive does not break it
        {{{2, 1}}, 0, 1, 1},                          // today and yesterday inactive
        {{{0, 1}}, 1, 1, 1},
        {{{0, 0}, {1, 2}}, 1, 1, 1},                  // a key with 0 is not active
        {{{0, 1}, {5, 1}, {6, 1}, {7, 1}, {366, 1}}, 1, 3, 4},
        {{{-3, 1}}, 0, 0, 1},                         // a future entry still counts as active day
    };
    for (const auto& f : faelle) {
        Tageswerte s;
        for (auto [d, v] : f.tage) s[text(heute - days(d))] = v;
        auto r = serien(s, heute);
        EXPECT_EQ(r.serie, f.serie);
        EXPECT_EQ(r.laengste, f.laengste);
        EXPECT_EQ(r.aktive_tage, f.aktiv);
    }
}

TEST(StatistikTage, QuellenUndSumme) {
    Umgebung tz("TZ", "Europe/Berlin");
    tzset();
    // 23:30 UTC on the last day of a month is already the next month in Berlin.
    auto p = projekt("p1", {"2025-01-31T23:30:00Z", "2025-01-31T12:00:00Z", "kaputt", std::nullopt});
    p.aufgaben.push_back({});  // not done
    auto e = erledigt_pro_tag({p, projekt("p2", {"2025-02-01T08:00:00+01:00"}, true)});
    EXPECT_EQ(e, (Tageswerte{{"2025-02-01", 2}, {"2025-01-31", 1}}));
    json antwort{{"commits", {{"a", {{"2025-02-01", 2}, {"kein-datum", 1}}}, {"b", {{"2025-02-01", 1}, {"2025-02-02", "x"}}}, {"c", 5}}}};
    auto c = commits_pro_tag(antwort);
    EXPECT_EQ(c, (Tageswerte{{"2025-02-01", 3}, {"kein-datum", 1}, {"2025-02-02", 0}}));
    auto s = sitzungen_pro_tag(json{{"sitzungen", {{"2025-02-02", 4}}}});
    auto summe_ = summe({c, e, s, {}});
    EXPECT_DOUBLE_EQ(summe_["2025-02-01"], 5);
    EXPECT_DOUBLE_EQ(summe_["2025-02-02"], 4);
    EXPECT_TRUE(sitzungen_pro_tag(json{{"sitzungen", 3}}).empty());
    tzset();
}

TEST(StatistikWochen, IsoWochenUeberDenJahreswechsel) {
    struct Fall {
        sys_days tag;
        unsigned woche;
    } faelle[] = {{tag(2024, 12, 30), 1}, {tag(2025, 1, 5), 1}, {tag(2021, 1, 3), 53}, {tag(2020, 12, 28), 53},
                  {tag(2026, 12, 28), 53}, {tag(2027, 1, 4), 1}, {tag(2025, 6, 16), 25}};
    for (const auto& f : faelle) EXPECT_EQ(iso_woche(f.tag), f.woche) << text(f.tag);

    auto w = wochenanfaenge(tag(2025, 1, 8));  // a Wednesday
    EXPECT_EQ(text(w.back()), "2025-01-06");
    EXPECT_EQ(text(w.front()), "2024-10-21");
    sprache::setze(Sprache::De);
    EXPECT_EQ(wochen_namen(w).back(), "KW 2");

    // Done last Sunday: previous column; today (a Monday): the last one.
    auto montag = tag(2025, 1, 6);
    auto wm = wochenanfaenge(montag);
    auto v = erledigt_pro_woche(wm, {{"2025-01-05", 1}, {"2025-01-06", 2}, {text(wm.front()), 4}, {text(wm.front() - days(1)), 8}});
    EXPECT_EQ(v.back(), 2);
    EXPECT_EQ(v[10], 1);
    EXPECT_EQ(v.front(), 4);

    json antwort{{"commits", {{"Z", {{text(wm.front()), 1}}}, {"a", {{text(wm.front() - days(1)), 5}, {"2025-01-08", 2}, {"x", 1}}}}}};
    auto m = commits_pro_projekt(antwort, wm.front());
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m.begin()->first, "Z");
    EXPECT_EQ(m["a"], (std::map<std::string, double>{{"2025-01-06", 2}}));
}

TEST(StatistikKalender, RasterUndBeschriftung) {
    sprache::setze(Sprache::De);
    // Today a Monday: the last column holds only today.
    auto k = kalender(tag(2025, 6, 16), {{"2025-06-16", 3}, {"2025-06-15", 1}});
    ASSERT_EQ(k.zeilen.size(), 7u);
    EXPECT_EQ(k.zeilen[0].size(), 53u);
    EXPECT_EQ(text(k.erster), "2024-06-17");
    EXPECT_EQ(k.zeilen[0][52], 3);
    EXPECT_EQ(k.zeilen[6][51], 1);
    EXPECT_EQ(k.zeilen_namen, (std::vector<std::string>{"Mo", "", "Mi", "", "Fr", "", "So"}));
    EXPECT_EQ(k.monate.front(), (std::pair<int, std::string>{2, "Jul"}));  // 2024-07-01
    Tageskarten karten{{{"2025-06-16", 1}}, {{"2025-06-16", 2}}, {}, {}};
    EXPECT_EQ(kalender_hinweis(k, 0, 52, karten), "16.06.2025: 1 Commits, 2 Aufgaben, 0 Sessions");
    EXPECT_EQ(kalender_hinweis(k, 1, 52, karten), "17.06.2025: nichts");
    // Today a Sunday: the first column begins 370 days earlier.
    auto s = kalender(tag(2025, 6, 22), {});
    EXPECT_EQ(text(s.erster), text(tag(2025, 6, 22) - days(370)));
    EXPECT_EQ(s.zeilen[0].size(), 53u);
    EXPECT_EQ(kurzzahl(2.5), "2.5");
    EXPECT_EQ(kurzzahl(3), "3");
}

TEST(Raster, GeometrieFarbeUndTreffer) {
    auto g = seiten::raster::geometrie(600, 24, true, true);
    EXPECT_NEAR(g.seite, 21.83, 0.01);
    EXPECT_EQ(seiten::raster::geometrie(1000, 24, true, true).seite, 22);
    EXPECT_EQ(seiten::raster::geometrie(150, 24, true, true).seite, 4);
    std::vector<std::vector<double>> zeilen{{0, 25}, {100}};
    EXPECT_EQ(seiten::raster::groesster(zeilen), 100);
    auto f = seiten::raster::fuellung(25, 100, {200, 100, 0, 255}, {0, 0, 0, 255});
    EXPECT_EQ(f.r, uint8_t(200 * 0.59f + 0.5f));
    EXPECT_EQ(seiten::raster::fuellung(0, 100, {200, 100, 0, 255}, {1, 2, 3, 4}), (stil::Farbe{1, 2, 3, 4}));
    EXPECT_EQ(seiten::raster::fuellung(100, 100, {200, 100, 0, 255}, {1, 2, 3, 4}), (stil::Farbe{200, 100, 0, 255}));
    auto k = seiten::raster::geometrie(60, 2, true, true);  // side 14, step 16
    using P = std::optional<std::pair<int, int>>;
    EXPECT_EQ(seiten::raster::zelle_bei(k, ImVec2(28 + 17, 14 + 1), zeilen), (P{{0, 1}}));
    EXPECT_EQ(seiten::raster::zelle_bei(k, ImVec2(28 + 15.9f, 14 + 15.9f), zeilen), (P{{0, 0}}));  // the gap belongs to the cell
    EXPECT_EQ(seiten::raster::zelle_bei(k, ImVec2(28 + 17, 14 + 17), zeilen), P{});              // row 1 has one cell
    EXPECT_EQ(seiten::raster::zelle_bei(k, ImVec2(27, 20), zeilen), P{});
}

TEST(StatistikProjekte, StatusFortschrittUndAutoren) {
    auto a = projekt("a", {}), b = projekt("b", {}), c = projekt("c", {}, true);
    b.status = "fertig";
    c.status = "fertig";
    a.fortschritt = 60;
    auto n = projekte_nach_status({a, b, c});
    EXPECT_EQ(n, (std::array<double, 5>{0, 1, 0, 0, 1}));

    std::vector<VerlaufEintrag> v{
        eintrag("2025-01-01T00:00:00Z", "ich", "a", {{"fortschritt", 30}}),
        eintrag("2025-01-02T00:00:00Z", "claude", "b", {{"fortschritt", 10}}),
        eintrag("2025-01-03T00:00:00Z", "rtk", "c", {{"fortschritt", 50}}),
        eintrag("kaputt", "codex", "a", {{"fortschritt", 40}}),
        eintrag("2025-01-04T00:00:00Z", "codex", "a", {{"text", "ohne"}}),
    };
    auto l = fortschritt_listen({a, b, c}, v, 1e9);
    ASSERT_EQ(l.size(), 2u);  // c is archived
    EXPECT_EQ(l[0].id, "b");
    EXPECT_EQ(l[1].punkte, (std::vector<std::pair<double, double>>{{1735689600, 30}, {1e9, 60}}));
    EXPECT_EQ(wer_zaehlung(v), (std::array<double, 4>{1, 1, 2, 0}));

    std::vector<Projekt> neun;
    std::vector<VerlaufEintrag> neun_v;
    for (int i = 0; i < 9; ++i) {
        neun.push_back(projekt("p" + std::to_string(i), {}));
        neun_v.push_back(eintrag("2025-01-0" + std::to_string(i + 1) + "T00:00:00Z", "ich", "p" + std::to_string(i), {{"fortschritt", i}}));
    }
    neun_v.push_back(eintrag("2025-01-09T00:00:00Z", "ich", "p0", {{"fortschritt", 1}}));  // same time as p8
    auto acht = fortschritt_listen(neun, neun_v, 2e9);
    ASSERT_EQ(acht.size(), 8u);
    EXPECT_EQ(acht[0].id, "p0");
    EXPECT_EQ(acht[1].id, "p8");
    EXPECT_EQ(acht.back().id, "p2");  // p1, the oldest, is left out
}

// Everything the page shows, made apart from the store from what is taken of it in one pass: the
// figures equal those of the rules over the whole store.
TEST(StatistikFiguren, AusAntwortUndBestand) {
    Umgebung tz("TZ", "UTC");
    tzset();
    sprache::setze(Sprache::De);
    auto heute = tag(2025, 6, 18);
    auto p1 = projekt("p1", {"2025-06-18T08:00:00Z", "2025-06-17T08:00:00Z"}), p2 = projekt("p2", {"2025-06-16T08:00:00Z"}, true);
    p1.fortschritt = 70;
    p1.aufgaben.push_back({});  // not done: not taken
    std::vector<VerlaufEintrag> v{eintrag("2025-06-01T00:00:00Z", "ich", "p1", {{"fortschritt", 30}}),
                                  eintrag("2025-06-02T00:00:00Z", "claude", "p1", {{"text", "ohne"}}),
                                  eintrag("2025-06-03T00:00:00Z", "codex", std::nullopt, {{"fortschritt", 50}})};
    json tokens{{"zeilen", json::array()}, {"sitzungen", {{"2025-06-18", 2}}}};
    auto g = grundlage({p1, p2}, v, &tokens);
    EXPECT_EQ(g.projekte->erledigt, erledigt_pro_tag({p1, p2}));
    json antwort{{"commits", {{"p1", {{"2025-06-18", 3}}}, {"x9", {{"2025-06-17", 1}}}}}};
    auto f = figuren(antwort, g, heute);
    EXPECT_DOUBLE_EQ(f.karten.summe.at("2025-06-18"), 3 + 1 + 2);
    EXPECT_DOUBLE_EQ(f.commits, 4);
    EXPECT_DOUBLE_EQ(f.erledigt, 3);
    EXPECT_EQ(f.serien.serie, 3u);
    EXPECT_EQ(f.wochen_namen.back(), "KW 25");
    ASSERT_EQ(f.commit_reihen.size(), 2u);
    EXPECT_EQ(f.commit_reihen[0].projekt, "p1");
    EXPECT_EQ(f.commit_reihen[1].projekt, "x9");
    EXPECT_EQ(f.commit_reihen[0].werte.back(), 3);
    EXPECT_EQ(f.commit_reihen[0].werte.size(), 12u);
    ASSERT_EQ(f.fortschritt.size(), 1u);
    EXPECT_EQ(f.fortschritt[0].id, "p1");
    EXPECT_EQ(f.fortschritt[0].punkte.back().second, 70);
    EXPECT_EQ(f.status, projekte_nach_status({p1, p2}));
    EXPECT_EQ(f.wer, wer_zaehlung(v));
    EXPECT_FALSE(f.verlauf_leer);
    EXPECT_TRUE(figuren(json(), grundlage({}, {}, nullptr), heute).verlauf_leer);
    tzset();
}

// The page keeps its figures between frames and makes them in the background; after every change
// of an input the figures shown are those of the change.
TEST(StatistikFiguren, FolgenJederAenderung) {
    Seitenkontext s;
    Datenbestand& d = s.daten;
    SeitenKontext& k = s.k;
    StatistikSeite z;
    auto heute = tag(2025, 6, 18);
    auto antwort = [](double n) { return std::make_shared<const json>(json{{"commits", {{"p1", {{"2025-06-18", n}}}}}}); };
    app::GeteilteAntwort a = antwort(3);
    // Waited for by the clock, as a thread may take seconds to start on a busy machine.
    auto fertig = [&]() -> std::shared_ptr<const Figuren> {
        std::shared_ptr<const Figuren> w;
        if (warte_auf([&] { return (w = seiten::statistik::figuren_fuer(k, z, a, heute)) && !seiten::rechnet(z.rechnung); },
                      std::chrono::seconds(60)))
            return w;
        ADD_FAILURE() << "no figures";
        return std::make_shared<const Figuren>();
    };
    sprache::setze(Sprache::De);
    EXPECT_DOUBLE_EQ(fertig()->commits, 3);
    a = antwort(5);
    EXPECT_DOUBLE_EQ(fertig()->commits, 5);
    // Names are the store's, looked up as drawn; a key no project has stands for itself.
    EXPECT_EQ(seiten::statistik::projektname(d, fertig()->commit_reihen.at(0).projekt, true), "p1");
    EXPECT_EQ(seiten::statistik::projektname(d, "p1", false), "");
    d.setze_abschnitt("projekte", {{"daten", {{"projekte", json::array({{{"id", "p1"}, {"name", "Eins"}}})}}}});
    EXPECT_EQ(seiten::statistik::projektname(d, fertig()->commit_reihen.at(0).projekt, true), "Eins");
    EXPECT_EQ(fertig()->wochen_namen.back(), "KW 25");
    sprache::setze(Sprache::En);
    EXPECT_EQ(fertig()->wochen_namen.back(), "CW 25");
    sprache::setze(Sprache::De);
    heute += days(7);
    EXPECT_EQ(fertig()->wochen_namen.back(), "KW 26");
}

// The figures follow a project change and a reload as the loader brings them (the sections read,
// derived before the store's lock and swapped in) and new token data; the frame finds what they
// read of the store made with the sections, not by the frame.
TEST(StatistikFiguren, FolgenDemLader) {
    Umgebung tz("TZ", "UTC");
    tzset();
    sprache::setze(Sprache::De);
    Seitenkontext s;
    Datenbestand& d = s.daten;
    StatistikSeite z;
    const auto heute = tag(2025, 6, 18);
    const app::GeteilteAntwort a = std::make_shared<const json>(json{{"commits", {{"p1", {{"2025-06-18", 2}}}}}});
    auto fertig = [&]() -> std::shared_ptr<const Figuren> {
        std::shared_ptr<const Figuren> w;
        if (warte_auf([&] { return (w = seiten::statistik::figuren_fuer(s.k, z, a, heute)) && !seiten::rechnet(z.rechnung); },
                      std::chrono::seconds(60)))
            return w;
        ADD_FAILURE() << "no figures";
        return std::make_shared<const Figuren>();
    };
    auto aufgabe = [](bool fertig, const char* wann) {
        return json{{"id", std::string("a") + wann}, {"text", "t"}, {"fertig", fertig}, {"erledigt", std::string("2025-06-") + wann + "T08:00:00Z"}};
    };
    // As lade_abschnitte or lade_alles: read, derived with the store's other sections, swapped in.
    auto lade = [&](json projekte, json verlauf, bool alles) {
        Neuladung neu;
        if (alles) neu = lies_alles_ein({{"projekte", {{"daten", {{"projekte", projekte}}}}}, {"verlauf", {{"daten", {{"eintraege", verlauf}}}}}});
        else lies_abschnitt_ein(neu, "projekte", {{"daten", {{"projekte", projekte}}}});
        leite_ab(neu, &d);
        d.tausche_ein(neu);
    };
    auto pruefe = [&](const char* fall) {
        SCOPED_TRACE(fall);
        auto f = fertig();
        if (!d.vorberechnet || !d.vorberechnet->statistik || !d.vorberechnet->projekte->statistik) {
            ADD_FAILURE() << "the store holds no base for the figures";
            return f;
        }
        EXPECT_FALSE(seiten::projekte::abgeleitet(d).eigen);  // nothing derived in the frame
        // Made for the records now in the store: the figures are those of a fresh computation.
        EXPECT_EQ(d.vorberechnet->projekte->statistik->status, projekte_nach_status(d.projekte));
        auto frisch = figuren(*a, grundlage(d.projekte, d.verlauf, d.tokens ? &*d.tokens : nullptr), heute);
        EXPECT_EQ(f->karten.erledigt, frisch.karten.erledigt);
        EXPECT_EQ(f->karten.sitzungen, frisch.karten.sitzungen);
        EXPECT_EQ(f->status, frisch.status);
        EXPECT_EQ(f->wer, frisch.wer);
        auto ids = [](const Figuren& x) {
            std::vector<std::string> aus;
            for (const auto& l : x.fortschritt) aus.push_back(l.id);
            return aus;
        };
        EXPECT_EQ(ids(*f), ids(frisch));
        EXPECT_EQ(f->commit_reihen.size(), 1u);
        return f;
    };
    const json log = json::array({{{"id", "v1"}, {"zeit", "2025-06-01T00:00:00Z"}, {"wer", "claude"}, {"projekt", "p1"},
                                   {"daten", {{"fortschritt", 40}}}}});
    lade(json::array({{{"id", "p1"}, {"name", "Eins"}, {"status", "läuft"}, {"aufgaben", {aufgabe(true, "17"), aufgabe(false, "18")}}}}), log,
         true);
    auto f = pruefe("volle Ladung");
    EXPECT_DOUBLE_EQ(f->erledigt, 1);
    EXPECT_EQ(f->wer[1], 1);
    ASSERT_EQ(f->fortschritt.size(), 1u);
    EXPECT_EQ(seiten::statistik::projektname(d, f->fortschritt[0].id, false), "Eins");

    // A task done and the project renamed and paused, as after "aufgabe.update" and "projekt.update".
    lade(json::array({{{"id", "p1"}, {"name", "Zwei"}, {"status", "pausiert"}, {"aufgaben", {aufgabe(true, "17"), aufgabe(true, "18")}}}}),
         nullptr, false);
    f = pruefe("Projekt geändert");
    EXPECT_DOUBLE_EQ(f->erledigt, 2);
    EXPECT_EQ(seiten::statistik::projektname(d, f->commit_reihen.at(0).projekt, true), "Zwei");
    EXPECT_EQ(f->status[2], 1);  // "pausiert"

    // New token data brings its "sitzungen".
    json tokens{{"zeilen", json::array()}, {"sitzungen", {{"2025-06-18", 4}}}};
    auto ableitung = seiten::projekte::leite_tokens_ab(tokens);
    d.tausche_tokens(tokens, ableitung);
    f = pruefe("Tokens");
    EXPECT_DOUBLE_EQ(f->karten.sitzungen.at("2025-06-18"), 4);

    // A reload with another project and an empty change log.
    lade(json::array({{{"id", "p9"}, {"name", "Neun"}, {"status", "idee"}}}), json::array(), true);
    f = pruefe("neu geladen");
    EXPECT_DOUBLE_EQ(f->erledigt, 0);
    EXPECT_TRUE(f->verlauf_leer);
    EXPECT_EQ(seiten::statistik::projektname(d, f->commit_reihen.at(0).projekt, true), "p1");  // no project of that id any more
    tzset();
}
