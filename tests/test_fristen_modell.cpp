// The deadline rules with today fixed: month ends, leap days, the bounded roll, status and
// reminder, the page order ("Z…" before "Ä…") and the fixed costs.
#include <gtest/gtest.h>

#include "fristen_modell.h"

using namespace fristen_modell;
using nlohmann::json;

// Month steps keep the start day and cut it only where the target month is shorter: 2024-01-31
// plus 1 gives 02-29, plus 2 gives 03-31 again. A time after the date is dropped. An impossible
// day, unreadable text or a step count too large to add gives nullopt rather than a wrapped date.
// The year 1000 is no leap year, hence 1000-02-28, and a year beyond 9999 simply grows to five
// digits.
TEST(FristRegeln, PlusMonate) {
    struct Fall {
        const char* datum;
        int64_t n;
        std::optional<std::string> erwartet;
    } faelle[] = {
        {"2024-01-31", 1, "2024-02-29"}, {"2024-01-31", 2, "2024-03-31"}, {"2025-01-31", 1, "2025-02-28"},
        {"2024-02-29", 12, "2025-02-28"}, {"2024-02-29", 48, "2028-02-29"}, {"2025-03-15", -3, "2024-12-15"},
        {"2025-03-15T10:00", 1, "2025-04-15"}, {"2025-02-30", 1, std::nullopt}, {"kaputt", 1, std::nullopt},
        {"2025-01-01", INT64_MAX, std::nullopt}, {"0999-12-31", 2, "1000-02-28"}, {"0005-03-01", 0, "0005-03-01"},
        {"9999-12-15", 1, "10000-01-15"},
    };
    for (const auto& f : faelle) EXPECT_EQ(plus_monate(f.datum, f.n), f.erwartet) << f.datum << " + " << f.n;
}

// Only a positive whole number in "monate" makes a date repeat; 1.0 counts as 1, while text,
// fractions and negatives leave it one-off, so it stays put and turns overdue. A missing, null or
// text "erinnerung" falls back to seven days: 7 is "bald", 8 is "spaeter". An unreadable date
// yields 0 days and "bald". With "2026-03-01x" the day count still gives -9, but the date does not
// roll.
TEST(FristRegeln, NaechsterTerminUndStand) {
    struct Fall {
        const char* name;
        json frist;
        const char* heute;
        std::string datum;
        int64_t tage;
        std::string status;
    } faelle[] = {
        {"Monatsende kommt zurück", {{"datum", "2025-01-31"}, {"monate", 1}}, "2025-03-10", "2025-03-31", 21, "spaeter"},
        {"Schalttag jährlich", {{"datum", "2024-02-29"}, {"monate", 12}}, "2025-03-01", "2026-02-28", 364, "spaeter"},
        {"künftig bleibt", {{"datum", "2026-04-01"}, {"monate", 1}}, "2026-03-10", "2026-04-01", 22, "spaeter"},
        {"einmalig überfällig", {{"datum", "2026-03-08"}, {"monate", 0}}, "2026-03-10", "2026-03-08", -2, "ueberfaellig"},
        {"erledigt", {{"datum", "2026-03-08"}, {"fertig", true}}, "2026-03-10", "2026-03-08", -2, "erledigt"},
        {"sieben Tage ist bald", {{"datum", "2026-03-17"}}, "2026-03-10", "2026-03-17", 7, "bald"},
        {"acht Tage ist später", {{"datum", "2026-03-18"}}, "2026-03-10", "2026-03-18", 8, "spaeter"},
        {"Erinnerung als Text zählt nicht", {{"datum", "2026-03-17"}, {"erinnerung", "1"}}, "2026-03-10", "2026-03-17", 7, "bald"},
        {"Erinnerung null", {{"datum", "2026-03-17"}, {"erinnerung", nullptr}}, "2026-03-10", "2026-03-17", 7, "bald"},
        {"Erinnerung 0 nur am Tag", {{"datum", "2026-03-11"}, {"erinnerung", 0}}, "2026-03-10", "2026-03-11", 1, "spaeter"},
        {"Erinnerung 0 heute", {{"datum", "2026-03-10"}, {"erinnerung", 0}}, "2026-03-10", "2026-03-10", 0, "bald"},
        {"unlesbares Datum", {{"datum", "bald"}, {"monate", 1}}, "2026-03-10", "bald", 0, "bald"},
        {"Monate als Text einmalig", {{"datum", "2026-03-01"}, {"monate", "1"}}, "2026-03-10", "2026-03-01", -9, "ueberfaellig"},
        {"Monate 1.0 zählt als 1", {{"datum", "2026-03-01"}, {"monate", 1.0}}, "2026-03-10", "2026-04-01", 22, "spaeter"},
        {"Monate Bruch einmalig", {{"datum", "2026-03-01"}, {"monate", 1.5}}, "2026-03-10", "2026-03-01", -9, "ueberfaellig"},
        {"Monate negativ einmalig", {{"datum", "2026-03-01"}, {"monate", -1}}, "2026-03-10", "2026-03-01", -9, "ueberfaellig"},
        {"Zeichen hinter dem Datum", {{"datum", "2026-03-01x"}, {"monate", 1}}, "2026-03-10", "2026-03-01x", -9, "ueberfaellig"},
        // 2399 monthly steps reach 199 years and 11 months on; one more would be needed here.
        {"Grenze 2399 Schritte", {{"datum", "1826-03-10"}, {"monate", 1}}, "2026-03-10", "1826-03-10", -73049, "ueberfaellig"},
        {"2399 Schritte reichen", {{"datum", "1826-04-10"}, {"monate", 1}}, "2026-03-10", "2026-03-10", 0, "bald"},
    };
    for (const auto& f : faelle) {
        // Names the row in the output when one of the three checks below fails, since the values
        // alone would not tell which rule broke.
        SCOPED_TRACE(f.name);
        auto z = frist_stand(f.frist, f.heute);
        EXPECT_EQ(z.datum, f.datum);
        EXPECT_EQ(z.tage, f.tage);
        EXPECT_EQ(z.status, f.status);
    }
}

// The roll starts at the last step that stays before today's month rather than at the first:
// for every start day, rhythm and today it lands where stepping from the first lands.
TEST(FristRegeln, RollenAbDemLetztenMonatVorHeute) {
    // The plain reference to compare against: it tries each step from the first, so it stays
    // obviously right where naechster_termin takes a shortcut.
    auto schrittweise = [](const std::string& d, int64_t m, const std::string& heute) {
        // ISO dates with four-digit years compare as text in calendar order. A date equal to today
        // is not before it and therefore stays.
        if (!(d < heute)) return d;
        // Each candidate is counted from the original date, k * m months on, not from the previous
        // candidate. Otherwise 01-31 would become 02-28 and then stay on the 28th for good.
        for (int64_t k = 1; k <= ROLL_SCHRITTE; ++k)
            if (auto c = plus_monate(d, k * m); c && !(*c < heute)) return *c;
        // When no step within the bound reaches today, the original date is kept, as in the 1826
        // row above.
        return d;
    };
    int faelle = 0;
    // The starts mix month ends, a leap day and ordinary days; 2026-03-10 also lies on or after
    // some of the todays, which covers the case without a roll. Today's own month can go either
    // way: from 2023-05-15 monthly, today 2026-03-01 gives 2026-03-15, but today 2026-03-31 gives
    // 2026-04-15.
    for (const char* start : {"2019-01-31", "2020-02-29", "2023-05-15", "2024-11-30", "2025-12-01", "2026-03-10", "1999-07-31"})
        for (int64_t m : {1, 2, 3, 5, 6, 7, 12, 24, 25, 120})
            for (const char* heute : {"2026-03-01", "2026-03-10", "2026-03-31", "2026-02-28", "2026-12-31", "2027-01-01"}) {
                json f{{"datum", start}, {"monate", m}};
                EXPECT_EQ(naechster_termin(f, heute), schrittweise(start, m, heute)) << start << " alle " << m << " bis " << heute;
                ++faelle;
            }
    // Guards the test itself: if a list above loses an entry, the count no longer matches, instead
    // of fewer combinations passing unnoticed.
    EXPECT_EQ(faelle, 7 * 10 * 6);
}

// Status outranks date: "Erledigt" has the earliest date and still comes last. Within a status the
// date decides, then the name, as the three entries of 2026-03-12 show. An entry that is no object
// is kept and lands behind the overdue one.
TEST(FristRegeln, SortierungNachStandDatumUndName) {
    std::vector<json> e = {
        {{"name", "Äpfel"}, {"datum", "2026-03-12"}},
        {{"name", "zeitung"}, {"datum", "2026-03-12"}},
        {{"name", "Erledigt"}, {"datum", "2026-01-01"}, {"fertig", true}},
        {{"name", "Später"}, {"datum", "2026-06-01"}},
        {{"name", "Alt"}, {"datum", "2026-03-01"}},
        "kein Objekt",
        {{"name", "Zebra"}, {"datum", "2026-03-12"}},
    };
    std::vector<std::string> namen;
    // Looking up a key in a JSON string throws, so the entry is asked for its type first and the
    // non-object appears as "?".
    for (const auto& z : fristen_sortiert(e, "2026-03-10")) namen.push_back(z.frist->is_object() ? (*z.frist)["name"].get<std::string>() : "?");
    EXPECT_EQ(namen, (std::vector<std::string>{"Alt", "?", "Zebra", "zeitung", "Äpfel", "Später", "Erledigt"}));
}

// Just the first two entries count: 120 / 12 + 30 / 3 = 20 a month, 240 a year. The others each
// break one condition: no positive whole rhythm, no amount, an amount of zero, or already done.
TEST(FristRegeln, Fixkosten) {
    std::vector<json> e = {
        {{"monate", 12}, {"betrag", 120.0}},
        {{"monate", 3}, {"betrag", 30}},
        {{"monate", 0}, {"betrag", 99}},
        {{"monate", 1}, {"betrag", nullptr}},
        {{"monate", 1}, {"betrag", 0}},
        {{"monate", 1}, {"betrag", 50}, {"fertig", true}},
        {{"monate", -1}, {"betrag", 50}},
        {{"monate", 1.5}, {"betrag", 50}},
        {{"monate", "1"}, {"betrag", 50}},
    };
    auto k = fixkosten(e);
    EXPECT_DOUBLE_EQ(k.pro_monat, 20.0);
    EXPECT_DOUBLE_EQ(k.pro_jahr, 240.0);
    EXPECT_EQ(k.anzahl, 2u);
    // No entries must give plain zeros.
    auto leer = fixkosten({});
    EXPECT_EQ(leer.pro_monat, 0.0);
    EXPECT_EQ(leer.anzahl, 0u);
    // 13.99 has no exact binary form, so the yearly figure is compared with a small tolerance.
    EXPECT_NEAR(fixkosten({{{"monate", 1}, {"betrag", 13.99}}}).pro_jahr, 167.88, 1e-9);
    EXPECT_EQ(rhythmus_text(24), "Alle 2 Jahre");
    EXPECT_EQ(rhythmus_text(2), "Einmalig");
}
