/*
 * Works out what the list of job applications shows from raw JSON records: next step, reminders,
 * key figures, sort order, tab membership and the follow-up mail. Records are read leniently, so a
 * missing or mistyped field becomes empty, 0 or false. Dates stay ISO text, which sorts correctly
 * as text, and become day numbers only where a distance is needed. Expensive or repeated work is
 * split in two: fields are first pulled into small structs (SchrittDaten, Beitrag, SortDaten),
 * then rules run on those without touching the JSON. Returned json pointers borrow from the
 * caller's records, which must outlive them.
 */
#include "bewerbungen_modell.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <limits>

#include "api.h"
#include "format.h"
#include "text.h"

namespace bewerbungen_modell {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t tage_seit_1970(int64_t j, int64_t m, int64_t t) {
    // January and February count as the end of the year before, so a leap day is the last day of
    // the shifted year and needs no special case. 1970-01-01 becomes year 1969, day 306, and the
    // sum comes out as 0.
    j -= m <= 2;
    // C++ division cuts toward zero; taking off 399 first makes it round down for negative years,
    // so yoe stays within 0 to 399.
    const int64_t era = (j >= 0 ? j : j - 399) / 400;
    const int64_t yoe = j - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Replaces only the first "{}"; a template without one comes back unchanged.
std::string fuelle(std::string_view vorlage, std::string_view wert) {
    std::string aus(vorlage);
    if (auto pos = aus.find("{}"); pos != std::string::npos) aus.replace(pos, 2, wert);
    return aus;
}

// Points into `b`, or is null when `b` is no object or "ereignisse" is missing or no array, so
// callers need a single check.
const json* ereignis_liste(const json& b) {
    if (!b.is_object()) return nullptr;
    auto it = b.find("ereignisse");
    return it != b.end() && it->is_array() ? &*it : nullptr;
}

// The newest event: greatest "datum" text, the later one among equals.
const json* neuestes_ereignis(const json& b) {
    const json* liste = ereignis_liste(b);
    if (!liste || liste->empty()) return nullptr;
    const json* bestes = nullptr;
    std::string bestes_datum;
    for (const auto& e : *liste) {
        std::string d = lies_text(e, "datum");
        // The !bestes test lets a first event without a date be chosen; any later event then
        // replaces it, as no text is smaller than the empty one.
        if (!bestes || d >= bestes_datum) {
            bestes = &e;
            bestes_datum = std::move(d);
        }
    }
    return bestes;
}

}

std::string lies_text(const json& wert, std::string_view schluessel) { return lies_textfeld(wert, schluessel); }

int64_t lies_nr(const json& b) {
    if (!b.is_object()) return 0;
    auto it = b.find("nr");
    if (it == b.end()) return 0;
    // Must come before the signed test, because is_number_integer is also true for unsigned
    // numbers. A value above the int64 maximum yields 0, the same as a missing number.
    if (it->is_number_unsigned()) {
        auto u = it->get<uint64_t>();
        return u > uint64_t(std::numeric_limits<int64_t>::max()) ? 0 : int64_t(u);
    }
    if (it->is_number_integer()) return it->get<int64_t>();
    return 0;
}

// Only a real JSON true counts; 1 or "true" gives false.
bool ist_favorit(const json& b) {
    if (!b.is_object()) return false;
    auto it = b.find("favorit");
    return it != b.end() && it->is_boolean() && it->get<bool>();
}

// Reads just the first ten characters, so "2024-05-03T14:00" counts as its day. Shorter or
// unreadable text gives nullopt.
std::optional<int64_t> tag_von(std::string_view text) {
    if (text.size() < 10) return std::nullopt;
    auto t = format::lies_iso_datum(text.substr(0, 10));
    if (!t) return std::nullopt;
    return tage_seit_1970(t->jahr, t->monat, t->tag);
}

// Positive when `bis` is the later day, 0 on the same day, nullopt when either side has no
// readable date.
std::optional<int64_t> tage_zwischen(std::string_view von, std::string_view bis) {
    auto a = tag_von(von), b = tag_von(bis);
    if (!a || !b) return std::nullopt;
    return *b - *a;
}

std::string deutsch(std::string_view text) {
    if (!tag_von(text)) return {};
    // Dereferencing without a check holds because tag_von has just parsed these same ten
    // characters.
    auto t = *format::lies_iso_datum(text.substr(0, 10));
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%02d.%02d.%d", t.tag, t.monat, t.jahr);
    return puffer;
}

std::string formatiere_tage(int64_t n) { return std::to_string(n) + (n == 1 ? " Tag" : " Tage"); }

// Stricter than tag_von: the length must be exactly 10, so a date with a time after it is refused.
bool ist_datum(std::string_view text) { return text.size() == 10 && tag_von(text).has_value(); }

NaechsterSchritt NaechsterSchritt::neu(std::string art, uint8_t rang, bool jetzt, bool dringend, std::string datum,
                                       std::string text) {
    // The braces fill the struct in its field order, which differs from the parameter order; a
    // change to the fields must be followed here.
    return {std::move(datum), std::move(text), std::move(art), jetzt, dringend, rang};
}

bool ist_abgeschlossen(std::string_view status) { return status == "Absage" || status == "Zurückgezogen"; }

SchrittDaten schritt_daten(const json& b) {
    SchrittDaten d;
    d.status = lies_text(b, "status");
    d.termin = lies_text(b, "termin");
    d.nachfassen = lies_text(b, "nachfassen");
    d.gesendet = lies_text(b, "gesendet");
    const json* e = neuestes_ereignis(b);
    // Looks at the newest event alone, so any newer entry after the bounce note ends the
    // undeliverable state.
    d.unzustellbar = e && lies_text(*e, "art") == "Notiz" && lies_text(*e, "text").starts_with("Mail unzustellbar");
    return d;
}

std::optional<NaechsterSchritt> naechster_schritt(const json& b, std::string_view heute) {
    return naechster_schritt(schritt_daten(b), heute);
}

// The first matching case wins, so the order of the checks is the rule; `rang` is separate and
// only orders finished steps against each other. A readable appointment that is not past therefore
// hides every later case, whatever the status.
std::optional<NaechsterSchritt> naechster_schritt(const SchrittDaten& b, std::string_view heute) {
    const std::string& status = b.status;
    if (ist_abgeschlossen(status)) return std::nullopt;
    const std::string& termin = b.termin;
    if (!termin.empty()) {
        if (auto d = tage_zwischen(heute, termin)) {
            // With today 2024-05-01 and an appointment on 2024-05-03T14:00, d is 2: "In 2 Tagen:
            // Termin", still urgent. The full text goes into `datum`, so two appointments on one
            // day sort by time.
            if (*d >= 0) {
                std::string wann = *d == 0 ? "Heute" : *d == 1 ? "Morgen" : fuelle("In {} Tagen", std::to_string(*d));
                std::string text = wann + ": Termin" + (status == "Gespräch" ? " (Gespräch)" : "");
                return NaechsterSchritt::neu("termin", 0, true, *d <= 2, termin, std::move(text));
            }
            // A past appointment asks for a result only in the interview status; with any other
            // status the checks below decide as if there were none.
            if (status == "Gespräch")
                return NaechsterSchritt::neu("ergebnis", 1, true, true, termin.substr(0, 10),
                                             fuelle("Termin war vor {} Tagen: Ergebnis eintragen", std::to_string(-*d)));
        }
    }
    if (status == "Zusage") return NaechsterSchritt::neu("zusage", 2, true, true, {}, "Zusage da: antworten und Einzelheiten klären");
    if (status == "Geplant") return NaechsterSchritt::neu("planung", 5, true, false, {}, "Noch nicht abgeschickt");
    if (b.unzustellbar)
        return NaechsterSchritt::neu("unzustellbar", 2, true, true, {}, "Mail kam nicht an: Adresse prüfen und neu schicken");
    const std::string& nachfassen = b.nachfassen;
    // An empty or unreadable follow-up date falls through. Three days past gives n = -3 and
    // "Nachfassen überfällig (3 Tage)"; a future date only waits, with `jetzt` false, so
    // erinnerungen leaves it out.
    if (auto n = tage_zwischen(heute, nachfassen)) {
        if (*n <= 0)
            return NaechsterSchritt::neu("nachfassen", 3, true, true, nachfassen,
                                         *n == 0 ? std::string("Heute nachfassen")
                                                 : fuelle("Nachfassen überfällig ({})", formatiere_tage(-*n)));
        return NaechsterSchritt::neu("warten", 6, false, false, nachfassen, fuelle("Nachfassen am {}", deutsch(nachfassen)));
    }
    if (status == "Rückfrage") return NaechsterSchritt::neu("rueckfrage", 2, true, true, {}, "Rückfrage der Firma beantworten");
    const std::string& gesendet = b.gesendet;
    // The arguments run the other way round from the calls above: this counts days since sending,
    // not days until a date.
    auto t = tage_zwischen(gesendet, heute);
    if (!t) return NaechsterSchritt::neu("warten", 6, false, false, {}, "Wartet auf Antwort");
    // The send date becomes the step's date, so among these steps the longest wait comes first.
    if (*t >= NACHFASS_TAGE)
        return NaechsterSchritt::neu("nachfassen", 4, true, false, gesendet, fuelle("{} Tage ohne Antwort: nachfassen", std::to_string(*t)));
    return NaechsterSchritt::neu("warten", 6, false, false, {}, fuelle("Wartet auf Antwort ({})", formatiere_tage(*t)));
}

// Smaller rank first, then the earlier date as text, then the smaller number. Steps without a date
// come before dated ones of the same rank.
bool vergleiche_schritte(const NaechsterSchritt& a, int64_t nr_a, const NaechsterSchritt& b, int64_t nr_b) {
    if (a.rang != b.rang) return a.rang < b.rang;
    if (a.datum != b.datum) return a.datum < b.datum;
    return nr_a < nr_b;
}

bool vergleiche_erinnerungen(const Erinnerung& a, const Erinnerung& b) {
    return vergleiche_schritte(a.schritt, lies_nr(*a.bewerbung), b.schritt, lies_nr(*b.bewerbung));
}

// Keeps only steps that need action now. The stable sort leaves entries in input order when rank,
// date and number are all equal, for instance two records without a number.
std::vector<Erinnerung> erinnerungen(const std::vector<const json*>& bewerbungen, std::string_view heute) {
    std::vector<Erinnerung> aus;
    for (const json* b : bewerbungen)
        if (auto s = naechster_schritt(*b, heute); s && s->jetzt) aus.push_back({b, std::move(*s)});
    std::stable_sort(aus.begin(), aus.end(), vergleiche_erinnerungen);
    return aus;
}

std::string bestaetigt(const json& b) {
    const json* liste = ereignis_liste(b);
    if (!liste) return {};
    // The optional marks that none has been found yet; starting from an empty text would not work,
    // as no date is smaller than that.
    std::optional<std::string> kleinstes;
    for (const auto& e : *liste) {
        if (lies_text(e, "art") != "Bestätigung") continue;
        std::string d = lies_text(e, "datum");
        if (!kleinstes || d < *kleinstes) kleinstes = std::move(d);
    }
    return kleinstes.value_or("");
}

// True only while the status is "Offen", a send date is set, no answer date is set and no event
// shows a reaction. A mere note does not count as one.
bool ohne_rueckmeldung(const json& b) {
    if (lies_text(b, "status") != "Offen" || lies_text(b, "gesendet").empty() || !lies_text(b, "antwort").empty()) return false;
    if (const json* liste = ereignis_liste(b))
        for (const auto& e : *liste) {
            std::string art = lies_text(e, "art");
            if (art == "Bestätigung" || art == "Antwort" || art == "Gespräch") return false;
        }
    return true;
}

Beitrag beitrag(const json& b) {
    Beitrag x;
    std::string status = lies_text(b, "status");
    x.abgeschickt = status != "Geplant";
    // "Geplant" is excluded here as well, so whatever is answered is also sent and the rate cannot
    // pass 100.
    x.beantwortet = status != "Offen" && status != "Geplant";
    x.bestaetigt = !bestaetigt(b).empty();
    // Needs both dates readable and in order; otherwise the waiting time stays unset and is left
    // out of the average.
    if (auto t = tage_zwischen(lies_text(b, "gesendet"), lies_text(b, "antwort")); t && *t >= 0) x.wartezeit = *t;
    return x;
}

Kennzahlen kennzahlen_aus(const std::vector<const Beitrag*>& beitraege) {
    Kennzahlen k;
    double summe = 0;
    uint64_t anzahl = 0;
    for (const Beitrag* x : beitraege) {
        // Each bool adds 0 or 1.
        k.abgeschickt += x->abgeschickt;
        k.beantwortet += x->beantwortet;
        k.bestaetigt += x->bestaetigt;
        if (x->wartezeit) {
            summe += double(*x->wartezeit);
            ++anzahl;
        }
    }
    // The check avoids dividing by zero and leaves the quote at its initial value. 3 answered of 8
    // sent is 37.5, rounded to 38.
    if (k.abgeschickt > 0) k.quote = int64_t(std::round(double(k.beantwortet) / double(k.abgeschickt) * 100.0));
    // Divides by the entries that have a waiting time, not by all: waits of 4 and 7 days give 5.5,
    // rounded to 6.
    if (anzahl > 0) k.schnitt_tage = int64_t(std::round(summe / double(anzahl)));
    return k;
}

Kennzahlen kennzahlen(const std::vector<const json*>& bewerbungen) {
    std::vector<Beitrag> b;
    b.reserve(bewerbungen.size());
    for (const json* x : bewerbungen) b.push_back(beitrag(*x));
    std::vector<const Beitrag*> z;
    // Addresses are taken only after `b` is completely filled, since growing it later could move
    // the elements and leave these pointers dangling.
    for (const auto& x : b) z.push_back(&x);
    return kennzahlen_aus(z);
}

std::string formatiere_termin(std::string_view termin) {
    if (termin.empty()) return {};
    auto tag = tag_von(termin);
    // Text that is no date is shown as it was entered rather than dropped.
    if (!tag) return std::string(termin);
    // Monday is index 0, so day 0 plus 3 lands on "Do". The second modulo below keeps days before
    // 1970 in range: day -4 gives -1, then 6, "So".
    static constexpr const char* WOCHENTAGE[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    // 1970-01-01 was a Thursday.
    int64_t wt = ((*tag + 3) % 7 + 7) % 7;
    std::string aus = std::string(WOCHENTAGE[wt]) + " " + deutsch(termin);
    if (auto t = termin.find('T'); t != std::string_view::npos) aus += ", " + std::string(termin.substr(t + 1)) + " Uhr";
    return aus;
}

// Counts from `datum` to `heute`, so past days are positive and future ones negative, with the
// sign turned for display. Unreadable dates give an empty text.
std::string formatiere_relativ(std::string_view datum, std::string_view heute) {
    auto n = tage_zwischen(datum, heute);
    if (!n) return {};
    if (*n == 0) return "heute";
    if (*n == 1) return "gestern";
    if (*n >= 2) return fuelle("vor {} Tagen", std::to_string(*n));
    return fuelle("in {} Tagen", std::to_string(-*n));
}

NachfrageMail nachfrage_mail(const json& b, std::string_view absender) {
    NachfrageMail m;
    const std::string gesendet = lies_text(b, "gesendet");
    std::string wann;
    // Subject and body take the date from the same check, so both name it or neither does.
    if (tag_von(gesendet)) {
        wann = "am " + deutsch(gesendet);
        m.betreff = "Nachfrage zu meiner Bewerbung vom " + deutsch(gesendet);
    } else {
        wann = "vor einiger Zeit";
        m.betreff = "Nachfrage zu meiner Bewerbung";
    }
    const std::string art = lies_text(b, "art");
    std::string art_teil = art == "Praktikum"    ? " für ein Praktikum"
                           : art == "Ausbildung" ? " für einen Ausbildungsplatz"
                           : art == "Minijob"    ? " für den Minijob"
                           : art == "Ferienjob"  ? " für den Ferienjob"
                                                 : "";
    const std::string zeitraum = lies_text(b, "zeitraum");
    std::string zeitraum_teil = zeitraum.empty() ? "" : " im Zeitraum " + zeitraum;

    // Lists ASCII blanks itself, so the result does not depend on the locale and bytes of UTF-8
    // letters are left alone.
    auto leer = [](char z) { return z == ' ' || z == '\t' || z == '\n' || z == '\r' || z == '\f' || z == '\v'; };
    std::string person = lies_text(b, "ansprechpartner");
    while (!person.empty() && leer(person.back())) person.pop_back();
    size_t anfang = 0;
    while (anfang < person.size() && leer(person[anfang])) ++anfang;
    person.erase(0, anfang);
    std::string gruss = "Guten Tag";
    // Only a four-letter title followed by a blank gives a personal greeting; a bare name keeps
    // the neutral "Guten Tag", as the form of address is not known.
    if (person.size() >= 5 && person[4] == ' ') {
        std::string titel = person.substr(0, 4);
        if (titel == "Frau" || titel == "frau" || titel == "Herr" || titel == "herr") {
            std::string_view rest = std::string_view(person).substr(5);
            // Walks back from the end to cut out the last word as the surname: "frau Dr. Erika
            // Muster" becomes "Guten Tag Frau Muster".
            size_t ende = rest.size();
            while (ende > 0 && leer(rest[ende - 1])) --ende;
            size_t start = ende;
            while (start > 0 && !leer(rest[start - 1])) --start;
            if (ende > start) {
                titel[0] = char(std::toupper(static_cast<unsigned char>(titel[0])));
                gruss = "Guten Tag " + titel + " " + std::string(rest.substr(start, ende - start));
            }
        }
    }
    m.text = gruss + ",\n\n" + wann + " habe ich Ihnen meine Bewerbung" + art_teil + zeitraum_teil +
             " geschickt. Ich wollte kurz nachfragen, ob sie angekommen ist und ob es schon einen Stand gibt.\n\n"
             "Ich freue mich über eine kurze Rückmeldung.\n\nMit freundlichen Grüßen\n" +
             std::string(absender);
    while (!m.text.empty() && leer(m.text.back())) m.text.pop_back();
    return m;
}

// Encodes the pieces between the "@" signs one by one and puts each sign back literally, so it
// still separates name and domain in the link.
std::string mail_link(std::string_view email) {
    std::string adresse = "mailto:";
    size_t start = 0;
    while (true) {
        size_t at = email.find('@', start);
        adresse += kodiere_url(email.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        adresse += '@';
        start = at + 1;
    }
    return adresse;
}

// Subject and body must be encoded: a raw "&" would begin a new field, and the body contains line
// breaks, which sichere_adresse would refuse as control characters.
std::string mail_adresse(std::string_view email, const NachfrageMail& mail) {
    return mail_link(email) + "?subject=" + kodiere_url(mail.betreff) + "&body=" + kodiere_url(mail.text);
}

// Gives the tab id only if that tab still exists. An id without a matching tab reads as empty, so
// in_reiter shows the record under REITER_OHNE instead of losing it.
std::string reiter_von(const json& b, const std::vector<json>& reiter) {
    std::string r = lies_text(b, "reiter");
    if (r.empty()) return r;
    for (const auto& t : reiter)
        if (lies_text(t, "id") == r) return r;
    return {};
}

bool in_reiter(const json& b, std::string_view wahl, const std::vector<json>& reiter) {
    if (wahl == REITER_ALLE) return true;
    std::string r = reiter_von(b, reiter);
    if (wahl == REITER_OHNE) return r.empty();
    return r == wahl;
}

// Searches for each kind inside the text, ignoring case, so a longer phrase containing "minijob"
// is recognised. The first hit in BEWERBUNG_ARTEN wins; without one the result is "Praktikum".
std::string normalisiere_art(std::string_view text) {
    std::string klein = text::klein(text);
    for (auto art : BEWERBUNG_ARTEN)
        if (klein.find(text::klein(art)) != std::string::npos) return std::string(art);
    return "Praktikum";
}

// The position in the table is the rank, and an unknown status gets 7 and sorts last. The loop
// bound and the final 7 must follow the table's length. This rank is unrelated to
// NaechsterSchritt::rang.
uint8_t status_rang(std::string_view s) {
    static constexpr std::string_view RANG[] = {"Gespräch", "Zusage", "Rückfrage", "Offen", "Geplant", "Absage", "Zurückgezogen"};
    for (uint8_t i = 0; i < 7; ++i)
        if (RANG[i] == s) return i;
    return 7;
}

SortDaten sort_daten(const json& b) {
    return {status_rang(lies_text(b, "status")), lies_nr(b), text::klein(lies_text(b, "firma")), lies_text(b, "gesendet")};
}

bool sortier_vor(const SortDaten& a, const SortDaten& b, std::string_view schluessel) {
    if (schluessel == "nr") return a.nr < b.nr;
    if (schluessel == "firma") return a.firma_klein < b.firma_klein;
    if (schluessel == "status") return a.rang != b.rang ? a.rang < b.rang : a.nr < b.nr;
    // Newest first; an empty date is the smallest text and so ends up last.
    if (schluessel == "gesendet") return a.gesendet != b.gesendet ? a.gesendet > b.gesendet : a.nr < b.nr;
    // "Wichtigste zuerst", also for any key not in the table; an empty send date counts as "9".
    if (a.rang != b.rang) return a.rang < b.rang;
    // "9" is greater than dates whose year starts with a smaller digit, so unsent records follow
    // the sent ones of equal rank, which run oldest first.
    auto gesendet = [](const std::string& g) { return g.empty() ? std::string_view("9") : std::string_view(g); };
    std::string_view ga = gesendet(a.gesendet), gb = gesendet(b.gesendet);
    return ga != gb ? ga < gb : a.nr < b.nr;
}

// Reads the keys once per record, so comparisons neither search the JSON nor lower-case the firm
// again, then writes the pointers back in the new order.
void sortiere(std::vector<const json*>& liste, std::string_view schluessel) {
    std::vector<std::pair<SortDaten, const json*>> s;
    s.reserve(liste.size());
    for (const json* b : liste) s.emplace_back(sort_daten(*b), b);
    sortiere_mit(s, schluessel, [](const auto& p) -> const SortDaten& { return p.first; });
    for (size_t i = 0; i < s.size(); ++i) liste[i] = s[i].second;
}

std::vector<const json*> lies_ereignisse(const json& b) {
    std::vector<std::pair<std::string, const json*>> mit_datum;
    if (const json* liste = ereignis_liste(b))
        for (const auto& e : *liste) mit_datum.emplace_back(lies_text(e, "datum"), &e);
    // Newest first, with equal dates in stored order. neuestes_ereignis takes the later of equals
    // instead, so its pick need not be the first entry here.
    std::stable_sort(mit_datum.begin(), mit_datum.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const json*> aus;
    aus.reserve(mit_datum.size());
    for (auto& [d, e] : mit_datum) aus.push_back(e);
    return aus;
}

}
