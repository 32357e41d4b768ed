// The API client's rules and its handling of replies the real server never gives, against a
// canned loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "api.h"
#include "hilfen.h"
#include "sprache.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Checks the API client in two ways: address clean-up, URL encoding, error reading and JSON
// parsing run on tables of inputs, and whole calls run against a RohServer whose handler sends
// hand-written bytes. A handler works on another thread than the test, so captured requests and
// the next canned reply are shared under a mutex, with the reply set before the call and the
// request read after it. Tests that compare German texts use this fixture, which switches the
// global language and puts the earlier one back afterwards.
struct Deutsch : ::testing::Test {
    // Initialised while the fixture is built, before SetUp runs, so it holds the language from
    // before the switch to German.
    uint8_t vorher = sprache::AKTUELL;
    void SetUp() override { sprache::AKTUELL = static_cast<uint8_t>(Sprache::De); }
    void TearDown() override { sprache::AKTUELL = vorher; }
};

// Content-Length is counted from the body, so this reply is always complete; replies that must be
// cut short are written out by hand in the tests. Text in extra lands before the blank line that
// ends the headers and has to bring its own line end, as the Location header of the redirect test
// does.
std::string antwort(int status, std::string_view body, std::string_view extra = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + std::string(extra) + "\r\n" + std::string(body);
}

// Folds both outcomes into one string, so a table can hold errors and values in the same column. A
// JSON string is dumped with its quotes, so a value can never look like the "Fehler: " prefix of
// an error.
std::string text_von(const ApiErgebnis& e) {
    if (auto* f = std::get_if<ApiFehler>(&e)) return "Fehler: " + f->text();
    return std::get<json>(e).dump();
}

// Binary mode keeps line ends as they are on disk, which the byte-for-byte comparison with the
// reply body needs. A file that cannot be opened reads as an empty string.
std::string lies(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}

TEST(ApiAdresse, WirdNormalisiert) {
    struct Fall { const char* ein; const char* basis; };
    for (Fall f : {Fall{"http://localhost:4321/", "http://127.0.0.1:4321"},
                   Fall{"https://tw.example.org///", "https://tw.example.org"},
                   Fall{"http://localhost/", "http://localhost"},
                   Fall{"https://localhost:8443", "https://localhost:8443"},
                   Fall{"http://localhost:1/x/http://localhost:2", "http://127.0.0.1:1/x/http://localhost:2"},
                   Fall{" http://a:1/ ", " http://a:1/ "},
                   Fall{"HTTP://LOCALHOST:5/", "HTTP://LOCALHOST:5"},
                   Fall{"", ""}})
        EXPECT_EQ(ApiKlient::neu(f.ein, std::nullopt).basis, f.basis) << f.ein;
}

// A job may still make its request while the process ends: nothing the request reads of the
// program's own (the user agent) is torn down under it; a closed port keeps the requests short.
TEST(ApiKlient, EinAuftragBeimProgrammendeLiestNichtsZerstoertes) {
    // The threadsafe style starts the test program anew for the child instead of only forking it,
    // so the child does not inherit a half-copied state from threads that run in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ApiKlient k = ApiKlient::neu("http://127.0.0.1:9", std::nullopt);
    // The job captures the client by value, so it owns its copy and does not depend on the local
    // variable k. The child has to end with exit code 0; a crash during the request would end it
    // differently.
    EXPECT_EXIT(endet_waehrend([k] { (void)k.hol_json("/api/entsperren/status"); }), testing::ExitedWithCode(0), "");
}

TEST(ApiKlient, KloneTeilenDasToken) {
    auto a = ApiKlient::neu("http://x", "alt");
    // Copying a client shares the token instead of duplicating it. The checks go both ways: a
    // token set through the copy shows in the original, and one cleared in the original is gone
    // from the copy. A login renewed through one copy therefore reaches the others.
    ApiKlient b = a;
    b.setze_token("neu");
    EXPECT_EQ(a.lies_token(), std::optional<std::string>("neu"));
    a.setze_token(std::nullopt);
    EXPECT_EQ(b.lies_token(), std::nullopt);
    // A fresh client is independent.
    auto c = ApiKlient::neu("http://x", "eigen");
    EXPECT_EQ(a.lies_token(), std::nullopt);
    EXPECT_EQ(c.lies_token(), std::optional<std::string>("eigen"));
}

TEST(KodiereUrl, JedesBytAusserDenUngeschuetzten) {
    struct Fall { const char* ein; const char* aus; };
    // Encoding goes byte by byte with upper-case hex digits, so ü, two bytes in UTF-8, becomes
    // %C3%BC. The slash is encoded too, which lets a whole path travel as one query value, and a
    // space becomes %20, not a plus sign. Bytes that are no valid UTF-8, such as 0xFF, are encoded
    // like the others.
    for (Fall f : {Fall{"Rechnungen/Mai 2024-05-01", "Rechnungen%2FMai%202024-05-01"},
                   Fall{"a~b.c_d-e", "a~b.c_d-e"},
                   Fall{"1+1=2&x?y%", "1%2B1%3D2%26x%3Fy%25"},
                   Fall{"ü\n", "%C3%BC%0A"},
                   Fall{"\xff\x7f", "%FF%7F"},
                   Fall{"", ""}})
        EXPECT_EQ(kodiere_url(f.ein), f.aus) << f.ein;
}

TEST(LiesTextfeld, NurTexteUndZahlen) {
    json obj = json::parse(R"({"s":"Hallo","i":-12,"u":3,"f":2.5,"g":3.0,"b":true,"n":null,"a":[1],"o":{}})");
    struct Fall { json wert; const char* schluessel; const char* aus; };
    // Numbers come back in their JSON spelling, so 3.0 stays "3.0" and does not shrink to "3".
    // Keys are case-sensitive, and a missing key, another type or a value that is no object gives
    // an empty text instead of an exception, so callers can read fields without checking the shape
    // first.
    for (const Fall& f : {Fall{obj, "s", "Hallo"}, Fall{obj, "i", "-12"}, Fall{obj, "u", "3"},
                          Fall{obj, "f", "2.5"}, Fall{obj, "g", "3.0"}, Fall{obj, "b", ""}, Fall{obj, "n", ""},
                          Fall{obj, "a", ""}, Fall{obj, "o", ""}, Fall{obj, "S", ""}, Fall{obj, "fehlt", ""},
                          Fall{json::array({"s"}), "s", ""}, Fall{json(nullptr), "s", ""},
                          Fall{json("s"), "s", ""}})
        EXPECT_EQ(lies_textfeld(f.wert, f.schluessel), f.aus) << f.wert.dump() << " " << f.schluessel;
}

TEST_F(Deutsch, LiesFehlerInDerRichtigenReihenfolge) {
    using A = ApiFehler::Art;
    struct Fall { long status; const char* body; bool login; A art; const char* text; };
    // The rows fix the precedence. A gesperrt that is really true wins over status, login flag and
    // fehler; the string "true" does not count. Next, a 401 outside the login means a lost
    // session, and its fehler text is dropped. Then a fehler that is a string is used, and
    // otherwise "HTTP" with the status. So 401 with "Code falsch" gives that text on a login and
    // NichtAngemeldet elsewhere.
    for (Fall f : {Fall{423, R"({"gesperrt":true,"fehler":"x"})", false, A::Gesperrt, ""},
                   Fall{401, R"({"gesperrt":true})", true, A::Gesperrt, ""},
                   Fall{401, R"({"fehler":"Code falsch"})", true, A::Text, "Code falsch"},
                   Fall{401, R"({"fehler":"Code falsch"})", false, A::NichtAngemeldet, ""},
                   Fall{401, "", true, A::Text, "HTTP 401"},
                   Fall{500, "kaputt", false, A::Text, "HTTP 500"},
                   Fall{500, R"({"fehler":5})", false, A::Text, "HTTP 500"},
                   Fall{400, R"({"gesperrt":"true","fehler":"Nö"})", false, A::Text, "Nö"},
                   Fall{404, R"(["fehler"])", false, A::Text, "HTTP 404"}}) {
        ApiFehler e = api::lies_fehler(f.status, f.body, f.login);
        EXPECT_EQ(e.art, f.art) << f.status << " " << f.body;
        EXPECT_EQ(e.meldung, f.text) << f.status << " " << f.body;
    }
    // The unlock status path counts as a login path, so its 401 is shown as text and not taken for
    // a lost session. The leading slash is part of the match.
    EXPECT_TRUE(api::ist_login_pfad("/api/entsperren/status"));
    EXPECT_TRUE(api::ist_login_pfad("/api/login"));
    EXPECT_FALSE(api::ist_login_pfad("/api/logout"));
    EXPECT_FALSE(api::ist_login_pfad("api/login"));
}

TEST_F(Deutsch, WerteAntwortAus) {
    struct Fall { int curl; long status; const char* body; const char* pfad; const char* erwartet; };
    // The transport code alone does not decide. With code 7 and status 0 no reply arrived, so the
    // server is unreachable. With code 28 but status 200 a reply had begun, so the broken JSON is
    // reported as unreadable, with the transport's message as the reason. The last two rows differ
    // only in the path, which decides how a 401 is read.
    for (Fall f : {Fall{7, 0, "", "/api/alles", "Fehler: Server nicht erreichbar: Verbindung weg"},
                   Fall{0, 200, "", "/api/alles", "Fehler: Antwort nicht lesbar: "},
                   Fall{0, 200, R"({"a":1})", "/api/alles", R"({"a":1})"},
                   Fall{0, 204, "null", "/x", "null"},
                   Fall{28, 200, R"({"a")", "/api/alles", "Fehler: Antwort nicht lesbar: Verbindung weg"},
                   Fall{0, 401, "{}", "/api/alles", "Fehler: Nicht angemeldet"},
                   Fall{0, 401, "{}", "/api/login", "Fehler: HTTP 401"}}) {
        auto e = ApiKlient::werte_antwort_aus(f.curl, "Verbindung weg", f.status, f.body, f.pfad);
        // Only the start is compared, because for unreadable JSON the parser's own wording follows
        // the fixed prefix.
        EXPECT_TRUE(text_von(e).starts_with(f.erwartet)) << text_von(e) << " | " << f.body;
    }
    // The fixed texts follow the language at display time, not at creation.
    ApiFehler e = ApiFehler::nicht_angemeldet();
    // The error object already exists when the language changes. TearDown restores the earlier
    // language, so the switch does not reach later tests.
    sprache::AKTUELL = static_cast<uint8_t>(Sprache::En);
    EXPECT_EQ(e.text(), "Not logged in");
}

TEST(LiesJson, DoppelteSchluesselWerdenMarkiert) {
    // The key c comes three times, so a mark that merely flipped on each repeat would be gone
    // again after the third. The key a changes from number to array, which shows that the mark
    // does not depend on the type of the values.
    auto g = api::lies_json(R"({"a":1,"b":{"c":1,"c":2,"c":3},"a":[1]})");
    ASSERT_TRUE(std::holds_alternative<json>(g));
    // On a const json, operator[] does not insert a missing key and requires it to exist. The
    // lookups below therefore rely on a doubled key staying in its object, with a discarded value
    // in place of the first or last one.
    const json& j = std::get<json>(g);
    EXPECT_TRUE(j["a"].is_discarded());
    EXPECT_TRUE(j["b"]["c"].is_discarded());
    // Otherwise the same value as the ordinary parser.
    const char* normal = R"({"x":[1,-2,3.5,"ü\u00fc",true,null,{}],"y":{"z":18446744073709551615}})";
    // The large number in y is 2^64 - 1, the highest unsigned 64-bit value; read as a double or a
    // signed integer it would come out changed.
    EXPECT_EQ(std::get<json>(api::lies_json(normal)), json::parse(normal));
    // Failures come back as a message in the string alternative, not as an exception. 1e400 is
    // valid JSON but overflows a double, and 600 nested arrays are well-formed but too deep, so
    // the parser must refuse by range and by depth as well as by syntax.
    for (std::string falsch : {std::string(), std::string("{"), std::string("[1,]"), std::string("{\"a\":1} x"),
                               std::string("1e400"), std::string(600, '[') + std::string(600, ']')})
        EXPECT_TRUE(std::holds_alternative<std::string>(api::lies_json(falsch))) << falsch.substr(0, 20);
}

// ---- against a canned server ----

// The user agent names the system the program runs on.
#ifdef _WIN32
constexpr std::string_view SYSTEM = "Windows";
#else
constexpr std::string_view SYSTEM = "Linux";
#endif

TEST(ApiAnfrage, KopfzeilenUndKoerper) {
    std::mutex m;
    std::string kopf, body;
    RohServer s([&](const RohServer::Anfrage& a, int sock) {
        {
            // The request is stored before the reply goes out, so kopf and body are filled by the
            // time the client's call returns.
            std::lock_guard lock(m);
            kopf = a.kopf;
            body = a.body;
        }
        RohServer::sende(sock, antwort(200, R"({"ergebnis":{"id":"p1"}})"));
    });
    // The added slash has to disappear, or the request line checked below would start with
    // //api/aktion.
    auto k = ApiKlient::neu(s.adresse() + "/", "geheim");
    auto e = k.aktion("eingang.update", {{"id", "e1"}, {"status", "erledigt"}});
    // aktion unwraps the reply: the caller gets the value under "ergebnis", not the object around
    // it.
    EXPECT_EQ(text_von(e), R"({"id":"p1"})");
    std::lock_guard lock(m);
    EXPECT_NE(kopf.find("POST /api/aktion HTTP/1.1\r\n"), std::string::npos) << kopf;
    EXPECT_NE(kopf.find("\r\nAuthorization: Bearer geheim"), std::string::npos) << kopf;
    EXPECT_NE(kopf.find("\r\nUser-Agent: MorvaQuellwerk-" + std::string(SYSTEM) + "/0.3.19\r\n"), std::string::npos) << kopf;
    EXPECT_NE(kopf.find("\r\nContent-Type: application/json"), std::string::npos) << kopf;
    // aktion puts type and data into an envelope and adds "wer" itself. Both sides are parsed
    // first, so the order of the keys does not matter.
    EXPECT_EQ(json::parse(body), json::parse(R"({"typ":"eingang.update","daten":{"id":"e1","status":"erledigt"},"wer":"ich"})"));
    // None of the values sent contains a space, so one found here could only come from the
    // formatting.
    EXPECT_EQ(body.find(' '), std::string::npos) << "compact JSON";
}

TEST(ApiAnfrage, OhneTokenKeinAuthorization) {
    std::mutex m;
    std::string kopf;
    RohServer s([&](const RohServer::Anfrage& a, int sock) {
        std::lock_guard lock(m);
        kopf = a.kopf;
        RohServer::sende(sock, antwort(200, "{}"));
    });
    auto k = ApiKlient::neu(s.adresse(), std::nullopt);
    // The path goes out exactly as given: %2F is neither decoded nor encoded a second time, so
    // callers have to encode their values themselves.
    EXPECT_EQ(text_von(k.hol_json("/api/einrichtung/status?x=%2F")), "{}");
    std::lock_guard lock(m);
    EXPECT_TRUE(kopf.starts_with("GET /api/einrichtung/status?x=%2F HTTP/1.1")) << kopf;
    // Without a token the header is left out altogether, not sent with an empty value.
    EXPECT_EQ(kopf.find("Authorization"), std::string::npos);
}

TEST_F(Deutsch, EinerUmleitungWirdNichtGefolgt) {
    RohServer anderswo([](const RohServer::Anfrage&, int sock) { RohServer::sende(sock, antwort(200, "{}")); });
    RohServer s([&](const RohServer::Anfrage&, int sock) {
        RohServer::sende(sock, antwort(302, "", "Location: " + anderswo.adresse() + "/stehlen\r\n"));
    });
    auto k = ApiKlient::neu(s.adresse(), "geheim");
    auto e = k.hol_json("/api/alles");
    EXPECT_TRUE(std::holds_alternative<ApiFehler>(e));
    // The temporary TempOrdner lives until the end of the full expression, so its folder is there
    // for the whole download.
    auto d = k.lade_herunter("/api/dateien/laden?pfad=a", TempOrdner().pfad / "x");
    EXPECT_TRUE(std::holds_alternative<ApiFehler>(d));
    // The counter is the real proof here: an error result alone would not show whether the other
    // server had been contacted first.
    EXPECT_EQ(anderswo.anfragen.load(), 0) << "the token must not travel to the redirect's host";
}

TEST_F(Deutsch, AbgebrocheneVerbindungenUndLeereAntworten) {
    RohServer stumm([](const RohServer::Anfrage&, int) {});  // closes without a reply
    auto e = ApiKlient::neu(stumm.adresse(), std::nullopt).hol_json("/api/alles");
    EXPECT_TRUE(text_von(e).starts_with("Fehler: Server nicht erreichbar: ")) << text_von(e);

    RohServer leer([](const RohServer::Anfrage&, int sock) { RohServer::sende(sock, antwort(200, "")); });
    e = ApiKlient::neu(leer.adresse(), std::nullopt).hol_json("/api/alles");
    EXPECT_TRUE(text_von(e).starts_with("Fehler: Antwort nicht lesbar: ")) << text_von(e);

    // Five of the announced 100 bytes arrive before the connection closes. Since a status was
    // received, the failure counts as an unreadable reply, not as an unreachable server.
    RohServer halb([](const RohServer::Anfrage&, int sock) {
        RohServer::sende(sock, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":");
    });
    e = ApiKlient::neu(halb.adresse(), std::nullopt).hol_json("/api/alles");
    EXPECT_TRUE(text_von(e).starts_with("Fehler: Antwort nicht lesbar: ")) << text_von(e);

    e = ApiKlient::neu("", std::nullopt).hol_json("/api/alles");
    EXPECT_TRUE(text_von(e).starts_with("Fehler: Server nicht erreichbar: ")) << text_von(e);
    // Base and path join to a file URL. A client that accepted it would return the contents of a
    // local file as a reply, so only the connection error will do.
    e = ApiKlient::neu("file:///etc", std::nullopt).hol_json("/passwd");
    EXPECT_TRUE(text_von(e).starts_with("Fehler: Server nicht erreichbar: ")) << text_von(e);
}

TEST_F(Deutsch, LoginAntworten) {
    // Read by the handler when it answers, so one server can serve every row; the test replaces it
    // under the lock before each login.
    std::string naechste;
    std::mutex m;
    std::string body;
    RohServer s([&](const RohServer::Anfrage& a, int sock) {
        std::lock_guard lock(m);
        body = a.body;
        RohServer::sende(sock, naechste);
    });
    // The login sends the computer's name as part of "name", so a fixed value keeps the expected
    // body the same on every machine.
    Umgebung rechner("COMPUTERNAME", "BUERO-PC");
    auto k = ApiKlient::neu(s.adresse(), "alt");
    struct Fall { std::string antwort; std::string token; std::optional<std::string> schluessel; std::string fehler; };
    // Only a missing token fails a successful reply. A brueckeSchluessel of the wrong type, here
    // the number 7, is dropped to nullopt and the login still counts. A reply that is just a JSON
    // string has no token field and gives the same error as an object without one. The 401 keeps
    // the server's text, because melde_an asks a login path.
    for (const Fall& f : {Fall{antwort(200, R"({"token":"t1","brueckeSchluessel":"b1"})"), "t1", "b1", ""},
                          Fall{antwort(200, R"({"token":"","brueckeSchluessel":7})"), "", std::nullopt, ""},
                          Fall{antwort(200, R"({"brueckeSchluessel":"b"})"), "", std::nullopt, "Der Server hat kein Token geschickt"},
                          Fall{antwort(200, R"("token")"), "", std::nullopt, "Der Server hat kein Token geschickt"},
                          Fall{antwort(401, R"({"fehler":"Passwort oder Code falsch"})"), "", std::nullopt, "Passwort oder Code falsch"}}) {
        {
            std::lock_guard lock(m);
            naechste = f.antwort;
        }
        // Both values contain a space on purpose: the expected body below has them unchanged, so
        // the client may not trim or reformat what the user typed.
        auto e = k.melde_an("pa ss", " 123456", true);
        if (f.fehler.empty()) {
            // This must stop the test on the wrong alternative, since std::get would throw in the
            // next line.
            ASSERT_TRUE(std::holds_alternative<LoginAntwort>(e)) << f.antwort;
            EXPECT_EQ(std::get<LoginAntwort>(e).token, f.token);
            EXPECT_EQ(std::get<LoginAntwort>(e).bruecke_schluessel, f.schluessel);
        } else {
            ASSERT_TRUE(std::holds_alternative<ApiFehler>(e)) << f.antwort;
            EXPECT_EQ(std::get<ApiFehler>(e).text(), f.fehler);
        }
    }
    EXPECT_EQ(k.lies_token(), std::optional<std::string>("alt")) << "the login does not store the token";
    // body holds the request of the last row; all rows send the same arguments, so one check
    // covers them.
    std::lock_guard lock(m);
    json erwartet = {{"passwort", "pa ss"}, {"code", " 123456"}, {"art", "app"},
                     {"name", "Windows-App (BUERO-PC)"}, {"dauerhaft", true}, {"bruecke", true}};
    EXPECT_EQ(json::parse(body), erwartet);
}

TEST_F(Deutsch, AktionOhneErgebnisGibtNull) {
    std::string naechste;
    std::mutex m;
    RohServer s([&](const RohServer::Anfrage&, int sock) {
        std::lock_guard lock(m);
        RohServer::sende(sock, naechste);
    });
    auto k = ApiKlient::neu(s.adresse(), "t");
    struct Fall { std::string antwort; std::string erwartet; };
    // A missing "ergebnis" and a reply that is no object both give null, which is a success. The
    // false in the third row shows that the presence of the key counts, not its truth value.
    // Errors pass through without being turned into null.
    for (const Fall& f : {Fall{antwort(200, R"({"ok":true})"), "null"}, Fall{antwort(200, "[1]"), "null"},
                          Fall{antwort(200, R"({"ergebnis":false})"), "false"},
                          Fall{antwort(423, R"({"gesperrt":true})"), "Fehler: Gesperrt: bitte erst entsperren"}}) {
        {
            std::lock_guard lock(m);
            naechste = f.antwort;
        }
        EXPECT_EQ(text_von(k.aktion("x.y", json::object())), f.erwartet) << f.antwort;
    }
}

TEST_F(Deutsch, DownloadHinterlaesstNurGanzeDateien) {
    TempOrdner tmp;
    fs::path ziel = tmp.pfad / "bericht.pdf";
    // The stream is a temporary and closes at the end of this statement, so the old version is on
    // disk before the first download starts.
    std::ofstream(ziel) << "alte Fassung";
    // Counts the entries other than the target. It is also true when the target itself is missing,
    // which is why the content is compared separately.
    auto nur_ziel_da = [&] {
        int n = 0;
        for (auto& e : fs::directory_iterator(tmp.pfad)) n += e.path() != ziel;
        return n == 0;
    };

    struct Fall { std::string antwort; std::string fehler_anfang; std::string inhalt; };
    std::string gross(300000, 'x');
    // A failed download must leave the earlier file untouched. The first row is the hard one:
    // status 200 and 1000 of 5000 bytes arrive before the break, so the data may not be written
    // straight into the target. An error body such as the 404's must not end up in the file
    // either. The complete replies replace the old version.
    for (const Fall& f :
         {Fall{"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(1000, 'a'), "Download abgebrochen: ", "alte Fassung"},
          Fall{antwort(404, R"({"fehler":"Datei nicht gefunden"})"), "Datei nicht gefunden", "alte Fassung"},
          Fall{antwort(401, "{}"), "Nicht angemeldet", "alte Fassung"},
          Fall{"", "Server nicht erreichbar: ", "alte Fassung"},
          Fall{antwort(200, gross), "", gross},
          Fall{antwort(200, ""), "", ""}}) {
        // Each row gets its own server, which captures f by reference and ends with the loop pass,
        // before f moves on.
        RohServer s([&](const RohServer::Anfrage&, int sock) { RohServer::sende(sock, f.antwort); });
        auto e = ApiKlient::neu(s.adresse(), "t").lade_herunter("/api/dateien/laden?pfad=b", ziel);
        if (f.fehler_anfang.empty()) {
            // The streamed message is evaluated only when the assertion fails, and then the error
            // alternative is the one held, so the std::get is valid.
            ASSERT_TRUE(std::holds_alternative<uint64_t>(e)) << std::get<ApiFehler>(e).text();
            EXPECT_EQ(std::get<uint64_t>(e), f.inhalt.size());
        } else {
            ASSERT_TRUE(std::holds_alternative<ApiFehler>(e)) << f.fehler_anfang;
            EXPECT_TRUE(std::get<ApiFehler>(e).text().starts_with(f.fehler_anfang)) << std::get<ApiFehler>(e).text();
        }
        EXPECT_EQ(lies(ziel), f.inhalt) << f.fehler_anfang;
        EXPECT_TRUE(nur_ziel_da()) << "no temporary file may be left behind";
    }

    // A target that cannot be created.
    RohServer s([&](const RohServer::Anfrage&, int sock) { RohServer::sende(sock, antwort(200, "abc")); });
    // The folder "fehlt" does not exist, and the client is expected to report that instead of
    // creating it.
    auto e = ApiKlient::neu(s.adresse(), "t").lade_herunter("/x", tmp.pfad / "fehlt" / "a.txt");
    ASSERT_TRUE(std::holds_alternative<ApiFehler>(e));
    EXPECT_TRUE(std::get<ApiFehler>(e).text().starts_with("Datei nicht anlegbar: ")) << std::get<ApiFehler>(e).text();
}

TEST_F(Deutsch, UploadStreamtMitLaenge) {
    TempOrdner tmp;
    std::string inhalt;
    // 7 shares no factor with 256, so the cast runs through all 256 byte values, zero bytes and
    // line ends included. Any text handling on the way would change the content.
    for (int i = 0; i < 200000; ++i) inhalt += static_cast<char>(i * 7);
    std::ofstream(tmp.pfad / "a.bin", std::ios::binary) << inhalt;
    std::mutex m;
    RohServer::Anfrage gesehen;
    RohServer s([&](const RohServer::Anfrage& a, int sock) {
        std::lock_guard lock(m);
        gesehen = a;
        RohServer::sende(sock, antwort(200, R"({"ok":true})"));
    });
    auto k = ApiKlient::neu(s.adresse(), "t");
    EXPECT_EQ(text_von(k.lade_hoch("/api/dateien/hochladen?pfad=a.bin", tmp.pfad / "a.bin")), R"({"ok":true})");
    {
        std::lock_guard lock(m);
        EXPECT_NE(gesehen.kopf.find("\r\nContent-Length: 200000"), std::string::npos) << gesehen.kopf;
        EXPECT_NE(gesehen.kopf.find("\r\nContent-Type: application/octet-stream"), std::string::npos);
        // The length is known from the file size, so the body is streamed under Content-Length and
        // not in chunks.
        EXPECT_EQ(gesehen.kopf.find("chunked"), std::string::npos);
        // Compared inside EXPECT_TRUE so that a failure does not print 200000 binary bytes.
        EXPECT_TRUE(gesehen.body == inhalt);
    }
    // The counter is taken after the one good upload; both failing uploads below have to leave it
    // unchanged.
    int vorher = s.anfragen;
    auto e = k.lade_hoch("/x", tmp.pfad / "gibt-es-nicht");
    EXPECT_TRUE(text_von(e).starts_with("Fehler: Datei nicht lesbar: ")) << text_von(e);
    EXPECT_EQ(s.anfragen.load(), vorher) << "no request for a file that cannot be opened";
    // A device opens but has no size: an error, not an empty upload.
    e = k.lade_hoch("/x", "/dev/null");
    EXPECT_TRUE(text_von(e).starts_with("Fehler: Dateigröße nicht lesbar: ")) << text_von(e);
    EXPECT_EQ(s.anfragen.load(), vorher);
}

TEST(ApiStrom, VerbindungStueckeUndEnde) {
    using Art = api::StromEnde::Art;
    // The path picks the behaviour: /aus refuses with 401, /still falls silent for four seconds
    // after two pieces, and other paths close right after them.
    RohServer s([](const RohServer::Anfrage& a, int sock) {
        if (a.kopf.find("/aus") != std::string::npos) {
            RohServer::sende(sock, antwort(401, "{}"));
            return;
        }
        // No length is announced, so the body lasts until the connection closes, and that close is
        // a regular end of the stream.
        RohServer::sende(sock, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n");
        RohServer::sende(sock, "event: update\n");
        // The pause makes it likely that the event arrives in two pieces, so the receiver has to
        // join them itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        RohServer::sende(sock, "data: {}\n\n");
        if (a.kopf.find("/still") != std::string::npos) std::this_thread::sleep_for(std::chrono::seconds(4));
    });
    auto k = ApiKlient::neu(s.adresse(), "t");
    long status = 0;
    std::string alles;
    auto ende = k.hol_strom("/api/events", 90, [&](long st) { status = st; },
                            [&](std::string_view t) { alles += t; return true; });
    EXPECT_EQ(ende.art, Art::Ende);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(alles, "event: update\ndata: {}\n\n");

    status = 0;
    ende = k.hol_strom("/aus", 90, [&](long st) { status = st; }, [](std::string_view) { return true; });
    EXPECT_EQ(ende.art, Art::HttpFehler);
    EXPECT_EQ(ende.status, 401);
    EXPECT_EQ(status, 0) << "an error status is not a connection";

    // A silent server ends the stream after the read time-out.
    auto start = std::chrono::steady_clock::now();
    // The one-second limit applies to the silence after the pieces. The server would close only
    // after four seconds, so finishing under 3.5 seconds shows that the client gave up by itself.
    ende = k.hol_strom("/still", 1, [](long) {}, [](std::string_view) { return true; });
    EXPECT_EQ(ende.art, Art::KeineVerbindung);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));

    // The stop flag ends a silent stream too.
    std::atomic<bool> stopp{false};
    std::thread stopper([&] {
        // The wait lets the stream open and go silent first, so the flag has to interrupt a read
        // that is already waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stopp = true;
    });
    start = std::chrono::steady_clock::now();
    // With a read limit of 90 seconds and a server that closes after four, only the flag can end
    // this call within 2.5 seconds.
    ende = k.hol_strom("/still", 90, [](long) {}, [](std::string_view) { return true; }, &stopp);
    // The thread writes to the local stopp and must be joined before it is destroyed, or the
    // program would terminate.
    stopper.join();
    EXPECT_EQ(ende.art, Art::Gestoppt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));

    RohServer weg([](const RohServer::Anfrage&, int) {});
    ende = ApiKlient::neu(weg.adresse(), std::nullopt).hol_strom("/api/events", 90, [](long) {}, [](std::string_view) { return true; });
    EXPECT_EQ(ende.art, Art::KeineVerbindung);
    EXPECT_FALSE(ende.beschreibung.empty());
}

// The text of a reply comes whole, with the reader's spare bytes behind it, whether its length is
// announced or not; an error, or a body shorter than announced, is no text.
TEST_F(Deutsch, TextKommtGanzMitPolster) {
    const std::string body = R"({"projekte":[1,2,3]})";  // 0x14 bytes
    struct Fall {
        std::string antwort;
        bool ergebnis_da;
    };
    // In the second row the chunk size is hexadecimal, 14 for the 20 bytes of the body, and the
    // framing must not show up in the text. The 500 carries valid JSON but is still an error.
    const std::vector<Fall> faelle = {
        {antwort(200, body), true},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n14\r\n" + body +
             "\r\n0\r\n\r\n",
         true},
        {antwort(500, R"({"error":"kaputt"})"), false},
        // More announced than room is made for (and than sent): none is made, and the short body
        // is an error.
        {"HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\nConnection: close\r\n\r\n" + body, false},
    };
    for (const auto& fall : faelle) {
        RohServer s([&](const RohServer::Anfrage&, int sock) { RohServer::sende(sock, fall.antwort); });
        auto e = ApiKlient::neu(s.adresse(), std::nullopt).hol_text("/api/alles");
        ASSERT_EQ(std::holds_alternative<std::string>(e), fall.ergebnis_da) << fall.antwort;
        if (fall.ergebnis_da) {
            // Bound by reference, because a copied string need not keep the spare capacity checked
            // below.
            const auto& text = std::get<std::string>(e);
            EXPECT_EQ(text, body);
            EXPECT_GE(text.capacity() - text.size(), api::TEXT_POLSTER);
        }
    }
}

// A reply past the longest one taken fails the call, whether its length is announced (refused at
// the headers) or it streams on without one (stopped once past the limit), for every call that
// collects a reply.
TEST_F(Deutsch, ZuLangeAntwortenScheitern) {
    const std::string zu_gross = "Fehler: Antwort nicht lesbar: reply larger than 256 MiB";
    RohServer angekuendigt([](const RohServer::Anfrage&, int sock) {
        // 1 GiB is announced but only seven bytes follow. A client that read on would report a
        // short body, so the exact message shows that the header alone caused the refusal.
        RohServer::sende(sock, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size_t(1) << 30) +
                                   "\r\nConnection: close\r\n\r\n[1,2,3]");
    });
    auto k = ApiKlient::neu(angekuendigt.adresse(), std::nullopt);
    EXPECT_EQ(text_von(k.hol_json("/api/alles")), zu_gross);
    EXPECT_EQ(text_von(k.sende_json("/api/aktion", json::object())), zu_gross);
    auto t = k.hol_text("/api/alles");
    ASSERT_TRUE(std::holds_alternative<ApiFehler>(t));
    // hol_text returns a string alternative instead of JSON, so text_von does not accept it and
    // the prefix is added by hand.
    EXPECT_EQ("Fehler: " + std::get<ApiFehler>(t).text(), zu_gross);

    // A little more than the limit in chunks, with no length announced.
    RohServer endlos([](const RohServer::Anfrage&, int sock) {
        RohServer::sende(sock, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        // Hexadecimal 100000 is 1048576, the same as 1 << 20, so each piece is one chunk of
        // exactly 1 MiB.
        const std::string stueck = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
        // Shifting by 20 turns the limit into MiB, so with 256 MiB this sends 260 pieces, four
        // past the limit.
        for (size_t i = 0; i < (api::GROESSTE_ANTWORT >> 20) + 4; ++i) RohServer::sende(sock, stueck);
        RohServer::sende(sock, "0\r\n\r\n");
    });
    t = ApiKlient::neu(endlos.adresse(), std::nullopt).hol_text("/api/alles");
    ASSERT_TRUE(std::holds_alternative<ApiFehler>(t)) << "a reply of " << std::get<std::string>(t).size() << " bytes";
    EXPECT_EQ("Fehler: " + std::get<ApiFehler>(t).text(), zu_gross);
}
