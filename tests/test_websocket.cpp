// The WebSocket client against loopback servers that speak the protocol byte by byte: handshake
// headers, frames split across reads, control frames, refusals, redirects and time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "hilfen.h"
#include "websocket.h"

namespace {

using namespace std::chrono_literals;

std::string kopfwert(const std::string& kopf, std::string name) {
    std::string klein = kopf;
    for (auto& c : klein) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto pos = klein.find("\r\n" + name + ":");
    if (pos == std::string::npos) return {};
    pos += name.size() + 3;
    auto ende = kopf.find("\r\n", pos);
    std::string w = kopf.substr(pos, ende - pos);
    while (!w.empty() && w.front() == ' ') w.erase(0, 1);
    return w;
}

std::string annahme(const std::string& schluessel) {
    std::string s = schluessel + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char h[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(s.data()), s.size(), h);
    unsigned char b[64];
    int n = EVP_EncodeBlock(b, h, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(b), static_cast<size_t>(n));
}

void nimm_an(const RohServer::Anfrage& a, int sock) {
    RohServer::sende(sock, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: " + annahme(kopfwert(a.kopf, "Sec-WebSocket-Key")) + "\r\n\r\n");
}

// A server frame (never masked).
std::string rahmen(int op, std::string_view nutz) {
    std::string r(1, static_cast<char>(0x80 | op));
    if (nutz.size() < 126) {
        r += static_cast<char>(nutz.size());
    } else {
        r += static_cast<char>(126);
        r += static_cast<char>(nutz.size() >> 8);
        r += static_cast<char>(nutz.size() & 255);
    }
    return r + std::string(nutz);
}

// Reads one masked client frame: opcode and payload; -1 when the socket gives nothing within 2 s.
std::pair<int, std::string> lies_rahmen(int sock) {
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
    EXPECT_TRUE(static_cast<unsigned char>(k[1]) & 0x80) << "client frames are masked";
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
    for (size_t i = 0; i < nutz.size(); ++i) nutz[i] = static_cast<char>(nutz[i] ^ maske[i & 3]);
    return {static_cast<unsigned char>(k[0]) & 0x0f, nutz};
}

websocket::Verbindung verbinde_ok(const std::string& adresse, std::vector<std::pair<std::string, std::string>> kopf = {}) {
    auto r = websocket::verbinde({adresse, std::move(kopf)});
    if (auto* f = std::get_if<websocket::Fehler>(&r)) ADD_FAILURE() << f->text;
    return std::get<websocket::Verbindung>(std::move(r));
}

std::string ws_adresse(const RohServer& s, std::string_view pfad) {
    return "ws://127.0.0.1:" + std::to_string(s.port) + std::string(pfad);
}

}  // namespace

TEST(WebSocket, HandshakeTraegtPfadUndKopfzeilenUndEinRahmenUeberleseGrenzenBleibtGanz) {
    std::string gesehen;
    std::string angekommen;
    RohServer server([&](const RohServer::Anfrage& a, int sock) {
        gesehen = a.kopf;
        nimm_an(a, sock);
        // One text frame in two pieces with a pause longer than the client's read wait between.
        std::string r = rahmen(1, "{\"t\":\"ende\",\"grund\":\"x\"}");
        RohServer::sende(sock, r.substr(0, 7));
        std::this_thread::sleep_for(150ms);
        RohServer::sende(sock, r.substr(7) + rahmen(2, std::string("\x1b[31mrot\0", 9)));
        auto [op, nutz] = lies_rahmen(sock);
        angekommen = std::to_string(op) + ":" + nutz;
        RohServer::sende(sock, rahmen(9, "hallo"));
        auto [op2, nutz2] = lies_rahmen(sock);
        angekommen += "|" + std::to_string(op2) + ":" + nutz2;
        RohServer::sende(sock, rahmen(8, std::string("\x03\xe8", 2)));
        lies_rahmen(sock);
    });
    auto v = verbinde_ok(ws_adresse(server, "/api/terminal/ws?c=100&z=30"),
                         {{"Authorization", "Bearer abc"}, {"Origin", "http://127.0.0.1:9"}});
    EXPECT_EQ(gesehen.substr(0, gesehen.find("\r\n")), "GET /api/terminal/ws?c=100&z=30 HTTP/1.1");
    EXPECT_EQ(kopfwert(gesehen, "Authorization"), "Bearer abc");
    EXPECT_EQ(kopfwert(gesehen, "Origin"), "http://127.0.0.1:9");
    EXPECT_EQ(kopfwert(gesehen, "Host"), "127.0.0.1:" + std::to_string(server.port));

    int leer = 0;
    websocket::Nachricht n;
    for (int i = 0; i < 100 && (n = websocket::lies(v, 30ms)).art == websocket::Nachricht::Art::Nichts; ++i) ++leer;
    EXPECT_GE(leer, 2) << "the frame's second half came 150 ms later";
    EXPECT_EQ(n.art, websocket::Nachricht::Art::Text);
    EXPECT_EQ(n.daten, "{\"t\":\"ende\",\"grund\":\"x\"}");
    n = websocket::lies(v, 1000ms);
    EXPECT_EQ(n.art, websocket::Nachricht::Art::Binaer);
    EXPECT_EQ(n.daten, std::string("\x1b[31mrot\0", 9));

    EXPECT_FALSE(websocket::sende_text(v, "{\"d\":\"\\u001b[A\",\"t\":\"e\"}"));
    do n = websocket::lies(v, 30ms);
    while (n.art == websocket::Nachricht::Art::Nichts);
    EXPECT_EQ(n.art, websocket::Nachricht::Art::Ping);
    do n = websocket::lies(v, 30ms);
    while (n.art == websocket::Nachricht::Art::Nichts);
    EXPECT_EQ(n.art, websocket::Nachricht::Art::Schliessen);
    EXPECT_EQ(angekommen, "1:{\"d\":\"\\u001b[A\",\"t\":\"e\"}|10:hallo") << "text, then the automatic pong";
    EXPECT_TRUE(websocket::sende_text(v, "x")) << "writing after the close fails";
}

TEST(WebSocket, AbgelehntMitStatusUndBody) {
    RohServer server([](const RohServer::Anfrage&, int sock) {
        RohServer::sende(sock, "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nContent-Length: 14\r\n"
                               "Connection: close\r\n\r\n{\"fehler\":\"x\"}");
    });
    auto r = websocket::verbinde({ws_adresse(server, "/")});
    auto* f = std::get_if<websocket::Fehler>(&r);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->art, websocket::Fehler::Art::Abgelehnt);
    EXPECT_EQ(f->status, 403);
    EXPECT_EQ(f->body, "{\"fehler\":\"x\"}");
}

TEST(WebSocket, FolgtHoechstensDreiUmleitungenUndNimmtDasTokenNichtZuAnderenServern) {
    std::vector<std::string> kopfe;
    int bis_annahme = 3;
    RohServer server([&](const RohServer::Anfrage& a, int sock) {
        kopfe.push_back(a.kopf);
        if (static_cast<int>(kopfe.size()) <= bis_annahme)
            RohServer::sende(sock, "HTTP/1.1 307 Temporary Redirect\r\nLocation: /weiter" + std::to_string(kopfe.size()) +
                                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            nimm_an(a, sock);
    });
    auto v = verbinde_ok(ws_adresse(server, "/start"), {{"Authorization", "Bearer abc"}});
    ASSERT_EQ(kopfe.size(), 4u);
    EXPECT_EQ(kopfe[3].substr(0, kopfe[3].find("\r\n")), "GET /weiter3 HTTP/1.1");
    EXPECT_EQ(kopfwert(kopfe[3], "Authorization"), "Bearer abc") << "same server";

    kopfe.clear();
    bis_annahme = 4;
    auto r = websocket::verbinde({ws_adresse(server, "/start")});
    ASSERT_TRUE(std::holds_alternative<websocket::Fehler>(r));
    EXPECT_EQ(std::get<websocket::Fehler>(r).text, "Zu viele Umleitungen");
    EXPECT_EQ(kopfe.size(), 4u);

    RohServer anderer([&](const RohServer::Anfrage& a, int sock) {
        kopfe.push_back(a.kopf);
        nimm_an(a, sock);
    });
    RohServer weiter([&](const RohServer::Anfrage&, int sock) {
        RohServer::sende(sock, "HTTP/1.1 302 Found\r\nLocation: " + anderer.adresse() +
                                   "/da\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    kopfe.clear();
    auto v2 = verbinde_ok(ws_adresse(weiter, "/"), {{"Authorization", "Bearer abc"}, {"Origin", "http://o"}});
    ASSERT_EQ(kopfe.size(), 1u);
    EXPECT_EQ(kopfwert(kopfe[0], "Authorization"), "");
    EXPECT_EQ(kopfwert(kopfe[0], "Origin"), "http://o");
}

TEST(WebSocket, EinLauscherDerNieAntwortetGibtNachDemZeitlimitAuf) {
    int lausch = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(lausch, reinterpret_cast<sockaddr*>(&adr), sizeof adr), 0);
    ASSERT_EQ(listen(lausch, 4), 0);  // the kernel completes the TCP handshake; nobody ever reads
    socklen_t l = sizeof adr;
    getsockname(lausch, reinterpret_cast<sockaddr*>(&adr), &l);
    auto start = std::chrono::steady_clock::now();
    websocket::Anfrage a{"ws://127.0.0.1:" + std::to_string(ntohs(adr.sin_port)) + "/", {}};
    a.zeitlimit = 400ms;
    auto r = websocket::verbinde(a);
    auto dauer = std::chrono::steady_clock::now() - start;
    close(lausch);
    ASSERT_TRUE(std::holds_alternative<websocket::Fehler>(r));
    EXPECT_EQ(std::get<websocket::Fehler>(r).text, "Zeitüberschreitung nach 1 s");
    EXPECT_GE(dauer, 390ms);
    EXPECT_LT(dauer, 3s);
}

TEST(WebSocket, AdressenDieKeineSind) {
    for (const char* a : {"http://127.0.0.1/", "ws://", "ws:///x", "ws://h:0/", "ws://h:65536/", "ws://h:/",
                          "ws://a b/", "ws://[::1/", "ws://nutzer@h/", "ws://h/#teil", "wss//h", ""}) {
        auto r = websocket::verbinde({a, {}});
        ASSERT_TRUE(std::holds_alternative<websocket::Fehler>(r)) << a;
        EXPECT_EQ(std::get<websocket::Fehler>(r).art, websocket::Fehler::Art::Adresse) << a;
        EXPECT_TRUE(websocket::pruefe_adresse(a)) << a;
    }
    for (const char* a : {"ws://127.0.0.1:1/x?y=1", "WSS://h", "ws://[::1]:80", "ws://h?c=1"})
        EXPECT_FALSE(websocket::pruefe_adresse(a)) << a;
}

TEST(WebSocket, DerWeckerBeendetEinWartendesLesenSofort) {
    RohServer server([](const RohServer::Anfrage& a, int sock) {
        nimm_an(a, sock);
        lies_rahmen(sock);
    });
    auto v = verbinde_ok(ws_adresse(server, "/"));
    auto weck = websocket::wecker(v);
    std::thread t([weck] {
        std::this_thread::sleep_for(100ms);
        weck();
    });
    auto start = std::chrono::steady_clock::now();
    auto n = websocket::lies(v, 5000ms);
    auto dauer = std::chrono::steady_clock::now() - start;
    t.join();
    EXPECT_EQ(n.art, websocket::Nachricht::Art::Nichts);
    EXPECT_LT(dauer, 2s);
    EXPECT_FALSE(websocket::sende_text(v, "ende"));
    v = {};
    weck();  // after the connection is gone: no effect
}
