#include "plattform/systemschriften.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace systemschriften {

std::optional<fs::path> finde(std::string_view datei) {
    if (const char* ordner = std::getenv("QW_SCHRIFTORDNER"); ordner && *ordner) {
        fs::path p = fs::path(ordner) / datei;
        std::error_code fehler;
        if (fs::is_regular_file(p, fehler)) return p;
        return std::nullopt;
    }
    return finde_im_system(datei);
}

std::optional<std::string> lies(std::string_view datei) {
    auto pfad = finde(datei);
    if (!pfad) return std::nullopt;
    std::ifstream f(*pfad, std::ios::binary | std::ios::ate);
    if (!f) return std::nullopt;
    // In one read of the known size: the font files run to megabytes and are read before the first frame.
    const std::streamoff groesse = f.tellg();
    if (groesse <= 0) return std::nullopt;
    std::string inhalt(size_t(groesse), '\0');
    f.seekg(0);
    f.read(inhalt.data(), groesse);
    if (f.gcount() != groesse) return std::nullopt;
    // An empty or unreadable file counts as missing: FreeType could not open it anyway.
    if (f.bad() || inhalt.empty()) return std::nullopt;
    return inhalt;
}

}
