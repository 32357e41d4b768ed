/*
 * Turns parsed JSON into the program's records and reports what does not fit as a LeseFehler or a
 * readable message. For each record type a table built from modell::Felder maps keys to reader
 * functions; lies_rekord walks the JSON with it and calls the lies_wert overload for the member's
 * type, which comes back to lies_rekord for nested records. Errors travel upwards as values and
 * gain a key or index at each level. On top of this, liste_aus_json is all or nothing, while the
 * section readers keep the good entries and note the first error.
 */
#include "modell.h"

#include <array>
#include <span>

#include "modell_felder.h"

#include "sprache.h"

using nlohmann::json;

namespace {

using Art = LeseFehler::Art;

std::string art_name(const json& w) {
    switch (w.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    case json::value_t::number_float: return "floating point";
    case json::value_t::string: return "string";
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    // Discarded values land here; the readers below take them as the mark of a key given twice.
    default: return "duplicate value";
    }
}

// The number 5 in a text field gives "invalid type: integer, expected a string".
LeseFehler falscher_typ(const json& w, std::string_view erwartet) {
    return {Art::UngueltigerTyp, "invalid type: " + art_name(w) + ", expected " + std::string(erwartet)};
}

using Ergebnis = std::optional<LeseFehler>;

// ---- one value by the field's type ----

Ergebnis lies_wert(const json& w, std::string& ziel) {
    // An empty Ergebnis means success. The lies_wert overloads assign ziel only then, so a failed
    // read leaves it as it was.
    if (!w.is_string()) return falscher_typ(w, "a string");
    ziel = w.get<std::string>();
    return std::nullopt;
}

Ergebnis lies_wert(const json& w, std::optional<std::string>& ziel) {
    if (w.is_null()) ziel.reset();
    else if (w.is_string()) ziel = w.get<std::string>();
    else return falscher_typ(w, "a string or null");
    return std::nullopt;
}

Ergebnis lies_wert(const json& w, bool& ziel) {
    if (!w.is_boolean()) return falscher_typ(w, "a boolean");
    ziel = w.get<bool>();
    return std::nullopt;
}

Ergebnis lies_wert(const json& w, uint32_t& ziel) {
    // Tested first because is_number_integer is also true for unsigned values, and reading a large
    // one as int64_t would turn it negative. 4294967295 is accepted, 4294967296 is an invalid
    // value.
    if (w.is_number_unsigned()) {
        uint64_t v = w.get<uint64_t>();
        if (v > UINT32_MAX) return LeseFehler{Art::UngueltigerWert, "invalid value: integer " + std::to_string(v) + ", expected u32"};
        ziel = static_cast<uint32_t>(v);
        return std::nullopt;
    }
    if (w.is_number_integer()) {
        int64_t v = w.get<int64_t>();
        // -3 is an invalid value, whereas 3.0 falls through to the end as an invalid type.
        if (v != 0) return LeseFehler{Art::UngueltigerWert, "invalid value: integer " + std::to_string(v) + ", expected u32"};
        ziel = 0;  // "-0"
        return std::nullopt;
    }
    return falscher_typ(w, "u32");
}

Ergebnis lies_wert(const json& w, double& ziel) {
    // Integers are accepted too: 3 is read as 3.0.
    if (!w.is_number()) return falscher_typ(w, "f64");
    ziel = w.get<double>();
    return std::nullopt;
}

Ergebnis lies_wert(const json& w, json& ziel) {
    ziel = w;
    return std::nullopt;
}

// Takes types with their own aus_json, which is how records nest inside records and lists.
template <class T>
Ergebnis lies_wert(const json& w, T& ziel)
    requires requires { T::aus_json(w); }
{
    auto g = T::aus_json(w);
    if (auto* f = std::get_if<LeseFehler>(&g)) return std::move(*f);
    ziel = std::get<T>(std::move(g));
    return std::nullopt;
}

// All or nothing: elements collect in a local list, and ziel is replaced only when each one was
// readable. A new overload for an element type must stand above this template, or the call inside
// does not find it.
template <class T>
Ergebnis lies_wert(const json& w, std::vector<T>& ziel) {
    if (!w.is_array()) return falscher_typ(w, "a sequence");
    std::vector<T> liste;
    liste.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        T element{};
        if (auto f = lies_wert(w[i], element)) {
            // Counts from 0, unlike eintrag_fehler: a number as the second of several texts gives
            // "[1] invalid type: integer, expected a string".
            f->meldung = "[" + std::to_string(i) + "] " + f->meldung;
            return f;
        }
        liste.push_back(std::move(element));
    }
    ziel = std::move(liste);
    return std::nullopt;
}

// "inhalt" of a clipboard entry: null reads as the empty text.
Ergebnis lies_text_oder_leer(const json& w, std::string& ziel) {
    if (w.is_null()) {
        ziel.clear();
        return std::nullopt;
    }
    return lies_wert(w, ziel);
}

// ---- one record ----

template <class R>
struct Feld {
    std::string_view schluessel;
    // A plain function pointer hides the member's type, so fields of different types fit into one
    // array.
    Ergebnis (*lies)(const json&, R&);
};

// The branch has to be if constexpr: lies_text_oder_leer takes only a std::string, so it would not
// compile for members of other types.
template <class R, size_t I>
Ergebnis lies_nr(const json& w, R& r) {
    constexpr auto f = std::get<I>(modell::Felder<R>::liste);
    if constexpr (decltype(f)::null_als_leer) return lies_text_oder_leer(w, r.*f.mitglied);
    else return lies_wert(w, r.*f.mitglied);
}

// Keeps the order of Felder<R>::liste, which is also the order of elements in the array form of a
// record. Reordering that list changes how such arrays are read.
template <class R, size_t... I>
constexpr std::array<Feld<R>, sizeof...(I)> tabelle(std::index_sequence<I...>) {
    return {Feld<R>{std::get<I>(modell::Felder<R>::liste).schluessel, &lies_nr<R, I>}...};
}

template <class R>
constexpr auto FELDER = tabelle<R>(std::make_index_sequence<modell::anzahl_felder<R>>{});

template <class R>
Gelesen<R> lies_rekord(const json& w) {
    const auto& felder = FELDER<R>;
    constexpr std::string_view erwartung = modell::Felder<R>::erwartung;
    // A field that the JSON leaves out keeps its default; a missing key is not an error.
    R r{};
    auto mit_schluessel = [](LeseFehler f, std::string_view schluessel) {
        f.meldung = "\"" + std::string(schluessel) + "\": " + f.meldung;
        return f;
    };
    if (w.is_object()) {
        for (auto it = w.begin(); it != w.end(); ++it) {
            const Feld<R>* feld = nullptr;
            for (const auto& f : felder)
                if (f.schluessel == it.key()) feld = &f;
            if (!feld) continue;  // unknown keys are skipped whatever they hold
            // Checked before the reader runs, since a json member would accept the discarded
            // value, and the others would call it a wrong type.
            if (it->is_discarded())
                return LeseFehler{Art::DoppeltesFeld, "duplicate field `" + it.key() + "`"};
            if (auto f = feld->lies(*it, r)) return mit_schluessel(std::move(*f), it.key());
        }
        return r;
    }
    // Array form, by position: one element sets just the first field. Fewer elements than fields
    // are fine, more are an error.
    if (w.is_array()) {
        if (w.size() > felder.size())
            return LeseFehler{Art::UngueltigeLaenge, "invalid length " + std::to_string(w.size()) + ", expected " +
                                                         std::string(erwartung) + " with " +
                                                         std::to_string(felder.size()) + " elements"};
        for (size_t i = 0; i < w.size(); ++i)
            if (auto f = felder[i].lies(w[i], r)) return mit_schluessel(std::move(*f), felder[i].schluessel);
        return r;
    }
    return falscher_typ(w, erwartung);
}

// Fills the "{}" marks from left to right and translates the finished sentence, so uebersetze
// receives the text with its values already in it. Surplus values are dropped, surplus marks stay.
std::string fuelle(std::string_view vorlage, std::initializer_list<std::string_view> werte) {
    std::string t(vorlage);
    size_t ab = 0;
    for (auto w : werte) {
        auto pos = t.find("{}", ab);
        if (pos == std::string::npos) break;
        t.replace(pos, 2, w);
        // Continues behind the inserted text, so a "{}" inside a value is not filled. In "Eintrag
        // {} nicht lesbar: {}" the first mark is at 8; after inserting "3" the search goes on at
        // 9.
        ab = pos + w.size();
    }
    return sprache::uebersetze(t);
}

}

// lies_wert picks these functions up through its requires clause, so a type that has one can also
// be a member or a list element.
Gelesen<Aufgabe> Aufgabe::aus_json(const json& w) { return lies_rekord<Aufgabe>(w); }
Gelesen<EingangEintrag> EingangEintrag::aus_json(const json& w) { return lies_rekord<EingangEintrag>(w); }
Gelesen<AblageEintrag> AblageEintrag::aus_json(const json& w) { return lies_rekord<AblageEintrag>(w); }
Gelesen<Ablage> Ablage::aus_json(const json& w) { return lies_rekord<Ablage>(w); }
Gelesen<ZwischenEintrag> ZwischenEintrag::aus_json(const json& w) { return lies_rekord<ZwischenEintrag>(w); }
Gelesen<VerlaufEintrag> VerlaufEintrag::aus_json(const json& w) { return lies_rekord<VerlaufEintrag>(w); }
Gelesen<Meldung> Meldung::aus_json(const json& w) { return lies_rekord<Meldung>(w); }
Gelesen<Projekt> Projekt::aus_json(const json& w) { return lies_rekord<Projekt>(w); }

namespace {

// Looks through objects and arrays at every depth, as a discarded value may sit far below the top.
bool hat_doppeltes(const json& w) {
    if (w.is_discarded()) return true;
    if (w.is_structured())
        for (const auto& k : w)
            if (hat_doppeltes(k)) return true;
    return false;
}

}

Gelesen<JsonObjekt> JsonObjekt::aus_json(const json& w) {
    if (!w.is_object()) return falscher_typ(w, "an object");
    // The object is kept whole, so unknown keys count here too, unlike in lies_rekord. The message
    // names the outermost key: a repeat inside "a" is reported as `a`.
    for (auto it = w.begin(); it != w.end(); ++it)
        if (hat_doppeltes(*it)) return LeseFehler{Art::DoppeltesFeld, "duplicate field `" + it.key() + "`"};
    return JsonObjekt{w};
}

namespace modell {

std::string abschnitt_fehler(std::string_view meldung) { return fuelle("Abschnitt nicht lesbar: {}", {meldung}); }
// nummer counts from 1, as people count entries.
std::string eintrag_fehler(size_t nummer, std::string_view meldung) {
    return fuelle("Eintrag {} nicht lesbar: {}", {std::to_string(nummer), meldung});
}

// One unreadable element fails the whole list; abschnitt_aus_json is the tolerant counterpart.
template <class T>
Gelesen<std::vector<T>> liste_aus_json(const json& wert) {
    std::vector<T> liste;
    if (auto f = lies_wert(wert, liste)) return std::move(*f);
    return liste;
}

// From a good, a bad and a good entry come a list of two and an error naming entry 2. Null data or
// a missing key means an empty section without error, but a key that holds null is an error.
template <class T>
Abschnitt<T> abschnitt_aus_json(const json& daten, std::string_view schluessel) {
    Abschnitt<T> a;
    if (daten.is_null()) return a;
    const json* liste = nullptr;
    if (daten.is_object()) {
        auto it = daten.find(schluessel);
        if (it == daten.end()) return a;
        // Points into daten, which outlives this call, and so avoids copying the list.
        liste = &*it;
    }
    if (!liste || !liste->is_array()) {
        a.fehler = abschnitt_fehler(falscher_typ(liste ? *liste : daten, "a sequence").meldung);
        return a;
    }
    a.liste.reserve(liste->size());
    for (size_t i = 0; i < liste->size(); ++i) {
        T element{};
        if (auto f = lies_wert((*liste)[i], element)) {
            // Only the first error is kept; later bad entries are skipped without a message of
            // their own.
            if (!a.fehler) a.fehler = eintrag_fehler(i + 1, f->meldung);
            continue;
        }
        a.liste.push_back(std::move(element));
    }
    return a;
}

// Unlike the list sections this one is read as a single record: one bad field gives an error and
// leaves ablage as constructed.
AblageAbschnitt ablage_aus_json(const json& daten) {
    AblageAbschnitt a;
    if (daten.is_null()) return a;
    auto g = Ablage::aus_json(daten);
    if (auto* f = std::get_if<LeseFehler>(&g)) a.fehler = abschnitt_fehler(f->meldung);
    else a.ablage = std::get<Ablage>(std::move(g));
    return a;
}

// Reads through JsonObjekt, because a plain json element would accept numbers, null or repeated
// keys. The wrapper is then taken off, in the same order.
Abschnitt<json> objekte_aus_json(const json& daten, std::string_view schluessel) {
    auto a = abschnitt_aus_json<JsonObjekt>(daten, schluessel);
    Abschnitt<json> aus;
    aus.fehler = std::move(a.fehler);
    aus.liste.reserve(a.liste.size());
    for (auto& o : a.liste) aus.liste.push_back(std::move(o.wert));
    return aus;
}

BewerbungenAbschnitt bewerbungen_aus_json(const json& daten) {
    BewerbungenAbschnitt b;
    // Tested once up front, so wrong data gives one message that names the whole section. Null
    // passes and leaves both lists empty.
    if (!daten.is_null() && !daten.is_object()) {
        b.fehler = fuelle("Abschnitt nicht lesbar: {}", {falscher_typ(daten, "struct Bewerbungen").meldung});
        return b;
    }
    auto e = objekte_aus_json(daten, "eintraege");
    auto r = objekte_aus_json(daten, "reiter");
    b.eintraege = std::move(e.liste);
    b.reiter = std::move(r.liste);
    // The error from "eintraege" comes first. An error in one list does not empty the other.
    b.fehler = e.fehler ? std::move(e.fehler) : std::move(r.fehler);
    return b;
}

// The templates are defined in this source file, so another one can link only against the types
// instantiated here. A new list type needs its own line, and a lies_wert that accepts it.
#define LISTE(T)                                                   \
    template Gelesen<std::vector<T>> liste_aus_json<T>(const json&); \
    template Abschnitt<T> abschnitt_aus_json<T>(const json&, std::string_view);
LISTE(Aufgabe)
LISTE(EingangEintrag)
LISTE(AblageEintrag)
LISTE(Ablage)
LISTE(ZwischenEintrag)
LISTE(VerlaufEintrag)
LISTE(Meldung)
LISTE(Projekt)
LISTE(std::string)
LISTE(json)
LISTE(JsonObjekt)

}
