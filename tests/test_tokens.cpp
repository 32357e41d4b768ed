// Token usage rules: reading the rows, today's / this week's / last week's sums, limit
// warnings and the price of one row.
#include <ctime>
#include <memory>

#include <gtest/gtest.h>

#include "hilfen.h"
#include "tokens.h"

using nlohmann::json;

namespace {

// timegm reads the fields as UTC whatever TZ says, so the instant stays the same under each zone a
// test sets. tm counts years from 1900 and months from 0, hence the two subtractions; callers add
// minutes themselves.
std::chrono::system_clock::time_point utc(int j, int m, int t, int h) {
    std::tm tm{};
    tm.tm_year = j - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = t;
    tm.tm_hour = h;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// The fields not set here keep their defaults and add nothing, so a row's total equals its input
// and the sums below can be read straight from the third argument.
TokenZeile zeile(std::string datum, std::string ki, double input) {
    TokenZeile z;
    z.datum = std::move(datum);
    z.ki = std::move(ki);
    z.input = input;
    return z;
}

// The member is built before SetUp runs, so tzset there already reads the new TZ. Without that
// call the C library may go on using the zone it read earlier, and the day boundaries would shift.
struct InUtc : ::testing::Test {
    Umgebung tz{"TZ", "UTC"};
    void SetUp() override { tzset(); }
    void TearDown() override { tzset(); }
};

}

// A row is an array read by position: day, hour, tool, model, project, input, output, cache
// written, cache read, requests. Entries of another kind are skipped, missing or wrongly typed
// fields fall back to empty or 0, and an eleventh element is ignored.
TEST(TokenZeilen, Lesen) {
    auto zeilen = tokens::lies_zeilen(json{{"zeilen", json::array({
        json{"2025-03-04"},
        json{{"datum", "2025-03-04"}},
        "text",
        json{"2025-03-05", -3, "claude", "opus", "p1", 1, 2, 3, 4, 5, "zu viel"},
        json{"2025-03-05", 7.9, 5, "m", nullptr, "1", 2.5},
        json{"x", 1e30},
    })}});
    // Six entries go in; the object and the bare string drop out. The indexes below count the
    // surviving rows, so index 1 is the row with hour -3.
    ASSERT_EQ(zeilen.size(), 4u);
    EXPECT_EQ(zeilen[0].datum, "2025-03-04");
    EXPECT_EQ(zeilen[0].projekt, "");
    EXPECT_EQ(zeilen[1].stunde, 0u);
    EXPECT_EQ(zeilen[1].ki, "claude");
    // 1 + 2 + 3 + 4 = 10: input, output and both cache counts. The 5 requests stay out of the
    // total.
    EXPECT_DOUBLE_EQ(zeilen[1].summe(), 10);
    EXPECT_DOUBLE_EQ(zeilen[1].anfragen, 5);
    // The hour is cut, not rounded: 7.9 gives 7. A negative hour becomes 0, and 1e30 stops at the
    // largest uint64_t, since converting an out-of-range double directly is undefined in C++.
    // Readers of the hour must therefore expect values beyond 23.
    EXPECT_EQ(zeilen[2].stunde, 7u);
    EXPECT_EQ(zeilen[2].ki, "");
    EXPECT_DOUBLE_EQ(zeilen[2].input, 0);
    EXPECT_DOUBLE_EQ(zeilen[2].output, 2.5);
    EXPECT_EQ(zeilen[3].stunde, UINT64_MAX);
    for (const json& kaputt : {json(nullptr), json::array(), json{{"zeilen", "x"}}, json{{"fehler", "weg"}, {"zeilen", json::array()}}})
        EXPECT_TRUE(tokens::lies_zeilen(kaputt).empty());
}

// Going back 7 times 24 hours from this instant would land on Sunday 2026-03-22 at 23:30 CET and
// let the 1000 into last week's sum. Held in a pointer, the zone can be dropped before the last
// tzset.
TEST(TokenVerbrauch, WochenNachKalendertagenInBerlin) {
    auto tz = std::make_unique<Umgebung>("TZ", "Europe/Berlin");
    tzset();
    // Monday 2026-03-30 00:30 CEST, just after the 23-hour Sunday.
    auto jetzt = utc(2026, 3, 29, 22) + std::chrono::minutes(30);
    std::vector<TokenZeile> z{
        zeile("2026-03-30", "claude", 1),     // today, the week's Monday
        zeile("2026-03-29", "claude", 10),    // Sunday: last week
        zeile("2026-03-23", "codex", 100),    // last week's Monday, the same weekday as today
        zeile("2026-03-22", "codex", 1000),   // the Sunday before that: neither
    };
    auto v = tokens::verbrauch(z, jetzt);
    EXPECT_DOUBLE_EQ(v.heute, 1);
    EXPECT_DOUBLE_EQ(v.woche, 1);
    EXPECT_DOUBLE_EQ(v.vorwoche, 100);
    tz.reset();
    tzset();
}

// This week has no upper bound at today, so tomorrow's 10 counts: 1 + 10 + 100 = 111. Last week
// stops at the same weekday, Monday to Wednesday: 10000 + 100000 = 110000.
TEST_F(InUtc, VerbrauchMittwoch) {
    auto jetzt = utc(2025, 3, 5, 12);  // a Wednesday
    std::vector<TokenZeile> z{
        zeile("2025-03-05", "claude", 1),    // today, this week
        zeile("2025-03-06", "claude", 10),   // later: this week, not today
        zeile("2025-03-03", "codex", 100),   // Monday
        zeile("2025-03-02", "codex", 1000),  // Sunday before: nothing
        zeile("2025-02-24", "codex", 10000), // last week's Monday
        zeile("2025-02-26", "codex", 100000),// last week, same weekday
        zeile("2025-02-27", "codex", 1e6),   // beyond last week's span
        zeile("", "rtk", 1e7),
    };
    auto v = tokens::verbrauch(z, jetzt);
    EXPECT_DOUBLE_EQ(v.heute, 1);
    EXPECT_DOUBLE_EQ(v.woche, 111);
    EXPECT_DOUBLE_EQ(v.vorwoche, 110000);
    EXPECT_DOUBLE_EQ(v.pro_ki.at("claude").woche, 11);
    EXPECT_DOUBLE_EQ(v.pro_ki.at("rtk").woche, 0);  // entry exists all the same
}

// On a Monday last week's span shrinks to that one Monday. The 4 of Tuesday 2025-02-25 stays out,
// giving 2 and not 6.
TEST_F(InUtc, VerbrauchMontag) {
    auto v = tokens::verbrauch({zeile("2025-03-03", "a", 1), zeile("2025-02-24", "a", 2), zeile("2025-02-25", "a", 4)},
                               utc(2025, 3, 3, 9));
    EXPECT_DOUBLE_EQ(v.heute, 1);
    EXPECT_DOUBLE_EQ(v.woche, 1);
    EXPECT_DOUBLE_EQ(v.vorwoche, 2);
}

// The weekly figures read day totals: every row of a day and tool in one, in day order, then tool.
TEST(TokenTagessummen, JeTagUndKiInTagesfolge) {
    // This row adds up to 2 + 100 + 1000 + 10000 = 11102. With the 32 of the same day and tool it
    // makes the 11134 expected below.
    auto mit_cache = zeile("2025-03-04", "claude", 2);
    mit_cache.output = 100;
    mit_cache.cache_schreiben = 1000;
    mit_cache.cache_lesen = 10000;
    mit_cache.anfragen = 5;  // no tokens
    auto t = tokens::tagessummen({zeile("2025-03-05", "codex", 1), mit_cache, zeile("2025-03-05", "claude", 4), zeile("2025-03-05", "codex", 8),
                                  zeile("", "rtk", 16), zeile("2025-03-04", "claude", 32)});
    // The empty date sorts before each real one and keeps its own entry. The two codex rows merge
    // to 1 + 8 = 9 although a claude row stands between them.
    struct Erwartet {
        const char *datum, *ki;
        double summe;
    } erwartet[] = {{"", "rtk", 16}, {"2025-03-04", "claude", 11134}, {"2025-03-05", "claude", 4}, {"2025-03-05", "codex", 9}};
    // This must stop the test on a mismatch: the loop runs to t.size() and would otherwise index
    // past the end of erwartet.
    ASSERT_EQ(t.size(), std::size(erwartet));
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].datum, erwartet[i].datum) << i;
        EXPECT_EQ(t[i].ki, erwartet[i].ki) << i;
        EXPECT_DOUBLE_EQ(t[i].summe, erwartet[i].summe) << i;
    }
    EXPECT_TRUE(tokens::tagessummen({}).empty());
}

// A warning appears from a share of 0.8 on, that value included: claude's 80 of 100 today is
// enough. Shares are not capped, so codex reaches 200 / 100 = 2.0. Limits that are text, zero,
// negative or no object add no warning, nor does a tool without usage.
TEST(TokenLimits, Warnungen) {
    TokenVerbrauch v;
    v.pro_ki["claude"] = {80, 100};
    v.pro_ki["codex"] = {200, 400};
    json e{{"limits", {
        {"codex", {{"tag", 100}, {"woche", 400}}},
        {"claude", {{"tag", 100}, {"woche", 100}}},
        {"gemini", {{"tag", 1}}},
        {"kaputt", {{"tag", "100"}, {"woche", 0}}},
        {"negativ", {{"tag", -5}}},
        {"kein_objekt", 5},
    }}};
    auto w = tokens::limit_warnungen(e, v);
    ASSERT_EQ(w.size(), 4u);
    // claude comes first although the settings name codex first, because nlohmann::json keeps
    // object keys sorted. Within a tool the daily limit precedes the weekly one.
    EXPECT_EQ(w[0].ki, "claude");
    EXPECT_EQ(w[0].art, "Tageslimit");
    EXPECT_DOUBLE_EQ(w[0].anteil, 0.8);
    EXPECT_EQ(w[1].art, "Wochenlimit");
    EXPECT_EQ(w[2].ki, "codex");
    EXPECT_DOUBLE_EQ(w[2].anteil, 2.0);
    EXPECT_EQ(w[3].art, "Wochenlimit");
    EXPECT_TRUE(tokens::limit_warnungen(json::array(), v).empty());
}

// Prices are per million tokens, so the row's input costs exactly the price given. The longest key
// that begins the model name wins: claude-3-5 at 3 USD beats claude-3 at 1. With no usable rate
// 0.86 applies, so 3 * 0.86 = 2.58; with 0.9 it is 2.7.
TEST(TokenKosten, Preise) {
    TokenZeile z;
    z.modell = "claude-3-5-sonnet";
    z.input = 1000000;
    json preise{{"claude-3", {{"input", 1}}}, {"claude-3-5", {{"input", 3}, {"waehrung", "USD"}}}};
    struct Fall {
        const char* name;
        json einstellungen;
        std::string modell;
        std::optional<double> kosten;
    } faelle[] = {
        {"USD ohne Kurs", {{"preise", preise}}, "claude-3-5-sonnet", 2.58},
        {"USD mit Kurs", {{"preise", preise}, {"usdZuEur", 0.9}}, "claude-3-5-sonnet", 2.7},
        {"Kurs 0", {{"preise", preise}, {"usdZuEur", 0}}, "claude-3-5-sonnet", 2.58},
        {"Kurs als Text", {{"preise", preise}, {"usdZuEur", "0.9"}}, "claude-3-5-sonnet", 2.58},
        {"kürzerer Schlüssel", {{"preise", preise}}, "claude-3-opus", 1.0},
        {"Groß-C", {{"preise", preise}}, "Claude-3-5-sonnet", std::nullopt},
        {"leerer Schlüssel", {{"preise", {{"", {{"input", 2}}}}}}, "was-auch-immer", 2.0},
        {"kein Objekt", {{"preise", {{"claude", 5}}}}, "claude-x", 0.0},
        {"usd klein", {{"preise", {{"c", {{"input", 1}, {"waehrung", "usd"}}}}}}, "c", 1.0},
        {"keine Preise", json::object(), "claude", std::nullopt},
    };
    for (const auto& f : faelle) {
        z.modell = f.modell;
        auto k = tokens::kosten(z, f.einstellungen);
        // No matching key gives no value, while a matching key whose entry is no object gives a
        // cost of 0. The check has to come before k and f.kosten are dereferenced.
        ASSERT_EQ(k.has_value(), f.kosten.has_value()) << f.name;
        if (k) EXPECT_NEAR(*k, *f.kosten, 1e-9) << f.name;
    }
}

namespace {

struct InBerlin : ::testing::Test {
    Umgebung tz{"TZ", "Europe/Berlin"};
    void SetUp() override { tzset(); }
    void TearDown() override { tzset(); }
};

}

// The week bounds are counted in calendar days: 24-hour steps back from these two instants cross
// a daylight-saving change and would land a day off.
TEST_F(InBerlin, WochengrenzenUeberDieZeitumstellung) {
    // vor_anfang and vor_ende both belong to last week's span. From a Sunday it covers seven days;
    // from a Monday both name the same day.
    struct Fall {
        std::chrono::system_clock::time_point jetzt;
        const char *heute, *montag, *vor_anfang, *vor_ende;
    } faelle[] = {
        // Sunday 2025-10-26 23:30 CET (the clocks went back that night).
        {utc(2025, 10, 26, 22) + std::chrono::minutes(30), "2025-10-26", "2025-10-20", "2025-10-13", "2025-10-19"},
        // Monday 2025-03-31 00:30 CEST (the clocks went forward the day before).
        {utc(2025, 3, 30, 22) + std::chrono::minutes(30), "2025-03-31", "2025-03-31", "2025-03-24", "2025-03-24"},
    };
    for (const auto& f : faelle) {
        // Six 24-hour steps back from the October instant reach 2025-10-21 00:30 CEST, a Tuesday,
        // instead of Monday the 20th. Turning the instant into a local day first keeps the clock
        // change out of the count.
        auto g = tokens::wochengrenzen(tokens::lokaler_tag(f.jetzt));
        EXPECT_EQ(g.heute, f.heute);
        EXPECT_EQ(g.montag, f.montag);
        EXPECT_EQ(g.vor_anfang, f.vor_anfang);
        EXPECT_EQ(g.vor_ende, f.vor_ende);
        // A record on each bound counts where the bound says.
        auto v = tokens::verbrauch({zeile(f.montag, "claude", 1), zeile(f.vor_anfang, "claude", 10), zeile(f.vor_ende, "claude", 100)}, f.jetzt);
        // The different amounts show which row went astray: 1 belongs to this week, 10 + 100 to
        // last week. In the Monday case the last two rows share a day and still add up to 110.
        EXPECT_DOUBLE_EQ(v.woche, 1);
        EXPECT_DOUBLE_EQ(v.vorwoche, 110);
    }
}
