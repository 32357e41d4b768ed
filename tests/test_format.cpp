/*
 * Checks the functions that turn numbers, dates, time spans and due days into display text, and
 * the reading of typed numbers. Most tests walk a table of inputs and expected strings, with the
 * input printed on failure. Two pieces of global state matter: the language, set for a scope by
 * SpracheGesetzt, and the time zone, set by the Berlin fixture. Tests whose result depends on
 * local time must use that fixture, or they would follow the zone of the machine. Unreadable dates
 * are expected to give an en dash rather than an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "format.h"
#include "hilfen.h"
#include "sprache.h"
#include "sprache_gesetzt.h"

namespace {

using namespace std::chrono;

// The trailing underscore is needed because <cmath> defines NAN as a macro.
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Local time is Europe/Berlin for the test; the C library only rereads TZ on tzset().
class Berlin : public testing::Test {
protected:
    void SetUp() override {
        // The variable has to be set before tzset(), which copies the zone from the environment.
        tz_.emplace("TZ", "Europe/Berlin");
        tzset();
    }
    void TearDown() override {
        // The Umgebung must end before tzset() runs; the other way round the C library would keep
        // Berlin for the tests that follow.
        tz_.reset();
        tzset();
    }
    // Optional so that TearDown can end it by hand. A plain member would live until the fixture is
    // destroyed, which is after the last tzset().
    std::optional<Umgebung> tz_;
};

system_clock::time_point utc(int j, unsigned m, unsigned t, int h = 0, int min = 0, int s = 0) {
    // Plain calendar arithmetic in UTC, untouched by TZ, so expected instants do not depend on the
    // zone rules under test.
    return sys_days{year{j} / month{m} / day{t}} + hours{h} + minutes{min} + seconds{s};
}

}  // namespace

TEST(Format, Ganzzahl) {
    // Halves round away from zero (2.5 gives 3, -2.5 gives -3), and grouping follows the rounding,
    // so -999.5 becomes "-1.000". A value that rounds to zero loses its sign.
    const std::pair<double, const char*> faelle[] = {
        {1234567.5, "1.234.568"}, {-1234.4, "-1.234"}, {999, "999"}, {-0.4, "0"}, {2.5, "3"},
        {-2.5, "-3"}, {-999.5, "-1.000"}, {1000, "1.000"}, {100000, "100.000"}, {0, "0"},
        {12345678901.0, "12.345.678.901"},
        // Beyond 64 bits the value saturates; NaN has no value at all.
        {NAN_, "0"}, {1e300, "9.223.372.036.854.775.807"}, {INF, "9.223.372.036.854.775.807"},
        {-INF, "-9.223.372.036.854.775.808"}, {-9223372036854775808.0, "-9.223.372.036.854.775.808"},
    };
    for (const auto& [x, erwartet] : faelle) EXPECT_EQ(format::ganzzahl(x), erwartet) << x;
}

TEST(Format, Dezimal) {
    struct Fall {
        double x;
        unsigned n;
        const char* erwartet;
    };
    // Two differences from ganzzahl: there are no thousands dots, so 1234567.891 gives
    // "1234567,89", and 2.5 without decimals gives "2" instead of "3".
    const Fall faelle[] = {
        {1234.56, 1, "1234,6"}, {0.5, 2, "0,50"}, {1234567.891, 2, "1234567,89"},
        // Ties go to even on the exact binary value; 2.675 lies just below its half.
        {0.125, 2, "0,12"}, {0.375, 2, "0,38"}, {2.675, 2, "2,67"}, {2.5, 0, "2"}, {3.5, 0, "4"},
        // A negative value keeps its sign even when it rounds to zero.
        {-0.04, 1, "-0,0"}, {-1.25, 1, "-1,2"},
        {NAN_, 2, "NaN"}, {INF, 1, "inf"}, {-INF, 1, "-inf"},
        {1e20, 0, "100000000000000000000"},
    };
    for (const Fall& f : faelle) EXPECT_EQ(format::dezimal(f.x, f.n), f.erwartet) << f.x << " " << f.n;
    // The largest finite value has 309 integer digits.
    EXPECT_EQ(format::dezimal(std::numeric_limits<double>::max(), 1).substr(0, 6), "179769");
    // One sign, 309 digits, the comma and one decimal make 312 characters, so a small fixed buffer
    // would not do.
    EXPECT_EQ(format::dezimal(-std::numeric_limits<double>::max(), 1).size(), 1 + 309 + 2u);
    // More than 65535 decimals are capped instead of growing without bound.
    std::string viele = format::dezimal(1.0, 70000);
    // "1," and 65535 zeros: 65537 characters although 70000 decimals were asked for.
    EXPECT_EQ(viele.size(), 2 + 65535u);
    EXPECT_EQ(viele.substr(0, 4), "1,00");
}

TEST(Format, KurzInAllenSprachen) {
    struct Fall {
        double x;
        const char* de;
        const char* en;
        const char* pl;
    };
    // The magnitude decides the unit, so -12345 is shortened like 12345. Thousands are shown whole
    // and grouped (999999 gives "1.000 Tsd."), while millions and above have one decimal and no
    // grouping, so 999999999.9 gives "1000,0 Mio.". Only the unit changes with the language; dot
    // and comma stay the same.
    const Fall faelle[] = {
        {9999, "9.999", "9.999", "9.999"},
        {12345, "12 Tsd.", "12 K", "12 tys."},
        {-12345, "-12 Tsd.", "-12 K", "-12 tys."},
        {10000, "10 Tsd.", "10 K", "10 tys."},
        // The threshold is tested before rounding.
        {9999.6, "10.000", "10.000", "10.000"},
        {999999, "1.000 Tsd.", "1.000 K", "1.000 tys."},
        {1500000, "1,5 Mio.", "1,5 M", "1,5 mln"},
        {999999999.9, "1000,0 Mio.", "1000,0 M", "1000,0 mln"},
        {-2.5e9, "-2,5 Mrd.", "-2,5 B", "-2,5 mld"},
        {NAN_, "0", "0", "0"},
        {INF, "inf Mrd.", "inf B", "inf mld"},
    };
    for (const Fall& f : faelle) {
        const std::pair<Sprache, const char*> sprachen[] = {{Sprache::De, f.de}, {Sprache::En, f.en}, {Sprache::Pl, f.pl}};
        for (const auto& [s, erwartet] : sprachen) {
            // Lives for one pass of the loop, so the setting ends before the next language is
            // chosen.
            SpracheGesetzt gesetzt(s);
            EXPECT_EQ(format::kurz(f.x), erwartet) << f.x << " in " << sprache::code(s);
        }
    }
}

TEST_F(Berlin, DatumUndZeitpunkt) {
    // A bare date is passed through without any zone shift, while a timestamp is converted first:
    // 00:30 at +02:00 on the 8th is 22:30 UTC, so 23:30 in Berlin on the 7th.
    const std::pair<const char*, const char*> datum[] = {
        {"2025-03-07", "07.03.2025"},
        {"2024-02-29", "29.02.2024"},
        // The local date, one hour ahead of UTC in March.
        {"2025-03-07T23:30:00Z", "08.03.2025"},
        {"2025-03-07T23:30:00+00:00", "08.03.2025"},
        {"2025-03-08T00:30:00+02:00", "07.03.2025"},
        {"gestern", "\u2013"},
        {"", "\u2013"},
    };
    for (const auto& [text, erwartet] : datum) EXPECT_EQ(format::datum(text), erwartet) << text;

    // Offsets are subtracted to reach UTC: 14:45 at +05:30 and 04:15 at -05:00 are both 09:15 UTC,
    // hence 10:15 in Berlin. Fractions are cut, not rounded up. Second 60 is accepted but counts
    // as 59, so the leap second shows 00:59 and not 01:00. A bare date has no time to show and
    // gives the dash.
    const std::pair<const char*, const char*> zeitpunkt[] = {
        {"2025-07-01T22:05:00Z", "02.07.2025, 00:05"},
        {"2025-03-07T09:15:00Z", "07.03.2025, 10:15"},
        {"2025-03-07T10:15:00+01:00", "07.03.2025, 10:15"},
        {"2025-03-07T04:15:00-05:00", "07.03.2025, 10:15"},
        {"2025-03-07T14:45:00+05:30", "07.03.2025, 10:15"},
        {"2025-03-07t09:15:00z", "07.03.2025, 10:15"},
        {"2025-03-07 09:15:00Z", "07.03.2025, 10:15"},
        {"2025-03-07T09:15:59.999999999999Z", "07.03.2025, 10:15"},
        {"2025-03-07T09:15:00.5-00:00", "07.03.2025, 10:15"},
        {"2016-12-31T23:59:60Z", "01.01.2017, 00:59"},
        {"2025-12-31T23:00:00Z", "01.01.2026, 00:00"},
        {"2025-07-01", "\u2013"},
        {"", "\u2013"},
    };
    for (const auto& [text, erwartet] : zeitpunkt) EXPECT_EQ(format::zeitpunkt(text), erwartet) << text;
}

// The offset comes from the zone's rules for the year of the instant.
TEST_F(Berlin, Sommerzeit) {
    // Both changes happen at 01:00 UTC. In spring one second leads from 01:59 to 03:00; in autumn
    // it leads from 02:59 back to 02:00, so the same local time occurs twice.
    const std::pair<const char*, const char*> faelle[] = {
        {"2025-03-30T00:59:59Z", "30.03.2025, 01:59"},
        {"2025-03-30T01:00:00Z", "30.03.2025, 03:00"},
        {"2025-10-26T00:59:59Z", "26.10.2025, 02:59"},
        {"2025-10-26T01:00:00Z", "26.10.2025, 02:00"},
        // No summer time in 1979, but in 1980.
        {"1979-07-01T12:00:00Z", "01.07.1979, 13:00"},
        {"1980-07-01T12:00:00Z", "01.07.1980, 14:00"},
        // Until 1995 summer time ended in September.
        {"1995-10-01T12:00:00Z", "01.10.1995, 13:00"},
        {"1996-10-01T12:00:00Z", "01.10.1996, 14:00"},
    };
    for (const auto& [text, erwartet] : faelle) EXPECT_EQ(format::zeitpunkt(text), erwartet) << text;
    // Local midnight is 22:00 UTC in summer and 23:00 UTC in winter; the pairs sit one second
    // before it and exactly on it.
    EXPECT_EQ(format::iso_datum(utc(2025, 7, 1, 21, 59, 59)), "2025-07-01");
    EXPECT_EQ(format::iso_datum(utc(2025, 7, 1, 22)), "2025-07-02");
    EXPECT_EQ(format::iso_datum(utc(2025, 3, 7, 22, 59, 59)), "2025-03-07");
    EXPECT_EQ(format::iso_datum(utc(2025, 3, 7, 23)), "2025-03-08");
}

TEST_F(Berlin, KalendertageUeberDieZeitumstellung) {
    struct Fall {
        system_clock::time_point zeit;
        int tage;
        const char* datum;
    };
    // The shift counts calendar days, not blocks of 24 hours. In the first row 24 hours earlier
    // would be 23:30 on 28 March, yet the day before is the 29th. In the third row 24 hours
    // earlier would be 00:30 on 25 October, still the same date.
    const Fall faelle[] = {
        {utc(2026, 3, 29, 22, 30), -1, "2026-03-29"},   // Monday 00:30 after the 23-hour Sunday
        {utc(2026, 3, 29, 22, 30), -7, "2026-03-23"},
        {utc(2026, 10, 25, 22, 30), -1, "2026-10-24"},  // Sunday 23:30 of the 25-hour day
        {utc(2026, 10, 25, 22, 30), 0, "2026-10-25"},
        {utc(2026, 10, 25, 22, 30), 1, "2026-10-26"},
        {utc(2024, 2, 29, 12), 365, "2025-02-28"},
        {utc(2026, 1, 1, 12), -1, "2025-12-31"},
    };
    for (auto& f : faelle) EXPECT_EQ(format::iso_datum_versetzt(f.zeit, f.tage), f.datum) << f.datum;
}

TEST_F(Berlin, StrengesLesen) {
    // Texts a lenient reader might let through. Second 61 is refused although 60 is accepted, and
    // the days are checked against the month and the leap year.
    const char* falsch[] = {
        "2025-13-01T00:00:00Z", "2025-00-01T00:00:00Z", "2025-02-29T00:00:00Z", "2025-04-31T00:00:00Z",
        "2025-03-00T00:00:00Z", "2025-03-07T24:00:00Z", "2025-03-07T23:60:00Z", "2025-03-07T23:59:61Z",
        "2025-03-07T10:15:00",            // no offset
        "2025-03-07T10:15Z",              // no seconds
        "2025-03-07T10:15:00.Z",          // empty fraction
        "2025-03-07T10:15:00,5Z",         // comma fraction
        "2025-03-07T10:15:00Z ",          // trailing space
        " 2025-03-07T10:15:00Z",          // leading space
        "2025-03-07T10:15:00+01:00x",     // trailing junk
        "2025-03-07T10:15:00+01",         // short offset
        "2025-03-07T10:15:00+0100",       // offset without colon
        "2025-03-07T10:15:00+24:00", "2025-03-07T10:15:00+01:60",
        "2025-03-07X10:15:00Z", "25-03-07T10:15:00Z", "2025-3-7T10:15:00Z", "+2025-03-07T10:15:00Z",
        "2025-03-07T1a:15:00Z", "2025-03-07T10:15:00ZZ",
    };
    // The three functions must agree on what is unreadable. vor_wann is called without a reference
    // time here, as the dash must not depend on the clock.
    for (const char* text : falsch) {
        EXPECT_EQ(format::zeitpunkt(text), "\u2013") << text;
        EXPECT_EQ(format::datum(text), "\u2013") << text;
        EXPECT_EQ(format::vor_wann(text), "\u2013") << text;
    }
    // A list of its own because datum also takes bare dates, which must be read just as strictly.
    const char* falsche_daten[] = {"2025-02-29", "2025-3-7", "2025-03-07 ", "2025-03-07x", "20250307", "2025/03/07", ""};
    for (const char* text : falsche_daten) EXPECT_EQ(format::datum(text), "\u2013") << text;
}

TEST_F(Berlin, VorWann) {
    // instant and text have to name the same moment, since the table adds its spans to the one and
    // passes the other.
    const auto instant = utc(2025, 3, 7, 9, 15);
    const char* text = "2025-03-07T09:15:00Z";
    struct Fall {
        system_clock::duration spaeter;
        const char* de;
        const char* en;
        const char* pl;
    };
    // Units are cut, not rounded: 3599 s is 59 minutes and 86399 s is 23 hours. From 604800 s,
    // seven full days, the plain date is shown, the same in each language. A moment in the future
    // gives "gerade eben" however far away it is.
    const Fall faelle[] = {
        {-seconds{30}, "gerade eben", "just now", "przed chwilą"},
        {-hours{24 * 400}, "gerade eben", "just now", "przed chwilą"},
        {seconds{59}, "gerade eben", "just now", "przed chwilą"},
        {seconds{60}, "vor 1 Min.", "1m ago", "1 min temu"},
        {minutes{5}, "vor 5 Min.", "5m ago", "5 min temu"},
        {seconds{3599}, "vor 59 Min.", "59m ago", "59 min temu"},
        {seconds{3600}, "vor 1 Std.", "1h ago", "1 godz. temu"},
        {seconds{86399}, "vor 23 Std.", "23h ago", "23 godz. temu"},
        // "gestern" is 24 to 48 hours, not the calendar day before.
        {seconds{86400}, "gestern", "yesterday", "wczoraj"},
        {seconds{172799}, "gestern", "yesterday", "wczoraj"},
        {seconds{172800}, "vor 2 Tagen", "2 days ago", "2 dni temu"},
        {seconds{604799}, "vor 6 Tagen", "6 days ago", "6 dni temu"},
        {seconds{604800}, "07.03.2025", "07.03.2025", "07.03.2025"},
    };
    for (const Fall& f : faelle) {
        const std::pair<Sprache, const char*> sprachen[] = {{Sprache::De, f.de}, {Sprache::En, f.en}, {Sprache::Pl, f.pl}};
        for (const auto& [s, erwartet] : sprachen) {
            SpracheGesetzt gesetzt(s);
            EXPECT_EQ(format::vor_wann(text, instant + f.spaeter), erwartet)
                << duration_cast<seconds>(f.spaeter).count() << " s in " << sprache::code(s);
        }
    }
    // The settings made in the loop have ended, so German has to be chosen again.
    SpracheGesetzt de(Sprache::De);
    // Whole seconds truncated toward zero: 59.5 s is still under a minute, in both directions.
    EXPECT_EQ(format::vor_wann("2025-03-07T09:15:00.5Z", instant + seconds{60}), "gerade eben");
    // The text lies half a second after instant, so 60500 ms make exactly 60 s.
    EXPECT_EQ(format::vor_wann("2025-03-07T09:15:00.5Z", instant + milliseconds{60500}), "vor 1 Min.");
    EXPECT_EQ(format::vor_wann(text, instant + milliseconds{59999}), "gerade eben");
    // Years far from now neither overflow nor fail.
    EXPECT_EQ(format::vor_wann("9999-12-31T23:59:59Z", instant), "gerade eben");
    // A 64-bit count of nanoseconds covers about 292 years either way, so a span of some two
    // thousand years needs a coarser unit. Noon keeps the zone offset from moving the day.
    EXPECT_EQ(format::vor_wann("0001-01-01T12:00:00Z", instant), "01.01.0001");
    EXPECT_EQ(format::vor_wann("", instant), "\u2013");
}

TEST(Format, Faelligkeit) {
    // One day has its own wording in both directions. The smallest int64_t cannot be negated
    // within its type, as 9223372036854775808 is one more than the maximum, so the number of days
    // has to be formed without that negation.
    const std::pair<int64_t, const char*> faelle[] = {
        {0, "heute"}, {1, "morgen"}, {2, "in 2 Tagen"}, {400, "in 400 Tagen"},
        {-1, "seit 1 Tag überfällig"}, {-2, "seit 2 Tagen überfällig"},
        {std::numeric_limits<int64_t>::min(), "seit 9223372036854775808 Tagen überfällig"},
    };
    for (const auto& [n, erwartet] : faelle) EXPECT_EQ(format::faelligkeit(n), erwartet) << n;
    // The caller translates the filled-in text; the table must know each form.
    const std::pair<int64_t, const char*> englisch[] = {
        {0, "today"}, {1, "tomorrow"}, {3, "in 3 days"}, {-1, "1 day overdue"}, {-4, "4 days overdue"},
    };
    // Set only now, as the loop above checks the German text that faelligkeit itself returns. Here
    // that finished text, number included, goes through uebersetze.
    SpracheGesetzt en(Sprache::En);
    for (const auto& [n, erwartet] : englisch) EXPECT_EQ(sprache::uebersetze(format::faelligkeit(n)), erwartet) << n;
}

TEST(Format, OhnePunkte) {
    // Dots are removed wherever they stand, without a check that they group thousands.
    EXPECT_EQ(format::ohne_punkte("1.234.567"), "1234567");
    EXPECT_EQ(format::ohne_punkte("a.b.."), "ab");
    // Because the dots go first, "0.5" is read as 05 and gives 5. Surrounding blanks are trimmed,
    // including the no-break and the ideographic space, and one plus sign is allowed. The rest
    // must be a number from start to end, finite and above zero: "12abc", "1e400", "inf" and "0"
    // give no value, and neither does a decimal comma.
    const std::pair<const char*, std::optional<double>> faelle[] = {
        {"1.500.000", 1.5e6}, {" 2e6 ", 2e6}, {"+5", 5.0}, {"0.5", 5.0}, {"\u00A012\u3000", 12.0},
        {"0", std::nullopt}, {"-5", std::nullopt}, {"1,5", std::nullopt}, {"", std::nullopt},
        {"  ", std::nullopt}, {"abc", std::nullopt}, {"12abc", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"1e400", std::nullopt}, {"++5", std::nullopt}, {"+-5", std::nullopt},
    };
    for (const auto& [text, erwartet] : faelle) EXPECT_EQ(format::zahl_ohne_punkte(text), erwartet) << text;
}
