// The remote-desktop session end to end against the built-in server's Guacamole desktop: the
// refusals, the pictures in all three formats against their source tiles, typing, a long paste,
// the login window's streams, Strg+Alt+Entf, the slot limit and the end by vault lock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <unistd.h>
#include <webp/encode.h>

#include "fernsteuerung/eingabe.h"
#include "fernsteuerung/sitzung.h"
#include "hilfen.h"
#include "seiten/rdp.h"
#include "sprache_gesetzt.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A 64 x 64 tile with a smooth gradient, so lossy formats stay close to it.
std::vector<uint8_t> kachel_pixel() {
    std::vector<uint8_t> p(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Multiplying by 4 takes 0..63 to 0..252, so both gradients stay inside a byte without
            // wrapping. Blue is a constant 128, which the picture test uses to see that a tile has
            // been drawn.
            uint8_t* q = p.data() + (y * 64 + x) * 4;
            q[0] = uint8_t(x * 4), q[1] = uint8_t(y * 4), q[2] = 128, q[3] = 255;
        }
    return p;
}

void schreibe(const std::filesystem::path& p, const void* d, size_t n) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read as soon as the function returns.
    std::ofstream(p, std::ios::binary).write(static_cast<const char*>(d), std::streamsize(n));
}

// Tiles in name order: a.png at x 0, b.jpg at x 64, c.webp at x 128.
void lege_kacheln_an(const std::filesystem::path& ordner) {
    // The ASSERT macros return from the function they stand in, which is why this helper has to be
    // void.
    std::filesystem::create_directories(ordner);
    auto px = kachel_pixel();
    stbi_write_png((ordner / "a.png").string().c_str(), 64, 64, 4, px.data(), 64 * 4);
    // The JPEG is made from the PNG written just before, so that order matters, and the external
    // program convert has to be on the PATH.
    std::string befehl = "convert " + (ordner / "a.png").string() + " -quality 95 " + (ordner / "b.jpg").string();
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    uint8_t* aus = nullptr;
    // Quality 90 selects lossy encoding. The library allocates the output itself and returns 0 on
    // failure; the buffer has to go back through WebPFree.
    size_t n = WebPEncodeRGBA(px.data(), 64, 64, 64 * 4, 90, &aus);
    ASSERT_GT(n, 0u);
    schreibe(ordner / "c.webp", aus, n);
    WebPFree(aus);
}

// A test server with its own folder, config file and log. Members are initialised in the order
// they are declared: the lambda that builds the argument for s uses ordner and protokoll, so both
// must stay above it. Destruction runs the other way round, so s ends before the folder does.
struct Server {
    TempOrdner ordner;
    std::filesystem::path protokoll = ordner.pfad / "protokoll.jsonl";
    TestServer s;
    Zugang z;
    ApiKlient api;
    explicit Server(json rdp = json::object()) : s([&] {
        rdp["protokoll"] = protokoll.string();
        // The "pc" desktop is on unless the test sets the key itself, so a test that only adds
        // "vps" gets both.
        if (!rdp.contains("pc")) rdp["pc"] = true;
        auto pfad = ordner.pfad / "config.json";
        std::ofstream(pfad) << json{{"rdp", rdp}}.dump();
        return std::vector<std::string>{"TW_CONFIG=" + pfad.string()};
    }()) {}
    // Sets up and unlocks in one go, filling z and api; an empty string means success. A test that
    // needs the locked state in between has to take the single steps instead.
    std::string bereit() { return richte_ein_und_entsperre(s, z, api); }
    // The leading :: is needed because this member hides the free function of the same name.
    std::string entsperre() { return ::entsperre(api, z); }
    // What the desktop received, one instruction a line.
    std::vector<json> empfangen() { return json_zeilen(protokoll); }
    // Works on the log as it is at the time of the call, so it can be polled while the desktop is
    // still receiving.
    std::string textfeld() { return desktop_text(empfangen()); }
};

template <class F> bool warte(F bedingung, std::chrono::milliseconds frist = 10s) { return warte_auf(bedingung, frist); }

std::pair<Verbindungszustand, std::string> zustand(RdpSitzung& s) {
    // One lock covers both copies, so the state and the message belong to the same moment.
    std::lock_guard l(s.status->sperre);
    return {s.status->zustand, s.status->meldung};
}

bool hat_ebene(RdpSitzung& s) {
    // True once layer 0 has a width and a cursor has arrived. find() is used because operator[]
    // would insert an empty layer 0 into the session under test.
    std::lock_guard l(s.anzeige->sperre);
    auto it = s.anzeige->a.ebenen.find(0);
    return it != s.anzeige->a.ebenen.end() && it->second.breite > 0 && s.anzeige->a.cursor;
}

void tippe(RdpSitzung& s, std::string text) {
    // Takes the route of real keyboard input: a focused frame with one text event is turned into
    // instructions using the session's own key state and stream counter, and these are sent in
    // order.
    rdp::Tastaturrahmen r;
    r.fokus = true;
    r.ereignisse.push_back({rdp::Ereignis::Art::Text, std::move(text)});
    for (auto& a : rdp::tastatur(s.tasten, r, s.strom_zaehler)) s.sende(std::move(a));
}

}  // namespace

TEST(RdpMitServer, AdresseUndAbweisungen) {
    SpracheGesetzt de(Sprache::De);
    // The scheme changes from https to wss, and the trailing slash of the base is dropped, as the
    // path brings its own.
    EXPECT_EQ(rdp::tunnel_adresse("https://h.example:8/", "pc", 320, 2160, 96),
              "wss://h.example:8/api/rdp/tunnel?ziel=pc&breite=320&hoehe=2160&dpi=96");
    Server srv;
    ASSERT_TRUE(srv.s.laeuft()) << srv.s.fehler;
    // Sets up without unlocking, so the refusal for a locked vault can be reached further down.
    ASSERT_FALSE(richte_ein(srv.s, srv.z));
    // This client knows only the address and has no login, which must be refused before the
    // vault's state matters.
    ApiKlient ohne;
    ohne.basis = srv.s.adresse();
    auto r = rdp::verbinde(ohne, "pc", 800, 600, 96, 5s);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), "Nicht angemeldet.");
    auto k = angemeldeter_klient(srv.s, srv.z);
    ASSERT_TRUE(std::holds_alternative<ApiKlient>(k));
    srv.api = std::get<ApiKlient>(k);
    r = rdp::verbinde(srv.api, "pc", 800, 600, 96, 5s);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), "Der Server lehnt den Remote-Desktop ab (nicht entsperrt).");
    // Unlocking goes through srv.api, so the logged-in client must have been stored there first.
    ASSERT_EQ(srv.entsperre(), "");
    auto status = srv.api.hol_json("/api/rdp/status");
    ASSERT_TRUE(std::holds_alternative<json>(status));
    // "vps" is false because the default config only switches "pc" on.
    EXPECT_EQ(std::get<json>(status), (json{{"guacd", true}, {"pc", true}, {"vps", false}}));

    // Two tunnels at most; leaving one frees its slot at once.
    auto a = rdp::verbinde(srv.api, "pc", 800, 600, 96, 5s);
    auto b = rdp::verbinde(srv.api, "pc", 800, 600, 96, 5s);
    ASSERT_TRUE(std::holds_alternative<websocket::Verbindung>(a));
    ASSERT_TRUE(std::holds_alternative<websocket::Verbindung>(b));
    r = rdp::verbinde(srv.api, "pc", 800, 600, 96, 5s);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), "Zu viele Remote-Desktop-Verbindungen offen.");
    {
        // Moves the connection out of the variant so that it is closed and destroyed within this
        // block. The tunnel in b stays open, so a later success can only come from the slot freed
        // here.
        auto weg = std::get<websocket::Verbindung>(std::move(a));
        websocket::schliesse(weg);
    }
    // Polls because the server handles the close on its own side, and a first attempt may still
    // find both slots taken.
    EXPECT_TRUE(warte([&] { return std::holds_alternative<websocket::Verbindung>(rdp::verbinde(srv.api, "pc", 800, 600, 96, 5s)); }));
}

TEST(RdpMitServer, BilderTippenEinfuegenUndTasten) {
    SpracheGesetzt de(Sprache::De);
    TempOrdner kacheln;
    lege_kacheln_an(kacheln.pfad);
    Server srv(json{{"kacheln", kacheln.pfad.string()}});
    ASSERT_EQ(srv.bereit(), "");
    // Asks for 100 x 5000 on purpose: the width is raised to 320 and the height lowered to 2160,
    // and the session reports the corrected values.
    auto s = RdpSitzung::starte(srv.api, GuiKontext{}, "pc", "Mein PC", 100, 5000);
    EXPECT_EQ(s.breite, 320u);
    EXPECT_EQ(s.hoehe, 2160u);
    ASSERT_TRUE(warte([&] { return hat_ebene(s); })) << zustand(s).second;
    EXPECT_EQ(zustand(s).first, Verbindungszustand::Verbunden);

    // The tiles against their source: exact for PNG, close for JPEG and lossy WebP.
    ASSERT_TRUE(warte([&] {
        // Looks at blue 10 pixels into the WebP tile, at x 138 and y 10: with a width of 320 that
        // is byte (3200 + 138) * 4 + 2 = 13354. The source value is 128, so a threshold of 100
        // leaves room for lossy error. This tile is the last in name order, hence the wait for it.
        std::lock_guard l(s.anzeige->sperre);
        const Ebene& e = s.anzeige->a.ebenen[0];
        return e.rgba[(10 * e.breite + 128 + 10) * 4 + 2] > 100;
    }));
    auto quelle = kachel_pixel();
    {
        std::lock_guard l(s.anzeige->sperre);
        const Ebene& e = s.anzeige->a.ebenen[0];
        EXPECT_EQ(e.breite, 320u);
        // Pairs of the tile's left edge and the largest error allowed in a channel.
        const std::pair<int, int> toleranz[] = {{0, 0}, {64, 12}, {128, 16}};
        for (auto [x0, tol] : toleranz) {
            // Keeps the worst error over all four channels, alpha included, so a failure reports
            // one number per tile.
            int schlimmste = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    for (int c = 0; c < 4; ++c)
                        schlimmste = std::max(schlimmste, std::abs(int(e.rgba[(uint64_t(y) * e.breite + uint64_t(x0 + x)) * 4 + c]) -
                                                                   int(quelle[(y * 64 + x) * 4 + c])));
            EXPECT_LE(schlimmste, tol) << "tile at " << x0;
        }
    }

    // The box must hold just this text until the copy check further down, which expects the same
    // string back.
    tippe(s, "Hallo ä €");
    EXPECT_TRUE(warte([&] { return srv.textfeld() == "Hallo ä €"; })) << srv.textfeld();

    // 20 KB in one clipboard stream, split into blobs the peer accepts.
    std::string lang;
    while (lang.size() < 20000) lang += "Zeile " + std::to_string(lang.size()) + " äöü\n";
    // Lines carry their own byte offset ("Zeile 0", then "Zeile 15"), so a lost, repeated or
    // swapped blob changes the text. The umlauts take two bytes each, so a cut may also fall
    // inside a character.
    s.sende_strom({"clipboard", "text/plain"}, lang);
    EXPECT_TRUE(warte([&] {
        for (auto& a : srv.empfangen())
            if (a.is_array() && a.size() == 2 && a[0] == "#ablage" && a[1] == lang) return true;
        return false;
    }));

    seiten::rdp::sende_strg_alt_entf(s);
    // Collects the key events and compares everything from the first Ctrl press (0xffe3 is 65507)
    // to the end of the log. Keys typed earlier are skipped, but one further event afterwards
    // would break the match, so this check must come before the Ctrl+C below. The releases are
    // expected in reverse order of the presses.
    EXPECT_TRUE(warte([&] {
        std::vector<std::string> tasten;
        for (auto& a : srv.empfangen())
            if (a.is_array() && a.size() == 3 && a[0] == "key") tasten.push_back(a[1].get<std::string>() + " " + a[2].get<std::string>());
        auto i = std::find(tasten.begin(), tasten.end(), std::to_string(0xffe3) + " 1");
        return i != tasten.end() && std::vector<std::string>(i, tasten.end()) ==
                                        std::vector<std::string>{"65507 1", "65513 1", "65535 1", "65535 0", "65513 0", "65507 0"};
    }));
    EXPECT_EQ(zustand(s).first, Verbindungszustand::Verbunden);

    // The desktop puts its text box on the client's clipboard (Ctrl+C there).
    s.sende_taste(0xffe3, true);
    // 0x63 is the letter c; it has to arrive between the press and the release of Ctrl to count as
    // a copy.
    s.sende_taste(0x63, true);
    s.sende_taste(0xffe3, false);
    EXPECT_TRUE(warte([&] {
        std::lock_guard l(s.anzeige->sperre);
        return s.anzeige->a.zwischenablage == "Hallo ä €";
    }));

    // A vault lock ends the session with its reason.
    ASSERT_TRUE(std::holds_alternative<json>(srv.api.sende_json("/api/sperren", json::object())));
    ASSERT_TRUE(warte([&] { return zustand(s).first == Verbindungszustand::Getrennt; }));
    EXPECT_EQ(zustand(s).second, "Tresor gesperrt");
}

TEST(RdpMitServer, AnmeldungAmServerDesktop) {
    SpracheGesetzt de(Sprache::De);
    Server srv(json{{"vps", true}, {"benutzer", "ich"}, {"passwort", "geheim"}});
    ASSERT_EQ(srv.bereit(), "");
    // Waits until the desktop has asked for credentials; an answer must not be sent before that.
    auto warte_auf_frage = [](RdpSitzung& s) {
        return warte([&] {
            std::lock_guard l(s.anzeige->sperre);
            return s.anzeige->a.benoetigt.has_value();
        });
    };
    {
        // The block ends the failed session before the second one starts.
        auto s = RdpSitzung::starte(srv.api, GuiKontext{}, "vps", "Server-Desktop", 800, 600);
        ASSERT_TRUE(warte_auf_frage(s));
        std::vector<std::pair<std::string, std::string>> felder{{"username", "ich"}, {"password", "falsch"}};
        seiten::rdp::sende_anmeldung(s, felder);
        // The function empties the list it is given, so the credentials do not linger and the
        // second attempt has to fill a new one.
        EXPECT_TRUE(felder.empty());
        ASSERT_TRUE(warte([&] { return zustand(s).first == Verbindungszustand::Getrennt; }));
        EXPECT_EQ(zustand(s).second, "Anmeldung fehlgeschlagen.");
    }
    auto s = RdpSitzung::starte(srv.api, GuiKontext{}, "vps", "Server-Desktop", 800, 600);
    ASSERT_TRUE(warte_auf_frage(s));
    std::vector<std::pair<std::string, std::string>> felder{{"username", "ich"}, {"password", "geheim"}};
    seiten::rdp::sende_anmeldung(s, felder);
    // A picture appears only after the login was accepted, which makes it the sign of success.
    EXPECT_TRUE(warte([&] { return hat_ebene(s); })) << zustand(s).second;
    // Streams are numbered per session from 1.
    EXPECT_EQ(s.strom_zaehler, 2u);
}

TEST(RdpMitServer, GeteilteUndFehlerhafteRahmen) {
    SpracheGesetzt de(Sprache::De);
    TempOrdner o;
    // The array's strings are the frames the desktop sends, one after another. Elements are
    // written as length, dot, value, so "2.42" is the two-character value 42.
    const auto skript = o.pfad / "skript.json";
    // A "sync" split over two frames is answered once, after the second; then malformed text.
    std::ofstream(skript) << json{"4.size,1.0,3.320,3.240;4.sy", "nc,2.42;", "4.sync,1.5;x"}.dump();
    Server srv(json{{"skript", skript.string()}});
    ASSERT_EQ(srv.bereit(), "");
    auto s = RdpSitzung::starte(srv.api, GuiKontext{}, "pc", "Mein PC", 800, 600);
    ASSERT_TRUE(warte([&] { return zustand(s).first == Verbindungszustand::Getrennt; })) << zustand(s).second;
    // The last frame starts with the complete "4.sync,1.5;", which is 11 characters long, so the
    // stray x sits at position 11 counted from 0.
    EXPECT_EQ(zustand(s).second, "Ungültige Antwort vom Remote-Desktop: Ungültige Anweisung bei Zeichen 11");
    int antworten = 0;
    for (auto& a : srv.empfangen())
        if (a == json{"sync", "42"}) ++antworten;
    EXPECT_EQ(antworten, 1);
}

// Only what the page shows changing asks for a frame: a desktop that sends "sync" and "nop" to
// keep the line alive keeps the program asleep.
TEST(RdpMitServer, NurSichtbaresWeckt) {
    SpracheGesetzt de(Sprache::De);
    TempOrdner o;
    const auto skript = o.pfad / "skript.json";
    std::ofstream(skript) << json{"4.size,1.0,3.320,3.240;", "4.sync,1.1;", "3.nop;", "4.sync,1.2;",
                                  "4.rect,1.0,1.0,1.0,2.10,2.10;5.cfill,2.14,1.0,1.0,1.0,1.0,3.255;", "4.sync,1.3;",
                                  "3.nop;", "4.sync,1.4;"}
                                 .dump();
    Server srv(json{{"skript", skript.string()}});
    ASSERT_EQ(srv.bereit(), "");
    GuiKontext ctx;
    auto s = RdpSitzung::starte(srv.api, ctx, "pc", "Mein PC", 800, 600);
    // The answer to the last "sync" shows that the whole script has been worked through, so the
    // counter read afterwards is final.
    ASSERT_TRUE(warte([&] {
        for (auto& a : srv.empfangen())
            if (a == json{"sync", "4"}) return true;
        return false;
    })) << zustand(s).second;
    // Connected, the new layer 0, the fill; not the four "sync" and the two "nop".
    EXPECT_EQ(ctx.z->anfragen.load(), 3u);
    EXPECT_EQ(zustand(s).first, Verbindungszustand::Verbunden);
}
