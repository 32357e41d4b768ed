#pragma once
// Shared test fixtures.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// Ends the process with exit code 0 while a detached thread repeats `runde`, as a job may still
// run while the program ends, past the destructors of statics. For a death test: a build with
// -fsanitize=thread reports what the thread reads of a destroyed static and exits with its own code.
[[noreturn]] void endet_waehrend(std::function<void()> runde);

// A fresh folder below the system's temporary folder, removed with the object.
struct TempOrdner {
    std::filesystem::path pfad;
    TempOrdner();
    ~TempOrdner();
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;
};

// Sets (or with nullopt removes) an environment variable and restores it on destruction.
struct Umgebung {
    std::string name;
    std::optional<std::string> vorher;
    Umgebung(std::string name, std::optional<std::string> wert);
    ~Umgebung();
    Umgebung(const Umgebung&) = delete;
    Umgebung& operator=(const Umgebung&) = delete;
};

#ifndef _WIN32
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>
#include <sys/types.h>

#include "api.h"

// The built-in server (node eingebettet/server/index.js) on 127.0.0.1 with its own data folder,
// for integration tests. Killed with the object.
struct TestServer {
    TempOrdner daten;
    int port = 0;          // 0 until started; kept across stoppe/starte so the address stays valid
    pid_t pid = -1;
    std::string fehler;    // why the start failed, with the server's output
    std::mutex ausgabe_sperre;
    std::string ausgabe;   // everything the server wrote so far
    std::thread leser;
    std::vector<std::string> zusatz;  // extra "NAME=wert" for the server's environment (TW_… included)
    bool tls = false;      // the server said it listens on https
    // The loopback address it listens on; another than 127.0.0.1 is a server that is not this PC.
    std::string host = "127.0.0.1";

    TestServer();          // starts it; check laeuft() (ASSERT) before use
    explicit TestServer(std::vector<std::string> umgebung);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool laeuft() const { return pid > 0 && port > 0; }
    std::string adresse() const { return (tls ? "https://" : "http://") + host + ":" + std::to_string(port); }
    void stoppe();         // the server is gone: connections are refused
    bool starte();         // (again) on the same port once it has one
    std::string hol_ausgabe();
};

// The first set-up: POST "/api/einrichtung" {"passwort"} gives the 2FA secret.
struct Zugang {
    std::string passwort;
    std::string geheimnis;   // base32
    std::set<int64_t> benutzt;  // TOTP steps already spent (the server refuses a second use)

    // A code the server has not seen yet: the steps around now, else waits for the next one.
    std::string naechster_code();
};

// The six-digit TOTP code (RFC 6238, HMAC-SHA1, 30 s) of a base32 secret for a time step.
std::string totp(std::string_view geheimnis_base32, int64_t schritt);
inline int64_t totp_schritt(std::time_t t = std::time(nullptr)) { return static_cast<int64_t>(t) / 30; }

// Sets the server up with the password; the error text when that fails.
std::optional<std::string> richte_ein(const TestServer& s, Zugang& z, std::string passwort = "Testpasswort-123");
// A set-up server's client with a fresh login token; the error text when that fails.
std::variant<ApiKlient, std::string> angemeldeter_klient(const TestServer& s, Zugang& z);
// POST "/api/entsperren" with the password and a fresh code; the error text otherwise.
std::string entsperre(const ApiKlient& api, Zugang& z);
// Sets up, logs in (into `api`) and unlocks; the error text otherwise.
std::string richte_ein_und_entsperre(const TestServer& s, Zugang& z, ApiKlient& api);

// A file of one JSON value a line, as the built-in server records what it received; a broken
// line is a discarded value.
std::vector<nlohmann::json> json_zeilen(const std::filesystem::path& datei);
// The text box of the built-in server's remote desktop, as the last "#text" of its record shows it.
std::string desktop_text(const std::vector<nlohmann::json>& empfangen);

// A loopback server that answers every connection with canned bytes, for replies the real server
// never gives (empty bodies, redirects, connections dropped mid-body, stalls).
struct RohServer {
    struct Anfrage {
        std::string kopf;   // request line and headers
        std::string body;   // as far as Content-Length says
    };
    // Gets the request and the socket; writes what it likes and returns (the socket is closed).
    using Antwort = std::function<void(const Anfrage&, int sock)>;

    int port = 0;
    int lausch = -1;
    std::atomic<bool> ende{false};
    std::atomic<int> anfragen{0};
    Antwort antwort;
    std::thread faden;

    explicit RohServer(Antwort a);
    ~RohServer();
    RohServer(const RohServer&) = delete;
    RohServer& operator=(const RohServer&) = delete;

    std::string adresse() const { return "http://127.0.0.1:" + std::to_string(port); }
    static void sende(int sock, std::string_view bytes);
};

// WebSocket by hand on a RohServer socket: a header's value, the 101 answer, a server frame
// (unmasked) and one client frame read back (opcode and unmasked payload; -1 after 2 s of nothing).
std::string kopfwert(const std::string& kopf, std::string name);
void ws_nimm_an(const RohServer::Anfrage& a, int sock);
std::string ws_rahmen(int op, std::string_view nutz);
std::pair<int, std::string> ws_lies_rahmen(int sock);
#endif

// Polls the condition every 20 ms until it holds or the time is up; its last answer.
template <class F>
bool warte_auf(F bedingung, std::chrono::milliseconds frist = std::chrono::seconds(10)) {
    auto ende = std::chrono::steady_clock::now() + frist;
    while (std::chrono::steady_clock::now() < ende) {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return bedingung();
}
