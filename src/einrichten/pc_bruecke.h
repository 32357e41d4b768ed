#pragma once
// The PC bridge on this PC: set up with a key from the server, started again at every program
// start (with its Startup entry put back), and its remote-desktop tunnel.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "einrichten/node.h"

namespace bruecke {

// ".env" of the "bruecke" folder exists.
bool pruefe_eingerichtet();

// The bridge's start at login, "Morva-Quellwerk-Bruecke" (plattform/anmeldestart.h): the Startup
// folder's ".vbs" on Windows, which the set-up script makes; an XDG autostart entry on Linux,
// which the program makes. Empty when the system names no place for it.
std::filesystem::path autostart_eintrag();

// The folder (user-only), runtime, tree, then "scripts/bruecke-einrichten.js --auto" with
// server, key and autostart wish in its environment (never on its command line or in a log),
// then the start at login where the script made none; a recorded start failure of the bridge
// is cleared. None, or the error text.
std::optional<std::string> richte_ein(const std::filesystem::path& ordner, const NodeQuelle& quelle,
                                      const std::string& server, const std::string& schluessel, bool autostart);

// At program start: the autostart thread when the bridge is set up.
void starte_im_hintergrund();
// The thread's body: the Startup entry made again when it is missing (unless ".env" says
// TW_AUTOSTART=0), then the bridge started. A failure is recorded for the bridge card
// (einrichten/startfehler.h), a start clears it.
void starte_autostart();

// Stops ("stop.bat") or starts ("start.bat") the bridge in its folder and waits for it; on
// Linux the same through its script. The error text when it could not be run.
std::optional<std::string> steuere_bruecke(const std::filesystem::path& bruecke_ordner, const std::string& node,
                                           bool starten);

// One part of "benutzer@server": not empty, no leading "-", only ASCII letters, digits and . _ - :
bool pruefe_ssh_ziel(std::string_view teil);

// The last white-space-separated word of a "reg.exe query" output ("0x0"), or empty.
std::string letztes_wort(std::string_view ausgabe);
// A registry value as "reg.exe query" prints it; empty when it cannot be read.
std::string lies_registry_wert(const std::string& schluessel, const std::string& name);

// Replaces the lines of the given keys (exact text before the first "=") and appends them;
// "\n" line ends. The file must exist; it is left readable by the user only.
std::optional<std::string> schreibe_env(const std::filesystem::path& datei,
                                        const std::vector<std::pair<std::string, std::string>>& paare);

// Checks the target, allows remote desktop (Windows), makes or reuses the key pair, records
// target and key in ".env" and restarts the bridge. The public key, or the error text.
std::variant<std::string, Fehlertext> richte_rdp_tunnel_ein(const std::filesystem::path& ordner, std::string_view ziel);

}
