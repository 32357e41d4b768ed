// The local set-up: its rules, the runtime probe order, the runtime download from a loopback
// release folder, and the whole installation with the real tree and a node 22 runtime, including
// a foreign program on the port and the start of a stopped server.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/stat.h>

#include "auftrag.h"
#include "bruecke.h"
#include "einrichten/dialog.h"
#include "einrichten/node.h"
#include "einrichten/pc_bruecke.h"
#include "einrichten/server.h"
#include "einrichten/startfehler.h"
#include "hilfen.h"
#include "lokal.h"
#include "plattform/anmeldestart.h"
#include "sprache_gesetzt.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void schreibe(const fs::path& p, std::string_view inhalt) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
}

std::string lies(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

// A stand-in runtime: answers the version probe with the number and its own path.
std::string fake_runtime(const std::string& nummer) {
    return "#!/bin/sh\nprintf '%s\\n%s\\n' '" + nummer + "' \"$0\"\n";
}

fs::path lege_runtime_an(const fs::path& p, const std::string& nummer) {
    schreibe(p, fake_runtime(nummer));
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

// The node 22 that scripts/install-deps puts into the checkout.
std::optional<fs::path> node22() {
    fs::path p = fs::path(QW_NODE_ORDNER) / "node";
    if (!fs::exists(p)) return std::nullopt;
    return p;
}

int freier_port() {
    RohServer s([](const RohServer::Anfrage&, int) {});
    return s.port;
}

unsigned modus(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The dialog's installation job, run on this thread; what it leaves in its slot.
EinrichtenErgebnis richte_ein_wie_der_dialog(bool autostart) {
    auto slot = app::neuer_slot<EinrichtenErgebnis>();
    app::richte_server_ein_faden(slot, autostart);
    auto r = app::nimm(slot);
    if (!r) ADD_FAILURE() << "the job left nothing in its slot";
    return r.value_or(Fehlertext{});
}

// A stand-in browser in `ordner`: records the address it is given.
void lege_browser_an(const fs::path& ordner, const fs::path& protokoll) {
    schreibe(ordner / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" + protokoll.string() + "'\n");
    fs::permissions(ordner / "xdg-open", fs::perms::owner_all);
}

// Ends the servers this test started below its own folder (their command line names it).
void beende_server_unter(const fs::path& ordner) {
    std::string merkmal = ordner.string();
    std::error_code fehler;
    for (const auto& e : fs::directory_iterator("/proc", fehler)) {
        std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Empty once the process has ended, also between the open and the read (ESRCH), which
        // the reader gives as a value: this runs in destructors.
        std::string zeile = lokal::inhalt(lokal::lies_datei(e.path() / "cmdline")).value_or("");
        if (zeile.find(merkmal) != std::string::npos && zeile.find("index.js") != std::string::npos)
            ::kill(std::stoi(name), SIGTERM);
    }
}

}

TEST(EinrichtenRegeln, LetzteZeile) {
    struct Fall {
        std::string text;
        std::optional<std::string> erwartet;
    } faelle[] = {
        {"eins\nzwei\n", "zwei"},
        {"eins\n  zwei mit Rand \n\n   \n\t\n", "  zwei mit Rand "},
        {"a\r\nFehler: kaputt\r\n", "Fehler: kaputt"},
        {"ohne Ende", "ohne Ende"},
        {"", std::nullopt},
        {"\n \n\u3000\n", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(einrichten::letzte_zeile(f.text), f.erwartet) << f.text;
}

TEST(EinrichtenRegeln, PortUndLokalerStart) {
    struct Fall {
        std::string config;
        uint16_t port;
    } faelle[] = {
        {R"({"port": 5000})", 5000}, {R"({"port": "5000"})", 4321}, {R"({"port": -1})", 4321},
        {R"({"port": 0})", 4321},    {R"({"port": 65536})", 4321},  {R"({"port": 5000.5})", 4321},
        {R"({"port": 65535})", 65535}, {"kein json", 4321},         {R"([5000])", 4321},
        {R"({})", 4321},
    };
    for (const auto& f : faelle) EXPECT_EQ(einrichten::lies_port(f.config), f.port) << f.config;

    TempOrdner t;
    EXPECT_FALSE(einrichten::lokaler_start("http://127.0.0.1:4321", t.pfad)) << "no config.json: no start thread";
    schreibe(t.pfad / "config.json", "kaputt");
    EXPECT_EQ(einrichten::lokaler_start("http://127.0.0.1:4321/", t.pfad), "http://127.0.0.1:4321");
    EXPECT_FALSE(einrichten::lokaler_start("http://127.0.0.1:4322", t.pfad));
    schreibe(t.pfad / "config.json", R"({"port": 5000})");
    EXPECT_FALSE(einrichten::lokaler_start("http://127.0.0.1:4321", t.pfad));
    EXPECT_EQ(einrichten::lokaler_start(" HTTP://LocalHost:5000// ", t.pfad), "HTTP://LocalHost:5000");
    EXPECT_FALSE(einrichten::lokaler_start("https://quellwerk.example.de:5000", t.pfad));
    EXPECT_FALSE(einrichten::lokaler_start("", t.pfad));
}

TEST(EinrichtenRegeln, DieserPc) {
    struct Fall {
        std::string adresse;
        bool lokal;
    } faelle[] = {
        {"HTTP://LocalHost:4321/", true}, {"localhost", true},          {"http://[::1]:4321", true},
        {" http://127.0.0.1 ", true},     {"http://127.0.0.2:4321", false}, {"https://example.de", false},
        {"http://localhost.example.de", false}, {"http://[::2]:1", false}, {"", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(bruecke::pruefe_lokal(f.adresse), f.lokal) << f.adresse;
}

TEST(EinrichtenRegeln, NodeAntwort) {
    struct Fall {
        std::string ausgabe;
        std::optional<std::string> pfad;
    } faelle[] = {
        {"2205\n/opt/node/bin/node\n", "/opt/node/bin/node"},
        {" +2300 \r\n  /x/node  \n", "/x/node"},
        {"2204\n/alt\n", std::nullopt},
        {"2012\n/usr/bin/node\n", std::nullopt},
        {"v22.5\n/x\n", std::nullopt},
        {"-2300\n/x\n", std::nullopt},
        {"99999999999\n/x\n", std::nullopt},
        {"", std::nullopt},
        {"2300", std::nullopt},
        {"2300\n\n", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(bruecke::lies_node_antwort(f.ausgabe), f.pfad) << f.ausgabe;
}

TEST(EinrichtenRegeln, ZurueckFuehrtEineStufeHoch) {
    const std::pair<uint8_t, uint8_t> wege[] = {{1, 0}, {2, 1}, {3, 1}, {4, 3}, {5, 3}, {9, 0}};
    for (auto [von, nach] : wege) EXPECT_EQ(einrichten::zurueck(von), nach) << int(von);
}

TEST(EinrichtenRegeln, KennungIstHmacDerNonce) {
    std::string k = einrichten::zufall_hex();
    ASSERT_EQ(k.size(), 64u);
    EXPECT_NE(k, einrichten::zufall_hex());
    std::string a = einrichten::kennung(k, "abc");
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a, einrichten::kennung(k, "abc"));
    EXPECT_NE(a, einrichten::kennung(k, "abd"));
    EXPECT_NE(a, einrichten::kennung(einrichten::zufall_hex(), "abc"));
    EXPECT_EQ(einrichten::kennung("zu kurz", "abc"), "");
    // Key 0x0b × 32 over "Hi There" as node's crypto.createHmac('sha256', …) computes it.
    std::string elf;
    for (int i = 0; i < 32; ++i) elf += "0b";
    EXPECT_EQ(einrichten::kennung(elf, "Hi There"), "198a607eb44bfbc69903a0f1cf2bbdc5ba0aa3f3d9ae3c1c7a3b1696a0b68cf7");
    EXPECT_EQ(einrichten::kennung(std::string(64, 'x'), "Hi There"), "");
}

// The search order: node on the search path, then the stored runtime; 22.5 or newer only.
TEST(NodeRuntime, Suchreihenfolge) {
    TempOrdner t;
    bruecke::NodeQuelle ohne_download{"", "linux-x64/node", ""};
    fs::path pfad_ordner = t.pfad / "pfad";
    fs::create_directories(pfad_ordner);
    fs::path lokal = bruecke::lokaler_node(t.pfad, ohne_download);
    EXPECT_EQ(lokal, t.pfad / "node" / "node");
    struct Fall {
        std::optional<std::string> im_pfad;  // version number of "node" on PATH; none: missing
        std::optional<std::string> gespeichert;
        std::string erwartet;  // "pfad", "lokal" or "" (no runtime)
    } faelle[] = {
        {"2212", "2212", "pfad"},
        {"2205", "2400", "pfad"},
        {"2300", std::nullopt, "pfad"},
        {"2012", "2212", "lokal"},
        {"2204", "2205", "lokal"},
        {"kaputt", "2212", "lokal"},
        {std::nullopt, "2212", "lokal"},
        {"2012", "2204", ""},
        {std::nullopt, std::nullopt, ""},
    };
    Umgebung pfad("PATH", pfad_ordner.string());
    for (const auto& f : faelle) {
        fs::remove(pfad_ordner / "node");
        fs::remove(lokal);
        if (f.im_pfad) lege_runtime_an(pfad_ordner / "node", *f.im_pfad);
        if (f.gespeichert) lege_runtime_an(lokal, *f.gespeichert);
        auto r = bruecke::hol_node(t.pfad, ohne_download);
        std::string wer = f.im_pfad.value_or("-") + "/" + f.gespeichert.value_or("-");
        if (f.erwartet.empty()) {
            EXPECT_TRUE(std::holds_alternative<Fehlertext>(r)) << wer;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << wer << ": " << std::get<Fehlertext>(r).text;
        EXPECT_EQ(std::get<std::string>(r), (f.erwartet == "pfad" ? pfad_ordner / "node" : lokal).string()) << wer;
    }
}

TEST(NodeRuntime, EchteLaufzeiten) {
    // The machine's own node 20 is refused, the one of the checkout accepted.
    if (auto alt = prozess::finde_im_pfad("/usr/bin/node")) {
        auto aus = prozess::fuehre_aus(*alt, {"-p", "process.versions.node.split('.')[0]"});
        if (aus && std::stoi(aus->ausgabe) < 22) EXPECT_FALSE(bruecke::pruefe_node_version(*alt));
    }
    auto neu = node22();
    ASSERT_TRUE(neu) << "no node 22 in the checkout (scripts/install-deps)";
    auto pfad = bruecke::pruefe_node_version(*neu);
    ASSERT_TRUE(pfad);
    EXPECT_TRUE(fs::equivalent(*pfad, *neu));
    EXPECT_FALSE(bruecke::pruefe_node_version(fs::path(QW_BAU) / "gibt-es-nicht"));
}

namespace {

// A release folder on loopback: the runtime at "/v22/linux-x64/node", a stalled reply at
// "/stau/...", 404 for everything else.
struct Releaseordner {
    std::string inhalt = fake_runtime("2212");
    std::atomic<int> downloads{0};
    RohServer server{[this](const RohServer::Anfrage& a, int sock) {
        std::string zeile = a.kopf.substr(0, a.kopf.find('\r'));
        if (zeile.find(" /v22/linux-x64/node ") != std::string::npos) {
            ++downloads;
            std::this_thread::sleep_for(150ms);  // long enough for a second caller to arrive meanwhile
            RohServer::sende(sock, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(inhalt.size()) +
                                       "\r\nConnection: close\r\n\r\n" + inhalt);
        } else if (zeile.find(" /stau/") != std::string::npos) {
            RohServer::sende(sock, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n#!/bin/sh\n");
            std::this_thread::sleep_for(2500ms);
        } else {
            RohServer::sende(sock, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
    }};

    bruecke::NodeQuelle quelle(std::string pfad = "/v22") {
        return {server.adresse() + pfad, "linux-x64/node", bruecke::sha256_hex(inhalt), 1};
    }
};

std::vector<std::string> reste(const fs::path& ordner) {
    std::vector<std::string> namen;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ordner / "node", ec)) namen.push_back(e.path().filename().string());
    return namen;
}

}

TEST(NodeRuntime, DownloadAusDerAblage) {
    SpracheGesetzt de(Sprache::De);
    TempOrdner leer;
    Umgebung pfad("PATH", leer.pfad.string());
    Releaseordner ablage;
    const std::string praefix = "Node.js konnte nicht geladen werden: ";

    struct Fall {
        std::string name;
        bruecke::NodeQuelle quelle;
        std::string fehler_beginnt;  // empty: success
    } faelle[] = {
        {"passt", ablage.quelle(), ""},
        {"andere Prüfsumme", {ablage.quelle().basis, "linux-x64/node", std::string(64, 'a'), 1}, praefix + "Prüfsumme stimmt nicht."},
        {"404", ablage.quelle("/v23"), praefix + "HTTP 404"},
        {"Stillstand", ablage.quelle("/stau"), praefix},
        {"http außer Haus", {"http://quellwerk.example.de/v22", "linux-x64/node", ablage.quelle().sha256, 1}, praefix},
    };
    for (auto& f : faelle) {
        TempOrdner t;
        auto beginn = std::chrono::steady_clock::now();
        auto r = bruecke::hol_node(t.pfad, f.quelle);
        fs::path lokal = bruecke::lokaler_node(t.pfad, f.quelle);
        if (f.fehler_beginnt.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(r)) << f.name << ": " << std::get<Fehlertext>(r).text;
            EXPECT_EQ(std::get<std::string>(r), lokal.string());
            EXPECT_EQ(lies(lokal), ablage.inhalt);
            EXPECT_TRUE(bruecke::pruefe_node_version(lokal)) << "stored executable";
            EXPECT_EQ(reste(t.pfad), std::vector<std::string>{"node"}) << "no temporary file left";
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Fehlertext>(r)) << f.name;
        EXPECT_TRUE(std::get<Fehlertext>(r).text.starts_with(f.fehler_beginnt)) << f.name << ": " << std::get<Fehlertext>(r).text;
        EXPECT_TRUE(reste(t.pfad).empty()) << f.name << ": no broken file";
        EXPECT_LT(std::chrono::steady_clock::now() - beginn, 10s) << f.name;
    }
}

// A runtime that cannot be had says what failed and what to do instead: a failed download names
// its address and the way round it; a stored runtime with the pinned digest that does not start
// is named as found, with why, and nothing is downloaded for it; any other stored file is replaced.
TEST(NodeRuntime, FehlerSagenWasGeschahUndWasNunTun) {
    SpracheGesetzt de(Sprache::De);
    TempOrdner leer;
    Umgebung pfad("PATH", leer.pfad.string());
    Releaseordner ablage;
    const std::string ausweg =
        "Prüfe die Internetverbindung oder installiere Node.js 22 selbst (nodejs.org) und versuche es dann noch einmal.";
    auto text = [](const std::variant<std::string, Fehlertext>& r) {
        return std::holds_alternative<Fehlertext>(r) ? std::get<Fehlertext>(r).text : "Erfolg: " + std::get<std::string>(r);
    };
    {
        TempOrdner t;
        auto q = ablage.quelle("/v23");
        EXPECT_EQ(text(bruecke::hol_node(t.pfad, q)), "Node.js konnte nicht geladen werden: HTTP 404 (" + q.basis + "/linux-x64/node). " + ausweg);
    }
    {
        TempOrdner t;
        fs::path lokal = bruecke::lokaler_node(t.pfad, ablage.quelle());
        schreibe(lokal, ablage.inhalt);  // the pinned bytes, but not executable here
        fs::permissions(lokal, fs::perms::owner_read | fs::perms::owner_write);
        std::string meldung = text(bruecke::hol_node(t.pfad, ablage.quelle()));
        EXPECT_TRUE(meldung.starts_with("Node.js liegt in " + lokal.string() + " bereit, startet aber nicht (")) << meldung;
        EXPECT_TRUE(meldung.ends_with("). Prüfe, ob ein Virenschutz es blockiert, oder installiere Node.js 22 selbst (nodejs.org) "
                                      "und versuche es dann noch einmal.")) << meldung;
        EXPECT_EQ(ablage.downloads.load(), 0);
    }
    {
        TempOrdner t;
        fs::path lokal = bruecke::lokaler_node(t.pfad, ablage.quelle());
        schreibe(lokal, "abgebrochen");
        EXPECT_EQ(text(bruecke::hol_node(t.pfad, ablage.quelle())), "Erfolg: " + lokal.string());
        EXPECT_EQ(ablage.downloads.load(), 1);
    }
}

TEST(NodeRuntime, ZweiGleichzeitigeAufrufeLadenEinmal) {
    TempOrdner leer, t;
    Umgebung pfad("PATH", leer.pfad.string());
    Releaseordner ablage;
    std::variant<std::string, Fehlertext> a, b;
    std::thread erster([&] { a = bruecke::hol_node(t.pfad, ablage.quelle()); });
    std::thread zweiter([&] { b = bruecke::hol_node(t.pfad, ablage.quelle()); });
    erster.join();
    zweiter.join();
    fs::path lokal = bruecke::lokaler_node(t.pfad, ablage.quelle());
    ASSERT_TRUE(std::holds_alternative<std::string>(a));
    ASSERT_TRUE(std::holds_alternative<std::string>(b));
    EXPECT_EQ(std::get<std::string>(a), lokal.string());
    EXPECT_EQ(std::get<std::string>(b), lokal.string());
    EXPECT_EQ(ablage.downloads.load(), 1);
    EXPECT_EQ(lies(lokal), ablage.inhalt);
    EXPECT_EQ(reste(t.pfad), std::vector<std::string>{"node"});
}

TEST(NodeRuntime, PfadVariable) {
    Umgebung pfad("PATH", "/usr/bin:/bin");
    EXPECT_EQ(bruecke::baue_pfad_variable("/opt/n22/bin/node"), "/opt/n22/bin:/usr/bin:/bin");
    EXPECT_EQ(bruecke::baue_pfad_variable("/opt/mit:doppelpunkt/node"), "");
    Umgebung ohne("PATH", std::nullopt);
    EXPECT_EQ(bruecke::baue_pfad_variable("/opt/n22/bin/node"), "/opt/n22/bin");
}

// The whole installation as the dialog's job runs it, with the real tree and node 22.
TEST(LokalerServer, EinrichtenStartenWiederStarten) {
    auto node = node22();
    ASSERT_TRUE(node) << "no node 22 in the checkout (scripts/install-deps)";
    SpracheGesetzt de(Sprache::De);
    TempOrdner t;
    Umgebung lokal("LOCALAPPDATA", t.pfad.string());
    Umgebung roaming("APPDATA", (t.pfad / "roaming").string());
    Umgebung pfad("PATH", node->parent_path().string() + ":/usr/bin:/bin");
    Umgebung fremd("TW_PORT", "1");  // a server variable of the user's never reaches the server
    int port = freier_port();
    // setup.js proposes the port of an existing config.json; the empty answer takes it.
    schreibe(t.pfad / "MorvaQuellwerk" / "server" / "config.json", "{\"port\": " + std::to_string(port) + "}");
    struct Aufraeumen {
        fs::path p;
        ~Aufraeumen() { beende_server_unter(p); }
    } aufraeumen{t.pfad};

    auto r = einrichten::richte_lokal_ein(bruecke::hol_lokalen_ordner(), {"", "linux-x64/node", ""}, true);
    ASSERT_TRUE(std::holds_alternative<einrichten::LokalEingerichtet>(r)) << std::get<Fehlertext>(r).text;
    std::string adresse = std::get<einrichten::LokalEingerichtet>(r).adresse;
    EXPECT_EQ(std::get<einrichten::LokalEingerichtet>(r).warnung, std::nullopt);
    EXPECT_EQ(adresse, "http://127.0.0.1:" + std::to_string(port));
    fs::path server = bruecke::baue_pfad("server");
    EXPECT_EQ(lies(server / "VERSION"), "0.3.19");
    auto config = nlohmann::json::parse(lies(server / "config.json"));
    EXPECT_EQ(config["autostart"], true);
    EXPECT_EQ(config["sprache"], "de");
    EXPECT_EQ(modus(bruecke::hol_lokalen_ordner()), 0700u) << "the local data folder is the user's alone";
    struct stat st {};
    ASSERT_EQ(::stat((server / "kennung").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the key is the user's alone";
    auto status = einrichten::hol_status(adresse, einrichten::lies_kennung(server));
    EXPECT_EQ(status.art, einrichten::Status::Art::Eigen);
    EXPECT_EQ(status.wert["noetig"], true);
    EXPECT_FALSE(einrichten::pruefe_anmeldeziel(adresse, server));

    // The ticked box made the start at login: launched as the session does, it brings the
    // stopped server back.
    fs::path eintrag = anmeldestart::eintrag(einrichten::SERVER_ANMELDESTART);
    EXPECT_EQ(eintrag, t.pfad / "roaming" / "autostart" / "Morva-Quellwerk-Server.desktop");
    ASSERT_TRUE(fs::exists(eintrag));
    EXPECT_NE(lies(eintrag).find("server/index.js\"\n"), std::string::npos) << lies(eintrag);
    if (auto gio = prozess::finde_im_pfad("gio")) {
        beende_server_unter(t.pfad);
        for (int i = 0; i < 100 && einrichten::hol_status(adresse, std::nullopt).art != einrichten::Status::Art::Keine; ++i)
            std::this_thread::sleep_for(50ms);
        ASSERT_EQ(einrichten::hol_status(adresse, std::nullopt).art, einrichten::Status::Art::Keine);
        auto lauf = prozess::fuehre_aus(*gio, {"launch", eintrag.string()});
        ASSERT_TRUE(lauf && lauf->code == 0);
        EXPECT_TRUE(einrichten::warte_auf_server(40, adresse, einrichten::lies_kennung(server), 250ms));
    }

    // Once more while it runs, the box unticked: no second server, no new server log, no entry.
    fs::remove(server / "cache" / "server.log");
    r = einrichten::richte_lokal_ein(bruecke::hol_lokalen_ordner(), {"", "linux-x64/node", ""}, false);
    ASSERT_TRUE(std::holds_alternative<einrichten::LokalEingerichtet>(r)) << std::get<Fehlertext>(r).text;
    EXPECT_FALSE(fs::exists(server / "cache" / "server.log"));
    EXPECT_EQ(nlohmann::json::parse(lies(server / "config.json"))["autostart"], false);
    EXPECT_FALSE(fs::exists(eintrag)) << "unticked, the start at login is taken away";

    // Stopped, it is brought back by the start-up thread's body.
    beende_server_unter(t.pfad);
    for (int i = 0; i < 100 && einrichten::hol_status(adresse, std::nullopt).art != einrichten::Status::Art::Keine; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(einrichten::hol_status(adresse, std::nullopt).art, einrichten::Status::Art::Keine);
    auto start = einrichten::lokaler_start(adresse + "/", server);
    ASSERT_EQ(start, adresse);
    einrichten::starte_server(*start, server);
    EXPECT_TRUE(einrichten::warte_auf_server(40, adresse, einrichten::lies_kennung(server), 250ms));
}

TEST(LokalerServer, SetupFehlerNenntDieLetzteZeile) {
    auto node = node22();
    ASSERT_TRUE(node) << "no node 22 in the checkout (scripts/install-deps)";
    TempOrdner t;
    Umgebung pfad("PATH", node->parent_path().string() + ":/usr/bin:/bin");
    // setup.js refuses a broken config.json rather than overwrite it.
    schreibe(t.pfad / "server" / "config.json", "{kaputt");
    auto r = einrichten::richte_lokal_ein(t.pfad, {"", "linux-x64/node", ""}, true);
    ASSERT_TRUE(std::holds_alternative<Fehlertext>(r));
    EXPECT_NE(std::get<Fehlertext>(r).text.find("kein gültiges JSON"), std::string::npos) << std::get<Fehlertext>(r).text;
    EXPECT_EQ(std::get<Fehlertext>(r).text, einrichten::letzte_zeile(lies(t.pfad / "server" / "cache" / "einrichten.log")));
}

// Another program answering JSON on the installed port: the set-up fails with its text, and a
// login to that address sends no password.
TEST(LokalerServer, FremdesProgrammAufDemPort) {
    auto node = node22();
    ASSERT_TRUE(node) << "no node 22 in the checkout (scripts/install-deps)";
    SpracheGesetzt de(Sprache::De);
    std::mutex sperre;
    std::vector<std::string> pfade;
    RohServer fremd([&](const RohServer::Anfrage& a, int sock) {
        {
            std::lock_guard l(sperre);
            pfade.push_back(a.kopf.substr(0, a.kopf.find('?') == std::string::npos ? a.kopf.find(" HTTP") : a.kopf.find('?')));
        }
        std::string body = R"({"noetig":true,"kennung":"00"})";
        RohServer::sende(sock, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    });
    TempOrdner t;
    Umgebung lokal("LOCALAPPDATA", t.pfad.string());
    Umgebung roaming("APPDATA", (t.pfad / "roaming").string());
    Umgebung pfad("PATH", node->parent_path().string() + ":/usr/bin:/bin");
    fs::path server = bruecke::baue_pfad("server");
    schreibe(server / "config.json", "{\"port\": " + std::to_string(fremd.port) + "}");

    auto r = einrichten::richte_lokal_ein(bruecke::hol_lokalen_ordner(), {"", "linux-x64/node", ""}, true);
    ASSERT_TRUE(std::holds_alternative<Fehlertext>(r));
    EXPECT_EQ(std::get<Fehlertext>(r).text, "Auf Port " + std::to_string(fremd.port) + " antwortet ein anderes Programm. Beende es oder trage in " +
                                                 (server / "config.json").string() + " einen anderen Port ein und installiere dann noch einmal.");
    EXPECT_FALSE(fs::exists(server / "cache" / "server.log")) << "no server started";
    EXPECT_FALSE(fs::exists(anmeldestart::eintrag(einrichten::SERVER_ANMELDESTART))) << "no start at login for it";

    auto login = app::melde_an_faden(ApiKlient::neu(fremd.adresse(), std::nullopt), "geheim", "123456");
    ASSERT_TRUE(std::holds_alternative<std::string>(login));
    EXPECT_NE(std::get<std::string>(login).find("Das Passwort wurde nicht gesendet."), std::string::npos)
        << std::get<std::string>(login);
    std::lock_guard l(sperre);
    for (const auto& p : pfade) EXPECT_EQ(p, "GET /api/einrichtung/status") << "only probes reach it";
}

// The dialog's job: a failed set-up leaves its text in the slot and opens no browser page.
TEST(LokalerServer, JobLegtFehlerAb) {
    TempOrdner t, leer;
    Umgebung lokal("LOCALAPPDATA", t.pfad.string());
    Umgebung pfad("PATH", leer.pfad.string());
    auto r = richte_ein_wie_der_dialog(true);
    ASSERT_TRUE(std::holds_alternative<Fehlertext>(r));
    EXPECT_FALSE(std::get<Fehlertext>(r).text.empty());
    EXPECT_FALSE(fs::exists(t.pfad / "MorvaQuellwerk" / "server")) << "no runtime, nothing written";
}

// The dialog's job with a working set-up: the address is saved before anyone logs in (a program
// closed now finds its server at the next start), and the outcome says whether the browser
// opened the first set-up page.
TEST(LokalerServer, JobSpeichertDieAdresseUndSagtObDerBrowserAufging) {
    auto node = node22();
    ASSERT_TRUE(node) << "no node 22 in the checkout (scripts/install-deps)";
    TempOrdner t;
    Umgebung lokal("LOCALAPPDATA", (t.pfad / "lokal").string());
    Umgebung roaming("APPDATA", (t.pfad / "roaming").string());
    fs::create_directories(t.pfad / "bin");
    Umgebung pfad("PATH", node->parent_path().string() + ":" + (t.pfad / "bin").string());
    schreibe(bruecke::baue_pfad("server") / "config.json", "{\"port\": " + std::to_string(freier_port()) + "}");
    struct Aufraeumen {
        fs::path p;
        ~Aufraeumen() { beende_server_unter(p); }
    } aufraeumen{t.pfad};

    struct Fall {
        bool mit_browser;
    } faelle[] = {{false}, {true}};
    for (auto f : faelle) {
        if (f.mit_browser) lege_browser_an(t.pfad / "bin", t.pfad / "geoeffnet.txt");
        auto r = richte_ein_wie_der_dialog(false);
        ASSERT_TRUE(std::holds_alternative<Eingerichtet>(r)) << std::get<Fehlertext>(r).text;
        const auto& fertig = std::get<Eingerichtet>(r);
        EXPECT_EQ(fertig.browser.adresse, fertig.adresse + "/einrichtung.html");
        EXPECT_EQ(fertig.browser.offen, f.mit_browser);
        std::string geoeffnet = lies(t.pfad / "geoeffnet.txt");
        for (int i = 0; i < 100 && f.mit_browser && geoeffnet.empty(); ++i) {
            std::this_thread::sleep_for(50ms);  // the browser is started, not waited for
            geoeffnet = lies(t.pfad / "geoeffnet.txt");
        }
        EXPECT_EQ(geoeffnet, f.mit_browser ? fertig.browser.adresse + "\n" : "");
        EXPECT_EQ(lokal::lade_server_adresse(), fertig.adresse) << "saved without a login";
        // What the next program start does with the saved address: it starts this server.
        EXPECT_EQ(einrichten::lokaler_start(lokal::lade_server_adresse(), bruecke::baue_pfad("server")), fertig.adresse);
    }
}

// Node in a folder whose name no start at login can carry ("%" is a field code to the launchers):
// the server runs and its address is saved, with a warning that names that path.
TEST(LokalerServer, OhneAutostartLaeuftDerServerMitWarnung) {
    auto node = node22();
    ASSERT_TRUE(node) << "no node 22 in the checkout (scripts/install-deps)";
    SpracheGesetzt de(Sprache::De);
    TempOrdner t;
    Umgebung lokal("LOCALAPPDATA", (t.pfad / "lokal").string());
    Umgebung roaming("APPDATA", (t.pfad / "roaming").string());
    fs::path ordner = t.pfad / "pct%dir";
    fs::create_directories(ordner);
    std::error_code ec;
    fs::create_hard_link(*node, ordner / "node", ec);
    if (ec) fs::copy_file(*node, ordner / "node");
    Umgebung pfad("PATH", ordner.string() + ":/usr/bin:/bin");
    schreibe(bruecke::baue_pfad("server") / "config.json", "{\"port\": " + std::to_string(freier_port()) + "}");
    struct Aufraeumen {
        fs::path p;
        ~Aufraeumen() { beende_server_unter(p); }
    } aufraeumen{t.pfad};

    auto r = richte_ein_wie_der_dialog(true);
    ASSERT_TRUE(std::holds_alternative<Eingerichtet>(r)) << std::get<Fehlertext>(r).text;
    const auto& fertig = std::get<Eingerichtet>(r);
    EXPECT_EQ(fertig.warnung, "Der Server läuft, startet aber beim Anmelden nicht von selbst, nur mit der App. Grund: "
                              "Dieser Pfad lässt sich nicht in den Autostart eintragen: " + (ordner / "node").string());
    EXPECT_EQ(lokal::lade_server_adresse(), fertig.adresse) << "saved although the start at login failed";
    EXPECT_EQ(einrichten::hol_status(fertig.adresse, einrichten::lies_kennung(bruecke::baue_pfad("server"))).art,
              einrichten::Status::Art::Eigen);
    EXPECT_FALSE(fs::exists(anmeldestart::eintrag(einrichten::SERVER_ANMELDESTART)));
}

// The start-up thread with only an older node on the search path (the program started without
// scripts/run): the reason is recorded for the set-up dialog, and a later start clears it.
TEST(LokalerServer, StartfehlerWirdGemerktUndMitDemStartGeloescht) {
    auto node = node22();
    ASSERT_TRUE(node) << "no node 22 in the checkout (scripts/install-deps)";
    SpracheGesetzt de(Sprache::De);
    TempOrdner t;
    Umgebung lokal("LOCALAPPDATA", t.pfad.string());
    fs::path ordner = bruecke::hol_lokalen_ordner();
    fs::path server = ordner / "server";
    ASSERT_EQ(bruecke::schreibe_dateibaum(server), std::nullopt);
    int port = freier_port();
    schreibe(server / "config.json", "{\"port\": " + std::to_string(port) + "}");
    std::string adresse = einrichten::lokale_adresse(uint16_t(port));
    struct Aufraeumen {
        fs::path p;
        ~Aufraeumen() { beende_server_unter(p); }
    } aufraeumen{t.pfad};

    lege_runtime_an(t.pfad / "alt" / "node", "2012");
    {
        Umgebung pfad("PATH", (t.pfad / "alt").string());
        einrichten::starte_server(adresse, server);
    }
    const std::string grund =
        "Node.js konnte nicht geladen werden: Für dieses System lädt die App kein Node.js; bitte Node.js 22 installieren.";
    EXPECT_EQ(einrichten::lies_startfehler(ordner, einrichten::Dienst::Server), grund);
    EXPECT_EQ(lies(einrichten::startfehler_pfad(ordner, einrichten::Dienst::Server)), grund + "\n") << "logged";

    Umgebung pfad("PATH", node->parent_path().string());
    einrichten::starte_server(adresse, server);
    EXPECT_EQ(einrichten::lies_startfehler(ordner, einrichten::Dienst::Server), std::nullopt);
    EXPECT_FALSE(fs::exists(einrichten::startfehler_pfad(ordner, einrichten::Dienst::Server)));
    EXPECT_TRUE(einrichten::warte_auf_server(40, adresse, std::nullopt, 250ms));
}

// A start thread may still record its outcome while the process ends: the memo of start errors
// is not torn down under it.
TEST(LokalerServer, StartfehlerBeimProgrammendeBleibtLesbar) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempOrdner t;
    auto runde = [ordner = t.pfad, n = 0]() mutable {
        einrichten::merke_startfehler(ordner, einrichten::Dienst::Server, std::to_string(++n));
        (void)einrichten::lies_startfehler(ordner, einrichten::Dienst::Server);
    };
    EXPECT_EXIT(endet_waehrend(runde), testing::ExitedWithCode(0), "");
}

// Folders where the server folder's files should be: the program start, the login check and
// the start error read them as missing, and a key that cannot be made says why.
TEST(LokalerServer, OrdnerStattDateiGiltAlsFehlend) {
    TempOrdner t;
    fs::path server = t.pfad / "server";
    for (const fs::path& p : {server / "config.json", server / "kennung",
                              einrichten::startfehler_pfad(t.pfad, einrichten::Dienst::Server)})
        fs::create_directories(p);
    EXPECT_EQ(einrichten::lokaler_start("http://127.0.0.1:4321", server), std::nullopt);
    EXPECT_EQ(einrichten::pruefe_anmeldeziel("http://127.0.0.1:4321", server), std::nullopt);
    EXPECT_EQ(einrichten::lies_kennung(server), std::nullopt);
    EXPECT_TRUE(einrichten::lege_kennung_an(server));
    EXPECT_EQ(einrichten::lies_startfehler(t.pfad, einrichten::Dienst::Server), std::nullopt);
}

// Every way the program's two data folders come into being leaves them to this user alone; an
// older install's open folder is closed.
TEST(LokalerOrdner, NurFuerDenBenutzer) {
    TempOrdner leer;
    Umgebung pfad("PATH", leer.pfad.string());
    struct Fall {
        std::string name;
        std::function<fs::path()> lege_an;  // the folder it made
    } faelle[] = {
        {"Einstellungen", [] { return lokal::hol_datenordner(); }},
        {"Sitzung", [] { lokal::schreibe_sitzung("token"); return bruecke::hol_lokalen_ordner(); }},
        {"Server einrichten", [] { (void)einrichten::richte_lokal_ein(bruecke::hol_lokalen_ordner(), {"", "linux-x64/node", ""}, false);
                                   return bruecke::hol_lokalen_ordner(); }},
        {"Brücke einrichten", [] { (void)bruecke::richte_ein(bruecke::hol_lokalen_ordner(), {"", "linux-x64/node", ""}, "https://s", "k", true);
                                   return bruecke::hol_lokalen_ordner(); }},
        {"Startfehler", [] { einrichten::merke_startfehler(bruecke::hol_lokalen_ordner(), einrichten::Dienst::Bruecke, "x");
                             return bruecke::hol_lokalen_ordner(); }},
    };
    for (const auto& f : faelle) {
        for (bool alt : {false, true}) {
            TempOrdner t;
            Umgebung lokal("LOCALAPPDATA", (t.pfad / "lokal").string());
            Umgebung roaming("APPDATA", (t.pfad / "roaming").string());
            if (alt) {
                fs::create_directories(t.pfad / "lokal" / "MorvaQuellwerk");
                fs::create_directories(t.pfad / "roaming" / "MorvaQuellwerk");
                fs::permissions(t.pfad / "lokal" / "MorvaQuellwerk", fs::perms(0755));
                fs::permissions(t.pfad / "roaming" / "MorvaQuellwerk", fs::perms(0755));
            }
            fs::path ordner = f.lege_an();
            EXPECT_EQ(modus(ordner), 0700u) << f.name << (alt ? " (older folder)" : "");
        }
    }
}
