#pragma once
// Where the program's folders lie on this system. The Windows names (APPDATA, LOCALAPPDATA,
// USERPROFILE, COMPUTERNAME) win whenever they are set, so tests can point them anywhere; each
// platform file supplies its own fallback. An empty path means "relative to the working folder".
#include <filesystem>
#include <optional>
#include <string>

namespace ordner {

// Roaming application data (settings that follow the user): APPDATA, else the platform default.
std::filesystem::path roaming();
// Local application data (installed trees, logs, machine-bound keys): LOCALAPPDATA, else default.
std::filesystem::path lokal();
// The user's cache folder (data the program can make again): LOCALAPPDATA, else the platform default.
std::filesystem::path cache();
// The user's home folder: USERPROFILE, else the platform default.
std::filesystem::path benutzer();
// This computer's name: COMPUTERNAME, else the system's host name; nullopt when neither is known.
std::optional<std::string> rechnername();

}
