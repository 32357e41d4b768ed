#include "direktleser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include <simdjson.h>

#include "api.h"
#include "modell_felder.h"
#include "nebenlauf.h"
#include "seiten/eingang.h"
#include "seiten/projekte_regeln.h"

namespace direktleser {

namespace {

using nlohmann::json;
using simdjson::dom::element;
using simdjson::dom::element_type;
using Art = LeseFehler::Art;
using Ergebnis = std::optional<LeseFehler>;

// From this size on a whole reply's sections are read on threads of their own: below it a
// thread costs more than it saves.
constexpr size_t NEBENLAEUFIG_AB = 1 << 20;

// The old reader refuses deeper values; simdjson then refuses them too and the old one speaks.
constexpr size_t MAX_TIEFE = 512;

// A member as the old reader sees it: absent, given once, or given twice (a discarded value).
struct Wert {
    element e;
    bool da = false;
    bool doppelt = false;
};

std::string_view art_name(const Wert& w) {
    if (w.doppelt) return "duplicate value";
    switch (w.e.type()) {
    case element_type::NULL_VALUE: return "null";
    case element_type::BOOL: return "boolean";
    case element_type::INT64:
    case element_type::UINT64: return "integer";
    case element_type::DOUBLE: return "floating point";
    case element_type::STRING: return "string";
    case element_type::ARRAY: return "sequence";
    case element_type::OBJECT: return "map";
    }
    return "null";
}

LeseFehler falscher_typ(const Wert& w, std::string_view erwartet) {
    return {Art::UngueltigerTyp, "invalid type: " + std::string(art_name(w)) + ", expected " + std::string(erwartet)};
}
LeseFehler falscher_typ(element e, std::string_view erwartet) { return falscher_typ(Wert{e, true}, erwartet); }

// Only after the type is checked. By value: a range-for over the accessor's temporary result
// would hold a dangling reference.
std::string_view text_von(element e) { return e.get_string().value_unsafe(); }
simdjson::dom::object als_objekt(element e) {
    simdjson::dom::object o = e.get_object().value_unsafe();
    return o;
}
simdjson::dom::array als_feld(element e) {
    simdjson::dom::array a = e.get_array().value_unsafe();
    return a;
}

// The member `schluessel` of an object, marked when it is given twice.
Wert finde(element objekt, std::string_view schluessel) {
    Wert w;
    for (auto [k, v] : als_objekt(objekt)) {
        if (k != schluessel) continue;
        w.doppelt = w.da;
        w.da = true;
        w.e = v;
    }
    return w;
}

// ---- a value as nlohmann's value, as api::lies_json builds it ----

json als_json(element e) {
    switch (e.type()) {
    case element_type::NULL_VALUE: return nullptr;
    case element_type::BOOL: return e.get_bool().value_unsafe();
    case element_type::INT64: {
        int64_t v = e.get_int64().value_unsafe();
        return v < 0 ? json(v) : json(uint64_t(v));  // nlohmann keeps every non-negative integer unsigned
    }
    case element_type::UINT64: return e.get_uint64().value_unsafe();
    case element_type::DOUBLE: return e.get_double().value_unsafe();
    case element_type::STRING: return std::string(text_von(e));
    case element_type::ARRAY: {
        json a = json::array();
        for (element x : als_feld(e)) a.push_back(als_json(x));
        return a;
    }
    case element_type::OBJECT: {
        json o = json::object();
        for (auto [k, v] : als_objekt(e)) {
            auto it = o.find(k);
            if (it != o.end()) *it = json(json::value_t::discarded);
            else o.emplace(std::string(k), als_json(v));
        }
        return o;
    }
    }
    return nullptr;
}

json als_json(const Wert& w) {
    if (w.doppelt) return json(json::value_t::discarded);
    return w.da ? als_json(w.e) : json();
}

// ---- one value by the field's type ----

Ergebnis lies_wert(element w, std::string& ziel) {
    if (w.type() != element_type::STRING) return falscher_typ(w, "a string");
    ziel = text_von(w);
    return std::nullopt;
}

Ergebnis lies_wert(element w, std::optional<std::string>& ziel) {
    if (w.type() == element_type::NULL_VALUE) ziel.reset();
    else if (w.type() == element_type::STRING) ziel = std::string(text_von(w));
    else return falscher_typ(w, "a string or null");
    return std::nullopt;
}

Ergebnis lies_wert(element w, bool& ziel) {
    if (w.type() != element_type::BOOL) return falscher_typ(w, "a boolean");
    ziel = w.get_bool().value_unsafe();
    return std::nullopt;
}

Ergebnis lies_wert(element w, uint32_t& ziel) {
    auto zu_gross = [](std::string zahl) {
        return LeseFehler{Art::UngueltigerWert, "invalid value: integer " + zahl + ", expected u32"};
    };
    if (w.type() == element_type::UINT64) return zu_gross(std::to_string(w.get_uint64().value_unsafe()));
    if (w.type() != element_type::INT64) return falscher_typ(w, "u32");
    int64_t v = w.get_int64().value_unsafe();
    if (v < 0 || v > int64_t(UINT32_MAX)) return zu_gross(std::to_string(v));
    ziel = uint32_t(v);
    return std::nullopt;
}

Ergebnis lies_wert(element w, double& ziel) {
    switch (w.type()) {
    case element_type::INT64: ziel = double(w.get_int64().value_unsafe()); return std::nullopt;
    case element_type::UINT64: ziel = double(w.get_uint64().value_unsafe()); return std::nullopt;
    case element_type::DOUBLE: ziel = w.get_double().value_unsafe(); return std::nullopt;
    default: return falscher_typ(w, "f64");
    }
}

Ergebnis lies_wert(element w, json& ziel) {
    ziel = als_json(w);
    return std::nullopt;
}

template <class R>
Ergebnis lies_rekord(element w, R& r);

template <class T>
Ergebnis lies_wert(element w, T& ziel)
    requires requires { modell::Felder<T>::liste; }
{
    return lies_rekord(w, ziel);
}

template <class T>
Ergebnis lies_wert(element w, std::vector<T>& ziel) {
    if (w.type() != element_type::ARRAY) return falscher_typ(w, "a sequence");
    auto eintraege = als_feld(w);
    std::vector<T> liste;
    liste.reserve(eintraege.size());
    size_t i = 0;
    for (element x : eintraege) {
        // Read in its place: a record is large to move.
        if (auto f = lies_wert(x, liste.emplace_back())) {
            f->meldung = "[" + std::to_string(i) + "] " + f->meldung;
            return f;
        }
        ++i;
    }
    ziel = std::move(liste);
    return std::nullopt;
}

// ---- one record ----

template <class R>
struct Feld {
    std::string_view schluessel;
    Ergebnis (*lies)(element, R&);
    uint8_t rang;  // place of the key in byte order: the old reader meets the keys sorted
};

template <class R, size_t I>
Ergebnis lies_nr(element w, R& r) {
    constexpr auto f = std::get<I>(modell::Felder<R>::liste);
    if constexpr (decltype(f)::null_als_leer) {
        if (w.type() == element_type::NULL_VALUE) {
            (r.*f.mitglied).clear();
            return std::nullopt;
        }
    }
    return lies_wert(w, r.*f.mitglied);
}

template <class R, size_t... I>
constexpr std::array<Feld<R>, sizeof...(I)> tabelle(std::index_sequence<I...>) {
    std::array<Feld<R>, sizeof...(I)> t{Feld<R>{std::get<I>(modell::Felder<R>::liste).schluessel, &lies_nr<R, I>, 0}...};
    for (auto& a : t)
        for (const auto& b : t)
            if (b.schluessel < a.schluessel) ++a.rang;
    return t;
}

template <class R>
constexpr auto FELDER = tabelle<R>(std::make_index_sequence<modell::anzahl_felder<R>>{});

// The fields by the length of their key (longer ones under the last length), as bit sets: a key
// is compared only with the few of its length.
constexpr size_t LAENGEN = 32;
template <class R>
constexpr auto NACH_LAENGE = [] {
    std::array<uint32_t, LAENGEN + 1> m{};
    for (size_t i = 0; i < FELDER<R>.size(); ++i) m[std::min(FELDER<R>[i].schluessel.size(), LAENGEN)] |= 1u << i;
    return m;
}();

// The keys are short: a byte loop costs less than the library's compare.
bool gleich(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

template <class R>
Ergebnis lies_rekord(element w, R& r) {
    const auto& felder = FELDER<R>;
    constexpr std::string_view erwartung = modell::Felder<R>::erwartung;
    static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(felder)>> <= 32);
    auto mit_schluessel = [](LeseFehler f, std::string_view schluessel) {
        f.meldung = "\"" + std::string(schluessel) + "\": " + f.meldung;
        return f;
    };
    if (w.type() == element_type::OBJECT) {
        // Of all failing fields the one whose key sorts first is reported, as the old reader does.
        uint32_t gesehen = 0;
        int fehler_rang = INT_MAX;
        Ergebnis fehler;
        size_t naechstes = 0;  // the server writes the keys in field order: try the next one first
        for (auto [k, v] : als_objekt(w)) {
            size_t i = felder.size();
            if (naechstes < felder.size() && gleich(felder[naechstes].schluessel, k)) i = naechstes;
            for (uint32_t kandidaten = NACH_LAENGE<R>[std::min(k.size(), LAENGEN)]; i == felder.size() && kandidaten;
                 kandidaten &= kandidaten - 1)
                if (size_t j = size_t(std::countr_zero(kandidaten)); gleich(felder[j].schluessel, k)) i = j;
            if (i == felder.size()) continue;  // unknown keys are skipped whatever they hold
            naechstes = i + 1;
            const auto& feld = felder[i];
            if (gesehen & (1u << i)) {
                if (feld.rang <= fehler_rang) {
                    fehler = LeseFehler{Art::DoppeltesFeld, "duplicate field `" + std::string(k) + "`"};
                    fehler_rang = feld.rang;
                }
                continue;
            }
            gesehen |= 1u << i;
            if (feld.rang > fehler_rang) continue;
            if (auto f = feld.lies(v, r)) {
                fehler = mit_schluessel(std::move(*f), k);
                fehler_rang = feld.rang;
            }
        }
        return fehler;
    }
    if (w.type() == element_type::ARRAY) {
        auto eintraege = als_feld(w);
        if (eintraege.size() > felder.size())
            return LeseFehler{Art::UngueltigeLaenge, "invalid length " + std::to_string(eintraege.size()) + ", expected " +
                                                         std::string(erwartung) + " with " +
                                                         std::to_string(felder.size()) + " elements"};
        size_t i = 0;
        for (element x : eintraege) {
            if (auto f = felder[i].lies(x, r)) return mit_schluessel(std::move(*f), felder[i].schluessel);
            ++i;
        }
        return std::nullopt;
    }
    return falscher_typ(w, erwartung);
}

// ---- sections ----

// The entries of a list, each record read in its place (a record is large to move); a long list
// in pieces side by side. The first unreadable entry is named and every unreadable one goes again.
template <class T>
std::optional<std::string> lies_eintraege(std::vector<T>& ziel, simdjson::dom::array eintraege) {
    std::vector<element> alle;
    alle.reserve(eintraege.size());
    for (element x : eintraege) alle.push_back(x);
    const size_t n = alle.size();
    const size_t stuecke = nebenlauf::stuecke_fuer(n);
    ziel.resize(n);
    std::vector<uint8_t> schlecht(n);
    std::vector<std::optional<std::string>> fehler(stuecke);
    nebenlauf::je_stueck(n, stuecke, [&](size_t anfang, size_t ende, size_t k) {
        for (size_t i = anfang; i < ende; ++i)
            if (auto f = lies_wert(alle[i], ziel[i])) {
                schlecht[i] = 1;
                if (!fehler[k]) fehler[k] = modell::eintrag_fehler(i + 1, f->meldung);
            }
    });
    std::optional<std::string> erster;
    for (auto& f : fehler)
        if (f && !erster) erster = std::move(f);
    if (erster) {
        size_t i = 0;
        std::erase_if(ziel, [&](const T&) { return schlecht[i++] != 0; });
    }
    return erster;
}

// The list under `schluessel` of a section's "daten", as modell::abschnitt_aus_json.
template <class T>
std::optional<std::string> lies_liste_ein(std::vector<T>& ziel, const Wert& daten, std::string_view schluessel) {
    ziel.clear();
    if (!daten.da || (!daten.doppelt && daten.e.type() == element_type::NULL_VALUE)) return std::nullopt;
    // "daten" itself must be an object: anything else is named in the error text.
    if (daten.doppelt || daten.e.type() != element_type::OBJECT)
        return modell::abschnitt_fehler(falscher_typ(daten, "a sequence").meldung);
    Wert liste = finde(daten.e, schluessel);
    if (!liste.da) return std::nullopt;
    if (liste.doppelt || liste.e.type() != element_type::ARRAY)
        return modell::abschnitt_fehler(falscher_typ(liste, "a sequence").meldung);
    return lies_eintraege(ziel, als_feld(liste.e));
}

// Deep copies of the array under `schluessel`, as lies_liste.
std::vector<json> lies_werte(const Wert& daten, std::string_view schluessel) {
    if (!daten.da || daten.doppelt || daten.e.type() != element_type::OBJECT) return {};
    Wert liste = finde(daten.e, schluessel);
    if (!liste.da || liste.doppelt || liste.e.type() != element_type::ARRAY) return {};
    std::vector<json> werte;
    auto eintraege = als_feld(liste.e);
    werte.reserve(eintraege.size());
    for (element x : eintraege) werte.push_back(als_json(x));
    return werte;
}

// One section reply into `neu`, as lies_abschnitt_ein does it over a parsed value.
void abschnitt_ein(Neuladung& neu, std::string_view abschnitt, const Wert& antwort) {
    Wert daten, fehlertext;
    if (antwort.da && !antwort.doppelt && antwort.e.type() == element_type::OBJECT) {
        daten = finde(antwort.e, "daten");
        fehlertext = finde(antwort.e, "fehler");
    }
    Datenbestand& d = neu.teil;
    std::optional<std::string> lesefehler;
    size_t nummer = abschnitt_nummer(abschnitt);
    switch (nummer) {
    case 0: lesefehler = lies_liste_ein(d.projekte, daten, "projekte"); break;
    case 1:
        lesefehler = lies_liste_ein(d.eingang, daten, "eintraege");
        // Here, off the UI thread, rather than in the frame that first meets the new entries.
        d.eingang_ableitung = seiten::eingang::leite_ab(d.eingang);
        break;
    case 2:
        d.ablage = Ablage{};
        if (daten.da && (daten.doppelt || daten.e.type() != element_type::NULL_VALUE)) {
            Ergebnis f = daten.doppelt ? Ergebnis(falscher_typ(daten, "struct Ablage")) : lies_rekord(daten.e, d.ablage);
            if (f) {
                d.ablage = Ablage{};
                lesefehler = modell::abschnitt_fehler(f->meldung);
            }
        }
        break;
    case 3: lesefehler = lies_liste_ein(d.zwischenablage, daten, "eintraege"); break;
    case 4: lesefehler = lies_liste_ein(d.verlauf, daten, "eintraege"); break;
    case 5: d.einstellungen = als_json(daten); break;
    case 6: lesefehler = lies_liste_ein(d.meldungen, daten, "eintraege"); break;
    case 7: {
        // Kept as JSON objects: small sections, read by the same rules as the store's reader.
        auto b = modell::bewerbungen_aus_json(als_json(daten));
        d.bewerbungen = std::move(b.eintraege);
        d.bewerbungen_reiter = std::move(b.reiter);
        lesefehler = std::move(b.fehler);
        break;
    }
    case 8: {
        auto f = modell::objekte_aus_json(als_json(daten), "eintraege");
        d.fristen = std::move(f.liste);
        lesefehler = std::move(f.fehler);
        break;
    }
    case 9: d.chats = lies_werte(daten, "eintraege"); break;
    }
    if (nummer < ANZAHL_ABSCHNITTE) neu.abschnitte.set(nummer);
    if (fehlertext.da && !fehlertext.doppelt && fehlertext.e.type() == element_type::STRING)
        lesefehler = std::string(text_von(fehlertext.e));
    neu.fehler.emplace_back(std::string(abschnitt), std::move(lesefehler));
}

// The sections are independent records over one document that is only read from here on: a big
// reply reads them side by side, and they are put together in their order.
void nebeneinander_ein(Neuladung& neu, const std::array<Wert, ANZAHL_ABSCHNITTE>& abschnitte) {
    std::array<Neuladung, ANZAHL_ABSCHNITTE> teile;
    std::array<nebenlauf::Lauf, ANZAHL_ABSCHNITTE> laeufe;
    auto lies = [&](size_t i) { abschnitt_ein(teile[i], ABSCHNITTE[i], abschnitte[i]); };
    // The projects, the longest section, are read on this thread once the others are started.
    const size_t p = abschnitt_nummer("projekte"), v = abschnitt_nummer("verlauf");
    for (size_t i = 0; i < ANZAHL_ABSCHNITTE; ++i)
        if (abschnitte[i].da && i != p) laeufe[i] = nebenlauf::starte([&lies, i] { lies(i); });
    if (abschnitte[p].da) lies(p);
    // What the project pages derive from projects and change log is made as soon as both are
    // read, while the other sections are still being read; what needs only the projects is made
    // beside the change log's reading.
    if (abschnitte[p].da && abschnitte[v].da) {
        const auto& projekte = teile[p].teil.projekte;
        auto teil = std::make_shared<seiten::projekte::Projektteil>();
        auto namen = nebenlauf::starte([&] { seiten::projekte::projektteil_namen(projekte, *teil); });
        seiten::projekte::projektteil_plaetze(projekte, *teil);
        nebenlauf::warte(laeufe[v]);
        auto v_neu = std::make_shared<seiten::projekte::Vorberechnet>();
        seiten::projekte::vorberechne_aktivitaet(projekte, teile[v].teil.verlauf, *teil, *v_neu);
        nebenlauf::warte(namen);
        v_neu->projekte = std::move(teil);
        neu.teil.vorberechnet = std::move(v_neu);
    }
    for (size_t i = 0; i < ANZAHL_ABSCHNITTE; ++i) {
        if (!abschnitte[i].da) continue;
        nebenlauf::warte(laeufe[i]);
        // Swapping keeps the lists' storage, which the derived data points into.
        nimm_auf(neu, teile[i]);
    }
}

void alles_ein(Neuladung& neu, element wurzel, bool nebenlaeufig) {
    if (wurzel.type() != element_type::OBJECT) return;
    std::array<Wert, ANZAHL_ABSCHNITTE> abschnitte;
    Wert konfig;
    for (auto [k, v] : als_objekt(wurzel)) {
        Wert* ziel = k == "konfig" ? &konfig : nullptr;
        if (size_t i = abschnitt_nummer(k); i < ANZAHL_ABSCHNITTE) ziel = &abschnitte[i];
        if (!ziel) continue;
        ziel->doppelt = ziel->da;
        ziel->da = true;
        ziel->e = v;
    }
    if (nebenlaeufig) {
        nebeneinander_ein(neu, abschnitte);
    } else {
        for (size_t i = 0; i < ANZAHL_ABSCHNITTE; ++i)
            if (abschnitte[i].da) abschnitt_ein(neu, ABSCHNITTE[i], abschnitte[i]);
    }
    if (konfig.da) {
        neu.mit_konfig = true;
        if (!konfig.doppelt && konfig.e.type() == element_type::OBJECT) {
            Wert name = finde(konfig.e, "name");
            if (name.da && !name.doppelt && name.e.type() == element_type::STRING) neu.name = text_von(name.e);
            neu.teil.module = als_json(finde(konfig.e, "module"));
        }
    }
}

// A parser's buffers beyond this size go again after the read, so a big load does not keep their
// memory beside the records.
constexpr size_t BEHALTEN = 1 << 20;

simdjson::dom::parser& parser_des_fadens() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

// What the last big reply used of the parser's buffers, per byte of its text: what bereite_vor
// touches ahead of the next one (a first guess until one was read).
struct Verbrauch {
    double strukturen = 0.2;
    double band = 0.25;
};
thread_local Verbrauch verbrauch;
// Set by bereite_vor: the read that follows leaves the buffers to gib_frei, after the handover.
thread_local bool behalten = false;

void merke_verbrauch(simdjson::dom::parser& parser, size_t groesse) {
    if (groesse <= BEHALTEN || !parser.implementation || !parser.doc.tape) return;
    verbrauch.strukturen = double(parser.implementation->n_structural_indexes) / double(groesse);
    // The root's first word holds the place of its last one.
    verbrauch.band = double((parser.doc.tape[0] & simdjson::internal::JSON_VALUE_MASK) + 1) / double(groesse);
}

// Parses with this thread's parser. A text with the parser's padding spare behind it (a reply as
// api::ApiKlient::hol_text gives it) is read where it is, not copied.
template <class F>
bool parse(std::string_view text, bool mit_polster, F&& nimm) {
    simdjson::dom::parser& parser = parser_des_fadens();
    element wurzel;
    if (parser.max_depth() != MAX_TIEFE && parser.allocate(64, MAX_TIEFE) != simdjson::SUCCESS) return false;
    bool gut = parser.parse(text.data(), text.size(), !mit_polster).get(wurzel) == simdjson::SUCCESS;
    if (gut) {
        merke_verbrauch(parser, text.size());
        nimm(wurzel);
    }
    if (!std::exchange(behalten, false)) gib_frei();
    return gut;
}

bool polster_da(const std::string& text) { return text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING; }

static_assert(api::TEXT_POLSTER >= simdjson::SIMDJSON_PADDING);

std::variant<Neuladung, std::string> alles(std::string_view text, bool mit_polster) {
    Neuladung neu;
    if (parse(text, mit_polster, [&](element w) { alles_ein(neu, w, text.size() >= NEBENLAEUFIG_AB); })) return neu;
    auto alt = api::lies_json(text);
    if (auto* f = std::get_if<std::string>(&alt)) return std::move(*f);
    return lies_alles_ein(std::get<json>(alt));
}

std::variant<Neuladung, std::string> abschnitt(std::string_view name, std::string_view text, bool mit_polster) {
    Neuladung neu;
    if (parse(text, mit_polster, [&](element w) { abschnitt_ein(neu, name, Wert{w, true}); })) return neu;
    auto alt = api::lies_json(text);
    if (auto* f = std::get_if<std::string>(&alt)) return std::move(*f);
    lies_abschnitt_ein(neu, name, std::get<json>(alt));
    return neu;
}

std::variant<json, std::string> wert(std::string_view text, bool mit_polster) {
    json w;
    if (parse(text, mit_polster, [&](element e) { w = als_json(e); })) return w;
    return api::lies_json(text);
}

}

void bereite_vor(size_t groesse) {
    if (groesse <= BEHALTEN) return;
    simdjson::dom::parser& parser = parser_des_fadens();
    const size_t ziel = groesse + groesse / 4;
    if (parser.allocate(ziel, MAX_TIEFE) != simdjson::SUCCESS || parser.doc.allocate(ziel) != simdjson::SUCCESS) {
        gib_frei();
        return;
    }
    // New memory costs a page fault at its first write: one write per page, here, as the read
    // would write them, so far as the last reply of its kind used them.
    auto beruehre = [](void* anfang, size_t bytes) {
        auto* b = static_cast<volatile unsigned char*>(anfang);
        for (size_t i = 0; i < bytes; i += 4096) b[i] = 0;
    };
    // Each buffer holds at least one entry per byte of the capacity.
    const size_t kapazitaet = parser.capacity();
    auto teil = [&](double je_byte) { return std::min(kapazitaet, size_t(double(groesse) * je_byte * 1.1)); };
    beruehre(parser.implementation->structural_indexes.get(), sizeof(uint32_t) * teil(verbrauch.strukturen));
    beruehre(parser.doc.tape.get(), sizeof(uint64_t) * teil(verbrauch.band));
    beruehre(parser.doc.string_buf.get(), teil(1));
    behalten = true;
}

void gib_frei() {
    behalten = false;
    simdjson::dom::parser& parser = parser_des_fadens();
    if (parser.capacity() > BEHALTEN) parser = simdjson::dom::parser{};
}

std::variant<Neuladung, std::string> lies_alles(std::string_view text) { return alles(text, false); }
std::variant<Neuladung, std::string> lies_alles(const std::string& text) { return alles(text, polster_da(text)); }

std::variant<Neuladung, std::string> lies_abschnitt(std::string_view name, std::string_view text) {
    return abschnitt(name, text, false);
}
std::variant<Neuladung, std::string> lies_abschnitt(std::string_view name, const std::string& text) {
    return abschnitt(name, text, polster_da(text));
}

std::variant<json, std::string> lies_json(std::string_view text) { return wert(text, false); }
std::variant<json, std::string> lies_json(const std::string& text) { return wert(text, polster_da(text)); }

}
