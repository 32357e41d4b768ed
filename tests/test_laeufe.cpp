// The Läufe page's rules: the duration text, when a load is due, and what a run shows.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "seiten/laeufe.h"
#include "sprache_gesetzt.h"

using namespace seiten::laeufe;
using nlohmann::json;

// 3725 splits into 3600 + 2 * 60 + 5. Fractions are cut, not rounded, and NaN counts as 0. The
// sign stands once, before the hours, even when these are 0. Values beyond int64_t stop at its
// limits; the negative limit is one larger in size, hence 8 seconds instead of 7.
TEST(Laeufe, FormatiereDauer) {
    SpracheGesetzt deutsch(Sprache::De);
    struct Fall {
        double sekunden;
        const char* text;
    } faelle[] = {
        {3725, "1 Std. 2 Min. 5 Sek."},
        {59.9, "0 Std. 0 Min. 59 Sek."},
        {0, "0 Std. 0 Min. 0 Sek."},
        {NAN, "0 Std. 0 Min. 0 Sek."},
        {-3725, "-1 Std. 2 Min. 5 Sek."},
        {-59, "-0 Std. 0 Min. 59 Sek."},
        {INFINITY, "2562047788015215 Std. 30 Min. 7 Sek."},
        {1e300, "2562047788015215 Std. 30 Min. 7 Sek."},
        {-INFINITY, "-2562047788015215 Std. 30 Min. 8 Sek."},
    };
    for (const auto& f : faelle) EXPECT_EQ(formatiere_dauer(f.sekunden), f.text) << f.sekunden;
    SpracheGesetzt englisch(Sprache::En);
    EXPECT_EQ(formatiere_dauer(3725), "1 h 2 min 5 s");
}

TEST(Laeufe, LadenFaellig) {
    using namespace std::chrono;
    // Times are passed in and built from one fixed point, so the test never waits.
    auto t0 = steady_clock::now();
    LaeufeZustand z;
    // A state that has not loaded yet is due at once.
    EXPECT_TRUE(laden_faellig(z, t0));
    z.geladen_um = t0;
    EXPECT_FALSE(laden_faellig(z, t0 + seconds(15)));  // exactly 15 s is not yet due
    EXPECT_TRUE(laden_faellig(z, t0 + seconds(15) + milliseconds(1)));
    // Pausing wins over any elapsed time.
    z.pausiert = true;
    EXPECT_FALSE(laden_faellig(z, t0 + hours(1)));
}

// Only a positive whole number is shown as a PID; other values, or a run that is no object, give
// empty text.
TEST(Laeufe, LaufFelder) {
    SpracheGesetzt deutsch(Sprache::De);
    struct Fall {
        json pid;
        const char* text;
    } faelle[] = {{0, ""}, {-4, ""}, {1.5, ""}, {"12", ""}, {4242, " · PID 4242"}, {nullptr, ""}};
    for (const auto& f : faelle) EXPECT_EQ(pid_text(json{{"pid", f.pid}}), f.text) << f.pid;
    EXPECT_EQ(pid_text(json::array()), "");
    EXPECT_EQ(art_name("prozess"), "Prozess");
    EXPECT_EQ(art_name("auftrag"), "Auftrag");
    EXPECT_EQ(art_name("log"), "Log");
    EXPECT_EQ(art_name(""), "Log");
    // Entries that are not strings are dropped and the rest keep their order; if "zeilen" is no
    // array, there are no lines.
    EXPECT_EQ(logzeilen(json{{"zeilen", {"a", 3, "b"}}}), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(logzeilen(json{{"zeilen", "a"}}).empty());
}
