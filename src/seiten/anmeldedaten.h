#pragma once
// The Anmeldedaten page behind the vault gate: stored credentials, a password fetched only on
// request, shown for 15 s or copied (and wiped from the clipboard after 30 s).
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kontext.h"
#include "seiten/gemeinsam.h"
#include "seiten/zeilen.h"

struct AnmeldeFormular {
    std::string id;
    std::string dienst, url, benutzer, passwort, notiz;
    std::optional<std::string> loeschen_bestaetigen;
    bool hat_passwort = false;
    bool passwort_zeigen = false;
    // The dialog stays open with what was typed until the server has taken the save.
    seiten::Sendung sendung = {};
    // A new record's form gives its first field the keyboard in its first frame, so what is
    // typed right after opening goes into it.
    bool fokus = true;
};

// The list as received, shared read-only with the page.
using AnmeldeListe = std::shared_ptr<const std::vector<nlohmann::json>>;

// The rows a search shows of one list, made again only when the list or the search changed.
struct AnmeldeAbleitung {
    std::weak_ptr<const std::vector<nlohmann::json>> liste;  // not owned: the list is freed where it is replaced
    std::string suche;
    std::vector<const nlohmann::json*> gezeigt;
};

struct AnmeldedatenZustand {
    using Uhr = std::chrono::steady_clock;
    std::string suche;
    std::optional<AnmeldeFormular> formular;
    Slot<AnmeldeListe> liste = app::neuer_slot<AnmeldeListe>();
    std::optional<AnmeldeAbleitung> ableitung;
    seiten::zeilen::Hoehen hoehen;
    uint64_t ableitungen = 0;
    std::map<std::string, std::pair<std::string, Uhr::time_point>> gezeigt;
    Slot<std::vector<std::pair<std::string, std::string>>> abgeholt =
        app::neuer_slot<std::vector<std::pair<std::string, std::string>>>();
    bool geladen = false;
    // When the last list request failed; a failed first load is tried again (at most every 15 s).
    std::shared_ptr<std::atomic<int64_t>> fehlgeschlagen = std::make_shared<std::atomic<int64_t>>(0);
    std::optional<Uhr::time_point> naechster_versuch;
};

namespace seiten::anmeldedaten {

inline constexpr std::chrono::seconds ZEIGEDAUER{15};
inline constexpr std::chrono::seconds WIEDERHOLEN{15};

// The entries a search keeps ("dienst", "url", "benutzer", "notiz", case-insensitive), ordered
// by lower-cased "dienst" (stable).
std::vector<const nlohmann::json*> gefiltert(const std::vector<nlohmann::json>& liste, std::string_view suche);
bool hat_passwort(const nlohmann::json& eintrag);
// Takes the fetched passwords over (stamped `jetzt`) and drops the ones shown ZEIGEDAUER or longer.
void aktualisiere_gezeigt(AnmeldedatenZustand& z, std::vector<std::pair<std::string, std::string>> neu,
                          AnmeldedatenZustand::Uhr::time_point jetzt);
// The request body of "Speichern", or none while the service is blank.
std::optional<nlohmann::json> speichern_body(const AnmeldeFormular& f);
// Whether the list is to be requested now: never yet, or the last request failed WIEDERHOLEN ago.
bool laden_faellig(const AnmeldedatenZustand& z, AnmeldedatenZustand::Uhr::time_point jetzt);

// GET "/api/anmeldedaten" into the slot; a failure leaves it.
std::optional<ApiFehler> lade_liste(const ApiKlient& api, const Slot<AnmeldeListe>& liste);

void zeige(SeitenKontext& k, AnmeldedatenZustand& z);

}
