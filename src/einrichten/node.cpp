#include "einrichten/node.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include "bruecke.h"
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

std::optional<std::string> pruefe_node_version(const fs::path& programm) {
    prozess::Befehl b;
    b.programm = programm;
    b.argumente = {"-p", "const [a, b] = process.versions.node.split('.').map(Number); (a * 100 + b) + '\\n' + process.execPath"};
    auto r = prozess::fuehre_aus(b, prozess::Dauer(15000));
    auto* aus = std::get_if<prozess::Ausgang>(&r);
    if (!aus) return std::nullopt;
    return lies_node_antwort(aus->ausgabe);
}

std::variant<std::string, Fehlertext> lade_node_datei(const NodeQuelle& q, const std::string& name) {
    if (!ist_sichere_basis(q.basis)) return fehler(sprache::uebersetze("Die Download-Adresse muss mit https:// beginnen."));
    netz::Grenzen g;
    g.stillstand_s = q.stillstand_s;
    g.hoechstens = HOECHSTENS;
    auto r = netz::hole(q.basis + "/" + name, g);
    if (auto* text = std::get_if<std::string>(&r)) return fehler(*text);
    auto& a = std::get<netz::Antwort>(r);
    if (a.status >= 400 || a.status < 200) return fehler("HTTP " + std::to_string(a.status));
    return std::move(a.koerper);
}

std::variant<std::string, Fehlertext> hol_node(const fs::path& ordner, const NodeQuelle& q) {
    if (auto p = prozess::finde_im_pfad("node"))
        if (auto pfad = pruefe_node_version(*p)) return *pfad;
    fs::path lokal = lokaler_node(ordner, q);
    std::error_code ec;
    if (fs::exists(lokal, ec))
        if (auto pfad = pruefe_node_version(lokal)) return *pfad;
    if (q.basis.empty()) return fehler(sprache::uebersetze("Für dieses System lädt die App kein Node.js; bitte Node.js 22 installieren."));

    // One download at a time in this process: the server start and the bridge start may both
    // find no runtime at once. The second finds the first one's file.
    static std::mutex sperre;
    std::lock_guard l(sperre);
    if (fs::exists(lokal, ec))
        if (auto pfad = pruefe_node_version(lokal)) return *pfad;
    auto bytes = lade_node_datei(q, q.datei);
    if (auto* f = std::get_if<Fehlertext>(&bytes)) return *f;
    auto& inhalt = std::get<std::string>(bytes);
    if (!einrichten::gleich_sicher(sha256_hex(inhalt), q.sha256)) return fehler(sprache::uebersetze("Prüfsumme stimmt nicht."));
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
