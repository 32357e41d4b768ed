#pragma once
// The Terminal page: a shell on the server in the window, next to the saved commands.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "kontext.h"
#include "terminal/ansicht_regeln.h"
#include "terminal/verbindung.h"

struct SeitenKontext;

// One terminal session: the channel end, the shared screen model and status, the grid size last
// announced and the selection (content coordinates, so output that scrolls never moves it).
struct TerminalSitzung {
    terminal::Sender sender;
    std::shared_ptr<terminal::Modell> parser;
    std::shared_ptr<Verbindungsstatus> status;
    uint16_t spalten = 100;
    uint16_t zeilen = 30;
    std::optional<terminal::Auswahl> auswahl;
    bool fokus_anfordern = true;
    bool zieht = false;        // a selection drag is running
    bool hat_fokus = false;    // the view had the keyboard focus in the last frame
    bool blinkt = false;       // the cursor blinks: the page asks for a frame in 500 ms
};

struct BefehlFormular {
    std::string id;
    std::string titel;
    std::string gruppe;
    std::string befehl;
    std::string notiz;
    std::optional<std::string> loeschen_bestaetigung;
};

// A server load of the page: its slot, whether it runs, and when it was last started, so a
// failed one is tried again while the page is shown.
struct TerminalLadung {
    Slot<nlohmann::json> slot = app::neuer_slot<nlohmann::json>();
    std::shared_ptr<std::atomic<bool>> laeuft = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::chrono::steady_clock::time_point> gestartet;
};

struct TerminalSeite {
    std::optional<TerminalSitzung> sitzung;
    std::string suche;
    std::optional<BefehlFormular> formular;
    TerminalLadung status;
    TerminalLadung befehle;
    // A save that failed hands its form back here, so what was typed is not lost.
    Slot<BefehlFormular> zurueck = app::neuer_slot<BefehlFormular>();
};

struct Befehl {
    std::string titel, befehl, notiz;
    bool aendert = false;
    bool eigen = false;
    std::string id;
};

struct Befehlsgruppe {
    std::string name;
    std::vector<Befehl> befehle;
};

namespace terminal {
// The view of one session: grid sizing, selection, scrollback, keyboard and paste, painting.
void zeige(TerminalSitzung& s, float reserve);
}

namespace seiten::terminal {

inline constexpr std::chrono::seconds NEUER_VERSUCH{15};

// A load is due when none ran yet, or the last failed (empty slot, none running) 15 s ago.
bool laden_faellig(const TerminalLadung& l, bool hat_wert, std::chrono::steady_clock::time_point jetzt);

// The terminal status reply: offered only for "verfuegbar": true.
bool ist_verfuegbar(const nlohmann::json& status);
// "leerlaufMin" when a non-negative integer, else 15.
int64_t leerlauf_minuten(const nlohmann::json& status);

// Width of the commands column for a page width.
float befehlsspalte(float seitenbreite);

std::optional<Befehl> lies_standardbefehl(const nlohmann::json& eintrag);
// Standard groups in order (never merged), then own commands appended to the first group of
// exactly their name or to new groups at the end.
std::vector<Befehlsgruppe> baue_gruppen(const nlohmann::json& antwort);
bool passt_zur_suche(std::string_view suche_klein, const Befehlsgruppe& g, const Befehl& b);

// The save body, keys in ascending order; none when the form breaks the rule (the error text).
std::variant<nlohmann::json, std::string> speicher_body(const BefehlFormular& f);

// The key bar: label and sequence.
struct Taste {
    std::string_view label;
    std::string_view folge;
};
inline constexpr Taste TASTENLEISTE[] = {
    {"Esc", "\x1b"}, {"Tab", "\t"}, {"Strg+C", "\x03"}, {"↑", "\x1b[A"},
    {"↓", "\x1b[B"}, {"←", "\x1b[D"}, {"→", "\x1b[C"}, {"Enter", "\r"},
};

void zeige(SeitenKontext& k, TerminalSeite& s);

}  // namespace seiten::terminal

namespace app {
// GET of the path into the load's slot; marks it running and started now. Errors go the common way.
void lade_in(const SeitenKontext& k, TerminalLadung& l, std::string pfad);
void lade_terminal_status(const SeitenKontext& k, TerminalLadung& l);
void lade_terminal_befehle(const SeitenKontext& k, TerminalLadung& l);
void speichere_terminal_befehl(const SeitenKontext& k, nlohmann::json body, Slot<nlohmann::json> slot,
                               BefehlFormular formular, Slot<BefehlFormular> zurueck);
void loesche_terminal_befehl(const SeitenKontext& k, nlohmann::json body, Slot<nlohmann::json> slot);
}
