#pragma once
// The client's in-memory copy of the server's data, shared by the UI thread and every job.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "modell.h"

// The ten data sections in the order a full load stores them.
inline constexpr std::string_view ABSCHNITTE[] = {
    "projekte", "eingang", "ablage", "zwischenablage", "verlauf",
    "einstellungen", "meldungen", "bewerbungen", "fristen", "chats",
};
bool ist_abschnitt(std::string_view name);

struct Datenbestand {
    nlohmann::json module;  // "konfig"."module" of the last full load: the page switches
    std::unordered_map<std::string, std::string> fehler;  // section name -> the server's "fehler"
    std::vector<Projekt> projekte;
    std::vector<EingangEintrag> eingang;
    Ablage ablage;
    std::vector<ZwischenEintrag> zwischenablage;
    std::vector<VerlaufEintrag> verlauf;
    std::vector<Meldung> meldungen;
    std::vector<nlohmann::json> bewerbungen;
    std::vector<nlohmann::json> bewerbungen_reiter;
    std::vector<nlohmann::json> fristen;
    std::vector<nlohmann::json> chats;
    nlohmann::json einstellungen;
    std::optional<nlohmann::json> tokens;   // absent: not loaded
    std::optional<nlohmann::json> bruecke;  // absent: not loaded
    bool geladen = false;          // a full load has succeeded since the store was last emptied
    bool server_getrennt = false;  // the server is taken as unreachable
    uint64_t stand = 0;            // counts the section writes, so a page may keep what it derived

    // Stores one section reply ({"daten": …, "fehler": …}); the caller holds the lock. A name
    // that is none of the ten sections only touches the error map.
    void setze_abschnitt(std::string_view abschnitt, const nlohmann::json& antwort);
};

// Deep copies of the array under `schluessel` of an object; anything else gives an empty list.
std::vector<nlohmann::json> lies_liste(const nlohmann::json& wert, std::string_view schluessel);

// The one store of the run behind its mutex. `sitzung` counts logins: a logout empties the
// store in place and moves it on, so a job of an earlier login cannot write into a later one.
struct GeteilterBestand {
    std::mutex sperre;
    Datenbestand daten;
    uint64_t sitzung = 1;
};

// A handle to the store, bound to the login it was taken in.
struct BestandHandle {
    std::shared_ptr<GeteilterBestand> geteilt;
    uint64_t sitzung = 1;

    static BestandHandle neu();
    // The same store for the login in force now (UI thread).
    BestandHandle aktuell() const;
    bool gilt_noch() const;
    // Logout: empties the store in place and moves it on to the next login, so every job still
    // holding a handle of the one that ended stops writing; the handle for the next login.
    BestandHandle leere() const;
    std::unique_lock<std::mutex> sperre() const { return std::unique_lock(geteilt->sperre); }

    // Runs `f` on the locked store only while it still belongs to this handle's login.
    template <class F>
    bool schreibe(F&& f) const {
        std::lock_guard l(geteilt->sperre);
        if (geteilt->sitzung != sitzung) return false;
        f(geteilt->daten);
        return true;
    }
};
