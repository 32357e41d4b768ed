#pragma once
// Where the program's folders lie on this system. The Windows names (APPDATA, LOCALAPPDATA,
// USERPROFILE, COMPUTERNAME) win whenever they are set, so tests can point them anywhere; each
// platform file supplies its own fallback. An empty path means "relative to the working folder".
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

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

// Creates the folder (and what is missing above it) for this user alone: on Linux mode 0700, and
// an existing one loses every right of group and others, since keys and logins lie below it.
// Windows: the profile's folders are the user's already. The error, if any.
std::error_code lege_privat_an(const std::filesystem::path& ordner);

}
