// What is read from the token rows when they arrive, off the UI thread, so that a frame after new
// token data does no pass over them: the day totals behind the Übersicht's week figures and each
// project's sums behind its Tokens tab.
#include <chrono>
#include <ctime>

#include <gtest/gtest.h>

#include "hilfen.h"
#include "seiten/projekte_regeln.h"
#include "seiten/uebersicht.h"
#include "tokens.h"

using nlohmann::json;

namespace {

std::chrono::system_clock::time_point mittag(int j, int m, int t) {
    std::tm tm{};
    tm.tm_year = j - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = t;
    tm.tm_hour = 12;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

json zeile(const char* datum, const char* ki, const char* projekt, double input, double cache = 0) {
    return json::array({datum, 9, ki, "m", projekt, input, 0, 0, cache, 1});
}

}

// The week's figures from the day totals: today, Monday on, last week's same span, and the chart's
// seven days per tool, as the rows give them.
TEST(TokenAbleitung, WochenwerteAusDenTagessummen) {
    Umgebung tz("TZ", "UTC");
    tzset();
    auto jetzt = mittag(2025, 3, 5);  // a Wednesday
    auto t = seiten::projekte::leite_tokens_ab(json{{"zeilen", json::array({
        zeile("2025-03-05", "claude", "p1", 1), zeile("2025-03-05", "claude", "p2", 2, 4),  // today
        zeile("2025-03-03", "codex", "p1", 10),                                          // Monday
        zeile("2025-02-26", "codex", "p1", 100),                                         // last week, same weekday
        zeile("2025-02-28", "antigravity", "p1", 1000),                                  // in the chart, not the week
        zeile("2025-03-06", "claude", "p1", 10000),                                      // tomorrow: the week only
        zeile("2025-03-04", "rtk", "p1", 100000),                                        // no column
    })}});
    ASSERT_TRUE(t);
    seiten::projekte::Abgeleitet a;
    a.token = t.get();
    a.tokens = 7;
    auto tage = seiten::uebersicht::letzte_sieben_tage(jetzt);
    const auto& w = seiten::uebersicht::wochenwerte(a, tage, jetzt);
    ASSERT_TRUE(w.verbrauch);
    EXPECT_DOUBLE_EQ(w.verbrauch->heute, 7);
    EXPECT_DOUBLE_EQ(w.verbrauch->woche, 100000 + 10000 + 10 + 7);
    EXPECT_DOUBLE_EQ(w.verbrauch->vorwoche, 100);
    EXPECT_DOUBLE_EQ(w.verbrauch->pro_ki.at("claude").heute, 7);
    EXPECT_DOUBLE_EQ(w.verbrauch->pro_ki.at("antigravity").woche, 0);
    // 2025-02-27 … 2025-03-05: claude, codex, antigravity per day.
    seiten::uebersicht::TagesWerte erwartet{};
    erwartet[1][2] = 1000;
    erwartet[4][1] = 10;
    erwartet[6][0] = 7;
    EXPECT_EQ(w.werte, erwartet);
    tzset();
}

// Each project's Tokens tab, read for every project at once, equals the rows of that project alone.
TEST(TokenAbleitung, TokensReiterJeProjekt) {
    json zeilen = json::array({zeile("2025-03-05", "codex", "p1", 1), zeile("2025-03-05", "claude", "p1", 2, 3),
                               zeile("2025-03-04", "codex", "p1", 4), zeile("2025-03-04", "codex", "~ohne", 8), zeile("2025-03-04", "", "", 16)});
    auto t = seiten::projekte::leite_tokens_ab(json{{"zeilen", zeilen}});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->pro_ki.size(), 3u);
    for (const char* projekt : {"p1", "~ohne", ""}) {
        auto einzeln = seiten::projekte::token_summen_pro_ki(t->zeilen, projekt);
        const auto& alle = t->pro_ki.at(projekt);
        ASSERT_EQ(alle.size(), einzeln.size()) << projekt;
        for (size_t i = 0; i < alle.size(); ++i) {
            EXPECT_EQ(alle[i].ki, einzeln[i].ki) << projekt;
            EXPECT_DOUBLE_EQ(alle[i].input, einzeln[i].input) << projekt;
            EXPECT_DOUBLE_EQ(alle[i].cache_lesen, einzeln[i].cache_lesen) << projekt;
        }
    }
    // In the order the tools first occur.
    EXPECT_EQ(t->pro_ki.at("p1")[0].ki, "codex");
    EXPECT_DOUBLE_EQ(t->pro_ki.at("p1")[0].input, 5);
    EXPECT_EQ(t->pro_ki.at("p1")[1].ki, "claude");
    EXPECT_EQ(t->tage.size(), 4u);
    // A failed load's error object has no rows to read.
    EXPECT_FALSE(seiten::projekte::leite_tokens_ab(json{{"fehler", "weg"}, {"zeilen", json::array()}}));
}
