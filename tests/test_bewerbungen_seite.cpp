// The rules behind the Bewerbungen and Fristen pages: search and status filters, pipeline
// columns, the lists a frame derives, tab chips, split widths, step labels, the forms and what
// their saves send.
#include <chrono>
#include <tuple>

#include <gtest/gtest.h>

#include "api.h"
#include "datenbestand.h"
#include "direktleser.h"
#include "format.h"
#include "seiten/bewerbungen_regeln.h"
#include "seiten/fristen.h"
#include "sprache_gesetzt.h"

using namespace seiten::bewerbungen;
using nlohmann::json;

namespace {

constexpr const char* HEUTE = "2026-03-10";

Datenbestand bestand(json eintraege, json reiter = json::array()) {
    Datenbestand d;
    d.setze_abschnitt("bewerbungen", {{"daten", {{"eintraege", eintraege}, {"reiter", reiter}}}});
    return d;
}

std::vector<std::string> firmen(const Liste& l) {
    std::vector<std::string> aus;
    for (auto* b : l) aus.push_back(bewerbungen_modell::lies_text(*b, "firma"));
    return aus;
}

}

TEST(BewerbungFilter, SucheUndArt) {
    json b{{"firma", "Stadtwerke"}, {"ansprechpartner", "Frau Müller"}, {"ort", "12345 Beispielstadt"}, {"nr", 12},
           {"status", "Absage"}, {"art", "Praktikum"}, {"ereignisse", {{{"text", "Absage per Mail"}}}}};
    struct Fall {
        const char *art, *suche;
        bool erwartet;
    } faelle[] = {{"", "müller", true}, {"", "12345", true}, {"", "absage per", true}, {"", "absage", true},
                  {"", "beispielstadt ", false}, {"Praktikum", "", true}, {"Ausbildung", "", false}, {"", "xyz", false}};
    for (const auto& f : faelle) EXPECT_EQ(pruefe_suche(f.art, f.suche, b), f.erwartet) << f.art << "/" << f.suche;
    // "nr" is never searched.
    EXPECT_FALSE(pruefe_suche("", "12", json{{"nr", 12}, {"firma", "X"}}));
    EXPECT_FALSE(pruefe_suche("Praktikum", "", json{{"art", "praktikum"}}));
    EXPECT_FALSE(pruefe_suche("Praktikum", "", json::object()));
}

TEST(BewerbungFilter, StatusfilterUndPipeline) {
    json geplant{{"status", "Geplant"}}, leer = json::object(), absage{{"status", "Absage"}}, zurueck{{"status", "Zurückgezogen"}};
    json offen_bestaetigt{{"status", "Offen"}, {"gesendet", "2026-03-01"}, {"ereignisse", {{{"art", "Bestätigung"}, {"datum", "2026-03-02"}}}}};
    EXPECT_TRUE(pruefe_statusfilter("aktiv", geplant));
    EXPECT_TRUE(pruefe_statusfilter("aktiv", leer));
    EXPECT_FALSE(pruefe_statusfilter("aktiv", absage));
    EXPECT_FALSE(pruefe_statusfilter("aktiv", zurueck));
    EXPECT_FALSE(pruefe_statusfilter("ohne", offen_bestaetigt));
    EXPECT_TRUE(pruefe_statusfilter("bestaetigt", offen_bestaetigt));
    EXPECT_TRUE(pruefe_statusfilter("Absage", absage));
    EXPECT_TRUE(pruefe_statusfilter("alle", leer));

    auto spalten = [](std::vector<json> v) {
        Liste l;
        for (auto& b : v) l.push_back(new json(b));
        auto s = pipeline_spalten(l);
        for (auto* b : l) delete b;
        return std::vector<std::string>(s.begin(), s.end());
    };
    EXPECT_EQ(spalten({}), (std::vector<std::string>{"Offen", "Rückfrage", "Gespräch", "Zusage", "Absage"}));
    EXPECT_EQ(spalten({geplant, zurueck}),
              (std::vector<std::string>{"Geplant", "Offen", "Rückfrage", "Gespräch", "Zusage", "Absage", "Zurückgezogen"}));
    EXPECT_EQ(spalten_rang("Zurückgezogen"), 9);
}

TEST(BewerbungSeite, AbgeleiteteListenUndZaehler) {
    // 12 applications in tab r1, 5 of them "Kiel", 3 of those active; one in a deleted tab.
    json e = json::array();
    for (int i = 0; i < 12; ++i)
        e.push_back({{"id", "b" + std::to_string(i)}, {"nr", i}, {"firma", "F" + std::to_string(i)}, {"reiter", "r1"},
                     {"ort", i < 5 ? "Kiel" : "Lübeck"}, {"status", i < 3 ? "Offen" : "Absage"}, {"termin", i == 1 || i == 7 ? "2026-03-11" : ""}});
    e.push_back({{"id", "x"}, {"firma", "Waise"}, {"reiter", "r9"}, {"status", "Zusage"}});
    Datenbestand d = bestand(e, json::array({{{"id", "r1"}, {"name", "Praktikum"}}}));
    BewerbungenZustand z;
    z.reiter = "r1";
    z.suche = "KIEL";
    auto a = leite_ab(d, z, HEUTE);
    EXPECT_EQ(a.reiter_bewerbungen.size(), 12u);
    EXPECT_EQ(a.treffer.size(), 5u);
    EXPECT_EQ(a.aktive, 3u);
    EXPECT_EQ(a.gezeigt.size(), 3u);
    // Neither "Jetzt dran" nor the figures follow the search.
    ASSERT_EQ(a.reiter_schritte.size(), 1u);  // the open one's appointment; a rejection has no step
    EXPECT_EQ(a.reiter_schritte[0]->id, "b1");
    EXPECT_EQ(a.kennzahlen.abgeschickt, 12u);

    z.reiter = "gibt-es-nicht";
    z.suche.clear();
    a = leite_ab(d, z, HEUTE);
    EXPECT_EQ(a.wahl, "*");
    EXPECT_EQ(a.reiter_bewerbungen.size(), 13u);

    auto chips = reiter_chips(d.bewerbungen_reiter, a);
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0].anzahl, 13u);
    EXPECT_EQ(chips[1].anzahl, 12u);
    EXPECT_EQ(chips[2].schluessel, "-");  // the deleted tab brings "Ohne Reiter" back
    EXPECT_EQ(chips[2].anzahl, 1u);
    EXPECT_EQ(chips[2].dringend, 1u);  // "Zusage da" is urgent
    EXPECT_EQ(ohne_reiter_ids(d), std::vector<std::string>{"x"});

    // A selection outside the tab shows no detail but stays stored.
    z.reiter = "r1";
    z.ausgewaehlt = "x";
    a = leite_ab(d, z, HEUTE);
    EXPECT_EQ(a.ausgewaehlt, nullptr);

    // A reload of the section is seen at once.
    z.reiter = "*";
    z.statusfilter = "Zusage";
    EXPECT_EQ(firmen(leite_ab(d, z, HEUTE).gezeigt), std::vector<std::string>{"Waise"});
    e[0]["status"] = "Zusage";
    d.setze_abschnitt("bewerbungen", {{"daten", {{"eintraege", e}, {"reiter", json::array({{{"id", "r1"}, {"name", "Praktikum"}}})}}}});
    EXPECT_EQ(firmen(leite_ab(d, z, HEUTE).gezeigt), (std::vector<std::string>{"F0", "Waise"}));
}

TEST(BewerbungSeite, BreitenUndSchrittLabels) {
    EXPECT_EQ(detail_breite(1000), 410);
    EXPECT_EQ(detail_breite(2000), 520);
    EXPECT_EQ(1000 - detail_breite(1000) - 14, 576);
    using S = bewerbungen_modell::NaechsterSchritt;
    EXPECT_EQ(formatiere_schritt(S::neu("termin", 0, true, true, "2026-03-11T14:30", "")), "11.03 14:30");
    EXPECT_EQ(formatiere_schritt(S::neu("termin", 0, true, true, "2026-03-11", "")), "11.03");
    EXPECT_EQ(formatiere_schritt(S::neu("unzustellbar", 2, true, true, "", "")), "Kam nicht an");
    EXPECT_EQ(formatiere_schritt(S::neu("planung", 5, true, false, "", "")), "Geplant");
}

TEST(BewerbungSeite, FarbenNachStatusUndSchema) {
    SpracheGesetzt de(Sprache::De);
    stil::setze_design("dunkel", "orange");
    EXPECT_EQ(hol_status_farbe("Gespräch"), stil::rgb(0x5CB0E6));
    EXPECT_EQ(hol_status_farbe("gespräch"), stil::rgb(0x8A9198));
    EXPECT_EQ(ereignis_farbe("Bestätigung"), ereignis_farbe("Gespräch"));
    stil::setze_design("hell", "orange");
    EXPECT_EQ(hol_status_farbe("Gespräch"), stil::rgb(0x1F6FA8));
    EXPECT_EQ(hol_status_farbe("Offen"), stil::farben().warnung);
    stil::setze_design("dunkel", "orange");
}

TEST(BewerbungFormularRegeln, NeuBearbeitenUndSpeichern) {
    json ausbildung{{"id", "r2"}, {"name", "ausbildung"}};
    auto neu = neues_formular(&ausbildung);
    EXPECT_EQ(neu.felder["art"], "Ausbildung");
    EXPECT_EQ(neu.felder["reiter"], "r2");
    EXPECT_EQ(neu.felder["status"], "Offen");
    EXPECT_EQ(neu.felder["favorit"], false);
    EXPECT_EQ(neues_formular(nullptr).felder["art"], "Praktikum");
    EXPECT_EQ(neues_formular(nullptr).felder["reiter"], "");

    auto bearbeiten = bearbeiten_formular(json{{"id", "b1"}, {"nr", 12}, {"firma", "X"}, {"favorit", "true"}, {"reiter", "r9"}});
    EXPECT_EQ(bearbeiten.felder["nr"], "12");
    EXPECT_EQ(bearbeiten.felder["ort"], "");
    EXPECT_EQ(bearbeiten.felder["favorit"], false);

    std::vector<json> tabs = {ausbildung};
    struct Fall {
        std::string nr;
        std::optional<int64_t> erwartet;
    } faelle[] = {{"12", 12}, {" +7 ", 7}, {"-3", -3}, {"12a", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"+-5", std::nullopt},
                   // Longer than a short string's inline buffer: read from a freed copy, it was dropped.
                   {"   12345678901234567   ", 12345678901234567}};
    for (const auto& f : faelle) {
        auto form = bearbeiten;
        form.felder["nr"] = f.nr;
        auto d = std::get<json>(speicher_daten(form, tabs));
        EXPECT_EQ(d.contains("nr"), f.erwartet.has_value()) << f.nr;
        if (f.erwartet) EXPECT_EQ(d["nr"], *f.erwartet) << f.nr;
        EXPECT_EQ(d["reiter"], "") << "a deleted tab is saved as none";
        EXPECT_EQ(d["id"], "b1");
    }
    auto fehler = [&](json aenderung) {
        auto form = neu;
        form.felder.update(aenderung);
        auto r = speicher_daten(form, tabs);
        return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
    };
    EXPECT_EQ(fehler({{"firma", "   "}, {"gesendet", "1.2.2026"}}), "Die Firma fehlt");
    EXPECT_EQ(fehler({{"firma", "A"}, {"gesendet", "1.2.2026"}}), "„gesendet“ bitte als JJJJ-MM-TT eingeben");
    EXPECT_EQ(fehler({{"firma", "A"}, {"nachfassen", "2026-02-30"}}), "„nachfassen“ bitte als JJJJ-MM-TT eingeben");
    EXPECT_EQ(fehler({{"firma", "A"}, {"termin", "irgendwann"}}), "");
    neu.felder["firma"] = "A";
    auto d = std::get<json>(speicher_daten(neu, tabs));
    EXPECT_FALSE(d.contains("id"));
    EXPECT_EQ(d["reiter"], "r2");
    EXPECT_EQ(pruefe_datum("antwort", ""), std::nullopt);
    EXPECT_EQ(pruefe_datum("antwort", "2026-03-01"), std::nullopt);
}

TEST(FristSeite, FormularUndDatumslabel) {
    using seiten::fristen::formatiere_datum;
    EXPECT_EQ(formatiere_datum("2026-03-04", "2026-01-01"), "Mi 04.03.");
    EXPECT_EQ(formatiere_datum("2027-03-04", "2026-01-01"), "Do 04.03.2027");

    auto form = seiten::fristen::formular_aus(json{{"id", "f1"}, {"name", "Abo"}, {"datum", "2025-01-31"}, {"monate", 1.0}, {"betrag", 13.5}, {"erinnerung", nullptr}});
    EXPECT_EQ(form.betrag, "13,5");
    EXPECT_EQ(form.erinnerung, "");
    EXPECT_EQ(form.monate, "1");
    EXPECT_EQ(form.datum, "2025-01-31");
    EXPECT_EQ(seiten::fristen::formular_aus(json{{"betrag", 10}, {"erinnerung", 3}}).betrag, "10");

    FristFormular f;
    f.name = " TÜV ";
    f.datum = " 2026-05-01 ";
    f.notiz = " Termin machen ";
    auto fehler = [&](auto aendern) {
        FristFormular g = f;
        aendern(g);
        auto r = seiten::fristen::speicher_daten(g);
        return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
    };
    EXPECT_EQ(fehler([](FristFormular& g) { g.name = " "; g.datum = "x"; }), "Der Name fehlt");
    EXPECT_EQ(fehler([](FristFormular& g) { g.datum = "1.3.2026"; }), "Das Datum bitte als JJJJ-MM-TT eingeben");
    for (const char* b : {"inf", "nan", "-0.5", "1.299,00", "1e999", "13,99€"})
        EXPECT_EQ(fehler([&](FristFormular& g) { g.betrag = b; }), "Der Betrag muss eine Zahl sein, z. B. 13,99") << b;
    for (const char* e : {"-", "+", "366", "-1", "2.5", "99999999999999999999"})
        EXPECT_EQ(fehler([&](FristFormular& g) { g.erinnerung = e; }), "Die Erinnerung muss eine ganze Zahl sein (Tage vorher)") << e;
    EXPECT_EQ(fehler([](FristFormular& g) { g.betrag = "0"; g.erinnerung = "365"; }), "");
    auto d = std::get<json>(seiten::fristen::speicher_daten(f));
    EXPECT_EQ(d, (json{{"name", "TÜV"}, {"datum", "2026-05-01"}, {"art", ""}, {"monate", 0}, {"betrag", ""}, {"erinnerung", ""}, {"notiz", "Termin machen"}}));
    f.id = "f9";
    f.betrag = "13,99";
    f.erinnerung = " 5 ";
    d = std::get<json>(seiten::fristen::speicher_daten(f));
    EXPECT_EQ(d["id"], "f9");
    EXPECT_EQ(d["betrag"], "13.99");
    EXPECT_EQ(d["erinnerung"], "5");
}

// The reader makes the facts with the records, so a frame after a reload derives only the lists;
// the lists follow every choice and are made again only when one changes.
namespace {

// Forty applications in five states, half of them in tab "r1", as the section's reply is read.
Neuladung vierzig_gelesen(const char* status_von_b5 = "Zusage") {
    json e = json::array();
    const char* stati[] = {"Offen", "Gespräch", "Zusage", "Absage", "Geplant"};
    for (int i = 0; i < 40; ++i)
        e.push_back({{"id", "b" + std::to_string(i)}, {"nr", 40 - i}, {"firma", "F" + std::to_string(i % 7)}, {"status", stati[i % 5]},
                     {"gesendet", i % 6 ? "2026-02-0" + std::to_string(1 + i % 9) : ""}, {"ort", i % 3 ? "Kiel" : "Lübeck"},
                     {"termin", i % 9 == 1 ? "2026-03-12T10:00" : ""}, {"nachfassen", i % 4 == 0 ? "2026-03-09" : ""},
                     {"reiter", i % 2 ? "r1" : ""}});
    e[5]["status"] = status_von_b5;
    std::string text = json{{"daten", {{"eintraege", e}, {"reiter", json::array({{{"id", "r1"}, {"name", "Praktikum"}}})}}}}.dump();
    text.reserve(text.size() + api::TEXT_POLSTER);
    auto gelesen = direktleser::lies_abschnitt("bewerbungen", text);
    EXPECT_TRUE(std::holds_alternative<Neuladung>(gelesen));
    return std::get<Neuladung>(std::move(gelesen));
}

}

TEST(BewerbungSeite, FaktenVomLeserUndListenJeAenderung) {
    Datenbestand d;
    Neuladung gelesen = vierzig_gelesen();
    d.tausche_ein(gelesen);
    ASSERT_TRUE(d.bewerbungen_fakten);
    const std::string heute = format::iso_datum(std::chrono::system_clock::now());
    BewerbungenZustand z;
    z.statusfilter = "alle";
    const Abgeleitet& a = leite_ab(d, z, heute);
    EXPECT_EQ(a.alle, &d.bewerbungen_fakten->fakten);
    EXPECT_EQ(a.tag, &d.bewerbungen_fakten->tag);
    EXPECT_EQ(a.gezeigt.size(), 40u);
    const void* liste = a.gezeigt.data();
    EXPECT_EQ(leite_ab(d, z, heute).gezeigt.data(), liste);  // nothing changed: the same lists

    // Each order is that of sorting the hits stably, for every key (an unknown one sorts as "relevanz").
    for (const char* sortierung : {"relevanz", "nr", "firma", "gesendet", "status", "gibt-es-nicht"})
        for (const char* suche : {"", "kiel"}) {
            z.sortierung = sortierung;
            z.suche = suche;
            Liste erwartet;
            for (const auto& b : d.bewerbungen)
                if (pruefe_suche("", suche, b)) erwartet.push_back(&b);
            bewerbungen_modell::sortiere(erwartet, sortierung);
            EXPECT_EQ(firmen(leite_ab(d, z, heute).gezeigt), firmen(erwartet)) << sortierung << " " << suche;
            EXPECT_EQ(leite_ab(d, z, heute).gezeigt, erwartet) << sortierung << " " << suche;
        }

    // Another day: the steps, "Jetzt dran" and the chips' urgent counts are of that day.
    z.sortierung = "relevanz";
    z.suche.clear();
    const Abgeleitet& morgen = leite_ab(d, z, HEUTE);
    ASSERT_NE(morgen.tag, &d.bewerbungen_fakten->tag);
    EXPECT_EQ(morgen.tag->heute, HEUTE);
    std::vector<bewerbungen_modell::Erinnerung> erinnerungen;
    {
        Liste alle;
        for (const auto& b : d.bewerbungen) alle.push_back(&b);
        erinnerungen = bewerbungen_modell::erinnerungen(alle, HEUTE);
    }
    ASSERT_EQ(morgen.reiter_schritte.size(), erinnerungen.size());
    for (size_t i = 0; i < erinnerungen.size(); ++i) {
        EXPECT_EQ(morgen.reiter_schritte[i]->b, erinnerungen[i].bewerbung) << i;
        EXPECT_EQ(morgen.schritt(*morgen.reiter_schritte[i])->text, erinnerungen[i].schritt.text) << i;
    }
    for (const auto& f : *morgen.alle) {
        auto s = bewerbungen_modell::naechster_schritt(*f.b, HEUTE);
        ASSERT_EQ(morgen.schritt(f).has_value(), s.has_value());
        if (s) EXPECT_EQ(morgen.schritt(f)->text, s->text);
    }
}

// The reader makes the lists for the choice the page shows, so the frame that meets new records
// only takes them; lists read for another choice are not taken, and choosing an application
// leaves the lists as they are.
TEST(BewerbungSeite, ListenVomLeserFuerDieGezeigteWahl) {
    const std::string heute = format::iso_datum(std::chrono::system_clock::now());
    Datenbestand d;
    BewerbungenZustand z;
    z.reiter = "r1";
    z.statusfilter = "alle";
    z.sortierung = "firma";
    z.pipeline = true;
    leite_ab(d, z, heute);  // the page shows this choice before anything came

    // What the page shows of its lists, and the same made here from a copy of the records
    // (which the reader's lists must equal).
    auto von = [](const Abgeleitet& a) {
        std::vector<std::vector<std::string>> spalten;
        for (const auto& m : a.spalten_mitglieder) {
            Liste l;
            for (const auto* f : m) l.push_back(f->b);
            spalten.push_back(firmen(l));
        }
        return std::tuple(firmen(a.gezeigt), spalten, a.pipeline_spalten, a.reiter_schritte.size(), a.chips.size(), a.aktive);
    };
    auto selbst = [&](const Datenbestand& bestand, const BewerbungenZustand& wie) {
        Datenbestand kopie;
        kopie.setze_abschnitt("bewerbungen", {{"daten", {{"eintraege", bestand.bewerbungen}, {"reiter", bestand.bewerbungen_reiter}}}});
        kopie.bewerbungen_fakten.reset();
        BewerbungenZustand z2 = wie;
        z2.vorrat = {};
        const Abgeleitet& a = leite_ab(kopie, z2, heute);
        EXPECT_FALSE(z2.vorrat.vom_leser);
        return von(a);
    };

    for (const char* status : {"Zusage", "Absage"}) {  // a first load, then a change
        Neuladung n = vierzig_gelesen(status);
        d.tausche_ein(n);
        const Abgeleitet& a = leite_ab(d, z, heute);
        EXPECT_TRUE(z.vorrat.vom_leser) << status;
        EXPECT_EQ(a.gezeigt.size(), 20u);
        EXPECT_EQ(a.alle, &d.bewerbungen_fakten->fakten);
        EXPECT_EQ(von(a), selbst(d, z)) << status;
    }

    // Choosing an application finds it in the lists without making them again.
    const void* liste = leite_ab(d, z, heute).gezeigt.data();
    z.ausgewaehlt = "b5";
    const Abgeleitet& gewaehlt = leite_ab(d, z, heute);
    ASSERT_TRUE(gewaehlt.ausgewaehlt);
    EXPECT_EQ(bewerbungen_modell::lies_text(*gewaehlt.ausgewaehlt, "id"), "b5");
    EXPECT_EQ(gewaehlt.gezeigt.data(), liste);
    z.ausgewaehlt = "b4";  // not in tab "r1"
    EXPECT_EQ(leite_ab(d, z, heute).ausgewaehlt, nullptr);

    // Records read for one choice while the page has moved on to another: made here.
    Neuladung n = vierzig_gelesen();
    z.suche = "kiel";
    z.pipeline = false;
    d.tausche_ein(n);
    const Abgeleitet& a = leite_ab(d, z, heute);
    EXPECT_FALSE(z.vorrat.vom_leser);
    EXPECT_EQ(von(a), selbst(d, z));
    // The next reply is read for the new choice.
    Neuladung m = vierzig_gelesen("Absage");
    d.tausche_ein(m);
    leite_ab(d, z, heute);
    EXPECT_TRUE(z.vorrat.vom_leser);
}

// The reader over a parsed value (where the fast one cannot read a reply) brings the facts too,
// so that frame does not make them for two thousand applications either.
TEST(BewerbungSeite, FaktenAuchVomLeserDesGeparstenWerts) {
    json e = json::array();
    for (int i = 0; i < 12; ++i) e.push_back({{"id", "b" + std::to_string(i)}, {"firma", "F"}, {"status", "Offen"}});
    Neuladung neu;
    lies_abschnitt_ein(neu, "bewerbungen", {{"daten", {{"eintraege", e}, {"reiter", json::array()}}}});
    Datenbestand d;
    d.tausche_ein(neu);
    ASSERT_TRUE(d.bewerbungen_fakten);
    BewerbungenZustand z;
    z.statusfilter = "alle";
    const Abgeleitet& a = leite_ab(d, z, format::iso_datum(std::chrono::system_clock::now()));
    EXPECT_EQ(a.alle, &d.bewerbungen_fakten->fakten);
    EXPECT_EQ(a.gezeigt.size(), 12u);
}

// The deadlines are rolled and grouped once per version of the section and per day, not per frame.
TEST(FristSeite, ListeJeAbschnittUndTag) {
    Datenbestand d;
    auto setze = [&](json eintraege) { d.setze_abschnitt("fristen", {{"daten", {{"eintraege", eintraege}}}}); };
    setze(json::array({{{"id", "a"}, {"name", "Abo"}, {"datum", "2026-01-05"}, {"monate", 1}},
                       {{"id", "b"}, {"name", "TÜV"}, {"datum", "2026-03-01"}},
                       {{"id", "c"}, {"name", "Domain"}, {"datum", "2026-03-12"}, {"betrag", 12}, {"monate", 12}}}));
    FristenZustand z;
    const FristenListe& l = seiten::fristen::liste(d, z, HEUTE);
    ASSERT_EQ(l.zeilen.size(), 3u);
    auto gruppe = [&](const FristenListe& x, size_t g) {
        std::vector<std::string> ids;
        for (uint32_t i : x.gruppen[g]) ids.push_back(bewerbungen_modell::lies_text(*x.zeilen[i].frist, "id"));
        return ids;
    };
    EXPECT_EQ(gruppe(l, 0), std::vector<std::string>{"b"});               // overdue
    EXPECT_EQ(gruppe(l, 1), (std::vector<std::string>{"c"}));             // within its lead time
    EXPECT_EQ(gruppe(l, 2), std::vector<std::string>{"a"});               // rolled to 2026-04-05
    EXPECT_EQ(l.zeilen[2].datum, "2026-04-05");
    EXPECT_DOUBLE_EQ(l.kosten.pro_monat, 1);
    const void* zeilen = l.zeilen.data();
    EXPECT_EQ(seiten::fristen::liste(d, z, HEUTE).zeilen.data(), zeilen);
    // The next day and a reload are seen at once.
    EXPECT_EQ(seiten::fristen::liste(d, z, "2026-04-06").zeilen[0].datum, "2026-03-01");
    EXPECT_EQ(gruppe(seiten::fristen::liste(d, z, "2026-04-06"), 2), (std::vector<std::string>{"a", "c"}));  // 2026-05-05, 2027-03-12
    setze(json::array({{{"id", "b"}, {"name", "TÜV"}, {"datum", "2026-03-01"}, {"fertig", true}}}));
    EXPECT_EQ(gruppe(seiten::fristen::liste(d, z, HEUTE), 3), std::vector<std::string>{"b"});
}
