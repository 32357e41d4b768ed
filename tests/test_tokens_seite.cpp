// Rules of the Tokens page: period and row filter, project texts and order, table rows, CSV
// bytes, limits, tiles, heat grid and team models.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "hilfen.h"
#include "seitenkontext.h"
#include "seiten/projekte_regeln.h"
#include "seiten/tokens_regeln.h"
#include "seiten/tokens_seite.h"
#include "kontext.h"
#include "tresor.h"
#include "tokens.h"
#include "sprache.h"

using nlohmann::json;
using namespace seiten::tokens;
using std::chrono::sys_days;

namespace {

// sys_days is a plain count of days with no time zone, so these tests need no TZ setting and
// subtracting days cannot meet a clock change.
sys_days tag(int j, unsigned m, unsigned t) { return sys_days(std::chrono::year(j) / std::chrono::month(m) / std::chrono::day(t)); }

// Each row carries one request, so a request sum equals the number of rows merged. The default
// hour 10 decides the heat grid column where a test passes none.
TokenZeile zeile(std::string datum, std::string ki, std::string modell, std::string projekt, double input, uint64_t stunde = 10) {
    TokenZeile z;
    z.datum = std::move(datum);
    z.ki = std::move(ki);
    z.modell = std::move(modell);
    z.projekt = std::move(projekt);
    z.input = input;
    z.stunde = stunde;
    z.anfragen = 1;
    return z;
}

// Id and name differ on purpose, so a test can tell a name that was looked up from an id shown for
// want of a project.
std::vector<Projekt> projekte() {
    Projekt p;
    p.id = "p7";
    p.name = "Zeta";
    return {p};
}

}

// The period includes today, so seven days go back six: 5 March gives 27 February. Thirty days go
// back 29 and ninety go back 89.
TEST(TokensZeitraum, StartUndFilter) {
    EXPECT_EQ(startdatum(Zeitraum::SiebenTage, tag(2025, 3, 5)), "2025-02-27");
    EXPECT_EQ(startdatum(Zeitraum::DreissigTage, tag(2025, 3, 5)), "2025-02-04");
    EXPECT_EQ(startdatum(Zeitraum::NeunzigTage, tag(2025, 3, 5)), "2024-12-06");
    // Dates compare as text. "0000" sorts below each dated row used here but above the empty
    // string, so a row without a date is left out even for the whole history.
    EXPECT_EQ(startdatum(Zeitraum::Alles, tag(2025, 3, 5)), "0000");
    // Calendar days: the spring change inside the week moves nothing.
    EXPECT_EQ(startdatum(Zeitraum::SiebenTage, tag(2025, 3, 31)), "2025-03-25");

    // An empty tool, model or project means no restriction. The start day itself passes, and there
    // is no upper bound: a row from 2099 is accepted.
    struct Fall {
        const char *start, *ki, *modell, *projekt;
        TokenZeile z;
        bool passt;
    } faelle[] = {
        {"2025-02-27", "", "", "", zeile("2025-02-27", "claude", "m", "p", 1), true},
        {"2025-02-27", "", "", "", zeile("2025-02-26", "claude", "m", "p", 1), false},
        {"2025-02-27", "", "", "", zeile("2099-01-01", "claude", "m", "p", 1), true},
        {"0000", "", "", "", zeile("", "claude", "m", "p", 1), false},
        {"0000", "", "", "", zeile("2020-01-01", "claude", "m", "p", 1), true},
        {"0000", "codex", "", "", zeile("2020-01-01", "claude", "m", "p", 1), false},
        {"0000", "", "m", "p", zeile("2020-01-01", "claude", "m", "p", 1), true},
        {"0000", "", "", "q", zeile("2020-01-01", "claude", "m", "p", 1), false},
    };
    for (const auto& f : faelle) EXPECT_EQ(passt_filter(f.start, f.ki, f.modell, f.projekt, f.z), f.passt) << f.z.datum << f.ki;
}

// The two ids with a tilde have fixed texts, a known id shows the project's name, and an unknown
// or empty id is shown as it is.
TEST(TokensProjekte, AnzeigeUndOrdnung) {
    // The language is global state, so the test sets it before comparing texts.
    sprache::setze(Sprache::De);
    auto p = projekte();
    EXPECT_EQ(projekt_anzeige(p, "~ohne"), "Ohne Projektordner");
    EXPECT_EQ(projekt_anzeige(p, "~tmp"), "tmp (kein Projekt)");
    EXPECT_EQ(projekt_anzeige(p, "p7"), "Zeta");
    EXPECT_EQ(projekt_anzeige(p, "x9"), "x9");
    EXPECT_EQ(projekt_anzeige(p, ""), "");
    auto a = werte_aus({zeile("2025-03-05", "c", "m", "p7", 1), zeile("2025-03-05", "c", "m", "~tmp", 1),
                        zeile("2025-03-05", "c", "m", "~ohne", 1)},
                       json::object(), p, {Zeitraum::Alles}, tag(2025, 3, 5));
    // Sorting by id would put p7 first, since the tilde comes after the letters in ASCII; a
    // case-sensitive sort of the shown texts would put "tmp" behind "Zeta". The expected order is
    // neither of these.
    EXPECT_EQ(a.projekte, (std::vector<std::string>{"~ohne", "~tmp", "p7"}));
}

// Rows are grouped by day, tool, model and project, with the hour dropped. The newest day leads;
// within a day the larger total comes first, and the tool name settles ties.
TEST(TokensTabelle, GruppenUndOrdnung) {
    std::vector<TokenZeile> z{zeile("2025-03-04", "claude", "m", "p", 10), zeile("2025-03-05", "codex", "m", "p", 1, 9),
                              zeile("2025-03-05", "codex", "m", "p", 2, 14), zeile("2025-03-05", "claude", "m", "p", 3),
                              zeile("2025-03-05", "antigravity", "m", "p", 3)};
    // The table code takes pointers into z, so z must outlive them and must not grow after this
    // point, as a reallocation would leave them dangling.
    std::vector<const TokenZeile*> zeiger;
    for (const auto& x : z) zeiger.push_back(&x);
    auto t = tabellenzeilen(zeiger);
    ASSERT_EQ(t.size(), 4u);
    // Today first; equal totals by tool; all hours of a day in one row; yesterday last.
    EXPECT_EQ(t[0].ki, "antigravity");
    EXPECT_EQ(t[1].ki, "claude");
    EXPECT_EQ(t[2].ki, "codex");
    // The codex rows of hours 9 and 14 merge to 1 + 2 = 3 tokens and two requests. That total ties
    // with the other two tools, which is why the name decides.
    EXPECT_DOUBLE_EQ(t[2].input, 3);
    EXPECT_DOUBLE_EQ(t[2].anfragen, 2);
    EXPECT_EQ(t[3].datum, "2025-03-04");
}

// Numbers are written with a decimal point and without grouping or exponent, so even 1e21 appears
// as plain digits. Texts are quoted, and a quote inside is doubled.
TEST(TokensCsv, Bytes) {
    sprache::setze(Sprache::De);
    EXPECT_EQ(csv_zahl(12345), "12345");
    EXPECT_EQ(csv_zahl(12345.5), "12345.5");
    EXPECT_EQ(csv_zahl(0.1), "0.1");
    EXPECT_EQ(csv_zahl(1e21), "1000000000000000000000");
    EXPECT_EQ(csv_text("a;b"), "\"a;b\"");
    EXPECT_EQ(csv_text("sag \"hi\"\r\nzwei"), "\"sag \"\"hi\"\"\r\nzwei\"");
    // A spreadsheet may run a cell starting with one of these characters as a formula. The
    // apostrophe in front, inside the quotes, makes the field begin as text.
    for (const char* formel : {"=1+1", "+A1", "-2", "@SUM", "\tx", "\rx"}) EXPECT_EQ(csv_text(formel), "\"'" + std::string(formel) + "\"");

    // The total column is input, output and both cache counts: 12345.5 + 1 + 2 + 3 = 12351.5. The
    // 3.5 requests have their own column and are not added.
    TokenTabellenZeile r{"2025-03-05", "claude", "=HYPERLINK(1)", "p7", 12345.5, 1, 2, 3, 3.5};
    // A date that cannot be read and an empty tool both become a dash, so each line keeps its ten
    // columns. The semicolon in the model does not split the field because of the quotes.
    TokenTabellenZeile ohne{"kaputt", "", "m;1", "~ohne", 1, 0, 0, 0, 1};
    // The output starts with the UTF-8 byte order mark, by which spreadsheet programs recognise
    // the encoding of umlauts. Each line ends in CR LF, the last one too.
    EXPECT_EQ(csv_inhalt({r, ohne}, projekte()),
              "\xEF\xBB\xBF" "Datum;KI;Modell;Projekt;Input;Output;Cache schreiben;Cache lesen;Gesamt;Anfragen\r\n"
              "05.03.2025;\"Claude\";\"'=HYPERLINK(1)\";\"Zeta\";12345.5;1;2;3;12351.5;3.5\r\n"
              "–;\"–\";\"m;1\";\"Ohne Projektordner\";1;0;0;0;1;1\r\n");

    // The on-screen limit of 200 rows does not apply to the export: 201 rows and the header give
    // 202 line ends. None of the fields contains a line break, so counting CR LF counts lines.
    std::vector<TokenTabellenZeile> viele(201, r);
    std::string csv = csv_inhalt(viele, {});
    size_t zeilen = 0;
    for (size_t p = csv.find("\r\n"); p != std::string::npos; p = csv.find("\r\n", p + 2)) ++zeilen;
    EXPECT_EQ(zeilen, 202u);
    EXPECT_EQ(zaehltext(200), "200 Zeilen");
    EXPECT_EQ(zaehltext(201), "201 Zeilen, die ersten 200 angezeigt");
}

TEST(TokensCsv, ZweitesSpeichernErsetztDieDatei) {
    // Declared first, the folder is destroyed last, after the two environment variables that point
    // into it are gone.
    TempOrdner t;
    // Both variables are set so that the home folder is the temporary one on Windows as well as
    // elsewhere. This must happen before csv_pfad is called.
    Umgebung profil("USERPROFILE", t.pfad.string());
    Umgebung home("HOME", t.pfad.string());
    std::filesystem::create_directories(t.pfad / "Downloads");
    auto pfad = csv_pfad("2026-12-17");
    EXPECT_EQ(pfad.filename(), "tokens-2026-12-17.csv");
    // The result converts to true on failure, so EXPECT_FALSE means the write succeeded.
    EXPECT_FALSE(schreibe_datei(pfad, "erst lang"));
    EXPECT_FALSE(schreibe_datei(pfad, "dann"));
    // The second text is shorter than the first, so any bytes left from the old content would show
    // up here. Binary mode keeps the comparison to the exact bytes.
    std::ifstream ein(pfad, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ein), {}), "dann");
    // The parent folder does not exist and is not created on the way; the call reports an error
    // instead.
    EXPECT_TRUE(schreibe_datei(t.pfad / "fehlt" / "x.csv", "x"));
}

// A limit line needs a positive number as its limit. The 0, the text "5000" and the empty object
// give none, so just claude's two remain: 84000 / 100000 = 0.84 and 150000 / 100000 = 1.5, not
// capped.
TEST(TokensKosten, LimitsKachelnUndBetraege) {
    TokenVerbrauch v;
    v.pro_ki["claude"] = {84000, 150000};
    json e{{"limits", {{"claude", {{"tag", 100000}, {"woche", 100000}}}, {"codex", {{"woche", 0}, {"tag", "5000"}}}, {"antigravity", json::object()}}}};
    auto l = limit_zeilen(e, v);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].bezeichnung, "heute");
    EXPECT_DOUBLE_EQ(l[0].anteil, 0.84);
    EXPECT_EQ(l[1].bezeichnung, "Woche");
    EXPECT_DOUBLE_EQ(l[1].anteil, 1.5);
    // The bar has 37 segments and rounds to the nearest: 0.5 * 37 = 18.5 gives 19. Shares above 1
    // or below 0 are held at the ends, so an exceeded limit cannot draw past the bar.
    EXPECT_EQ(limit_segmente(0.5), 19);
    EXPECT_EQ(limit_segmente(2.0), 37);
    EXPECT_EQ(limit_segmente(-1), 0);
    // Small amounts show cents and larger ones whole euros: 9.994 keeps two decimals, 12.6 becomes
    // 13. Thousands are not grouped.
    EXPECT_EQ(euro(3.456), "3,46 €");
    EXPECT_EQ(euro(9.994), "9,99 €");
    EXPECT_EQ(euro(12.6), "13 €");
    EXPECT_EQ(euro(2345.2), "2345 €");
    EXPECT_EQ(kachel_spalten(450), 2u);
    EXPECT_EQ(kachel_spalten(1100), 5u);
    EXPECT_EQ(kachel_spalten(150), 1u);
    // Width 450: rows [1, 2], [3], [4], [5].
    std::vector<bool> enden;
    // Tiles count from 1. Tile 3 ends its row although a second column is free, so the row end
    // cannot be found from k modulo the number of columns.
    for (unsigned k = 1; k <= 5; ++k) enden.push_back(zeile_endet(k, 5, 2));
    EXPECT_EQ(enden, (std::vector<bool>{false, true, true, true, true}));
    EXPECT_EQ(kompakt(1234567).first, "1,2");
    EXPECT_EQ(kompakt(1234567).second, "Mio.");
    EXPECT_EQ(kompakt(9999).second, "");
}

// A row with a bad hour or day still counts as a hit and in the team figures. What it loses is its
// place by time: an hour beyond 23 goes into the last column, and a day that does not exist gets
// no heat cell.
TEST(TokensAuswertung, HeatmapTeamModelleUndKosten) {
    json e{{"preise", {{"claude-sonnet", {{"input", 3}, {"waehrung", "USD"}}}}}};
    std::vector<TokenZeile> z{
        zeile("2025-03-05", "claude", "claude-sonnet-5-2", "p", 1000000, 9),  // Wednesday
        zeile("2025-03-05", "claude", "claude-sonnet-5-2", "p", 5, 40),       // hour beyond 23
        zeile("2025-02-30", "claude", "claude-haiku-", "p", 7),               // no such day
        zeile("2025-03-04", "antigravity", "claude-sonnet-4-6", "p", 11),
        zeile("2025-03-04", "claude", "claude-sonnet-4-6", "p", 13),
        zeile("2025-03-04", "rtk", "x", "p", 1),
    };
    auto a = werte_aus(z, e, {}, {Zeitraum::Alles}, tag(2025, 3, 5));
    EXPECT_EQ(a.treffer, 6u);
    // The first index is the weekday from Monday as 0, so Wednesday is 2; the second is the hour.
    EXPECT_DOUBLE_EQ(a.heat[2][9], 1000000);
    EXPECT_DOUBLE_EQ(a.heat[2][23], 5);
    EXPECT_DOUBLE_EQ(a.heat[1][10], 11 + 13 + 1);
    EXPECT_DOUBLE_EQ(a.team[1].first, 1000005);  // claude-sonnet-5*
    EXPECT_DOUBLE_EQ(a.team[2].first, 7);        // claude-haiku-*
    // Team entry 9 depends on the tool as well as the model: claude's 13 tokens on the same model
    // stay out. The second value counts requests, here one.
    EXPECT_DOUBLE_EQ(a.team[9].first, 11);       // antigravity only
    EXPECT_DOUBLE_EQ(a.team[9].second, 1);
    // The claude-sonnet key also prices the two 4-6 rows. 1000029 tokens at 3 USD and the rate
    // 0.86 make about 2.58007, which the tolerance allows for.
    EXPECT_NEAR(a.kosten, 2.58, 1e-4);
    // rtk counts in the hits and the heat grid but is not offered among the tools. The models
    // without a matching price are collected so that the cost can be seen to be incomplete.
    EXPECT_EQ(a.kis, (std::vector<std::string_view>{"claude", "antigravity"}));
    EXPECT_EQ(a.ohne_preis, (std::set<std::string>{"claude-haiku-", "x"}));
    // "Alles": the day list starts at the smallest date; 2025-02-30 sorts first and is no day, so only today.
    EXPECT_EQ(a.tage, (std::vector<std::string>{"2025-03-05"}));
    // Seven days are listed although the rows cover fewer, so days without usage keep their place
    // on the axis.
    auto sieben = werte_aus(z, e, {}, {Zeitraum::SiebenTage}, tag(2025, 3, 5));
    ASSERT_EQ(sieben.tage.size(), 7u);
    EXPECT_EQ(sieben.tag_namen.front(), "27.02.");
    EXPECT_EQ(sieben.tag_namen.back(), "05.03.");
    auto keins = werte_aus(z, e, {}, {Zeitraum::Alles, "codex", "claude-sonnet-5-2", ""}, tag(2025, 3, 5));
    EXPECT_EQ(keins.treffer, 0u);
}

// A row dated by a zero time stamp (1970) or year 1 made "Alles" reach back decades, one column
// a day. Such rows count in the tiles and the table but not for the history, and are counted.
TEST(TokensVerlauf, UnlesbareTageBleibenDraussen) {
    const auto heute = tag(2025, 3, 5);
    // Both ends belong to the history, hence the + 1. From 2000-01-01 to 2025-03-05 that makes
    // 9196 days.
    const size_t seit_2000 = size_t((heute - tag(2000, 1, 1)).count() + 1);
    // Readable means a real day from 2000-01-01 up to tomorrow. A row for tomorrow is not counted
    // as unreadable, yet the day list still ends today. The last case shows that a far future date
    // passes the seven-day filter, which has no upper bound, and is counted as unreadable.
    struct Fall {
        const char* datum;
        Zeitraum zeitraum;
        size_t tage;
        const char* erster;
        size_t unlesbar;
    } faelle[] = {
        {"1970-01-01", Zeitraum::Alles, 5, "2025-03-01", 1},
        {"0001-01-01", Zeitraum::Alles, 5, "2025-03-01", 1},
        {"1999-12-31", Zeitraum::Alles, 5, "2025-03-01", 1},
        {"2000-01-01", Zeitraum::Alles, seit_2000, "2000-01-01", 0},
        {"2025-03-06", Zeitraum::Alles, 5, "2025-03-01", 0},  // tomorrow: a clock a little ahead
        {"2025-03-07", Zeitraum::Alles, 5, "2025-03-01", 1},
        {"x", Zeitraum::Alles, 5, "2025-03-01", 1},
        {"9999-12-31", Zeitraum::SiebenTage, 7, "2025-02-27", 1},
    };
    for (const auto& f : faelle) {
        std::vector<TokenZeile> z{zeile("2025-03-01", "claude", "m", "p", 1), zeile("2025-03-05", "claude", "m", "p", 2),
                                  zeile(f.datum, "claude", "m", "p", 4)};
        auto a = werte_aus(z, json::object(), {}, {f.zeitraum}, heute);
        EXPECT_EQ(a.tage.size(), f.tage) << f.datum;
        // front() and back() on an empty vector are undefined, so the test stops here if there are
        // no days.
        ASSERT_FALSE(a.tage.empty()) << f.datum;
        EXPECT_EQ(a.tage.front(), f.erster) << f.datum;
        EXPECT_EQ(a.tage.back(), "2025-03-05") << f.datum;
        EXPECT_EQ(a.unlesbar, f.unlesbar) << f.datum;
        // The odd row stays in the hits and the sum, 1 + 2 + 4 = 7, whatever its date.
        EXPECT_EQ(a.treffer, 3u) << f.datum;
        EXPECT_DOUBLE_EQ(a.summe, 7) << f.datum;
        ASSERT_EQ(a.verlauf.size(), 1u);
        // Each series needs one value for each listed day, as values and days are matched by
        // index.
        EXPECT_EQ(a.verlauf[0].size(), a.tage.size());
    }
    // Only unreadable rows: the history is today alone.
    auto nur = werte_aus({zeile("1970-01-01", "claude", "m", "p", 1)}, json::object(), {}, {Zeitraum::Alles}, heute);
    EXPECT_EQ(nur.tage, std::vector<std::string>{"2025-03-05"});
    EXPECT_EQ(nur.unlesbar, 1u);
}

// Zero rows give an empty text, so there is no hint to show. One row takes the singular verb, and
// larger counts are grouped in the German manner.
TEST(TokensVerlauf, HinweisZaehltDieZeilen) {
    sprache::setze(Sprache::De);
    EXPECT_EQ(unlesbar_text(0), "");
    EXPECT_EQ(unlesbar_text(1), "1 Zeile mit unlesbarem Datum (vor 2000 oder nach morgen) fehlt im Verlauf.");
    EXPECT_EQ(unlesbar_text(1234), "1.234 Zeilen mit unlesbarem Datum (vor 2000 oder nach morgen) fehlen im Verlauf.");
    sprache::setze(Sprache::En);
    EXPECT_EQ(unlesbar_text(2), "2 rows with an unreadable date (before 2000 or after tomorrow) are left out of the history.");
    // The language outlives the test, so it goes back to German for whatever runs next in the
    // process.
    sprache::setze(Sprache::De);
}

// A computation a newer choice replaced stops at its next look instead of running to the end.
TEST(TokensAuswertung, AbgeloestHoertAuf) {
    std::vector<TokenZeile> z;
    for (int i = 0; i < 10000; ++i) z.push_back(zeile("2025-03-05", "claude", "m", "p", 1));
    // The shared counter holds the number of the newest computation. A run carries its own number,
    // here 1, and goes on while the two agree.
    auto neueste = std::make_shared<std::atomic<uint64_t>>(1);
    auto a = werte_aus(z, json::object(), {}, {Zeitraum::Alles}, tag(2025, 3, 5), seiten::Abbruch{neueste, 1});
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(a->summe, 10000);
    // Once the counter says 2, the run numbered 1 is out of date and returns no value rather than
    // a partial sum.
    neueste->store(2);
    EXPECT_FALSE(werte_aus(z, json::object(), {}, {Zeitraum::Alles}, tag(2025, 3, 5), seiten::Abbruch{neueste, 1}));
}

// The page keeps its figures between frames; after every change of an input they equal a fresh
// computation.
TEST(TokensAuswertung, ZwischenstandFolgtJederAenderung) {
    sprache::setze(Sprache::De);
    Seitenkontext s;
    Datenbestand& d = s.daten;
    SeitenKontext& k = s.k;
    TokensSeite z;
    auto heute = tag(2025, 3, 5);
    // The claude row takes the given input and the codex row stays at 7, so the sums 107, 507 and
    // 7 tell which data and which filter were used.
    auto zeilen = [](double input) {
        return json{{"zeilen", json::array({json::array({"2025-03-05", 9, "claude", "m", "p1", input, 0, 0, 0, 1}),
                                            json::array({"2025-03-01", 9, "codex", "n", "~ohne", 7, 0, 0, 0, 1})})}};
    };
    // This bypasses the page's stored figures and reads the current data, filters and day at each
    // call, as everything is captured by reference.
    auto frisch = [&] {
        return werte_aus(tokens::lies_zeilen(*d.tokens), d.einstellungen, d.projekte, {z.zeitraum, z.ki, z.modell, z.projekt}, heute);
    };
    // The derived sums come from the same value and are handed over with it, so the page does not
    // see new rows beside old sums.
    auto setze = [&](nlohmann::json wert) {
        auto ableitung = seiten::projekte::leite_tokens_ab(wert);
        d.tausche_tokens(wert, ableitung);
    };
    // The figures are computed in the background: the page's once they are there. Waited for by
    // the clock: under wine on a busy machine a computation's thread has taken seconds to start.
    auto fertig = [&]() -> const Auswertung& {
        // The static pointer keeps the figures alive after the return. The next call replaces it,
        // so a reference from an earlier call must not be used after that.
        static std::shared_ptr<const Auswertung> gehalten;
        // auswertung is asked first because it is given the current inputs; older figures may
        // still come back while a new run is going on, so rechnet must also say that none is left.
        if (warte_auf([&] { return (gehalten = auswertung(k, z, heute)) && !rechnet(z); }, std::chrono::seconds(60)))
            return *gehalten;
        // After a timeout an empty result is returned, so callers still get a valid reference and
        // the failure is reported.
        ADD_FAILURE() << "no figures";
        static const Auswertung keine;
        return keine;
    };
    auto gleich = [&](const char* schritt) {
        const auto& a = fertig();
        auto b = frisch();
        EXPECT_EQ(a.treffer, b.treffer) << schritt;
        EXPECT_DOUBLE_EQ(a.summe, b.summe) << schritt;
        EXPECT_EQ(a.warnungen.size(), b.warnungen.size()) << schritt;
        EXPECT_EQ(a.tage, b.tage) << schritt;
    };
    setze(zeilen(100));
    gleich("start");
    EXPECT_DOUBLE_EQ(fertig().summe, 107);
    setze(zeilen(500));
    gleich("new token data");
    EXPECT_DOUBLE_EQ(fertig().summe, 507);
    d.einstellungen = {{"limits", {{"claude", {{"tag", 400}}}}}};
    // Assigning the settings directly tells nobody. The section has to be marked as changed, or
    // the page could keep its old figures.
    d.geaendert(abschnitt_nummer("einstellungen"));  // as every write of the store does
    gleich("new settings");
    // claude used 500 today against a limit of 400, a share of 1.25, which gives the one warning.
    EXPECT_EQ(fertig().warnungen.size(), 1u);
    // Filters belong to the page's own state and are changed without any notice; the page has to
    // spot the difference itself.
    z.ki = "codex";
    gleich("tool filter");
    EXPECT_DOUBLE_EQ(fertig().summe, 7);
    z.zeitraum = Zeitraum::Alles;
    gleich("period");
    // Both lambdas see this change through their reference to heute, so the page and the fresh
    // computation move to 6 March together.
    heute += std::chrono::days(1);
    gleich("next day");
    EXPECT_EQ(fertig().tage.back(), "2025-03-06");
    // The project texts are in the language of the moment.
    z.projekt.clear();
    sprache::setze(Sprache::En);
    gleich("language");
    // gleich compares no texts, so the project's name is checked separately, first against a fresh
    // computation and then against the English wording.
    EXPECT_EQ(fertig().anzeige_von("~ohne"), frisch().anzeige_von("~ohne"));
    EXPECT_EQ(fertig().anzeige_von("~ohne"), "Without project folder");
    sprache::setze(Sprache::De);
}
