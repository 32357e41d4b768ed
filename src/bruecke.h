#pragma once
// The local data folder and the built-in server tree written into it.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bruecke {

// The built-in tree's paths in write-out order.
std::span<const std::string_view> dateibaum_pfade();

// "MorvaQuellwerk" in the local application-data folder (ordner::lokal; relative when that is unknown).
std::filesystem::path hol_lokalen_ordner();
std::filesystem::path baue_pfad(std::string_view name);

// Writes the whole tree below the folder, then VERSION. Returns the error text on failure.
std::optional<std::string> schreibe_dateibaum(const std::filesystem::path& ordner);

// Rewrites "bruecke" and "server" when their VERSION names another program version.
void aktualisiere_dateibaeume();

// The address's host is this PC ("localhost", "127.0.0.1", "[::1]"): white space trimmed,
// compared lower-case, scheme and path dropped, a bracketed IPv6 host kept whole, the port dropped.
bool pruefe_lokal(std::string_view adresse);

}
