#pragma once
// The rules of the job applications: reading fields and dates, the next step of an application,
// "Jetzt dran", the answer figures, the date texts, the follow-up mail, the list orders and the
// tab membership. Pure functions over the section's JSON objects and today's date; no drawing.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace bewerbungen_modell {

using nlohmann::json;

inline constexpr std::array<std::string_view, 17> BEWERBUNG_FELDER{
    "nr", "firma", "bereich", "ansprechpartner", "strasse", "ort", "email", "gesendet", "status",
    "notiz", "art", "zeitraum", "telefon", "webseite", "antwort", "termin", "nachfassen"};
// In the order of the chips, the form and the pipeline.
inline constexpr std::array<std::string_view, 7> BEWERBUNG_STATUS{
    "Offen", "Rückfrage", "Gespräch", "Zusage", "Absage", "Geplant", "Zurückgezogen"};
inline constexpr std::array<std::string_view, 5> BEWERBUNG_ARTEN{"Praktikum", "Ausbildung", "Minijob", "Ferienjob", "Sonstiges"};
inline constexpr std::array<std::string_view, 7> BEWERBUNG_EREIGNIS_ARTEN{
    "Gesendet", "Bestätigung", "Nachgefragt", "Antwort", "Gespräch", "Status", "Notiz"};
inline constexpr std::string_view REITER_ALLE = "*";
inline constexpr std::string_view REITER_OHNE = "-";
inline constexpr int64_t NACHFASS_TAGE = 14;

struct Sortierung {
    std::string_view schluessel;
    std::string_view name;
};
inline constexpr std::array<Sortierung, 5> BEWERBUNG_SORTIERUNGEN{{
    {"relevanz", "Wichtigste zuerst"}, {"nr", "Nr"}, {"firma", "Firma"}, {"gesendet", "Gesendet"}, {"status", "Status"}}};

// ---- Fields and dates ----

// A string as it is, a number as its decimal text, anything else (or no object) as "".
std::string lies_text(const json& wert, std::string_view schluessel);
// "nr" as a signed 64-bit whole number; missing, a text, a fraction or out of range give 0.
int64_t lies_nr(const json& bewerbung);
// Whether "favorit" is the JSON value true.
bool ist_favorit(const json& bewerbung);

// The date in the first ten characters ("YYYY-MM-DD"), as days since 1970-01-01; none for no date.
std::optional<int64_t> tag_von(std::string_view text);
// Whole days from the date of `von` to the date of `bis`; none when either has no date.
std::optional<int64_t> tage_zwischen(std::string_view von, std::string_view bis);
// The date as dd.mm.yyyy; "" for no date.
std::string deutsch(std::string_view text);
// "{} Tag" for 1, else "{} Tage".
std::string formatiere_tage(int64_t n);
// A whole "%Y-%m-%d" date, nothing before or after it.
bool ist_datum(std::string_view text);

// ---- Next step ----

struct NaechsterSchritt {
    std::string datum;
    std::string text;  // German, translated where drawn
    std::string art;   // termin, ergebnis, zusage, unzustellbar, rueckfrage, nachfassen, planung, warten
    bool jetzt = false;
    bool dringend = false;
    uint8_t rang = 6;

    static NaechsterSchritt neu(std::string art, uint8_t rang, bool jetzt, bool dringend, std::string datum, std::string text);
};

bool ist_abgeschlossen(std::string_view status);
// What the next step reads of an application, so that it is found again for another day
// without going through the record.
struct SchrittDaten {
    std::string status, termin, nachfassen, gesendet;
    bool unzustellbar = false;  // the newest event is a note that the mail did not arrive
};
SchrittDaten schritt_daten(const json& bewerbung);
std::optional<NaechsterSchritt> naechster_schritt(const SchrittDaten& d, std::string_view heute);
std::optional<NaechsterSchritt> naechster_schritt(const json& bewerbung, std::string_view heute);

struct Erinnerung {
    const json* bewerbung;
    NaechsterSchritt schritt;
};
// The "Jetzt dran" order: rang, then datum as text, then "nr".
bool vergleiche_erinnerungen(const Erinnerung& a, const Erinnerung& b);
// The same order on a step and its application's "nr".
bool vergleiche_schritte(const NaechsterSchritt& a, int64_t nr_a, const NaechsterSchritt& b, int64_t nr_b);
// The applications whose next step is due now, in the order above (stable).
std::vector<Erinnerung> erinnerungen(const std::vector<const json*>& bewerbungen, std::string_view heute);

// ---- Figures and texts ----

struct Kennzahlen {
    std::optional<int64_t> quote;
    std::optional<int64_t> schnitt_tage;
    uint64_t abgeschickt = 0;
    uint64_t beantwortet = 0;
    uint64_t bestaetigt = 0;
};

// The smallest "datum" of the "Bestätigung" events; "" for none.
std::string bestaetigt(const json& bewerbung);
bool ohne_rueckmeldung(const json& bewerbung);
Kennzahlen kennzahlen(const std::vector<const json*>& bewerbungen);
// What one application adds to the figures, so a page can keep it between frames.
struct Beitrag {
    bool abgeschickt = false, beantwortet = false, bestaetigt = false;
    std::optional<int64_t> wartezeit;  // days from sending to the answer, 0 or more
};
Beitrag beitrag(const json& bewerbung);
Kennzahlen kennzahlen_aus(const std::vector<const Beitrag*>& beitraege);
std::string formatiere_termin(std::string_view termin);
std::string formatiere_relativ(std::string_view datum, std::string_view heute);

struct NachfrageMail {
    std::string betreff;
    std::string text;
};
NachfrageMail nachfrage_mail(const json& bewerbung, std::string_view absender);
// "mailto:" with the percent-encoded address (kept "@", so "?" or "&" in it add nothing) and
// the encoded subject and body.
std::string mail_adresse(std::string_view email, const NachfrageMail& mail);
// "mailto:" with the address alone, encoded the same way.
std::string mail_link(std::string_view email);

// ---- Tabs and orders ----

std::string reiter_von(const json& bewerbung, const std::vector<json>& reiter);
bool in_reiter(const json& bewerbung, std::string_view wahl, const std::vector<json>& reiter);
// The first kind whose name occurs in the text, any letter case; else "Praktikum".
std::string normalisiere_art(std::string_view text);
uint8_t status_rang(std::string_view status);
// Stable sort by the order the key selects ("relevanz" for any unknown key).
void sortiere(std::vector<const json*>& liste, std::string_view schluessel);
// The keys of the list orders for one application; `firma_klein` and `gesendet` as the orders
// read them ("gesendet" as stored).
struct SortDaten {
    uint8_t rang = 7;
    int64_t nr = 0;
    std::string firma_klein, gesendet;
};
SortDaten sort_daten(const json& bewerbung);
// Stable sort of any records by the order the key selects, given each record's keys.
template <class T, class Daten>
void sortiere_mit(std::vector<T>& liste, std::string_view schluessel, Daten&& daten_von);
// The events newest first by "datum" text; equal dates keep their stored order.
std::vector<const json*> lies_ereignisse(const json& bewerbung);

// ---- template ----

bool sortier_vor(const SortDaten& a, const SortDaten& b, std::string_view schluessel);

template <class T, class Daten>
void sortiere_mit(std::vector<T>& liste, std::string_view schluessel, Daten&& daten_von) {
    std::stable_sort(liste.begin(), liste.end(),
                     [&](const T& a, const T& b) { return sortier_vor(daten_von(a), daten_von(b), schluessel); });
}

}
