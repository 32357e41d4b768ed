// Reading the data sections' records: defaults, strict JSON types, positional arrays, keys
// given twice, and sections with one bad element.
#include <gtest/gtest.h>

#include "api.h"
#include "modell.h"
#include "sprache.h"

using nlohmann::json;
using Art = LeseFehler::Art;

namespace {

// Parsed like a server reply, so a key given twice is visible to the readers.
json j(std::string_view text) {
    // Bad JSON in a test case is recorded as a failure and read on as null, so the remaining cases
    // still run.
    auto g = api::lies_json(text);
    if (auto* f = std::get_if<std::string>(&g)) ADD_FAILURE() << *f << ": " << text;
    return std::get_if<json>(&g) ? std::get<json>(g) : json();
}

// Reduces a result to the kind of its error, or to nothing on success, so one comparison covers
// both outcomes. The message is dropped here and checked separately.
template <class T>
std::optional<Art> fehlerart(const Gelesen<T>& g) {
    if (auto* f = std::get_if<LeseFehler>(&g)) return f->art;
    return std::nullopt;
}

}

// Every field checked here has a default, so an empty object and an empty array are complete
// records. Keys are matched by exact case: "Id" and "ID" do not fill id, and being unknown they
// cause no error either.
TEST(Projekt, LeeresObjektUndLeeresArrayGebenDieVorgaben) {
    for (const char* text : {"{}", "[]", R"({"Id":"x","ID":"y","version":null,"aktualisiert_am":[1]})"}) {
        auto g = Projekt::aus_json(j(text));
        ASSERT_FALSE(fehlerart(g)) << text;
        const Projekt& p = std::get<Projekt>(g);
        EXPECT_EQ(p.id, "") << text;
        EXPECT_EQ(p.fortschritt, 0.0);
        EXPECT_FALSE(p.archiviert);
        // The optional paths stay unset, whereas a missing plain text such as notizen becomes an
        // empty string.
        EXPECT_FALSE(p.ordner || p.obsidian || p.dateien);
        EXPECT_TRUE(p.tags.empty() && p.aufgaben.empty());
        EXPECT_EQ(p.notizen, "");
    }
}

// In an array the values go by field order. Missing ones at the end take the defaults, and one too
// many is an error.
TEST(Projekt, PositionaleForm) {
    auto g = Projekt::aus_json(j(R"(["p1","Quellwerk"])"));
    ASSERT_FALSE(fehlerart(g));
    EXPECT_EQ(std::get<Projekt>(g).id, "p1");
    EXPECT_EQ(std::get<Projekt>(g).name, "Quellwerk");
    EXPECT_EQ(std::get<Projekt>(g).status, "");

    // Fills all sixteen places. The fourth is status, the sixth fortschritt, the ninth and tenth
    // are ordner and obsidian, the twelfth is archiviert, and the last is the list of tasks, each
    // of which may be an array itself.
    const char* voll = R"(["p","n","b","läuft","hoch",40,"x",["t"],"/o",null,"d/e",true,"e","a","# N",[["a1","tun",true]]])";
    g = Projekt::aus_json(j(voll));
    ASSERT_FALSE(fehlerart(g));
    const Projekt& p = std::get<Projekt>(g);
    EXPECT_EQ(p.status, "läuft");
    EXPECT_EQ(p.fortschritt, 40.0);
    EXPECT_EQ(p.ordner, std::optional<std::string>("/o"));
    EXPECT_EQ(p.obsidian, std::nullopt);
    EXPECT_TRUE(p.archiviert);
    ASSERT_EQ(p.aufgaben.size(), 1u);
    EXPECT_TRUE(p.aufgaben[0].fertig);
    EXPECT_EQ(p.aufgaben[0].text, "tun");

    // Cuts off the closing bracket and appends a seventeenth value, one more than the record has
    // places.
    std::string zu_lang = std::string(voll).substr(0, std::string(voll).size() - 1) + ",\"zuviel\"]";
    EXPECT_EQ(fehlerart(Projekt::aus_json(j(zu_lang))), Art::UngueltigeLaenge);
    EXPECT_EQ(fehlerart(Meldung::aus_json(j(R"(["a","b","c","d","e"])"))), Art::UngueltigeLaenge);
}

TEST(Rekorde, FeldtypenStreng) {
    struct Fall { const char* text; std::optional<Art> fehler; };
    // The auto parameter lets the readers of different record types share one loop. A case without
    // an error kind expects the read to succeed.
    auto pruefe = [](auto leser, std::initializer_list<Fall> faelle) {
        for (const Fall& f : faelle) EXPECT_EQ(fehlerart(leser(j(f.text))), f.fehler) << f.text;
    };
    // anzahl is an unsigned 32-bit number: 4294967295 just fits, while one more and -1 have the
    // right type but a wrong value. 3.0 and "3" are of the wrong type, as nothing is converted.
    // hash is no field of this record, so it may hold anything and even come twice, whereas id
    // twice is an error.
    pruefe(ZwischenEintrag::aus_json,
           {{R"({"anzahl":4294967295})", std::nullopt}, {R"({"anzahl":3})", std::nullopt},
            {R"({"anzahl":4294967296})", Art::UngueltigerWert}, {R"({"anzahl":-1})", Art::UngueltigerWert},
            {R"({"anzahl":3.0})", Art::UngueltigerTyp}, {R"({"anzahl":"3"})", Art::UngueltigerTyp},
            {R"({"anzahl":null})", Art::UngueltigerTyp}, {R"({"gepinnt":1})", Art::UngueltigerTyp},
            {R"({"gepinnt":"true"})", Art::UngueltigerTyp}, {R"({"inhalt":null,"art":"bild"})", std::nullopt},
            {R"({"inhalt":5})", Art::UngueltigerTyp}, {R"({"hash":{"x":[null]}})", std::nullopt},
            {R"({"id":"a","id":"b"})", Art::DoppeltesFeld}, {R"({"hash":1,"hash":2})", std::nullopt}});
    // Null is allowed for projekt but not for text or anhaenge. The JSON key is ergebnisProjekt;
    // the spelling ergebnis_projekt is unknown to the reader, so even the number 5 passes there.
    pruefe(EingangEintrag::aus_json,
           {{R"({"projekt":null})", std::nullopt}, {R"({"text":null})", Art::UngueltigerTyp},
            {R"({"anhaenge":["a",1]})", Art::UngueltigerTyp}, {R"({"anhaenge":null})", Art::UngueltigerTyp},
            {R"({"ergebnisProjekt":"p"})", std::nullopt}, {R"({"ergebnis_projekt":5})", std::nullopt},
            {R"({"ergebnisProjekt":5})", Art::UngueltigerTyp}});
    // An error inside one task fails the whole project.
    pruefe(Projekt::aus_json,
           {{R"({"fortschritt":40})", std::nullopt}, {R"({"fortschritt":"40"})", Art::UngueltigerTyp},
            {R"({"archiviert":null})", Art::UngueltigerTyp}, {R"({"aufgaben":[{"fertig":"true"}]})", Art::UngueltigerTyp},
            {R"({"aufgaben":[{"id":"a","id":"a"}]})", Art::DoppeltesFeld}, {R"({"tags":"a"})", Art::UngueltigerTyp}});
    // daten holds free JSON, so a key given twice inside it passes, but daten itself may come only
    // once.
    pruefe(VerlaufEintrag::aus_json, {{R"({"daten":{"x":1,"x":2}})", std::nullopt}, {R"({"daten":1,"daten":2})", Art::DoppeltesFeld}});
    // A record must be an object or an array. The reader does not know the key art here, so its
    // odd value does no harm.
    pruefe(Meldung::aus_json, {{R"("Hallo")", Art::UngueltigerTyp}, {"null", Art::UngueltigerTyp}, {"7", Art::UngueltigerTyp},
                               {R"({"art":[],"titel":"t"})", std::nullopt}});
    pruefe(Ablage::aus_json, {{R"({"ordner":["a"],"eintraege":[{"tags":["x"],"sprache":null}]})", std::nullopt},
                              {R"({"eintraege":[{"tags":[null]}]})", Art::UngueltigerTyp}});

    auto g = Meldung::aus_json(j(R"("Hallo")"));
    // The message names the expected record, and for a key given twice the key, so the faulty data
    // can be found from the text alone.
    EXPECT_NE(std::get<LeseFehler>(g).meldung.find("struct Meldung"), std::string::npos);
    g = Meldung::aus_json(j(R"({"titel":"a","titel":"b"})"));
    EXPECT_NE(std::get<LeseFehler>(g).meldung.find("titel"), std::string::npos);
}

TEST(Rekorde, WerteWieGesendet) {
    auto z = std::get<ZwischenEintrag>(ZwischenEintrag::aus_json(j(R"({"art":"bild","inhalt":null,"bild":"bilder/1.png","anzahl":2})")));
    // Null for inhalt reads as an empty text.
    EXPECT_EQ(z.inhalt, "");
    EXPECT_EQ(z.bild, std::optional<std::string>("bilder/1.png"));
    EXPECT_EQ(z.anzahl, 2u);

    // daten comes back as it was sent, whether text, fraction, list or object. Without the key it
    // is JSON null.
    for (const char* daten : {R"("text")", "3.5", "[1,2]", R"({"status":"fertig","fortschritt":100})"}) {
        auto v = std::get<VerlaufEintrag>(VerlaufEintrag::aus_json(j(std::string(R"({"daten":)") + daten + "}")));
        EXPECT_EQ(v.daten, json::parse(daten));
    }
    EXPECT_TRUE(std::get<VerlaufEintrag>(VerlaufEintrag::aus_json(j("{}"))).daten.is_null());

    auto e = std::get<EingangEintrag>(EingangEintrag::aus_json(j(R"({"text":" Ä b ","ergebnisProjekt":"p2","anhaenge":["anhaenge/a b.png"]})")));
    // Blanks at both ends are kept: the reader does not trim.
    EXPECT_EQ(e.text, " Ä b ");
    EXPECT_EQ(e.ergebnis_projekt, std::optional<std::string>("p2"));
    EXPECT_EQ(e.anhaenge, std::vector<std::string>{"anhaenge/a b.png"});
}

// One bad element fails the whole list, even between two good ones. Null and an object are errors,
// not empty lists.
TEST(Liste, GanzOderGarNicht) {
    auto g = modell::liste_aus_json<EingangEintrag>(j(R"([{"status":"neu"},{"status":3},{"status":"neu"}])"));
    EXPECT_EQ(fehlerart(g), Art::UngueltigerTyp);
    EXPECT_EQ(fehlerart(modell::liste_aus_json<Meldung>(j("null"))), Art::UngueltigerTyp);
    EXPECT_EQ(fehlerart(modell::liste_aus_json<Meldung>(j("{}"))), Art::UngueltigerTyp);
    EXPECT_TRUE(std::get<std::vector<Meldung>>(modell::liste_aus_json<Meldung>(j("[]"))).empty());
    EXPECT_EQ(fehlerart(modell::liste_aus_json<Projekt>(j(R"([{},{"aufgaben":[{"fertig":"true"}]}])"))), Art::UngueltigerTyp);

    // With json as the element type nothing is checked, so null passes. With std::string the same
    // null is a type error.
    auto frei = modell::liste_aus_json<json>(j(R"([1,null,{"a":[]}])"));
    ASSERT_FALSE(fehlerart(frei));
    EXPECT_EQ(json(std::get<std::vector<json>>(frei)), json::parse(R"([1,null,{"a":[]}])"));
    EXPECT_EQ(fehlerart(modell::liste_aus_json<std::string>(j(R"(["a",null])"))), Art::UngueltigerTyp);
}

// Unlike the list above, a section drops its unreadable entries, keeps the others in their order
// and says in fehler what went wrong.
TEST(Abschnitt, EinFalscherEintragBleibtSichtbar) {
    // The language is a global that decides the wording of fehler. It is set to German for the
    // comparisons, and the last line puts the old value back.
    uint8_t vorher = sprache::AKTUELL;
    sprache::AKTUELL = static_cast<uint8_t>(Sprache::De);
    struct Fall { const char* daten; size_t anzahl; const char* fehler_anfang; };
    // Places are counted from 1: of three entries the second has a number as titel, so two remain
    // and the text names "Eintrag 2". Null and a missing key count as an empty section. When the
    // section or its list has the wrong shape, there is no entry to name and the text speaks of
    // the whole section.
    for (Fall f : {Fall{R"({"eintraege":[{"id":"a"},{"id":"b","titel":7},{"id":"c"}]})", 2, "Eintrag 2 nicht lesbar: "},
                   Fall{R"({"eintraege":[{"id":"a","id":"b"}]})", 0, "Eintrag 1 nicht lesbar: "},
                   Fall{R"({"eintraege":[]})", 0, nullptr},
                   Fall{R"({"andere":[]})", 0, nullptr},
                   Fall{"null", 0, nullptr},
                   Fall{R"({"eintraege":{"id":"a"}})", 0, "Abschnitt nicht lesbar: "},
                   Fall{R"([{"id":"a"}])", 0, "Abschnitt nicht lesbar: "}}) {
        auto a = modell::abschnitt_aus_json<Meldung>(j(f.daten), "eintraege");
        EXPECT_EQ(a.liste.size(), f.anzahl) << f.daten;
        if (f.fehler_anfang) {
            ASSERT_TRUE(a.fehler) << f.daten;
            EXPECT_TRUE(a.fehler->starts_with(f.fehler_anfang)) << *a.fehler;
        } else {
            EXPECT_EQ(a.fehler, std::nullopt) << f.daten;
        }
    }
    auto a = modell::abschnitt_aus_json<Meldung>(j(R"({"eintraege":[{"id":"a"},{"id":"b","titel":7},{"id":"c"}]})"), "eintraege");
    EXPECT_EQ(a.liste[0].id, "a");
    EXPECT_EQ(a.liste[1].id, "c");

    // A wrong type for ordner is reported and leaves the folder list empty.
    auto ab = modell::ablage_aus_json(j(R"({"ordner":"kein Array"})"));
    EXPECT_TRUE(ab.fehler);
    EXPECT_TRUE(ab.ablage.ordner.empty());
    ab = modell::ablage_aus_json(j(R"({"ordner":["A"],"eintraege":[{"id":"s1"}]})"));
    EXPECT_FALSE(ab.fehler);
    EXPECT_EQ(ab.ablage.eintraege.at(0).id, "s1");
    sprache::AKTUELL = vorher;
}
