#pragma once
// The Bewerbungen page's state and the rules its drawing uses: the filters, the lists derived
// each frame, the forms and what their saves send, the split widths and the status colours.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "bewerbungen_modell.h"
#include "kontext.h"
#include "seiten/gemeinsam.h"
#include "stil.h"

struct Datenbestand;

// The open application form. It stays open while its save runs and closes once the server has
// taken it, so a refused save keeps everything typed.
struct BewerbungFormular {
    std::string id;  // empty: a new application
    nlohmann::json felder = nlohmann::json::object();
    seiten::Sendung sendung;
    // A new record's form gives its first field the keyboard in its first frame, so what is
    // typed right after opening goes into it.
    bool fokus = true;
};

// A field edited in place whose text the server has not confirmed yet: it stays shown (and
// can be sent again) until a reload carries it, so a refused edit loses nothing.
struct Ausstehend {
    std::string text;
    seiten::Sendung sendung;
};

// What the page reads of one application: the lists are filtered, counted and sorted from these,
// not from the JSON.
struct BewerbungFakten {
    const nlohmann::json* b = nullptr;
    uint32_t platz = 0;  // in the section's list
    std::string id, status, art;
    std::string reiter;  // the valid tab, "" for none
    bool bestaetigt = false, ohne_rueckmeldung = false;
    std::string suchtext;  // see seiten::bewerbungen::suchtext_von
    bewerbungen_modell::SortDaten sort;
    bewerbungen_modell::Beitrag beitrag;
    bewerbungen_modell::SchrittDaten schritt_daten;
};

// What the applications give for one day: each one's next step (by place), the places of those
// due now in the "Jetzt dran" order, and per valid tab ("" for none) how many applications it
// holds and how many of them are urgent.
struct Bewerbungstag {
    std::string heute;
    std::vector<std::optional<bewerbungen_modell::NaechsterSchritt>> schritte;
    std::vector<uint32_t> jetzt;
    std::map<std::string, std::pair<uint64_t, uint64_t>, std::less<>> je_reiter;
    uint64_t dringend = 0;
};

namespace seiten::bewerbungen {

// What the lists are chosen by on the page.
struct Wahl {
    std::string reiter = "*";
    std::string suche, art;
    std::string statusfilter = "aktiv";
    std::string sortierung = "relevanz";
    bool pipeline = false;
    bool operator==(const Wahl&) const = default;
};

using Fakten = std::vector<const BewerbungFakten*>;

struct Chip {
    std::string schluessel;
    std::string name;  // a tab's name as stored, or (`eigen` false) a text to translate as drawn
    bool eigen = true;
    uint64_t anzahl = 0;
    uint64_t dringend = 0;
};

// What a frame shows, made again only when the section, the day or a choice on the page changed.
struct Abgeleitet {
    std::string heute;
    std::string wahl;  // the effective tab choice
    const nlohmann::json* aktueller_reiter = nullptr;
    std::vector<const nlohmann::json*> reiter_bewerbungen;
    Fakten reiter_fakten;
    Fakten reiter_schritte;  // "Jetzt dran" of the tab, in its order
    std::vector<const nlohmann::json*> treffer;  // of the search and the kind filter
    Fakten treffer_fakten;
    uint64_t aktive = 0;
    bewerbungen_modell::Kennzahlen kennzahlen;
    std::vector<const nlohmann::json*> gezeigt;  // status-filtered and sorted
    Fakten pipeline_liste;                       // the search hits sorted, while the pipeline is shown
    // While the pipeline is shown: its columns and each one's members, in list order.
    std::vector<std::string_view> pipeline_spalten;
    std::vector<Fakten> spalten_mitglieder;
    bool karten_reiter = false;  // the list names each application's tab
    const nlohmann::json* ausgewaehlt = nullptr;  // set by leite_ab, not with the lists
    const std::vector<BewerbungFakten>* alle = nullptr;
    const Bewerbungstag* tag = nullptr;  // of `heute`
    std::vector<Chip> chips;  // of the tab bar
    // The search hits per status of BEWERBUNG_STATUS, confirmed and without an answer.
    std::array<uint64_t, bewerbungen_modell::BEWERBUNG_STATUS.size()> je_status{};
    uint64_t bestaetigt = 0, ohne_rueckmeldung = 0;
    std::vector<std::string> ohne_reiter;  // the "id" of each application without a valid tab

    const std::optional<bewerbungen_modell::NaechsterSchritt>& schritt(const BewerbungFakten& f) const { return tag->schritte[f.platz]; }
};

}

// The facts of every application of the section, with their day for the day they were made on.
// The reader makes them with the records, off the UI thread, and they go with the section
// wherever it is swapped; the page makes them itself only for records that came without.
struct Bewerbungsfakten {
    const nlohmann::json* daten = nullptr;  // the records they were made from
    size_t anzahl = 0;
    std::vector<BewerbungFakten> fakten;
    // The places of all applications in each order of BEWERBUNG_SORTIERUNGEN: a list filtered
    // from one of them is in the order sorting it (stably) would give.
    std::array<std::vector<uint32_t>, bewerbungen_modell::BEWERBUNG_SORTIERUNGEN.size()> ordnungen;
    Bewerbungstag tag;
    // The lists for the choice the page had when the records were read (see merke_wahl), so the
    // frame that meets new records sorts nothing.
    std::optional<seiten::bewerbungen::Wahl> listen_fuer;
    seiten::bewerbungen::Abgeleitet listen;
};


// What the page keeps between frames: the facts it draws from, the steps for another day than
// theirs, and the lists of the last frame with what they were made for.
struct BewerbungenVorrat {
    uint64_t stand = UINT64_MAX;
    const void* daten = nullptr;
    size_t anzahl = 0;
    // The store's facts (not held: what a reload replaces is freed by the loader, not in a
    // frame), or those made here.
    const Bewerbungsfakten* fakten = nullptr;
    std::shared_ptr<const Bewerbungsfakten> eigene;
    std::optional<Bewerbungstag> tag;  // when the facts' day is not today
    struct Schluessel {
        uint64_t stand = 0;
        const void* fakten = nullptr;
        std::string heute;
        seiten::bewerbungen::Wahl wahl;
        bool operator==(const Schluessel&) const = default;
    };
    std::optional<Schluessel> gemacht_fuer;
    std::optional<std::string> ausgewaehlt_fuer;
    seiten::bewerbungen::Abgeleitet listen;
    bool vom_leser = false;  // `listen` are the reader's
    std::optional<seiten::bewerbungen::Wahl> gemerkt;  // the choice last handed to merke_wahl
};

struct BewerbungenZustand {
    std::string statusfilter = "aktiv";
    std::string suche;
    std::string art;
    std::string sortierung = "relevanz";
    std::string ereignis_art = "Notiz";
    std::string ereignis_datum;
    std::string ereignis_text;
    std::string absender;
    std::string reiter = "*";
    std::string verschieben_nach;
    std::optional<std::string> ausgewaehlt;
    std::optional<BewerbungFormular> formular;
    std::optional<std::string> loeschen_bestaetigen;
    std::optional<std::string> neuer_reiter;
    bool neuer_reiter_fokus = false;  // its name field takes the keyboard in its first frame
    std::optional<std::pair<std::string, std::string>> reiter_umbenennen;
    std::optional<std::string> reiter_loeschen;
    std::map<std::string, std::string> entwuerfe;
    Slot<std::string> neue_id = app::neuer_slot<std::string>();
    Slot<std::string> neue_reiter_id = app::neuer_slot<std::string>();
    bool pipeline = false;
    bool jetzt_alle = false;
    // Keyed like `entwuerfe`; see Ausstehend.
    std::map<std::string, Ausstehend> ausstehend;
    seiten::Sendung ereignis_sendung;
    BewerbungenVorrat vorrat;

    // Reads the sender name from "absender.txt".
    static BewerbungenZustand neu();
};

namespace seiten::bewerbungen {

using nlohmann::json;
using Liste = std::vector<const json*>;

// ---- Filters ----

bool pruefe_suche(std::string_view art, std::string_view suche_klein, const json& bewerbung);
// The lower-cased searchable texts of an application, each field and event text ended by "\x01"
// (which no typed query holds), and the search on it.
std::string suchtext_von(const json& bewerbung);
bool passt_suche(std::string_view art_filter, std::string_view suche_klein, std::string_view art, std::string_view suchtext);
bool pruefe_statusfilter(std::string_view filter, const json& bewerbung);
bool pruefe_pipelinespalte(const Liste& gezeigt, std::string_view status);
int spalten_rang(std::string_view status);
// The pipeline's columns for these search hits, in column order.
std::vector<std::string_view> pipeline_spalten(const Liste& treffer);
std::vector<std::string_view> pipeline_spalten(const std::vector<const BewerbungFakten*>& treffer);

// ---- What a frame shows ----

Bewerbungstag bewerbungstag(const std::vector<BewerbungFakten>& fakten, std::string heute);
// The facts of the section's records (their day for `heute`).
// The facts of the section's records (their day for `heute`), with the lists for `wahl` if given.
std::shared_ptr<const Bewerbungsfakten> leite_fakten_ab(const std::vector<json>& bewerbungen, const std::vector<json>& reiter,
                                                        std::string heute, const Wahl* wahl = nullptr);
// The choice the page shows now, for the lists the reader makes with new records; and the last
// one handed in (the default choice before any).
void merke_wahl(const Wahl& wahl);
Wahl gemerkte_wahl();
// The lists for `wahl` on `heute` (which `tag` is of), all but `ausgewaehlt`.
Abgeleitet leite_listen_ab(const Bewerbungsfakten& alle, const Bewerbungstag& tag, const std::vector<json>& reiter, const Wahl& wahl,
                           std::string heute);
// Brings the facts the page draws from up to date: the store's when they belong to its records,
// made here otherwise; the steps again when the day is not theirs.
const Bewerbungsfakten& fakten(const Datenbestand& d, BewerbungenVorrat& v, const std::string& heute);
const Abgeleitet& leite_ab(const Datenbestand& d, BewerbungenZustand& z, std::string heute);
std::string effektive_wahl(std::string_view reiter, const std::vector<json>& tabs);

// The detail column's width in the split view; the list takes the rest minus 14.
float detail_breite(float w);
// The label of a "Jetzt dran" step.
std::string formatiere_schritt(const bewerbungen_modell::NaechsterSchritt& s);

// ---- Tabs ----

std::vector<Chip> reiter_chips(const std::vector<json>& tabs, const Abgeleitet& a);
// The "id" of every application without a valid tab, for the bulk move.
std::vector<std::string> ohne_reiter_ids(const Datenbestand& d);
// The options of a tab choice: the empty key with `leer`, then every tab as ("id", "name").
// The options point into `texte`.
struct ReiterOptionen {
    std::vector<std::string> texte;
    std::vector<stil::Option> optionen;
};
ReiterOptionen reiter_optionen(const std::vector<json>& tabs, std::string leer);

// ---- Forms ----

BewerbungFormular neues_formular(const json* aktueller_reiter);
BewerbungFormular bearbeiten_formular(const json& bewerbung);
// The action data of a save, or the (German) error text to show.
std::variant<json, std::string> speicher_daten(const BewerbungFormular& f, const std::vector<json>& tabs);
// The check of a date typed in place ("antwort", "nachfassen", an event's date): empty or a
// "%Y-%m-%d" date; otherwise the form's error text for the key.
std::optional<std::string> pruefe_datum(std::string_view schluessel, std::string_view text);

// ---- Colours ----

stil::Farbe hol_status_farbe(std::string_view status);
stil::Farbe ereignis_farbe(std::string_view art);

}
