#pragma once
// The first-start dialog: where the server is to run, the one-button installation on this PC,
// and the steps for a server on another machine or under an own domain.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "einrichten/regeln.h"
#include "einrichten/server.h"
#include "kontext.h"

// A finished installation: the new server's address, the first set-up page as the browser got
// it, and what failed beside it (the start at login).
struct Eingerichtet {
    std::string adresse;
    einrichten::Browserseite browser;
    std::optional<std::string> warnung;
};

// The installation job's result, or the error text.
using EinrichtenErgebnis = std::variant<Eingerichtet, Fehlertext>;

struct EinrichtenZustand {
    // 0 closed, 1 start page, 2 own domain, 3 choice of machine, 4 another machine, 5 this PC.
    uint8_t schritt = 0;
    bool autostart = true;   // "Server beim Anmelden automatisch starten"
    bool laeuft = false;     // an installation job runs
    std::optional<std::string> ergebnis;  // the address of a finished installation
    std::optional<std::string> warnung;   // what failed beside it
    std::optional<std::string> fehler;    // the error text of the last failed one
    Slot<EinrichtenErgebnis> auftrag = app::neuer_slot<EinrichtenErgebnis>();
    // The height of the content drawn last, -1 while closed: the dialog is sized from its content
    // one frame later, so a frame whose content changed height is followed by one more.
    float hoehe = -1;
    std::shared_ptr<std::atomic<bool>> oeffnet = std::make_shared<std::atomic<bool>>(false);  // browser probe runs
    // The first set-up page as the last attempt to open it left it; "Browser noch einmal öffnen"
    // leaves its outcome in the slot.
    std::optional<einrichten::Browserseite> browser;
    Slot<einrichten::Browserseite> browser_auftrag = app::neuer_slot<einrichten::Browserseite>();
    // Why this PC's server did not start with the program, read when the dialog opens.
    std::optional<std::string> startfehler;
};

namespace einrichten {

// The pure step rule: the page that the back button of page `schritt` leads to.
uint8_t zurueck(uint8_t schritt);

// Draws the dialog while it is open; the address of an installation that finished in this
// frame (the login form takes it), else none. UI thread.
std::optional<std::string> zeige(EinrichtenZustand& z, const GuiKontext& ctx);

// One command box: the command as given, a "Kopieren" button that copies it exactly.
void zeige_befehl(std::string_view befehl);

}

namespace app {

// The installation on this PC on a job thread; its result goes into `auftrag`. The address is
// saved as soon as the server answers, so a program closed before the first login still finds
// (and starts) its server.
void richte_server_ein(const GuiKontext& ctx, Slot<EinrichtenErgebnis> auftrag, bool autostart);
void richte_server_ein_faden(const Slot<EinrichtenErgebnis>& auftrag, bool autostart);

// "Browser noch einmal öffnen": the status probe runs on a job, not on the UI thread.
void oeffne_einrichtung(const GuiKontext& ctx, std::string adresse, std::shared_ptr<std::atomic<bool>> laeuft,
                        Slot<einrichten::Browserseite> ergebnis);

}
