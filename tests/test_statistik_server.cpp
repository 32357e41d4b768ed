// The Tokens, Statistiken and Besucher pages end to end: drawn headless against the built-in
// server fed with token logs, a git repository and a visit log, and against a canned server
// for the load timing, the request paths and the failure display.
#include <chrono>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "attrappe.h"
#include "buehne.h"
#include "format.h"
#include "seiten/besucher.h"
#include "seiten/statistik.h"
#include "seiten/tokens_seite.h"
#include "tokens.h"

using nlohmann::json;
namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

namespace {

// Writes one JSON object per line, creating missing parent folders first. By default an existing
// file is replaced; with anhaengen the lines are added behind the old ones.
void schreibe(const fs::path& datei, const std::vector<json>& zeilen, bool anhaengen = false) {
    fs::create_directories(datei.parent_path());
    std::ofstream aus(datei, anhaengen ? std::ios::app : std::ios::trunc);
    for (const auto& z : zeilen) aus << z.dump() << "\n";
}

// Gives the time that many minutes ago, cut to whole seconds: 1.5 minutes become 90 s.
std::string iso_vor(double minuten) {
    return seiten_fixture::rfc3339(std::chrono::system_clock::now() - std::chrono::seconds(int64_t(minuten * 60)));
}

// Member order matters here: heim must be built before profil and logs, as both take their value
// from its path, and it outlives them on teardown.
struct MitServer : ::testing::Test {
    seiten_fixture::Umgebung u{true, false};
    Buehne b;
    TempOrdner heim;
    Umgebung profil{"USERPROFILE", heim.pfad.string()};
    fs::path logs = heim.pfad / "logs";

    // The built-in server is stopped, its stored settings and first project are edited on disk,
    // and it is started again before the client store is loaded. Any other order would leave the
    // server or the client store with the old paths. A failed ASSERT ends the setup, and the test
    // body is then not run.
    void SetUp() override {
        ASSERT_EQ(u.fehler, "");
        b.api = u.api;
        b.bestand = u.bestand;
        b.tokens_laden->store(false);
        fs::create_directories(heim.pfad / "Downloads");
        fs::path repo = heim.pfad / "repo";
        fs::create_directories(repo);
        // Makes three empty commits. The identity comes from the environment, so the test does not
        // depend on a git configuration of the machine; --allow-empty is needed because the
        // repository holds no files. The statistics test counts these commits.
        std::string git = "cd '" + repo.string() + "' && git init -q && for i in 1 2 3; do GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t "
                          "GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t git commit -q --allow-empty -m $i; done";
        ASSERT_EQ(std::system(git.c_str()), 0);
        // The settings name the log folders, and project p1 lives in the repository.
        u.server.stoppe();
        fs::path datei = u.server.daten.pfad / "store.json";
        json store = json::parse(std::ifstream(datei));
        store["abschnitte"]["einstellungen"]["pfade"] = {{"claudeLogs", (logs / "claude").string()}, {"codexLogs", (logs / "codex").string()}};
        store["abschnitte"]["projekte"]["projekte"][0]["ordner"] = repo.string();
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before the server starts.
        std::ofstream(datei) << store.dump();
        ASSERT_TRUE(u.server.starte()) << u.server.fehler;
        ASSERT_FALSE(app::lade_alles(u.api, u.bestand));
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto& t : b.meldungen()) std::fprintf(stderr, "toast: %s\n", t.text.c_str());
    }
};

TEST_F(MitServer, TokensZeigenDieLogsUndLesenSieNeuEin) {
    std::string jetzt = seiten_fixture::rfc3339(std::chrono::system_clock::now());
    // Both entries share session a, and the second has no cacheLesen, which adds nothing to the
    // total.
    schreibe(logs / "claude" / "heute.jsonl", {
        {{"zeit", jetzt}, {"modell", "claude-sonnet-5-1"}, {"projekt", "p1"}, {"input", 1000}, {"output", 200}, {"cacheLesen", 30000}, {"sitzung", "a"}},
        {{"zeit", jetzt}, {"modell", "claude-sonnet-5-1"}, {"projekt", "p1"}, {"input", 500}, {"output", 100}, {"sitzung", "a"}},
    });
    // Without a projekt this entry is listed under "Ohne Projektordner".
    schreibe(logs / "codex" / "heute.jsonl", {{{"zeit", jetzt}, {"modell", "gpt-6-astra"}, {"input", 4321}, {"sitzung", "b"}}});
    TokensSeite z;
    // Captured by reference, so a later assignment scrolls the page from the next frame on.
    float rollen = 0;  // the table stands below the first screen
    b.seite = [&](SeitenKontext& k) {
        ImGui::SetScrollY(rollen);
        seiten::tokens::zeige(k, z);
    };
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Tokens gesamt"); }));
    // 1,000 + 200 + 30,000 + 500 + 100 + 4,321 tokens in 3 requests.
    EXPECT_TRUE(b.zeigt("36.121"));
    EXPECT_TRUE(b.zeigt("Claude Code"));
    EXPECT_TRUE(b.zeigt("1 Dateien, 2 Anfragen"));
    EXPECT_TRUE(b.zeigt("Ohne Projektordner"));
    EXPECT_TRUE(b.zeigt("Quellwerk Desktop"));

    // Appended, not replaced: the old entry must still count, giving 36,121 + 1,000,000 =
    // 1,036,121 after the reload.
    schreibe(logs / "codex" / "heute.jsonl", {{{"zeit", jetzt}, {"modell", "gpt-6-astra"}, {"input", 1000000}, {"sitzung", "c"}}}, true);
    ASSERT_TRUE(b.klicke("Neu einlesen"));
    ASSERT_TRUE(b.warte_bis([&] { return b.meldet("Token-Daten neu eingelesen"); }));
    // The toast and the new total need not come in the same frame, so the total is waited for
    // separately.
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("1.036.121"); }));

    // Far beyond the content; ImGui limits the scroll position to the end of the page, which
    // brings the table and its button into view.
    rollen = 100000;
    ASSERT_TRUE(b.klicke("CSV speichern"));
    EXPECT_TRUE(b.zeigt("2 Zeilen"));
    std::string heute = tokens::tag_text(tokens::lokaler_tag(std::chrono::system_clock::now()));
    fs::path csv = heim.pfad / "Downloads" / ("tokens-" + heute + ".csv");
    ASSERT_TRUE(fs::exists(csv));
    // Binary mode keeps the byte order mark and the \r\n line ends as written, so both can be
    // checked.
    std::ifstream ein(csv, std::ios::binary);
    std::string inhalt((std::istreambuf_iterator<char>(ein)), {});
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and the D and a of "Datum" are such digits.
    EXPECT_TRUE(inhalt.starts_with("\xEF\xBB\xBF" "Datum;KI;"));
    // Both Codex entries fall into one row: 4,321 + 1,000,000 = 1,004,321 input tokens in 2
    // requests. With the Claude row that makes the "2 Zeilen" above.
    EXPECT_NE(inhalt.find(";\"Codex\";\"gpt-6-astra\";\"Ohne Projektordner\";1004321;0;0;0;1004321;2\r\n"), std::string::npos) << inhalt;
    EXPECT_TRUE(b.meldet("Gespeichert: "));
}

TEST_F(MitServer, StatistikZeigtCommitsAufgabenUndSitzungen) {
    std::string jetzt = seiten_fixture::rfc3339(std::chrono::system_clock::now());
    schreibe(logs / "claude" / "a.jsonl", {{{"zeit", jetzt}, {"input", 1}, {"sitzung", "s1"}}, {{"zeit", jetzt}, {"input", 1}, {"sitzung", "s2"}}});
    StatistikSeite z;
    b.seite = [&](SeitenKontext& k) { seiten::statistik::zeige(k, z); };
    // The reply and the token data arrive independently; the figures checked below need both.
    ASSERT_TRUE(b.warte_bis([&] { return app::kopie(z.daten).has_value() && b.lies([](Datenbestand& d) { return d.tokens.has_value(); }); }));
    b.bild();
    auto antwort = *app::kopie(z.daten).value();
    // Counts days, not commits: the three commits of the setup share one date key.
    EXPECT_EQ(antwort["commits"]["p1"].size(), 1u);
    // The fixture's projects with Windows folders are no repositories here.
    EXPECT_TRUE(antwort["hinweis"].get<std::string>().starts_with("kein Git-Repository: "));
    EXPECT_TRUE(b.zeigt("Git-Statistik: kein Git-Repository"));
    EXPECT_TRUE(b.zeigt("Commits pro Projekt und Woche"));
    EXPECT_TRUE(b.zeigt("Quellwerk Desktop"));
    // Today: 3 commits and 2 AI sessions, so the streak is 1 day.
    const auto& s = *z.stand;
    std::string heute = tokens::tag_text(tokens::lokaler_tag(std::chrono::system_clock::now()));
    EXPECT_DOUBLE_EQ(s.karten.commits.at(heute), 3);
    EXPECT_DOUBLE_EQ(s.karten.sitzungen.at(heute), 2);
    EXPECT_EQ(s.serien.serie, 1u);
}

TEST_F(MitServer, BesucherZeigtDasBesucherLog) {
    // The addresses come from ranges reserved for documentation, so they belong to no real
    // visitor.
    schreibe(u.server.daten.pfad / "besucher.jsonl", {
        {{"zeit", iso_vor(1)}, {"ip", "203.0.113.10"}, {"agent", "Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0"}, {"seite", "blog"}, {"pfad", "/"}},
        {{"zeit", iso_vor(90)}, {"ip", "198.51.100.10"}, {"agent", "Mozilla/5.0 (Windows NT 10.0) Chrome/124.0"}, {"seite", "blog"}, {"pfad", "/kontakt"}},
    });
    BesucherSeite z;
    b.seite = [&](SeitenKontext& k) { seiten::besucher::zeige(k, z); };
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Weltkarte"); }));
    b.bild();
    EXPECT_TRUE(b.zeigt("GERADE DA"));
    EXPECT_TRUE(b.zeigt("Berlin, Deutschland"));
    EXPECT_TRUE(b.zeigt("Warschau, Polen"));
    EXPECT_TRUE(b.zeigt("/kontakt"));
}

// ---------------------------------------------------------------- canned server: timing and paths

struct MitAttrappe : ::testing::Test {
    // The page gets jetzt as its clock, so the tests move time forward without waiting. jetzt
    // starts from t0 and must stay declared after it.
    Attrappe server;
    Buehne b;
    Uhr::time_point t0 = Uhr::now();
    Uhr::time_point jetzt = t0;

    void SetUp() override { b.api = ApiKlient::neu(server.server.adresse(), std::string("token")); }
    // Compares the whole request path, including the query string if there is one.
    size_t anzahl(std::string_view pfad) {
        size_t n = 0;
        for (const auto& p : server.gefragt()) n += p == pfad;
        return n;
    }
    // Frames until the request count settles (a started job has reached the server).
    void bilder(int n = 10) {
        // The sleep is real time for background loads, about 100 ms for ten frames; jetzt stays
        // where the test put it.
        for (int i = 0; i < n; ++i) {
            b.bild();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

TEST_F(MitAttrappe, StatistikLaedtHoechstensAlle120SekundenUndEinmalTokens) {
    server.setze("/api/statistik", http(200, R"({"commits":{"p1":{"2025-01-01":1}}})"));
    server.setze("/api/tokens", http(200, R"({"zeilen":[],"sitzungen":{}})"));
    b.tokens_laden->store(false);
    StatistikSeite z;
    b.seite = [&](SeitenKontext& k) { seiten::statistik::zeige(k, z, jetzt); };
    bilder(20);
    EXPECT_EQ(anzahl("/api/statistik"), 1u);
    EXPECT_EQ(anzahl("/api/tokens"), 1u);
    // Exactly 120 s after the first load is not yet due; the limit must be exceeded, as the step
    // to 120.1 s shows.
    jetzt = t0 + std::chrono::seconds(120);
    bilder();
    EXPECT_EQ(anzahl("/api/statistik"), 1u);
    jetzt = t0 + std::chrono::milliseconds(120100);
    bilder();
    EXPECT_EQ(anzahl("/api/statistik"), 2u);
    EXPECT_EQ(anzahl("/api/tokens"), 1u);
    // A failed load keeps the reply held and is reported as a toast.
    server.setze("/api/statistik", http(500, R"({"fehler":"kaputt"})"));
    // The second load was at 120.1 s, so 241 s is 120.9 s later and the third one is due.
    jetzt = t0 + std::chrono::seconds(241);
    bilder();
    EXPECT_EQ(anzahl("/api/statistik"), 3u);
    EXPECT_TRUE(b.warte_bis([&] { return b.meldet("kaputt"); }));
    EXPECT_TRUE((*app::kopie(z.daten).value())["commits"].contains("p1"));
}

TEST_F(MitAttrappe, BesucherLaedtOhneUeberlappungMitFilterUndZeigtFehlerUeberDenDaten) {
    json antwort{{"seiten", {"blog", "Blog Ä/1"}}, {"jetzt", 1}, {"heute", {{"personen", 2}, {"aufrufe", 5}}},
                 {"besucher", {{{"ort", "Berlin"}, {"land", "DE"}, {"zeit", iso_vor(1)}, {"aufrufe", 5}, {"ip", "a"}, {"agent", "b"}}}},
                 {"top", {{"land", {{{"name", "DE"}, {"n", 2}}}}}}};
    server.setze("/api/besucher?seite=&bots=0", http(200, antwort.dump()));
    // The filter "Blog Ä/1" in UTF-8: the space becomes %20, Ä its two bytes %C3%84, and the slash
    // %2F, so that it stays inside the parameter.
    server.setze("/api/besucher?seite=Blog%20%C3%84%2F1&bots=0", http(200, antwort.dump()));
    server.setze("/api/besucher?seite=Blog%20%C3%84%2F1&bots=1", http(500, R"({"fehler":"Server kaputt"})"));
    BesucherSeite z;
    b.seite = [&](SeitenKontext& k) { seiten::besucher::zeige(k, z, jetzt); };
    bilder();
    EXPECT_EQ(server.gefragt(), (std::vector<std::string>{"/api/besucher?seite=&bots=0"}));
    EXPECT_TRUE(b.zeigt("Berlin, Deutschland"));
    EXPECT_TRUE(b.zeigt("Personen · 5 Aufrufe"));
    // Every frame asks for the next within 5 s, so the 15 s reload comes without input.
    b.ctx.nimm_wartezeit(100);
    b.bild();
    EXPECT_LE(b.ctx.nimm_wartezeit(100), 5.0);

    // While a load runs no second one starts, however long it takes.
    z.laedt->store(true);
    jetzt = t0 + std::chrono::seconds(40);
    bilder();
    EXPECT_EQ(server.gefragt().size(), 1u);
    // The overdue load now starts at once and is timed at 40 s, so the next is due only after 55
    // s: none at exactly 55 s, one at 55.1 s.
    z.laedt->store(false);
    bilder();
    EXPECT_EQ(server.gefragt().size(), 2u);
    jetzt += std::chrono::seconds(15);
    bilder();
    EXPECT_EQ(server.gefragt().size(), 2u);
    jetzt += std::chrono::milliseconds(100);
    bilder();
    EXPECT_EQ(server.gefragt().size(), 3u);

    // The page filter goes out percent-encoded; a filter change loads at once.
    server.vergiss();
    // The clock stands still here, so the request can only come from the changed filter.
    ASSERT_TRUE(b.klicke("Blog Ä/1"));
    bilder();
    EXPECT_EQ(server.gefragt(), (std::vector<std::string>{"/api/besucher?seite=Blog%20%C3%84%2F1&bots=0"}));

    // A failed load shows its error above the data held, and logs nobody out.
    z.bots = true;
    // Without a load time the next frame loads again, though the clock has not moved; with bots
    // set, the request meets the canned error 500.
    z.geladen_um.reset();
    bilder();
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Nicht geladen: Server kaputt"); }));
    EXPECT_TRUE(b.zeigt("Berlin, Deutschland"));
    EXPECT_EQ(b.abgemeldet.wunsch->load(), 0u);
    // Unlike on the Statistiken page, the failure is shown in the page itself and raises no toast.
    EXPECT_TRUE(b.meldungen().empty());
}

}
