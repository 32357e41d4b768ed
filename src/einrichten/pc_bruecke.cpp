/*
 * Sets up, starts and stops the bridge, a Node.js program kept in the "bruecke" folder below the
 * local data folder, and optionally adds a remote-desktop tunnel over SSH. Each of these first
 * obtains a runtime path from hol_node and then runs the bridge's own scripts or batch files as
 * child processes in that folder. The ".env" file there is the shared state: its presence marks
 * the bridge as set up, and the tunnel step rewrites its entries before restarting the bridge.
 * Functions returning an optional text report success as none; the start in the background has no
 * caller to tell, so it stores its outcome as a start error instead.
 */
#include "einrichten/pc_bruecke.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "bruecke.h"
#include "einrichten/server.h"
#include "einrichten/startfehler.h"
#include "herunterladen.h"
#include "lokal.h"
#include "plattform/anmeldestart.h"
#include "plattform/ordner.h"
#include "plattform/prozess.h"
#include "plattform/systemprogramm.h"
#include "sprache.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace bruecke {

namespace {

// The set-up script asks the server once; the elevation prompt waits for a person.
constexpr prozess::Dauer SKRIPT_ZEITLIMIT = 5min;
constexpr prozess::Dauer KURZ_ZEITLIMIT = 1min;
constexpr prozess::Dauer ERHOEHUNG_ZEITLIMIT = 10min;

// Going through u8string makes the path read the bytes as UTF-8; a plain std::string would be
// taken in the system code page on Windows.
fs::path als_pfad(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

prozess::Befehl befehl(const fs::path& programm, std::vector<std::string> argumente) {
    prozess::Befehl b;
    b.programm = programm;
    b.argumente = std::move(argumente);
    return b;
}

// The existence check in autostart_eintrag and the creation in sichere_anmeldestart share this
// name; if they differed, an entry already made would not be found.
constexpr std::string_view ANMELDESTART = "Morva-Quellwerk-Bruecke";

// The lines of a ".env" text, each without its line end ("\n", or "\r\n").
std::vector<std::string_view> zeilen(std::string_view text) {
    // The views point into the given text, which must outlive them. "a\r\nb\n" gives "a" and "b":
    // the final line end adds no empty line, and a last line without one is still taken because
    // the missing "\n" is clamped to the text's size.
    std::vector<std::string_view> z;
    size_t start = 0;
    while (start < text.size()) {
        size_t ende = std::min(text.find('\n', start), text.size());
        std::string_view zeile = text.substr(start, ende - start);
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        z.push_back(zeile);
        start = ende + 1;
    }
    return z;
}

// The value of the key's last line in ".env"; none when no line names it.
std::optional<std::string> lies_env_wert(const fs::path& datei, std::string_view name) {
    auto text = lokal::inhalt(lokal::lies_datei(datei));
    if (!text) return std::nullopt;
    std::optional<std::string> wert;
    // The "=" must follow the name directly, so a search for TW_AUTOSTART skips a line such as
    // "TW_AUTOSTART_X=1". Later lines overwrite earlier ones.
    for (std::string_view zeile : zeilen(*text))
        if (zeile.starts_with(name) && zeile.substr(name.size()).starts_with('=')) wert = std::string(zeile.substr(name.size() + 1));
    return wert;
}

// The set-up script makes the Startup entry on Windows only; wherever it made none, the
// program makes the system's own, which starts the bridge in its folder at login.
std::optional<std::string> sichere_anmeldestart(const fs::path& bruecke, const std::string& node) {
    std::error_code ec;
    // An entry that already exists is left as it is, whatever command it holds.
    if (fs::exists(autostart_eintrag(), ec)) return std::nullopt;
    prozess::Befehl b = befehl(als_pfad(node), {"scripts/bruecke.js", "--start"});
    // The script path is relative, so the entry works only with the bridge folder as its working
    // folder.
    b.ordner = bruecke;
    return einrichten::richte_anmeldestart_ein(ANMELDESTART, b);
}

}

// A file system error counts as not set up, since exists then returns false.
bool pruefe_eingerichtet() {
    std::error_code ec;
    return fs::exists(hol_lokalen_ordner() / "bruecke" / ".env", ec);
}

fs::path autostart_eintrag() { return anmeldestart::eintrag(ANMELDESTART); }

namespace {

// The script and the program must find the same Startup folder: without APPDATA the child
// gets the program's current folder named as APPDATA. Elsewhere the script makes no entry.
void setze_appdata([[maybe_unused]] prozess::Befehl& b) {
#ifdef _WIN32
    if (ordner::roaming().empty()) b.umgebung.push_back({"APPDATA", herunterladen::anzeige(fs::current_path())});
#endif
}

}

// The steps build on each other: the private folder, the runtime stored in or found beside it, the
// script tree, then the set-up script run inside that tree. The first failure ends the sequence
// and its text is returned.
std::optional<std::string> richte_ein(const fs::path& ordner, const NodeQuelle& quelle, const std::string& server,
                                      const std::string& schluessel, bool autostart) {
    if (auto ec = ordner::lege_privat_an(ordner)) return ec.message();
    auto node = hol_node(ordner, quelle);
    if (auto* f = std::get_if<Fehlertext>(&node)) return f->text;
    const std::string& programm = std::get<std::string>(node);
    fs::path bruecke = ordner / "bruecke";
    if (auto f = schreibe_dateibaum(bruecke)) return *f;

    prozess::Befehl b;
    b.programm = als_pfad(programm);
    b.argumente = {"scripts/bruecke-einrichten.js", "--auto", "--sprache",
                   std::string(einrichten::sprachargument(sprache::aktuell()))};
    b.ordner = bruecke;
    fs::path log = ordner / "tw-bruecke-einrichten.log";
    b.protokoll = log;
    // The key travels in the child's environment only: no command line, no log shows it.
    b.umgebung = {{"PATH", baue_pfad_variable(b.programm)},
                  {"TW_OHNE_BROWSER", "1"},
                  {"TW_SERVER", server},
                  {"TW_SCHLUESSEL", schluessel},
                  {"TW_AUTOSTART", autostart ? "1" : "0"}};
    setze_appdata(b);
    auto lauf = prozess::fuehre_aus(b, SKRIPT_ZEITLIMIT);
    if (auto* f = std::get_if<std::string>(&lauf)) return *f;
    // The script's output went to the log, so its last line serves as the error text, or "?" when
    // there is none to show.
    if (std::get<prozess::Ausgang>(lauf).code != 0)
        return einrichten::letzte_zeile(lokal::inhalt(lokal::lies_datei(log)).value_or("")).value_or("?");
    einrichten::merke_startfehler(ordner, einrichten::Dienst::Bruecke, std::nullopt);  // it runs now
    // By now the bridge is set up; a text returned from here concerns the login entry alone.
    if (autostart) return sichere_anmeldestart(bruecke, programm);
    return std::nullopt;
}

// Starts or stops the bridge and returns a text only if the command could not be carried out. On
// Windows the node path serves just for the child's PATH, where its folder comes first so that the
// batch files find this runtime.
std::optional<std::string> steuere_bruecke(const fs::path& bruecke_ordner, const std::string& node, bool starten) {
    prozess::Befehl b;
#ifdef _WIN32
    auto cmd = systemprogramm::finde("cmd.exe");
    if (!cmd) return std::string("cmd.exe");
    b.programm = *cmd;
    // The leading ".\" ties the batch file to the working folder, which is set to the bridge
    // folder below.
    b.argumente = {"/c", starten ? ".\\start.bat" : ".\\stop.bat"};
#else
    // What the batch files do, without a command interpreter in between.
    b.programm = als_pfad(node);
    b.argumente = {"scripts/bruecke.js", starten ? "--start" : "--stopp"};
#endif
    b.ordner = bruecke_ordner;
    b.umgebung = {{"PATH", baue_pfad_variable(als_pfad(node))}, {"TW_OHNE_BROWSER", "1"}};
    auto lauf = prozess::fuehre_aus(b, KURZ_ZEITLIMIT);
    if (auto* f = std::get_if<std::string>(&lauf)) return *f;
    return std::nullopt;  // its exit code does not matter: the bridge reports itself to the server
}

// Runs on its own thread at program start, because hol_node may have to download the runtime.
// Every outcome goes to merke_startfehler, as nobody waits for a return value.
void starte_autostart() {
    fs::path ordner = hol_lokalen_ordner();
    auto node = hol_node(ordner, node_quelle());
    if (auto* f = std::get_if<Fehlertext>(&node)) return einrichten::merke_startfehler(ordner, einrichten::Dienst::Bruecke, f->text);
    const std::string& programm = std::get<std::string>(node);
    fs::path bruecke = ordner / "bruecke";
    std::error_code ec;
    // A missing entry is first left to the set-up script; its result is ignored because
    // sichere_anmeldestart checks again for the entry itself.
    if (!fs::exists(autostart_eintrag(), ec)) {
        prozess::Befehl b;
        b.programm = als_pfad(programm);
        b.argumente = {"scripts/bruecke-einrichten.js", "--nur-autostart"};
        b.ordner = bruecke;
        setze_appdata(b);
        (void)prozess::fuehre_aus(b, KURZ_ZEITLIMIT);
        // Only a literal "0" opts out. A missing line or an unreadable file yields none, which
        // differs from "0", so the entry is made.
        if (lies_env_wert(bruecke / ".env", "TW_AUTOSTART") != "0") (void)sichere_anmeldestart(bruecke, programm);
    }
    einrichten::merke_startfehler(ordner, einrichten::Dienst::Bruecke, steuere_bruecke(bruecke, programm, true));
}

void starte_im_hintergrund() {
    if (!pruefe_eingerichtet()) return;
    try {
        // The catch covers only a thread that could not be created; an exception thrown inside
        // starte_autostart would not arrive here. The detached thread takes no arguments, so it
        // depends on nothing the caller owns.
        std::thread(starte_autostart).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

// Checks one side of "user@host". A leading "-" is refused because ssh would read it as an option,
// and the explicit ASCII ranges keep out spaces, quotes and shell characters independently of the
// locale.
bool pruefe_ssh_ziel(std::string_view teil) {
    if (teil.empty() || teil.front() == '-') return false;
    for (char c : teil) {
        bool erlaubt = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == ':';
        if (!erlaubt) return false;
    }
    return true;
}

// Scans backwards twice, first over trailing white space, then over the word. "REG_DWORD
// 0x0\r\n\r\n" gives "0x0"; empty or blank output gives an empty string.
std::string letztes_wort(std::string_view ausgabe) {
    auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    size_t ende = ausgabe.size();
    while (ende > 0 && leer(ausgabe[ende - 1])) --ende;
    size_t anfang = ende;
    while (anfang > 0 && !leer(ausgabe[anfang - 1])) --anfang;
    return std::string(ausgabe.substr(anfang, ende - anfang));
}

// reg.exe prints name, type and data on one line, so the last word is the data; a value containing
// spaces would come back as its last word only. A missing tool, a failed run and a missing value
// all give an empty string.
std::string lies_registry_wert(const std::string& schluessel, const std::string& name) {
    auto reg = systemprogramm::finde("reg.exe");
    if (!reg) return {};
    auto lauf = prozess::fuehre_aus(befehl(*reg, {"query", schluessel, "/v", name}), KURZ_ZEITLIMIT);
    auto* aus = std::get_if<prozess::Ausgang>(&lauf);
    // A failed query may print its error on standard output (wine does): no value then.
    return aus && aus->code == 0 ? letztes_wort(aus->ausgabe) : std::string();
}

// Drops all old lines of the given keys and appends the new ones at the end. "A=1", "K=x" with the
// pair K, "y" becomes "A=1", "K=y". Other lines keep their order and text, though "\r\n" turns
// into "\n". A value must not contain a line break, as it would start a new entry. If the file
// cannot be read, nothing is written.
std::optional<std::string> schreibe_env(const fs::path& datei, const std::vector<std::pair<std::string, std::string>>& paare) {
    auto gelesen = lokal::lies_datei(datei);
    if (auto* ec = std::get_if<std::error_code>(&gelesen)) return ec->message();
    std::string aus;
    for (std::string_view zeile : zeilen(std::get<std::string>(gelesen))) {
        auto gleich = zeile.find('=');
        bool ersetzt = false;
        if (gleich != std::string_view::npos)
            for (const auto& [k, v] : paare) ersetzt = ersetzt || zeile.substr(0, gleich) == k;
        if (!ersetzt) (aus += zeile) += '\n';
    }
    for (const auto& [k, v] : paare) aus += k + "=" + v + "\n";
    // Replaced whole: a failed or broken-off write leaves the old file. The bridge key stands in it.
    if (auto ec = lokal::schreibe_ganz(datei, aus, true)) return ec.message();
    return std::nullopt;
}

// Returns the public key's text on success, for entry on the SSH server. The checks and the key
// come before ".env" is changed, and the bridge is restarted last, so a failure before that point
// leaves a running bridge alone.
std::variant<std::string, Fehlertext> richte_rdp_tunnel_ein(const fs::path& ordner, std::string_view ziel) {
    // The split is at the first "@"; in "a@b@c" the rest "b@c" still holds one and is refused, as
    // is an empty side.
    auto at = ziel.find('@');
    if (at == std::string_view::npos || !pruefe_ssh_ziel(ziel.substr(0, at)) || !pruefe_ssh_ziel(ziel.substr(at + 1)))
        return Fehlertext{sprache::uebersetze("Das SSH-Ziel muss so aussehen: benutzer@server")};
    fs::path bruecke = ordner / "bruecke";
    std::error_code ec;
    if (!fs::exists(bruecke / ".env", ec)) return Fehlertext{sprache::uebersetze("Richte zuerst die PC-Brücke ein.")};

#ifdef _WIN32
    // Only Windows has these switches; elsewhere the remote-desktop server is the user's own.
    std::string edition = lies_registry_wert("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "EditionID");
    // Home editions carry names such as "Core" or "CoreSingleLanguage". An edition that could not
    // be read is empty and passes.
    if (edition.size() >= 4 && edition.starts_with("Core"))
        return Fehlertext{sprache::uebersetze(
            "Windows Home kann nicht per Remotedesktop gesteuert werden. Dafür braucht es Windows Pro.")};
    const std::string TS = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server";
    // 0x0 means connections are allowed. An unreadable value is empty and therefore also leads to
    // the elevation prompt.
    if (lies_registry_wert(TS, "fDenyTSConnections") != "0x0") {
        if (auto ps = systemprogramm::finde("powershell.exe")) {
            // The elevated PowerShell by its full path too, not whatever "powershell" names.
            std::string innen = "Set-ItemProperty -Path ''HKLM:\\System\\CurrentControlSet\\Control\\Terminal Server'' "
                                "-Name fDenyTSConnections -Value 0; Start-Service TermService";
            // The command is quoted twice: inside the single-quoted argument each '' becomes one
            // quote, and the escaped double quotes keep the command together as one argument.
            // -Wait holds this process until the elevated one ends, so the registry can be read
            // right after.
            std::string text = "Start-Process '" + herunterladen::anzeige(*ps) +
                                 "' -Verb RunAs -Wait -WindowStyle Hidden -ArgumentList '-NoProfile','-Command','\"" +
                                 innen + "\"'";
            (void)prozess::fuehre_aus(befehl(*ps, {"-NoProfile", "-Command", text}), ERHOEHUNG_ZEITLIMIT);
        }
        // The registry decides, not the exit code: a declined prompt leaves the old value in
        // place.
        if (lies_registry_wert(TS, "fDenyTSConnections") != "0x0")
            return Fehlertext{sprache::uebersetze("Remotedesktop wurde nicht eingeschaltet (Administratorrechte abgelehnt?).")};
    }
#endif

    fs::path profil = ordner::benutzer();
    if (profil.empty()) return Fehlertext{"USERPROFILE fehlt"};
    fs::create_directories(profil / ".ssh", ec);
    if (ec) return Fehlertext{ec.message()};
    fs::path privat = profil / ".ssh" / "tw_rdp_tunnel";
    // An existing key is kept, so a repeated set-up returns the same public key and a server that
    // already knows it needs no change.
    if (!fs::exists(privat, ec)) {
        auto keygen = systemprogramm::finde("ssh-keygen.exe");
        if (!keygen) return Fehlertext{std::generic_category().message(ENOENT)};
        auto lauf = prozess::fuehre_aus(befehl(*keygen, {"-q", "-t", "ed25519", "-N", "", "-C", "tw-rdp-tunnel PC",
                                                         "-f", herunterladen::anzeige(privat)}),
                                        KURZ_ZEITLIMIT);
        if (auto* f = std::get_if<std::string>(&lauf)) return Fehlertext{*f};
        if (std::get<prozess::Ausgang>(lauf).code != 0) return Fehlertext{"ssh-keygen"};
    }
    fs::path oeffentlich = privat;
    oeffentlich += ".pub";
    auto gelesen = lokal::lies_datei(oeffentlich);
    if (auto* ec = std::get_if<std::error_code>(&gelesen)) return Fehlertext{herunterladen::anzeige(oeffentlich) + ": " + ec->message()};
    // The file ends with a line break; trimmed, the key can be pasted as a single line.
    std::string schluessel(sprache::ohne_leerraum(std::get<std::string>(gelesen)));

    if (auto f = schreibe_env(bruecke / ".env", {{"TW_RDP_TUNNEL", std::string(ziel)},
                                                 {"TW_RDP_SCHLUESSEL", herunterladen::anzeige(privat)}}))
        return Fehlertext{*f};
    auto node = hol_node(ordner, node_quelle());
    if (auto* f = std::get_if<Fehlertext>(&node)) return *f;
    const std::string& programm = std::get<std::string>(node);
    // Stop first, so the old bridge lets go of its tunnel before the new one opens it.
    if (auto f = steuere_bruecke(bruecke, programm, false)) return Fehlertext{*f};
    // The stop's exit code is not looked at, so the start follows even when the stop script
    // reported a failure.
    if (auto f = steuere_bruecke(bruecke, programm, true)) return Fehlertext{*f};
    return schluessel;
}

}
