#include "seiten/bewerbungen_regeln.h"

#include <algorithm>
#include <charconv>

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

std::string suchtext_von(const json& b) {
    std::string t;
    for (auto feld : BEWERBUNG_FELDER)
        if (feld != "nr") (t += text::klein(lies_text(b, feld))) += '\x01';
    if (b.is_object())
        if (auto it = b.find("ereignisse"); it != b.end() && it->is_array())
            for (const auto& e : *it) (t += text::klein(lies_text(e, "text"))) += '\x01';
    return t;
}

bool passt_suche(std::string_view art_filter, std::string_view suche_klein, std::string_view art, std::string_view suchtext) {
    if (!art_filter.empty() && art != art_filter) return false;
    return suche_klein.empty() || suchtext.find(suche_klein) != std::string_view::npos;
}

bool pruefe_suche(std::string_view art, std::string_view suche_klein, const json& b) {
    return passt_suche(art, suche_klein, lies_text(b, "art"), suche_klein.empty() ? std::string() : suchtext_von(b));
}

namespace {

bool passt_status(std::string_view filter, const BewerbungFakten& f) {
    if (filter == "alle") return true;
    if (filter == "ohne") return f.ohne_rueckmeldung;
    if (filter == "bestaetigt") return f.bestaetigt;
    if (filter == "aktiv") return !ist_abgeschlossen(f.status);
    return f.status == filter;
}

}

bool pruefe_statusfilter(std::string_view filter, const json& b) {
    BewerbungFakten f;
    f.status = lies_text(b, "status");
    f.ohne_rueckmeldung = ohne_rueckmeldung(b);
    f.bestaetigt = !bestaetigt(b).empty();
    return passt_status(filter, f);
}

bool pruefe_pipelinespalte(const Liste& gezeigt, std::string_view c) {
    for (std::string_view immer : {"Offen", "Rückfrage", "Gespräch", "Zusage", "Absage"})
        if (c == immer) return true;
    return std::any_of(gezeigt.begin(), gezeigt.end(), [&](const json* b) { return lies_text(*b, "status") == c; });
}

int spalten_rang(std::string_view s) {
    static constexpr std::pair<std::string_view, int> RANG[] = {
        {"Geplant", -1}, {"Offen", 0}, {"Rückfrage", 1}, {"Gespräch", 2}, {"Zusage", 3}, {"Absage", 4}};
    for (auto [status, rang] : RANG)
        if (status == s) return rang;
    return 9;
}

std::vector<std::string_view> pipeline_spalten(const Liste& treffer) {
    std::vector<std::string_view> aus;
    for (auto s : BEWERBUNG_STATUS)
        if (pruefe_pipelinespalte(treffer, s)) aus.push_back(s);
    std::stable_sort(aus.begin(), aus.end(), [](auto a, auto b) { return spalten_rang(a) < spalten_rang(b); });
    return aus;
}

std::string effektive_wahl(std::string_view reiter, const std::vector<json>& tabs) {
    if (reiter == REITER_ALLE || reiter == REITER_OHNE) return std::string(reiter);
    for (const auto& t : tabs)
        if (lies_text(t, "id") == reiter) return std::string(reiter);
    return std::string(REITER_ALLE);
}

std::vector<BewerbungFakten>& fakten(const Datenbestand& d, BewerbungenVorrat& v, const std::string& heute) {
    if (v.stand == d.stand[abschnitt_nummer("bewerbungen")] && v.daten == d.bewerbungen.data() && v.anzahl == d.bewerbungen.size() && v.heute == heute) return v.fakten;
    v.stand = d.stand[abschnitt_nummer("bewerbungen")];
    v.daten = d.bewerbungen.data();
    v.anzahl = d.bewerbungen.size();
    v.heute = heute;
    v.fakten.clear();
    v.fakten.reserve(d.bewerbungen.size());
    for (const auto& b : d.bewerbungen) {
        BewerbungFakten f;
        f.b = &b;
        f.id = lies_text(b, "id");
        f.status = lies_text(b, "status");
        f.art = lies_text(b, "art");
        f.reiter = reiter_von(b, d.bewerbungen_reiter);
        f.schritt = naechster_schritt(b, heute);
        f.bestaetigt = !bestaetigt(b).empty();
        f.ohne_rueckmeldung = ohne_rueckmeldung(b);
        f.sort = sort_daten(b);
        f.beitrag = beitrag(b);
        v.fakten.push_back(std::move(f));
    }
    return v.fakten;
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

const SortDaten& sort_von(const BewerbungFakten* f) { return f->sort; }

}

Abgeleitet leite_ab(const Datenbestand& d, BewerbungenZustand& z, std::string heute) {
    Abgeleitet a;
    a.heute = std::move(heute);
    a.wahl = effektive_wahl(z.reiter, d.bewerbungen_reiter);
    for (const auto& t : d.bewerbungen_reiter)
        if (a.wahl != REITER_ALLE && a.wahl != REITER_OHNE && lies_text(t, "id") == a.wahl) a.aktueller_reiter = &t;
    auto& alle = fakten(d, z.vorrat, a.heute);
    a.alle = &alle;
    const std::string suche = text::klein(z.suche);
    Fakten gezeigt;
    std::vector<const Beitrag*> beitraege;
    for (auto& f : alle) {
        if (!im_reiter(f, a.wahl)) continue;
        a.reiter_fakten.push_back(&f);
        beitraege.push_back(&f.beitrag);
        if (f.schritt && f.schritt->jetzt) a.reiter_schritte.push_back(&f);
        if (!suche.empty() && !f.suchtext) f.suchtext = suchtext_von(*f.b);
        if (!passt_suche(z.art, suche, f.art, f.suchtext ? std::string_view(*f.suchtext) : std::string_view())) continue;
        a.treffer_fakten.push_back(&f);
        if (!ist_abgeschlossen(f.status)) ++a.aktive;
        if (passt_status(z.statusfilter, f)) gezeigt.push_back(&f);
    }
    std::stable_sort(a.reiter_schritte.begin(), a.reiter_schritte.end(), [](const BewerbungFakten* x, const BewerbungFakten* y) {
        return vergleiche_schritte(*x->schritt, x->sort.nr, *y->schritt, y->sort.nr);
    });
    a.reiter_bewerbungen = bewerbungen_von(a.reiter_fakten);
    a.treffer = bewerbungen_von(a.treffer_fakten);
    a.kennzahlen = kennzahlen_aus(beitraege);
    sortiere_mit(gezeigt, z.sortierung, sort_von);
    a.gezeigt = bewerbungen_von(gezeigt);
    if (z.pipeline) {
        a.pipeline_liste = a.treffer_fakten;
        sortiere_mit(a.pipeline_liste, z.sortierung, sort_von);
    }
    a.karten_reiter = a.wahl == REITER_ALLE;
    if (z.ausgewaehlt)
        for (const auto* f : a.reiter_fakten)
            if (f->id == *z.ausgewaehlt) a.ausgewaehlt = f->b;
    return a;
}

float detail_breite(float w) { return std::min(520.0f, std::max(410.0f, 0.36f * w)); }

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

std::vector<Chip> reiter_chips(const Datenbestand& d, const Abgeleitet& a) {
    std::vector<Chip> chips;
    chips.push_back({std::string(REITER_ALLE), sprache::uebersetze("Alle")});
    for (const auto& t : d.bewerbungen_reiter) chips.push_back({lies_text(t, "id"), lies_text(t, "name")});
    Chip ohne{std::string(REITER_OHNE), sprache::uebersetze("Ohne Reiter")};
    // One pass over the applications: their valid tab decides every chip they count for.
    std::map<std::string, std::pair<uint64_t, uint64_t>, std::less<>> je_reiter;
    uint64_t dringend = 0;
    if (a.alle)
        for (const auto& f : *a.alle) {
            auto& zaehler = je_reiter[f.reiter];
            ++zaehler.first;
            if (f.schritt && f.schritt->jetzt && f.schritt->dringend) {
                ++zaehler.second;
                ++dringend;
            }
        }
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

std::vector<std::string> ohne_reiter_ids(const Datenbestand& d) {
    std::vector<std::string> ids;
    for (const auto& b : d.bewerbungen)
        if (reiter_von(b, d.bewerbungen_reiter).empty()) ids.push_back(lies_text(b, "id"));
    return ids;
}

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

BewerbungFormular neues_formular(const json* aktueller_reiter) {
    BewerbungFormular f;
    for (auto k : BEWERBUNG_FELDER) f.felder[std::string(k)] = "";
    f.felder["status"] = "Offen";
    f.felder["art"] = aktueller_reiter ? normalisiere_art(lies_text(*aktueller_reiter, "name")) : "Praktikum";
    f.felder["favorit"] = false;
    f.felder["reiter"] = aktueller_reiter ? lies_text(*aktueller_reiter, "id") : "";
    return f;
}

BewerbungFormular bearbeiten_formular(const json& b) {
    BewerbungFormular f;
    f.id = lies_text(b, "id");
    for (auto k : BEWERBUNG_FELDER) f.felder[std::string(k)] = lies_text(b, k);
    f.felder["id"] = f.id;
    f.felder["favorit"] = ist_favorit(b);
    f.felder["reiter"] = lies_text(b, "reiter");
    return f;
}

std::optional<std::string> pruefe_datum(std::string_view schluessel, std::string_view t) {
    if (t.empty() || ist_datum(t)) return std::nullopt;
    return fuelle("„{}“ bitte als JJJJ-MM-TT eingeben", {schluessel});
}

std::variant<json, std::string> speicher_daten(const BewerbungFormular& f, const std::vector<json>& tabs) {
    if (text::getrimmt(lies_text(f.felder, "firma")).empty()) return std::string("Die Firma fehlt");
    for (std::string_view k : {"gesendet", "antwort", "nachfassen"})
        if (auto fehler = pruefe_datum(k, lies_text(f.felder, k))) return *fehler;
    json d = f.felder;
    std::string reiter = lies_text(d, "reiter");
    if (std::none_of(tabs.begin(), tabs.end(), [&](const json& t) { return lies_text(t, "id") == reiter; })) d["reiter"] = "";
    std::string_view nr = text::getrimmt(lies_text(d, "nr"));
    if (!nr.empty() && nr.front() == '+') nr.remove_prefix(1);
    int64_t zahl = 0;
    auto [ende, ec] = std::from_chars(nr.data(), nr.data() + nr.size(), zahl);
    bool gelesen = !nr.empty() && ec == std::errc() && ende == nr.data() + nr.size() && !(nr.front() == '-' && nr.size() == 1);
    if (gelesen && !(text::getrimmt(lies_text(d, "nr")).starts_with("+-"))) d["nr"] = zahl;
    else d.erase("nr");
    if (f.id.empty()) d.erase("id");
    return d;
}

stil::Farbe hol_status_farbe(std::string_view s) {
    bool hell = stil::HELL.load();
    if (s == "Offen") return stil::farben().warnung;
    if (s == "Zusage") return stil::farben().gut;
    if (s == "Absage") return stil::farben().fehler;
    if (s == "Gespräch") return hell ? stil::rgb(0x1F6FA8) : stil::rgb(0x5CB0E6);
    if (s == "Rückfrage") return hell ? stil::rgb(0x6C52D6) : stil::rgb(0xA591F2);
    return hell ? stil::rgb(0x5D656E) : stil::rgb(0x8A9198);
}

stil::Farbe ereignis_farbe(std::string_view art) {
    bool hell = stil::HELL.load();
    if (art == "Status") return stil::farben().warnung;
    if (art == "Antwort") return stil::farben().gut;
    if (art == "Gespräch" || art == "Bestätigung") return hell ? stil::rgb(0x1F6FA8) : stil::rgb(0x5CB0E6);
    if (art == "Nachgefragt") return hell ? stil::rgb(0x6C52D6) : stil::rgb(0xA591F2);
    return stil::farben().text_leise;
}

}
