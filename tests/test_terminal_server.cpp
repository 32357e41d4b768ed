// The terminal end to end against the built-in server with a real shell on its pseudo-terminal:
// output into the screen model, resizing, Ctrl+C, a long paste, the ends by lock, idle and
// logout, the refusals, a listener that never answers, wss with real certificate checks, and
// the own commands; and the session loop's keep-alive on an injected clock against a raw server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bildtext.h"
#include "hilfen.h"
#include "seiten_fixture.h"
#include "sprache_gesetzt.h"
#include "seiten/terminal.h"
#include "terminal/ansicht_regeln.h"
#include "terminal/verbindung.h"
#include "schale/tresor_tor.h"
#include "tresor.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Writes config.json into the given folder and returns the environment entry that names it. Bash
// starts without its startup files, so no user setting changes the prompt or the output the tests
// search for. The stream is a temporary, closed at the end of its statement, so the file is
// complete before the path is returned.
std::string konfig(const TempOrdner& o) {
    auto pfad = o.pfad / "config.json";
    std::ofstream(pfad) << R"({"terminal":{"befehl":["/bin/bash","--norc","--noprofile"]}})";
    return "TW_CONFIG=" + pfad.string();
}

// One terminal session without a view. The connection thread feeds the model and the status, and
// the test types through the sender and polls both. Model, status and vault flag are held by
// shared_ptr, because the thread is detached and can outlive this object.
struct Terminal {
    std::shared_ptr<terminal::Modell> modell = std::make_shared<terminal::Modell>(30, 100, 5000);
    std::shared_ptr<Verbindungsstatus> status = std::make_shared<Verbindungsstatus>();
    std::shared_ptr<TresorStatus> tresor = std::make_shared<TresorStatus>();
    terminal::Sender sender;

    // The vault flag is set before the thread starts, so a test that later finds it false knows
    // that the session cleared it. The thread gets columns before rows (100, 30), while the model
    // above takes rows first (30, 100).
    explicit Terminal(const ApiKlient& api) {
        tresor->entsperrt = true;
        auto [s, e] = terminal::neuer_kanal();
        sender = s;
        std::thread(terminal::verbindung_faden, std::move(e), status, api, GuiKontext{}, tresor, modell, uint16_t{100},
                    uint16_t{30})
            .detach();
    }
    // The visible rows as text, from the first to the last. The lock is held for the whole read
    // because the connection thread changes the same model.
    std::string bildschirm() {
        std::lock_guard l(modell->sperre);
        const auto& b = modell->emu.aktiv();
        return terminal::text_zwischen(b, b.inhalt_zeile(0), 0, b.inhalt_zeile(b.zeilen_zahl - 1), b.spalten);
    }
    // State and message are copied under one lock, so the pair belongs together even if the thread
    // changes them right after.
    std::pair<Verbindungszustand, std::string> zustand() {
        std::lock_guard l(status->sperre);
        return {status->zustand, status->meldung};
    }
    template <class F> bool warte(F bedingung, std::chrono::milliseconds frist = 10s) { return warte_auf(bedingung, frist); }
    // Each poll takes the model's lock anew and releases it, so the connection thread can write
    // between two looks.
    bool zeigt(const std::string& text, std::chrono::milliseconds frist = 10s) {
        return warte([&] { return bildschirm().find(text) != std::string::npos; }, frist);
    }
    bool getrennt(std::chrono::milliseconds frist = 10s) {
        return warte([&] { return zustand().first == Verbindungszustand::Getrennt; }, frist);
    }
    void tippe(std::string_view t) { terminal::sende_text(sender, t); }
};

// A running server with its own folder and login. The order of the members matters: the folder
// must exist before `s` is built, because the initialiser of `s` writes the config into it, and it
// is destroyed after `s`.
struct Server {
    TempOrdner ordner;
    TestServer s;
    Zugang z;
    ApiKlient api;
    // The lambda runs while `s` is being initialised: it adds the config entry behind the caller's
    // variables and hands the whole list to the test server.
    explicit Server(std::vector<std::string> env = {}) : s([&] {
        env.push_back(konfig(ordner));
        return env;
    }()) {}
    // Sets up, logs in and unlocks; the error text otherwise.
    std::string bereit() { return richte_ein_und_entsperre(s, z, api); }
    // The leading :: is needed: inside the struct the plain name would find this member and not
    // the free function.
    std::string entsperre() { return ::entsperre(api, z); }
};

}  // namespace

TEST(TerminalMitServer, ShellAusgabeGroesseStrgCUndLangesEinfuegen) {
    Server srv;
    ASSERT_EQ(srv.bereit(), "");
    Terminal t(srv.api);
    ASSERT_TRUE(t.warte([&] { return t.zustand().first == Verbindungszustand::Verbunden; })) << t.zustand().second;
    // The shell echoes the typed line too. The empty quotes keep MARKER out of that echo and
    // vanish when the command runs, so a match proves output and not input.
    t.tippe("echo MAR''KER\r");
    ASSERT_TRUE(t.zeigt("MARKER")) << t.bildschirm();

    // A resize has two halves: the message tells the server's side, and the model is resized here
    // because no view does it. The message takes columns then rows (120, 40), the model rows then
    // columns (40, 120), and stty prints rows first: "40 120".
    t.sender.sende({Terminaleingabe::Groesse{120, 40}});
    {
        std::lock_guard l(t.modell->sperre);
        t.modell->emu.groesse(40, 120);
    }
    t.tippe("stty size\r");
    EXPECT_TRUE(t.zeigt("40 120")) << t.bildschirm();

    t.tippe("sleep 30; echo NICHT''UNTERBROCHEN\r");
    // Gives the shell time to start sleep, so that the interrupt character that follows meets a
    // running command.
    std::this_thread::sleep_for(300ms);
    t.tippe("\x03");
    t.tippe("echo UNTER''BROCHEN\r");
    EXPECT_TRUE(t.zeigt("UNTERBROCHEN", 5s)) << t.bildschirm();
    EXPECT_EQ(t.bildschirm().find("NICHTUNTERBROCHEN"), std::string::npos);

    // 9,000 characters in raw mode (a line in canonical mode holds only 4,095), read back from disk.
    TempOrdner tmp;
    auto datei = tmp.pfad / "einfuegen.txt";
    std::string text;
    // Running numbers make a lost or swapped piece visible. Every seventh separator is a two-byte
    // "ä", starting with the first: 0ä1,2,3,4,5,6,7ä8, and so on.
    for (int i = 0; text.size() < 9000; ++i) text += std::to_string(i) + (i % 7 ? "," : "ä");
    // The cut counts bytes and can split an "ä". The loop below removes trailing continuation and
    // lead bytes, so a split "ä" leaves 8,999 bytes and a whole one at the end is dropped too,
    // leaving 8,998.
    text.resize(9000);
    while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    // head stops after exactly this many bytes, so raw mode needs no end-of-input character. Echo
    // is off to keep the paste from the screen, and stty sane restores the terminal before the
    // final word is printed.
    t.tippe("stty raw -echo; head -c " + std::to_string(text.size()) + " > " + datei.string() + "; stty sane; echo FER''TIG\r");
    // The terminal must already be in raw mode when the text arrives; otherwise the line limit of
    // canonical mode would apply to it.
    std::this_thread::sleep_for(300ms);
    t.tippe(text);
    ASSERT_TRUE(t.zeigt("FERTIG")) << t.bildschirm();
    // The shell prints FERTIG after head has ended, so the file is complete by now.
    std::ifstream ein(datei, std::ios::binary);
    std::string angekommen{std::istreambuf_iterator<char>(ein), {}};
    EXPECT_EQ(angekommen.size(), text.size());
    // Compared as a plain bool, so a failure doesn't print both long texts.
    EXPECT_TRUE(angekommen == text) << "whole and in order";
}

TEST(TerminalMitServer, SperreLeerlaufUndAbmeldungBeendenDasTerminal) {
    // An idle time that leaves each step before it seconds to spare on a loaded machine.
    Server srv({"TW_TRESOR_LEERLAUF_S=8"});
    ASSERT_EQ(srv.bereit(), "");
    {
        Terminal t(srv.api);
        ASSERT_TRUE(t.warte([&] { return t.zustand().first == Verbindungszustand::Verbunden; }));
        // The lock goes in as a separate HTTP request while the terminal stays connected, so the
        // end has to reach the session from the server.
        ASSERT_TRUE(std::holds_alternative<json>(srv.api.sende_json("/api/sperren", json::object())));
        ASSERT_TRUE(t.getrennt());
        EXPECT_EQ(t.zustand().second, "Tresor gesperrt");
        EXPECT_FALSE(t.tresor->entsperrt) << "the gate asks to unlock";
        EXPECT_FALSE(tresor::zeigt_inhalt(*t.tresor));
    }
    // The session before left the vault locked. The login still holds, so unlocking is enough for
    // the next terminal.
    ASSERT_EQ(srv.entsperre(), "");
    {
        Terminal t(srv.api);
        ASSERT_TRUE(t.warte([&] { return t.zustand().first == Verbindungszustand::Verbunden; }));
        // Nothing is typed here. The wait of 30 s leaves ample room above the idle time of 8 s.
        ASSERT_TRUE(t.getrennt(30s));
        EXPECT_EQ(t.zustand().second, "Wegen Inaktivität gesperrt");
        EXPECT_FALSE(t.tresor->entsperrt);
    }
    ASSERT_EQ(srv.entsperre(), "");
    {
        Terminal t(srv.api);
        ASSERT_TRUE(t.warte([&] { return t.zustand().first == Verbindungszustand::Verbunden; }));
        ASSERT_TRUE(std::holds_alternative<json>(srv.api.sende_json("/api/logout", json::object())));
        ASSERT_TRUE(t.getrennt());
        EXPECT_EQ(t.zustand().second, "Abgemeldet");
        EXPECT_FALSE(t.tresor->entsperrt);
    }
}

TEST(TerminalMitServer, AblehnungenUndEinStummerLauscher) {
    SpracheGesetzt de(Sprache::De);
    Server srv;
    ASSERT_TRUE(srv.s.laeuft()) << srv.s.fehler;
    // Setup and login are done step by step instead of through bereit(), which would also unlock;
    // the second refusal below needs a locked vault.
    ASSERT_FALSE(richte_ein(srv.s, srv.z));
    auto k = angemeldeter_klient(srv.s, srv.z);
    ASSERT_TRUE(std::holds_alternative<ApiKlient>(k));
    srv.api = std::get<ApiKlient>(k);

    auto ohne_token = ApiKlient::neu(srv.s.adresse(), std::nullopt);
    // verbinde returns either an open connection or the error text, so holding a string means it
    // was refused.
    auto r = terminal::verbinde(ohne_token, 100, 30);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), "Nicht angemeldet.");

    r = terminal::verbinde(srv.api, 100, 30);  // vault still locked
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), "Der Server lehnt das Terminal ab (nicht entsperrt oder ausgeschaltet).");

    // The refusal stays the message; no later "Verbindung geschlossen" replaces it.
    Terminal t(srv.api);
    ASSERT_TRUE(t.getrennt());
    EXPECT_EQ(t.zustand().second, "Der Server lehnt das Terminal ab (nicht entsperrt oder ausgeschaltet).");

    int lausch = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    // The port stays 0 from the zeroed struct, so the kernel picks a free one; getsockname below
    // reads it back for the address.
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(lausch, reinterpret_cast<sockaddr*>(&adr), sizeof adr), 0);
    // Nobody calls accept. The kernel still completes the TCP connection from the backlog, so the
    // client gets through and then waits for a handshake answer that never comes.
    ASSERT_EQ(listen(lausch, 4), 0);
    socklen_t l = sizeof adr;
    getsockname(lausch, reinterpret_cast<sockaddr*>(&adr), &l);
    auto stumm = ApiKlient::neu("http://127.0.0.1:" + std::to_string(ntohs(adr.sin_port)), std::string("x"));
    r = terminal::verbinde(stumm, 100, 30, 1s);
    // Closed after the attempt has ended; without the listener the connection would be refused at
    // once instead of running into the time limit.
    close(lausch);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), "Verbindung zum Terminal fehlgeschlagen: Zeitüberschreitung nach 1 s");
}

TEST(TerminalMitServer, WssMitEchterZertifikatspruefung) {
    SpracheGesetzt de(Sprache::De);
    TempOrdner tls;
    auto p = [&](const char* n) { return (tls.pfad / n).string(); };
    // Makes a throwaway CA and a server certificate signed by it. The address goes into
    // subjectAltName through the extension file at signing. The steps are joined with &&, so a
    // failure in one makes the exit status non-zero.
    std::string befehl = "cd " + tls.pfad.string() +
                         " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Test-CA -keyout ca.key -out ca.pem"
                         " -addext basicConstraints=critical,CA:TRUE >/dev/null 2>&1"
                         " && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr >/dev/null 2>&1"
                         " && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf"
                         " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
                         " -extfile ext.cnf -out server.pem >/dev/null 2>&1";
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    Server srv({"TW_TLS_ZERTIFIKAT=" + p("server.pem"), "TW_TLS_SCHLUESSEL=" + p("server.key")});
    ASSERT_TRUE(srv.s.laeuft()) << srv.s.fehler;
    ASSERT_TRUE(srv.s.tls);
    // No token, so even a fully trusted connection ends in a refusal. Its text tells how far the
    // attempt came: a certificate error or the missing login.
    auto api = ApiKlient::neu(srv.s.adresse(), std::nullopt);
    {
        // Not trusted: the server's certificate is signed by a CA nobody installed.
        Umgebung leer("SSL_CERT_FILE", p("server.key"));
        // The file named above holds a private key and no certificate, so it offers no CA to check
        // against.
        auto r = terminal::verbinde(api, 100, 30);
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        EXPECT_NE(std::get<std::string>(r).find("Zertifikat nicht vertrauenswürdig"), std::string::npos) << std::get<std::string>(r);
    }
    {
        // Trusted: TLS and the handshake get through; the server answers as it must without a login.
        Umgebung ca("SSL_CERT_FILE", p("ca.pem"));
        auto r = terminal::verbinde(api, 100, 30);
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        EXPECT_EQ(std::get<std::string>(r), "Nicht angemeldet.");
        // The name is checked too: the certificate is for 127.0.0.1, not for localhost.
        auto anderer_name = ApiKlient{"https://localhost:" + std::to_string(srv.s.port)};
        // The CA is still the trusted one here, so the signature passes and the name alone
        // decides.
        r = terminal::verbinde(anderer_name, 100, 30);
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        EXPECT_NE(std::get<std::string>(r).find("Zertifikat nicht vertrauenswürdig"), std::string::npos) << std::get<std::string>(r);
    }
}

TEST(TerminalMitServer, EigeneBefehleSpeichernAendernLoeschen) {
    Server srv;
    ASSERT_EQ(srv.bereit(), "");
    auto liste = [&] {
        // A failed request is recorded with EXPECT, since ASSERT can't leave a lambda that returns
        // a value. The list is then built from a null JSON value.
        auto r = srv.api.hol_json("/api/terminal/befehle");
        EXPECT_TRUE(std::holds_alternative<json>(r));
        return seiten::terminal::baue_gruppen(std::holds_alternative<json>(r) ? std::get<json>(r) : json());
    };
    auto eigene = [&] {
        std::vector<Befehl> e;
        for (const auto& g : liste())
            for (const auto& b : g.befehle)
                if (b.eigen) e.push_back(b);
        return e;
    };
    BefehlFormular f{"", "Alle Dateien", "System", "ls -la", "mit versteckten", std::nullopt};
    auto body = seiten::terminal::speicher_body(f);
    ASSERT_TRUE(std::holds_alternative<json>(body));
    ASSERT_TRUE(std::holds_alternative<json>(srv.api.sende_json("/api/terminal/befehle/speichern", std::get<json>(body))));
    auto e = eigene();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].befehl, "ls -la");
    auto gruppen = liste();
    auto system = std::find_if(gruppen.begin(), gruppen.end(), [](const auto& g) { return g.name == "System"; });
    ASSERT_NE(system, gruppen.end());
    EXPECT_TRUE(system->befehle.back().eigen) << "own commands follow the standard ones of their group";

    // With the id from the server's list, the same save call changes the entry instead of adding
    // one: the list must still hold one own command.
    f.id = e[0].id;
    f.befehl = "ls -lah";
    ASSERT_TRUE(std::holds_alternative<json>(
        srv.api.sende_json("/api/terminal/befehle/speichern", std::get<json>(seiten::terminal::speicher_body(f)))));
    e = eigene();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].befehl, "ls -lah");

    ASSERT_TRUE(std::holds_alternative<json>(srv.api.sende_json("/api/terminal/befehle/loeschen", {{"id", f.id}})));
    EXPECT_TRUE(eigene().empty());
    // The same id a second time: the entry is gone, so the server must answer with an error.
    auto weg = srv.api.sende_json("/api/terminal/befehle/loeschen", {{"id", f.id}});
    EXPECT_TRUE(std::holds_alternative<ApiFehler>(weg)) << "an unknown id is refused";
}

TEST(TerminalSitzung, KeepaliveNachDerUhrUndEingabeVorDemLesen) {
    using namespace terminal;
    std::vector<std::pair<int, std::string>> rahmen;
    std::atomic<bool> fertig{false};
    RohServer server([&](const RohServer::Anfrage& a, int sock) {
        ws_nimm_an(a, sock);
        for (;;) {
            auto r = ws_lies_rahmen(sock);
            if (r.first < 0) break;
            rahmen.push_back(r);
            if (r.second == "ende") break;
        }
        RohServer::sende(sock, ws_rahmen(1, R"({"t":"ende","grund":"Abgemeldet"})"));
        // Opcode 8 closes the connection. The two bytes are the code in network order: 3 * 256 +
        // 232 = 1000, a normal closure. The text frame before it carries the reason that the
        // status must show.
        RohServer::sende(sock, ws_rahmen(8, std::string("\x03\xe8", 2)));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fertig = true;
    });
    auto api = ApiKlient::neu(server.adresse(), std::string("tok"));
    auto [sender, empfaenger] = neuer_kanal();
    // Typed while still connecting: goes out, in order, as soon as the loop runs.
    sende_text(sender, "a");
    sender.sende({Terminaleingabe::Groesse{90, 20}});
    auto r = verbinde(api, 100, 30);
    // The streamed get is evaluated on failure alone; on success the variant holds no string and
    // it would throw.
    ASSERT_TRUE(std::holds_alternative<websocket::Verbindung>(r)) << std::get<std::string>(r);
    auto modell = std::make_shared<Modell>(30, 100, 10);
    auto status = std::make_shared<Verbindungsstatus>();
    TresorStatus tresor;
    tresor.entsperrt = true;
    auto jetzt = std::chrono::steady_clock::now();
    std::atomic<int> sekunden{0};
    // A clock that stands still until the test moves it, so the real pauses below don't count
    // towards the keep-alive. The counter is atomic because the session thread reads it while the
    // test sets it.
    Uhr uhr = [&] { return jetzt + std::chrono::seconds(sekunden.load()); };
    std::thread t([&] {
        fuehre_sitzung(std::get<websocket::Verbindung>(r), empfaenger, *modell, status, tresor, GuiKontext{}, uhr);
    });
    // Real time for the loop to send the two queued messages while the clock still shows zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    sekunden = 26;  // one keep-alive, not more
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sekunden = 40;  // only 14 s after the last: none
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sende_text(sender, "ende");
    // The thread uses locals of this test by reference, so it must end before they are read or
    // destroyed.
    t.join();
    std::vector<std::string> texte;
    for (auto& [op, n] : rahmen) texte.push_back(n);
    // The payloads must match in number and order: both early inputs, a single keep-alive, then
    // the last text. The keys are alphabetical because nlohmann::json sorts them.
    EXPECT_EQ(texte, (std::vector<std::string>{R"({"d":"a","t":"e"})", R"({"c":90,"t":"g","z":20})", R"({"t":"p"})",
                                                R"({"d":"ende","t":"e"})"}));
    EXPECT_EQ(status->meldung, "Abgemeldet");
    EXPECT_FALSE(tresor.entsperrt);
}

// A quiet shell asks for no frame: nothing but the blink of the cursor while the view has the
// keyboard, and not even that once it has lost it.
TEST(TerminalMitServer, StilleSeiteWillKeinBild) {
    SpracheGesetzt de(Sprache::De);
    Server srv;
    ASSERT_EQ(srv.bereit(), "");
    seiten_fixture::Griffe g;
    g.api = srv.api;
    ImguiProbe p(ImVec2(1200, 800));
    TerminalSeite seite;
    auto seite_zeichnen = [&] {
        // The stock stays locked while the page draws, because the context is built on its shared
        // data.
        auto l = g.bestand.sperre();
        SeitenKontext k = g.kontext(g.bestand.geteilt->daten);
        seiten::terminal::zeige(k, seite);
    };
    auto bild = [&] { p.bild(seite_zeichnen); };
    auto bildschirm = [&] {
        if (!seite.sitzung) return std::string();
        std::lock_guard l(seite.sitzung->parser->sperre);
        const auto& b = seite.sitzung->parser->emu.aktiv();
        return terminal::text_zwischen(b, b.inhalt_zeile(0), 0, b.inhalt_zeile(b.zeilen_zahl - 1), b.spalten);
    };
    // Each poll draws a frame, since the page needs frames to open its session and show output.
    // Bash's default prompt ends in $ for a user and # for root, so either one will do.
    ASSERT_TRUE(warte_auf([&] {
        bild();
        return bildschirm().find_first_of("$#") != std::string::npos;
    })) << bildschirm();
    // Until the shell has said all it says at start.
    for (uint64_t vorher = ~0ull; vorher != g.ctx.z->anfragen;) {
        // Passes repeat until the request count stays the same over the pause and one frame. The
        // start value ~0 makes sure that at least one pass runs.
        vorher = g.ctx.z->anfragen;
        std::this_thread::sleep_for(300ms);
        bild();
    }
    ASSERT_TRUE(seite.sitzung->hat_fokus);
    // Kept for the last check: from here on no further request may be counted, neither through the
    // frames nor through the click.
    const uint64_t anfragen = g.ctx.z->anfragen;
    // The result is dropped, so that the next call reports what the frame in between asked for.
    g.ctx.nimm_wartezeit(10);
    bild();
    EXPECT_LE(g.ctx.nimm_wartezeit(10), 0.5) << "the blinking cursor";
    // A click beside the view takes the keyboard: a steady cursor, no frame wanted.
    p.klicke(ImVec2(1190, 790), seite_zeichnen);
    EXPECT_FALSE(seite.sitzung->hat_fokus);
    g.ctx.nimm_wartezeit(10);
    bild();
    // Getting the passed 10 back means that the frame asked for no earlier one.
    EXPECT_EQ(g.ctx.nimm_wartezeit(10), 10);
    EXPECT_EQ(g.ctx.z->anfragen.load(), anfragen);
}
