#pragma once
// The little state kept on the PC itself: session token, appearance, server address, markers.
// Every call resolves the folder anew and handles one whole file; nothing here reports an error.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include <nlohmann/json_fwd.hpp>

// The appearance, stored locally in "design.json" and by the server in "einstellungen".
struct Design {
    std::string theme = "dunkel";    // "dunkel", "schwarz", "hell", "weiss"
    std::string akzent = "orange";   // "orange", "blau", "gruen", "violett", "pink"
    uint8_t durchsicht = 0;          // window transparency in percent, 0 to 70
    std::string sprache = "en";      // "de", "en", "pl"
    std::string schrift = "tafel";   // "tafel", "system", "verdana", "serif", "mono"

    static Design standard();
    // Forces every field into its allowed values (exact, case-sensitive comparison).
    static Design bereinige(Design d);
    // From the server's "einstellungen" object: a key it lacks keeps the value of `basis` (the
    // appearance in force), a key it holds but cannot be used falls back to the standard.
    static Design aus_json(const nlohmann::json& wert, const Design& basis);
    static Design aus_json(const nlohmann::json& wert) { return aus_json(wert, standard()); }

    bool operator==(const Design&) const = default;
};

namespace lokal {

// A whole file, or why it could not be read: a missing one gives no_such_file_or_directory, a
// folder in its place is_a_directory. A read error is a value like a missing file, never an
// exception, so every caller can fall back as it does for a missing file.
std::variant<std::string, std::error_code> lies_datei(const std::filesystem::path& pfad);
// The text of a read, or none for a caller that treats every failure as a missing file.
inline std::optional<std::string> inhalt(std::variant<std::string, std::error_code> gelesen) {
    if (auto* text = std::get_if<std::string>(&gelesen)) return std::move(*text);
    return std::nullopt;
}

// Writes under a temporary name and renames it into place, so a reader (or a kill mid-write)
// never leaves half a file; `privat`: readable by the owner only. The error, if any.
std::error_code schreibe_ganz(const std::filesystem::path& pfad, std::string_view inhalt, bool privat = false);

// The roaming data folder with "MorvaQuellwerk" appended; created (best effort, user-only) on every call.
std::filesystem::path hol_datenordner();

std::optional<std::string> lade_sitzung();
// Protects and writes the token; when it cannot be protected the old file is removed.
void schreibe_sitzung(std::string_view token);
void loesche_sitzung();

Design lade_design();
void schreibe_design(const Design& d);
// The reader behind lade_design: nullopt when the text is not a valid design file.
std::optional<Design> lies_design_text(std::string_view text);
// The exact bytes schreibe_design writes.
std::string design_text(const Design& d);

std::string lade_server_adresse();
void schreibe_server_adresse(std::string_view adresse);

bool pruefe_bruecke_vermerk();
void schreibe_bruecke_vermerk();

// Sender name of follow-up mails, trimmed both ways; empty when missing.
std::string lade_absender();
void schreibe_absender(std::string_view name);

}
