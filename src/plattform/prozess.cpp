/*
 * Wraps the calls that take a Befehl in short forms that build one and reduce its error text to
 * false or none, and words the message for a time-out.
 */
#include "plattform/prozess.h"

#include "sprache.h"

namespace fs = std::filesystem;

namespace prozess {

bool starte_frei(const fs::path& programm, const std::vector<std::string>& argumente,
                 const std::optional<fs::path>& ordner) {
    Befehl b;
    b.programm = programm;
    b.argumente = argumente;
    b.ordner = ordner;
    b.ohne_konsole = false;
    // The full form returns a text only on failure, so none means started.
    return !starte_frei(b);
}

std::optional<Ausgang> fuehre_aus(const fs::path& programm, const std::vector<std::string>& argumente) {
    Befehl b;
    b.programm = programm;
    b.argumente = argumente;
    auto r = fuehre_aus(b, std::nullopt);
    if (auto* aus = std::get_if<Ausgang>(&r)) return std::move(*aus);
    return std::nullopt;
}

std::string zeitueberschreitung(const fs::path& programm) {
    auto name = programm.filename().u8string();
    return sprache::uebersetze(std::string(name.begin(), name.end()) + " antwortet nicht und wurde beendet.");
}

}
