#pragma once
// A server on this PC: set up from the built-in tree, started, proven to be ours, and started
// again at program start when the saved address is this PC's server.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "einrichten/node.h"
#include "einrichten/regeln.h"
#include "plattform/prozess.h"

namespace einrichten {

// What a status probe found on an address.
struct Status {
    enum class Art { Keine, Fremd, Eigen };
    Art art = Art::Keine;
    nlohmann::json wert;  // the reply, when there is one
};

// The server folder's key file: the local server proves with it that it is the one installed
// here (HMAC of the probe's nonce), so no other program on the port gets the password.
std::filesystem::path kennung_pfad(const std::filesystem::path& server_ordner);
// The key, or none when the file is missing or holds no key.
std::optional<std::string> lies_kennung(const std::filesystem::path& server_ordner);
// Creates the key (user-only) unless one is there; the system's error text on failure.
std::optional<std::string> lege_kennung_an(const std::filesystem::path& server_ordner);

// GET "{}/api/einrichtung/status" with a fresh nonce, 2 seconds at most. With a key, a reply
// counts as Eigen only when it carries the nonce's HMAC; any other JSON reply is Fremd.
// Without a key every JSON reply counts as Eigen.
Status hol_status(const std::string& adresse, const std::optional<std::string>& kennung);

// Probes up to `versuche` times, 500 ms apart (before each); true at the first reply of our own.
bool warte_auf_server(int versuche, const std::string& adresse, const std::optional<std::string>& kennung,
                      prozess::Dauer pause = prozess::Dauer(500));

// Removes the seven server variables from the child's environment.
void entferne_umgebung(prozess::Befehl& befehl);

// A set-up that left the server running: its address, and what failed beside it (the start at
// login), which the user should read but which keeps nothing from working now.
struct LokalEingerichtet {
    std::string adresse;
    std::optional<std::string> warnung;
};

// The whole set-up: the folder (user-only), runtime, tree, key, "setup.js", port, server start,
// wait, the start at login (made, or removed when not wished). The running server, or the error
// text of the first step that failed before it ran.
std::variant<LokalEingerichtet, Fehlertext> richte_lokal_ein(const std::filesystem::path& ordner,
                                                             const bruecke::NodeQuelle& q, bool autostart);

// The page the browser was to show, and whether the system's handler for it could be started.
struct Browserseite {
    std::string adresse;
    bool offen = false;
    bool operator==(const Browserseite&) const = default;
};

// Opens the first set-up page when the server still needs it, else the address, in the browser.
Browserseite oeffne_einrichtung(const std::string& adresse);

// The name of the local server's start at login.
inline constexpr std::string_view SERVER_ANMELDESTART = "Morva-Quellwerk-Server";

// This system names a place for a start at login (the set-up offers it only then).
bool anmeldestart_moeglich();
// Writes the entry that starts the command at the user's login (replaced whole). None when
// written, or when this system names no place for it; else the error text, which names the
// path the entry cannot carry when that is why.
std::optional<std::string> richte_anmeldestart_ein(std::string_view name, const prozess::Befehl& befehl);
// Removes the entry; a missing one is no error.
void entferne_anmeldestart(std::string_view name);

// The start-up thread: starts the local server unless it answers already. A failure is
// recorded beside the server folder (einrichten/startfehler.h), a start clears it.
void starte_server(const std::string& adresse, const std::filesystem::path& server_ordner);

// What the program start does about the local server: the address (without trailing "/")
// when "config.json" of the server folder can be read and the saved address is this PC's
// server on its port; none otherwise.
std::optional<std::string> lokaler_start(const std::string& gespeichert, const std::filesystem::path& server_ordner);

// Before a login: an address that names this PC's installed server must be answered by that
// server, or the login stops with this text and sends no password.
std::optional<std::string> pruefe_anmeldeziel(const std::string& adresse, const std::filesystem::path& server_ordner);

}
