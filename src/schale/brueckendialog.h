#pragma once
// The offer to set up the PC bridge: explains it, gets a key from the server (after an unlock
// when the vault is locked) and installs and starts the bridge with it.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auftrag.h"
#include "kontext.h"

namespace schale {

// The settings card's "PC-Brücke einrichten": a request to open the dialog, taken by it.
inline std::atomic<bool> BRUECKENDIALOG_ZEIGEN{false};

// How the set-up ended: no text is success.
struct BrueckenErgebnis {
    std::optional<std::string> fehler;
};

struct BrueckenDialog {
    std::string passwort;
    std::string code;
    Slot<std::string> schluessel = app::neuer_slot<std::string>();
    std::shared_ptr<std::atomic<bool>> laeuft = std::make_shared<std::atomic<bool>>(false);
    Slot<BrueckenErgebnis> ergebnis = app::neuer_slot<BrueckenErgebnis>();
    // Set when the dialog closes while a key job runs: that job then withdraws the key it gets.
    std::shared_ptr<std::atomic<bool>> abgesagt = std::make_shared<std::atomic<bool>>(false);
    bool offen = false;
    bool sofort = false;
    bool schluessel_zeigen = false;  // "Von Hand" shows the key only once asked to
    std::optional<std::string> angebot_fuer;  // the login address the offer was decided for

    // The offer for a login to this address: open when the server is elsewhere, no bridge is
    // set up and it was not switched off.
    static BrueckenDialog neu(const std::string& adresse);
    // A login reply brought a key. It does not reopen an offer that "bruecke.txt" switched off,
    // and the set-up waits for "Jetzt einrichten".
    void setze_schluessel(std::string schluessel);
};

// Decides the offer with the address actually logged in to (a saved session's or a login's),
// once per address: a login to this PC never opens it, and logging in again to the same server
// keeps what was answered in this run. Before a login's key is handed in.
void entscheide_angebot(BrueckenDialog& d, const std::string& adresse);

// What the window's buttons asked for in one frame.
struct BrueckenWahl {
    bool entsperren = false, erzeugen = false, spaeter = false, nie = false, fertig = false;
    bool einrichten = false;
};

// The window's content from the frame's snapshots; the key is absent in the key step.
BrueckenWahl zeige_bruecken_erklaerung(BrueckenDialog& d, const std::optional<std::string>& schluessel,
                                        const std::optional<BrueckenErgebnis>& ergebnis, bool laeuft, bool bereit,
                                        const std::string& adresse);

// "Von Hand": the two lines for ".env", the key masked until revealed; "Kopieren" copies both.
void zeige_bruecke_von_hand(BrueckenDialog& d, const std::string& adresse, const std::string& schluessel);
// The text "Kopieren" puts on the clipboard.
std::string env_text(const std::string& adresse, const std::string& schluessel);

// Every logged-in frame, after the update dialog: draws the window and starts its jobs.
void zeige_brueckendialog(BrueckenDialog& d, const app::Griffe& g);

}

namespace app {

void entsperre_fuer_bruecke(const Griffe& g, nlohmann::json body);
void erzeuge_brueckenschluessel(const Griffe& g, Slot<std::string> schluessel, std::shared_ptr<std::atomic<bool>> laeuft,
                                std::shared_ptr<std::atomic<bool>> abgesagt);
// POST "/api/zugang/schluessel"; the key goes into the slot, or is withdrawn at once when the
// dialog was closed meanwhile (`abgesagt`).
std::optional<ApiFehler> erzeuge_brueckenschluessel_faden(const ApiKlient& api, const Slot<std::string>& schluessel,
                                                          const std::atomic<bool>& abgesagt);
// A key the dialog did not use: POST "/api/logout" with the key itself ends it on the server.
// A failure stays silent: the server replaces an unused key with the next one of its name.
void widerrufe_brueckenschluessel(const GuiKontext& ctx, std::string adresse, std::string schluessel);
void widerrufe_brueckenschluessel_faden(std::string_view adresse, const std::string& schluessel);
void richte_bruecke_ein(const GuiKontext& ctx, std::string adresse, std::string schluessel, Slot<schale::BrueckenErgebnis> ergebnis,
                        std::shared_ptr<std::atomic<bool>> laeuft);

}
