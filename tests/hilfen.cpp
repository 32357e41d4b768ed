/*
 * Gives tests their surroundings: temporary directories and environment variables that destructors
 * undo, a real server as a child process, and a small loopback peer that answers with whatever a
 * test supplies. A test starts the server, which names its port in its output, then richte_ein
 * stores password and secret in a Zugang, and login and unlocking draw their one-time codes from
 * it, so that order is fixed. Server output is gathered by a reader thread and shared under
 * ausgabe_sperre. RohServer runs the test's handler on its own thread, one connection at a time.
 * On Windows only the first three helpers are built.
 */
#include "hilfen.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <unistd.h>

// Ends the process while a detached thread is still calling runde, so exit handlers and static
// destructors run beside live work. It waits for three finished rounds first, so the thread is
// certainly in its loop. It never returns, and the counter is shared so that the thread holds its
// own reference.
void endet_waehrend(std::function<void()> runde) {
    auto runden = std::make_shared<std::atomic<int>>(0);
    std::thread([runde = std::move(runde), runden] {
        for (;;) {
            runde();
            ++*runden;
        }
    }).detach();
    while (*runden < 3) std::this_thread::yield();
    std::exit(0);
}

// mkdtemp replaces the six X in place and creates the directory, so the path may be copied from
// muster only afterwards. Failure aborts, as no test could go on without it.
TempOrdner::TempOrdner() {
    std::string muster = (std::filesystem::temp_directory_path() / "qw-test-XXXXXX").string();
    if (!mkdtemp(muster.data())) std::abort();
    pfad = muster;
}

// Uses the error code form, so a directory that cannot be removed does not throw out of a
// destructor.
TempOrdner::~TempOrdner() {
    std::error_code ec;
    std::filesystem::remove_all(pfad, ec);
}

// Sets the variable, or removes it when no value is given, for the lifetime of the object. The old
// value is stored before the change, because the pointer from getenv may not survive setenv.
Umgebung::Umgebung(std::string n, std::optional<std::string> wert) : name(std::move(n)) {
    if (const char* alt = std::getenv(name.c_str())) vorher = alt;
    if (wert) setenv(name.c_str(), wert->c_str(), 1);
    else unsetenv(name.c_str());
}

// A variable that did not exist before is removed again, not left behind as an empty one.
Umgebung::~Umgebung() {
    if (vorher) setenv(name.c_str(), vorher->c_str(), 1);
    else unsetenv(name.c_str());
}

#ifndef _WIN32
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Environment of the child: ours without the server's own TW_ settings, plus the given ones.
std::vector<std::string> kind_umgebung(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TW_", 3) != 0) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

}

// The result of starte is not passed on here; a caller learns of a failure through laeuft() and
// fehler.
TestServer::TestServer() { starte(); }

TestServer::TestServer(std::vector<std::string> umgebung) : zusatz(std::move(umgebung)) { starte(); }

TestServer::~TestServer() { stoppe(); }

// Starts the server and returns once it has named its port, or with false and a text in fehler. A
// running one is stopped first. The port found is kept and passed as TW_PORT next time, so a
// restart asks for the same port and works on the same data directory.
bool TestServer::starte() {
    stoppe();
    int rohr[2];
    if (pipe(rohr) != 0) {
        fehler = "pipe";
        return false;
    }
    std::string skript = std::string(QW_QUELLE) + "/eingebettet/server/index.js";
    std::vector<std::string> env = kind_umgebung(
        {"TW_DATA=" + daten.pfad.string(), "TW_PORT=" + std::to_string(port), "TW_HOST=" + host});
    env.insert(env.end(), zusatz.begin(), zusatz.end());
    // These pointers lead into the strings of env, so env must not change between here and the
    // spawn.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The pinned node, never the system's older one found first on the search path.
    std::string node = QW_NODE_ORDNER "/node";
    std::vector<char*> argv = {node.data(), skript.data(), nullptr};

    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    // Standard output and error share one pipe, so the port line is found in either and error
    // texts land in ausgabe as well.
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 1);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 2);
    posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
    int rc = posix_spawn(&pid, node.c_str(), &aktionen, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&aktionen);
    // The parent must give up its write end, or the reader would never see the end of the stream
    // and stoppe would hang in join.
    close(rohr[1]);
    // posix_spawn returns its error directly. No reader thread exists yet, so the read end has to
    // be closed here.
    if (rc != 0) {
        close(rohr[0]);
        pid = -1;
        fehler = node + " nicht startbar (scripts/install-deps installiert es)";
        return false;
    }

    // Read until the server names its port; then keep draining so it never blocks on a full pipe.
    const std::string zeichen = "://" + host + ":";
    auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string gelesen;
    int gefunden = 0;
    while (!gefunden && std::chrono::steady_clock::now() < frist) {
        pollfd p{rohr[0], POLLIN, 0};
        // Waits in slices of 200 ms, so the 20 second limit is noticed even when the server stays
        // silent.
        if (poll(&p, 1, 200) <= 0) continue;
        char puffer[4096];
        ssize_t n = read(rohr[0], puffer, sizeof puffer);
        if (n <= 0) break;
        gelesen.append(puffer, static_cast<size_t>(n));
        if (auto pos = gelesen.find(zeichen); pos != std::string::npos) {
            auto ende = gelesen.find('\n', pos);
            // The port is read only once its line is complete; otherwise a read ending after "80"
            // of "8080" would give the wrong number.
            if (ende != std::string::npos) {
                gefunden = std::atoi(gelesen.c_str() + pos + zeichen.size());
                tls = pos >= 5 && gelesen.compare(pos - 5, 5, "https") == 0;
            }
        }
    }
    {
        // ausgabe keeps growing across restarts, while gelesen holds this start alone, so an old
        // port line cannot be mistaken for the new one.
        std::lock_guard lock(ausgabe_sperre);
        ausgabe += gelesen;
    }
    leser = std::thread([this, fd = rohr[0]] {
        char puffer[4096];
        ssize_t n;
        while ((n = read(fd, puffer, sizeof puffer)) > 0) {
            std::lock_guard lock(ausgabe_sperre);
            ausgabe.append(puffer, static_cast<size_t>(n));
        }
        close(fd);
    });
    // Checked only after the reader has started, so stoppe can end the process and join the
    // thread, which closes the pipe.
    if (!gefunden) {
        fehler = "Server meldet keinen Port:\n" + gelesen;
        stoppe();
        return false;
    }
    port = gefunden;
    fehler.clear();
    return true;
}

// Asks the process to end, gives it up to 50 waits of 100 ms, then kills it. May be called when
// nothing is running.
void TestServer::stoppe() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Gives 0 only while the child is still alive. If the loop has already collected it, this
        // call fails with -1 and no signal goes to a process that is gone.
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
    }
    if (leser.joinable()) leser.join();  // the pipe closes with the process
}

std::string TestServer::hol_ausgabe() {
    std::lock_guard lock(ausgabe_sperre);
    return ausgabe;
}

// ---- TOTP ----

std::string totp(std::string_view geheimnis, int64_t schritt) {
    std::string schluessel;
    uint32_t puffer = 0;
    int bits = 0;
    for (char c : geheimnis) {
        int wert;
        if (c >= 'A' && c <= 'Z') wert = c - 'A';
        else if (c >= 'a' && c <= 'z') wert = c - 'a';
        else if (c >= '2' && c <= '7') wert = c - '2' + 26;
        else continue;  // padding and spaces
        // Five bits arrive per character and a byte leaves once eight are there. "MY" gives 12 and
        // 24, together 408 in ten bits; shifted right by two that is 102, the letter f. Older bits
        // need no clearing, as the mask below ignores them.
        puffer = (puffer << 5) | static_cast<uint32_t>(wert);
        bits += 5;
        if (bits >= 8) {
            schluessel += static_cast<char>((puffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    }
    unsigned char zaehler[8];
    // The step goes into the message as eight bytes, highest first, so the array is filled from
    // its end.
    for (int i = 7; i >= 0; --i) {
        zaehler[i] = static_cast<unsigned char>(schritt & 0xFF);
        schritt >>= 8;
    }
    unsigned char mac[20];
    unsigned int laenge = 0;
    HMAC(EVP_sha1(), schluessel.data(), static_cast<int>(schluessel.size()), zaehler, 8, mac, &laenge);
    // The low four bits of the last byte choose where to read. At most 15, they keep all four
    // bytes within the 20. The top bit is cleared, so the number fits 31 bits.
    int versatz = mac[19] & 0x0F;
    uint32_t zahl = (static_cast<uint32_t>(mac[versatz] & 0x7F) << 24) | (static_cast<uint32_t>(mac[versatz + 1]) << 16) |
                    (static_cast<uint32_t>(mac[versatz + 2]) << 8) | mac[versatz + 3];
    char text[8];
    // Leading zeros belong to the code: 1000042 gives "000042".
    std::snprintf(text, sizeof text, "%06u", zahl % 1000000);
    return text;
}

// Hands out a code whose step this Zugang has not used yet, trying the current step, the next and
// the one before. When none is left it sleeps and looks again, so a call can block until the clock
// moves on.
std::string Zugang::naechster_code() {
    for (;;) {
        std::time_t t = std::time(nullptr);
        int64_t jetzt = totp_schritt(t);
        // The server takes the step before now only until this step ends: spend it only while
        // a loaded machine still has seconds to spare before the boundary.
        for (int64_t s : {jetzt, jetzt + 1, jetzt - 1}) {
            // Twenty seconds into a step the previous one is no longer tried, as fewer than ten
            // remain.
            if (s < jetzt && t % 30 >= 20) continue;
            if (benutzt.insert(s).second) return totp(geheimnis, s);
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// Sets the password on a fresh server and takes over the secret it returns. Nothing means success,
// a text is the error. The Zugang is changed only on success and must be filled before any login.
std::optional<std::string> richte_ein(const TestServer& s, Zugang& z, std::string passwort) {
    auto k = ApiKlient::neu(s.adresse(), std::nullopt);
    auto antwort = k.sende_json("/api/einrichtung", {{"passwort", passwort}});
    if (auto* f = std::get_if<ApiFehler>(&antwort)) return "Einrichtung: " + f->text();
    const auto& j = std::get<nlohmann::json>(antwort);
    if (!j.is_object() || !j.contains("geheimnis") || !j["geheimnis"].is_string()) return "Einrichtung: " + j.dump();
    z.passwort = std::move(passwort);
    z.geheimnis = j["geheimnis"].get<std::string>();
    return std::nullopt;
}

// Logs in with a fresh code and gives a client that carries the token, or the error as a text.
std::variant<ApiKlient, std::string> angemeldeter_klient(const TestServer& s, Zugang& z) {
    auto k = ApiKlient::neu(s.adresse(), std::nullopt);
    auto antwort = k.melde_an(z.passwort, z.naechster_code(), false);
    if (auto* f = std::get_if<ApiFehler>(&antwort)) return "Login: " + f->text();
    k.setze_token(std::get<LoginAntwort>(antwort).token);
    return k;
}

// ---- canned loopback server ----

RohServer::RohServer(Antwort a) : antwort(std::move(a)) {
    lausch = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int ja = 1;
    setsockopt(lausch, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(lausch, reinterpret_cast<sockaddr*>(&adr), sizeof adr) != 0 || listen(lausch, 16) != 0) std::abort();
    socklen_t l = sizeof adr;
    getsockname(lausch, reinterpret_cast<sockaddr*>(&adr), &l);
    port = ntohs(adr.sin_port);
    faden = std::thread([this] {
        while (!ende) {
            pollfd p{lausch, POLLIN, 0};
            // The short wait lets the thread notice ende within about 100 ms without a connection
            // having to arrive.
            if (poll(&p, 1, 100) <= 0) continue;
            int sock = accept4(lausch, nullptr, nullptr, SOCK_CLOEXEC);
            if (sock < 0) continue;
            Anfrage anfrage;
            std::string roh;
            char puffer[65536];
            size_t kopf_ende = std::string::npos;
            size_t laenge = 0;
            for (;;) {
                // Complete once header, blank line and body are there: a header of 100 bytes with
                // a length of 20 needs 124. Without a length header the body counts as empty.
                if (kopf_ende != std::string::npos && roh.size() >= kopf_ende + 4 + laenge) break;
                pollfd q{sock, POLLIN, 0};
                if (poll(&q, 1, 5000) <= 0) break;
                ssize_t n = read(sock, puffer, sizeof puffer);
                if (n <= 0) break;
                roh.append(puffer, static_cast<size_t>(n));
                // The whole buffer is searched, so a blank line split across two reads is still
                // found. After that the header is not examined again.
                if (kopf_ende == std::string::npos && (kopf_ende = roh.find("\r\n\r\n")) != std::string::npos) {
                    std::string kopf = roh.substr(0, kopf_ende);
                    for (auto& c : kopf) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (auto pos = kopf.find("content-length:"); pos != std::string::npos)
                        laenge = std::strtoull(kopf.c_str() + pos + 15, nullptr, 10);
                }
            }
            if (kopf_ende != std::string::npos) {
                anfrage.kopf = roh.substr(0, kopf_ende);
                anfrage.body = roh.substr(kopf_ende + 4);
            }
            // The handler is called even when the header never became complete; it then gets an
            // empty header and body.
            ++anfragen;
            antwort(anfrage, sock);
            close(sock);
        }
    });
}

RohServer::~RohServer() {
    ende = true;
    faden.join();
    close(lausch);
}

// Repeats after partial sends and gives up silently when the peer is gone. MSG_NOSIGNAL keeps a
// closed connection from ending the test with SIGPIPE.
void RohServer::sende(int sock, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = send(sock, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}
#endif

#ifndef _WIN32
#include <openssl/evp.h>
#include <openssl/sha.h>

// Finds a header regardless of case, or gives an empty text. The search runs on a lowercase copy
// of equal length, so its positions also fit the original, from which the value is cut with its
// case kept. The leading line break keeps a name from matching inside another one.
std::string kopfwert(const std::string& kopf, std::string name) {
    std::string klein = kopf;
    for (auto& c : klein) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto pos = klein.find("\r\n" + name + ":");
    if (pos == std::string::npos) return {};
    pos += name.size() + 3;
    auto ende = kopf.find("\r\n", pos);
    // The last header has no line break after it; the length is then huge and substr stops at the
    // end of the text.
    std::string w = kopf.substr(pos, ende - pos);
    while (!w.empty() && w.front() == ' ') w.erase(0, 1);
    return w;
}

// The WebSocket handshake answer: SHA-1 over the client's key and the protocol's fixed suffix, in
// Base64. 20 bytes become 28 characters, so b is large enough.
static std::string annahme(const std::string& schluessel) {
    std::string s = schluessel + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char h[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(s.data()), s.size(), h);
    unsigned char b[64];
    int n = EVP_EncodeBlock(b, h, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(b), static_cast<size_t>(n));
}

void ws_nimm_an(const RohServer::Anfrage& a, int sock) {
    RohServer::sende(sock, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: " + annahme(kopfwert(a.kopf, "Sec-WebSocket-Key")) + "\r\n\r\n");
}

// A server frame (never masked).
std::string ws_rahmen(int op, std::string_view nutz) {
    // The top bit marks the message as complete in this one frame; a text frame, opcode 1, starts
    // with 0x81.
    std::string r(1, static_cast<char>(0x80 | op));
    if (nutz.size() < 126) {
        r += static_cast<char>(nutz.size());
    } else {
        // 126 announces a length in two bytes, high byte first: 300 becomes 1 and 44.
        r += static_cast<char>(126);
        r += static_cast<char>(nutz.size() >> 8);
        r += static_cast<char>(nutz.size() & 255);
    }
    return r + std::string(nutz);
}

// Reads one masked client frame: opcode and payload; -1 when the socket gives nothing within 2 s.
std::pair<int, std::string> ws_lies_rahmen(int sock) {
    // Gives exactly n bytes or an empty text, never a part; each wait for more data may take 2 s.
    auto lies = [&](size_t n) {
        std::string s;
        while (s.size() < n) {
            pollfd p{sock, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) return std::string();
            char b[4096];
            ssize_t k = read(sock, b, std::min(sizeof b, n - s.size()));
            if (k <= 0) return std::string();
            s.append(b, static_cast<size_t>(k));
        }
        return s;
    };
    std::string k = lies(2);
    if (k.size() < 2) return {-1, {}};
    if (!(static_cast<unsigned char>(k[1]) & 0x80)) return {-2, {}};  // client frames are always masked
    size_t n = static_cast<unsigned char>(k[1]) & 0x7f;
    if (n == 126) {
        std::string l = lies(2);
        n = (static_cast<unsigned char>(l[0]) << 8) | static_cast<unsigned char>(l[1]);
    } else if (n == 127) {
        std::string l = lies(8);
        n = 0;
        for (char c : l) n = (n << 8) | static_cast<unsigned char>(c);
    }
    std::string maske = lies(4);
    std::string nutz = lies(n);
    // The four mask bytes repeat over the payload, and applying XOR again restores the original.
    for (size_t i = 0; i < nutz.size(); ++i) nutz[i] = static_cast<char>(nutz[i] ^ maske[i & 3]);
    return {static_cast<unsigned char>(k[0]) & 0x0f, nutz};
}

#endif

#ifndef _WIN32
// Spends another code, different from the one used at login. An empty text means success.
std::string entsperre(const ApiKlient& api, Zugang& z) {
    auto r = api.sende_json("/api/entsperren", {{"passwort", z.passwort}, {"code", z.naechster_code()}});
    return std::holds_alternative<ApiFehler>(r) ? std::get<ApiFehler>(r).text() : "";
}

// Runs the whole sequence and stops at the first error, returning its text; empty means api is
// logged in and unlocked. api is replaced once the login has succeeded, even if unlocking then
// fails.
std::string richte_ein_und_entsperre(const TestServer& s, Zugang& z, ApiKlient& api) {
    if (!s.laeuft()) return s.fehler;
    if (auto f = richte_ein(s, z)) return *f;
    auto k = angemeldeter_klient(s, z);
    if (auto* f = std::get_if<std::string>(&k)) return *f;
    api = std::get<ApiKlient>(k);
    return entsperre(api, z);
}

std::vector<nlohmann::json> json_zeilen(const std::filesystem::path& datei) {
    std::vector<nlohmann::json> aus;
    std::ifstream f(datei);
    // An unreadable line becomes a discarded value instead of an exception, so entries and lines
    // still match one to one. A file that cannot be opened gives an empty list.
    for (std::string z; std::getline(f, z);) aus.push_back(nlohmann::json::parse(z, nullptr, false));
    return aus;
}

// Gives the text of the last ["#text", "..."] message, as later ones overwrite earlier ones;
// messages of another shape are skipped.
std::string desktop_text(const std::vector<nlohmann::json>& empfangen) {
    std::string t;
    for (const auto& a : empfangen)
        if (a.is_array() && a.size() == 2 && a[0] == "#text" && a[1].is_string()) t = a[1];
    return t;
}
#endif
