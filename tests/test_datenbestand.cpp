// The data store: how a section reply lands in it, and that a logout cuts off the jobs of the
// login that ended.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "datenbestand.h"
#include "format.h"
#include "seiten/fristen.h"
#include "seiten/projekte_regeln.h"
#include "seiten/zwischenablage.h"

using nlohmann::json;

namespace {
json projekt(std::string id) { return {{"id", id}, {"name", "P " + id}}; }

// Projects p0 … p(n-1), each with its own stamp, and a change log over every third of them.
Neuladung projekte_und_verlauf(int n, std::string_view tag) {
    Neuladung neu;
    for (int i = 0; i < n; ++i) {
        Projekt p;
        p.id = "p" + std::to_string(i);
        p.name = "Projekt " + std::to_string(n - i);
        p.aktualisiert = std::string(tag) + "T" + std::to_string(10 + i % 10) + ":00:00Z";
        p.archiviert = i % 7 == 0;
        p.tags = {"t" + std::to_string(i % 3)};
        neu.teil.projekte.push_back(std::move(p));
    }
    for (int i = 0; i < n; i += 3) {
        VerlaufEintrag e;
        e.id = "v" + std::to_string(i);
        e.zeit = std::string(tag) + "T2" + std::to_string(i % 4) + ":00:00Z";
        e.projekt = "p" + std::to_string(i);
        neu.teil.verlauf.push_back(std::move(e));
    }
    neu.abschnitte.set(abschnitt_nummer("projekte"));
    neu.abschnitte.set(abschnitt_nummer("verlauf"));
    return neu;
}

Neuladung nur(Neuladung alles, std::string_view abschnitt) {
    Neuladung neu;
    size_t i = abschnitt_nummer(abschnitt);
    tausche_abschnitt(neu.teil, alles.teil, i);
    neu.abschnitte.set(i);
    return neu;
}

// The derived data the store holds, against a plain derivation from its records.
void wie_frisch_abgeleitet(const Datenbestand& d, const std::string& fall) {
    ASSERT_TRUE(d.vorberechnet) << fall;
    EXPECT_EQ(d.vorberechnet_projekte, d.stand[abschnitt_nummer("projekte")]) << fall;
    EXPECT_EQ(d.vorberechnet_verlauf, d.stand[abschnitt_nummer("verlauf")]) << fall;
    auto frisch = seiten::projekte::vorberechne(d.projekte, d.verlauf);
    EXPECT_EQ(d.vorberechnet->aktivitaet, frisch->aktivitaet) << fall;
    EXPECT_EQ(d.vorberechnet->nach_aktivitaet, frisch->nach_aktivitaet) << fall;
    EXPECT_EQ(d.vorberechnet->gerade_dran, frisch->gerade_dran) << fall;
    EXPECT_EQ(d.vorberechnet->projekte->tags, frisch->projekte->tags) << fall;
    EXPECT_EQ(d.vorberechnet->projekte->nach_name, frisch->projekte->nach_name) << fall;
}
}

TEST(Datenbestand, FehlertextFolgtDerAntwort) {
    struct Fall {
        const char* name;
        json antwort;
        std::optional<std::string> fehler;
    };
    const Fall faelle[] = {
        {"Fehler ohne Daten", {{"fehler", "kaputt"}}, "kaputt"},
        {"Fehler neben Daten", {{"fehler", "alt"}, {"daten", {{"eintraege", json::array()}}}}, "alt"},
        {"kein Fehler", {{"daten", {{"eintraege", json::array()}}}}, std::nullopt},
        {"Fehler null", {{"fehler", nullptr}, {"daten", {{"eintraege", json::array()}}}}, std::nullopt},
        {"Fehler als Zahl", {{"fehler", 3}, {"daten", {{"eintraege", json::array()}}}}, std::nullopt},
        {"keine Objektantwort", json::array({1}), std::nullopt},
    };
    for (auto& f : faelle) {
        Datenbestand d;
        d.fehler["eingang"] = "von vorher";
        d.setze_abschnitt("eingang", f.antwort);
        auto it = d.fehler.find("eingang");
        EXPECT_EQ(it == d.fehler.end() ? std::nullopt : std::optional(it->second), f.fehler) << f.name;
    }
}

TEST(Datenbestand, AbschnitteLandenInIhrenFeldern) {
    Datenbestand d;
    d.setze_abschnitt("projekte", {{"daten", {{"projekte", {projekt("a"), projekt("b")}}}}});
    d.setze_abschnitt("eingang", {{"daten", {{"eintraege", {{{"id", "e1"}, {"status", "neu"}}}}}}});
    d.setze_abschnitt("bewerbungen", {{"daten", {{"eintraege", {{{"id", "b1"}}}}}}});
    d.setze_abschnitt("chats", {{"daten", {{"eintraege", {{{"id", "c1"}}, {{"id", "c2"}}}}}}});
    d.setze_abschnitt("einstellungen", {{"daten", {{"theme", "hell"}}}});
    ASSERT_EQ(d.projekte.size(), 2u);
    EXPECT_EQ(d.projekte[1].id, "b");
    ASSERT_EQ(d.eingang.size(), 1u);
    EXPECT_EQ(d.eingang[0].status, "neu");
    EXPECT_EQ(d.bewerbungen.size(), 1u);
    EXPECT_TRUE(d.bewerbungen_reiter.empty()) << "Bewerbungen ohne \"reiter\"";
    EXPECT_EQ(d.chats.size(), 2u);
    EXPECT_EQ(d.einstellungen, json({{"theme", "hell"}}));
    EXPECT_TRUE(d.fehler.empty());

    // Only "daten"."projekte" counts, and a reply without an object empties the section.
    d.setze_abschnitt("projekte", {{"daten", {{"eintraege", {projekt("x")}}}}});
    EXPECT_TRUE(d.projekte.empty());
    d.setze_abschnitt("einstellungen", "kaputt");
    EXPECT_TRUE(d.einstellungen.is_null());
}

TEST(Datenbestand, UnbekannterNameAendertNurDieFehler) {
    Datenbestand d;
    d.setze_abschnitt("projekte", {{"daten", {{"projekte", {projekt("a")}}}}});
    for (const char* name : {"Projekte", "tokens", ""}) {
        d.setze_abschnitt(name, {{"fehler", "x"}, {"daten", {{"projekte", json::array()}}}});
        EXPECT_EQ(d.projekte.size(), 1u) << name;
        EXPECT_EQ(d.fehler[name], "x") << name;
    }
}

TEST(Datenbestand, UnlesbarerEintragWirdGemeldetStattStillVerschluckt) {
    // One project with a field of the wrong type: the others stay, the section tells why one is missing.
    Datenbestand d;
    json kaputt = projekt("b");
    kaputt["fortschritt"] = "viel";
    d.setze_abschnitt("projekte", {{"daten", {{"projekte", {projekt("a"), kaputt, projekt("c")}}}}});
    ASSERT_EQ(d.projekte.size(), 2u);
    EXPECT_EQ(d.projekte[1].id, "c");
    ASSERT_TRUE(d.fehler.contains("projekte"));
    EXPECT_NE(d.fehler["projekte"].find("2"), std::string::npos) << d.fehler["projekte"];
    // The server's own text wins over the reading error.
    d.setze_abschnitt("projekte", {{"fehler", "vom Server"}, {"daten", {{"projekte", {kaputt}}}}});
    EXPECT_EQ(d.fehler["projekte"], "vom Server");
}

TEST(Datenbestand, LiesListe) {
    EXPECT_EQ(lies_liste(json{{"a", {1, 2}}}, "a"), (std::vector<json>{1, 2}));
    EXPECT_TRUE(lies_liste(json{{"a", {{"x", 1}}}}, "a").empty()) << "ein Objekt ist keine Liste";
    EXPECT_TRUE(lies_liste(json::array({1}), "a").empty());
    EXPECT_TRUE(lies_liste(nullptr, "a").empty());
}

TEST(Datenbestand, AbmeldungSchneidetAlteSchreiberAb) {
    BestandHandle erste = BestandHandle::neu();
    ASSERT_TRUE(erste.schreibe([](Datenbestand& d) {
        d.geladen = true;
        d.tokens = json::object();
        d.bruecke = json::object();
        d.module = {{"terminal", false}};
    }));
    BestandHandle zweite = erste.leere();

    // Emptied in place: every list empty, flags false, tokens and bridge "not loaded".
    {
        auto l = zweite.sperre();
        const Datenbestand& d = zweite.geteilt->daten;
        EXPECT_FALSE(d.geladen);
        EXPECT_FALSE(d.tokens.has_value());
        EXPECT_FALSE(d.bruecke.has_value());
        EXPECT_TRUE(d.module.is_null());
    }
    // A job of the first login finishing late writes nothing into the second one's store.
    EXPECT_FALSE(erste.gilt_noch());
    EXPECT_FALSE(erste.schreibe([](Datenbestand& d) { d.geladen = true; }));
    EXPECT_TRUE(zweite.gilt_noch());
    EXPECT_TRUE(zweite.schreibe([](Datenbestand& d) { d.server_getrennt = true; }));
    EXPECT_EQ(erste.aktuell().sitzung, zweite.sitzung);
    auto l = zweite.sperre();
    EXPECT_FALSE(zweite.geteilt->daten.geladen);
    EXPECT_TRUE(zweite.geteilt->daten.server_getrennt);
}

// A reply that brings the projects or the change log alone is derived before the store's lock,
// with the store's other section, and the swap under the lock takes that as it is.
TEST(Datenbestand, EinzelnerAbschnittWirdVorDerSperreAbgeleitet) {
    for (std::string_view abschnitt : {"projekte", "verlauf"}) {
        const std::string fall(abschnitt);
        Datenbestand d;
        Neuladung voll = projekte_und_verlauf(40, "2026-05-01");
        leite_ab(voll, &d);
        d.tausche_ein(voll);
        wie_frisch_abgeleitet(d, fall + ", volle Ladung");

        Neuladung neu = nur(projekte_und_verlauf(30, "2026-06-02"), abschnitt);
        leite_ab(neu, &d);  // what the loader does before it takes the lock
        const auto* gemacht = neu.teil.vorberechnet.get();
        ASSERT_TRUE(gemacht) << fall << ": nothing derived before the lock";
        d.tausche_ein(neu);
        EXPECT_EQ(d.vorberechnet.get(), gemacht) << fall << ": derived again under the lock";
        wie_frisch_abgeleitet(d, fall);
    }
}

// What was derived with the store's other section is not taken once that section was replaced
// (it points into the records that went), nor when the reply itself was dropped as older.
TEST(Datenbestand, VeralteteAbleitungWirdNichtUebernommen) {
    Datenbestand d;
    Neuladung voll = projekte_und_verlauf(40, "2026-05-01");
    leite_ab(voll, &d);
    d.tausche_ein(voll);

    Neuladung projekte = nur(projekte_und_verlauf(30, "2026-06-02"), "projekte");
    leite_ab(projekte, &d);
    Neuladung verlauf = nur(projekte_und_verlauf(20, "2026-07-03"), "verlauf");
    leite_ab(verlauf, &d);
    d.tausche_ein(verlauf);
    const auto* veraltet = projekte.teil.vorberechnet.get();
    d.tausche_ein(projekte);
    EXPECT_NE(d.vorberechnet.get(), veraltet);
    wie_frisch_abgeleitet(d, "change log replaced in between");

    // Both sections, but the projects lose to a newer reply that came first.
    Neuladung beide = projekte_und_verlauf(12, "2026-09-05");
    beide.anfrage = 10;
    leite_ab(beide, &d);
    d.anfrage_stand[abschnitt_nummer("projekte")] = 11;
    const auto* fuer_beide = beide.teil.vorberechnet.get();
    d.tausche_ein(beide);
    EXPECT_EQ(d.projekte.size(), 30u);
    EXPECT_EQ(d.verlauf.size(), 4u);
    EXPECT_NE(d.vorberechnet.get(), fuer_beide);
    wie_frisch_abgeleitet(d, "projects dropped as older");
}

// The snippets' order and the deadlines' list come derived with their sections, before the lock;
// the pages take them only for the records they were made from and the day they were made for.
TEST(Datenbestand, AblageUndFristenKommenAbgeleitet) {
    Datenbestand d;
    auto eintrag = [](const char* id, const char* ordner, const char* wann) {
        return json{{"id", id}, {"titel", id}, {"art", "text"}, {"inhalt", "x"}, {"ordner", ordner}, {"aktualisiert", wann}};
    };
    Neuladung neu;
    lies_abschnitt_ein(neu, "ablage", {{"daten", {{"ordner", {"A", "B"}}, {"eintraege", {eintrag("a", "A", "2026-01-02"),
                                                                                         eintrag("b", "B", "2026-03-01"),
                                                                                         eintrag("c", "A", "2026-02-01")}}}}});
    lies_abschnitt_ein(neu, "fristen", {{"daten", {{"eintraege", {{{"id", "f"}, {"name", "TÜV"}, {"datum", "2026-03-01"}}}}}}});
    leite_ab(neu, &d);
    d.tausche_ein(neu);
    ASSERT_TRUE(d.ablage_vorab && d.fristen_vorab);

    namespace za = seiten::zwischenablage;
    const uint64_t stand = d.stand[abschnitt_nummer("ablage")];
    auto ids = [](const AblageAbleitung& a) {
        std::string s;
        for (const auto* e : a.liste) s += e->id;
        return s;
    };
    const AblageAbleitung mit = za::leite_ablage_ab(d.ablage, d.ablage_vorab.get(), stand, std::nullopt, "");
    EXPECT_EQ(ids(mit), "bca");
    EXPECT_EQ(mit.je_ordner, (std::vector<size_t>{2, 1}));
    EXPECT_EQ(ids(za::leite_ablage_ab(d.ablage, d.ablage_vorab.get(), stand, std::string("A"), "")), "ca");  // a filter: made here

    const std::string heute = format::iso_datum(std::chrono::system_clock::now());
    FristenZustand z;
    EXPECT_EQ(&seiten::fristen::liste(d, z, heute), &d.fristen_vorab->liste);
    EXPECT_NE(&seiten::fristen::liste(d, z, "2000-01-01"), &d.fristen_vorab->liste);  // another day: made here

    // Changed in place, the records are no longer those it was made from.
    d.ablage.eintraege[0].aktualisiert = "2027-01-01";
    d.geaendert(abschnitt_nummer("ablage"));
    EXPECT_EQ(ids(za::leite_ablage_ab(d.ablage, d.ablage_vorab.get(), d.stand[abschnitt_nummer("ablage")], std::nullopt, "")), "abc");
    // A reply read without the derivation brings none, and the list follows its records.
    d.setze_abschnitt("fristen", {{"daten", {{"eintraege", json::array()}}}});
    EXPECT_TRUE(seiten::fristen::liste(d, z, heute).zeilen.empty());
}
