/*
 * Turns JSON replies into section records and swaps them into the shared store. A reply is first
 * read into a Neuladung apart from the store, leite_ab then adds what can be derived from it, and
 * tausche_ein exchanges the marked sections under the lock, leaving the replaced data in the
 * Neuladung. Stand numbers from one counter tie derived data to the state of the sections it was
 * made from. A BestandHandle pairs the store with a login number, and emptying the store advances
 * that number so that older handles no longer match.
 */
#include "datenbestand.h"

#include <algorithm>
#include <atomic>

#include "format.h"
#include "seiten/bewerbungen_regeln.h"
#include "seiten/fristen.h"
#include "seiten/projekte_regeln.h"
#include "seiten/zwischenablage.h"

bool ist_abschnitt(std::string_view name) {
    return std::find(std::begin(ABSCHNITTE), std::end(ABSCHNITTE), name) != std::end(ABSCHNITTE);
}

std::vector<nlohmann::json> lies_liste(const nlohmann::json& wert, std::string_view schluessel) {
    if (!wert.is_object()) return {};
    auto it = wert.find(schluessel);
    if (it == wert.end() || !it->is_array()) return {};
    return std::vector<nlohmann::json>(it->begin(), it->end());
}

uint64_t Datenbestand::naechster_stand() {
    // Starts at 1, so 0 stays free to mean "no section of the store" in `abgeleitet_mit`. Relaxed
    // order is enough because only the uniqueness of the numbers counts; no other data is
    // published through the counter.
    static std::atomic<uint64_t> zaehler{1};
    return zaehler.fetch_add(1, std::memory_order_relaxed);
}

std::array<uint64_t, ANZAHL_ABSCHNITTE> Datenbestand::neue_staende() {
    std::array<uint64_t, ANZAHL_ABSCHNITTE> s;
    for (auto& n : s) n = naechster_stand();
    return s;
}

size_t abschnitt_nummer(std::string_view name) {
    // An unknown name gives the distance to the end, 10 for the ten sections, so a caller must
    // compare with ANZAHL_ABSCHNITTE before using the result as an index.
    return size_t(std::find(std::begin(ABSCHNITTE), std::end(ABSCHNITTE), name) - std::begin(ABSCHNITTE));
}

namespace {

// Keeps what could be read; the reason the rest could not is the section's error text.
template <class T>
std::optional<std::string> uebernimm(std::vector<T>& feld, const nlohmann::json& daten, std::string_view schluessel) {
    auto a = modell::abschnitt_aus_json<T>(daten, schluessel);
    feld = std::move(a.liste);
    return std::move(a.fehler);
}

}

void tausche_abschnitt(Datenbestand& a, Datenbestand& b, size_t i) {
    using std::swap;
    // The case numbers are places in ABSCHNITTE and must follow its order. Derived pointers travel
    // with their records: swapping vectors keeps their buffers, so gehoert_zu still matches
    // afterwards. `vorberechnet` depends on two sections and is therefore handled in tausche_ein
    // instead.
    switch (i) {
    case 0: swap(a.projekte, b.projekte); break;
    case 1:
        swap(a.eingang, b.eingang);
        swap(a.eingang_ableitung, b.eingang_ableitung);
        break;
    case 2:
        swap(a.ablage, b.ablage);
        swap(a.ablage_vorab, b.ablage_vorab);
        break;
    case 3: swap(a.zwischenablage, b.zwischenablage); break;
    case 4: swap(a.verlauf, b.verlauf); break;
    case 5: swap(a.einstellungen, b.einstellungen); break;
    case 6: swap(a.meldungen, b.meldungen); break;
    case 7:
        swap(a.bewerbungen, b.bewerbungen);
        swap(a.bewerbungen_reiter, b.bewerbungen_reiter);
        swap(a.bewerbungen_fakten, b.bewerbungen_fakten);
        break;
    case 8:
        swap(a.fristen, b.fristen);
        swap(a.fristen_vorab, b.fristen_vorab);
        break;
    case 9: swap(a.chats, b.chats); break;
    }
}

void nimm_auf(Neuladung& ziel, Neuladung& teil) {
    for (size_t i = 0; i < ANZAHL_ABSCHNITTE; ++i)
        if (teil.abschnitte.test(i)) tausche_abschnitt(ziel.teil, teil.teil, i);
    ziel.abschnitte |= teil.abschnitte;
    // Appended behind the texts already there: tausche_ein walks the list in order, so for a
    // section read twice the later entry wins.
    for (auto& f : teil.fehler) ziel.fehler.push_back(std::move(f));
}

std::optional<std::string> lies_bewerbungen_ein(Datenbestand& d, const nlohmann::json& daten) {
    auto b = modell::bewerbungen_aus_json(daten);
    d.bewerbungen = std::move(b.eintraege);
    d.bewerbungen_reiter = std::move(b.reiter);
    // With the lists for what the page shows now, so the frame that meets them derives nothing.
    const seiten::bewerbungen::Wahl wahl = seiten::bewerbungen::gemerkte_wahl();
    // Reads both lists from `d`, so the two moves above have to come first.
    d.bewerbungen_fakten = seiten::bewerbungen::leite_fakten_ab(d.bewerbungen, d.bewerbungen_reiter,
                                                                format::iso_datum(std::chrono::system_clock::now()), &wahl);
    return std::move(b.fehler);
}

void lies_abschnitt_ein(Neuladung& neu, std::string_view abschnitt, const nlohmann::json& antwort) {
    static const nlohmann::json NICHTS;
    // The key is checked first because operator[] on a const object requires it to exist. Both
    // branches are const lvalues, so the reference binds without copying the data; a reply without
    // "daten" is read as null.
    const nlohmann::json& daten = antwort.is_object() && antwort.contains("daten") ? antwort["daten"] : NICHTS;

    Datenbestand& d = neu.teil;
    std::optional<std::string> lesefehler;
    if (abschnitt == "projekte") lesefehler = uebernimm(d.projekte, daten, "projekte");
    else if (abschnitt == "eingang") lesefehler = uebernimm(d.eingang, daten, "eintraege");
    else if (abschnitt == "ablage") {
        auto a = modell::ablage_aus_json(daten);
        d.ablage = std::move(a.ablage);
        lesefehler = std::move(a.fehler);
    } else if (abschnitt == "zwischenablage") lesefehler = uebernimm(d.zwischenablage, daten, "eintraege");
    else if (abschnitt == "verlauf") lesefehler = uebernimm(d.verlauf, daten, "eintraege");
    else if (abschnitt == "meldungen") lesefehler = uebernimm(d.meldungen, daten, "eintraege");
    else if (abschnitt == "bewerbungen") lesefehler = lies_bewerbungen_ein(d, daten);
    else if (abschnitt == "fristen") {
        auto f = modell::objekte_aus_json(daten, "eintraege");
        d.fristen = std::move(f.liste);
        lesefehler = std::move(f.fehler);
    } else if (abschnitt == "chats") d.chats = lies_liste(daten, "eintraege");
    else if (abschnitt == "einstellungen") d.einstellungen = daten;
    // Marked even when reading failed, so the swap replaces the stored section with whatever was
    // readable. An unknown name marks nothing, yet its error entry is still added below.
    if (size_t i = abschnitt_nummer(abschnitt); i < ANZAHL_ABSCHNITTE) neu.abschnitte.set(i);

    // The server's own error text takes precedence over one from reading the records.
    if (antwort.is_object() && antwort.contains("fehler") && antwort["fehler"].is_string())
        lesefehler = antwort["fehler"].get<std::string>();
    // Added even without an error: the empty entry is what makes tausche_ein erase an older text
    // for this section.
    neu.fehler.emplace_back(std::string(abschnitt), std::move(lesefehler));
}

Neuladung lies_alles_ein(const nlohmann::json& antwort) {
    Neuladung neu;
    if (!antwort.is_object()) return neu;
    for (std::string_view name : ABSCHNITTE) {
        auto it = antwort.find(std::string(name));
        // A section absent from the reply stays unmarked, so the store keeps the one it has.
        if (it != antwort.end()) lies_abschnitt_ein(neu, name, *it);
    }
    if (auto it = antwort.find("konfig"); it != antwort.end()) {
        const auto& konfig = *it;
        neu.mit_konfig = true;
        if (konfig.is_object() && konfig.contains("name") && konfig["name"].is_string()) neu.name = konfig["name"];
        // A "konfig" without usable switches gives null, which still replaces the store's `module`
        // because `mit_konfig` is set.
        neu.teil.module = konfig.is_object() && konfig.contains("module") ? konfig["module"] : nlohmann::json();
    }
    return neu;
}

void Datenbestand::setze_abschnitt(std::string_view abschnitt, const nlohmann::json& antwort) {
    Neuladung neu;
    // The request number stays 0, so no age check applies. Without a leite_ab call, new projects
    // or a new change log are derived inside tausche_ein, under the caller's lock.
    lies_abschnitt_ein(neu, abschnitt, antwort);
    tausche_ein(neu);
}

void Datenbestand::tausche_ein(Neuladung& neu) {
    for (size_t i = 0; i < ANZAHL_ABSCHNITTE; ++i) {
        if (!neu.abschnitte.test(i)) continue;
        // With 7 stored, replies 5 and 7 are dropped while 9 is swapped in and noted. Number 0
        // skips the comparison and leaves the noted number alone.
        if (neu.anfrage) {
            // A reply to an older request than the stored one's is dropped, its error text too.
            if (neu.anfrage <= anfrage_stand[i]) {
                // Clearing the mark also steers the rest of this method: the error loop and the
                // derivation below both go by these bits.
                neu.abschnitte.reset(i);
                continue;
            }
            anfrage_stand[i] = neu.anfrage;
        }
        tausche_abschnitt(*this, neu.teil, i);
        stand[i] = naechster_stand();
    }
    for (auto& [name, text] : neu.fehler) {
        // An unmarked section name here means a dropped reply, so its text must not touch the
        // newer one's. Names that are no section pass through.
        if (size_t i = abschnitt_nummer(name); i < ANZAHL_ABSCHNITTE && !neu.abschnitte.test(i)) continue;
        if (text) fehler[name] = std::move(*text);
        else fehler.erase(name);
    }
    if (neu.mit_konfig) std::swap(module, neu.teil.module);

    const size_t p = abschnitt_nummer("projekte"), v = abschnitt_nummer("verlauf");
    const bool mit_p = neu.abschnitte.test(p), mit_v = neu.abschnitte.test(v);
    if (!mit_p && !mit_v) return;
    // Made before the lock for exactly these sections (none of them dropped above) and the
    // store's other one as it still is.
    const bool passt = neu.teil.vorberechnet && (mit_p && mit_v ? neu.abgeleitet_mit == 0
                                                 : neu.abgeleitet_mit == stand[mit_p ? v : p]);
    // The replaced one leaves with `neu`, to be freed after the lock.
    if (passt) {
        // Projects derived beside change log number 12 fit only while that log still has number
        // 12. Had it been replaced in between, its number would differ and the other branch would
        // derive again.
        std::swap(vorberechnet, neu.teil.vorberechnet);
    } else {
        // Only the change log is new: the projects' part stays.
        auto teil = !neu.abschnitte.test(p) && vorberechnet && vorberechnet_projekte == stand[p] ? vorberechnet->projekte
                                                                                                 : nullptr;
        // Both sections are already swapped, so the members passed here are the new ones. The
        // result is computed before std::exchange releases the old one, which then leaves with
        // `neu`.
        neu.teil.vorberechnet = std::exchange(vorberechnet, seiten::projekte::vorberechne(projekte, verlauf, teil));
    }
    // Noted so that a later change of the log alone can tell whether the projects' part may be
    // reused.
    vorberechnet_projekte = stand[p];
    vorberechnet_verlauf = stand[v];
}

void Datenbestand::geaendert(size_t abschnitt) {
    stand[abschnitt] = naechster_stand();
    // An edit in place can keep buffer and size, which gehoert_zu would take for a match, so the
    // derived data is dropped explicitly. `vorberechnet` needs no reset, since its noted number no
    // longer equals the new stand.
    if (abschnitt == abschnitt_nummer("ablage")) ablage_vorab.reset();
    if (abschnitt == abschnitt_nummer("fristen")) fristen_vorab.reset();
}

void leite_ab(Neuladung& neu, const Datenbestand* bestand) {
    Datenbestand& t = neu.teil;
    // Each once for its records: a reply may pass here twice.
    if (neu.abschnitte.test(abschnitt_nummer("ablage")) && !gehoert_zu(t.ablage_vorab.get(), t.ablage.eintraege))
        t.ablage_vorab = seiten::zwischenablage::leite_ablage_vorab(t.ablage);
    if (neu.abschnitte.test(abschnitt_nummer("fristen"))) {
        std::string heute = format::iso_datum(std::chrono::system_clock::now());
        // These also depend on the current day, so matching records alone are not enough: after a
        // change of date they are derived again.
        if (!(gehoert_zu(t.fristen_vorab.get(), t.fristen) && t.fristen_vorab->heute == heute))
            t.fristen_vorab = seiten::fristen::leite_vorab(t.fristen, std::move(heute));
    }
    if (neu.teil.vorberechnet) return;  // already made while reading
    const size_t p = abschnitt_nummer("projekte"), v = abschnitt_nummer("verlauf");
    const bool mit_p = neu.abschnitte.test(p), mit_v = neu.abschnitte.test(v);
    if (mit_p && mit_v) {
        neu.teil.vorberechnet = seiten::projekte::vorberechne(neu.teil.projekte, neu.teil.verlauf);
        // The store had no part in this, and 0 can never equal a stand number.
        neu.abgeleitet_mit = 0;
    } else if (bestand && mit_p) {
        // The store's change log stays where it is when the projects are swapped in.
        neu.teil.vorberechnet = seiten::projekte::vorberechne(neu.teil.projekte, bestand->verlauf);
        neu.abgeleitet_mit = bestand->stand[v];
    } else if (bestand && mit_v) {
        // Only the change log is new: the projects' part stays.
        const Datenbestand& b = *bestand;
        // The old projects' part is handed on only if it was made for the projects as they are
        // now; the shared pointer keeps it alive independently of the store.
        auto teil = b.vorberechnet && b.vorberechnet_projekte == b.stand[p] ? b.vorberechnet->projekte : nullptr;
        neu.teil.vorberechnet = seiten::projekte::vorberechne(b.projekte, neu.teil.verlauf, std::move(teil));
        neu.abgeleitet_mit = b.stand[p];
    }
}

BestandHandle BestandHandle::neu() {
    auto g = std::make_shared<GeteilterBestand>();
    return {g, g->sitzung};
}

BestandHandle BestandHandle::aktuell() const {
    std::lock_guard l(geteilt->sperre);
    return {geteilt, geteilt->sitzung};
}

bool BestandHandle::gilt_noch() const {
    // The answer can be outdated once the lock is released. A write should go through schreibe,
    // which checks and writes under one lock.
    std::lock_guard l(geteilt->sperre);
    return geteilt->sitzung == sitzung;
}

BestandHandle BestandHandle::leere() const {
    // Same order as in ersetze, `schreiber` before `sperre`; the reverse could deadlock. Both are
    // needed, because ersetze reads `sitzung` and the sections under `schreiber` alone.
    std::lock_guard s(geteilt->schreiber);
    std::lock_guard l(geteilt->sperre);
    geteilt->daten = Datenbestand{};
    // A handle taken at login 1 now meets 2, so its schreibe and ersetze return false. The request
    // counter runs on, so new requests still number above the emptied store's zeros.
    ++geteilt->sitzung;
    return {geteilt, geteilt->sitzung};
}
