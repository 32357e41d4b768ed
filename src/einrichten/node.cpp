#include "einrichten/node.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include "bruecke.h"
#include "lokal.h"
#include "einrichten/netz.h"
#include "plattform/ordner.h"
#include "plattform/prozess.h"
#include "text.h"

namespace fs = std::filesystem;

namespace bruecke {

namespace {

constexpr size_t HOECHSTENS = 314572800;  // 300 MiB: far above the runtime's size

std::string praefix() { return sprache::uebersetze("Node.js konnte nicht geladen werden:"); }

Fehlertext fehler(std::string_view grund) { return {praefix() + " " + std::string(grund)}; }

// What a user without the download, or with a runtime this PC will not start, can do instead.
std::string ausweg() {
    return sprache::uebersetze("Prüfe die Internetverbindung oder installiere Node.js 22 selbst (nodejs.org) und versuche es dann noch einmal.");
}

// The version probe's outcome: the runtime's own path, or why it was not accepted.
struct Probe {
    std::optional<std::string> pfad;
    std::string grund;
};

Probe probiere(const fs::path& programm) {
    prozess::Befehl b;
    b.programm = programm;
    b.argumente = {"-p", "const [a, b] = process.versions.node.split('.').map(Number); (a * 100 + b) + '\\n' + process.execPath"};
    auto r = prozess::fuehre_aus(b, prozess::Dauer(15000));
    if (auto* f = std::get_if<std::string>(&r)) return {std::nullopt, *f};
    const auto& aus = std::get<prozess::Ausgang>(r);
    if (auto pfad = lies_node_antwort(aus.ausgabe)) return {pfad, {}};
    // A runtime that refuses this system says why in its first line on standard error.
    std::string grund = "Exit-Code " + std::to_string(aus.code);
    for (std::string_view rest = aus.fehlerausgabe; !rest.empty();) {
        const size_t ende = std::min(rest.find('\n'), rest.size());
        if (std::string_view zeile = sprache::ohne_leerraum(rest.substr(0, ende)); !zeile.empty()) {
            grund += ": " + std::string(zeile);
            break;
        }
        rest.remove_prefix(std::min(ende + 1, rest.size()));
    }
    return {std::nullopt, grund};
}

// The stored runtime: its path when it answers. The pinned file that does not start here is an
// error of its own, since a download would bring the very same bytes; none when a download may help.
std::optional<std::variant<std::string, Fehlertext>> gespeicherter(const fs::path& datei, const NodeQuelle& q) {
    std::error_code ec;
    if (!fs::exists(datei, ec)) return std::nullopt;
    Probe p = probiere(datei);
    if (p.pfad) return *p.pfad;
    auto bytes = lokal::inhalt(lokal::lies_datei(datei));
    if (q.sha256.empty() || !bytes || !einrichten::gleich_sicher(sha256_hex(*bytes), q.sha256)) return std::nullopt;
    return Fehlertext{sprache::uebersetze("Node.js liegt in " + text::pfad_text(datei) + " bereit, startet aber nicht (" + p.grund +
                                          "). Prüfe, ob ein Virenschutz es blockiert, oder installiere Node.js 22 selbst "
                                          "(nodejs.org) und versuche es dann noch einmal.")};
}

// Plain http would let anyone on the way swap the runtime before the digest is even looked at;
// only this PC (the tests' release folder) is trusted without TLS.
bool ist_sichere_basis(std::string_view basis) {
    if (basis.starts_with("https://")) return true;
    return basis.starts_with("http://") && pruefe_lokal(basis);
}

std::optional<std::string> speichere(const fs::path& ordner, const fs::path& ziel, const std::string& bytes) {
    std::error_code ec = ordner::lege_privat_an(ordner);
    if (!ec) fs::create_directories(ziel.parent_path(), ec);
    if (ec) return ec.message();
    // A name of its own for each download, so two writers never share one file.
    fs::path neu = ziel;
#pragma GCC diagnostic push  // "text" + std::string: a known false positive of GCC 12's -Wrestrict
#pragma GCC diagnostic ignored "-Wrestrict"
    neu += "." + einrichten::zufall_hex().substr(0, 16) + ".neu";
#pragma GCC diagnostic pop
    {
        std::ofstream f(neu, std::ios::binary | std::ios::trunc);
        if (!f) return std::generic_category().message(errno ? errno : EIO);
        f.write(bytes.data(), std::streamsize(bytes.size()));
        f.close();
        if (!f) {
            fs::remove(neu, ec);
            return std::generic_category().message(errno ? errno : EIO);
        }
    }
    fs::permissions(neu, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::rename(neu, ziel, ec);
    if (ec) {
        std::error_code weg;
        fs::remove(neu, weg);
        return ec.message();
    }
    return std::nullopt;
}

}

NodeQuelle node_quelle() { return {QW_NODE_BASIS, QW_NODE_DATEI, QW_NODE_SHA256}; }

fs::path lokaler_node(const fs::path& ordner, const NodeQuelle& q) {
    fs::path name = fs::path(q.datei).filename();
    return ordner / "node" / (name.empty() ? fs::path("node") : name);
}

std::optional<std::string> pruefe_node_version(const fs::path& programm) { return probiere(programm).pfad; }

std::variant<std::string, Fehlertext> lade_node_datei(const NodeQuelle& q, const std::string& name) {
    if (!ist_sichere_basis(q.basis)) return fehler(sprache::uebersetze("Die Download-Adresse muss mit https:// beginnen."));
    netz::Grenzen g;
    g.stillstand_s = q.stillstand_s;
    g.hoechstens = HOECHSTENS;
    // What failed, where from, and the way round it for a PC without that address.
    const std::string adresse = q.basis + "/" + name;
    auto r = netz::hole(adresse, g);
    if (auto* text = std::get_if<std::string>(&r)) return fehler(*text + " (" + adresse + "). " + ausweg());
    auto& a = std::get<netz::Antwort>(r);
    if (a.status >= 400 || a.status < 200) return fehler("HTTP " + std::to_string(a.status) + " (" + adresse + "). " + ausweg());
    return std::move(a.koerper);
}

std::variant<std::string, Fehlertext> hol_node(const fs::path& ordner, const NodeQuelle& q) {
    if (auto p = prozess::finde_im_pfad("node"))
        if (auto pfad = pruefe_node_version(*p)) return *pfad;
    fs::path lokal = lokaler_node(ordner, q);
    if (auto r = gespeicherter(lokal, q)) return *r;
    if (q.basis.empty()) return fehler(sprache::uebersetze("Für dieses System lädt die App kein Node.js; bitte Node.js 22 installieren."));

    // One download at a time in this process: the server start and the bridge start may both
    // find no runtime at once. The second finds the first one's file.
    static std::mutex sperre;
    std::lock_guard l(sperre);
    if (auto r = gespeicherter(lokal, q)) return *r;
    auto bytes = lade_node_datei(q, q.datei);
    if (auto* f = std::get_if<Fehlertext>(&bytes)) return *f;
    auto& inhalt = std::get<std::string>(bytes);
    if (!einrichten::gleich_sicher(sha256_hex(inhalt), q.sha256))
        return fehler(sprache::uebersetze("Prüfsumme stimmt nicht.") + " " + ausweg());
    if (auto f = speichere(ordner, lokal, inhalt)) return fehler(*f);
    return text::pfad_text(lokal);
}

std::string baue_pfad_variable(const fs::path& node) {
#ifdef _WIN32
    constexpr char TRENNER = ';';
#else
    constexpr char TRENNER = ':';
#endif
    std::string ordner = text::pfad_text(node.parent_path());
    // A folder holding the separator cannot stand in a path list.
    if (ordner.find(TRENNER) != std::string::npos) return {};
    const char* pfad = std::getenv("PATH");
    if (!pfad || !*pfad) return ordner;
    return ordner + TRENNER + pfad;
}

}
