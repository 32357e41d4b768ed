#include "direktleser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <climits>
#include <cstring>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include <simdjson.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "api.h"
#include "format.h"
#include "modell_felder.h"
#include "nebenlauf.h"
#include "seiten/bewerbungen_regeln.h"
#include "seiten/eingang.h"
#include "seiten/projekte_regeln.h"

namespace direktleser {

namespace {

using nlohmann::json;
using simdjson::dom::element;
using simdjson::dom::element_type;
using Art = LeseFehler::Art;
using Ergebnis = std::optional<LeseFehler>;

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

// ---- long lists in pieces ----

// A whole document of a big reply would need far more parser memory than the reply itself:
// simdjson sizes its buffers for the worst case, some 14 bytes for each byte of text. So the long
// lists of a big reply are found in the text first and left out of it; the rest, small, is parsed
// whole, and each list is read in pieces of about Stueckung::stueck bytes, every few pieces with a
// parser of their own that goes with them.

// The typed list under each section's "daten" that may be read in pieces; none for the others.
constexpr std::string_view LISTENSCHLUESSEL[ANZAHL_ABSCHNITTE] = {
    "projekte", "eintraege", {}, "eintraege", "eintraege", {}, "eintraege", {}, {}, {},
};

// A list of the reply left out of its frame: where its entries stand, split at commas between
// them into pieces, and how deep it stands (the root is 1).
struct Liste {
    struct Stueck {
        size_t anfang = 0, ende = 0;  // the text of the entries, without the commas around it
        size_t erster = 0, anzahl = 0;  // the place of its first entry in the list, and how many
    };
    size_t abschnitt = 0;
    size_t anfang = 0, ende = 0;  // the text between the brackets
    size_t ebene = 0;
    size_t anzahl = 0;
    std::vector<Stueck> stuecke;
};

// The reply without those lists' entries (each left as "[]"), with the parser's padding behind it.
struct Gliederung {
    std::string_view text;
    std::vector<Liste> listen;
    std::string geruest;
    const Liste* fuer(size_t abschnitt) const {
        for (const Liste& l : listen)
            if (l.abschnitt == abschnitt) return &l;
        return nullptr;
    }
};

// A piece the parser would not read as the entries it should hold: the whole reply is read again
// the usual way, which gives the outcome the reply deserves.
struct StueckUnlesbar {};

// Each 64 bytes of text as bit masks, bit i for byte i.
struct Masken {
    uint64_t anfuehrung = 0, rueckstrich = 0, auf = 0, zu = 0, komma = 0;
};

Masken masken(const char* p) {
    Masken m;
#if defined(__SSE2__)
    for (int i = 0; i < 4; ++i) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // '[' and '{', ']' and '}' differ only in the bit 0x20.
        __m128i klein = _mm_or_si128(v, _mm_set1_epi8(0x20));
        auto bits = [&](__m128i w, char c) {
            return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(w, _mm_set1_epi8(c))))) << (16 * i);
        };
        m.anfuehrung |= bits(v, '"');
        m.rueckstrich |= bits(v, '\\');
        m.auf |= bits(klein, '{');
        m.zu |= bits(klein, '}');
        m.komma |= bits(v, ',');
    }
#else
    for (int i = 0; i < 64; ++i) {
        const uint64_t b = uint64_t(1) << i;
        switch (p[i]) {
        case '"': m.anfuehrung |= b; break;
        case '\\': m.rueckstrich |= b; break;
        case '{': case '[': m.auf |= b; break;
        case '}': case ']': m.zu |= b; break;
        case ',': m.komma |= b; break;
        }
    }
#endif
    return m;
}

// The bytes a backslash escapes; `uebertrag` carries an escape over into the next 64 bytes.
uint64_t entwertet(uint64_t rueckstrich, bool& uebertrag) {
    if (!rueckstrich && !uebertrag) return 0;
    uint64_t aus = 0;
    for (int i = 0; i < 64; ++i) {
        if (uebertrag) {
            aus |= uint64_t(1) << i;
            uebertrag = false;
        } else if (rueckstrich >> i & 1) {
            uebertrag = true;
        }
    }
    return aus;
}

// Bit i set when an odd number of bits up to and including i are set.
uint64_t praefix_xor(uint64_t x) {
    for (int k = 1; k < 64; k *= 2) x ^= x << k;
    return x;
}

// One pass over the text: the depth outside strings, the keys of the objects a listed path runs
// through, and in a list of that path its commas at its own depth.
struct Abtaster {
    std::string_view text;
    const Stueckung& st;
    bool voll;   // a full load: root.<section>.daten.<key>; else a section reply: root.daten.<key>
    size_t nur;  // a section reply's section

    Abtaster(std::string_view t, const Stueckung& s, std::optional<size_t> abschnitt)
        : text(t), st(s), voll(!abschnitt), nur(abschnitt.value_or(0)) {}

    static constexpr size_t FLACH = 3;  // the keys deeper than this never matter
    size_t tiefe = 0;
    std::array<bool, FLACH + 1> objekt{}, erwartet{}, sauber{};
    std::array<std::string_view, FLACH + 1> schluessel{};
    std::array<int, ANZAHL_ABSCHNITTE> treffer{};

    std::optional<Liste> offen;
    size_t kommas = 0, stueck_anfang = 0, stueck_kommas = 0, ziel = 0;
    std::vector<Liste> listen;

    bool leer(size_t a, size_t b) const {
        for (size_t i = a; i < b; ++i)
            if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') return false;
        return true;
    }

    // The section whose list a bracket opening here begins, or none.
    std::optional<size_t> gesuchte_liste() const {
        const size_t ebene = voll ? 3 : 2;  // the object holding the list
        if (tiefe != ebene) return std::nullopt;
        for (size_t d = 1; d <= ebene; ++d)
            if (!objekt[d] || !sauber[d]) return std::nullopt;
        if (schluessel[ebene - 1] != "daten") return std::nullopt;
        size_t i = voll ? abschnitt_nummer(schluessel[1]) : nur;
        if (i >= ANZAHL_ABSCHNITTE || LISTENSCHLUESSEL[i].empty() || schluessel[ebene] != LISTENSCHLUESSEL[i])
            return std::nullopt;
        return i;
    }

    void oeffne(size_t pos, bool ist_objekt) {
        if (!ist_objekt && !offen) {
            if (auto i = gesuchte_liste()) {
                ++treffer[*i];
                offen.emplace();
                offen->abschnitt = *i;
                offen->anfang = pos + 1;
                offen->ebene = tiefe + 1;
                kommas = stueck_kommas = 0;
                stueck_anfang = pos + 1;
                ziel = pos + 1 + st.stueck;
            }
        }
        ++tiefe;
        if (tiefe <= FLACH) {
            objekt[tiefe] = ist_objekt;
            erwartet[tiefe] = ist_objekt;
            schluessel[tiefe] = {};
            sauber[tiefe] = false;
        }
    }

    void schliesse(size_t pos) {
        if (offen && tiefe == offen->ebene) {
            Liste l = std::move(*offen);
            offen.reset();
            l.ende = pos;
            if (!leer(l.anfang, l.ende) && l.ende - l.anfang >= st.liste_ab) {
                l.stuecke.push_back({stueck_anfang, pos, stueck_kommas, kommas - stueck_kommas + 1});
                l.anzahl = kommas + 1;
                listen.push_back(std::move(l));
            }
        }
        if (tiefe) --tiefe;
    }

    // A comma of the open list at its own depth, `kommas` of them before it.
    void listenkomma(size_t pos) {
        if (pos >= ziel) {
            offen->stuecke.push_back({stueck_anfang, pos, stueck_kommas, kommas - stueck_kommas + 1});
            stueck_anfang = pos + 1;
            stueck_kommas = kommas + 1;
            ziel = pos + 1 + st.stueck;
        }
        ++kommas;
    }

    void bei_komma(size_t pos) {
        if (offen && tiefe == offen->ebene) listenkomma(pos);
        else if (tiefe <= FLACH && objekt[tiefe]) erwartet[tiefe] = true;
    }

    void bei_anfuehrung(size_t pos) {
        if (tiefe == 0 || tiefe > FLACH || !objekt[tiefe] || !erwartet[tiefe]) return;
        erwartet[tiefe] = false;
        // A key written with escapes is never one of the path's: it only stops the path here.
        size_t ende = pos + 1;
        while (ende < text.size() && text[ende] != '"' && text[ende] != '\\') ++ende;
        sauber[tiefe] = ende < text.size() && text[ende] == '"';
        schluessel[tiefe] = sauber[tiefe] ? text.substr(pos + 1, ende - pos - 1) : std::string_view();
    }

    // The commas of the open list in one stretch of a block that stands at its depth.
    void listenkommas(uint64_t m, size_t basis) {
        while (m) {
            if (basis + 64 <= ziel) {
                kommas += size_t(std::popcount(m));
                return;
            }
            listenkomma(basis + size_t(std::countr_zero(m)));
            m &= m - 1;
        }
    }

    // Whether the text is whole JSON as far as this pass can tell; the lists found then.
    bool taste_ab() {
        bool entwertung = false;
        uint64_t im_text = 0;  // all ones while a string runs on into the next block
        char rest[64];
        for (size_t basis = 0; basis < text.size(); basis += 64) {
            const char* p = text.data() + basis;
            if (text.size() - basis < 64) {
                std::memset(rest, ' ', sizeof rest);
                std::memcpy(rest, p, text.size() - basis);
                p = rest;
            }
            Masken m = masken(p);
            uint64_t anf = m.anfuehrung & ~entwertet(m.rueckstrich, entwertung);
            uint64_t in_text = praefix_xor(anf) ^ im_text;
            im_text = uint64_t(int64_t(in_text) >> 63);
            const uint64_t aussen = ~in_text;
            const uint64_t auf = m.auf & aussen, zu = m.zu & aussen, komma = m.komma & aussen;
            // Near the top every comma and string counts; deeper only the brackets, and the commas
            // of the open list counted stretch by stretch.
            const bool flach = tiefe <= FLACH + size_t(std::popcount(zu));
            uint64_t ereignisse = auf | zu;
            if (flach) ereignisse |= komma | (anf & in_text);
            size_t von = 0;
            auto strecke = [&](size_t bis) {
                if (flach || !offen || tiefe != offen->ebene || bis <= von) return;
                uint64_t maske = (bis >= 64 ? ~uint64_t(0) : (uint64_t(1) << bis) - 1) & ~((uint64_t(1) << von) - 1);
                listenkommas(komma & maske, basis);
            };
            for (uint64_t e = ereignisse; e; e &= e - 1) {
                const size_t bit = size_t(std::countr_zero(e));
                strecke(bit);
                von = bit + 1;
                const size_t pos = basis + bit;
                const uint64_t b = uint64_t(1) << bit;
                if (auf & b) oeffne(pos, p[bit] == '{');
                else if (zu & b) schliesse(pos);
                else if (komma & b) bei_komma(pos);
                else bei_anfuehrung(pos);
            }
            if (von < 64) strecke(64);
        }
        if (tiefe != 0 || im_text || offen) return false;
        std::erase_if(listen, [&](const Liste& l) { return treffer[l.abschnitt] != 1; });
        return true;
    }
};

// The reply's long lists and the rest without them, when it is big enough for that to pay.
std::optional<Gliederung> gliedere(std::string_view text, const Stueckung& st, std::optional<size_t> abschnitt) {
    if (text.size() < st.ab) return std::nullopt;
    Abtaster a(text, st, abschnitt);
    if (!a.taste_ab() || a.listen.empty()) return std::nullopt;
    Gliederung g;
    g.text = text;
    g.listen = std::move(a.listen);
    size_t ohne = 0;
    for (const Liste& l : g.listen) ohne += l.ende - l.anfang;
    g.geruest.reserve(text.size() - ohne + simdjson::SIMDJSON_PADDING);
    size_t von = 0;
    for (const Liste& l : g.listen) {
        g.geruest.append(text.substr(von, l.anfang - von));
        von = l.ende;
    }
    g.geruest.append(text.substr(von));
    return g;
}

// The entries of one list read into their places, from one piece or several side by side: the
// first unreadable entry is named and every unreadable one goes again.
template <class T>
struct Eintraege {
    std::vector<T>& ziel;
    std::vector<uint8_t> schlecht;
    std::vector<std::optional<std::string>> fehler;  // per piece, its first unreadable entry

    Eintraege(std::vector<T>& z, size_t n, size_t stuecke) : ziel(z), schlecht(n), fehler(stuecke) { ziel.resize(n); }
    // Read in its place: a record is large to move.
    void lies(element x, size_t i, size_t stueck) {
        if (auto f = lies_wert(x, ziel[i])) {
            schlecht[i] = 1;
            if (!fehler[stueck]) fehler[stueck] = modell::eintrag_fehler(i + 1, f->meldung);
        }
    }
    std::optional<std::string> ende() {
        std::optional<std::string> erster;
        for (auto& f : fehler)
            if (f && !erster) erster = std::move(f);
        if (erster) {
            size_t i = 0;
            std::erase_if(ziel, [&](const T&) { return schlecht[i++] != 0; });
        }
        return erster;
    }
};

// The entries of a list left out of the frame, read piece by piece.
template <class T>
std::optional<std::string> lies_stuecke(std::vector<T>& ziel, const Gliederung& g, const Liste& l, const Stueckung& st) {
    const size_t gruppen = std::clamp<size_t>(nebenlauf::stuecke_fuer(l.anzahl), 1, l.stuecke.size());
    Eintraege<T> e(ziel, l.anzahl, gruppen);
    nebenlauf::je_stueck(l.stuecke.size(), gruppen, [&](size_t anfang, size_t ende, size_t k) {
        // A piece's values stand as deep in it as in the reply, less the list's own depth. A piece
        // runs past `stueck` by the rest of the entry it ends in; a longer one makes the parser grow
        // (its memory, some eight bytes per byte, is most of what a read needs beside the records).
        simdjson::dom::parser parser;
        if (parser.allocate(st.stueck + st.stueck / 4 + 2, MAX_TIEFE - (l.ebene - 1)) != simdjson::SUCCESS)
            throw StueckUnlesbar{};
        std::string puffer;
        for (size_t s = anfang; s < ende; ++s) {
            const Liste::Stueck& stueck = l.stuecke[s];
            puffer.clear();
            puffer.reserve(stueck.ende - stueck.anfang + 2 + simdjson::SIMDJSON_PADDING);
            puffer.append(1, '[').append(g.text.substr(stueck.anfang, stueck.ende - stueck.anfang)).append(1, ']');
            element w;
            if (parser.parse(puffer.data(), puffer.size(), false).get(w) != simdjson::SUCCESS) throw StueckUnlesbar{};
            auto eintraege = als_feld(w);
            if (eintraege.size() != stueck.anzahl) throw StueckUnlesbar{};
            size_t i = stueck.erster;
            for (element x : eintraege) e.lies(x, i++, k);
        }
    });
    return e.ende();
}

// What a section reads of the reply beside its value: the list left out of it, if any.
struct Stuecklage {
    const Gliederung* gliederung = nullptr;
    const Stueckung* stueckung = nullptr;
    const Liste* liste(size_t abschnitt) const { return gliederung ? gliederung->fuer(abschnitt) : nullptr; }
};

// ---- sections ----

// The entries of a list; a long list in pieces side by side.
template <class T>
std::optional<std::string> lies_eintraege(std::vector<T>& ziel, simdjson::dom::array eintraege) {
    std::vector<element> alle;
    alle.reserve(eintraege.size());
    for (element x : eintraege) alle.push_back(x);
    const size_t n = alle.size();
    const size_t stuecke = nebenlauf::stuecke_fuer(n);
    Eintraege<T> e(ziel, n, stuecke);
    nebenlauf::je_stueck(n, stuecke, [&](size_t anfang, size_t ende, size_t k) {
        for (size_t i = anfang; i < ende; ++i) e.lies(alle[i], i, k);
    });
    return e.ende();
}

// The list under `schluessel` of a section's "daten", as modell::abschnitt_aus_json; from its
// pieces when it was left out of the frame (then it stands there as "[]", the key given once).
template <class T>
std::optional<std::string> lies_liste_ein(std::vector<T>& ziel, const Wert& daten, std::string_view schluessel,
                                          const Stuecklage& lage, size_t abschnitt) {
    ziel.clear();
    if (!daten.da || (!daten.doppelt && daten.e.type() == element_type::NULL_VALUE)) return std::nullopt;
    // "daten" itself must be an object: anything else is named in the error text.
    if (daten.doppelt || daten.e.type() != element_type::OBJECT)
        return modell::abschnitt_fehler(falscher_typ(daten, "a sequence").meldung);
    Wert liste = finde(daten.e, schluessel);
    if (!liste.da) return std::nullopt;
    if (liste.doppelt || liste.e.type() != element_type::ARRAY)
        return modell::abschnitt_fehler(falscher_typ(liste, "a sequence").meldung);
    if (const Liste* l = lage.liste(abschnitt)) {
        if (als_feld(liste.e).size() != 0) throw StueckUnlesbar{};
        return lies_stuecke(ziel, *lage.gliederung, *l, *lage.stueckung);
    }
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
void abschnitt_ein(Neuladung& neu, std::string_view abschnitt, const Wert& antwort, const Stuecklage& lage = {}) {
    Wert daten, fehlertext;
    if (antwort.da && !antwort.doppelt && antwort.e.type() == element_type::OBJECT) {
        daten = finde(antwort.e, "daten");
        fehlertext = finde(antwort.e, "fehler");
    }
    Datenbestand& d = neu.teil;
    std::optional<std::string> lesefehler;
    size_t nummer = abschnitt_nummer(abschnitt);
    switch (nummer) {
    case 0: lesefehler = lies_liste_ein(d.projekte, daten, LISTENSCHLUESSEL[0], lage, 0); break;
    case 1:
        lesefehler = lies_liste_ein(d.eingang, daten, LISTENSCHLUESSEL[1], lage, 1);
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
    case 3: lesefehler = lies_liste_ein(d.zwischenablage, daten, LISTENSCHLUESSEL[3], lage, 3); break;
    case 4: lesefehler = lies_liste_ein(d.verlauf, daten, LISTENSCHLUESSEL[4], lage, 4); break;
    case 5: d.einstellungen = als_json(daten); break;
    case 6: lesefehler = lies_liste_ein(d.meldungen, daten, LISTENSCHLUESSEL[6], lage, 6); break;
    case 7: {
        // Kept as JSON objects: small sections, read by the same rules as the store's reader.
        lesefehler = lies_bewerbungen_ein(d, als_json(daten));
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
void nebeneinander_ein(Neuladung& neu, const std::array<Wert, ANZAHL_ABSCHNITTE>& abschnitte, const Stuecklage& lage) {
    std::array<Neuladung, ANZAHL_ABSCHNITTE> teile;
    auto lies = [&](size_t i) { abschnitt_ein(teile[i], ABSCHNITTE[i], abschnitte[i], lage); };
    // After what the pieces use: a piece that fails makes this thread leave, and the others are
    // waited for on the way out.
    std::array<nebenlauf::Lauf, ANZAHL_ABSCHNITTE> laeufe;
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

// A whole reply handed over a section at a time (lies_alles_einzeln), and its text, which goes
// as soon as the last section is read.
struct Einzeln {
    const std::function<bool(Neuladung&)>& nimm;
    std::string text;
    void gib_text_frei() { std::string().swap(text); }
};

// The order they are handed over in: the projects, mostly the biggest, last, so that the reply is
// gone before they are derived and swapped in.
static_assert(ABSCHNITTE[0] == "projekte");
constexpr auto REIHE = [] {
    std::array<size_t, ANZAHL_ABSCHNITTE> r{};
    for (size_t i = 0; i < ANZAHL_ABSCHNITTE; ++i) r[i] = (i + 1) % ANZAHL_ABSCHNITTE;
    return r;
}();

// The sections of `alles` handed over one by one, with their error texts; "konfig" stays.
bool gib_einzeln(Neuladung& alles, const Einzeln& e) {
    for (size_t i : REIHE) {
        if (!alles.abschnitte.test(i)) continue;
        Neuladung teil;
        tausche_abschnitt(teil.teil, alles.teil, i);
        teil.abschnitte.set(i);
        alles.abschnitte.reset(i);
        auto seine = std::stable_partition(alles.fehler.begin(), alles.fehler.end(),
                                           [&](const auto& f) { return f.first != ABSCHNITTE[i]; });
        std::move(seine, alles.fehler.end(), std::back_inserter(teil.fehler));
        alles.fehler.erase(seine, alles.fehler.end());
        if (!e.nimm(teil)) return false;
    }
    return true;
}

// With `einzeln`, each section is handed over as soon as it is read, and `neu` keeps "konfig" alone.
bool alles_ein(Neuladung& neu, element wurzel, bool nebenlaeufig, const Stuecklage& lage = {}, Einzeln* einzeln = nullptr) {
    if (wurzel.type() != element_type::OBJECT) return true;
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
    if (einzeln) {
        size_t letzter = ANZAHL_ABSCHNITTE;
        for (size_t i : REIHE)
            if (abschnitte[i].da) letzter = i;
        for (size_t i : REIHE) {
            if (!abschnitte[i].da) continue;
            Neuladung teil;
            abschnitt_ein(teil, ABSCHNITTE[i], abschnitte[i], lage);
            // Nothing reads the text from here on: the parsed value holds copies of its strings.
            if (i == letzter) einzeln->gib_text_frei();
            if (!einzeln->nimm(teil)) return false;
        }
    } else if (nebenlaeufig) {
        nebeneinander_ein(neu, abschnitte, lage);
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
    return true;
}

// A parser's buffers beyond this size go again after the read, so a big load does not keep their
// memory beside the records.
constexpr size_t BEHALTEN = 1 << 20;

simdjson::dom::parser& parser_des_fadens() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

// Parses with this thread's parser. A text with the parser's padding spare behind it (a reply as
// api::ApiKlient::hol_text gives it) is read where it is, not copied.
template <class F>
bool parse(std::string_view text, bool mit_polster, F&& nimm) {
    simdjson::dom::parser& parser = parser_des_fadens();
    element wurzel;
    if (parser.max_depth() != MAX_TIEFE && parser.allocate(64, MAX_TIEFE) != simdjson::SUCCESS) return false;
    bool gut = parser.parse(text.data(), text.size(), !mit_polster).get(wurzel) == simdjson::SUCCESS;
    if (gut) nimm(wurzel);
    if (parser.capacity() > BEHALTEN) parser = simdjson::dom::parser{};
    return gut;
}

bool polster_da(const std::string& text) { return text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING; }

static_assert(api::TEXT_POLSTER >= simdjson::SIMDJSON_PADDING);

// The frame of a big reply with its long lists read in pieces; none when it has no such list, or a
// piece is not what the frame promised (then the whole reply is read as one).
template <class F>
std::optional<Neuladung> in_stuecken(std::string_view text, const Stueckung& st, std::optional<size_t> abschnitt, F&& lies) {
    auto g = gliedere(text, st, abschnitt);
    if (!g) return std::nullopt;
    try {
        Neuladung neu;
        if (parse(g->geruest, true, [&](element w) { lies(neu, w, Stuecklage{&*g, &st}); })) return neu;
    } catch (const StueckUnlesbar&) {
    }
    return std::nullopt;
}

std::optional<Neuladung> alles_in_stuecken(std::string_view text, const Stueckung& st, Einzeln* einzeln = nullptr) {
    return in_stuecken(text, st, std::nullopt,
                       [&](Neuladung& n, element w, const Stuecklage& lage) { alles_ein(n, w, true, lage, einzeln); });
}

std::optional<Neuladung> abschnitt_in_stuecken(std::string_view name, std::string_view text, const Stueckung& st) {
    size_t i = abschnitt_nummer(name);
    if (i >= ANZAHL_ABSCHNITTE) return std::nullopt;
    return in_stuecken(text, st, i, [&](Neuladung& n, element w, const Stuecklage& lage) {
        abschnitt_ein(n, name, Wert{w, true}, lage);
    });
}

// With `einzeln`, a read in pieces that fails on the way starts again as one, and the sections are
// handed over again from the first; `text` is einzeln->text then, gone once the last is read.
std::variant<Neuladung, std::string> alles(std::string_view text, bool mit_polster, const Stueckung& st,
                                           Einzeln* einzeln = nullptr) {
    if (auto neu = alles_in_stuecken(text, st, einzeln)) return std::move(*neu);
    Neuladung neu;
    if (parse(text, mit_polster, [&](element w) { alles_ein(neu, w, text.size() >= st.ab, {}, einzeln); })) return neu;
    auto alt = api::lies_json(text);
    if (einzeln) einzeln->gib_text_frei();
    if (auto* f = std::get_if<std::string>(&alt)) return std::move(*f);
    neu = lies_alles_ein(std::get<json>(alt));
    if (einzeln) gib_einzeln(neu, *einzeln);
    return neu;
}

std::variant<Neuladung, std::string> abschnitt(std::string_view name, std::string_view text, bool mit_polster,
                                               const Stueckung& st) {
    if (auto neu = abschnitt_in_stuecken(name, text, st)) return std::move(*neu);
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

std::variant<Neuladung, std::string> lies_alles(std::string_view text, const Stueckung& st) { return alles(text, false, st); }
std::variant<Neuladung, std::string> lies_alles(const std::string& text) { return alles(text, polster_da(text), {}); }

std::variant<Neuladung, std::string> lies_alles_einzeln(std::string text, const std::function<bool(Neuladung&)>& nimm,
                                                        const Stueckung& st) {
    Einzeln e{nimm, std::move(text)};
    return alles(e.text, polster_da(e.text), st, &e);
}

std::variant<Neuladung, std::string> lies_abschnitt(std::string_view name, std::string_view text, const Stueckung& st) {
    return abschnitt(name, text, false, st);
}
std::variant<Neuladung, std::string> lies_abschnitt(std::string_view name, const std::string& text) {
    return abschnitt(name, text, polster_da(text), {});
}

std::vector<Stueckliste> stuecklisten(std::string_view text, const Stueckung& st, std::optional<std::string_view> abschnitt) {
    std::optional<size_t> nur;
    if (abschnitt) nur = abschnitt_nummer(*abschnitt);
    std::vector<Stueckliste> aus;
    if (nur && *nur >= ANZAHL_ABSCHNITTE) return aus;
    if (auto g = gliedere(text, st, nur))
        for (const Liste& l : g->listen) aus.push_back({l.abschnitt, l.anzahl, l.stuecke.size()});
    return aus;
}

std::optional<Neuladung> lies_in_stuecken(std::string_view text, const Stueckung& st, std::optional<std::string_view> abschnitt) {
    return abschnitt ? abschnitt_in_stuecken(*abschnitt, text, st) : alles_in_stuecken(text, st);
}

std::variant<json, std::string> lies_json(std::string_view text) { return wert(text, false); }
std::variant<json, std::string> lies_json(const std::string& text) { return wert(text, polster_da(text)); }

}
