/*
 * Derives what the project pages show from the records, the change log and the token rows, and
 * holds the rules for filtering, sorting and building request bodies. One part depends on the
 * projects alone and is reused when only the change log moved; the activity part is built on its
 * hash table and parsed stamps. abgeleitet() compares section counters to choose between a
 * prepared result and one made on the spot, and geordnete_liste() filters its ready-made orders.
 * Most results are places in the record vector, so they hold only for the records they were
 * derived from.
 */
#include "seiten/projekte_regeln.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_set>


#include "api.h"
#include "datenbestand.h"
#include "format.h"
#include "kontext.h"
#include "modell.h"
#include "nebenlauf.h"
#include "seite.h"
#include "sprache.h"
#include "text.h"
#include "tokens.h"
#include "seiten/statistik_regeln.h"
#include "seiten/uebersicht.h"
#include "seiten/zeilen.h"

namespace seiten::projekte {

// ---------------------------------------------------------------- rules

namespace {

// A new id starts with an empty stamp; after that a stamp replaces the kept one only if it is
// later.
void biete_an(Aktivitaet& karte, std::string_view schluessel, std::string_view zeit) {
    auto [it, neu] = karte.try_emplace(schluessel);
    if (format::frueher(it->second, zeit)) it->second = zeit;
}

// IEEE 754 totalOrder as an integer key: larger key, larger number; -0 below +0, NaNs at the ends.
int64_t ordnungsschluessel(double x) {
    auto bits = std::bit_cast<int64_t>(x);
    // Flipping the 63 lower bits of a negative number turns its growing magnitude into a falling
    // key. For -0 only the sign bit is set, which becomes -1, just below the key 0 of +0.
    return bits < 0 ? bits ^ std::numeric_limits<int64_t>::max() : bits;
}

// The first place of each project id, for the change log's many lookups: open addressing over
// the records' places (Projektteil::tabelle), without a node per id.
constexpr uint32_t LEER = UINT32_MAX;

uint64_t platz_hash(std::string_view t) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (unsigned char c : t) h = (h ^ c) * 0x100000001b3ull;
    // The table mask uses only the low bits, and multiplying carries only upwards, so the high
    // half is folded down to take part.
    return h ^ (h >> 32);
}

std::optional<uint32_t> finde_platz(const std::vector<Projekt>& projekte, const std::vector<uint32_t>& tabelle,
                                    std::string_view id) {
    // The mask needs a table size that is a power of two, and the loop ends only at a match or an
    // empty slot. projektteil_plaetze() provides both; its hash, mask and step must stay the same
    // as here.
    const size_t maske = tabelle.size() - 1;
    for (size_t f = platz_hash(id) & maske; tabelle[f] != LEER; f = (f + 1) & maske)
        if (projekte[tabelle[f]].id == id) return tabelle[f];
    return std::nullopt;
}

// Every project's newest stamp (that of its id), by place, each change-log stamp parsed once;
// and the change-log entries of ids no project has. A long change log is read in pieces side by
// side: only the comparisons are left for this thread.
// Also, by entry, the first place of the project it names (LEER for none) and its row's key.
void finde_neueste(const std::vector<Projekt>& projekte, const std::vector<VerlaufEintrag>& verlauf,
                   const Projektteil& teil, std::vector<format::Zeitordnung>& neueste,
                   std::vector<const VerlaufEintrag*>& fremde, std::vector<uint32_t>& platz,
                   std::vector<uint64_t>& schluessel) {
    const size_t n = projekte.size();
    // Kept apart from LEER so that the second pass can tell an entry without a project from one
    // whose id no project has; only the latter goes into `fremde`.
    constexpr uint32_t OHNE = UINT32_MAX - 1;  // an entry without a project
    platz.assign(verlauf.size(), LEER);
    schluessel.assign(verlauf.size(), 0);
    std::vector<std::optional<format::Zeitordnung>> zeit(verlauf.size());
    // Each piece writes only the elements of its own range and merely reads the records and the
    // table, so the pieces need no lock. The vectors get their full size beforehand and do not
    // move.
    auto lies = [&](size_t anfang, size_t ende, size_t) {
        for (size_t j = anfang; j < ende; ++j) {
            const auto& v = verlauf[j];
            schluessel[j] = zeilen::schluessel({v.id});
            if (!v.projekt) {
                platz[j] = OHNE;
                continue;
            }
            platz[j] = finde_platz(projekte, teil.tabelle, *v.projekt).value_or(LEER);
            if (platz[j] != LEER) zeit[j].emplace(v.zeit);
        }
    };
    nebenlauf::je_stueck(verlauf.size(), nebenlauf::stuecke_fuer(verlauf.size()), lies);
    std::vector<std::optional<format::Zeitordnung>> beste(n);
    // Stamps that order equal are the same text: the order they are offered in does not matter.
    auto biete = [&](size_t p, const format::Zeitordnung& z) {
        if (!beste[p] || *beste[p] < z) beste[p] = z;
    };
    fremde.clear();
    // The pointers in `fremde` lead into `verlauf`, which must stay unchanged until they have been
    // used.
    for (size_t j = 0; j < verlauf.size(); ++j) {
        if (platz[j] == LEER) fremde.push_back(&verlauf[j]);
        else if (platz[j] != OHNE) biete(platz[j], *zeit[j]);
    }
    // Each project offers its own stamp to the first place of its id. If places 2 and 5 share an
    // id, both offer to place 2, and both read the result from there.
    for (size_t i = 0; i < n; ++i) biete(teil.erster[i], teil.eigene_zeit[i]);
    neueste.clear();
    neueste.reserve(n);
    // The dereference holds because the loop above has given every first place at least one stamp,
    // even with an empty change log.
    for (size_t i = 0; i < n; ++i) neueste.push_back(*beste[teil.erster[i]]);
    // Only entries of a project keep a place.
    for (uint32_t& p : platz)
        if (p == OHNE) p = LEER;
}

// Each project's entries newest first, grouped by its first place (a counting sort).
void verlauf_je_projekt(size_t n, const std::vector<uint32_t>& platz, Vorberechnet& v) {
    // Counts are stored one place further on, so that summing turns them into starts. With two
    // projects and `platz` {1, LEER, 0, 1} the starts become {0, 1, 3} and the places {2, 3, 0}:
    // entry 2 belongs to project 0, entries 3 and 0 to project 1. A later project with a repeated
    // id gets an empty range.
    v.verlauf_anfang.assign(n + 1, 0);
    for (uint32_t p : platz)
        if (p != LEER) ++v.verlauf_anfang[p + 1];
    for (size_t i = 0; i < n; ++i) v.verlauf_anfang[i + 1] += v.verlauf_anfang[i];
    v.verlauf_plaetze.resize(v.verlauf_anfang[n]);
    // One write cursor per project; the last element is dropped because it is the overall end and
    // not a start.
    std::vector<uint32_t> frei(v.verlauf_anfang.begin(), v.verlauf_anfang.end() - 1);
    // Walking backwards puts later entries first within each group, which is newest first as long
    // as the log is appended to.
    for (size_t j = platz.size(); j-- > 0;)
        if (platz[j] != LEER) v.verlauf_plaetze[frei[platz[j]]++] = static_cast<uint32_t>(j);
}

// The stamps by id: each project's, and the newest of each id only the change log names.
Aktivitaet karte_aus(const std::vector<Projekt>& projekte, const Projektteil& teil,
                     const std::vector<format::Zeitordnung>& neueste, const std::vector<const VerlaufEintrag*>& fremde) {
    Aktivitaet karte;
    karte.reserve(projekte.size() + fremde.size());
    // An id that no project has can occur several times in the log, so its stamps have to compete
    // in biete_an().
    for (const VerlaufEintrag* v : fremde) biete_an(karte, *v->projekt, v->zeit);
    // Repeated ids share one stamp, so the first place speaks for all of them. Ids from the loop
    // above cannot collide, since no project has them.
    for (size_t i = 0; i < projekte.size(); ++i)
        if (teil.erster[i] == i) karte.emplace(projekte[i].id, neueste[i].text);
    return karte;
}

// Needs only the table, the first places and the parsed stamps of `teil`, all filled by
// projektteil_plaetze(). The places and row keys found on the way are dropped.
Aktivitaet sammle(const std::vector<Projekt>& projekte, const std::vector<VerlaufEintrag>& verlauf,
                  const Projektteil& teil) {
    std::vector<format::Zeitordnung> neueste;
    std::vector<const VerlaufEintrag*> fremde;
    std::vector<uint32_t> platz;
    std::vector<uint64_t> schluessel;
    finde_neueste(projekte, verlauf, teil, neueste, fremde, platz, schluessel);
    return karte_aus(projekte, teil, neueste, fremde);
}

// A place and its stamp (none: no activity known).
struct Zeitschluessel {
    // Points into a vector of the caller, which must not grow or move while the keys are in use.
    const format::Zeitordnung* zeit;
    uint32_t platz;
};

// Newest first, places without a stamp last, equal stamps in their order. The instants are
// compared first; the texts only inside a run of equal instants that holds different texts, so
// the common case never touches the texts.
void neueste_zuerst(std::vector<Zeitschluessel>& liste) {
    // Two missing stamps count as equal, and so do two stamps whose instant could not be read,
    // because two empty optionals compare equal.
    auto gleicher_zeitpunkt = [](const Zeitschluessel& a, const Zeitschluessel& b) {
        if (!a.zeit || !b.zeit) return !a.zeit && !b.zeit;
        return a.zeit->zeit == b.zeit->zeit;
    };
    // Three groups come out: stamps with an instant, newest first, then stamps without a readable
    // instant, then places without a stamp.
    std::stable_sort(liste.begin(), liste.end(), [](const Zeitschluessel& a, const Zeitschluessel& b) {
        if (!a.zeit || !b.zeit) return a.zeit && !b.zeit;
        const auto &x = a.zeit->zeit, &y = b.zeit->zeit;
        if (x.has_value() != y.has_value()) return x.has_value();
        return x && *y < *x;
    });
    for (auto anfang = liste.begin(); anfang != liste.end();) {
        auto ende = anfang + 1;
        bool verschieden = false;
        // Members of a run either all have a stamp or all lack one, so `ende->zeit` may be read
        // whenever `anfang->zeit` is set.
        for (; ende != liste.end() && gleicher_zeitpunkt(*anfang, *ende); ++ende)
            verschieden = verschieden || (anfang->zeit && ende->zeit->text != anfang->zeit->text);
        if (verschieden)
            std::stable_sort(anfang, ende, [](const Zeitschluessel& a, const Zeitschluessel& b) {
                // The greater text comes first; equal texts keep their order because this sort is
                // stable too.
                return b.zeit->text < a.zeit->text;
            });
        anfang = ende;
    }
}

}

// Fills only the place half of the project part; names, tags and counts are not needed for the
// stamps and are not derived.
Aktivitaet letzte_aktivitaet(const std::vector<Projekt>& projekte, const std::vector<VerlaufEintrag>& verlauf) {
    Projektteil teil;
    projektteil_plaetze(projekte, teil);
    return sammle(projekte, verlauf, teil);
}

Aktivitaet letzte_aktivitaet(const Datenbestand& daten) { return letzte_aktivitaet(daten.projekte, daten.verlauf); }

// An unknown key is shown as it is. The result is then a view of the argument and lives no longer
// than the argument's text.
std::string_view status_name(std::string_view status) {
    for (const auto& w : STATUS_AUSWAHL)
        if (w.schluessel == status) return w.name;
    return status;
}

std::string_view prioritaet_name(std::string_view prioritaet) {
    for (const auto& w : PRIORITAET_AUSWAHL)
        if (w.schluessel == prioritaet) return w.name;
    return prioritaet;
}

stil::Farbe status_farbe(std::string_view status) {
    // Read once, so that one call uses a single theme; a status matched by none of the cases below
    // gets the grey.
    bool hell = stil::HELL.load();
    if (status == "läuft") return stil::rgb(hell ? 0x1A7F52 : 0x4CC38A);
    if (status == "wartet") return stil::rgb(hell ? 0x6C52D6 : 0xA591F2);
    if (status == "fertig") return stil::rgb(hell ? 0x1F6FA8 : 0x5CB0E6);
    if (status == "pausiert") return stil::rgb(hell ? 0x8F5500 : 0xFFB224);
    return stil::rgb(hell ? 0x5D656E : 0x8A9198);
}

// Unknown values share the last rank with the lowest priority. geordnete_liste() uses the place in
// PRIORITAET_AUSWAHL, capped at 2, as the same rank, so that list has to begin with "hoch" and
// "mittel".
int prioritaet_rang(std::string_view prioritaet) {
    if (prioritaet == "hoch") return 0;
    if (prioritaet == "mittel") return 1;
    return 2;
}

std::vector<std::string> alle_tags(const std::vector<Projekt>& projekte) {
    // Few tags, given many times: each is kept once before the sort.
    std::unordered_set<std::string_view> gesehen;
    // Set and list hold views into the records; text is copied only for the result, once per
    // distinct tag.
    std::vector<std::string_view> tags;
    for (const auto& p : projekte)
        for (const auto& t : p.tags)
            if (gesehen.insert(t).second) tags.push_back(t);
    // Sorted by bytes, so capitals come before small letters and umlauts after the plain alphabet.
    std::sort(tags.begin(), tags.end());
    return {tags.begin(), tags.end()};
}

// The space between the fields keeps a search word from matching across them: "Web" followed by
// "Shop" gives "web shop", which "bsh" does not find.
std::string suchtext(const Projekt& p) {
    std::string heuhaufen = p.name + ' ' + p.beschreibung + ' ' + p.naechster + ' ';
    for (size_t i = 0; i < p.tags.size(); ++i) {
        if (i) heuhaufen += ' ';
        heuhaufen += p.tags[i];
    }
    return text::klein(heuhaufen);
}

// The filters are combined with "and", and an empty one lets everything through. The search text
// must already be in lower case. It is tried last because it builds a new string per project;
// geordnete_liste() repeats these rules on derived data, so both must change together.
bool passt_zum_filter(const Projekt& p, const ProjekteZustand& z, std::string_view suche_klein) {
    if (!z.archivierte && p.archiviert) return false;
    if (!z.f_status.empty() && z.f_status != p.status) return false;
    if (!z.f_prio.empty() && z.f_prio != p.prioritaet) return false;
    if (!z.f_tag.empty() && std::find(p.tags.begin(), p.tags.end(), z.f_tag) == p.tags.end()) return false;
    return suche_klein.empty() || suchtext(p).find(suche_klein) != std::string::npos;
}

// Keeps the order of the records. The pointers lead into `projekte` and end with any change that
// moves its elements.
std::vector<const Projekt*> gefiltert(const std::vector<Projekt>& projekte, const ProjekteZustand& z) {
    std::string suche_klein = text::klein(z.suche);
    std::vector<const Projekt*> liste;
    liste.reserve(projekte.size());
    for (const auto& p : projekte)
        if (passt_zum_filter(p, z, suche_klein)) liste.push_back(&p);
    return liste;
}

// Each case sorts stably, so projects that compare equal stay in the order in which the list came
// in.
void sortiere(std::vector<const Projekt*>& liste, Sortierung sortierung, const Aktivitaet& aktivitaet) {
    switch (sortierung) {
    case Sortierung::LetzteAktivitaet: {
        // One map lookup and one parse per project, not two per comparison.
        std::vector<std::optional<format::Zeitordnung>> zeiten;
        std::vector<Zeitschluessel> schluessel;
        zeiten.reserve(liste.size());
        schluessel.reserve(liste.size());
        for (auto* p : liste) {
            auto it = aktivitaet.find(p->id);
            zeiten.push_back(it == aktivitaet.end() ? std::nullopt : std::optional(format::Zeitordnung(it->second)));
        }
        // Pointers are taken only now that `zeiten` is complete, so no later growth can move what
        // they point at.
        for (size_t i = 0; i < liste.size(); ++i)
            schluessel.push_back({zeiten[i] ? &*zeiten[i] : nullptr, uint32_t(i)});
        neueste_zuerst(schluessel);
        // The places refer to the old order, which the loop below would overwrite while still
        // reading from it.
        std::vector<const Projekt*> alt = liste;
        for (size_t i = 0; i < liste.size(); ++i) liste[i] = alt[schluessel[i].platz];
        break;
    }
    case Sortierung::Name: {
        // Lower-case every name once, not once per comparison.
        std::vector<std::pair<std::string, const Projekt*>> schluessel;
        schluessel.reserve(liste.size());
        for (auto* p : liste) schluessel.emplace_back(text::klein(p->name), p);
        std::stable_sort(schluessel.begin(), schluessel.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < liste.size(); ++i) liste[i] = schluessel[i].second;
        break;
    }
    // Compares integer keys instead of the numbers: with a NaN among them, a plain comparison of
    // doubles would not be the strict weak order that sorting requires.
    case Sortierung::Fortschritt:
        std::stable_sort(liste.begin(), liste.end(), [](const Projekt* a, const Projekt* b) {
            return ordnungsschluessel(a->fortschritt) > ordnungsschluessel(b->fortschritt);
        });
        break;
    case Sortierung::Prioritaet:
        std::stable_sort(liste.begin(), liste.end(), [](const Projekt* a, const Projekt* b) {
            return prioritaet_rang(a->prioritaet) < prioritaet_rang(b->prioritaet);
        });
        break;
    }
}

std::unordered_map<std::string, double> token_summen(const std::vector<TokenZeile>& zeilen) {
    std::unordered_map<std::string, double> summen;
    // The four kinds weigh the same: 100 input, 20 output, 5 cache-write and 300 cache-read tokens
    // add 425.
    for (const auto& z : zeilen) summen[z.projekt] += z.input + z.output + z.cache_schreiben + z.cache_lesen;
    return summen;
}

// An object with the key "fehler" gives null, so callers must be ready for a missing derivation
// and not just an empty one.
std::shared_ptr<const Tokenableitung> leite_tokens_ab(const nlohmann::json& tokens) {
    if (tokens.is_object() && tokens.contains("fehler")) return nullptr;
    auto t = std::make_shared<Tokenableitung>();
    // The rows have to be read first, since the sums and the daily totals are made from them; the
    // sessions come from the JSON itself.
    t->zeilen = tokens::lies_zeilen(tokens);
    t->summen = token_summen(t->zeilen);
    t->projekte.reserve(t->summen.size());
    // Takes the order of the hash map, which is unspecified; whoever shows these ids has to sort
    // them.
    for (const auto& [projekt, _] : t->summen) t->projekte.push_back(projekt);
    t->pro_ki = token_summen_pro_projekt(t->zeilen);
    t->tage = tokens::tagessummen(t->zeilen);
    t->sitzungen = std::make_shared<const statistik::Tageswerte>(statistik::sitzungen_pro_tag(tokens));
    return t;
}

namespace {

// A fast 64-bit content hash: eight bytes per step, each step mixed by a multiply. It only has to
// tell two states of the same section apart, not resist an attacker.
struct Mischer {
    uint64_t h = 0x243F6A8885A308D3ull;
    void mische(uint64_t v) {
        // Each step works on the previous state, so the order of the values counts as well as the
        // values.
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    void text(std::string_view t) {
        // The length goes in first and marks the borders between texts: "ab" and "c" differ from
        // "a" and "bc", and the zero padding of a short rest cannot pass for real zero bytes.
        mische(t.size());
        size_t i = 0;
        for (; i + 8 <= t.size(); i += 8) {
            uint64_t w;
            // Copied rather than cast, because the text need not be aligned for a 64-bit read.
            // Eleven bytes make one full word and a rest of three.
            std::memcpy(&w, t.data() + i, 8);
            mische(w);
        }
        uint64_t rest = 0;
        std::memcpy(&rest, t.data() + i, t.size() - i);
        mische(rest);
    }
};

}

// `namen_klein` must run parallel to `projekte`, as it is indexed by the same places. Archived
// projects are left out.
std::vector<uint32_t> nach_namen(const std::vector<Projekt>& projekte, const std::vector<std::string>& namen_klein) {
    std::vector<uint32_t> aus;
    for (uint32_t i = 0; i < projekte.size(); ++i)
        if (!projekte[i].archiviert) aus.push_back(i);
    std::stable_sort(aus.begin(), aus.end(), [&](uint32_t a, uint32_t b) { return namen_klein[a] < namen_klein[b]; });
    return aus;
}

// `teil` must come from the same `projekte`. The jobs and this thread write different members of
// `v`, which is why they need no lock.
void vorberechne_aktivitaet(const std::vector<Projekt>& projekte, const std::vector<VerlaufEintrag>& verlauf,
                            const Projektteil& teil, Vorberechnet& v) {
    std::vector<format::Zeitordnung> neueste;
    std::vector<const VerlaufEintrag*> fremde;
    std::vector<uint32_t> platz;
    nebenlauf::Lauf grundlage = nebenlauf::starte([&] { v.statistik = statistik::grundlage_verlauf(projekte, verlauf); });
    // Has to finish before the next job starts, because that job and the orders below read the
    // stamps and places found here.
    finde_neueste(projekte, verlauf, teil, neueste, fremde, platz, v.verlauf_schluessel);
    // The map by id beside the orders, which need only the stamps by place.
    nebenlauf::Lauf karte = nebenlauf::starte([&] {
        v.aktivitaet = karte_aus(projekte, teil, neueste, fremde);
        verlauf_je_projekt(projekte.size(), platz, v);
    });
    std::vector<Zeitschluessel> reihe;
    reihe.reserve(projekte.size());
    for (size_t i = 0; i < projekte.size(); ++i) reihe.push_back({&neueste[i], uint32_t(i)});
    neueste_zuerst(reihe);
    v.nach_aktivitaet.clear();
    v.nach_aktivitaet.reserve(reihe.size());
    for (const auto& r : reihe) v.nach_aktivitaet.push_back(r.platz);
    // Each project's stamp is its id's entry in `aktivitaet`: read by place, not looked up.
    std::vector<std::string_view> zeiten;
    zeiten.reserve(projekte.size());
    for (const auto& z : neueste) zeiten.push_back(z.text);
    v.gerade_dran.clear();
    // The pointers are turned into places by subtraction, which requires them to lead into
    // `projekte` itself and not into a copy.
    for (const Projekt* p : uebersicht::gerade_dran(projekte, zeiten, 3))
        v.gerade_dran.push_back(static_cast<uint32_t>(p - projekte.data()));
    // Both jobs hold references to locals and parameters of this function, so it may not return
    // before they are done.
    nebenlauf::warte(karte);
    nebenlauf::warte(grundlage);
}

// The two jobs and this thread fill separate members of `t`. A new member belongs to exactly one
// of them, and none may read what another is still writing.
void projektteil_namen(const std::vector<Projekt>& projekte, Projektteil& t) {
    nebenlauf::Lauf grundlage = nebenlauf::starte([&] { t.statistik = statistik::grundlage_projekte(projekte); });
    // Two halves of about the same work, side by side.
    nebenlauf::Lauf verzeichnis = nebenlauf::starte([&] {
        t.position.clear();
        t.position.reserve(projekte.size());
        // try_emplace leaves an existing entry alone, so a repeated id keeps its first place, in
        // line with `erster`.
        for (size_t i = 0; i < projekte.size(); ++i) t.position.try_emplace(projekte[i].id, i);
        t.tags = alle_tags(projekte);
        t.zahlen = {};
        t.merkmale.assign(projekte.size(), {});
        // Open tasks lie end to end, with one start per project and a closing end. If the first of
        // three projects has tasks 0 and 2 open, the second none and the third task 1, the tasks
        // are {0, 2, 1} and the starts {0, 2, 2, 3}.
        t.offene_anfang.assign(1, 0);
        t.offene_anfang.reserve(projekte.size() + 1);
        t.offene_aufgaben.clear();
        for (size_t i = 0; i < projekte.size(); ++i) {
            const Projekt& p = projekte[i];
            for (uint32_t a = 0; a < p.aufgaben.size(); ++a)
                if (!p.aufgaben[a].fertig) t.offene_aufgaben.push_back(a);
            t.offene_anfang.push_back(static_cast<uint32_t>(t.offene_aufgaben.size()));
            Projektteil::Merkmale& m = t.merkmale[i];
            // The start of the next project was appended just above, so the difference is this
            // project's count.
            m.offen = t.offene_anfang[i + 1] - t.offene_anfang[i];
            m.archiviert = p.archiviert;
            // A status that is none of the choices leaves `spalte` at its default; the priority
            // loop below does the same with `prio`.
            for (uint8_t s = 0; s < STATUS_AUSWAHL.size(); ++s)
                if (p.status == STATUS_AUSWAHL[s].schluessel) m.spalte = s;
            for (uint8_t r = 0; r < PRIORITAET_AUSWAHL.size(); ++r)
                if (p.prioritaet == PRIORITAET_AUSWAHL[r].schluessel) m.prio = r;
            // Archived projects keep their traits and task lists, because the list can show them,
            // but they do not count in the totals.
            if (p.archiviert) continue;
            ++t.zahlen.aktive;
            t.zahlen.offene += m.offen;
            t.zahlen.mit_offenen += m.offen > 0 ? 1 : 0;
            t.zahlen.laufende += p.status == "läuft" ? 1 : 0;
        }
        // Archived projects are included as well: geordnete_liste() filters this order and must be
        // able to find them.
        t.nach_fortschritt.resize(projekte.size());
        for (uint32_t i = 0; i < projekte.size(); ++i) t.nach_fortschritt[i] = i;
        std::stable_sort(t.nach_fortschritt.begin(), t.nach_fortschritt.end(), [&](uint32_t a, uint32_t b) {
            return ordnungsschluessel(projekte[a].fortschritt) > ordnungsschluessel(projekte[b].fortschritt);
        });
    });
    // Lower-casing is most of the work here: in pieces side by side.
    t.namen_klein.assign(projekte.size(), {});
    t.suchtext.assign(projekte.size(), {});
    // Both vectors already have their full size, so each piece can write its own elements without
    // moving those of another.
    nebenlauf::je_stueck(projekte.size(), nebenlauf::stuecke_fuer(projekte.size()), [&](size_t anfang, size_t ende, size_t) {
        for (size_t i = anfang; i < ende; ++i) {
            t.namen_klein[i] = text::klein(projekte[i].name);
            t.suchtext[i] = suchtext(projekte[i]);
        }
    });
    // The extra byte per name is for the line break appended to each.
    size_t bytes = 0;
    for (const std::string& n : t.namen_klein) bytes += n.size() + 1;
    t.namen_am_stueck.clear();
    t.namen_am_stueck.reserve(bytes);
    // The names "ab" and "c" become "ab\nc\n" with the starts {0, 3, 5}, so a name ends one byte
    // before the next start. The line break keeps a search text without one from matching across
    // two names.
    t.namen_anfang.assign(1, 0);
    t.namen_anfang.reserve(projekte.size() + 1);
    for (const std::string& n : t.namen_klein) {
        t.namen_am_stueck += n;
        t.namen_am_stueck += '\n';
        t.namen_anfang.push_back(uint32_t(t.namen_am_stueck.size()));
    }
    // Needs the finished lower-case names, so it must stay behind the parallel loop. Equal names
    // keep the order of the records.
    t.alle_nach_name.resize(projekte.size());
    for (uint32_t i = 0; i < projekte.size(); ++i) t.alle_nach_name[i] = i;
    std::stable_sort(t.alle_nach_name.begin(), t.alle_nach_name.end(),
                     [&](uint32_t a, uint32_t b) { return t.namen_klein[a] < t.namen_klein[b]; });
    // Picked from the sorted order, which spares a second sort.
    t.nach_name.clear();
    for (uint32_t i : t.alle_nach_name)
        if (!projekte[i].archiviert) t.nach_name.push_back(i);
    nebenlauf::warte(verzeichnis);
    nebenlauf::warte(grundlage);
}

void projektteil_plaetze(const std::vector<Projekt>& projekte, Projektteil& t) {
    // The stamps are parsed in pieces beside the table.
    t.eigene_zeit.assign(projekte.size(), format::Zeitordnung(""));
    auto lies = [&](size_t anfang, size_t ende, size_t) {
        for (size_t i = anfang; i < ende; ++i) t.eigene_zeit[i] = format::Zeitordnung(projekte[i].aktualisiert);
    };
    nebenlauf::Lauf zeiten =
        nebenlauf::starte([&] { nebenlauf::je_stueck(projekte.size(), nebenlauf::stuecke_fuer(projekte.size()), lies); });
    // The size is a power of two for the mask and leaves at least half of the slots empty, so that
    // each probe ends: 20 projects give 16, 32, then 64.
    size_t n = 16;
    while (n < 2 * projekte.size()) n *= 2;
    t.tabelle.assign(n, LEER);
    t.erster.resize(projekte.size());
    for (size_t i = 0; i < projekte.size(); ++i) {
        size_t f = platz_hash(projekte[i].id) & (n - 1);
        while (t.tabelle[f] != LEER && projekte[t.tabelle[f]].id != projekte[i].id) f = (f + 1) & (n - 1);
        // Only the first project with an id enters the table, and later ones point back to it: the
        // ids a, b, a give `erster` {0, 1, 0}.
        if (t.tabelle[f] == LEER) t.tabelle[f] = uint32_t(i);
        t.erster[i] = t.tabelle[f];
    }
    // The job uses `lies` and `t` by reference, and callers read `eigene_zeit` as soon as this
    // returns.
    nebenlauf::warte(zeiten);
}

// The two halves fill different members side by side. The part is handed out as const only after
// both are complete.
std::shared_ptr<const Projektteil> vorberechne_projektteil(const std::vector<Projekt>& projekte) {
    auto t = std::make_shared<Projektteil>();
    nebenlauf::Lauf namen = nebenlauf::starte([&] { projektteil_namen(projekte, *t); });
    projektteil_plaetze(projekte, *t);
    nebenlauf::warte(namen);
    return t;
}

std::shared_ptr<const Vorberechnet> vorberechne(const std::vector<Projekt>& projekte,
                                                const std::vector<VerlaufEintrag>& verlauf,
                                                std::shared_ptr<const Projektteil> teil) {
    auto v = std::make_shared<Vorberechnet>();
    // A part passed in must have been made from these same projects; null means it is derived
    // here.
    if (!teil) teil = vorberechne_projektteil(projekte);
    vorberechne_aktivitaet(projekte, verlauf, *teil, *v);
    // Moved only after its last use above. The result shares ownership, so the part can serve
    // several derivations.
    v->projekte = std::move(teil);
    return v;
}

// One static cache without a lock serves all calls, so they must not overlap between threads. The
// returned reference stays the same, but its contents change with the next call that sees a new
// counter.
const Abgeleitet& abgeleitet(const Datenbestand& d) {
    static Abgeleitet a;
    uint64_t sp = d.stand[abschnitt_nummer("projekte")], sv = d.stand[abschnitt_nummer("verlauf")];
    uint64_t st = d.tokens_stand;
    if (a.gueltig && sp == a.projekte && sv == a.verlauf && st == a.tokens) return a;
    if (!a.gueltig || sp != a.projekte || sv != a.verlauf) {
        // The prepared result is taken only if it was made from exactly the present state of both
        // sections; `basis` then points at something `d` owns.
        if (d.vorberechnet && d.vorberechnet_projekte == sp && d.vorberechnet_verlauf == sv) {
            a.eigen.reset();
            a.basis = d.vorberechnet.get();
        } else {
            // Records changed in place: derive them here, the projects' part again only if they changed.
            a.eigen = vorberechne(d.projekte, d.verlauf,
                                  d.vorberechnet && d.vorberechnet_projekte == sp ? d.vorberechnet->projekte : nullptr);
            a.basis = a.eigen.get();
        }
    }
    // Tokens have a counter of their own, so new token data leaves the project part untouched and
    // the other way round.
    if (!a.gueltig || st != a.tokens) {
        a.token_eigen.reset();
        if (d.token_ableitung && d.token_ableitung_stand == st) {
            a.token = d.token_ableitung.get();
        } else {
            // Token data set without its rows (only tests do so): read them here.
            a.token_eigen = d.tokens ? leite_tokens_ab(*d.tokens) : nullptr;
            // May be null, either without token data or when leite_tokens_ab() finds an error in
            // it.
            a.token = a.token_eigen.get();
        }
    }
    // The counters are noted only after the work, so a derivation that throws is tried again on
    // the next call.
    a.projekte = sp;
    a.verlauf = sv;
    a.tokens = st;
    a.gueltig = true;
    return a;
}

namespace {

// A filter key's place among the choices: -2 for no filter, -1 for a key not among them (compared
// in the records).
int wahlplatz(std::span<const Wahl> wahl, std::string_view schluessel) {
    if (schluessel.empty()) return -2;
    for (size_t i = 0; i < wahl.size(); ++i)
        if (wahl[i].schluessel == schluessel) return int(i);
    return -1;
}

}

// Returns the list kept in `z` as long as a hash over both section counters, the filters and the
// sorting stays the same. Whatever else comes to influence the list must be mixed into that hash
// too, or an old list would be returned.
const std::vector<uint32_t>& geordnete_liste(const Datenbestand& d, ProjekteZustand& z, const Abgeleitet& a) {
    Mischer m;
    m.mische(a.projekte);
    m.mische(a.verlauf);
    for (std::string_view t : {std::string_view(z.suche), std::string_view(z.f_status), std::string_view(z.f_prio), std::string_view(z.f_tag)})
        m.text(t);
    m.mische(z.archivierte ? 17 : 19);
    m.mische(static_cast<uint64_t>(z.sortierung));
    ListenStand& c = z.listenstand;
    if (c.gueltig && c.schluessel == m.h) return c.positionen;
    const Projektteil& t = *a.basis->projekte;
    const std::vector<Projekt>& projekte = d.projekte;
    c.positionen.clear();
    for (auto& s : c.spalten) s.clear();
    c.schluessel = m.h;
    c.gueltig = true;
    // Traits and records have to match place by place. If their counts differ, the list is empty
    // and stays so until the key changes.
    if (t.merkmale.size() != projekte.size()) return c.positionen;
    const std::string suche_klein = text::klein(z.suche);
    // Looked up once, so that per project a small number is compared instead of a text.
    const int status = wahlplatz(STATUS_AUSWAHL, z.f_status), prio = wahlplatz(PRIORITAET_AUSWAHL, z.f_prio);
    // passt_zum_filter over what was derived: the records are read only for a tag filter and for
    // keys that are none of the choices.
    auto passt = [&](uint32_t i) {
        const Projektteil::Merkmale& mk = t.merkmale[i];
        if (!z.archivierte && mk.archiviert) return false;
        // A filter among the choices compares places, an unknown one (-1) compares the text in the
        // record, and no filter (-2) rejects nothing.
        if (status >= 0 ? mk.spalte != status : status == -1 && projekte[i].status != z.f_status) return false;
        if (prio >= 0 ? mk.prio != prio : prio == -1 && projekte[i].prioritaet != z.f_prio) return false;
        if (!z.f_tag.empty()) {
            const auto& tags = projekte[i].tags;
            if (std::find(tags.begin(), tags.end(), z.f_tag) == tags.end()) return false;
        }
        return suche_klein.empty() || t.suchtext[i].find(suche_klein) != std::string::npos;
    };
    // The given order is already sorted, and filtering keeps it, so no sort is needed per filter
    // change.
    auto nimm = [&](const std::vector<uint32_t>& reihe) {
        for (uint32_t i : reihe)
            if (passt(i)) c.positionen.push_back(i);
    };
    switch (z.sortierung) {
    case Sortierung::LetzteAktivitaet: nimm(a.basis->nach_aktivitaet); break;
    case Sortierung::Name: nimm(t.alle_nach_name); break;
    case Sortierung::Fortschritt: nimm(t.nach_fortschritt); break;
    case Sortierung::Prioritaet:
        // Stable by rank: "hoch", "mittel", then every other value.
        for (uint8_t rang = 0; rang < 3; ++rang)
            for (uint32_t i = 0; i < projekte.size(); ++i)
                if (std::min<uint8_t>(t.merkmale[i].prio, 2) == rang && passt(i)) c.positionen.push_back(i);
        break;
    }
    // Dealt out in list order, so each board column is sorted like the list. A project whose
    // status has no column is in the list only.
    for (uint32_t i : c.positionen)
        if (t.merkmale[i].spalte < c.spalten.size()) c.spalten[t.merkmale[i].spalte].push_back(i);
    return c.positionen;
}

// An empty view stands for an id without any known activity.
std::string_view aktivitaet_von(const Aktivitaet& a, const Projekt& p) {
    auto it = a.find(p.id);
    return it == a.end() ? std::string_view{} : it->second;
}

// Bounds and id are checked again before the place is used, so a place that does not fit the
// present records gives null and not another project. The pointer leads into `d.projekte`.
const Projekt* finde_projekt(const Datenbestand& d, std::string_view id) {
    const Abgeleitet& a = abgeleitet(d);
    const auto& position = a.basis->projekte->position;
    auto it = position.find(id);
    if (it == position.end() || it->second >= d.projekte.size() || d.projekte[it->second].id != id) return nullptr;
    return &d.projekte[it->second];
}

unsigned offene_aufgaben(const Projekt& p) {
    unsigned n = 0;
    for (const auto& a : p.aufgaben) n += a.fertig ? 0 : 1;
    return n;
}

unsigned karten_spalten(float breite) {
    if (!(breite >= 330.0f)) return 1;  // NaN, negative and narrow widths alike
    // A width of 1000 gives floor(3.03) = 3 columns. The cap comes before the cast because
    // converting an infinite or too large float to an integer is undefined.
    float n = std::floor(breite / 330.0f);
    return n > 64.0f ? 64u : static_cast<unsigned>(n);
}

// Keeps the order of `liste`, so the list should be sorted before it is split into columns.
std::vector<const Projekt*> kanban_spalte(const std::vector<const Projekt*>& liste, std::string_view schluessel) {
    std::vector<const Projekt*> spalte;
    for (auto* p : liste)
        if (p->status == schluessel) spalte.push_back(p);
    return spalte;
}

std::string_view ordner_name(std::string_view ordner) {
    // Both kinds of separator count: "C:/Arbeit\Shop" gives "Shop", a text without any is returned
    // whole, and one that ends in a separator gives an empty name.
    auto pos = ordner.find_last_of("\\/");
    return pos == std::string_view::npos ? ordner : ordner.substr(pos + 1);
}

std::vector<std::string> teile_tags(std::string_view text) {
    std::vector<std::string> tags;
    while (true) {
        // Without a further comma substr takes the whole rest, which is added before the loop
        // ends. " web, ,api," gives "web" and "api": blank pieces are dropped, while repeated tags
        // stay.
        auto komma = text.find(',');
        auto stueck = sprache::ohne_leerraum(text.substr(0, komma));
        if (!stueck.empty()) tags.emplace_back(stueck);
        if (komma == std::string_view::npos) return tags;
        text.remove_prefix(komma + 1);
    }
}

std::optional<nlohmann::json> feld_aenderung(std::string_view id, std::string_view schluessel,
                                             std::string_view gezeigt, std::string_view text) {
    // Nothing is sent if the text is still what was shown. The comparison is exact, so even an
    // added space counts as a change.
    if (text == gezeigt) return std::nullopt;
    nlohmann::json daten{{"id", id}};
    // Tags are edited as one text but sent as an array; other fields go out as typed.
    if (schluessel == "tags")
        daten["tags"] = teile_tags(text);
    else
        daten[std::string(schluessel)] = text;
    return daten;
}

std::optional<double> fortschritt_aenderung(double gespeichert, double neu) {
    // Must come first: clamping and rounding would let a NaN through as a value.
    if (!std::isfinite(neu)) return std::nullopt;
    double gerundet = std::round(std::clamp(neu, 0.0, 100.0));  // std::round: halves away from zero
    // Measured on the unrounded input, so tiny movements send nothing: from 40, an input of 40.3
    // is ignored and 40.6 is sent as 41. A stored value that is not finite is replaced by any
    // finite input.
    if (std::isfinite(gespeichert) && std::abs(neu - gespeichert) <= 0.4) return std::nullopt;
    return gerundet;
}

std::variant<std::monostate, nlohmann::json, std::string> neue_aufgabe_daten(std::string_view projekt_id,
                                                                             const AufgabeEntwurf& e,
                                                                             std::string_view wer) {
    auto text = sprache::ohne_leerraum(e.text);
    // The three results mean different things: monostate for a blank text, where nothing is to be
    // done, a string for a message to the user, and JSON for a task that can be sent.
    if (text.empty()) return std::monostate{};
    auto faellig = sprache::ohne_leerraum(e.faellig);
    if (!faellig.empty() && !format::lies_iso_datum(faellig))
        return std::string("Fälligkeit bitte als JJJJ-MM-TT eingeben, zum Beispiel 2026-12-24");
    nlohmann::json daten{{"projekt", projekt_id}, {"text", text}};
    // Blank optional values are sent as an explicit null instead of being left out or sent as
    // empty text.
    daten["wer_macht"] = wer.empty() ? nlohmann::json(nullptr) : nlohmann::json(wer);
    daten["faellig"] = faellig.empty() ? nlohmann::json(nullptr) : nlohmann::json(faellig);
    return daten;
}

bool ist_ueberfaellig(const Aufgabe& a, std::string_view heute) {
    // Dates written year first sort as text in the order of time: "2026-03-09" is less than
    // "2026-03-10". Both sides must have that form, and a task due today is not overdue yet.
    return !a.fertig && a.faellig && !a.faellig->empty() && std::string_view(*a.faellig) < heute;
}

std::vector<const VerlaufEintrag*> verlauf_des_projekts(const std::vector<VerlaufEintrag>& verlauf, std::string_view id) {
    std::vector<const VerlaufEintrag*> liste;
    // Read from the back for the same order as verlauf_je_projekt(). The pointers lead into
    // `verlauf` and end when it changes.
    for (auto it = verlauf.rbegin(); it != verlauf.rend(); ++it)
        if (it->projekt && *it->projekt == id) liste.push_back(&*it);
    return liste;
}

// An empty path means the root itself, so no slash is appended to it.
std::string dateien_ordner(std::string_view wurzel, std::string_view pfad) {
    std::string ordner(wurzel);
    if (!pfad.empty()) {
        ordner += '/';
        ordner += pfad;
    }
    return ordner;
}

std::string unterordner(std::string_view pfad, std::string_view name) {
    return pfad.empty() ? std::string(name) : std::string(pfad) + "/" + std::string(name);
}

std::vector<std::string> pfad_segmente(std::string_view pfad) {
    std::vector<std::string> teile;
    while (!pfad.empty()) {
        auto ende = pfad.find('/');
        // Empty pieces are skipped, so leading, doubled and closing slashes do no harm: "/a//b/"
        // gives "a" and "b".
        if (ende != 0) teile.emplace_back(pfad.substr(0, ende));
        if (ende == std::string_view::npos) break;
        pfad.remove_prefix(ende + 1);
    }
    return teile;
}

bool ist_sicherer_eintragsname(std::string_view name) {
    // The name has to be exactly one path segment: joined by unterordner(), it may neither stay in
    // place nor climb up nor bring a separator along. A zero byte would cut the path short
    // wherever it is passed on as a C string.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

namespace {

void zaehle_zu(std::vector<TokenSumme>& summen, const TokenZeile& z) {
    auto it = std::find_if(summen.begin(), summen.end(), [&](const TokenSumme& s) { return s.ki == z.ki; });
    // The iterator is taken from insert, because growing the vector invalidates the old one. The
    // entries stay in the order in which each `ki` first appears.
    if (it == summen.end()) it = summen.insert(summen.end(), TokenSumme{z.ki});
    it->input += z.input;
    it->output += z.output;
    it->cache_schreiben += z.cache_schreiben;
    it->cache_lesen += z.cache_lesen;
}

}

// A project without token rows gives an empty list, not one entry with zeros.
std::vector<TokenSumme> token_summen_pro_ki(const std::vector<TokenZeile>& zeilen, std::string_view projekt_id) {
    std::vector<TokenSumme> summen;
    for (const auto& z : zeilen)
        if (z.projekt == projekt_id) zaehle_zu(summen, z);
    return summen;
}

// The same sums as token_summen_pro_ki(), but for all projects in a single pass over the rows.
std::unordered_map<std::string, std::vector<TokenSumme>> token_summen_pro_projekt(const std::vector<TokenZeile>& zeilen) {
    std::unordered_map<std::string, std::vector<TokenSumme>> summen;
    for (const auto& z : zeilen) zaehle_zu(summen[z.projekt], z);
    return summen;
}

// Does not check for an empty name; the form does that before it calls this. Description and next
// step go out exactly as typed, while the name is trimmed.
nlohmann::json neues_projekt_body(const NeuesProjekt& form) {
    // Folder and note are optional: "  " becomes null, and " D:/Shop " becomes "D:/Shop".
    auto oder_null = [](std::string_view t) {
        auto g = sprache::ohne_leerraum(t);
        return g.empty() ? nlohmann::json(nullptr) : nlohmann::json(g);
    };
    nlohmann::json felder{
        {"name", sprache::ohne_leerraum(form.name)},
        {"beschreibung", form.beschreibung},
        {"ordner", oder_null(form.ordner)},
        {"status", form.status},
        {"prioritaet", form.prioritaet},
        {"tags", teile_tags(form.tags)},
        {"obsidian", oder_null(form.obsidian)},
        {"naechster", form.naechster},
    };
    // The two switches ask for extra work while creating and are no properties of the project, so
    // they stand beside "felder" and not in it.
    return {{"felder", felder}, {"obsidianAnlegen", form.obsidian_anlegen}, {"gitAnlegen", form.git_init}};
}


}
