/*
 * Saves a server file under a free name in the Downloads folder and tells the user where it went.
 * lade_in_downloads runs the chain: sicherer_name cleans the name, reserviere_zielpfad creates an
 * empty file under the first free variant, the API client fills it, and then a toast is raised or
 * the placeholder is removed. The exclusive creation is what claims a name; belegt and
 * freier_zielpfad only look, so their answer can be out of date at once.
 */
#include "herunterladen.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "format.h"
#include "plattform/ordner.h"
#include "seiten/gemeinsam.h"
#include "sprache.h"

namespace fs = std::filesystem;

namespace herunterladen {

fs::path downloads_ordner() { return ordner::benutzer() / "Downloads"; }

namespace {

// Takes an unsigned char so that UTF-8 bytes from 0x80 on do not turn negative and count as
// control characters.
bool ist_verboten(unsigned char c) {
    if (c < 0x20 || c == 0x7f) return true;
    return std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

char gross(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows maps these names to devices whatever the extension, and ignores trailing blanks and
// dots before it: "nul .txt" still is NUL.
bool ist_geraetename(std::string_view name) {
    // Cut at the first dot, so "nul.tar.gz" is tested as "nul".
    std::string_view stamm = name.substr(0, name.find('.'));
    while (!stamm.empty() && (stamm.back() == ' ' || stamm.back() == '.')) stamm.remove_suffix(1);
    std::string g;
    for (char c : stamm) g += gross(c);
    static constexpr std::array<std::string_view, 4> feste{"CON", "PRN", "AUX", "NUL"};
    for (auto f : feste)
        if (g == f) return true;
    // Just one digit counts: "COM1" is a device, "COM10" is an ordinary name.
    if (g.size() == 4 && (g.starts_with("COM") || g.starts_with("LPT")) && g[3] >= '0' && g[3] <= '9') return true;
    // The superscript digits ¹ ² ³ count as well (COM¹ …).
    if (g.size() == 5 && (g.starts_with("COM") || g.starts_with("LPT")) && g[3] == '\xC2' &&
        (g[4] == '\xB9' || g[4] == '\xB2' || g[4] == '\xB3'))
        return true;
    return false;
}

// C1 control characters arrive as two UTF-8 bytes C2 80 … C2 9F.
std::string ersetze_steuerzeichen(std::string_view name) {
    std::string aus;
    aus.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c == 0xC2 && i + 1 < name.size()) {
            auto d = static_cast<unsigned char>(name[i + 1]);
            // Both bytes become a single "_"; other pairs led by C2, such as C2 A0, are copied
            // unchanged.
            if (d >= 0x80 && d <= 0x9F) {
                aus += '_';
                ++i;
                continue;
            }
        }
        aus += ist_verboten(c) ? '_' : static_cast<char>(c);
    }
    return aus;
}

fs::path als_pfad(std::string_view utf8) {
    // The char8_t text makes the path read the bytes as UTF-8; plain char would mean the native
    // encoding, which on Windows may differ.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Only not_found frees a name, so one whose status cannot be read counts as taken.
bool belegt(const fs::path& p) {
    std::error_code fehler;
    // symlink_status: a dangling link is a taken name too.
    return fs::symlink_status(p, fehler).type() != fs::file_type::not_found;
}

// The candidates in order: name, "stem (2).ext", "stem (3).ext" …
struct Namen {
    std::string stamm, endung;
    // "bericht.pdf" becomes "bericht (2).pdf", "a.tar.gz" becomes "a.tar (2).gz" and ".env"
    // becomes ".env (2)".
    explicit Namen(const std::string& name) {
        auto punkt = name.rfind('.');
        if (punkt == std::string::npos || punkt == 0) {
            stamm = name;
        } else {
            stamm = name.substr(0, punkt);
            endung = name.substr(punkt);
        }
    }
    std::string nummer(unsigned n) const { return stamm + " (" + std::to_string(n) + ")" + endung; }
};

// Checks and creates in one step: the exclusive flag makes the open fail with EEXIST if the name
// exists. The handle is closed at once and the empty file stays as the reservation; errno goes out
// through fehlernummer.
bool lege_exklusiv_an(const fs::path& p, int& fehlernummer) {
#ifdef _WIN32
    int fd = _wopen(p.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        fehlernummer = errno;
        return false;
    }
    _close(fd);
#else
    int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        fehlernummer = errno;
        return false;
    }
    ::close(fd);
#endif
    return true;
}

std::string nicht_anlegbar(const fs::path& p, std::string_view grund) {
    return sprache::uebersetze(seiten::fuelle("Datei nicht anlegbar: {}", {anzeige(p) + " (" + std::string(grund) + ")"}));
}

}

std::string sicherer_name(std::string_view name) {
    std::string sauber = ersetze_steuerzeichen(name);
    auto erst = sauber.find_first_not_of(". ");
    // Catches "", "." and ".." as well, so the result is never a folder reference.
    if (erst == std::string::npos) return "anhang";
    // Tested before the trailing characters change, so "NUL." still counts as a device name and
    // ends as "_NUL_".
    bool geraet = ist_geraetename(sauber);
    // Windows drops trailing dots and blanks, so "a." would land on "a": they become "_".
    for (size_t i = sauber.size(); i > 0 && (sauber[i - 1] == '.' || sauber[i - 1] == ' '); --i) sauber[i - 1] = '_';
    return geraet ? "_" + sauber : sauber;
}

fs::path freier_zielpfad(const fs::path& ordner, std::string_view name) {
    std::string sauber = sicherer_name(name);
    fs::path erster = ordner / als_pfad(sauber);
    if (!belegt(erster)) return erster;
    Namen namen(sauber);
    for (unsigned n = 2;; ++n) {
        fs::path p = ordner / als_pfad(namen.nummer(n));
        if (!belegt(p)) return p;
    }
}

std::variant<fs::path, std::string> reserviere_zielpfad(const fs::path& ordner, std::string_view name) {
    std::string sauber = sicherer_name(name);
    Namen namen(sauber);
    // A name taken between the look and the creation is simply skipped; the bound only stops a
    // folder that refuses every name (read-only, full) from spinning.
    for (unsigned n = 1; n < 10000; ++n) {
        fs::path p = ordner / als_pfad(n == 1 ? sauber : namen.nummer(n));
        if (belegt(p)) continue;
        int fehlernummer = 0;
        if (lege_exklusiv_an(p, fehlernummer)) return p;
        // A cause other than EEXIST, such as a missing folder, would remain for the next number
        // too, so it is reported at once.
        if (fehlernummer != EEXIST) return nicht_anlegbar(p, std::strerror(fehlernummer));
    }
    // Reached once the names for n = 1 to 9999 are all taken.
    return nicht_anlegbar(ordner / als_pfad(sauber), std::strerror(EEXIST));
}

bool ist_sicherer_serverpfad(std::string_view pfad) {
    if (pfad.empty()) return false;
    if (pfad.find('\\') != std::string_view::npos || pfad.find('\0') != std::string_view::npos) return false;
    size_t anfang = 0;
    while (true) {
        // Empty parts pass, so "/a//b" is accepted; "a/../b" is refused, while "a/..b" passes
        // because only whole parts are compared.
        size_t ende = pfad.find('/', anfang);
        std::string_view teil = pfad.substr(anfang, ende == std::string_view::npos ? std::string_view::npos : ende - anfang);
        if (teil == "." || teil == "..") return false;
        if (ende == std::string_view::npos) return true;
        anfang = ende + 1;
    }
}

std::string formatiere_groesse(std::optional<double> bytes) {
    // Written as !(x >= 0) so that NaN gets the dash too.
    if (!bytes || !(*bytes >= 0)) return "–";
    double b = *bytes;
    if (b < 1024) {
        // The bytes as they are, without a thousands point: 1023 reads "1023 B", 1.5 "1.5 B".
        char text[32];
        auto [ende, fehler] = std::to_chars(text, text + sizeof text, b);
        return std::string(text, fehler == std::errc() ? ende : text) + " B";
    }
    // 1536 bytes are 1.5 and round to "2 KB"; 1048575 bytes, just under the limit, read "1.024
    // KB".
    if (b < 1024.0 * 1024) return format::ganzzahl(b / 1024) + " KB";
    if (b < 1024.0 * 1024 * 1024) return format::dezimal(b / (1024.0 * 1024), 1) + " MB";
    return format::dezimal(b / (1024.0 * 1024 * 1024), 1) + " GB";
}

std::string anzeige(const fs::path& pfad) {
    // Works on a copy because make_preferred changes the path in place.
    auto u8 = fs::path(pfad).make_preferred().u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

std::optional<ApiFehler> lade_in_downloads(const ApiKlient& api, std::string_view pfad, std::string_view name,
                                           const Toasts& toasts) {
    auto ziel = reserviere_zielpfad(downloads_ordner(), name);
    if (auto* f = std::get_if<std::string>(&ziel)) return ApiFehler::als_text(*f);
    const auto& datei = std::get<std::filesystem::path>(ziel);
    auto r = api.lade_herunter(pfad, datei);
    if (auto* f = std::get_if<ApiFehler>(&r)) {
        // With an error_code remove reports instead of throwing, so a failed clean-up does not
        // replace the download's own error.
        std::error_code weg;
        std::filesystem::remove(datei, weg);  // the empty placeholder, so no stray file is left
        return *f;
    }
    // Filled first, then translated as a whole, as every filled text of the program.
    app::melde(toasts, sprache::uebersetze(seiten::fuelle(
                           "Gespeichert: {} ({})", {anzeige(datei), formatiere_groesse(double(std::get<uint64_t>(r)))})));
    return std::nullopt;
}

}
