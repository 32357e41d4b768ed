#pragma once
// The Projekte page's state and the rules its drawing uses: filters, sort orders, figures and
// request bodies, as plain functions over plain data.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "api.h"
#include "format.h"
#include "kontext.h"
#include "seiten/gemeinsam.h"
#include "seiten/zeilen.h"
#include "stil.h"
#include "tokens.h"

struct Projekt;
struct Aufgabe;
struct VerlaufEintrag;
struct TokenZeile;

namespace seiten::projekte {

enum class Ansicht : uint8_t { Karten = 0, Tabelle = 1, Kanban = 2 };
enum class Sortierung : uint8_t { LetzteAktivitaet = 0, Name = 1, Fortschritt = 2, Prioritaet = 3 };

// A stored key and its German label, as the choice boxes take them.
using Wahl = stil::Option;

inline constexpr std::array<Wahl, 5> STATUS_AUSWAHL{{
    {"idee", "Idee"}, {"läuft", "Läuft"}, {"pausiert", "Pausiert"}, {"wartet", "Wartet"}, {"fertig", "Fertig"}}};
inline constexpr std::array<Wahl, 3> PRIORITAET_AUSWAHL{{{"hoch", "Hoch"}, {"mittel", "Mittel"}, {"niedrig", "Niedrig"}}};
inline constexpr std::array<Wahl, 4> SORTIER_AUSWAHL{{
    {"0", "Letzte Aktivität"}, {"1", "Name"}, {"2", "Fortschritt"}, {"3", "Priorität"}}};

}

// The listing shown in the detail's Dateien tab.
struct DateienStand {
    struct Laedt {};
    struct Liste {
        std::vector<nlohmann::json> eintraege;
    };
    struct Fehler {
        std::string text;
    };
    std::variant<Laedt, Liste, Fehler> wert;
};

// The listing slot shared with the listing threads. `anfrage` counts the listings started; a
// thread stores its result only while its number is still the newest, so a slow answer for a
// folder the user has already left never replaces the listing of the folder now shown.
struct DateienPlatz {
    std::mutex sperre;
    DateienStand stand;
    uint64_t anfrage = 0;
};

// What a listing was started for: the project, its drive folder and the sub-folder.
struct DateienSchluessel {
    std::string projekt;
    std::string wurzel;
    std::string pfad;
    bool operator==(const DateienSchluessel&) const = default;
};

// The new-task row of one project.
struct AufgabeEntwurf {
    std::string text;
    std::string faellig;
    seiten::Sendung sendung;
};

// The notes editor of one project.
struct NotizEntwurf {
    std::string text;
    seiten::Sendung sendung;
};

// An edit of a field of the fields card that went to the server: shown in the field until the
// server has taken it or the stored value changes, so a refused text is not lost.
struct FeldSendung {
    std::string text;
    std::string gezeigt;  // the stored value it was sent over
    seiten::Sendung sendung;
};

// The field of the fields card that had the keyboard focus in the last frame.
struct AktivesFeld {
    unsigned widget = 0;  // its ImGui id
    std::string projekt;
    std::string schluessel;
    std::string gezeigt;
};

// The filtered and sorted list of the last frame, as positions in Datenbestand.projekte, and the
// stamp of everything it was computed from (the records' contents and the filter settings).
struct ListenStand {
    uint64_t schluessel = 0;
    bool gueltig = false;
    std::vector<uint32_t> positionen;
    std::array<std::vector<uint32_t>, 5> spalten;  // the board's columns over it, in list order
};

struct ProjekteZustand {
    std::string suche;
    std::string f_status;
    std::string f_prio;
    std::string f_tag;
    // The new-task rows by project id, so a task typed for one project is never shown or sent
    // for another one.
    std::map<std::string, AufgabeEntwurf> neue_aufgabe;
    std::string neue_aufgabe_wer;  // owner chosen for new tasks: "", "ich", "claude", "codex"
    std::string dateien_pfad;      // folder of the Dateien tab, relative to the drive folder
    std::string dateien_pfad_projekt;  // the project dateien_pfad belongs to
    std::optional<DateienSchluessel> dateien_geladen;
    std::shared_ptr<DateienPlatz> dateien_stand = std::make_shared<DateienPlatz>();
    std::optional<std::string> aufgabe_loeschen;
    // The notes editors by project id; a project without an entry shows its notes read-only.
    std::map<std::string, NotizEntwurf> notizen_entwurf;
    std::map<std::string, std::string> felder;  // "id:key" -> edit buffer of the fields card
    std::map<std::string, FeldSendung> feld_sendungen;  // "id:key" -> edit sent, not yet taken
    std::optional<AktivesFeld> aktives_feld;
    bool archivierte = false;
    seiten::projekte::Ansicht ansicht = seiten::projekte::Ansicht::Karten;
    std::optional<bool> erledigte_zeigen;
    seiten::projekte::Sortierung sortierung = seiten::projekte::Sortierung::LetzteAktivitaet;
    uint8_t reiter = 0;  // 0 Aufgaben, 1 Dateien, 2 Notizen, 3 Verlauf, 4 Tokens
    ListenStand listenstand;
    seiten::zeilen::Hoehen verlauf_hoehen;  // the detail's Verlauf rows
};

// The new-project form. The window stays open while its create request runs and closes only
// once the server has created the project, so a refused request leaves the entries in place.
struct NeuesProjekt {
    std::string name;
    std::string beschreibung;
    std::string ordner;
    std::string status = "idee";
    std::string prioritaet = "mittel";
    std::string tags;
    std::string obsidian;
    std::string naechster;
    seiten::Sendung laeuft;
    // The name field takes the keyboard focus in the form's first frame, so what is typed right
    // after opening goes into it.
    bool name_fokus = true;
    bool obsidian_anlegen = false;
    bool git_init = false;
};

namespace seiten::statistik {
struct Projektgrundlage;
struct Verlaufsgrundlage;
}

namespace seiten::projekte {

// Project id -> the newest time text (RFC 3339, compared byte by byte) of its change-log
// entries and its own "aktualisiert"; every project id has an entry, maybe empty.
// Keys and times point into the records they come from: valid while those stay (abgeleitet
// builds it again whenever the projects or the change log are replaced).
using Aktivitaet = std::unordered_map<std::string_view, std::string_view>;
Aktivitaet letzte_aktivitaet(const std::vector<Projekt>& projekte, const std::vector<VerlaufEintrag>& verlauf);
Aktivitaet letzte_aktivitaet(const Datenbestand& daten);

std::string_view status_name(std::string_view status);
std::string_view prioritaet_name(std::string_view prioritaet);
stil::Farbe status_farbe(std::string_view status);
int prioritaet_rang(std::string_view prioritaet);

// Every tag of every project (archived ones too), byte order, each once.
std::vector<std::string> alle_tags(const std::vector<Projekt>& projekte);

// The lower-cased text the search looks in: name, description, next step and tags.
std::string suchtext(const Projekt& p);
// `suche_klein` is the search text lower-cased (text::klein), not trimmed.
bool passt_zum_filter(const Projekt& p, const ProjekteZustand& z, std::string_view suche_klein);
std::vector<const Projekt*> gefiltert(const std::vector<Projekt>& projekte, const ProjekteZustand& z);
// Stable: projects that compare equal keep their stored order.
void sortiere(std::vector<const Projekt*>& liste, Sortierung sortierung, const Aktivitaet& aktivitaet);

// Token count per project id: input + output + cache_schreiben + cache_lesen over all rows.
std::unordered_map<std::string, double> token_summen(const std::vector<TokenZeile>& zeilen);

// What follows from the projects and the change log alone, made by whoever replaces either
// (the loader thread), so a frame after a change or a reload does not build it. Its views point
// into the records it was made from.
// Its part that follows from the projects alone: kept while only the change log is replaced.
struct Projektteil {
    std::vector<std::string> tags;
    std::unordered_map<std::string_view, size_t> position;  // project id (in the records) -> its first place
    std::vector<std::string> namen_klein;  // every project's name lower-cased, by place: the palette's search
    // The same names one after another, each ended by '\n', and by place where each begins (one
    // more for the end): one search through them finds the next matching place, where a search
    // name by name would follow ten thousand pointers. No search the palette's one-line field
    // takes holds a '\n', so no match reaches over two names.
    std::string namen_am_stueck;
    std::vector<uint32_t> namen_anfang;
    std::vector<uint32_t> nach_name;       // the projects not archived by lower-cased name (eingang::projekt_optionen)
    // The list's other orders over every place (sortiere's, stable), and by place the lower-cased
    // text the list's search looks in (passt_zum_filter's).
    std::vector<uint32_t> alle_nach_name, nach_fortschritt;
    std::vector<std::string> suchtext;
    // The Übersicht's tiles over the projects not archived: open tasks, projects with open tasks,
    // running projects, and how many there are.
    struct Zahlen {
        size_t offene = 0, mit_offenen = 0, laufende = 0, aktive = 0;
    } zahlen;
    // For the activity, by place: the first place of the same id, each project's own stamp read;
    // and the first places by id (open addressing).
    std::vector<uint32_t> erster;
    std::vector<format::Zeitordnung> eigene_zeit;
    std::vector<uint32_t> tabelle;
    // By place, what the list's filter, the board and the views read without touching the
    // records (a frame right after a reload would meet them outside the caches):
    // the status's column on the board (its place in STATUS_AUSWAHL, 5 for any other), the
    // priority's place in PRIORITAET_AUSWAHL (3 for any other), the archive flag and the number
    // of open tasks.
    struct Merkmale {
        uint8_t spalte = 5;
        uint8_t prio = 3;
        bool archiviert = false;
        uint32_t offen = 0;
    };
    std::vector<Merkmale> merkmale;
    // The places of each project's open tasks in its `aufgaben`: those of place i are
    // offene_aufgaben[offene_anfang[i] … offene_anfang[i + 1]).
    std::vector<uint32_t> offene_anfang, offene_aufgaben;
    // What the Statistiken read of the projects (statistik::grundlage_projekte).
    std::shared_ptr<const statistik::Projektgrundlage> statistik;
};
struct Vorberechnet {
    Aktivitaet aktivitaet;
    // Every project's place, newest activity first (sortiere's order): a filter over it keeps
    // that order, so the list sorted by activity needs no sort in the frame.
    std::vector<uint32_t> nach_aktivitaet;
    std::vector<uint32_t> gerade_dran;  // the Übersicht's three active projects (uebersicht::gerade_dran)
    std::shared_ptr<const Projektteil> projekte;
    // The detail's Verlauf tab: each project's change-log entries newest first, as places in the
    // log (those of the project at place i, by its id's first place, are
    // verlauf_plaetze[verlauf_anfang[i] … verlauf_anfang[i + 1])), and by entry the key of its row
    // (zeilen::schluessel of its id).
    std::vector<uint32_t> verlauf_anfang, verlauf_plaetze;
    std::vector<uint64_t> verlauf_schluessel;
    // What the Statistiken read of the change log (statistik::grundlage_verlauf).
    std::shared_ptr<const statistik::Verlaufsgrundlage> statistik;
};
// The places of the projects not archived, ordered by their lower-cased names (`namen_klein`, by
// place); equal names keep the stored order.
std::vector<uint32_t> nach_namen(const std::vector<Projekt>& projekte, const std::vector<std::string>& namen_klein);
// With `teil`, the projects' part made before from these same projects, only the rest is made.
std::shared_ptr<const Vorberechnet> vorberechne(const std::vector<Projekt>& projekte,
                                                const std::vector<VerlaufEintrag>& verlauf,
                                                std::shared_ptr<const Projektteil> teil = nullptr);
// Its pieces: the projects' part, whose two halves may be made side by side (the places and
// stamps, which the activity needs, and the names with the rest), and what needs the change log too
// (activity, its order, "Gerade dran"; all but `projekte`).
std::shared_ptr<const Projektteil> vorberechne_projektteil(const std::vector<Projekt>& projekte);
void projektteil_plaetze(const std::vector<Projekt>& projekte, Projektteil& t);
void projektteil_namen(const std::vector<Projekt>& projekte, Projektteil& t);
void vorberechne_aktivitaet(const std::vector<Projekt>& projekte, const std::vector<VerlaufEintrag>& verlauf,
                            const Projektteil& teil, Vorberechnet& v);

// The per-AI sums of one project's token rows, in the order the AIs first occur.
struct TokenSumme {
    std::string ki;
    double input = 0, output = 0, cache_schreiben = 0, cache_lesen = 0;
};
// The token data's rows and what is read from them, off the UI thread when the data arrives.
struct Tokenableitung {
    std::vector<TokenZeile> zeilen;
    std::unordered_map<std::string, double> summen;  // project id -> its rows' total
    std::vector<std::string> projekte;                // every project key of the rows once
    std::unordered_map<std::string, std::vector<TokenSumme>> pro_ki;  // project id -> its Tokens tab
    std::vector<::tokens::Tagessumme> tage;           // the weekly figures' input
    // The Statistiken's "sitzungen" per day (statistik::sitzungen_pro_tag).
    std::shared_ptr<const std::unordered_map<std::string, double>> sitzungen;
};
// Null when there is no usable token data (the error object of a failed load).
std::shared_ptr<const Tokenableitung> leite_tokens_ab(const nlohmann::json& tokens);

// What the project pages derive from the store, kept while the store's numbers of the projects,
// the change log and the token data stay the same (Datenbestand::stand), so a frame over ten
// thousand records stays cheap.
struct Abgeleitet {
    const Vorberechnet* basis = nullptr;       // the store's, or `eigen`
    std::shared_ptr<const Vorberechnet> eigen;  // made here when the store has none for its records
    const Aktivitaet& aktivitaet() const { return basis->aktivitaet; }
    const std::vector<std::string>& tags() const { return basis->projekte->tags; }
    // Token rows and each project's total; null when there is no token data or it is the error
    // object of a failed load.
    // The store's (owned there, so a replaced one is never freed in a frame), or `token_eigen`.
    const Tokenableitung* token = nullptr;
    std::shared_ptr<const Tokenableitung> token_eigen;  // made here when the store has none
    const std::vector<TokenZeile>* zeilen() const { return token ? &token->zeilen : nullptr; }
    uint64_t projekte = 0, verlauf = 0, tokens = 0;
    bool gueltig = false;
};
// UI thread only: the derived figures for the store as it is now.
const Abgeleitet& abgeleitet(const Datenbestand& d);
// The filtered, sorted list as places in Datenbestand.projekte (its board columns in
// z.listenstand); made again only when the records or the settings changed, from what was
// derived with the records.
const std::vector<uint32_t>& geordnete_liste(const Datenbestand& d, ProjekteZustand& z, const Abgeleitet& a);
// The last-activity stamp of one project ("" when it has none).
std::string_view aktivitaet_von(const Aktivitaet& a, const Projekt& p);

// The first project with that id, or none.
const Projekt* finde_projekt(const Datenbestand& d, std::string_view id);

unsigned offene_aufgaben(const Projekt& p);
// Cards per row for an available width: floor(width / 330), at least 1 (NaN too).
unsigned karten_spalten(float breite);
// The projects of one Kanban column (status equal to the key), in list order.
std::vector<const Projekt*> kanban_spalte(const std::vector<const Projekt*>& liste, std::string_view schluessel);
// The last part of a folder text after "\" or "/" (empty after a trailing separator).
std::string_view ordner_name(std::string_view ordner);

// Split at ",", each piece trimmed of Unicode white space, empty pieces left out.
std::vector<std::string> teile_tags(std::string_view text);

// The "projekt.update" data for a text field of the fields card that lost the focus, or none
// when the text equals the shown value.
std::optional<nlohmann::json> feld_aenderung(std::string_view id, std::string_view schluessel,
                                             std::string_view gezeigt, std::string_view text);
// The "projekt.update" value for a progress edit: the new value rounded (halves away from zero)
// when it differs from the stored one by more than 0.4; NaN never counts as a change.
std::optional<double> fortschritt_aenderung(double gespeichert, double neu);

// The "aufgabe.neu" data for a new-task row, the German error text for a due date that is no
// calendar day, or monostate when there is nothing to send (blank text).
std::variant<std::monostate, nlohmann::json, std::string> neue_aufgabe_daten(std::string_view projekt_id,
                                                                             const AufgabeEntwurf& e,
                                                                             std::string_view wer);
// A task not done whose due date sorts before today's is overdue.
bool ist_ueberfaellig(const Aufgabe& a, std::string_view heute);

// The change-log entries of one project, newest first.
std::vector<const VerlaufEintrag*> verlauf_des_projekts(const std::vector<VerlaufEintrag>& verlauf, std::string_view id);

// The drive folder shown in the Dateien tab: the project's folder, plus "/" and the sub-folder.
std::string dateien_ordner(std::string_view wurzel, std::string_view pfad);
// The sub-folder a folder row leads to.
std::string unterordner(std::string_view pfad, std::string_view name);
// The non-empty "/"-separated segments of a sub-folder.
std::vector<std::string> pfad_segmente(std::string_view pfad);
// Whether a listing entry's name may be used as one part of a request path and a file name:
// not empty, not "." or "..", no "/" or "\".
bool ist_sicherer_eintragsname(std::string_view name);

// One project's TokenSumme rows.
std::vector<TokenSumme> token_summen_pro_ki(const std::vector<TokenZeile>& zeilen, std::string_view projekt_id);
// The same for every project key of the rows at once.
std::unordered_map<std::string, std::vector<TokenSumme>> token_summen_pro_projekt(const std::vector<TokenZeile>& zeilen);

// The request body of POST "/api/projekt-anlegen".
nlohmann::json neues_projekt_body(const NeuesProjekt& form);

}
