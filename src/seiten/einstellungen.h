#pragma once
// The Einstellungen page: "Diese App", the vault-gated cards Zugang, Sicherheit and Daten sichern,
// the bridge and remote-desktop cards, Darstellung, Zwischenablage, Token-Limits and Pfade.
// Every card writes to the server; the program takes a change over when it comes back.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "kontext.h"
#include "seiten/einstellungen_regeln.h"
#include "seiten/gemeinsam.h"
#include "seiten/terminal.h"

struct TresorStatus;

namespace seiten::einstellungen {

// What the remote-desktop set-up of this PC gave: the public key, or the error text.
struct RdpErgebnis {
    bool erfolg = false;
    std::string text;
};

}

struct EinstellungenZustand {
    // Darstellung
    std::optional<uint8_t> durchsicht_entwurf;
    uint8_t durchsicht_server = 0;
    // Remote-Desktop einrichten
    std::optional<std::string> ssh_ziel;
    Slot<seiten::einstellungen::RdpErgebnis> rdp_ergebnis = app::neuer_slot<seiten::einstellungen::RdpErgebnis>();
    std::shared_ptr<std::atomic<bool>> rdp_laeuft = std::make_shared<std::atomic<bool>>(false);
    // Edit buffers, each with the send that empties it once the server has taken it
    std::optional<seiten::einstellungen::ZwischenablageEntwurf> zwischenablage_entwurf;
    std::optional<seiten::einstellungen::LimitTexte> limits_entwurf;
    std::optional<seiten::einstellungen::PfadTexte> pfade_entwurf;
    seiten::Sendung zwischenablage_sendung, limits_sendung, pfade_sendung;
    // Zugang
    std::string schluessel_name;
    seiten::Sendung schluessel_sendung;  // empties schluessel_name once the key is made
    TerminalLadung zugang;
    Slot<std::string> neuer_schluessel = app::neuer_slot<std::string>();
    // Sicherheit
    TerminalLadung sicherheit;
    bool fern_bestaetigen = false;
    std::optional<std::string> ntfy_entwurf;
    seiten::Sendung ntfy_sendung;  // empties ntfy_entwurf once the server has taken it
    // Daten sichern
    TerminalLadung sicherungen;
    std::shared_ptr<std::atomic<bool>> sicherung_laeuft = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> wiederherstellung_laeuft = std::make_shared<std::atomic<bool>>(false);
    // The armed two-step confirmation of Zugang and Daten sichern: at most one of both cards
    std::optional<std::string> bestaetigen;
};

namespace seiten::einstellungen {

void zeige(SeitenKontext& k, EinstellungenZustand& z);

// One partial settings object with "einstellungen.update", the section reloaded, then the
// success toast. With a send, it reports into it (a card drops its buffer only once confirmed).
void speichere(const SeitenKontext& k, nlohmann::json patch, std::string meldung, Sendung sendung = {});

// The vault-gated cards' bodies.
void zeige_zugang(SeitenKontext& k, EinstellungenZustand& z);
void zeige_sicherheit(SeitenKontext& k, EinstellungenZustand& z);
void zeige_sicherungen(SeitenKontext& k, EinstellungenZustand& z);

// A new API key lives only while the vault is open: every frame, also off this page.
void vergiss_bei_sperre(EinstellungenZustand& z, const TresorStatus& tresor);

// Where a failed first load of a gated card is tried again.
inline constexpr double NEUER_VERSUCH_S = 15.1;

}
