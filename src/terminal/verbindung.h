#pragma once
// One terminal's connection: the state shared with the page, the input channel, the JSON
// messages of "/api/terminal/ws", and the connection thread with its session loop.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "api.h"
#include "kontext.h"
#include "terminal/emulator.h"
#include "websocket.h"

struct TresorStatus;

enum class Verbindungszustand : uint8_t { Verbindet = 0, Verbunden = 1, Getrennt = 2 };

// Written by the connection thread, read (copied) by the page; always behind `sperre`.
struct Verbindungsstatus {
    std::mutex sperre;
    Verbindungszustand zustand = Verbindungszustand::Verbindet;
    std::string meldung;  // shown under the chip; the first closing message wins

    static void schliesse(const std::shared_ptr<Verbindungsstatus>& s, std::string text);
};

struct Terminaleingabe {
    struct Text {
        std::string text;  // already encoded for the terminal
    };
    struct Groesse {
        uint16_t spalten = 0;
        uint16_t zeilen = 0;
    };
    std::variant<Text, Groesse> wert;
};

namespace terminal {

// The screen model shared by the connection thread (feeding) and the view (drawing).
struct Modell {
    std::mutex sperre;
    Emulator emu;
    Modell(int zeilen, int spalten, size_t rueckblick) : emu(zeilen, spalten, rueckblick) {}
};

// An unbounded channel from the UI thread to one connection thread. A send wakes the thread's
// pending read, so input goes out at once instead of after the read's wait.
struct Kanal {
    std::mutex sperre;
    std::deque<Terminaleingabe> liste;
    std::function<void()> wecker;
    bool empfaenger_weg = false;
};

struct Sender {
    std::shared_ptr<Kanal> k;
    bool sende(Terminaleingabe e) const;  // false once the receiver is gone
};

struct Empfaenger {
    std::shared_ptr<Kanal> k;
    Empfaenger() = default;
    explicit Empfaenger(std::shared_ptr<Kanal> kanal) : k(std::move(kanal)) {}
    Empfaenger(Empfaenger&&) = default;
    Empfaenger& operator=(Empfaenger&&) = default;
    ~Empfaenger();
    std::optional<Terminaleingabe> nimm();
};

std::pair<Sender, Empfaenger> neuer_kanal();

// Splits into pieces of at most 4000 characters (never inside one) and sends them in order.
void sende_text(const Sender& sender, std::string_view text);

// The client's messages: compact JSON, members in key order.
std::string eingabe_json(std::string_view text);
std::string groesse_json(uint16_t spalten, uint16_t zeilen);
inline constexpr std::string_view KEEPALIVE_JSON = "{\"t\":\"p\"}";

// The reasons of a server "ende" that take the unlock away.
inline constexpr std::string_view ENDE_GRUENDE[] = {"gesperrt", "Inaktivität", "Abgemeldet", "widerrufen"};

// What a text frame from the server means: the reason of an "ende", or nothing.
std::optional<std::string> lies_ende(std::string_view text);
bool nimmt_entsperrung(std::string_view grund);

// "https://" -> "wss://", "http://" -> "ws://", trailing "/" removed; the terminal's address.
std::string ws_basis(std::string_view basis);
std::string terminal_adresse(std::string_view basis, uint16_t spalten, uint16_t zeilen);

// The WebSocket handshake of a tunnel with the login's token and the Origin of the server address,
// plus `kopf`. A header that cannot be sent fails as Art::Adresse with "Token ungültig" or
// "Adresse ungültig" (untranslated, like the client's own address errors).
std::variant<websocket::Verbindung, websocket::Fehler> oeffne_tunnel(
    const ApiKlient& api, std::string_view pfad_und_anfrage, std::vector<std::pair<std::string, std::string>> kopf,
    std::chrono::milliseconds zeitlimit);

// Opens "/api/terminal/ws"; the (translated) failure text otherwise.
std::variant<websocket::Verbindung, std::string> verbinde(const ApiKlient& api, uint16_t spalten, uint16_t zeilen,
                                                           std::chrono::milliseconds zeitlimit = std::chrono::seconds(10));

using Uhr = std::function<std::chrono::steady_clock::time_point()>;

// The session loop; returns when the session ends.
void fuehre_sitzung(websocket::Verbindung& ws, Empfaenger& empfaenger, Modell& modell,
                    const std::shared_ptr<Verbindungsstatus>& status, TresorStatus& tresor, const GuiKontext& ctx,
                    const Uhr& uhr = [] { return std::chrono::steady_clock::now(); },
                    std::chrono::milliseconds lesezeit = std::chrono::milliseconds(30));

// The body of the connection thread.
void verbindung_faden(Empfaenger empfaenger, std::shared_ptr<Verbindungsstatus> status, ApiKlient api, GuiKontext ctx,
                      std::shared_ptr<TresorStatus> tresor, std::shared_ptr<Modell> modell, uint16_t spalten,
                      uint16_t zeilen);

}  // namespace terminal
