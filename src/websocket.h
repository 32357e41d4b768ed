#pragma once
// WebSocket client (ws:// and wss://) for the terminal and the remote-desktop tunnel. Boost.Beast
// lives only in websocket.cpp: it costs a minute of compile time per translation unit.
//
// One connection is used by one thread at a time; only the wake-up handle may be called from
// another thread. A read stays outstanding across `lies` calls, so a time-out never cuts a frame
// in half: the bytes that arrived so far wait in the connection for the next call.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace websocket {

struct Anfrage {
    std::string adresse;  // "ws://host[:port]/path?query" or "wss://…"
    std::vector<std::pair<std::string, std::string>> kopfzeilen;  // extra handshake headers
    int umleitungen = 3;  // HTTP redirects followed at most
    // Connect, TLS and handshake together, redirects included (the HTTP client's connect time-out).
    std::chrono::milliseconds zeitlimit{10000};
};

struct Fehler {
    enum class Art : uint8_t {
        Adresse,     // the address is no ws:// or wss:// address; nothing was sent
        Abgelehnt,   // the server answered the handshake with another HTTP status (`status`, `body`)
        Verbindung,  // name, connect, TLS, certificate, time-out or protocol failure
    };
    Art art = Art::Verbindung;
    int status = 0;
    std::string body;
    std::string text;  // German description for the user
};

// What one `lies` call saw.
struct Nachricht {
    enum class Art : uint8_t { Text, Binaer, Ping, Pong, Schliessen, Nichts, Fehler };
    Art art = Art::Nichts;  // Nichts: nothing complete arrived within the wait
    std::string daten;      // the payload; for Fehler the description
};

struct Verbindung {
    struct Zustand;
    std::shared_ptr<Zustand> z;
};

// Checks the form of the address; the German error text when it is unusable.
std::optional<std::string> pruefe_adresse(std::string_view adresse);

// Blocks until the handshake is done or failed (at most `zeitlimit`). TLS certificates are checked
// against the system's trust store (and SSL_CERT_FILE where set), host name included.
std::variant<Verbindung, Fehler> verbinde(const Anfrage& anfrage);

// Write one whole frame; the error text when the connection is broken (or 30 s pass unsent).
std::optional<std::string> sende_text(Verbindung& v, std::string_view text);
std::optional<std::string> sende_binaer(Verbindung& v, std::string_view bytes);
std::optional<std::string> sende_ping(Verbindung& v, std::string_view daten = {});
// Sends a close frame (normal closure) and waits briefly for the peer's answer.
void schliesse(Verbindung& v);

// Waits up to `warte` for one message. Pings are answered by the connection itself and reported.
Nachricht lies(Verbindung& v, std::chrono::milliseconds warte);

// A handle that makes a waiting `lies` return at once (with Nichts); callable from any thread and
// harmless after the connection is gone. A channel calls it when it queues something to send.
std::function<void()> wecker(const Verbindung& v);

}
