// The API client against the built-in server on loopback: login, actions and reloads, the error
// kinds, a server that goes away, big streamed transfers and the event stream.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "api.h"
#include "hilfen.h"
#include "modell.h"
#include "sprache.h"

namespace fs = std::filesystem;
using nlohmann::json;
using A = ApiFehler::Art;

namespace {

// Runs the API client against a real server that the whole suite shares. The suite's set-up starts
// the server, creates the account and logs a client in, in that order; the first step that fails
// leaves its text in fehler and no klient, and SetUp then stops each test with that text. Data and
// session persist from test to test, so a test that stops the server has to start it again, and
// one that logs out uses a session of its own.
struct Gemeinsam {
    TestServer server;
    Zugang zugang;
    std::optional<ApiKlient> klient;
    std::string fehler;
};

// Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite, and null outside
// that span.
Gemeinsam* g = nullptr;

std::string text_von(const ApiErgebnis& e) {
    if (auto* f = std::get_if<ApiFehler>(&e)) return "Fehler: " + f->text();
    return std::get<json>(e).dump();
}

// For calls that should succeed. An error is recorded without stopping the test, and the caller
// goes on with a JSON null, so tests that index into the result assert its shape first.
json wert(const ApiErgebnis& e) {
    if (auto* f = std::get_if<ApiFehler>(&e)) {
        ADD_FAILURE() << f->text();
        return json();
    }
    return std::get<json>(e);
}

struct MitServer : ::testing::Test {
    static void SetUpTestSuite() {
        sprache::AKTUELL = static_cast<uint8_t>(Sprache::De);
        // Created before any step can fail, because SetUp reads g->klient and g->fehler in either
        // case.
        g = new Gemeinsam;
        if (!g->server.laeuft()) {
            g->fehler = g->server.fehler;
            return;
        }
        if (auto f = richte_ein(g->server, g->zugang)) {
            g->fehler = *f;
            return;
        }
        auto k = angemeldeter_klient(g->server, g->zugang);
        if (auto* f = std::get_if<std::string>(&k)) g->fehler = *f;
        else g->klient = std::get<ApiKlient>(k);
    }
    static void TearDownTestSuite() {
        delete g;
        g = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so k() can dereference the
    // optional without a check.
    void SetUp() override { ASSERT_TRUE(g->klient) << g->fehler; }
    const ApiKlient& k() { return *g->klient; }
};

// The fixed seed gives the same file on every run, and random content makes lost or swapped blocks
// show up. Blocks are 65536 words, or 262144 bytes, and the last one is cut to the rest: 300000
// bytes would be written as 262144 and then 37856.
void schreibe_zufall(const fs::path& p, size_t groesse, uint32_t saat) {
    std::mt19937 zufall(saat);
    std::ofstream f(p, std::ios::binary);
    std::vector<uint32_t> block(1 << 16);
    for (size_t rest = groesse; rest > 0;) {
        for (auto& w : block) w = zufall();
        size_t n = std::min(rest, block.size() * 4);
        f.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        rest -= n;
    }
}

// Compares in steps of 1 MiB. A short read sets the stream's fail state but its bytes are still
// compared through gcount. For files of exactly 50 MiB, a 51st pass reads nothing from either and
// ends the loop.
bool gleich(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> pa(1 << 20), pb(1 << 20);
    while (fa && fb) {
        fa.read(pa.data(), static_cast<std::streamsize>(pa.size()));
        fb.read(pb.data(), static_cast<std::streamsize>(pb.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(pa.begin(), pa.begin() + fa.gcount(), pb.begin())) return false;
    }
    return !fa && !fb;
}

}

TEST_F(MitServer, LoginRichtigUndFalsch) {
    auto frisch = ApiKlient::neu(g->server.adresse(), std::nullopt);
    int64_t fremd = totp_schritt() + 7;  // far outside the server's window
    struct Fall { std::string passwort; std::string code; };
    // Each row breaks the login differently: the right password with a code for a step too far
    // ahead, then a wrong password.
    for (const Fall& f : {Fall{g->zugang.passwort, totp(g->zugang.geheimnis, fremd)}, Fall{"falsch-falsch", "123456"}}) {
        auto e = frisch.melde_an(f.passwort, f.code, false);
        ASSERT_TRUE(std::holds_alternative<ApiFehler>(e));
        const ApiFehler& fehler = std::get<ApiFehler>(e);
        EXPECT_EQ(fehler.art, A::Text) << "a 401 of the login is no lost session";
        EXPECT_FALSE(fehler.meldung.empty());
        // "HTTP " starts the client's fallback for replies without a usable text, so this proves
        // that the server's message was read.
        EXPECT_FALSE(fehler.meldung.starts_with("HTTP ")) << "the server's own text: " << fehler.meldung;
    }
    auto e = frisch.melde_an(g->zugang.passwort, g->zugang.naechster_code(), true);
    ASSERT_TRUE(std::holds_alternative<LoginAntwort>(e)) << std::get<ApiFehler>(e).text();
    const LoginAntwort& a = std::get<LoginAntwort>(e);
    EXPECT_FALSE(a.token.empty());
    // melde_an only returns the token; the caller has to set it before the client's next request
    // counts as logged in.
    EXPECT_EQ(frisch.lies_token(), std::nullopt);
    frisch.setze_token(a.token);
    json alles = wert(frisch.hol_json("/api/alles"));
    EXPECT_TRUE(alles.contains("projekte")) << alles.dump().substr(0, 200);
}

TEST_F(MitServer, NichtAngemeldetNurAusserhalbDesLogins) {
    // No token and an invented one must look the same to the caller.
    for (std::optional<std::string> token : {std::optional<std::string>(), std::optional<std::string>("erfunden")}) {
        auto fremd = ApiKlient::neu(g->server.adresse() + "/", token);
        auto e = fremd.hol_json("/api/alles");
        ASSERT_TRUE(std::holds_alternative<ApiFehler>(e)) << text_von(e);
        EXPECT_EQ(std::get<ApiFehler>(e).art, A::NichtAngemeldet);
        e = fremd.hol_json("/api/entsperren/status");
        ASSERT_TRUE(std::holds_alternative<ApiFehler>(e)) << text_von(e);
        EXPECT_EQ(std::get<ApiFehler>(e).art, A::Text) << "the unlock path reports its own 401";
    }
}

TEST_F(MitServer, AktionUndNeuLaden) {
    auto neu = k().aktion("eingang.neu", {{"text", "Milch kaufen"}, {"wichtigkeit", "hoch"}});
    json ergebnis = wert(neu);
    ASSERT_TRUE(ergebnis.is_object() && ergebnis["id"].is_string()) << ergebnis.dump();
    std::string id = ergebnis["id"];

    // Loads the section from the server on each call, so the checks see what was stored and not
    // what the client sent.
    auto finde = [&]() -> std::optional<EingangEintrag> {
        json antwort = wert(k().hol_json("/api/daten/eingang"));
        auto a = modell::abschnitt_aus_json<EingangEintrag>(antwort.value("daten", json()), "eintraege");
        EXPECT_EQ(a.fehler, std::nullopt) << *a.fehler;
        for (auto& e : a.liste)
            if (e.id == id) return e;
        return std::nullopt;
    };
    auto eintrag = finde();
    ASSERT_TRUE(eintrag);
    EXPECT_EQ(eintrag->text, "Milch kaufen");
    EXPECT_EQ(eintrag->wichtigkeit, "hoch");
    EXPECT_EQ(eintrag->status, "neu");

    wert(k().aktion("eingang.update", {{"id", id}, {"status", "erledigt"}}));
    eintrag = finde();
    ASSERT_TRUE(eintrag);
    EXPECT_EQ(eintrag->status, "erledigt");

    // The server's refusal arrives as its own text.
    auto e = k().aktion("gibt.esnicht", json::object());
    ASSERT_TRUE(std::holds_alternative<ApiFehler>(e));
    EXPECT_EQ(std::get<ApiFehler>(e).art, A::Text);
    EXPECT_NE(std::get<ApiFehler>(e).meldung.find("gibt.esnicht"), std::string::npos) << std::get<ApiFehler>(e).meldung;
}

TEST_F(MitServer, GesperrterTresor) {
    json status = wert(k().hol_json("/api/entsperren/status"));
    // The default is true, so a reply without the field fails here instead of passing as locked.
    ASSERT_EQ(status.value("entsperrt", true), false) << status.dump();
    // The session is valid and only the vault is closed, so the error must be Gesperrt and not a
    // lost login.
    auto e = k().hol_json("/api/anmeldedaten");
    ASSERT_TRUE(std::holds_alternative<ApiFehler>(e)) << text_von(e);
    EXPECT_EQ(std::get<ApiFehler>(e).art, A::Gesperrt);
    EXPECT_EQ(std::get<ApiFehler>(e).text(), "Gesperrt: bitte erst entsperren");
}

TEST_F(MitServer, GrosseDateienHochUndRunter) {
    TempOrdner tmp;
    const size_t groesse = 50u << 20;
    fs::path quelle = tmp.pfad / "gross.bin";
    schreibe_zufall(quelle, groesse, 42);

    auto hoch = k().lade_hoch("/api/anhang/roh?name=" + kodiere_url("groß datei.bin"), quelle);
    json antwort = wert(hoch);
    ASSERT_TRUE(antwort.is_object() && antwort["pfad"].is_string()) << antwort.dump();
    EXPECT_EQ(antwort.value("groesse", 0u), groesse);
    std::string pfad = antwort["pfad"];  // "anhaenge/<name>"
    ASSERT_TRUE(pfad.starts_with("anhaenge/")) << pfad;

    fs::path ziel = tmp.pfad / "zurueck.bin";
    // "anhaenge/" has nine characters, so substr(9) leaves the bare name. Only the name is
    // encoded, as kodiere_url would also turn the slash of the path into %2F.
    auto runter = k().lade_herunter("/anhaenge/" + kodiere_url(pfad.substr(9)), ziel);
    ASSERT_TRUE(std::holds_alternative<uint64_t>(runter)) << std::get<ApiFehler>(runter).text();
    EXPECT_EQ(std::get<uint64_t>(runter), groesse);
    EXPECT_TRUE(gleich(quelle, ziel)) << "the bytes must come back unchanged";

    // A drive file by its encoded path; a missing one creates nothing.
    fs::create_directories(g->server.daten.pfad / "drive" / "Rechnungen 2024");
    // Written straight into the server's data folder. The name has a space, an umlaut and an
    // ampersand; unencoded, the ampersand would start a new query parameter. Binary mode keeps the
    // content at the seven bytes expected below.
    std::ofstream(g->server.daten.pfad / "drive" / "Rechnungen 2024" / "März & Co.txt", std::ios::binary) << "Inhalt\n";
    fs::path klein = tmp.pfad / "maerz.txt";
    auto d = k().lade_herunter("/api/dateien/laden?pfad=" + kodiere_url("Rechnungen 2024/März & Co.txt"), klein);
    ASSERT_TRUE(std::holds_alternative<uint64_t>(d)) << std::get<ApiFehler>(d).text();
    EXPECT_EQ(std::get<uint64_t>(d), 7u);
    d = k().lade_herunter("/api/dateien/laden?pfad=" + kodiere_url("fehlt.txt"), tmp.pfad / "fehlt.txt");
    ASSERT_TRUE(std::holds_alternative<ApiFehler>(d));
    EXPECT_FALSE(fs::exists(tmp.pfad / "fehlt.txt"));
}

TEST_F(MitServer, EreignisNachAktion) {
    std::atomic<bool> stopp{false};
    std::atomic<long> verbunden{0};
    std::string strom;
    std::thread hoerer([&] {
        k().hol_strom("/api/events", 90, [&](long st) { verbunden = st; },
                      [&](std::string_view t) {
                          // Pieces are collected before the search, since the event's name may be
                          // split across two of them. Returning false ends hol_strom as soon as it
                          // is complete.
                          strom += t;
                          return strom.find("event: aenderung") == std::string::npos;
                      },
                      &stopp);
    });
    // Waits up to five seconds for the connection, because the action must not run before the
    // stream is listening.
    for (int i = 0; i < 100 && !verbunden; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(verbunden.load(), 200);
    wert(k().aktion("eingang.neu", {{"text", "Ereignis bitte"}}));
    // Sets the flag after about five seconds, so a missing event fails the test instead of leaving
    // the join below waiting on the stream.
    std::thread wache([&] {
        for (int i = 0; i < 100 && !stopp; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stopp = true;
    });
    hoerer.join();
    // The listener is done, so this lets the watchdog leave its loop early. strom is read only
    // after the join, when no other thread writes to it.
    stopp = true;
    wache.join();
    EXPECT_NE(strom.find("event: aenderung"), std::string::npos) << strom;
}

TEST_F(MitServer, ServerWegUndWiederDa) {
    ASSERT_FALSE(std::holds_alternative<ApiFehler>(k().hol_json("/api/alles")));  // a pooled connection exists now
    g->server.stoppe();
    auto e = k().hol_json("/api/alles");
    EXPECT_TRUE(text_von(e).starts_with("Fehler: Server nicht erreichbar: ")) << text_von(e);
    // The restart also matters for the tests that follow, as they use the same server.
    ASSERT_TRUE(g->server.starte()) << g->server.fehler;
    // Same port, same data folder: the saved session still holds.
    e = k().hol_json("/api/alles");
    EXPECT_FALSE(std::holds_alternative<ApiFehler>(e)) << text_von(e);
}

TEST_F(MitServer, AbmeldenBeendetDieSitzung) {
    // A second login, so that the logout ends this session and not the shared one.
    auto zweiter = angemeldeter_klient(g->server, g->zugang);
    ASSERT_TRUE(std::holds_alternative<ApiKlient>(zweiter)) << std::get<std::string>(zweiter);
    const ApiKlient& z = std::get<ApiKlient>(zweiter);
    wert(z.sende_json("/api/logout", json::object()));
    // z still holds its token, so the refusal shows that the server itself ended the session.
    auto e = z.hol_json("/api/alles");
    ASSERT_TRUE(std::holds_alternative<ApiFehler>(e)) << text_von(e);
    EXPECT_EQ(std::get<ApiFehler>(e).art, A::NichtAngemeldet);
    EXPECT_FALSE(std::holds_alternative<ApiFehler>(k().hol_json("/api/alles"))) << "other sessions stay";
}
