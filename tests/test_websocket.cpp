// The WebSocket client against loopback servers that speak the protocol byte by byte: handshake
// headers, frames split across reads, control frames, refusals, redirects and time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "hilfen.h"
#include "sprache_gesetzt.h"
#include "websocket.h"

namespace {

using namespace std::chrono_literals;

// Checks the client's behaviour by giving a loopback server a handler that answers with raw bytes
// while the test drives connecting, reading and sending. The handlers write what they received
// into locals of the test, so those are read after an answer sent later than the write has
// arrived. Results are a connection or an error, and this helper unwraps the former: on an error
// it records the text, then std::get throws and ends the test. Calls that return an optional-like
// error count as successful when the result is false.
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
        // The request head is stored before this acceptance goes out, so it is complete once the
        // client's connect returns.
        ws_nimm_an(a, sock);
        // One text frame in two pieces with a pause longer than the client's read wait between.
        std::string r = ws_rahmen(1, "{\"t\":\"ende\",\"grund\":\"x\"}");
        // The 24-byte payload fits a two-byte frame header, so the cut falls after five payload
        // bytes.
        RohServer::sende(sock, r.substr(0, 7));
        std::this_thread::sleep_for(150ms);
        // The tail and a whole binary frame go out in one send, so the client may receive both at
        // once and must keep the second for the next read. The explicit length 9 keeps the
        // trailing NUL, which a plain C string would drop.
        RohServer::sende(sock, r.substr(7) + ws_rahmen(2, std::string("\x1b[31mrot\0", 9)));
        auto [op, nutz] = ws_lies_rahmen(sock);
        angekommen = std::to_string(op) + ":" + nutz;
        // Opcode 9 is a ping; the reply has to be opcode 10 with the same payload.
        RohServer::sende(sock, ws_rahmen(9, "hallo"));
        auto [op2, nutz2] = ws_lies_rahmen(sock);
        angekommen += "|" + std::to_string(op2) + ":" + nutz2;
        // The two bytes are the close code in network order: 0x03e8 is 1000, a normal closure.
        RohServer::sende(sock, ws_rahmen(8, std::string("\x03\xe8", 2)));
        ws_lies_rahmen(sock);
    });
    auto v = verbinde_ok(ws_adresse(server, "/api/terminal/ws?c=100&z=30"),
                         {{"Authorization", "Bearer abc"}, {"Origin", "http://127.0.0.1:9"}});
    EXPECT_EQ(gesehen.substr(0, gesehen.find("\r\n")), "GET /api/terminal/ws?c=100&z=30 HTTP/1.1");
    EXPECT_EQ(kopfwert(gesehen, "Authorization"), "Bearer abc");
    EXPECT_EQ(kopfwert(gesehen, "User-Agent"), "MorvaQuellwerk-Linux/0.3.19") << "the system it runs on";
    EXPECT_EQ(kopfwert(gesehen, "Origin"), "http://127.0.0.1:9");
    EXPECT_EQ(kopfwert(gesehen, "Host"), "127.0.0.1:" + std::to_string(server.port));

    int leer = 0;
    websocket::Nachricht n;
    // Each 30 ms read that runs out gives Nichts and must keep the bytes already received. About
    // five fit into the 150 ms pause; two are demanded, to tolerate scheduling. The cap of 100
    // ends the loop after roughly 3 s if the frame never completes.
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
    // The handler finishes this string before it sends the close frame, so having read Schliessen
    // above makes the comparison safe from a half-written value.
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
    // An assertion, not an expectation, because the pointer is dereferenced below.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->art, websocket::Fehler::Art::Abgelehnt);
    EXPECT_EQ(f->status, 403);
    EXPECT_EQ(f->body, "{\"fehler\":\"x\"}");
}

TEST(WebSocket, FolgtHoechstensDreiUmleitungenUndNimmtDasTokenNichtZuAnderenServern) {
    // The error text compared below is German, so the language is fixed for this test.
    SpracheGesetzt de(Sprache::De);
    std::vector<std::string> kopfe;
    int bis_annahme = 3;
    RohServer server([&](const RohServer::Anfrage& a, int sock) {
        kopfe.push_back(a.kopf);
        // The current request is already counted here. With a limit of 3, requests one to three
        // are redirected to /weiter1, /weiter2 and /weiter3, and the fourth is accepted.
        if (static_cast<int>(kopfe.size()) <= bis_annahme)
            RohServer::sende(sock, "HTTP/1.1 307 Temporary Redirect\r\nLocation: /weiter" + std::to_string(kopfe.size()) +
                                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            ws_nimm_an(a, sock);
    });
    auto v = verbinde_ok(ws_adresse(server, "/start"), {{"Authorization", "Bearer abc"}});
    ASSERT_EQ(kopfe.size(), 4u);
    EXPECT_EQ(kopfe[3].substr(0, kopfe[3].find("\r\n")), "GET /weiter3 HTTP/1.1");
    EXPECT_EQ(kopfwert(kopfe[3], "Authorization"), "Bearer abc") << "same server";

    // Clearing also restarts the handler's count, which is the size of this list.
    kopfe.clear();
    // Now the fourth answer is a redirect too. The client must give up there, so the server sees
    // four requests and no fifth.
    bis_annahme = 4;
    auto r = websocket::verbinde({ws_adresse(server, "/start")});
    ASSERT_TRUE(std::holds_alternative<websocket::Fehler>(r));
    EXPECT_EQ(std::get<websocket::Fehler>(r).text, "Zu viele Umleitungen");
    EXPECT_EQ(kopfe.size(), 4u);

    RohServer anderer([&](const RohServer::Anfrage& a, int sock) {
        kopfe.push_back(a.kopf);
        ws_nimm_an(a, sock);
    });
    RohServer weiter([&](const RohServer::Anfrage&, int sock) {
        RohServer::sende(sock, "HTTP/1.1 302 Found\r\nLocation: " + anderer.adresse() +
                                   "/da\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    kopfe.clear();
    auto v2 = verbinde_ok(ws_adresse(weiter, "/"), {{"Authorization", "Bearer abc"}, {"Origin", "http://o"}});
    ASSERT_EQ(kopfe.size(), 1u);
    // The two servers differ by port, which is enough to withhold the token, while Origin still
    // travels along.
    EXPECT_EQ(kopfwert(kopfe[0], "Authorization"), "");
    EXPECT_EQ(kopfwert(kopfe[0], "Origin"), "http://o");
}

TEST(WebSocket, EinLauscherDerNieAntwortetGibtNachDemZeitlimitAuf) {
    SpracheGesetzt de(Sprache::De);
    int lausch = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one; getsockname below reads it back
    // into the same structure.
    ASSERT_EQ(bind(lausch, reinterpret_cast<sockaddr*>(&adr), sizeof adr), 0);
    ASSERT_EQ(listen(lausch, 4), 0);  // the kernel completes the TCP handshake; nobody ever reads
    socklen_t l = sizeof adr;
    getsockname(lausch, reinterpret_cast<sockaddr*>(&adr), &l);
    auto start = std::chrono::steady_clock::now();
    websocket::Anfrage a{"ws://127.0.0.1:" + std::to_string(ntohs(adr.sin_port)) + "/", {}};
    // The limit is below one second, yet the expected message says 1 s: the text shows whole
    // seconds, rounded up.
    a.zeitlimit = 400ms;
    auto r = websocket::verbinde(a);
    auto dauer = std::chrono::steady_clock::now() - start;
    // Closed before the assertions, since a failing ASSERT returns at once and would leave the
    // descriptor open.
    close(lausch);
    ASSERT_TRUE(std::holds_alternative<websocket::Fehler>(r));
    EXPECT_EQ(std::get<websocket::Fehler>(r).text, "Zeitüberschreitung nach 1 s");
    EXPECT_GE(dauer, 390ms);
    EXPECT_LT(dauer, 3s);
}

TEST(WebSocket, AdressenDieKeineSind) {
    // Covers a wrong scheme, missing hosts, ports outside 1 to 65535 or empty, a space, an
    // unclosed bracket, user info and a fragment. Each must be reported as an address error.
    for (const char* a : {"http://127.0.0.1/", "ws://", "ws:///x", "ws://h:0/", "ws://h:65536/", "ws://h:/",
                          "ws://a b/", "ws://[::1/", "ws://nutzer@h/", "ws://h/#teil", "wss//h", ""}) {
        auto r = websocket::verbinde({a, {}});
        ASSERT_TRUE(std::holds_alternative<websocket::Fehler>(r)) << a;
        EXPECT_EQ(std::get<websocket::Fehler>(r).art, websocket::Fehler::Art::Adresse) << a;
        EXPECT_TRUE(websocket::pruefe_adresse(a)) << a;
    }
    // The scheme ignores case, the port and path may be missing, and a query may follow the host
    // directly.
    for (const char* a : {"ws://127.0.0.1:1/x?y=1", "WSS://h", "ws://[::1]:80", "ws://h?c=1"})
        EXPECT_FALSE(websocket::pruefe_adresse(a)) << a;
}

TEST(WebSocket, DerWeckerBeendetEinWartendesLesenSofort) {
    RohServer server([](const RohServer::Anfrage& a, int sock) {
        ws_nimm_an(a, sock);
        // The handler sends nothing after accepting, so no message can end the client's read
        // early.
        ws_lies_rahmen(sock);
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
    // Being woken looks like a read that ran out of time, and the connection stays usable, as the
    // send below shows.
    EXPECT_EQ(n.art, websocket::Nachricht::Art::Nichts);
    EXPECT_LT(dauer, 2s);
    EXPECT_FALSE(websocket::sende_text(v, "ende"));
    // Replacing the connection destroys the old one while the waker still exists, so the waker
    // must cope with outliving it.
    v = {};
    weck();  // after the connection is gone: no effect
}
