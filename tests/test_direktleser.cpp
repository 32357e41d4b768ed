// The direct reader against the parsed-value readers it replaces: over the fuzz corpus, each
// piece also placed where a section, its "daten" or its list would stand, and over fixtures of
// every rule (types, keys given twice at every level, positional arrays, limits).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "api.h"
#include "direktleser.h"
#include "seiten/projekte_regeln.h"
#include "neuladung_vergleich.h"

namespace {

namespace fs = std::filesystem;

// A piece of JSON text where the full load, a section reply, its "daten" and its list take it.
std::vector<std::string> einbettungen(const std::string& stueck) {
    return {
        stueck,
        R"({"projekte":{"daten":{"projekte":)" + stueck + "}}}",
        R"({"eingang":{"daten":{"eintraege":)" + stueck + R"(}},"verlauf":{"daten":{"eintraege":)" + stueck + "}}}",
        R"({"ablage":{"daten":)" + stueck + R"(},"zwischenablage":{"daten":{"eintraege":)" + stueck + "}}}",
        R"({"meldungen":{"daten":{"eintraege":)" + stueck + R"(}},"bewerbungen":{"daten":{"eintraege":)" + stueck +
            R"(,"reiter":)" + stueck + "}}}",
        R"({"einstellungen":{"daten":)" + stueck + R"(},"konfig":)" + stueck + R"(,"chats":{"daten":)" + stueck + "}}",
        R"({"daten":{"eintraege":)" + stueck + "}}",
        R"({"daten":)" + stueck + R"(,"fehler":"vom Server"})",
    };
}

const std::string_view NAMEN[] = {"projekte", "eingang", "ablage", "zwischenablage", "verlauf", "meldungen",
                                   "einstellungen", "bewerbungen", "fristen", "chats", "unbekannt"};

// The full load handed over a section at a time, put together again: each section comes alone,
// in the order of ABSCHNITTE but the projects last (from the first again where a read in pieces
// fell back to the reply as one), and what is left holds "konfig" alone.
std::variant<Neuladung, std::string> einzeln_zusammen(const std::string& text, const direktleser::Stueckung& st = {}) {
    auto platz = [](size_t i) { return (i + ANZAHL_ABSCHNITTE - 1) % ANZAHL_ABSCHNITTE; };
    Neuladung alle;
    std::optional<size_t> zuletzt;
    auto rest = direktleser::lies_alles_einzeln(text, [&](Neuladung& teil) {
        EXPECT_EQ(teil.abschnitte.count(), 1u);
        size_t i = 0;
        while (i < ANZAHL_ABSCHNITTE && !teil.abschnitte.test(i)) ++i;
        if (zuletzt && platz(i) <= platz(*zuletzt)) alle = Neuladung{};  // from the first again
        zuletzt = i;
        nimm_auf(alle, teil);
        return true;
    }, st);
    if (auto* f = std::get_if<std::string>(&rest)) return *f;
    auto& r = std::get<Neuladung>(rest);
    EXPECT_TRUE(r.abschnitte.none() && r.fehler.empty());
    std::stable_sort(alle.fehler.begin(), alle.fehler.end(),
                     [](const auto& a, const auto& b) { return abschnitt_nummer(a.first) < abschnitt_nummer(b.first); });
    alle.mit_konfig = r.mit_konfig;
    alle.name = r.name;
    alle.teil.module = std::move(r.teil.module);
    return alle;
}

void pruefe(const std::string& text, const std::string& woher) {
    SCOPED_TRACE(woher + ": " + text.substr(0, 200));
    EXPECT_EQ(vergleich::unterschied(direktleser::lies_alles(text), vergleich::alt_alles(text)), "");
    EXPECT_EQ(vergleich::unterschied(einzeln_zusammen(text), vergleich::alt_alles(text)), "") << "einzeln";
    for (std::string_view name : NAMEN)
        EXPECT_EQ(vergleich::unterschied(direktleser::lies_abschnitt(name, text), vergleich::alt_abschnitt(name, text)), "")
            << name;
    EXPECT_EQ(vergleich::unterschied(direktleser::lies_json(text), api::lies_json(text)), "");
}

// The same with every list that may be read in pieces taken in pieces of about `stueck` bytes;
// how many of the reads the pieces did alone, without reading the reply as one after all.
size_t pruefe_in_stuecken(const std::string& text, size_t stueck, const std::string& woher) {
    SCOPED_TRACE(woher + ", pieces of " + std::to_string(stueck) + ": " + text.substr(0, 200));
    const direktleser::Stueckung st{.ab = 0, .liste_ab = 0, .stueck = stueck};
    size_t in_stuecken = 0;
    auto vergleiche = [&](const auto& neu, const auto& alt, std::optional<std::string_view> name) {
        EXPECT_EQ(vergleich::unterschied(neu, alt), "") << name.value_or("alles");
        if (auto allein = direktleser::lies_in_stuecken(text, st, name)) {
            ++in_stuecken;
            EXPECT_EQ(vergleich::unterschied(std::variant<Neuladung, std::string>(std::move(*allein)), alt), "")
                << name.value_or("alles") << ", pieces alone";
        }
    };
    vergleiche(direktleser::lies_alles(text, st), vergleich::alt_alles(text), std::nullopt);
    EXPECT_EQ(vergleich::unterschied(einzeln_zusammen(text, st), vergleich::alt_alles(text)), "") << "einzeln";
    for (std::string_view name : NAMEN)
        vergleiche(direktleser::lies_abschnitt(name, text, st), vergleich::alt_abschnitt(name, text), name);
    return in_stuecken;
}

const char* const FAELLE[] = {
    // types of every field kind
    R"([{"id":1},{"id":null},{"name":"n","fortschritt":"viel"},{"fortschritt":1e5},{"fortschritt":-0},{"archiviert":0}])",
    R"([{"id":"a","tags":["x",2]},{"tags":{"a":1}},{"aufgaben":[{"id":"t","fertig":"ja"}]},{"aufgaben":[["t","x",true,null,"f"]]}])",
    R"([{"anzahl":4294967295},{"anzahl":4294967296},{"anzahl":-1},{"anzahl":-0},{"anzahl":1.0},{"anzahl":18446744073709551615}])",
    R"([{"inhalt":null,"id":"z"},{"inhalt":3},{"bild":null,"app":"a","gepinnt":true},{"gepinnt":null}])",
    R"([{"daten":{"a":1,"a":2,"b":[{"c":1,"c":1}]}},{"daten":[1,-2,3.5,"x",null,true]},{"zeit":[]}])",
    // several bad fields: the key that sorts first is named, whatever the order in the text
    R"([{"wer":3,"art":4,"id":5},{"text":1,"fertig":"x"},{"tags":1,"id":2,"tags":3},{"id":"a","id":"b"}])",
    R"([{"zeit":1,"zeit":2,"art":3},{"art":"x","id":1,"id":2},{"\u0069d":"escaped key","id":"twice"}])",
    // positional arrays
    R"([["p1","Name","B","läuft","hoch",10,"n",["t"],null,null,null,false,"e","a","no",[]],["a","b","c","d","e",1,"n",[],null,null,null,false,"e","a","no",[],"zu viel"]])",
    R"([[],["only id"],[1],["id",2]])",
    // sections
    R"({"projekte":{"daten":{"projekte":[{"id":"a"}],"projekte":[]}},"eingang":{"daten":[1]},"verlauf":{"daten":null}})",
    R"({"projekte":{"daten":{"projekte":[{"id":"a"}]},"daten":null},"eingang":{"fehler":"kaputt","fehler":"x"}})",
    R"({"projekte":1,"projekte":2,"konfig":{"name":"Morva","module":{"a":true}},"einstellungen":{"daten":{"x":1,"x":2}}})",
    R"({"konfig":{"name":1,"module":null},"ablage":{"daten":{"ordner":["a"],"eintraege":[{"id":"x","tags":[1]}]}}})",
    R"({"konfig":[1],"ablage":{"daten":[["o"],[["id","t"]]]},"bewerbungen":{"daten":{"eintraege":[1,2],"reiter":{"a":1}}}})",
    R"({"ablage":{"daten":{"ordner":1}},"chats":{"daten":{"eintraege":[{"id":"c","id":"d"}]}},"fristen":{"fehler":null}})",
    R"({"konfig":{"name":"a","name":"b","module":1,"module":2},"meldungen":{"daten":{"eintraege":[{"id":"m","zeit":[]}]}}})",
    R"({"daten":{"eintraege":[{"id":"a"},{"id":1},{"id":2}],"projekte":[{"id":"p"},"x"]},"fehler":"vom Server"})",
    // numbers and texts at the parsers' edges
    R"([{"fortschritt":100000000000000000000000},{"fortschritt":1e-400},{"fortschritt":-9223372036854775809}])",
    R"({"daten":{"eintraege":[{"id":"\u00fc\ud83d\ude00\u0000x"}]},"x":18446744073709551616})",
    R"([1e400])", R"(["\udc00"])", R"([1] [2])", R"([1],)", "", " ", "nul", R"("text")", "17", "null",
    R"({"a":1,})", R"([01])", "\xff", R"(["\u00"])", "[\"a\tb\"]",
};

std::string tief(int n) { return std::string(n, '[') + std::string(n, ']'); }

}

TEST(Direktleser, GleichtDenWertlesernInJedemFall) {
    for (const char* fall : FAELLE)
        for (const auto& text : einbettungen(fall)) pruefe(text, "Fall");
    // The nesting limit: 512 open values read, 513 do not, wherever they stand.
    for (int n : {510, 511, 512, 513})
        for (const auto& text : einbettungen(tief(n))) pruefe(text, "Tiefe " + std::to_string(n));
}

// Every list read in pieces, down to one entry each: the outcome is the old readers' whatever
// the list holds, however broken, deep or given twice it is.
TEST(Direktleser, GleichtDenWertlesernInStuecken) {
    size_t in_stuecken = 0;
    for (size_t stueck : {1, 3, 40})
        for (const char* fall : FAELLE)
            for (const auto& text : einbettungen(fall)) in_stuecken += pruefe_in_stuecken(text, stueck, "Fall");
    for (int n : {510, 511, 512, 513})
        for (const auto& text : einbettungen("[" + tief(n) + "," + tief(n - 1) + "]"))
            in_stuecken += pruefe_in_stuecken(text, 1, "Tiefe " + std::to_string(n));
    EXPECT_GE(in_stuecken, 150u) << "the reads fell back to the reply as one";
}

// Entries whose texts hold brackets, commas, escaped quotes and runs of backslashes, shifted byte
// by byte across the 64-byte blocks the lists are found in: split at every possible place, the
// lists read as the old readers read them, and they are read in pieces indeed.
TEST(Direktleser, StueckeTeilenNurZwischenEintraegen) {
    const std::string tuecken[] = {
        "a,b", "]}", "[{", R"(\")", R"(\\)", R"(\\\")", "ü€", R"(\u005d)", R"(x\ny)", R"(\\\\\\)", "\\\"],[{",
    };
    for (size_t versatz = 0; versatz < 70; versatz += 3) {
        std::string projekte, verlauf;
        const std::string trenner = versatz % 2 ? ", " : ",\n  ";
        for (int i = 0; i < 40; ++i) {
            const std::string& t = tuecken[(i + versatz) % std::size(tuecken)];
            const std::string id = std::string(versatz % 11, 'p') + std::to_string(i);
            projekte += (i ? trenner : "") + R"({"id":")" + id + R"(","name":")" + t + R"(","tags":["]",")" + t +
                        R"("],"aufgaben":[{"id":"a","text":")" + t + R"(","fertig":)" + (i % 5 ? "true" : "\"nein\"") + "}]}";
            verlauf += (i ? trenner : "") + R"({"id":"v)" + std::to_string(i) + R"(","text":")" + t +
                       R"(","projekt":")" + id + R"(","zeit":"2026-05-0)" + std::to_string(1 + i % 9) + R"(T10:00:00Z"})";
        }
        const std::string projekte_antwort = R"({"daten":{"projekte":[)" + projekte + "]}}";
        const std::string verlauf_antwort = R"({"fehler":null,"daten":{"eintraege":[ )" + verlauf + " ]}}";
        const std::string alles = R"({"konfig":{"name":")" + std::string(versatz, 'k') + R"("},"projekte":)" +
                                  projekte_antwort + R"(,"verlauf":)" + verlauf_antwort + "}";
        // In pieces: the full load; the projects' reply as that section; the change log's as each
        // section whose list is its "eintraege".
        const std::pair<const std::string*, size_t> texte[] = {{&alles, 1}, {&projekte_antwort, 1}, {&verlauf_antwort, 4}};
        for (size_t stueck : {1, 7, 64, 1000})
            for (auto [text, in_stuecken] : texte)
                EXPECT_EQ(pruefe_in_stuecken(*text, stueck, "Versatz " + std::to_string(versatz)), in_stuecken);
        const direktleser::Stueckung st{.ab = 0, .liste_ab = 0, .stueck = 1};
        EXPECT_EQ(direktleser::stuecklisten(alles, st), (std::vector<direktleser::Stueckliste>{{0, 40, 40}, {4, 40, 40}}));
    }
}

// Only a typed list on the path the reader takes, given once, is left out of the frame.
TEST(Direktleser, StuecklistenNurAufDemLeserpfad) {
    const direktleser::Stueckung st{.ab = 0, .liste_ab = 0, .stueck = 1};
    using L = std::vector<direktleser::Stueckliste>;
    struct Fall {
        std::string text;
        std::optional<std::string_view> abschnitt;
        L listen;
    };
    const Fall faelle[] = {
        {R"({"projekte":{"daten":{"projekte":[{"id":"a"},{"id":"b"}]}},"eingang":{"daten":{"eintraege":[1]}}})", {}, L{{0, 2, 2}, {1, 1, 1}}},
        {R"({"daten":{"eintraege":[{"id":"a"},{"id":"b"},3]},"fehler":null})", "verlauf", L{{4, 3, 3}}},
        {R"({"daten":{"eintraege":[{"id":"a"}]}})", "chats", L{}},
        {R"({"projekte":{"daten":{"eintraege":[{"id":"a"}]}},"fristen":{"daten":{"eintraege":[1]}}})", {}, L{}},
        {R"({"projekte":{"daten":{"projekte":[1]}},"projekte":{"daten":{"projekte":[2]}}})", {}, L{}},
        {R"({"projekte":{"daten":{"projekte":[1],"projekte":[2]}},"verlauf":{"daten":{"eintraege":[3]}}})", {}, L{{4, 1, 1}}},
        {R"({"proj\u0065kte":{"daten":{"projekte":[1]}},"verlauf":{"d\u0061ten":{"eintraege":[3]}}})", {}, L{}},
        {R"({"x":"{\"projekte\":{\"daten\":{\"projekte\":[1]}}}","verlauf":{"daten":{"eintraege":[ ]}}})", {}, L{}},
        {R"({"eingang":{"daten":{"eintraege":[1,2]}},"x":[{"projekte":{"daten":{"projekte":[1]}}}]})", {}, L{{1, 2, 2}}},
        {R"({"projekte":{"daten":{"projekte":[1,2]}})", {}, L{}},
        {R"({"projekte":{"daten":{"projekte":[1,2]}}}, "x")", {}, L{{0, 2, 2}}},
    };
    for (const Fall& f : faelle) EXPECT_EQ(direktleser::stuecklisten(f.text, st, f.abschnitt), f.listen) << f.text;
    // Long lists only, and only in big replies.
    const std::string gross = R"({"projekte":{"daten":{"projekte":[)" + std::string(100, ' ') + "1]}}}";
    EXPECT_EQ(direktleser::stuecklisten(gross, {.ab = 0, .liste_ab = 100, .stueck = 1}), (L{{0, 1, 1}}));
    EXPECT_EQ(direktleser::stuecklisten(gross, {.ab = 0, .liste_ab = 102, .stueck = 1}), L{});
    EXPECT_EQ(direktleser::stuecklisten(gross, {.ab = gross.size() + 1, .liste_ab = 0, .stueck = 1}), L{});
}

TEST(Direktleser, GleichtDenWertlesernUeberDenKorpus) {
    size_t dateien = 0;
    for (const auto& e : fs::directory_iterator(fs::path(QW_QUELLE) / "tests/fuzz/korpus/fuzz_modell")) {
        std::ifstream ein(e.path(), std::ios::binary);
        std::stringstream s;
        s << ein.rdbuf();
        for (const auto& text : einbettungen(s.str())) pruefe(text, e.path().filename().string());
        ++dateien;
    }
    EXPECT_GE(dateien, 3u);
}

// A reply read where it lies: what stands in the string's spare room behind the text is never
// taken as part of it, whole or broken off.
TEST(Direktleser, LiestAmPlatzNurDenText) {
    const std::string ganz = R"({"projekte":{"daten":{"projekte":[{"id":"p","name":"A"}]}}})";
    for (const std::string& text : {ganz, ganz.substr(0, ganz.size() - 1), std::string(R"({"projekte":)"), std::string()}) {
        std::string s = text + R"(]}}},"eingang":{"daten":{"eintraege":[]}}})" + std::string(200, ' ');
        s.resize(text.size());
        ASSERT_GE(s.capacity() - s.size(), api::TEXT_POLSTER);
        pruefe(s, "am Platz");
    }
}

TEST(Direktleser, LiestEinenGrossenBestand) {
    // Over a megabyte: the sections are read side by side and put together in their order; lists
    // this long are read in pieces side by side.
    std::string projekte = "[", eingang = "[", verlauf = "[";
    for (int i = 0; i < 5000; ++i) {
        std::string n = std::to_string(i);
        projekte += (i ? "," : "") + std::string(R"({"id":"p)") + n + R"(","name":"Projekt )" + n +
                    R"(","fortschritt":)" + std::to_string(i % 101) + (i % 7 ? ".5" : "") +
                    R"(,"tags":["a","b"],"archiviert":)" + (i % 3 ? "false" : "true") +
                    R"(,"aufgaben":[{"id":"a)" + n + R"(","fertig":true,"faellig":null}],"fremd":{"x":[1,2,{"y":null}]}})";
        eingang += (i ? "," : "") + std::string(R"({"id":"e)") + n + R"(","status":"neu","anhaenge":["x.png"]})";
        // Entries the reader refuses, in different pieces: the readable ones are kept beside the
        // first one's error text.
        verlauf += (i ? "," : "") + (i == 1234 || i == 4321 ? std::string(R"({"id":7})")
                                                             : R"({"id":"v)" + n + R"(","projekt":"p)" + std::to_string(i % 700) +
                                                                   R"(","zeit":"2026-12-)" + std::to_string(10 + i % 17) +
                                                                   "T0" + std::to_string(i % 10) + R"(:00:00Z"})");
    }
    std::string text = R"({"projekte":{"daten":{"projekte":)" + projekte + R"(]}},"eingang":{"daten":{"eintraege":)" +
                       eingang + R"(]}},"verlauf":{"daten":{"eintraege":)" + verlauf +
                       R"(]}},"ablage":{"daten":null,"fehler":"vom Server"},"einstellungen":{"daten":{"a":[1,{"b":2}]}},)" +
                       R"("konfig":{"name":"Morva","module":{"projekte":true}}})";
    ASSERT_GT(text.size(), size_t(1) << 20);
    pruefe(text, "groß");
    auto neu = direktleser::lies_alles(text);
    ASSERT_TRUE(std::holds_alternative<Neuladung>(neu));
    const auto& n = std::get<Neuladung>(neu);
    ASSERT_EQ(n.teil.projekte.size(), 5000u);
    EXPECT_EQ(n.teil.verlauf.size(), 4998u);
    EXPECT_EQ(n.abschnitte.count(), 5u);
    // Derived while the other sections were read, from the records as they stand in the result.
    ASSERT_TRUE(n.teil.vorberechnet);
    auto frisch = seiten::projekte::vorberechne(n.teil.projekte, n.teil.verlauf);
    EXPECT_EQ(n.teil.vorberechnet->nach_aktivitaet, frisch->nach_aktivitaet);
    EXPECT_EQ(n.teil.vorberechnet->projekte->nach_name, frisch->projekte->nach_name);
    EXPECT_EQ(n.teil.vorberechnet->aktivitaet, frisch->aktivitaet);
    EXPECT_EQ(n.teil.vorberechnet->gerade_dran, frisch->gerade_dran);
    EXPECT_EQ(n.teil.vorberechnet->projekte->tags, frisch->projekte->tags);
    EXPECT_EQ(n.teil.vorberechnet->projekte->namen_klein, frisch->projekte->namen_klein);
    for (const auto& p : n.teil.projekte) EXPECT_EQ(n.teil.vorberechnet->projekte->position.at(p.id), size_t(&p - n.teil.projekte.data()));
    EXPECT_EQ(n.teil.projekte[7].fortschritt, 7.0);
    EXPECT_EQ(n.teil.projekte[8].fortschritt, 8.5);
    EXPECT_EQ(n.teil.eingang[4999].anhaenge, std::vector<std::string>{"x.png"});
    EXPECT_EQ(n.name, "Morva");
    // A broken text read after it reads as the old readers read it.
    const std::string kaputt = text.substr(0, text.size() - 2);
    EXPECT_EQ(vergleich::unterschied(direktleser::lies_alles(kaputt), vergleich::alt_alles(kaputt)), "");
}

// Handed over a section at a time, the projects last, until the taker says stop: nothing after
// that is read, "konfig" neither.
TEST(Direktleser, EinzelnBisDerNehmerAufhoert) {
    const std::string text = R"({"konfig":{"name":"Morva"},"projekte":{"daten":{"projekte":[{"id":"a"},{"id":"b"}]}},)"
                             R"("verlauf":{"daten":{"eintraege":[{"id":"v"}]}},"eingang":{"daten":{"eintraege":[{"id":"e"}]}}})";
    for (const direktleser::Stueckung& st : {direktleser::Stueckung{}, direktleser::Stueckung{.ab = 0, .liste_ab = 0, .stueck = 1}}) {
        for (size_t bis : {1, 2, 3, 4}) {  // 4: never stops
            std::vector<std::string> reihe;
            auto rest = direktleser::lies_alles_einzeln(text, [&](Neuladung& teil) {
                for (size_t i = 0; i < ANZAHL_ABSCHNITTE; ++i)
                    if (teil.abschnitte.test(i)) reihe.emplace_back(ABSCHNITTE[i]);
                return reihe.size() < bis;
            }, st);
            const std::vector<std::string> alle{"eingang", "verlauf", "projekte"};
            EXPECT_EQ(reihe, std::vector<std::string>(alle.begin(), alle.begin() + std::min<size_t>(bis, 3))) << bis;
            ASSERT_TRUE(std::holds_alternative<Neuladung>(rest));
            EXPECT_EQ(std::get<Neuladung>(rest).mit_konfig, bis == 4) << bis;
        }
    }
}
