#include "einrichten/server.h"

#include <fcntl.h>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "bruecke.h"
#include "einrichten/netz.h"
#include "einrichten/startfehler.h"
#include "lokal.h"
#include "plattform/anmeldestart.h"
#include "plattform/oeffnen.h"
#include "plattform/ordner.h"
#include "text.h"

namespace fs = std::filesystem;

namespace einrichten {

namespace {

// "setup.js" asks two questions and writes one file: a minute is ample even on a slow disk.
constexpr prozess::Dauer SETUP_ZEITLIMIT{60000};

std::string systemfehler() { return std::generic_category().message(errno ? errno : EIO); }

// The part of a command that a start at login cannot carry, for its message: the program, the
// folder or an argument, each tried on its own; the whole command when none fails alone.
std::string unpassender_teil(std::string_view name, const prozess::Befehl& befehl) {
    prozess::Befehl b;
    b.programm = befehl.programm;
    if (!anmeldestart::inhalt(name, b)) return text::pfad_text(b.programm);
    if (befehl.ordner) {
        b.ordner = befehl.ordner;
        if (!anmeldestart::inhalt(name, b)) return text::pfad_text(fs::absolute(*b.ordner));
    }
    std::string ganz = text::pfad_text(b.programm);
    for (const std::string& a : befehl.argumente) {
        b.argumente = {a};
        if (!anmeldestart::inhalt(name, b)) return a;
        ganz += " " + a;
    }
    return ganz;
}

prozess::Befehl server_befehl(const std::string& node, const fs::path& server_ordner) {
    prozess::Befehl b;
    b.programm = fs::path(std::u8string(node.begin(), node.end()));
    b.argumente = {text::pfad_text(fs::absolute(server_ordner) / "server" / "index.js")};
    b.ordner = server_ordner;
    b.protokoll = server_ordner / "cache" / "server.log";
    entferne_umgebung(b);
    return b;
}

}

fs::path kennung_pfad(const fs::path& server_ordner) { return server_ordner / "kennung"; }

std::optional<std::string> lies_kennung(const fs::path& server_ordner) {
    auto text = lokal::inhalt(lokal::lies_datei(kennung_pfad(server_ordner)));
    if (!text) return std::nullopt;
    std::string k(sprache::ohne_leerraum(*text));
    if (kennung(k, "probe").empty()) return std::nullopt;
    return k;
}

std::optional<std::string> lege_kennung_an(const fs::path& server_ordner) {
    if (lies_kennung(server_ordner)) return std::nullopt;
    std::string k = zufall_hex();
    if (k.empty()) return std::generic_category().message(EIO);
    fs::path p = kennung_pfad(server_ordner);
    // Created readable by this user only; the key proves the server's identity to this program.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return systemfehler();
    bool ok = ::write(fd, k.data(), unsigned(k.size())) == long(k.size());
    ::close(fd);
    if (!ok) return systemfehler();
    return std::nullopt;
}

Status hol_status(const std::string& adresse, const std::optional<std::string>& schluessel) {
    std::string nonce = zufall_hex();
    netz::Grenzen g;
    g.verbindung_ms = 2000;
    g.gesamt_ms = 2000;
    g.hoechstens = 65536;
    auto r = netz::hole(adresse + "/api/einrichtung/status?nonce=" + nonce, g);
    auto* a = std::get_if<netz::Antwort>(&r);
    if (!a || a->status >= 400) return {};
    auto wert = nlohmann::json::parse(a->koerper, nullptr, false);
    if (wert.is_discarded()) return {};
    Status s{Status::Art::Eigen, wert};
    if (!schluessel) return s;
    auto beweis = wert.is_object() ? wert.find("kennung") : wert.end();
    bool echt = wert.is_object() && beweis != wert.end() && beweis->is_string() &&
                gleich_sicher(beweis->get<std::string>(), kennung(*schluessel, nonce));
    if (!echt) s.art = Status::Art::Fremd;
    return s;
}

bool warte_auf_server(int versuche, const std::string& adresse, const std::optional<std::string>& schluessel,
                      prozess::Dauer pause) {
    for (int i = 0; i < versuche; ++i) {
        std::this_thread::sleep_for(pause);
        if (hol_status(adresse, schluessel).art == Status::Art::Eigen) return true;
    }
    return false;
}

void entferne_umgebung(prozess::Befehl& b) {
    for (const char* name : {"TW_PORT", "TW_HOST", "TW_LOGIN", "TW_DATA", "TW_CONFIG", "TW_SERVER", "TW_SCHLUESSEL"})
        b.umgebung.push_back({name, std::nullopt});
}

std::variant<LokalEingerichtet, Fehlertext> richte_lokal_ein(const fs::path& ordner, const bruecke::NodeQuelle& q, bool autostart) {
    if (auto ec = ordner::lege_privat_an(ordner)) return Fehlertext{ec.message()};
    auto node = bruecke::hol_node(ordner, q);
    if (auto* f = std::get_if<Fehlertext>(&node)) return *f;
    const std::string& programm = std::get<std::string>(node);
    fs::path server = ordner / "server";
    if (auto f = bruecke::schreibe_dateibaum(server)) return Fehlertext{*f};
    if (auto f = lege_kennung_an(server)) return Fehlertext{*f};
    std::error_code ec;
    fs::create_directories(server / "cache", ec);
    if (ec) return Fehlertext{ec.message()};

    prozess::Befehl setup;
    setup.programm = fs::path(std::u8string(programm.begin(), programm.end()));
    setup.argumente = {"setup.js", "--modus", "lokal", "--sprache", std::string(sprachargument(sprache::aktuell()))};
    setup.ordner = server;
    // The empty line takes the proposed port; then the answer to the autostart question.
    setup.eingabe = autostart ? "\nj\n" : "\nn\n";
    fs::path log = server / "cache" / "einrichten.log";
    setup.protokoll = log;
    entferne_umgebung(setup);
    auto lauf = prozess::fuehre_aus(setup, SETUP_ZEITLIMIT);
    if (auto* f = std::get_if<std::string>(&lauf)) return Fehlertext{*f};
    if (std::get<prozess::Ausgang>(lauf).code != 0)
        return Fehlertext{letzte_zeile(lokal::inhalt(lokal::lies_datei(log)).value_or("")).value_or("?")};

    auto gelesen = lokal::lies_datei(server / "config.json");
    if (auto* ec = std::get_if<std::error_code>(&gelesen))
        return Fehlertext{text::pfad_text(server / "config.json") + ": " + ec->message()};
    const std::string& config = std::get<std::string>(gelesen);
    if (nlohmann::json::parse(config, nullptr, false).is_discarded()) return Fehlertext{"config.json"};
    uint16_t port = lies_port(config);
    std::string adresse = lokale_adresse(port);
    auto schluessel = lies_kennung(server);
    Status st = hol_status(adresse, schluessel);
    if (st.art == Status::Art::Fremd)
        return Fehlertext{sprache::uebersetze("Auf Port " + std::to_string(port) + " antwortet ein anderes Programm. Beende es oder trage in " +
                                              text::pfad_text(fs::absolute(server / "config.json")) +
                                              " einen anderen Port ein und installiere dann noch einmal.")};
    if (st.art != Status::Art::Eigen) {
        if (auto f = prozess::starte_frei(server_befehl(programm, server))) return Fehlertext{*f};
        if (!warte_auf_server(40, adresse, schluessel))
            return Fehlertext{sprache::uebersetze("Der Server startet nicht. Protokoll:") + " " +
                              text::pfad_text(server / "cache" / "server.log")};
    }
    // "setup.js" only records the wish; the entry is made here, and taken away when unticked. The
    // server runs by now: an entry that cannot be made leaves it running, with a warning.
    LokalEingerichtet fertig{adresse, std::nullopt};
    if (!autostart) entferne_anmeldestart(SERVER_ANMELDESTART);
    else if (auto f = richte_anmeldestart_ein(SERVER_ANMELDESTART, server_befehl(programm, server)))
        fertig.warnung = sprache::uebersetze("Der Server läuft, startet aber beim Anmelden nicht von selbst, nur mit der App. Grund: " + *f);
    merke_startfehler(ordner, Dienst::Server, std::nullopt);
    return fertig;
}

Browserseite oeffne_einrichtung(const std::string& adresse) {
    Status st = hol_status(adresse, lies_kennung(bruecke::baue_pfad("server")));
    bool noetig = st.art == Status::Art::Eigen && st.wert.is_object() && st.wert.value("noetig", nlohmann::json()) == true;
    Browserseite seite{noetig ? adresse + "/einrichtung.html" : adresse};
    seite.offen = oeffnen::starte_handler(seite.adresse);
    return seite;
}

bool anmeldestart_moeglich() { return !anmeldestart::eintrag(SERVER_ANMELDESTART).empty(); }

std::optional<std::string> richte_anmeldestart_ein(std::string_view name, const prozess::Befehl& befehl) {
    fs::path eintrag = anmeldestart::eintrag(name);
    if (eintrag.empty()) return std::nullopt;
    auto text = anmeldestart::inhalt(name, befehl);
    if (!text)
        return sprache::uebersetze("Dieser Pfad lässt sich nicht in den Autostart eintragen: " +
                                   unpassender_teil(name, befehl));
    std::error_code ec;
    fs::create_directories(eintrag.parent_path(), ec);
    if (!ec) ec = lokal::schreibe_ganz(eintrag, *text);
    if (ec) return ec.message();
    return std::nullopt;
}

void entferne_anmeldestart(std::string_view name) {
    fs::path eintrag = anmeldestart::eintrag(name);
    std::error_code ec;
    if (!eintrag.empty()) fs::remove(eintrag, ec);
}

void starte_server(const std::string& adresse, const fs::path& server_ordner) {
    fs::path ordner = server_ordner.parent_path();
    // Anything on the port (our server, or a program our server could not get past) ends it.
    Status::Art art = hol_status(adresse, lies_kennung(server_ordner)).art;
    if (art == Status::Art::Eigen) merke_startfehler(ordner, Dienst::Server, std::nullopt);
    if (art != Status::Art::Keine) return;
    auto node = bruecke::hol_node(ordner, bruecke::node_quelle());
    if (auto* f = std::get_if<Fehlertext>(&node)) return merke_startfehler(ordner, Dienst::Server, f->text);
    std::error_code ec;
    fs::create_directories(server_ordner / "cache", ec);  // the log's folder, should it be gone
    auto f = prozess::starte_frei(server_befehl(std::get<std::string>(node), server_ordner));
    merke_startfehler(ordner, Dienst::Server, f);
}

std::optional<std::string> lokaler_start(const std::string& gespeichert, const fs::path& server_ordner) {
    auto config = lokal::inhalt(lokal::lies_datei(server_ordner / "config.json"));
    if (!config) return std::nullopt;
    std::string_view adresse = sprache::ohne_leerraum(gespeichert);
    if (!ist_lokaler_server(adresse, lies_port(*config))) return std::nullopt;
    return std::string(ohne_schraegstrich(adresse));
}

std::optional<std::string> pruefe_anmeldeziel(const std::string& adresse, const fs::path& server_ordner) {
    auto ziel = lokaler_start(adresse, server_ordner);
    if (!ziel) return std::nullopt;
    auto schluessel = lies_kennung(server_ordner);
    if (!schluessel) return std::nullopt;  // set up by hand: nothing to prove it with
    switch (hol_status(*ziel, schluessel).art) {
    case Status::Art::Eigen: return std::nullopt;
    case Status::Art::Keine: return sprache::uebersetze("Server nicht erreichbar: " + *ziel);
    case Status::Art::Fremd: break;
    }
    return sprache::uebersetze("Auf " + *ziel +
                               " antwortet nicht der Server dieses PCs. Das Passwort wurde nicht gesendet.");
}

}
