/*
 * Keeps a few small settings files in one data folder and turns unreadable ones into defaults or
 * empty results. The loaders take a file's bytes from lies_datei and then parse, trim or unprotect
 * them; the writers build the complete content first and hand it to schreibe_ganz, which swaps it
 * into place. Appearance values, whether from the local file or from server JSON, pass through
 * Design::bereinige before they are returned or written. Nothing is cached between calls, so a
 * loader sees what the last successful write left on disk.
 */
#include "lokal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define QW_PID _getpid()
#else
#include <unistd.h>
#define QW_PID getpid()
#endif

#include <nlohmann/json.hpp>

#include "api.h"
#include "plattform/ordner.h"
#include "plattform/schutz.h"

namespace {

namespace fs = std::filesystem;

// The comparison is exact, so "Dunkel" does not match "dunkel" and yields ersatz.
std::string erlaubt(std::string wert, std::initializer_list<std::string_view> liste, std::string_view ersatz) {
    for (auto w : liste)
        if (wert == w) return wert;
    return std::string(ersatz);
}

}

namespace lokal {

std::variant<std::string, std::error_code> lies_datei(const fs::path& pfad) {
    // A stream may fail without setting errno. EIO then stands in, because an error code of 0
    // would read as success.
    auto fehler = [] { return std::error_code(errno ? errno : EIO, std::generic_category()); };
    std::error_code ec;
    const fs::file_status art = fs::status(pfad, ec);
    if (ec) return ec;
    // A folder opens as a stream on Linux, and its first read fails.
    if (fs::is_directory(art)) return std::make_error_code(std::errc::is_a_directory);
    // Clears what an earlier call left behind, or fehler could report a stale cause.
    errno = 0;
    std::ifstream f(pfad, std::ios::binary);
    if (!f) return fehler();
    // The size is a hint only: files of the system report none, and a file may grow meanwhile.
    const uintmax_t groesse = fs::is_regular_file(art) ? fs::file_size(pfad, ec) : 0;
    std::string inhalt;
    // The cap of 1 GiB limits the first allocation, not the file, since the loop reads on past it.
    // After a failed size query the start is 0 and MINDESTENS takes over.
    size_t stueck = ec ? 0 : size_t(std::min<uintmax_t>(groesse, uintmax_t(1) << 30));
    constexpr size_t MINDESTENS = 65536;
    // istream::read turns a failed read into badbit; an istreambuf_iterator would throw.
    for (;;) {
        // A file of 100000 bytes fills the first piece exactly and leaves the stream good; the
        // second round asks for 65536, gets 0 and ends the loop. A file of 10 bytes asks for 65536
        // at once and is done in one round.
        stueck = std::max(stueck, MINDESTENS);
        const size_t alt = inhalt.size();
        inhalt.resize(alt + stueck);
        f.read(inhalt.data() + alt, std::streamsize(stueck));
        // Cuts back to the bytes that arrived; otherwise the zeros added by resize would stay in
        // the text.
        inhalt.resize(alt + size_t(f.gcount()));
        if (!f) break;
        stueck = 0;
    }
    // Reaching the end sets only eofbit and failbit. With badbit the part already read is dropped,
    // so a caller never takes a fragment for the whole file.
    if (f.bad()) return fehler();
    return inhalt;
}

std::error_code schreibe_ganz(const fs::path& pfad, std::string_view inhalt, bool privat) {
    auto fehler = [] { return std::error_code(errno ? errno : EIO, std::generic_category()); };
    // A name of this process's own: two instances writing at once do not write into one file.
    fs::path tmp = pfad;
    // Lies beside the target, so the rename stays in one folder: design.json is written as
    // design.json.neu-4711 by process 4711.
    tmp += ".neu-" + std::to_string(QW_PID);
    std::error_code ec;
    {
        errno = 0;
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return fehler();
        // Before the content: a secret is never readable by others, not even for a moment.
        if (privat) fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, ec);
        f.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
        // Closing flushes the buffer, so a full disk may show only here. It has to come before the
        // check and the rename.
        f.close();
        if (!f) {
            // Taken before the removal, which can change errno.
            auto e = fehler();
            fs::remove(tmp, ec);
            return e;
        }
    }
    fs::rename(tmp, pfad, ec);
    if (ec) {
        // A separate variable, so the removal cannot overwrite the rename's error, which is what
        // the caller gets.
        std::error_code egal;
        fs::remove(tmp, egal);
    }
    return ec;
}

}

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool ist_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // Number of bytes after the lead byte. For C3 A4, n is 1 and cp starts as 3; the second
        // byte adds 0x24, giving (3 << 6) | 0x24 = 0xE4.
        size_t n;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        else if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        // Index i + n is read below, so it must lie inside s; a character cut off at the end is
        // rejected here.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            auto f = static_cast<unsigned char>(s[i + k]);
            if ((f & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (f & 0x3F);
        }
        // Indexed by n: the smallest code point that needs n following bytes. C0 AF decodes to
        // 0x2F, below 0x80, and fails as overlong. A lead byte of F5 passes the mask above but
        // gives at least 0x140000, which the upper limit catches.
        static constexpr uint32_t kleinste[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kleinste[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// Length of the Unicode white-space character at the start (or, with hinten, the end) of s; 0 if none.
size_t leerzeichen_laenge(std::string_view s, bool hinten) {
    // Compared as whole byte sequences, so trimming never splits a character: U+00A0 counts 2
    // bytes, U+3000 counts 3.
    static constexpr std::string_view zeichen[] = {
        " ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80",
        "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
        "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
        "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (auto z : zeichen)
        if (hinten ? s.ends_with(z) : s.starts_with(z)) return z.size();
    return 0;
}

// Peels off one character per pass, in any mixture. Text made of white space alone is used up by
// the first loop, and the second then finds nothing to match.
std::string trimme(std::string_view s) {
    while (size_t n = leerzeichen_laenge(s, false)) s.remove_prefix(n);
    while (size_t n = leerzeichen_laenge(s, true)) s.remove_suffix(n);
    return std::string(s);
}

// A UTF-8 text file, trimmed; empty when missing, unreadable or not UTF-8.
std::string lies_text(const fs::path& pfad) {
    auto text = lokal::inhalt(lokal::lies_datei(pfad));
    if (!text || !ist_utf8(*text)) return {};
    return trimme(*text);
}

// One field of the design file: a text must be a JSON string, "durchsicht" an integer 0..255.
bool lies_feld(const nlohmann::json& w, std::string& ziel) {
    if (!w.is_string()) return false;
    ziel = w.get<std::string>();
    return true;
}

// The range here is that of the type, not of the setting: 200 is accepted and later capped at 70
// by bereinige, while 256, -5 and 12.0 are refused. ziel changes only on success.
bool lies_feld(const nlohmann::json& w, uint8_t& ziel) {
    if (w.is_number_unsigned() && w.get<uint64_t>() <= 255) ziel = static_cast<uint8_t>(w.get<uint64_t>());
    else if (w.is_number_integer() && w.get<int64_t>() == 0) ziel = 0;  // "-0"
    else return false;
    return true;
}

}

Design Design::standard() { return Design{}; }

// The replacement texts equal the member defaults in the header; change both together, or a bad
// value and a missing one lead to different looks. The transparency is capped, not replaced: 200
// becomes 70.
Design Design::bereinige(Design d) {
    d.theme = erlaubt(std::move(d.theme), {"hell", "weiss", "dunkel", "schwarz"}, "dunkel");
    d.akzent = erlaubt(std::move(d.akzent), {"blau", "pink", "gruen", "orange", "violett"}, "orange");
    d.durchsicht = std::min<uint8_t>(d.durchsicht, 70);
    d.sprache = erlaubt(std::move(d.sprache), {"de", "en", "pl"}, "en");
    d.schrift = erlaubt(std::move(d.schrift), {"mono", "tafel", "serif", "system", "verdana"}, "tafel");
    return d;
}

Design Design::aus_json(const nlohmann::json& wert, const Design& basis) {
    if (!wert.is_object()) return bereinige(basis);
    Design d;
    auto text = [&](const char* name, const std::string& sonst) -> std::string {
        auto it = wert.find(name);
        if (it == wert.end()) return sonst;
        // A value of the wrong type becomes a text found in none of the lists, so bereinige puts
        // the standard there, not the value of basis.
        return it->is_string() ? it->get<std::string>() : std::string();
    };
    d.theme = text("theme", basis.theme);
    d.akzent = text("akzent", basis.akzent);
    d.sprache = text("sprache", basis.sprache);
    d.schrift = text("schrift", basis.schrift);
    // Stays for a key that is present but holds no number.
    d.durchsicht = 0;
    {
        auto it = wert.find("durchsicht");
        if (it == wert.end()) {
            d.durchsicht = basis.durchsicht;
        } else if (it->is_number()) {
            double v = std::round(it->get<double>());  // halves away from zero
            // std::clamp passes NaN through, and converting that to an integer is undefined.
            if (std::isnan(v)) v = 0;
            // Clamped while still a double, since the cast is defined only for values that fit:
            // 12.5 was rounded to 13, -3 becomes 0, 1e9 becomes 70.
            d.durchsicht = static_cast<uint8_t>(std::clamp(v, 0.0, 70.0));
        }
    }
    return bereinige(std::move(d));
}

namespace lokal {

fs::path hol_datenordner() {
    fs::path ordner = ordner::roaming() / "MorvaQuellwerk";
    // The session and the sender name lie in it: nobody else lists or reads it.
    (void)ordner::lege_privat_an(ordner);
    return ordner;
}

// A missing file, a blob that cannot be unprotected and a token that is not UTF-8 all give
// nullopt, so the caller has one case to handle: no session.
std::optional<std::string> lade_sitzung() {
    auto blob = inhalt(lies_datei(hol_datenordner() / "sitzung.bin"));
    if (!blob) return std::nullopt;
    auto token = schutz::entschuetze(*blob);
    if (!token || !ist_utf8(*token)) return std::nullopt;
    return token;
}

void schreibe_sitzung(std::string_view token) {
    auto blob = schutz::schuetze(token);
    // An old session left in place would log the next start into the previous account.
    if (!blob) return loesche_sitzung();
    schreibe_ganz(hol_datenordner() / "sitzung.bin", *blob, true);
}

void loesche_sitzung() {
    std::error_code ec;
    // The overload with an error code does not throw, and a file that is already gone is no error.
    fs::remove(hol_datenordner() / "sitzung.bin", ec);
}

// Stricter than aus_json: one known field of the wrong type rejects the whole text. A text of the
// right type but with an unlisted value passes and is replaced by bereinige at the end.
std::optional<Design> lies_design_text(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF") || !ist_utf8(text)) return std::nullopt;
    auto gelesen = api::lies_json(text);
    auto* wert = std::get_if<nlohmann::json>(&gelesen);
    if (!wert) return std::nullopt;
    // Members or positions that the text leaves out keep these values.
    Design d = Design::standard();
    if (wert->is_object()) {
        for (auto& [name, w] : wert->items()) {
            if (w.is_discarded()) return std::nullopt;  // a member given twice
            bool gut = name == "theme"        ? lies_feld(w, d.theme)
                       : name == "akzent"     ? lies_feld(w, d.akzent)
                       : name == "durchsicht" ? lies_feld(w, d.durchsicht)
                       : name == "sprache"    ? lies_feld(w, d.sprache)
                       : name == "schrift"    ? lies_feld(w, d.schrift)
                                              : true;
            if (!gut) return std::nullopt;
        }
    } else if (wert->is_array()) {
        const auto& a = *wert;
        // The array form goes by position, and trailing elements may be missing: ["hell","blau"]
        // sets theme and akzent and leaves the rest standard. The size tests below keep each index
        // inside the array.
        if (a.size() > 5) return std::nullopt;
        bool gut = (a.size() < 1 || lies_feld(a[0], d.theme)) && (a.size() < 2 || lies_feld(a[1], d.akzent)) &&
                   (a.size() < 3 || lies_feld(a[2], d.durchsicht)) && (a.size() < 4 || lies_feld(a[3], d.sprache)) &&
                   (a.size() < 5 || lies_feld(a[4], d.schrift));
        if (!gut) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return Design::bereinige(std::move(d));
}

Design lade_design() {
    auto text = inhalt(lies_datei(hol_datenordner() / "design.json"));
    if (!text) return Design::standard();
    return lies_design_text(*text).value_or(Design::standard());
}

// ordered_json keeps the order of insertion, where the plain json type would sort the keys. After
// bereinige the texts are plain ASCII from the lists, so dump cannot throw over invalid UTF-8.
std::string design_text(const Design& design) {
    Design d = Design::bereinige(design);
    nlohmann::ordered_json j;
    j["theme"] = d.theme;
    j["akzent"] = d.akzent;
    j["durchsicht"] = d.durchsicht;
    j["sprache"] = d.sprache;
    j["schrift"] = d.schrift;
    return j.dump();
}

void schreibe_design(const Design& d) { schreibe_ganz(hol_datenordner() / "design.json", design_text(d)); }

std::string lade_server_adresse() { return lies_text(hol_datenordner() / "server.txt"); }

// Trimmed here and again on reading, so a line break added by hand does no harm. Pass UTF-8: other
// bytes are written as they are, but lies_text then returns an empty text.
void schreibe_server_adresse(std::string_view adresse) {
    schreibe_ganz(hol_datenordner() / "server.txt", trimme(adresse));
}

// Only the file's existence counts, not its content; a failed query reads as false.
bool pruefe_bruecke_vermerk() {
    std::error_code ec;
    return fs::exists(hol_datenordner() / "bruecke.txt", ec);
}

void schreibe_bruecke_vermerk() { schreibe_ganz(hol_datenordner() / "bruecke.txt", "1"); }

std::string lade_absender() { return lies_text(hol_datenordner() / "absender.txt"); }

void schreibe_absender(std::string_view name) { schreibe_ganz(hol_datenordner() / "absender.txt", trimme(name)); }

}
