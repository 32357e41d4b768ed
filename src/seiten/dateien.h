#pragma once
// The Dateien page: the server's cloud drive one folder at a time, with folder operations,
// share links and transfers. Its rules are in dateien_regeln.cpp, free of ImGui.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "herunterladen.h"
#include "kontext.h"

namespace seiten::dateien {

struct Laedt {};
using Daten = std::vector<nlohmann::json>;
using Fehler = std::string;
using Ladestand = std::variant<Laedt, Daten, Fehler>;

// The listing slot. A load names its folder and takes a number when it starts; its result is
// kept only while that folder is still the one shown and no later load has written already,
// so a slow reply never puts another folder's names (or older ones) under the current folder.
// The result is shared read-only with the page, which never copies the listing.
struct ListenInhalt {
    std::mutex sperre;
    std::string ordner;         // the folder shown
    uint64_t naechste = 0;      // numbers handed out
    uint64_t geschrieben = 0;   // the number of the result standing
    std::shared_ptr<const Ladestand> stand = std::make_shared<const Ladestand>(Laedt{});
};
using ListenSlot = std::shared_ptr<ListenInhalt>;

struct LadeSlotInhalt {
    std::mutex sperre;
    Ladestand stand = Laedt{};
};
using LadeSlot = std::shared_ptr<LadeSlotInhalt>;

// The rows a search shows of one listing, made again only when the listing or the search changed.
struct Zeilen {
    std::weak_ptr<const Ladestand> stand;  // not owned: the listing is freed where it is replaced
    std::string suche;
    std::vector<const nlohmann::json*> zeilen;
};

}

struct DateienZustand {
    std::string ordner;
    std::string suche;
    std::string neuer_ordner;
    std::optional<std::string> geladen_fuer;
    std::optional<std::pair<std::string, std::string>> umbenennen;
    std::optional<std::string> loeschen_bestaetigen;
    std::optional<std::string> zurueckziehen_bestaetigen;
    seiten::dateien::ListenSlot liste = std::make_shared<seiten::dateien::ListenInhalt>();
    Slot<std::string> status = app::neuer_slot<std::string>();
    seiten::dateien::LadeSlot freigaben = std::make_shared<seiten::dateien::LadeSlotInhalt>();
    uint32_t tage = 0;
    bool links_zeigen = false;
    bool links_geladen = false;
    bool umbenennen_fokus = false;  // the rename field takes the keyboard when it opens
    std::optional<seiten::dateien::Zeilen> zeilen;
};

namespace seiten::dateien {

// ---- Rules ----

// A new load of `ordner`: the slot shows that folder as loading; the load's number comes back.
uint64_t beginne_laden(ListenInhalt& slot, std::string_view ordner);
// A number for a reload that keeps the table standing until it arrives.
uint64_t naechste_nummer(ListenInhalt& slot);
// Stores a load's result unless the slot shows another folder now or a later load wrote first.
bool nimm_ergebnis(ListenInhalt& slot, std::string_view ordner, uint64_t nummer, Ladestand stand);

// "ordner/name", or the name alone at the root.
std::string voller_pfad(std::string_view ordner, std::string_view name);
// The folder names from the root; empty at the root.
std::vector<std::string> segmente(std::string_view ordner);
// Segments 0..bis joined by "/".
std::string bis_segment(const std::vector<std::string>& teile, size_t bis);
// One level up: all segments but the last ("" from a first-level folder).
std::string eine_ebene_hoch(std::string_view ordner);

bool passt_suche(std::string_view suche_klein, const nlohmann::json& eintrag);
// The entries of a listing that the search keeps, in reply order.
std::vector<const nlohmann::json*> gefunden(const Daten& liste, std::string_view suche);
bool ist_ordner(const nlohmann::json& eintrag);
std::optional<double> groesse(const nlohmann::json& eintrag);
// The validity shown: `tage`, or 7 while it is 0.
uint32_t gezeigte_tage(uint32_t tage);
// Share links whose "abgelaufen" is not true (non-objects count as active).
size_t aktive_links(const Daten& freigaben);
// "Downloads" is a number ≥ 0, else 0.
uint64_t abrufe(const nlohmann::json& freigabe);

// The body of "Anlegen": {"pfad"} or none when the trimmed name is empty.
std::optional<nlohmann::json> neuer_ordner_body(std::string_view ordner, std::string_view name);
// "OK" of a rename: {"von","nach"}, or none while the edited name is blank or unchanged.
std::optional<nlohmann::json> umbenennen_body(std::string_view ordner, std::string_view alt, std::string_view neu);
// The folder of a "Senden": "Geteilt/Freigabe %Y-%m-%d %H%M" in local time.
std::string sende_ordner(std::chrono::system_clock::time_point jetzt);
// "Link kopiert, {} {} gültig" with the days and "Tag"/"Tage"; untranslated.
std::string link_meldung(uint32_t tage);
// The link of a share, or none when the reply holds no "token" (nothing to copy then).
std::optional<std::string> link_von(std::string_view basis, const nlohmann::json& freigabe);
// The list in a reply's "eintraege" (empty when missing or not an array).
Daten eintraege(const nlohmann::json& antwort);

// The size text and the Downloads folder, shared with every page that shows or saves files.
inline std::string formatiere_groesse(std::optional<double> bytes) { return herunterladen::formatiere_groesse(bytes); }
inline std::filesystem::path finde_downloads_ordner() { return herunterladen::downloads_ordner(); }

// ---- Jobs (bodies, also called by tests) ----

// GET "/api/dateien?pfad=" into the slot, kept only under the rule of nimm_ergebnis.
std::optional<ApiFehler> lade_ordner(const ApiKlient& api, const ListenSlot& liste, const std::string& ordner,
                                      uint64_t nummer);
// GET "/api/freigaben" into the slot; a failure leaves it and comes back.
std::optional<ApiFehler> lade_freigaben(const ApiKlient& api, const LadeSlot& freigaben);
// Copies the share's link (secretless) and reports it; an error toast when the reply has no token.
void kopiere_link(const Toasts& toasts, std::string_view basis, const nlohmann::json& freigabe,
                  std::optional<uint32_t> tage);
// The upload loop over `dateien` into `ordner`; ends with the empty status (the reload request).
void lade_hoch(const ApiKlient& api, const GuiKontext& ctx, const Toasts& toasts, const Slot<std::string>& status,
               const std::string& ordner, const std::vector<std::filesystem::path>& dateien);
// "Senden" after its dialog: the files into the dated folder, then a link for it.
void sende_per_link(const ApiKlient& api, const GuiKontext& ctx, const Toasts& toasts, const Slot<std::string>& status,
                    const LadeSlot& freigaben, uint32_t tage, const std::vector<std::filesystem::path>& dateien,
                    std::chrono::system_clock::time_point jetzt);

void zeige(SeitenKontext& k, DateienZustand& z);

}
