#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "bausteine.h"
#include "bildtext.h"
#include "eingebettet.h"
#include "sprache.h"
#include "sprache_gesetzt.h"

namespace {

Sprachtabelle tabelle_aus(std::initializer_list<std::string_view> texte) {
    std::vector<sprache::Tabellendatei> dateien;
    for (std::string_view t : texte) dateien.push_back({"test.json", t});
    auto ergebnis = sprache::baue_tabelle(dateien);
    if (auto* t = std::get_if<Sprachtabelle>(&ergebnis)) return std::move(*t);
    ADD_FAILURE() << std::get<std::string>(ergebnis);
    return {};
}

// A small table with the shapes that matter: plain texts, joins, templates of 1 to 5
// placeholders, adjacent placeholders and templates that nest.
const char* BEISPIEL = R"json({
  "Projekte": ["Projects", "Projekty"],
  "Eingang": ["Inbox", "Skrzynka"],
  "Entsperrt": ["UNLOCKED", "ODBLOKOWANE"],
  "jetzt sperren": ["LOCK", "ZABLOKUJ"],
  "Entsperrt · jetzt sperren": ["Unlocked · lock now", "Odblokowano · zablokuj teraz"],
  "Tageslimit": ["Daily limit", "Limit dzienny"],
  "vor {} Min.": ["{}m ago", "{} min temu"],
  "Gehe zu: {}": ["Go to: {}", "Idź do: {}"],
  "Server nicht erreichbar: {}": ["Server unreachable: {}", "Serwer nieosiągalny: {}"],
  "Fehler: {}": ["Error: {}", "Błąd: {}"],
  "{}{} zur Vorwoche": ["{}{} vs. last week", "{}{} względem zeszłego tygodnia"],
  "{} von {} nach {}": ["{} from {} to {}", "{} z {} do {}"],
  "Lauf {} für {} von {} bis {}": ["Run {} for {} from {} to {}", "Przebieg {} dla {} od {} do {}"],
  "{}: {} zu {} erreicht ({} von {} Tokens)": ["{}: {} at {} ({} of {} tokens)", "{}: {} osiągnięto w {} ({} z {} tokenów)"],
  "Zwei {} und {}": ["Two {}", "Dwa {}"],
  "Eins {}": ["One {} and {}", "Jeden {} i {}"]
})json";

struct Fall {
    const char* text;
    const char* englisch;
    const char* polnisch;
};

size_t platzhalter(std::string_view s) {
    size_t n = 0;
    for (size_t p = s.find("{}"); p != std::string_view::npos; p = s.find("{}", p + 2)) ++n;
    return n;
}

}  // namespace

TEST(Sprachtabelle, SucheInBeidenSpalten) {
    const Sprachtabelle t = tabelle_aus({BEISPIEL});
    const Fall faelle[] = {
        {"Projekte", "Projects", "Projekty"},
        {"Unbekannter Text", "Unbekannter Text", "Unbekannter Text"},
        // Own entry wins over translating part by part.
        {"Entsperrt · jetzt sperren", "Unlocked · lock now", "Odblokowano · zablokuj teraz"},
        {"Projekte · Eingang", "Projects · Inbox", "Projekty · Skrzynka"},
        {"Projekte · Unbekannt · Eingang", "Projects · Unbekannt · Inbox", "Projekty · Unbekannt · Skrzynka"},
        {"vor 5 Min.", "5m ago", "5 min temu"},
        // The value has no entry and stays German.
        {"Server nicht erreichbar: Zeitüberschreitung", "Server unreachable: Zeitüberschreitung",
         "Serwer nieosiągalny: Zeitüberschreitung"},
        // Values are translated themselves, also through templates and joins.
        {"Gehe zu: Projekte", "Go to: Projects", "Idź do: Projekty"},
        {"Fehler: Server nicht erreichbar: x", "Error: Server unreachable: x", "Błąd: Serwer nieosiągalny: x"},
        {"Gehe zu: Projekte · Eingang", "Go to: Projects · Inbox", "Idź do: Projekty · Skrzynka"},
        // Adjacent placeholders: the first value is empty, the second takes the rest.
        {"+12 % zur Vorwoche", "+12 % vs. last week", "+12 % względem zeszłego tygodnia"},
        {"Kopie von Projekte nach Eingang", "Kopie from Projects to Inbox", "Kopie z Projekty do Skrzynka"},
        {"Lauf 7 für Eingang von 10:00 bis 11:00", "Run 7 for Inbox from 10:00 to 11:00",
         "Przebieg 7 dla Skrzynka od 10:00 do 11:00"},
        {"Claude: Tageslimit zu 14:05 erreicht (1.000 von 2.000 Tokens)",
         "Claude: Daily limit at 14:05 (1.000 of 2.000 tokens)",
         "Claude: Limit dzienny osiągnięto w 14:05 (1.000 z 2.000 tokenów)"},
        // More values than the translation has places: the rest is dropped; fewer: places stay empty.
        {"Zwei A und B", "Two A", "Dwa A"},
        {"Eins A", "One A and ", "Jeden A i "},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(t.suche(0, f.text), f.englisch) << f.text;
        EXPECT_EQ(t.suche(1, f.text), f.polnisch) << f.text;
    }
}

TEST(Sprachtabelle, ReihenfolgeDerVorlagen) {
    // Longer literal text first: the short template comes first in the file but must not win.
    const Sprachtabelle laenger = tabelle_aus({R"json({
      "Start {} Ende": ["short {}", "krotki {}"],
      "Start {} mitte {} Ende": ["long {} {}", "dlugi {} {}"]
    })json"});
    EXPECT_EQ(laenger.suche(0, "Start x mitte y Ende"), "long x y");
    // An inner piece missing: the next template is tried.
    EXPECT_EQ(laenger.suche(0, "Start x Ende"), "short x");

    // Same literal length: the longer name (more placeholders) first.
    const Sprachtabelle name = tabelle_aus({R"json({
      "AB{}C": ["one {}", "jeden {}"],
      "A{}B{}C": ["two {}|{}", "dwa {}|{}"]
    })json"});
    EXPECT_EQ(name.suche(0, "ABxC"), "two |x");

    // Equal in both keys: the table's order decides, whichever way round it is written.
    const char* datei_zuerst = R"json({
      "Datei {} fehlt": ["File {} missing", "Brak pliku {}"],
      "{} Datei fehlt": ["{}: file missing", "{}: brak pliku"]
    })json";
    const char* datei_zuletzt = R"json({
      "{} Datei fehlt": ["{}: file missing", "{}: brak pliku"],
      "Datei {} fehlt": ["File {} missing", "Brak pliku {}"]
    })json";
    const char* text = "Datei X Datei fehlt";
    for (int lauf = 0; lauf < 3; ++lauf) {
        EXPECT_EQ(tabelle_aus({datei_zuerst}).suche(0, text), "File X Datei missing");
        EXPECT_EQ(tabelle_aus({datei_zuletzt}).suche(0, text), "Datei X: file missing");
    }
    // Across files the earlier file counts as earlier in the table.
    const char* nur_vorn = R"json({"Datei {} fehlt": ["File {} missing", "Brak pliku {}"]})json";
    const char* nur_hinten = R"json({"{} Datei fehlt": ["{}: file missing", "{}: brak pliku"]})json";
    EXPECT_EQ(tabelle_aus({nur_vorn, nur_hinten}).suche(0, text), "File X Datei missing");
    EXPECT_EQ(tabelle_aus({nur_hinten, nur_vorn}).suche(0, text), "Datei X: file missing");
}

// Many templates that tie and all match one text: whichever comes first in the table wins,
// forwards and backwards, so no sort may reorder them.
TEST(Sprachtabelle, VieleGleichrangigeVorlagen) {
    const std::string text = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    std::vector<std::string> zeilen;
    for (size_t i = 0; i <= 20; ++i) {
        std::string name = text.substr(0, i) + "{}" + text.substr(text.size() - (20 - i));
        zeilen.push_back("\"" + name + "\": [\"" + std::to_string(i) + "\", \"" + std::to_string(i) + "\"]");
    }
    for (bool rueckwaerts : {false, true}) {
        std::string json = "{";
        for (size_t k = 0; k < zeilen.size(); ++k) {
            if (k) json += ",";
            json += zeilen[rueckwaerts ? zeilen.size() - 1 - k : k];
        }
        json += "}";
        EXPECT_EQ(tabelle_aus({json}).suche(0, text), rueckwaerts ? "20" : "0");
    }
}

TEST(Sprachtabelle, SpaetererEintragGilt) {
    const Sprachtabelle t = tabelle_aus({
        R"json({"Später": ["old", "stary"], "Später": ["Later", "Później"], "In {}": ["old {}", "stary {}"]})json",
        R"json({"In {}": ["In {}", "W {}"], "Projekte": ["Projects", "Projekty"]})json",
    });
    EXPECT_EQ(t.suche(0, "Später"), "Later");
    EXPECT_EQ(t.suche(1, "In Projekte"), "W Projekty");
}

TEST(Sprachtabelle, NurPlatzhalterEndetDieRekursion) {
    // Each value as long as the whole text stays as it is; an empty one still meets the template.
    const Sprachtabelle t = tabelle_aus({R"json({"{}{}": ["[{}|{}]", "[{}|{}]"]})json"});
    EXPECT_EQ(t.suche(0, "ab"), "[[|]|ab]");
    const Sprachtabelle eins = tabelle_aus({R"json({"{}": ["<{}>", "<{}>"]})json"});
    EXPECT_EQ(eins.suche(0, "ab"), "<ab>");
}

TEST(Sprachtabelle, UngueltigeTabellen) {
    const std::pair<const char*, const char*> faelle[] = {
        {"kein JSON", R"json({"a": ["b", "c"])json"},
        {"Text hinter dem Objekt", R"json({"a": ["b", "c"]} x)json"},
        {"zwei Objekte", R"json({"a": ["b", "c"]}{})json"},
        {"kein Objekt", R"json([["b", "c"]])json"},
        {"Wert ist Text", R"json({"a": "b"})json"},
        {"ein Text", R"json({"a": ["b"]})json"},
        {"drei Texte", R"json({"a": ["b", "c", "d"]})json"},
        {"Zahl statt Text", R"json({"a": ["b", 1]})json"},
        {"null", R"json({"a": null})json"},
        {"Kommentar", "{\"a\": [\"b\", \"c\"]} // x"},
    };
    for (const auto& [name, inhalt] : faelle) {
        sprache::Tabellendatei datei{"sprache/kaputt.json", inhalt};
        auto ergebnis = sprache::baue_tabelle({&datei, 1});
        ASSERT_TRUE(std::holds_alternative<std::string>(ergebnis)) << name;
        EXPECT_NE(std::get<std::string>(ergebnis).find("sprache/kaputt.json"), std::string::npos) << name;
    }
    // Whitespace after the object is fine; so is an empty object.
    sprache::Tabellendatei gut[] = {{"a.json", "{\"a\": [\"b\", \"c\"]} \t\r\n"}, {"b.json", "{}"}};
    EXPECT_TRUE(std::holds_alternative<Sprachtabelle>(sprache::baue_tabelle(gut)));
}

TEST(SpracheDeathTest, UngueltigeTabelleBeendetDasProgramm) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sprache::Tabellendatei dateien[] = {{"sprache/gut.json", "{}"}, {"sprache/kaputt.json", R"json({"a": ["b"]})json"}};
    EXPECT_DEATH(sprache::lade_tabelle(dateien), "sprachen.json ist ungültig: sprache/kaputt.json");
}

// Threads that all need the table first at once wait for the one building it.
TEST(SpracheDeathTest, GleichzeitigeErsteNutzung) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sprache::setze(Sprache::Pl);
            std::atomic<int> richtig{0};
            std::vector<std::thread> faeden;
            for (int i = 0; i < 8; ++i)
                faeden.emplace_back([&] { richtig += sprache::uebersetze("vor 5 Min.") == "5 min temu"; });
            for (auto& f : faeden) f.join();
            std::exit(richtig == 8 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Sprache, AusCode) {
    const std::pair<const char*, Sprache> faelle[] = {
        {"de", Sprache::De}, {"pl", Sprache::Pl}, {"en", Sprache::En},
        {"fr", Sprache::En}, {"", Sprache::En}, {"DE", Sprache::En},
    };
    for (const auto& [code, s] : faelle) EXPECT_EQ(sprache::aus_code(code), s) << code;
    EXPECT_EQ(sprache::code(Sprache::Pl), "pl");
}

// Runs in a fresh process so that no earlier test has built the table.
TEST(SpracheDeathTest, DeutschLaesstTextUndTabelleUnberuehrt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sprache::setze(Sprache::De);
            bool gleich = sprache::uebersetze("gestern") == "gestern" &&
                          sprache::uebersetze("  vor 5 Min. ") == "  vor 5 Min. ";
            std::exit(gleich && sprache::TABELLE.load() == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SpracheDeathTest, StartetAufEnglisch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(sprache::aktuell() == Sprache::En ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(Sprache, UebersetztDasBeispiel) {
    const Fall faelle[] = {
        {"vor 5 Min.", "5m ago", "5 min temu"},
        {"gerade eben", "just now", "przed chwilą"},
        {"Nicht in der Tabelle", "Nicht in der Tabelle", "Nicht in der Tabelle"},
    };
    for (const Fall& f : faelle) {
        {
            SpracheGesetzt en(Sprache::En);
            EXPECT_EQ(sprache::uebersetze(f.text), f.englisch);
        }
        SpracheGesetzt pl(Sprache::Pl);
        EXPECT_EQ(sprache::uebersetze(f.text), f.polnisch);
    }
}

TEST(Sprache, LeerraumBleibtUmDieUebersetzung) {
    const Sprachtabelle t = tabelle_aus({R"json({
      "gestern": ["yesterday", "wczoraj"],
      "vor {} Min.": ["{}m ago", "{} min temu"],
      " (Strg+{})": [" (Ctrl+{})", " (Ctrl+{})"],
      " (Strg+,)": [" (Ctrl+,)", " (Ctrl+,)"],
      "[Ändert etwas] ": ["[Changes something] ", "[Coś zmienia] "],
      "{} offen": ["{} open", "{} otwarte"]
    })json"});
    auto en = [&](std::string_view text) { return sprache::uebersetze(t, Sprache::En, text); };
    // Every Unicode White_Space character, around the text on both sides.
    const char* leerraum[] = {
        "\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002",
        "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029",
        "\u202F", "\u205F", "\u3000",
    };
    for (std::string w : leerraum) {
        EXPECT_EQ(en(w + "gestern" + w), w + "yesterday" + w) << w;
        EXPECT_EQ(en(w + w + "gestern"), w + w + "yesterday") << w;
    }
    const std::pair<const char*, const char*> faelle[] = {
        {"", ""},
        {"   ", "   "},
        {"\u00A0\u3000", "\u00A0\u3000"},
        {"  gestern  ", "  yesterday  "},
        {"  Nicht in der Tabelle ", "  Nicht in der Tabelle "},
        // Zero width space is not white space: the text does not match.
        {"\u200Bgestern", "\u200Bgestern"},
        // Table texts with their own surrounding space are found as given.
        {" (Strg+5)", " (Ctrl+5)"},
        {" (Strg+,)", " (Ctrl+,)"},
        {"[Ändert etwas] ", "[Changes something] "},
        // Otherwise the core is looked up, and a template's value does not swallow the space.
        {"  (Strg+5)", "  (Strg+5)"},
        {" vor 5 Min. ", " 5m ago "},
        {"  gestern offen", "  yesterday open"},
    };
    for (const auto& [text, erwartet] : faelle) EXPECT_EQ(en(text), erwartet) << text;
    // The same through the built-in table and the current language.
    SpracheGesetzt pl(Sprache::Pl);
    EXPECT_EQ(sprache::uebersetze("\u00A0 gerade eben\n"), "\u00A0 przed chwilą\n");
}

// A translation once made is kept, but a switch of the language shows in the very next call, and
// it follows the text, not where it lies: a buffer rewritten in place gets the new text's
// translation, and a text not in the table stays itself however often it is asked for.
TEST(Sprache, GemerkteUebersetzungFolgtSpracheUndText) {
    SpracheGesetzt zurueck(Sprache::De);
    const std::pair<Sprache, std::array<const char*, 3>> folge[] = {
        {Sprache::De, {"vor 5 Min.", "Projekte", "Gehe zu: Projekte"}},
        {Sprache::En, {"5m ago", "Projects", "Go to: Projects"}},
        {Sprache::Pl, {"5 min temu", "Projekty", "Przejdź do: Projekty"}},
        {Sprache::De, {"vor 5 Min.", "Projekte", "Gehe zu: Projekte"}},
        {Sprache::En, {"5m ago", "Projects", "Go to: Projects"}},
    };
    const char* texte[] = {"vor 5 Min.", "Projekte", "Gehe zu: Projekte"};
    for (const auto& [s, erwartet] : folge) {
        sprache::setze(s);
        for (int mal = 0; mal < 2; ++mal)
            for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sprache::uebersetze(texte[i]), erwartet[i]) << int(s) << " " << texte[i];
    }

    sprache::setze(Sprache::En);
    std::string puffer = "vor 5 Min.";
    const char* ort = puffer.data();
    EXPECT_EQ(sprache::uebersetze(puffer), "5m ago");
    puffer[4] = '7';
    ASSERT_EQ(puffer.data(), ort);
    EXPECT_EQ(sprache::uebersetze(puffer), "7m ago");
    puffer = "Projekt Nummer 7";
    for (int mal = 0; mal < 2; ++mal) EXPECT_EQ(sprache::uebersetze(puffer), "Projekt Nummer 7");
}

// Threads translate side by side through the one store of kept translations, and more texts than
// it keeps (it starts afresh past its size) still come out right.
TEST(Sprache, UebersetzenAufVielenFaeden) {
    SpracheGesetzt pl(Sprache::Pl);
    std::atomic<int> falsch{0};
    std::vector<std::thread> faeden;
    for (int f = 0; f < 4; ++f)
        faeden.emplace_back([&, f] {
            const std::string lang(200, 'x');
            for (int runde = 0; runde < 2; ++runde)
                for (int i = 0; i < 3000; ++i) {
                    const std::string n = std::to_string(f * 100000 + i) + lang;
                    falsch += sprache::uebersetze("vor " + n + " Min.") != n + " min temu";
                }
        });
    for (auto& f : faeden) f.join();
    EXPECT_EQ(falsch, 0);
}

// What a frame draws is in the language set before it, frame after frame.
TEST(Sprache, BildZeigtDieSpracheSofort) {
    SpracheGesetzt zurueck(Sprache::De);
    ImguiProbe probe;
    const std::pair<Sprache, const char*> folge[] = {
        {Sprache::De, "Projekte"}, {Sprache::En, "Projects"}, {Sprache::Pl, "Projekty"}, {Sprache::De, "Projekte"}};
    for (const auto& [s, erwartet] : folge) {
        sprache::setze(s);
        probe.bild([] { bausteine::text("Projekte"); });
        EXPECT_EQ(Kopflos::text(), erwartet) << int(s);
    }
}

// Every area's table file is valid on its own, and each translation has as many "{}" as
// its German text: a missing one would silently drop a value from the screen.
TEST(Sprache, EingebauteTabellenSindStimmig) {
    auto dateien = sprache::eingebaute_dateien();
    ASSERT_FALSE(dateien.empty());
    for (const auto& d : dateien) {
        SCOPED_TRACE(std::string(d.pfad));
        auto ergebnis = sprache::baue_tabelle({&d, 1});
        if (auto* fehler = std::get_if<std::string>(&ergebnis)) {
            ADD_FAILURE() << *fehler;
            continue;
        }
        auto j = nlohmann::ordered_json::parse(d.inhalt);
        for (const auto& [deutsch, paar] : j.items()) {
            const size_t n = platzhalter(deutsch);
            for (int spalte = 0; spalte < 2; ++spalte) {
                const std::string u = paar[spalte].get<std::string>();
                EXPECT_FALSE(u.empty()) << deutsch;
                EXPECT_EQ(platzhalter(u), n) << deutsch << " -> " << u;
            }
        }
    }
    EXPECT_TRUE(std::holds_alternative<Sprachtabelle>(sprache::baue_tabelle(dateien)));
}
