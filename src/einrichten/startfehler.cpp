#include "einrichten/startfehler.h"

#include <map>
#include <mutex>

#include "lokal.h"
#include "plattform/ordner.h"
#include "sprache.h"

namespace fs = std::filesystem;

namespace einrichten {

namespace {

struct Gemerkt {
    std::mutex sperre;
    std::map<fs::path, std::optional<std::string>> werte;
};

// Never destroyed: a start thread may still record its outcome while the program ends.
Gemerkt& gemerkt() {
    static Gemerkt* g = new Gemerkt;
    return *g;
}

}

fs::path startfehler_pfad(const fs::path& ordner, Dienst dienst) {
    return ordner / (dienst == Dienst::Server ? "tw-server-start.log" : "tw-bruecke-start.log");
}

void merke_startfehler(const fs::path& ordner, Dienst dienst, std::optional<std::string_view> text) {
    fs::path pfad = startfehler_pfad(ordner, dienst);
    std::optional<std::string> wert;
    if (text) wert = std::string(sprache::ohne_leerraum(*text));
    {
        std::lock_guard l(gemerkt().sperre);
        gemerkt().werte[pfad] = wert;
    }
    std::error_code ec;
    if (!wert) {
        fs::remove(pfad, ec);
        return;
    }
    // Nobody sees what a start thread writes on the console: the log is what remains of it.
    if (!ordner::lege_privat_an(ordner)) (void)lokal::schreibe_ganz(pfad, *wert + "\n");
}

std::optional<std::string> lies_startfehler(const fs::path& ordner, Dienst dienst) {
    fs::path pfad = startfehler_pfad(ordner, dienst);
    std::lock_guard l(gemerkt().sperre);
    auto it = gemerkt().werte.find(pfad);
    if (it != gemerkt().werte.end()) return it->second;
    std::optional<std::string> wert;
    if (auto inhalt = lokal::inhalt(lokal::lies_datei(pfad))) {
        std::string_view t = sprache::ohne_leerraum(*inhalt);
        if (!t.empty()) wert = std::string(t);
    }
    gemerkt().werte.emplace(pfad, wert);
    return wert;
}

}
