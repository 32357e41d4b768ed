#pragma once
// The client's in-memory copy of the server's data, shared by the UI thread and every job.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modell.h"

// The ten data sections in the order a full load stores them.
inline constexpr std::string_view ABSCHNITTE[] = {
    "projekte", "eingang", "ablage", "zwischenablage", "verlauf",
    "einstellungen", "meldungen", "bewerbungen", "fristen", "chats",
};
inline constexpr size_t ANZAHL_ABSCHNITTE = std::size(ABSCHNITTE);
bool ist_abschnitt(std::string_view name);
// The section's place in ABSCHNITTE; ANZAHL_ABSCHNITTE for any other name.
size_t abschnitt_nummer(std::string_view name);

struct Bewerbungsfakten;
struct Neuladung;
namespace seiten::projekte {
struct Vorberechnet;
struct Tokenableitung;
}
namespace seiten::eingang {
struct Ableitung;
}
struct AblageVorab;
struct FristenVorab;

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
    // What the Bewerbungen page reads of each application, made by the reader with them; it goes
    // with the section wherever the section is swapped.
    std::shared_ptr<const Bewerbungsfakten> bewerbungen_fakten;
    std::vector<nlohmann::json> fristen;
    // What the Zwischenablage's snippets tab and the Fristen page draw from their sections, made
    // by leite_ab before the swap; each goes with its section wherever the section is swapped.
    std::shared_ptr<const AblageVorab> ablage_vorab;
    std::shared_ptr<const FristenVorab> fristen_vorab;
    std::vector<nlohmann::json> chats;
    nlohmann::json einstellungen;
    std::optional<nlohmann::json> tokens;   // absent: not loaded
    std::optional<nlohmann::json> bruecke;  // absent: not loaded
    bool geladen = false;          // a full load has succeeded since the store was last emptied
    bool server_getrennt = false;  // the server is taken as unreachable
    // A new number each time a section is replaced, drawn from one sequence for every store of
    // the run (a new store starts with new numbers too): pages keep what they derive from a
    // section while its number stands, and never meet a number of another state.
    std::array<uint64_t, ANZAHL_ABSCHNITTE> stand = neue_staende();
    uint64_t tokens_stand = naechster_stand();

    static uint64_t naechster_stand();
    static std::array<uint64_t, ANZAHL_ABSCHNITTE> neue_staende();
    // Section `abschnitt` (its place in ABSCHNITTE) was changed in place, not through the readers.
    // What the loader derived from that section no longer holds.
    void geaendert(size_t abschnitt);
    // Swaps in the token data with its rows (read by seiten::projekte::leite_tokens_ab before the
    // lock); what they replace is left in the arguments, so the caller frees it after unlocking.
    void tausche_tokens(nlohmann::json& wert, std::shared_ptr<const seiten::projekte::Tokenableitung>& ableitung) {
        if (tokens) std::swap(*tokens, wert);
        else tokens = std::exchange(wert, nlohmann::json());
        tokens_stand = naechster_stand();
        std::swap(token_ableitung, ableitung);
        token_ableitung_stand = tokens_stand;
    }
    std::shared_ptr<const seiten::projekte::Tokenableitung> token_ableitung;
    uint64_t token_ableitung_stand = 0;
    // What the project pages derive from the projects and the change log, made off the UI thread
    // whenever either is replaced; it belongs to the sections whose numbers are noted beside it.
    std::shared_ptr<const seiten::projekte::Vorberechnet> vorberechnet;
    uint64_t vorberechnet_projekte = 0, vorberechnet_verlauf = 0;
    // What the inbox pages draw from the inbox, made by the reader with it; it goes with the
    // section wherever the section is swapped.
    std::shared_ptr<const seiten::eingang::Ableitung> eingang_ableitung;
    // Per section: the number of the request its stored reply answered (see BestandHandle::neue_anfrage).
    std::array<uint64_t, ANZAHL_ABSCHNITTE> anfrage_stand{};

    // Stores one section reply ({"daten": …, "fehler": …}); the caller holds the lock. A name
    // that is none of the ten sections only touches the error map.
    void setze_abschnitt(std::string_view abschnitt, const nlohmann::json& antwort);
    // Swaps the read sections in (caller holds the lock): what they replace is left in `neu`,
    // so the caller frees it after unlocking.
    void tausche_ein(Neuladung& neu);
};

// Swaps section `i` (its place in ABSCHNITTE) between two stores.
void tausche_abschnitt(Datenbestand& a, Datenbestand& b, size_t i);

// Sections read apart from the store, ready to be swapped in under its lock.
struct Neuladung {
    Datenbestand teil;                          // only the sections marked in `abschnitte` count
    std::bitset<ANZAHL_ABSCHNITTE> abschnitte;  // by their place in ABSCHNITTE
    // Per section name (also names that are no section): the error text to keep, or none.
    std::vector<std::pair<std::string, std::optional<std::string>>> fehler;
    // The number of the request this answers (0: none): replies may arrive in any order, and a
    // section keeps the newest request's reply.
    uint64_t anfrage = 0;
    bool mit_konfig = false;  // a full load's "konfig" was there: `name` and `teil.module` count
    std::string name;         // "konfig"."name" when it is a string
    // When `teil.vorberechnet` was made for one of projects and change log with the store's other
    // one, that one's number in the store (Datenbestand::stand); 0 when made from `teil` alone.
    uint64_t abgeleitet_mit = 0;
};

// Moves the sections read in `teil`, with their error texts, into `ziel` (a section read again
// replaces the one there).
void nimm_auf(Neuladung& ziel, Neuladung& teil);

// The same readers over a parsed value, section by section: a section reply into `neu`, and a
// whole "/api/alles" reply (its sections in ABSCHNITTE and its "konfig").
void lies_abschnitt_ein(Neuladung& neu, std::string_view abschnitt, const nlohmann::json& antwort);
// The applications and their tabs from the section's data, with the facts the page reads made
// here, off the UI thread, rather than in the frame that first meets the new records.
std::optional<std::string> lies_bewerbungen_ein(Datenbestand& d, const nlohmann::json& daten);
Neuladung lies_alles_ein(const nlohmann::json& antwort);
// Derives what the pages keep for the store as it is once `neu` is swapped in, so that
// the swap does not derive it under the lock: from `neu` when it brings projects and change log,
// with the store's other one (`bestand`, read as BestandHandle::ersetze allows) when it brings one
// of them. Without `bestand` only a reply that brings both is derived.
void leite_ab(Neuladung& neu, const Datenbestand* bestand = nullptr);

// Whether what a reader derived beside a section's records (`daten`, `anzahl`: the records it was
// made from) belongs to `eintraege`: swapping the section moves both along together, so a section
// set anew or in place (another buffer or size) no longer has it.
template <class Abgeleitet, class Eintraege>
bool gehoert_zu(const Abgeleitet* a, const Eintraege& eintraege) {
    return a && a->daten == eintraege.data() && a->anzahl == eintraege.size();
}

// Deep copies of the array under `schluessel` of an object; anything else gives an empty list.
std::vector<nlohmann::json> lies_liste(const nlohmann::json& wert, std::string_view schluessel);

// The one store of the run behind its mutex. `sitzung` counts logins: a logout empties the
// store in place and moves it on, so a job of an earlier login cannot write into a later one.
struct GeteilterBestand {
    std::mutex sperre;
    // Held beside `sperre` by whatever replaces sections or empties the store (the loader, a
    // logout), and never by a frame: under it alone the sections may be read without `sperre`.
    std::mutex schreiber;
    Datenbestand daten;
    uint64_t sitzung = 1;
    uint64_t anfragen = 0;  // numbers the section requests, in the order they are sent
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
    // The number of a section request about to be sent.
    uint64_t neue_anfrage() const {
        std::lock_guard l(geteilt->sperre);
        return ++geteilt->anfragen;
    }

    // Runs `f` on the locked store only while it still belongs to this handle's login.
    template <class F>
    bool schreibe(F&& f) const {
        std::lock_guard l(geteilt->sperre);
        if (geteilt->sitzung != sitzung) return false;
        f(geteilt->daten);
        return true;
    }

    // Replaces sections: `vorher` reads the store without its lock, which no section writer can
    // change meanwhile, and the frames keep drawing; then `f` runs on the locked store. Both only
    // while the store belongs to this handle's login.
    template <class V, class F>
    bool ersetze(V&& vorher, F&& f) const {
        std::lock_guard s(geteilt->schreiber);
        if (geteilt->sitzung != sitzung) return false;  // changed under `schreiber` only
        vorher(std::as_const(geteilt->daten));
        return schreibe(std::forward<F>(f));
    }
};
