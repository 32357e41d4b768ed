// The Übersicht's rules: tile columns and short values, rtk savings, the change against last
// week, "Gerade dran", the newest changes and the weekly chart's geometry.
#include <cmath>
#include <ctime>
#include <memory>

#include <gtest/gtest.h>

#include "hilfen.h"
#include "modell.h"
#include "seiten/projekte.h"
#include "seiten/uebersicht.h"
#include "tokens.h"

using namespace seiten::uebersicht;
using nlohmann::json;

// The cases agree with one column per 200 of width, held between 1 and 6: 400 gives 2, 1000 gives
// 5, and 1400 stays at 6 instead of 7. NAN has to be caught before any conversion to an integer,
// which would be undefined for it.
TEST(Uebersicht, KachelSpalten) {
    struct Fall {
        float breite;
        unsigned n;
    } faelle[] = {{199, 1}, {0, 1}, {NAN, 1}, {1000, 5}, {1400, 6}, {5000, 6}, {400, 2}};
    for (const auto& f : faelle) EXPECT_EQ(kachel_spalten(f.breite), f.n) << f.breite;
}

// Below ten thousand the number stays whole with a German thousands dot. Thousands are shown
// without decimals, so 12345 becomes 12, while millions and billions keep one, so 1234567 becomes
// 1,2. The sign survives the shortening.
TEST(Uebersicht, Kurzwert) {
    struct Fall {
        double x;
        const char *zahl, *einheit;
    } faelle[] = {
        {12345, "12", "Tsd."}, {2500000, "2,5", "Mio."}, {9999, "9.999", ""},
        {-2.5e9, "-2,5", "Mrd."}, {0, "0", ""}, {1234567, "1,2", "Mio."},
    };
    for (const auto& f : faelle) {
        auto k = kurzwert(f.x);
        EXPECT_EQ(k.zahl, f.zahl) << f.x;
        EXPECT_EQ(k.einheit, f.einheit) << f.x;
    }
}

TEST(Uebersicht, RtkUndWochenaenderung) {
    // Two good rows, then a number given as text, an entry that is no object, and -1u, which is
    // 4294967295 and not negative. The text and the bare 4 add nothing; the last row has no day,
    // so it counts in the total but not for today.
    json t{{"rtk", {{{"gespart", 10}, {"tag", "2025-03-05"}}, {{"gespart", 2.5}, {"tag", "2025-03-04"}},
                    {{"gespart", "9"}}, 4, {{"gespart", -1u}}}},
           {"quellen", {{"rtk", {{"ok", true}}}}}};
    auto r = rtk_werte(t, "2025-03-05");
    EXPECT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(r.heute, 10);
    EXPECT_DOUBLE_EQ(r.gesamt, 12.5 + 4294967295.0);
    // The source counts as ok only with a real boolean: the number 1 is not enough, and a null
    // document gives false instead of throwing.
    EXPECT_FALSE(rtk_werte(json{{"quellen", {{"rtk", {{"ok", 1}}}}}}, "").ok);
    EXPECT_FALSE(rtk_werte(json(nullptr), "").ok);

    // The change is a percentage of the second argument: (75 - 100) / 100 gives -25. With 0 as the
    // base there is no ratio, so the result is empty.
    EXPECT_FALSE(wochen_aenderung(100, 0));
    EXPECT_DOUBLE_EQ(*wochen_aenderung(75, 100), -25);
    EXPECT_DOUBLE_EQ(*wochen_aenderung(125, 100), 25);
}

TEST(Uebersicht, GeradeDranUndLetzteAenderungen) {
    std::vector<Projekt> v(6);
    for (size_t i = 0; i < v.size(); ++i) v[i].id = "p" + std::to_string(i);
    v[0].aktualisiert = "2024-01-01";
    v[1].aktualisiert = "2024-03-01";
    v[2].aktualisiert = "2024-02-01";
    // The finished and the archived project carry the latest dates, so either would lead the list
    // if it were not filtered out. Of the four left, the limit of 3 drops p0, the oldest.
    v[3].status = "fertig";
    v[3].aktualisiert = "2099-01-01";
    v[4].archiviert = true;
    v[4].aktualisiert = "2099-01-01";
    v[5].aktualisiert = "2024-04-01";
    auto akt = seiten::projekte::letzte_aktivitaet(v, {});
    std::vector<std::string> ids;
    for (auto* p : gerade_dran(v, akt, 3)) ids.push_back(p->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"p5", "p1", "p2"}));

    // The log runs from oldest to newest: of entries 0 to 19 the last 15 are taken and reversed,
    // 19 down to 5.
    std::vector<VerlaufEintrag> log(20);
    for (size_t i = 0; i < log.size(); ++i) log[i].text = std::to_string(i);
    auto neu = letzte_aenderungen(log, 15);
    ASSERT_EQ(neu.size(), 15u);
    EXPECT_EQ(neu.front()->text, "19");
    EXPECT_EQ(neu.back()->text, "5");
}

TEST(Wochendiagramm, Tage) {
    Umgebung tz("TZ", "UTC");
    // The C library has to be told to read the changed TZ again.
    tzset();
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 5 March 2025. Seven days including
    // today reach back to 27 February, as 2025 is no leap year.
    tm.tm_year = 125;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_min = 1;  // just after midnight: today is the new day
    auto tage = letzte_sieben_tage(std::chrono::system_clock::from_time_t(timegm(&tm)));
    EXPECT_EQ(tage.front(), "2025-02-27");
    EXPECT_EQ(tage.back(), "2025-03-05");
}

TEST(Wochendiagramm, TageUeberDieZeitumstellung) {
    auto tz = std::make_unique<Umgebung>("TZ", "Europe/Berlin");
    tzset();
    using namespace std::chrono;
    struct Fall {
        sys_seconds jetzt;
        const char* erster;
        const char* heute;
    };
    // Both times break a count in steps of 24 hours. From Monday 00:30 CEST one step back is
    // Saturday 23:30 CET, and Sunday is lost; from Sunday 23:30 CET it is Sunday 00:30 CEST, and
    // the day appears twice.
    const Fall faelle[] = {
        {sys_days{2026y / 3 / 29} + 22h + 30min, "2026-03-24", "2026-03-30"},   // Monday 00:30 CEST
        {sys_days{2026y / 10 / 25} + 22h + 30min, "2026-10-19", "2026-10-25"},  // Sunday 23:30 CET
    };
    for (auto& f : faelle) {
        auto tage = letzte_sieben_tage(f.jetzt);
        EXPECT_EQ(tage.front(), f.erster) << f.heute;
        EXPECT_EQ(tage.back(), f.heute);
        // ISO dates sort as text in calendar order, so strict less-than also catches a repeated
        // day.
        for (int i = 1; i < 7; ++i) EXPECT_LT(tage[i - 1], tage[i]) << f.heute << ": " << tage[i];
    }
    // Ended by hand so that tzset runs afterwards; a plain local would live past the last
    // statement.
    tz.reset();
    tzset();
}

TEST(Wochendiagramm, Geometrie) {
    std::array<std::string, 7> tage{"d0", "d1", "d2", "d3", "d4", "d5", "d6"};
    auto zeile = [](std::string d, std::string ki, double v) {
        TokenZeile z;
        z.datum = std::move(d);
        z.ki = std::move(ki);
        z.output = v;
        return z;
    };
    // No rows of the three tools: no columns, scale 1.
    auto leer = berechne_wochendiagramm({zeile("d3", "rtk", 500), zeile("zukunft", "claude", 9)}, tage, 0, 0, 700);
    EXPECT_TRUE(leer.segmente.empty());
    EXPECT_DOUBLE_EQ(leer.spitze, 1);
    EXPECT_FLOAT_EQ(leer.grundlinie_y, 150);

    // Day 2 adds up to 801, so day 6 with 1000 sets the scale.
    auto d = berechne_wochendiagramm({zeile("d6", "claude", 1000), zeile("d2", "claude", 400), zeile("d2", "codex", 400),
                                      zeile("d2", "antigravity", 1), zeile("d4", "codex", 2)},
                                     tage, 10, 20, 700);
    EXPECT_DOUBLE_EQ(d.spitze, 1000);
    // Day 6: one full-height column from the base line up to y0 + 4.
    auto voll = std::find_if(d.segmente.begin(), d.segmente.end(), [](auto& s) { return s.tag == 6; });
    ASSERT_NE(voll, d.segmente.end());
    // The base line is y0 + 150. From 170 up to 24 are 146 points for 1000 tokens, or 0.146 per
    // token.
    EXPECT_FLOAT_EQ(voll->y1, 170);
    EXPECT_FLOAT_EQ(voll->y0, 24);
    // 700 over seven days gives 100 per day; a column 60 wide leaves 20 on either side.
    EXPECT_FLOAT_EQ(voll->x0, 10 + 6 * 100 + 20);
    EXPECT_FLOAT_EQ(voll->x1 - voll->x0, 60);
    // Day 2: Claude below Codex, stacked without a gap; Antigravity's 0.146 points are skipped.
    std::vector<Segment> tag2;
    for (auto& s : d.segmente)
        if (s.tag == 2) tag2.push_back(s);
    ASSERT_EQ(tag2.size(), 2u);
    EXPECT_EQ(tag2[0].ki, 0);
    EXPECT_EQ(tag2[1].ki, 1);
    EXPECT_FLOAT_EQ(tag2[1].y1, tag2[0].y0);
    // Day 4: 2 tokens give 0.292 points, not drawn.
    EXPECT_TRUE(std::none_of(d.segmente.begin(), d.segmente.end(), [](auto& s) { return s.tag == 4; }));
    // The label sits at the middle of the column, 12 below the base line.
    EXPECT_FLOAT_EQ(d.beschriftung_x[0], 10 + 20 + 30);
    EXPECT_FLOAT_EQ(d.beschriftung_y, 182);
}
