// The PC bridge on this PC against the built-in server: set-up, autostart at the next start,
// the tunnel set-up's checks, its ".env" rewrite and the bridge restart.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "bruecke.h"
#include "buehne.h"
#include "einrichten/pc_bruecke.h"
#include "einrichten/startfehler.h"
#include "hilfen.h"
#include "lokal.h"
#include "auftrag.h"
#include "seiten/einstellungen.h"
#include "sprache_gesetzt.h"

namespace fs = std::filesystem;

namespace {

// A missing file reads as empty text, so a check on it fails with a message instead of an
// exception.
std::string lies(const fs::path& p) {
    std::ifstream ein(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the text is
// on disk before the next line runs.
void schreibe(const fs::path& p, std::string_view s) { std::ofstream(p, std::ios::binary) << s; }

// Asks every 50 ms and returns at the first success. The default of 10000 ms means 200 tries, and
// the time the condition itself takes comes on top. Below 50 ms the loop does not run at all and
// the result is false.
bool warte_auf(const std::function<bool()>& bedingung, int ms = 10000) {
    for (int i = 0; i < ms / 50; ++i) {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The prefix keeps an unexpected success from matching an expected error text and puts its value
// into the test output.
std::string fehler_von(const std::variant<std::string, Fehlertext>& r) {
    auto* f = std::get_if<Fehlertext>(&r);
    return f ? f->text : "Erfolg: " + std::get<std::string>(r);
}

// The node 22 that scripts/install-deps puts into the checkout, first on PATH.
std::string pfad_mit_node22() {
    // The system folders come after it, so other programs are still found while this node wins.
    return std::string(QW_NODE_ORDNER) + ":/usr/bin:/bin";
}

// A fresh local and roaming data folder and home, and node 22 on PATH.
struct Rechner {
    // Has to stay the first member: the variables below take their paths from it while they are
    // built.
    TempOrdner t;
    Umgebung lokal{"LOCALAPPDATA", (t.pfad / "lokal").string()};
    Umgebung roaming{"APPDATA", (t.pfad / "roaming").string()};
    Umgebung profil{"USERPROFILE", (t.pfad / "profil").string()};
    Umgebung pfad{"PATH", pfad_mit_node22()};
    // The tests compare German texts, so the language is fixed for as long as this object lives.
    SpracheGesetzt deutsch{Sprache::De};
    // Works the path out at each call, so it follows a LOCALAPPDATA that a test changes later.
    fs::path ordner() const { return bruecke::hol_lokalen_ordner(); }
};

bool node22_da() { return fs::exists(fs::path(QW_NODE_ORDNER) / "node"); }

// A bridge key from a fresh login to a set-up server; empty when that fails.
std::string brueckenschluessel(const TestServer& server, Zugang& z) {
    // richte_ein returns a value when it fails, so a true condition here means that the server was
    // not set up.
    if (richte_ein(server, z)) return {};
    auto login = ApiKlient::neu(server.adresse(), std::nullopt).melde_an(z.passwort, z.naechster_code(), true);
    auto* antwort = std::get_if<LoginAntwort>(&login);
    // A login that succeeds without handing out a bridge key counts as a failure too.
    return antwort && antwort->bruecke_schluessel ? *antwort->bruecke_schluessel : std::string();
}

// Runs the function at the end of the scope.
struct Ende {
    std::function<void()> f;
    // Also runs when a failed ASSERT leaves the test early. f must hold a function: calling an
    // empty one throws, and an exception out of a destructor ends the program.
    ~Ende() { f(); }
};

// Meant for clean-up: the result is dropped, so a bridge that is already gone does not fail the
// test.
void stoppe_bruecke(const fs::path& ordner) {
    (void)bruecke::steuere_bruecke(ordner / "bruecke", std::string(QW_NODE_ORDNER) + "/node", false);
}

}

TEST(PcBruecke, SshZielUndEnvDatei) {
    const std::pair<const char*, bool> teile[] = {
        {"ich", true}, {"server.example", true}, {"host:2222", true}, {"a_b-c.d", true}, {"", false},
        {"-oProxyCommand=x", false}, {"a@b", false}, {"a b", false}, {"ä", false}, {"x/y", false},
    };
    // Checks one half of "benutzer@server". A leading dash is refused because ssh would read such
    // a word as an option instead of a target.
    for (auto [teil, gut] : teile) EXPECT_EQ(bruecke::pruefe_ssh_ziel(teil), gut) << teil;

    Rechner r;
    const std::string FORM = "Das SSH-Ziel muss so aussehen: benutzer@server";
    // The target is split at "@" and both halves are checked, before anything looks for a bridge.
    // That is why these cases give the text about the form, while the valid target below gets as
    // far as the missing set-up.
    for (const char* ziel : {"ohne-at", "a@b@c", "-x@host", "ich@-host", "@host", "ich@"})
        EXPECT_EQ(fehler_von(bruecke::richte_rdp_tunnel_ein(r.ordner(), ziel)), FORM) << ziel;
    EXPECT_EQ(fehler_von(bruecke::richte_rdp_tunnel_ein(r.ordner(), "ich@host:2222")), "Richte zuerst die PC-Brücke ein.");

    const std::pair<const char*, const char*> woerter[] = {
        {"\r\nHKEY_LOCAL_MACHINE\\...\r\n    fDenyTSConnections    REG_DWORD    0x0\r\n\r\n", "0x0"},
        {"   ", ""}, {"", ""}, {"EditionID REG_SZ Professional", "Professional"},
    };
    // Takes the last piece between blanks or line ends, so the header lines of a registry query do
    // not matter. Output without a word gives an empty text.
    for (auto [aus, wort] : woerter) EXPECT_EQ(bruecke::letztes_wort(aus), wort);

    fs::path env = r.t.pfad / ".env";
    EXPECT_TRUE(bruecke::schreibe_env(env, {{"TW_RDP_TUNNEL", "x"}})) << "a missing file is an error";
    fs::create_directories(r.t.pfad / "ordner.env");
    EXPECT_EQ(bruecke::schreibe_env(r.t.pfad / "ordner.env", {{"TW_RDP_TUNNEL", "x"}}), std::generic_category().message(EISDIR))
        << "a folder in its place is an error that says so";
    EXPECT_FALSE(fs::exists(env));
    // The input mixes the special cases: Windows line ends, a key with a blank before "=", an
    // empty line, a line without "=" and a last line without a line end.
    schreibe(env, "TW_SERVER=https://s\r\nTW_RDP_TUNNEL =bleibt\r\n\r\nohne Gleich\r\nTW_RDP_TUNNEL=alt\r\nTW_RDP_SCHLUESSEL=alt");
    ASSERT_EQ(bruecke::schreibe_env(env, {{"TW_RDP_TUNNEL", "ich@host"}, {"TW_RDP_SCHLUESSEL", "/k"}}), std::nullopt);
    // A line is replaced in its place only when the text before "=" is exactly the key, so
    // "TW_RDP_TUNNEL " with its blank stays. Line ends become plain newlines, and the last line
    // gets one too.
    EXPECT_EQ(lies(env), "TW_SERVER=https://s\nTW_RDP_TUNNEL =bleibt\n\nohne Gleich\nTW_RDP_TUNNEL=ich@host\nTW_RDP_SCHLUESSEL=/k\n");
    struct stat st {};
    ASSERT_EQ(::stat(env.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << ".env is the user's only";
    // Replaced whole: nothing is left beside it, and a file that cannot be replaced keeps its text.
    for (const auto& e : fs::directory_iterator(r.t.pfad))
        EXPECT_EQ(e.path().filename().string().find(".env.neu"), std::string::npos) << e.path();
    // Without the right to write in the folder no new file can be put beside ".env", so the
    // replacement has to fail while the old text is still whole.
    fs::permissions(r.t.pfad, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(r.t.pfad.c_str(), W_OK) != 0) {  // root writes anyway
        EXPECT_TRUE(bruecke::schreibe_env(env, {{"TW_RDP_TUNNEL", "neu@host"}}));
        EXPECT_EQ(lies(env), "TW_SERVER=https://s\nTW_RDP_TUNNEL =bleibt\n\nohne Gleich\nTW_RDP_TUNNEL=ich@host\nTW_RDP_SCHLUESSEL=/k\n");
    }
    // The rights come back so that the temporary folder can be cleared away.
    fs::permissions(r.t.pfad, fs::perms::owner_all);
}

TEST(PcBruecke, AngebotUndSchluesselfrage) {
    Rechner r;
    // The login asks for a key exactly when the offer would show.
    EXPECT_FALSE(app::will_brueckenschluessel(app::brueckenlage("http://127.0.0.1:4321")));
    EXPECT_FALSE(app::will_brueckenschluessel(app::brueckenlage("http://[::1]:4321/")));
    EXPECT_TRUE(app::will_brueckenschluessel(app::brueckenlage("https://quellwerk.example")));
    fs::create_directories(lokal::hol_datenordner());
    lokal::schreibe_bruecke_vermerk();
    EXPECT_FALSE(app::will_brueckenschluessel(app::brueckenlage("https://quellwerk.example"))) << "\"bruecke.txt\" switched it off";
}

// Takes one bridge through its life, and each step builds on the one before: a refused key, the
// set-up, a new program start, the tunnel set-up twice, and last a key pair with one half missing.
TEST(PcBruecke, EinrichtenGegenDenEingebautenServer) {
    ASSERT_TRUE(node22_da()) << "no node 22 (scripts/install-deps)";
    Rechner r;
    TestServer server;
    ASSERT_TRUE(server.laeuft()) << server.fehler;
    Zugang z;
    ASSERT_EQ(richte_ein(server, z), std::nullopt);
    auto app_klient = angemeldeter_klient(server, z);
    ASSERT_TRUE(std::holds_alternative<ApiKlient>(app_klient));
    ApiKlient k = std::get<ApiKlient>(app_klient);
    auto login = ApiKlient::neu(server.adresse(), std::nullopt).melde_an(z.passwort, z.naechster_code(), true);
    ASSERT_TRUE(std::holds_alternative<LoginAntwort>(login));
    std::string schluessel = *std::get<LoginAntwort>(login).bruecke_schluessel;
    // Asks the server, not the bridge. An error or a missing field counts as not connected, so it
    // can be polled while the bridge is still starting.
    auto verbunden = [&] {
        auto j = k.hol_json("/api/bruecke");
        return std::holds_alternative<nlohmann::json>(j) && std::get<nlohmann::json>(j).value("verbunden", false);
    };

    // A key the server does not know: the script's last line is the reason.
    EXPECT_EQ(bruecke::richte_ein(r.ordner(), bruecke::node_quelle(), server.adresse(), "unbekannter-schluessel-eeeeeeee", true),
              "Der Server nimmt den Schlüssel nicht an.");
    // The refused attempt does not count as a set-up, and the right key can follow in the same
    // folder.
    EXPECT_FALSE(bruecke::pruefe_eingerichtet());

    ASSERT_EQ(bruecke::richte_ein(r.ordner(), bruecke::node_quelle(), server.adresse(), schluessel, true), std::nullopt)
        << lies(r.ordner() / "tw-bruecke-einrichten.log");
    // The variable has the same name as the namespace. Before "::" C++ looks only for namespaces
    // and types, so bruecke::steuere_bruecke below still means the namespace.
    fs::path bruecke = r.ordner() / "bruecke";
    auto stop = [&] { (void)bruecke::steuere_bruecke(bruecke, std::string(QW_NODE_ORDNER) + "/node", false); };
    // Built after the server and the temporary folder and so destroyed before them: the bridge is
    // stopped while both are still there, also when an ASSERT ends the test early.
    struct Ende {
        std::function<void()> f;
        ~Ende() { f(); }
    } ende{stop};
    EXPECT_TRUE(bruecke::pruefe_eingerichtet());
    // The newline in the search makes sure that nothing follows the key on its line.
    EXPECT_NE(lies(bruecke / ".env").find("TW_SCHLUESSEL=" + schluessel + "\n"), std::string::npos);
    EXPECT_EQ(lies(r.ordner() / "tw-bruecke-einrichten.log").find(schluessel), std::string::npos) << "key in no log";
    EXPECT_TRUE(fs::exists(bruecke::autostart_eintrag()));
    // The entry lies below the APPDATA of this test, so the autostart of the real user is not
    // touched.
    EXPECT_TRUE(bruecke::autostart_eintrag().string().starts_with((r.t.pfad / "roaming").string()));
    EXPECT_NE(lies(bruecke::autostart_eintrag()).find("scripts/bruecke.js\" \"--start\""), std::string::npos)
        << lies(bruecke::autostart_eintrag());
    ASSERT_TRUE(warte_auf(verbunden)) << "the bridge is connected";

    // The next program start: a deleted Startup entry comes back, the bridge is started again.
    std::string pid_vorher = lies(bruecke / "bruecke.pid");
    fs::remove(bruecke::autostart_eintrag());
    bruecke::starte_autostart();
    EXPECT_TRUE(fs::exists(bruecke::autostart_eintrag()));
    // The file holds the process id. It would be the same if the old bridge had simply run on.
    EXPECT_NE(lies(bruecke / "bruecke.pid"), pid_vorher) << "a new bridge runs";
    EXPECT_TRUE(warte_auf(verbunden));

    // The tunnel set-up: key pair made once, ".env" lines replaced, the bridge stopped and started.
    auto r1 = bruecke::richte_rdp_tunnel_ein(r.ordner(), "ich@vps.example:2222");
    ASSERT_TRUE(std::holds_alternative<std::string>(r1)) << fehler_von(r1);
    const std::string& pub = std::get<std::string>(r1);
    EXPECT_TRUE(pub.starts_with("ssh-ed25519 ")) << pub;
    EXPECT_TRUE(pub.ends_with(" tw-rdp-tunnel PC")) << pub;
    // USERPROFILE points into the temporary folder, so the .ssh folder of the real user stays out
    // of it.
    fs::path privat = r.t.pfad / "profil" / ".ssh" / "tw_rdp_tunnel";
    std::string env = lies(bruecke / ".env");
    // The leading newline ties the match to the start of a line, and the two entries must follow
    // each other directly.
    EXPECT_NE(env.find("\nTW_RDP_TUNNEL=ich@vps.example:2222\nTW_RDP_SCHLUESSEL=" + privat.string() + "\n"), std::string::npos) << env;
    auto r2 = bruecke::richte_rdp_tunnel_ein(r.ordner(), "du@anderer.example");
    ASSERT_TRUE(std::holds_alternative<std::string>(r2)) << fehler_von(r2);
    EXPECT_EQ(std::get<std::string>(r2), pub) << "the pair is reused";
    env = lies(bruecke / ".env");
    // The earlier target is gone, so the line was replaced and not added a second time.
    EXPECT_EQ(env.find("ich@vps.example"), std::string::npos);
    EXPECT_NE(env.find("TW_SCHLUESSEL=" + schluessel), std::string::npos) << "other lines stay";

    // A private key without its public half is not replaced.
    fs::remove(fs::path(privat.string() + ".pub"));
    std::string alt = lies(privat);
    auto r3 = bruecke::richte_rdp_tunnel_ein(r.ordner(), "ich@vps.example");
    // A new pair would make the old public key useless wherever it has been entered, so the call
    // ends with an error and leaves the private key as it is.
    EXPECT_TRUE(std::holds_alternative<Fehlertext>(r3));
    EXPECT_EQ(lies(privat), alt);
    EXPECT_FALSE(fs::exists(fs::path(privat.string() + ".pub")));
}

TEST(PcBruecke, OhneEinrichtungKeinStart) {
    Rechner r;
    fs::create_directories(r.ordner() / "bruecke");
    EXPECT_FALSE(bruecke::pruefe_eingerichtet()) << "a folder without .env is not set up";
    bruecke::starte_im_hintergrund();  // starts nothing: no entry appears
    // Gives a start in the background time to leave a trace. Polling cannot shorten this, because
    // the expected result is that nothing appears.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(bruecke::autostart_eintrag()));
}

// Without APPDATA on Linux the start at login is the XDG entry below HOME, and nothing of the
// Windows Startup folder lands in the folder the program was started from; with no folder named
// at all there is no entry, also not from the next start.
TEST(PcBruecke, OhneAppdataLandetNichtsImArbeitsordner) {
    ASSERT_TRUE(node22_da()) << "no node 22 (scripts/install-deps)";
    Rechner r;
    // Takes effect over the APPDATA that Rechner has set, and HOME below points into the temporary
    // folder as well.
    Umgebung ohne_appdata{"APPDATA", std::nullopt};
    Umgebung ohne_xdg{"XDG_CONFIG_HOME", std::nullopt};
    Umgebung home{"HOME", (r.t.pfad / "home").string()};
    fs::path arbeit = r.t.pfad / "arbeit";
    fs::create_directories(arbeit);
    // The capture takes down the present folder before the next line changes it. As it is
    // destroyed before r, the process leaves the temporary folder before that goes.
    Ende zurueck{[vorher = fs::current_path()] { fs::current_path(vorher); }};
    fs::current_path(arbeit);
    TestServer server;
    ASSERT_TRUE(server.laeuft()) << server.fehler;
    Zugang z;
    std::string schluessel = brueckenschluessel(server, z);
    ASSERT_FALSE(schluessel.empty());
    // An error from an earlier start is planted, so its absence after the set-up shows that a
    // success clears it.
    einrichten::merke_startfehler(r.ordner(), einrichten::Dienst::Bruecke, "vom letzten Programmstart");

    ASSERT_EQ(bruecke::richte_ein(r.ordner(), bruecke::node_quelle(), server.adresse(), schluessel, true), std::nullopt)
        << lies(r.ordner() / "tw-bruecke-einrichten.log");
    Ende stopp{[&] { stoppe_bruecke(r.ordner()); }};
    EXPECT_EQ(einrichten::lies_startfehler(r.ordner(), einrichten::Dienst::Bruecke), std::nullopt) << "set up, it runs";
    EXPECT_EQ(bruecke::autostart_eintrag(), r.t.pfad / "home" / ".config" / "autostart" / "Morva-Quellwerk-Bruecke.desktop");
    EXPECT_TRUE(fs::exists(bruecke::autostart_eintrag()));
    EXPECT_TRUE(fs::is_empty(arbeit)) << "nothing in the working folder";

    // With HOME gone too there is no place left for an entry. The empty path stands for that, so
    // whoever uses it has to check for it first.
    Umgebung ohne_home{"HOME", std::nullopt};
    EXPECT_TRUE(bruecke::autostart_eintrag().empty());
    // Planted again: when it is gone after starte_autostart, the bridge was started although no
    // entry could be written.
    einrichten::merke_startfehler(r.ordner(), einrichten::Dienst::Bruecke, "vom letzten Programmstart");
    bruecke::starte_autostart();
    EXPECT_TRUE(fs::is_empty(arbeit)) << "nothing in the working folder";
    EXPECT_EQ(einrichten::lies_startfehler(r.ordner(), einrichten::Dienst::Bruecke), std::nullopt) << "it started";
}

// The program started without scripts/run: the bridge's autostart refuses the system's older
// node, says why in its log, and the bridge card shows it.
TEST(PcBruecke, StartfehlerStehtAufDerKarte) {
    Rechner r;
    fs::path alt = r.t.pfad / "alt" / "node";
    fs::create_directories(alt.parent_path());
    // A shell script takes the place of node and prints a fixed number and its own path on two
    // lines. PATH holds only its folder, so no other node can be found.
    schreibe(alt, "#!/bin/sh\nprintf '2012\\n%s\\n' \"$0\"\n");
    fs::permissions(alt, fs::perms::owner_all);
    Umgebung pfad{"PATH", alt.parent_path().string()};
    fs::create_directories(r.ordner() / "bruecke");
    // With ".env" the folder counts as set up, so the start gets as far as looking for node.
    schreibe(r.ordner() / "bruecke" / ".env", "TW_SERVER=https://quellwerk.example\nTW_SCHLUESSEL=x\n");

    bruecke::starte_autostart();
    const std::string grund =
        "Node.js konnte nicht geladen werden: Für dieses System lädt die App kein Node.js; bitte Node.js 22 installieren.";
    // The reason is there as soon as starte_autostart returns, so no waiting is needed.
    EXPECT_EQ(einrichten::lies_startfehler(r.ordner(), einrichten::Dienst::Bruecke), grund);
    // The file ends with a newline, which lies_startfehler leaves out.
    EXPECT_EQ(lies(einrichten::startfehler_pfad(r.ordner(), einrichten::Dienst::Bruecke)), grund + "\n") << "logged";

    Buehne b;
    b.api = ApiKlient::neu("https://quellwerk.example", "token");
    b.bestand.schreibe([](Datenbestand& d) {
        d.geladen = true;
        d.bruecke = nlohmann::json{{"verbunden", false}};
    });
    EinstellungenZustand z;
    // Draws with z by reference, so z has to live as long as the stage uses this function.
    b.seite = [&](SeitenKontext& k) { seiten::einstellungen::zeige(k, z); };
    for (int i = 0; i < 3; ++i) b.bild();
    EXPECT_TRUE(b.zeigt("Die PC-Brücke startete beim Programmstart nicht: " + grund)) << Kopflos::text();
}
