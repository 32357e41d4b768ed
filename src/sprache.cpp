#include "sprache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "eingebettet.h"

namespace sprache {

std::atomic<const Sprachtabelle*> TABELLE{nullptr};

Sprache aktuell() {
    switch (AKTUELL.load(std::memory_order_relaxed)) {
    case 0: return Sprache::De;
    case 2: return Sprache::Pl;
    default: return Sprache::En;
    }
}

void setze(Sprache s) { AKTUELL.store(static_cast<uint8_t>(s), std::memory_order_relaxed); }

Sprache aus_code(std::string_view code) {
    if (code == "de") return Sprache::De;
    if (code == "pl") return Sprache::Pl;
    return Sprache::En;
}

std::string_view code(Sprache s) {
    switch (s) {
    case Sprache::De: return "de";
    case Sprache::Pl: return "pl";
    default: return "en";
    }
}

namespace {

constexpr std::string_view PLATZHALTER = "{}";
constexpr std::string_view FUGE = " \xC2\xB7 ";  // " · "

// The UTF-8 forms of the Unicode White_Space characters beyond ASCII.
constexpr std::string_view LEERRAUM_MEHRBYTE[] = {
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool ist_ascii_leerraum(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Byte length of the white space character the text begins with, 0 if none.
size_t leerraum_vorn(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s.front());
    if (c < 0x80) return ist_ascii_leerraum(s.front()) ? 1 : 0;
    // Every form beyond ASCII begins with one of these lead bytes.
    if (c != 0xC2 && c != 0xE1 && c != 0xE2 && c != 0xE3) return 0;
    for (std::string_view w : LEERRAUM_MEHRBYTE)
        if (s.starts_with(w)) return w.size();
    return 0;
}

// Byte length of the white space character the text ends with, 0 if none. The
// multi-byte forms start with a lead byte, so a match at the end is never half a character.
size_t leerraum_hinten(std::string_view s) {
    if (s.empty()) return 0;
    // The forms beyond ASCII end in a continuation byte.
    if (static_cast<unsigned char>(s.back()) < 0x80) return ist_ascii_leerraum(s.back()) ? 1 : 0;
    for (std::string_view w : LEERRAUM_MEHRBYTE)
        if (s.ends_with(w)) return w.size();
    return 0;
}

std::vector<std::string> teile_an(std::string_view text, std::string_view trenner) {
    std::vector<std::string> teile;
    size_t start = 0;
    for (;;) {
        size_t p = text.find(trenner, start);
        if (p == std::string_view::npos) break;
        teile.emplace_back(text.substr(start, p - start));
        start = p + trenner.size();
    }
    teile.emplace_back(text.substr(start));
    return teile;
}

// The values the template's placeholders take in the text, or false when it does not match.
bool passt(const Vorlage& v, std::string_view text, std::vector<std::string_view>& werte) {
    const std::string& erstes = v.teile.front();
    const std::string& letztes = v.teile.back();
    if (!text.starts_with(erstes)) return false;
    std::string_view rest = text.substr(erstes.size());
    // First and last piece must not overlap.
    if (rest.size() < letztes.size() || !rest.ends_with(letztes)) return false;
    std::string_view mitte = rest.substr(0, rest.size() - letztes.size());
    werte.clear();
    size_t pos = 0;
    for (size_t i = 1; i + 1 < v.teile.size(); ++i) {
        size_t fund = mitte.find(v.teile[i], pos);
        if (fund == std::string_view::npos) return false;
        werte.push_back(mitte.substr(pos, fund - pos));
        pos = fund + v.teile[i].size();
    }
    werte.push_back(mitte.substr(pos));
    return true;
}

// Fills the translated template's "{}" with the values in order; surplus values are
// dropped, placeholders without a value stay empty.
std::string fuelle(std::string_view uebersetzung, const std::vector<std::string>& werte) {
    std::string aus;
    size_t start = 0, n = 0;
    for (;;) {
        size_t p = uebersetzung.find(PLATZHALTER, start);
        aus += uebersetzung.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start);
        if (p == std::string_view::npos) break;
        if (n < werte.size()) aus += werte[n];
        ++n;
        start = p + PLATZHALTER.size();
    }
    return aus;
}

// Exact entry and templates only; with nur_rand just the templates whose German text
// begins or ends with white space. Gives false when nothing matches.
bool suche_eintrag_oder_vorlage(const Sprachtabelle& t, int spalte, std::string_view text, bool nur_rand,
                                std::string& aus) {
    if (auto it = t.eintraege.find(text); it != t.eintraege.end()) {
        aus = it->second[spalte];
        return true;
    }
    std::vector<std::string_view> werte;
    for (const Vorlage& v : t.vorlagen) {
        if (nur_rand && leerraum_vorn(v.teile.front()) == 0 && leerraum_hinten(v.teile.back()) == 0) continue;
        if (!passt(v, text, werte)) continue;
        std::vector<std::string> uebersetzt;
        uebersetzt.reserve(werte.size());
        // A value as long as the text would recurse forever ("{}" alone, "{}{}").
        for (std::string_view w : werte)
            uebersetzt.push_back(w.size() < text.size() ? t.suche(spalte, w) : std::string(w));
        aus = fuelle(v.uebersetzungen[spalte], uebersetzt);
        return true;
    }
    return false;
}

struct Baustelle {
    Vorlage vorlage;
    size_t literal = 0;
    size_t name = 0;
};

std::optional<std::string> lies_datei(const Tabellendatei& d, Sprachtabelle& t, std::vector<Baustelle>& vorlagen,
                                      std::unordered_map<std::string, size_t>& vorlage_nach_name) {
    nlohmann::ordered_json j;
    try {
        // Strict: nothing but white space may follow the object.
        j = nlohmann::ordered_json::parse(d.inhalt);
    } catch (const nlohmann::json::exception& e) {
        return std::string(d.pfad) + ": " + e.what();
    }
    if (!j.is_object()) return std::string(d.pfad) + ": kein JSON-Objekt";
    for (const auto& [name, wert] : j.items()) {
        if (!wert.is_array() || wert.size() != 2 || !wert[0].is_string() || !wert[1].is_string())
            return std::string(d.pfad) + ": \"" + name + "\" ist kein Paar aus zwei Texten";
        std::array<std::string, 2> paar{wert[0].get<std::string>(), wert[1].get<std::string>()};
        if (name.find(PLATZHALTER) == std::string::npos) {
            t.eintraege.insert_or_assign(name, std::move(paar));
            continue;
        }
        // A name seen before keeps its place and takes the later translations.
        if (auto it = vorlage_nach_name.find(name); it != vorlage_nach_name.end()) {
            vorlagen[it->second].vorlage.uebersetzungen = std::move(paar);
            continue;
        }
        Baustelle b;
        b.vorlage.teile = teile_an(name, PLATZHALTER);
        b.vorlage.uebersetzungen = std::move(paar);
        for (const std::string& s : b.vorlage.teile) b.literal += s.size();
        b.name = name.size();
        vorlage_nach_name.emplace(name, vorlagen.size());
        vorlagen.push_back(std::move(b));
    }
    return std::nullopt;
}

}  // namespace

std::string_view ohne_leerraum(std::string_view text) {
    while (size_t n = leerraum_vorn(text)) text.remove_prefix(n);
    while (size_t n = leerraum_hinten(text)) text.remove_suffix(n);
    return text;
}

std::variant<Sprachtabelle, std::string> baue_tabelle(std::span<const Tabellendatei> dateien) {
    Sprachtabelle t;
    std::vector<Baustelle> vorlagen;
    std::unordered_map<std::string, size_t> vorlage_nach_name;
    for (const Tabellendatei& d : dateien)
        if (auto fehler = lies_datei(d, t, vorlagen, vorlage_nach_name)) return *fehler;
    // Stable, so templates that tie keep the table's order and the result never varies.
    std::stable_sort(vorlagen.begin(), vorlagen.end(), [](const Baustelle& a, const Baustelle& b) {
        if (a.literal != b.literal) return a.literal > b.literal;
        return a.name > b.name;
    });
    t.vorlagen.reserve(vorlagen.size());
    for (Baustelle& b : vorlagen) t.vorlagen.push_back(std::move(b.vorlage));
    return t;
}

std::vector<Tabellendatei> eingebaute_dateien() {
    std::vector<Tabellendatei> dateien;
    for (const eingebettet::Eintrag& e : eingebettet::alle()) {
        constexpr std::string_view ORDNER = "sprache/";
        if (!e.pfad.starts_with(ORDNER) || !e.pfad.ends_with(".json")) continue;
        if (e.pfad.find('/', ORDNER.size()) != std::string_view::npos) continue;
        dateien.push_back({e.pfad, std::string_view(reinterpret_cast<const char*>(e.daten), e.groesse)});
    }
    return dateien;
}

Sprachtabelle lade_tabelle() { return lade_tabelle(eingebaute_dateien()); }

// GCC 12 takes the string in the variant for one on the stack when it is destroyed here (a known
// false positive of its -Wfree-nonheap-object, seen with mingw-w64).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
Sprachtabelle lade_tabelle(std::span<const Tabellendatei> dateien) {
    auto ergebnis = baue_tabelle(dateien);
    if (auto* fehler = std::get_if<std::string>(&ergebnis)) {
        // The table is part of the program: only a broken build gets here.
        std::fprintf(stderr, "sprachen.json ist ungültig: %s\n", fehler->c_str());
        std::fflush(stderr);
        std::abort();
    }
    return std::get<Sprachtabelle>(std::move(ergebnis));
}
#pragma GCC diagnostic pop

namespace {

const Sprachtabelle& tabelle() {
    static std::once_flag einmal;
    std::call_once(einmal, [] { TABELLE.store(new Sprachtabelle(lade_tabelle()), std::memory_order_release); });
    return *TABELLE.load(std::memory_order_acquire);
}

}  // namespace

namespace {

// The translations made so far, by German text, for one language and table. The pages ask for
// the same texts every frame, many of them filled templates ("3 offen") or the user's own data
// that no table entry names, and each of those would walk all templates again. Keyed by the
// text's content, not its address: most texts are built for the call and freed after it, and the
// same address then holds another text. One for the process behind a lock held for a lookup or
// an insert only (a translation is made outside it): a per-thread one is freed before its
// destructor runs on some Windows runtimes.
struct Gemerkt {
    std::mutex sperre;
    Sprache sprache = Sprache::De;
    const Sprachtabelle* tabelle = nullptr;
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> texte;
    size_t bytes = 0;
};

// Enough for every text of a few pages; past it the texts of rows scrolled through pile up,
// so it starts afresh.
constexpr size_t GEMERKT_HOECHSTENS = 1 << 20;

}  // namespace

std::string uebersetze(std::string_view text) {
    Sprache s = aktuell();
    // German needs no table, so it is never built.
    if (s == Sprache::De) return std::string(text);
    static Gemerkt& g = *new Gemerkt;  // never freed: a thread may still translate at exit
    // Looked for first: the texts drawn every frame are found here, without the white space walk.
    {
        std::lock_guard l(g.sperre);
        if (g.sprache == s && g.tabelle)
            if (auto it = g.texte.find(text); it != g.texte.end()) return it->second;
    }
    if (ohne_leerraum(text).empty()) return std::string(text);
    const Sprachtabelle& t = tabelle();
    std::string aus = uebersetze(t, s, text);
    std::lock_guard l(g.sperre);
    // A new language takes effect with the very next text.
    if (g.sprache != s || g.tabelle != &t || g.bytes > GEMERKT_HOECHSTENS) {
        g.texte.clear();
        g.sprache = s;
        g.tabelle = &t;
        g.bytes = 0;
    }
    if (g.texte.emplace(std::string(text), aus).second) g.bytes += text.size() + aus.size();
    return aus;
}

std::string uebersetze(const Sprachtabelle& t, Sprache s, std::string_view text) {
    if (s == Sprache::De) return std::string(text);
    std::string_view kern = ohne_leerraum(text);
    if (kern.empty()) return std::string(text);
    int spalte = s == Sprache::Pl ? 1 : 0;
    // Some table texts carry their own surrounding space (" (Strg+{})"); those are found as given.
    if (kern.size() != text.size()) {
        std::string aus;
        if (suche_eintrag_oder_vorlage(t, spalte, text, true, aus)) return aus;
    }
    std::string ergebnis = t.suche(spalte, kern);
    if (ergebnis == kern) return std::string(text);
    size_t vorn = static_cast<size_t>(kern.data() - text.data());
    std::string aus;
    aus.reserve(text.size() - kern.size() + ergebnis.size());
    aus += text.substr(0, vorn);
    aus += ergebnis;
    aus += text.substr(vorn + kern.size());
    return aus;
}

}

std::string Sprachtabelle::suche(int spalte, std::string_view text) const {
    using namespace sprache;
    std::string aus;
    if (suche_eintrag_oder_vorlage(*this, spalte, text, false, aus)) return aus;
    if (text.find(FUGE) != std::string_view::npos) {
        bool erstes = true;
        for (const std::string& teil : teile_an(text, FUGE)) {
            if (!erstes) aus += FUGE;
            erstes = false;
            aus += suche(spalte, teil);
        }
        return aus;
    }
    return std::string(text);
}
