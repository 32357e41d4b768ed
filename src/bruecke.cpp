/*
 * Writes the files built into the program to a folder on disk, and decides whether an address
 * means this PC. The paths come from dateibaum.inc and their contents from eingebettet::finde.
 * schreibe_dateibaum writes VERSION last, and aktualisiere_dateibaeume compares that file with
 * PROGRAMM_VERSION to decide whether a tree is written again.
 */
#include "bruecke.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "eingebettet.h"
#include "lokal.h"
#include "plattform/eigenes_programm.h"
#include "plattform/ordner.h"
#include "sprache.h"
#include "version.h"

namespace bruecke {

namespace {

constexpr std::string_view baum[] = {
#include "dateibaum.inc"
};

std::optional<std::string> schreibe_datei(const std::filesystem::path& ziel, std::string_view inhalt) {
    std::ofstream f(ziel, std::ios::binary | std::ios::trunc);
    if (!f) return std::generic_category().message(errno ? errno : EIO);
    f.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    // Closing writes out what is still buffered, so a full disk may show only here; hence the
    // second check of the stream.
    f.close();
    if (!f) return std::generic_category().message(errno ? errno : EIO);
    return std::nullopt;
}

bool ist_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte calls for; 9 marks a byte that
        // cannot start a character. 0xC3 gives 1, 0x80 gives 9.
        size_t n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        if (n == 9 || i + n >= s.size() + (n == 0)) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n + 1;
    }
    return true;
}

}

std::span<const std::string_view> dateibaum_pfade() { return baum; }

std::filesystem::path hol_lokalen_ordner() { return ordner::lokal() / "MorvaQuellwerk"; }

std::filesystem::path baue_pfad(std::string_view name) { return hol_lokalen_ordner() / std::filesystem::path(name); }

std::optional<std::string> schreibe_dateibaum(const std::filesystem::path& ordner) {
    for (std::string_view pfad : baum) {
        auto inhalt = eingebettet::finde(pfad);
        auto fehler = [&](const std::string& text) { return std::string(pfad) + ": " + text; };
        if (!inhalt) return fehler("nicht im Programm enthalten");
        std::filesystem::path ziel = ordner / std::filesystem::path(pfad);
        std::error_code ec;
        std::filesystem::create_directories(ziel.has_parent_path() ? ziel.parent_path() : ziel, ec);
        if (ec) return fehler(ec.message());
        // Cleared so that an older error is not reported; schreibe_datei falls back to EIO when
        // errno stays 0.
        errno = 0;
        if (auto f = schreibe_datei(ziel, *inhalt)) return fehler(*f);
    }
    errno = 0;
    return schreibe_datei(ordner / "VERSION", PROGRAMM_VERSION);
}

void aktualisiere_dateibaeume() {
    for (std::string_view name : {"bruecke", "server"}) {
        std::filesystem::path ordner = baue_pfad(name);
        auto version = lokal::inhalt(lokal::lies_datei(ordner / "VERSION"));
        // A folder without a readable VERSION is left alone, so this never creates a tree for the
        // first time.
        if (!version || !ist_utf8(*version)) continue;
        if (*version == PROGRAMM_VERSION) continue;
        // A failure in a tree file leaves the old VERSION in place, so the next call tries again.
        schreibe_dateibaum(ordner);
    }
}

bool pruefe_lokal(std::string_view adresse) {
    std::string a(sprache::ohne_leerraum(adresse));
    for (char& c : a) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string_view s = a;
    if (auto p = s.find("://"); p != std::string_view::npos) s.remove_prefix(p + 3);
    s = s.substr(0, s.find('/'));
    std::string_view host = s;
    // In "[::1]:8080" the first colon lies inside the address, so the bracket ends the host.
    // Without a closing bracket the whole text stays and matches none of the three names.
    if (s.starts_with('[')) {
        auto zu = s.find(']');
        host = zu == std::string_view::npos ? s : s.substr(0, zu + 1);
    } else {
        host = s.substr(0, s.find(':'));
    }
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

}
