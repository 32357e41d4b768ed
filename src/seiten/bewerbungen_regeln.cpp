/*
 * Turns the stored applications into what the page shows, and the form's fields into the data to
 * be sent. leite_fakten_ab works out the facts of each record and one order per sort key,
 * bewerbungstag adds what depends on the date, and leite_listen_ab filters both by the user's
 * choice. leite_ab joins these steps and keeps their results in the page state, so that a frame
 * without changes builds nothing anew. The lists hold pointers into the facts, the day and the
 * records, and must be rebuilt whenever one of those is replaced. The last choice is also kept
 * behind a mutex, apart from the page state.
 */
#include "seiten/bewerbungen_regeln.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "datenbestand.h"
#include "format.h"
#include "lokal.h"
#include "sprache.h"
#include "text.h"

using namespace bewerbungen_modell;

BewerbungenZustand BewerbungenZustand::neu() {
    BewerbungenZustand z;
    z.absender = lokal::lade_absender();
    return z;
}

namespace seiten::bewerbungen {

// Each field ends with '\x01' so that a search cannot match across two fields: "ab" and "cd"
// become "ab\x01cd\x01", in which "bc" is not found. Everything is lowercased here, so the search
// term must be too. The number is left out, and the texts of the events are included.
std::string suchtext_von(const json& b) {
    std::string t;
    for (auto feld : BEWERBUNG_FELDER)
        if (feld != "nr") (t += text::klein(lies_text(b, feld))) += '\x01';
    if (b.is_object())
        if (auto it = b.find("ereignisse"); it != b.end() && it->is_array())
            for (const auto& e : *it) (t += text::klein(lies_text(e, "text"))) += '\x01';
    return t;
}

// An empty type filter or search lets everything through. The type must match exactly, the search
// anywhere in the text; `suche_klein` must already be lowercase.
bool passt_suche(std::string_view art_filter, std::string_view suche_klein, std::string_view art, std::string_view suchtext) {
    if (!art_filter.empty() && art != art_filter) return false;
    return suche_klein.empty() || suchtext.find(suche_klein) != std::string_view::npos;
}

// The same test for a record without prepared facts; its search text is built only when there is
// something to search for.
bool pruefe_suche(std::string_view art, std::string_view suche_klein, const json& b) {
    return passt_suche(art, suche_klein, lies_text(b, "art"), suche_klein.empty() ? std::string() : suchtext_von(b));
}

namespace {

// Four filter words have a meaning of their own; any other value is compared with the status
// itself, so an unknown word matches only a record with that very status.
bool passt_status(std::string_view filter, const BewerbungFakten& f) {
    if (filter == "alle") return true;
    if (filter == "ohne") return f.ohne_rueckmeldung;
    if (filter == "bestaetigt") return f.bestaetigt;
    if (filter == "aktiv") return !ist_abgeschlossen(f.status);
    return f.status == filter;
}

}

// Fills only the three facts that passt_status reads; a new filter there that needs another fact
// must be supplied here as well.
bool pruefe_statusfilter(std::string_view filter, const json& b) {
    BewerbungFakten f;
    f.status = lies_text(b, "status");
    f.ohne_rueckmeldung = ohne_rueckmeldung(b);
    f.bestaetigt = !bestaetigt(b).empty();
    return passt_status(filter, f);
}

namespace {

bool immer_gezeigt(std::string_view c) {
    for (std::string_view immer : {"Offen", "Rückfrage", "Gespräch", "Zusage", "Absage"})
        if (c == immer) return true;
    return false;
}

}

// Five columns stand even when empty. Another status, such as "Geplant", gets a column only while
// a record in the list has it.
bool pruefe_pipelinespalte(const Liste& gezeigt, std::string_view c) {
    return immer_gezeigt(c) || std::any_of(gezeigt.begin(), gezeigt.end(), [&](const json* b) { return lies_text(*b, "status") == c; });
}

// "Geplant" sorts before "Offen" with -1, and a status not in the table goes to the end with 9.
int spalten_rang(std::string_view s) {
    static constexpr std::pair<std::string_view, int> RANG[] = {
        {"Geplant", -1}, {"Offen", 0}, {"Rückfrage", 1}, {"Gespräch", 2}, {"Zusage", 3}, {"Absage", 4}};
    for (auto [status, rang] : RANG)
        if (status == s) return rang;
    return 9;
}

namespace {

// The candidates of BEWERBUNG_STATUS that `zeigen` admits, in column order.
template <class Zeigen>
std::vector<std::string_view> spalten_fuer(Zeigen&& zeigen) {
    std::vector<std::string_view> aus;
    for (auto s : BEWERBUNG_STATUS)
        if (zeigen(s)) aus.push_back(s);
    // Statuses outside the rank table all share rank 9; the stable sort keeps them in the order of
    // BEWERBUNG_STATUS.
    std::stable_sort(aus.begin(), aus.end(), [](auto a, auto b) { return spalten_rang(a) < spalten_rang(b); });
    return aus;
}

}

std::vector<std::string_view> pipeline_spalten(const Liste& treffer) {
    return spalten_fuer([&](std::string_view s) { return pruefe_pipelinespalte(treffer, s); });
}

// The same rule as pruefe_pipelinespalte, read from the facts instead of the JSON; both overloads
// have to stay in step.
std::vector<std::string_view> pipeline_spalten(const std::vector<const BewerbungFakten*>& treffer) {
    return spalten_fuer([&](std::string_view s) {
        return immer_gezeigt(s) || std::any_of(treffer.begin(), treffer.end(), [&](const BewerbungFakten* f) { return f->status == s; });
    });
}

// A chosen tab that is no longer in the list falls back to all tabs; the two built-in choices need
// no lookup.
std::string effektive_wahl(std::string_view reiter, const std::vector<json>& tabs) {
    if (reiter == REITER_ALLE || reiter == REITER_OHNE) return std::string(reiter);
    for (const auto& t : tabs)
        if (lies_text(t, "id") == reiter) return std::string(reiter);
    return std::string(REITER_ALLE);
}

// `schritte` runs parallel to `fakten`, with an empty entry for a record without a next step. Each
// fact's `platz` must therefore equal its index, because the sort below uses the places to reach
// into both vectors.
Bewerbungstag bewerbungstag(const std::vector<BewerbungFakten>& fakten, std::string heute) {
    Bewerbungstag t;
    t.schritte.reserve(fakten.size());
    for (const auto& f : fakten) {
        const auto& s = t.schritte.emplace_back(naechster_schritt(f.schritt_daten, heute));
        // The pair holds all records of the tab first, then the urgent ones; records without a tab
        // are counted under the empty key.
        auto& zaehler = t.je_reiter[f.reiter];
        ++zaehler.first;
        if (s && s->jetzt) t.jetzt.push_back(f.platz);
        if (s && s->jetzt && s->dringend) {
            ++zaehler.second;
            ++t.dringend;
        }
    }
    // Only places that have a step were put into `jetzt`, so both steps can be dereferenced here.
    std::stable_sort(t.jetzt.begin(), t.jetzt.end(), [&](uint32_t x, uint32_t y) {
        return vergleiche_schritte(*t.schritte[x], fakten[x].sort.nr, *t.schritte[y], fakten[y].sort.nr);
    });
    t.heute = std::move(heute);
    return t;
}

// The facts point at the records themselves, so `bewerbungen` must outlive the result and not be
// reallocated. Address and size are noted so that a later call can tell whether they still fit.
// Without `wahl` no lists are made.
std::shared_ptr<const Bewerbungsfakten> leite_fakten_ab(const std::vector<json>& bewerbungen, const std::vector<json>& reiter,
                                                        std::string heute, const Wahl* wahl) {
    auto v = std::make_shared<Bewerbungsfakten>();
    v->daten = bewerbungen.data();
    v->anzahl = bewerbungen.size();
    v->fakten.reserve(bewerbungen.size());
    for (const auto& b : bewerbungen) {
        BewerbungFakten& f = v->fakten.emplace_back();
        f.b = &b;
        f.platz = uint32_t(v->fakten.size() - 1);
        f.id = lies_text(b, "id");
        f.status = lies_text(b, "status");
        f.art = lies_text(b, "art");
        f.reiter = reiter_von(b, reiter);
        f.bestaetigt = !bestaetigt(b).empty();
        f.ohne_rueckmeldung = ohne_rueckmeldung(b);
        f.suchtext = suchtext_von(b);
        f.sort = sort_daten(b);
        f.beitrag = beitrag(b);
        f.schritt_daten = schritt_daten(b);
    }
    // One finished order of places per sort key: choosing another sorting later only means
    // filtering another of these, with no new sort.
    for (size_t o = 0; o < BEWERBUNG_SORTIERUNGEN.size(); ++o) {
        auto& ordnung = v->ordnungen[o];
        for (const auto& f : v->fakten) ordnung.push_back(f.platz);
        sortiere_mit(ordnung, BEWERBUNG_SORTIERUNGEN[o].schluessel, [&](uint32_t i) -> const SortDaten& { return v->fakten[i].sort; });
    }
    // The day has to be in place before the lists, which keep pointers to v->tag and v->fakten.
    // `heute` is copied here because the lists still need it.
    v->tag = bewerbungstag(v->fakten, heute);
    if (wahl) {
        v->listen = leite_listen_ab(*v, v->tag, reiter, *wahl, std::move(heute));
        v->listen_fuer = *wahl;
    }
    return v;
}

// Returns the facts that came with the data when they belong to these records, otherwise its own.
// The version, the array's address and size, and the pointer to the supplied facts decide whether
// the last answer still holds.
const Bewerbungsfakten& fakten(const Datenbestand& d, BewerbungenVorrat& v, const std::string& heute) {
    const uint64_t stand = d.stand[abschnitt_nummer("bewerbungen")];
    if (!v.fakten || v.stand != stand || v.daten != d.bewerbungen.data() || v.anzahl != d.bewerbungen.size() ||
        (!v.eigene && v.fakten != d.bewerbungen_fakten.get())) {
        const Bewerbungsfakten* gelesen = d.bewerbungen_fakten.get();
        if (gehoert_zu(gelesen, d.bewerbungen)) {
            v.eigene.reset();
            v.fakten = gelesen;
        } else {
            // Records that came without (a section set in place): made here, once per version.
            v.eigene = leite_fakten_ab(d.bewerbungen, d.bewerbungen_reiter, heute);
            v.fakten = v.eigene.get();
        }
        v.stand = stand;
        v.daten = d.bewerbungen.data();
        v.anzahl = d.bewerbungen.size();
        // The separate day refers to places in the previous facts and must go with them.
        v.tag.reset();
    }
    // A new day since they were made: only the day's part is found again.
    if (v.fakten->tag.heute != heute && (!v.tag || v.tag->heute != heute)) v.tag = bewerbungstag(v.fakten->fakten, heute);
    return *v.fakten;
}

namespace {

bool im_reiter(const BewerbungFakten& f, std::string_view wahl) {
    return wahl == REITER_ALLE || (wahl == REITER_OHNE ? f.reiter.empty() : f.reiter == wahl);
}

Liste bewerbungen_von(const Fakten& f) {
    Liste l;
    l.reserve(f.size());
    for (const auto* x : f) l.push_back(x->b);
    return l;
}

// The order the key selects, "relevanz" for any key not in the table (as sortier_vor reads it).
size_t ordnung_fuer(std::string_view schluessel) {
    for (size_t o = 0; o < BEWERBUNG_SORTIERUNGEN.size(); ++o)
        if (BEWERBUNG_SORTIERUNGEN[o].schluessel == schluessel) return o;
    return 0;
}

}

// The tab, then type and search, narrow the records to the hits. The status filter applies only to
// `gezeigt`, so the counts per status and the pipeline stay complete whichever status is picked.
// The result points into `alle`, `tag` and `reiter`, which must outlive it.
Abgeleitet leite_listen_ab(const Bewerbungsfakten& alle, const Bewerbungstag& tag, const std::vector<json>& reiter, const Wahl& w,
                           std::string heute) {
    Abgeleitet a;
    a.heute = std::move(heute);
    a.wahl = effektive_wahl(w.reiter, reiter);
    for (const auto& t : reiter)
        if (a.wahl != REITER_ALLE && a.wahl != REITER_OHNE && lies_text(t, "id") == a.wahl) a.aktueller_reiter = &t;
    a.alle = &alle.fakten;
    a.tag = &tag;
    const std::string suche = text::klein(w.suche);
    std::vector<const Beitrag*> beitraege;
    for (const auto& f : alle.fakten) {
        if (!im_reiter(f, a.wahl)) continue;
        a.reiter_fakten.push_back(&f);
        beitraege.push_back(&f.beitrag);
        if (!passt_suche(w.art, suche, f.art, f.suchtext)) continue;
        a.treffer_fakten.push_back(&f);
        if (!ist_abgeschlossen(f.status)) ++a.aktive;
        for (size_t i = 0; i < BEWERBUNG_STATUS.size(); ++i) a.je_status[i] += f.status == BEWERBUNG_STATUS[i];
        a.bestaetigt += f.bestaetigt;
        a.ohne_rueckmeldung += f.ohne_rueckmeldung;
    }
    // `jetzt` is already sorted by step, so filtering keeps that order. Only the tab counts here,
    // not type or search.
    for (uint32_t i : a.tag->jetzt)
        if (im_reiter(alle.fakten[i], a.wahl)) a.reiter_schritte.push_back(&alle.fakten[i]);
    a.reiter_bewerbungen = bewerbungen_von(a.reiter_fakten);
    a.treffer = bewerbungen_von(a.treffer_fakten);
    a.kennzahlen = kennzahlen_aus(beitraege);
    // The hits in the chosen order: that order's places, filtered.
    std::vector<char> treffer(alle.fakten.size(), 0);
    for (const BewerbungFakten* f : a.treffer_fakten) treffer[f->platz] = 1;
    Fakten sortiert;
    // With hits at places 0 and 2 and a stored order of 2, 1, 0, this yields 2, 0: sorted without
    // comparing anything again.
    for (uint32_t i : alle.ordnungen[ordnung_fuer(w.sortierung)])
        if (treffer[i]) sortiert.push_back(&alle.fakten[i]);
    for (const BewerbungFakten* f : sortiert)
        if (passt_status(w.statusfilter, *f)) a.gezeigt.push_back(f->b);
    // `sortiert` is moved away here, so `gezeigt` must be filled before. Each column takes its
    // members from the sorted list and so keeps the chosen order.
    if (w.pipeline) {
        a.pipeline_liste = std::move(sortiert);
        a.pipeline_spalten = pipeline_spalten(a.treffer_fakten);
        for (auto status : a.pipeline_spalten) {
            Fakten& mitglieder = a.spalten_mitglieder.emplace_back();
            for (const BewerbungFakten* f : a.pipeline_liste)
                if (f->status == status) mitglieder.push_back(f);
        }
    }
    a.karten_reiter = a.wahl == REITER_ALLE;
    // reiter_chips reads the choice, the facts and the day from `a`, which therefore have to be
    // set by now.
    a.chips = reiter_chips(reiter, a);
    // Taken from all facts, so a search or type filter does not shorten this list of ids.
    if (a.wahl == REITER_OHNE)
        for (const auto& f : alle.fakten)
            if (f.reiter.empty()) a.ohne_reiter.push_back(f.id);
    return a;
}

namespace {

// Guards letzte_wahl; both functions below take it, and the reader gets a copy made while the lock
// is held.
std::mutex wahl_sperre;
Wahl letzte_wahl;

}

void merke_wahl(const Wahl& wahl) {
    std::lock_guard l(wahl_sperre);
    letzte_wahl = wahl;
}

Wahl gemerkte_wahl() {
    std::lock_guard l(wahl_sperre);
    return letzte_wahl;
}

// Called with the current day; the returned reference points into z.vorrat and its content changes
// with a later call. Lists are rebuilt when the version, the facts, the day or the choice differ,
// while a new selection alone only moves one pointer.
const Abgeleitet& leite_ab(const Datenbestand& d, BewerbungenZustand& z, std::string heute) {
    BewerbungenVorrat& v = z.vorrat;
    const Bewerbungsfakten& alle = fakten(d, v, heute);
    // The key takes its own copy of `heute`, which may be moved into the lists further down.
    BewerbungenVorrat::Schluessel schluessel{v.stand, &alle, heute, {z.reiter, z.suche, z.art, z.statusfilter, z.sortierung, z.pipeline}};
    if (v.gemerkt != schluessel.wahl) {
        merke_wahl(schluessel.wahl);
        v.gemerkt = schluessel.wahl;
    }
    if (v.gemacht_fuer != schluessel) {
        // The reader's lists when they are for this choice and day; otherwise made here.
        const bool ihr_tag = alle.tag.heute == heute;
        // Facts made here were derived without a choice and carry no lists, hence the test on
        // v.eigene.
        const bool vom_leser = !v.eigene && alle.listen_fuer == schluessel.wahl && ihr_tag;
        if (vom_leser) v.listen = alle.listen;
        else v.listen = leite_listen_ab(alle, ihr_tag ? alle.tag : *v.tag, d.bewerbungen_reiter, schluessel.wahl, std::move(heute));
        v.vom_leser = vom_leser;
        v.gemacht_fuer = std::move(schluessel);
        // Rebuilt lists know no selection yet; clearing this makes the block below look it up
        // again.
        v.ausgewaehlt_fuer.reset();
        v.listen.ausgewaehlt = nullptr;
    }
    // Searched among the tab's records rather than the hits, so a selected record stays open when
    // the search hides it. One from another tab gives null.
    if (v.ausgewaehlt_fuer != z.ausgewaehlt) {
        v.listen.ausgewaehlt = nullptr;
        if (z.ausgewaehlt)
            for (const auto* f : v.listen.reiter_fakten)
                if (f->id == *z.ausgewaehlt) v.listen.ausgewaehlt = f->b;
        v.ausgewaehlt_fuer = z.ausgewaehlt;
    }
    return v.listen;
}

// 36 percent of the width, held between 410 and 520: 1000 gives 410, 1300 gives 468, 1600 gives
// 520.
float detail_breite(float w) { return std::min(520.0f, std::max(410.0f, 0.36f * w)); }

// An appointment becomes the first five characters of the formatted date plus whatever follows the
// 'T'. Without a 'T' the time is empty and the trim removes the leftover space. Other kinds give a
// fixed word, and an unknown one gives "Geplant".
std::string formatiere_schritt(const NaechsterSchritt& s) {
    if (s.art == "termin") {
        std::string_view d = s.datum;
        auto t = d.find('T');
        std::string tag = format::datum(d.substr(0, t));
        tag = tag.size() >= 5 ? tag.substr(0, 5) : "";
        std::string zeit = t == std::string_view::npos ? "" : std::string(d.substr(t + 1));
        return std::string(text::getrimmt(tag + " " + zeit));
    }
    if (s.art == "zusage") return "Zusage";
    if (s.art == "ergebnis") return "Ergebnis";
    if (s.art == "rueckfrage") return "Rückfrage";
    if (s.art == "nachfassen") return "Nachfassen";
    if (s.art == "unzustellbar") return "Kam nicht an";
    return "Geplant";
}

// Order of the chips: all, the user's tabs as stored, then the one for records without a tab. That
// last one appears only when it counts something or is the current choice, so the active chip
// cannot vanish.
std::vector<Chip> reiter_chips(const std::vector<json>& tabs, const Abgeleitet& a) {
    std::vector<Chip> chips;
    chips.push_back({.schluessel = std::string(REITER_ALLE), .name = "Alle", .eigen = false});
    for (const auto& t : tabs) chips.push_back({lies_text(t, "id"), lies_text(t, "name")});
    Chip ohne{.schluessel = std::string(REITER_OHNE), .name = "Ohne Reiter", .eigen = false};
    // Counted once per day of the facts: their valid tab decides every chip they count for.
    static const std::map<std::string, std::pair<uint64_t, uint64_t>, std::less<>> keine;
    // Without a day the reference binds to the static empty map, and the tabs' counts keep their
    // defaults.
    const auto& je_reiter = a.tag ? a.tag->je_reiter : keine;
    const uint64_t dringend = a.tag ? a.tag->dringend : 0;
    for (auto& c : chips) {
        if (c.schluessel == REITER_ALLE) {
            c.anzahl = a.alle ? a.alle->size() : 0;
            c.dringend = dringend;
        } else if (auto it = je_reiter.find(c.schluessel); it != je_reiter.end()) {
            c.anzahl = it->second.first;
            c.dringend = it->second.second;
        }
    }
    if (auto it = je_reiter.find(""); it != je_reiter.end()) {
        ohne.anzahl = it->second.first;
        ohne.dringend = it->second.second;
    }
    if (ohne.anzahl > 0 || a.wahl == REITER_OHNE) chips.push_back(std::move(ohne));
    return chips;
}

// Asks the records directly and so needs no prepared facts, yet applies the same tab rule as
// leite_fakten_ab.
std::vector<std::string> ohne_reiter_ids(const Datenbestand& d) {
    std::vector<std::string> ids;
    for (const auto& b : d.bewerbungen)
        if (reiter_von(b, d.bewerbungen_reiter).empty()) ids.push_back(lies_text(b, "id"));
    return ids;
}

// `texte` holds the empty choice's label, then id and name in turn: two tabs give five strings,
// with pairs starting at 1 and 3. The options are built once `texte` is complete, so no later
// push_back can move the strings.
ReiterOptionen reiter_optionen(const std::vector<json>& tabs, std::string leer) {
    ReiterOptionen r;
    r.texte.reserve(tabs.size() * 2 + 1);
    r.texte.push_back(std::move(leer));
    for (const auto& t : tabs) {
        r.texte.push_back(lies_text(t, "id"));
        r.texte.push_back(lies_text(t, "name"));
    }
    r.optionen.push_back({"", r.texte[0]});
    for (size_t i = 1; i + 1 < r.texte.size(); i += 2) r.optionen.push_back({r.texte[i], r.texte[i + 1]});
    return r;
}

// Every field starts as an empty string so that its key exists; the defaults then overwrite some.
// An open tab supplies both the tab id and, through its name, the type.
BewerbungFormular neues_formular(const json* aktueller_reiter) {
    BewerbungFormular f;
    for (auto k : BEWERBUNG_FELDER) f.felder[std::string(k)] = "";
    f.felder["status"] = "Offen";
    f.felder["art"] = aktueller_reiter ? normalisiere_art(lies_text(*aktueller_reiter, "name")) : "Praktikum";
    f.felder["favorit"] = false;
    f.felder["reiter"] = aktueller_reiter ? lies_text(*aktueller_reiter, "id") : "";
    return f;
}

// All listed fields become text, the number included; speicher_daten turns that one back into a
// number.
BewerbungFormular bearbeiten_formular(const json& b) {
    BewerbungFormular f;
    f.id = lies_text(b, "id");
    for (auto k : BEWERBUNG_FELDER) f.felder[std::string(k)] = lies_text(b, k);
    f.felder["id"] = f.id;
    f.felder["favorit"] = ist_favorit(b);
    f.felder["reiter"] = lies_text(b, "reiter");
    return f;
}

// Returns a message only for a filled value that is not a date; empty is allowed.
std::optional<std::string> pruefe_datum(std::string_view schluessel, std::string_view t) {
    if (t.empty() || ist_datum(t)) return std::nullopt;
    return fuelle("„{}“ bitte als JJJJ-MM-TT eingeben", {schluessel});
}

// Gives the JSON to send or, for the first check that fails, the message. It works on a copy, so
// the form keeps what the user typed.
std::variant<json, std::string> speicher_daten(const BewerbungFormular& f, const std::vector<json>& tabs) {
    if (text::getrimmt(lies_text(f.felder, "firma")).empty()) return std::string("Die Firma fehlt");
    for (std::string_view k : {"gesendet", "antwort", "nachfassen"})
        if (auto fehler = pruefe_datum(k, lies_text(f.felder, k))) return *fehler;
    json d = f.felder;
    std::string reiter = lies_text(d, "reiter");
    // A tab that no longer exists, perhaps removed while the form was open, is saved as no tab.
    if (std::none_of(tabs.begin(), tabs.end(), [&](const json& t) { return lies_text(t, "id") == reiter; })) d["reiter"] = "";
    const std::string nr_text = lies_text(d, "nr");  // kept: the view below reads from it
    std::string_view nr = text::getrimmt(nr_text);
    // from_chars accepts a leading minus but no plus, so a plus is cut off first. "+-5" would then
    // read as -5, which is why it is noted beforehand and rejected.
    const bool plus_minus = nr.starts_with("+-");
    if (!nr.empty() && nr.front() == '+') nr.remove_prefix(1);
    int64_t zahl = 0;
    auto [ende, ec] = std::from_chars(nr.data(), nr.data() + nr.size(), zahl);
    // The whole text must be a number that fits: "+12" gives 12, while "12a", a lone "-" or an
    // overflow removes the key instead of sending text.
    bool gelesen = !nr.empty() && ec == std::errc() && ende == nr.data() + nr.size() && !(nr.front() == '-' && nr.size() == 1);
    if (gelesen && !plus_minus) d["nr"] = zahl;
    else d.erase("nr");
    if (f.id.empty()) d.erase("id");
    return d;
}

// Where the palette has no colour for a status, HELL picks between a light and a dark value; an
// unknown status gets the last pair.
stil::Farbe hol_status_farbe(std::string_view s) {
    bool hell = stil::HELL.load();
    if (s == "Offen") return stil::farben().warnung;
    if (s == "Zusage") return stil::farben().gut;
    if (s == "Absage") return stil::farben().fehler;
    if (s == "Gespräch") return hell ? stil::rgb(0x1F6FA8) : stil::rgb(0x5CB0E6);
    if (s == "Rückfrage") return hell ? stil::rgb(0x6C52D6) : stil::rgb(0xA591F2);
    return hell ? stil::rgb(0x5D656E) : stil::rgb(0x8A9198);
}

// Conversations and enquiries use the same colour pairs as their statuses in hol_status_farbe;
// change them together. Unknown kinds fall back to the quiet text colour.
stil::Farbe ereignis_farbe(std::string_view art) {
    bool hell = stil::HELL.load();
    if (art == "Status") return stil::farben().warnung;
    if (art == "Antwort") return stil::farben().gut;
    if (art == "Gespräch" || art == "Bestätigung") return hell ? stil::rgb(0x1F6FA8) : stil::rgb(0x5CB0E6);
    if (art == "Nachgefragt") return hell ? stil::rgb(0x6C52D6) : stil::rgb(0xA591F2);
    return stil::farben().text_leise;
}

}
