#pragma once
// One remote-desktop session: the tunnel "/api/rdp/tunnel", its connection thread and the state
// the page and the view share with it (the display model, the status, the instruction channel).
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api.h"
#include "fernsteuerung/anzeige.h"
#include "fernsteuerung/eingabe.h"
#include "kontext.h"
#include "terminal/verbindung.h"
#include "websocket.h"

struct GeteilteAnzeige {
    std::mutex sperre;
    Anzeige a;
};

struct Textur;

struct GroessenWunsch {
    std::chrono::steady_clock::time_point seit;
    uint32_t breite = 0, hoehe = 0;
};

struct RdpSitzung {
    terminal::Sender sender;  // each queued text is one encoded instruction
    std::shared_ptr<Textur> textur;  // what the view shows
    // After a new size: the texture being filled; it is shown once it is complete.
    std::shared_ptr<Textur> werdend;
    // The part of layer 0 on its way into the texture, a strip a frame from its top; changes
    // made meanwhile wait in `schmutzig` for the next round, so none is starved.
    std::optional<Rechteck> hochladen;
    uint64_t cursor_stand = 0;
    std::shared_ptr<Textur> cursor_textur;
    std::string bezeichnung;
    std::optional<GroessenWunsch> groesse_wunsch;
    std::shared_ptr<GeteilteAnzeige> anzeige = std::make_shared<GeteilteAnzeige>();
    std::shared_ptr<Verbindungsstatus> status = std::make_shared<Verbindungsstatus>();
    uint32_t breite = 1024, hoehe = 768;
    int32_t maus_x = 0, maus_y = 0;
    uint8_t maus_knoepfe = 0;
    uint32_t strom_zaehler = 0;
    rdp::Tastenstand tasten;  // Shift, Control, Alt and the named keys held on the desktop
    bool fokus_anfordern = true;
    GuiKontext ctx;  // repaint requests of the view

    static RdpSitzung starte(const ApiKlient& api, const GuiKontext& ctx, std::string ziel, std::string bezeichnung,
                             uint32_t breite, uint32_t hoehe);
    void sende(std::string anweisung) const;
    void sende_strom(const std::vector<std::string>& kopf, std::string_view daten);
    void sende_taste(uint32_t keysym, bool gedrueckt) const;
};

namespace rdp {

std::string tunnel_adresse(std::string_view basis, std::string_view ziel, uint32_t breite, uint32_t hoehe, uint32_t dpi);

std::variant<websocket::Verbindung, std::string> verbinde(const ApiKlient& api, std::string_view ziel, uint32_t breite,
                                                           uint32_t hoehe, uint32_t dpi,
                                                           std::chrono::milliseconds zeitlimit = std::chrono::seconds(10));

// Applies one frame's instructions in order, as the connection thread does.
std::vector<std::string> wende_an(GeteilteAnzeige& g, const std::vector<guacamole::Anweisung>& liste);

// The session loop; returns when the session is over.
void fuehre_sitzung(websocket::Verbindung& ws, terminal::Empfaenger& empfaenger, GeteilteAnzeige& anzeige,
                    const GuiKontext& ctx, std::chrono::milliseconds lesezeit = std::chrono::milliseconds(30));

void verbindung_faden(terminal::Empfaenger empfaenger, std::string ziel, ApiKlient api,
                      std::shared_ptr<Verbindungsstatus> status, std::shared_ptr<GeteilteAnzeige> anzeige, GuiKontext ctx,
                      uint32_t breite, uint32_t hoehe);

}  // namespace rdp
