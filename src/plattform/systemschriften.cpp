/*
 * Finds a font file by name and loads it whole, with finde choosing the place and lies reading the
 * bytes.
 */
#include "plattform/systemschriften.h"

#include <cstdlib>

#include "lokal.h"
#include <system_error>

namespace fs = std::filesystem;

namespace systemschriften {

std::optional<fs::path> finde(std::string_view datei) {
    if (const char* ordner = std::getenv("QW_SCHRIFTORDNER"); ordner && *ordner) {
        fs::path p = fs::path(ordner) / datei;
        std::error_code fehler;
        if (fs::is_regular_file(p, fehler)) return p;
        // No fallback: once the variable is set and not empty, a font missing in that folder is
        // missing altogether.
        return std::nullopt;
    }
    return finde_im_system(datei);
}

std::optional<std::string> lies(std::string_view datei) {
    auto pfad = finde(datei);
    if (!pfad) return std::nullopt;
    // An empty or unreadable file counts as missing: FreeType could not open it anyway.
    auto bytes = lokal::inhalt(lokal::lies_datei(*pfad));
    if (!bytes || bytes->empty()) return std::nullopt;
    return bytes;
}

}
