// The data store: how a section reply lands in it, and that a logout cuts off the jobs of the
// login that ended.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "datenbestand.h"

using nlohmann::json;

namespace {
json projekt(std::string id) { return {{"id", id}, {"name", "P " + id}}; }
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
