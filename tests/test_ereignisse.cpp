// The event-stream line reader: line ends, event names and pieces of any size.
#include <gtest/gtest.h>

#include "ereignisse.h"

using ereignisse::Ereignis;
using ereignisse::Zeilenleser;
using ereignisse::Zerleger;

namespace {

std::vector<Ereignis> lies_in_stuecken(std::string_view strom, size_t groesse, bool* ok = nullptr) {
    Zerleger z;
    std::vector<Ereignis> aus;
    bool gut = true;
    for (size_t i = 0; i < strom.size(); i += groesse) gut = z.fuettere(strom.substr(i, groesse), aus) && gut;
    if (ok) *ok = gut;
    return aus;
}

std::string beschreibe(const std::vector<Ereignis>& e) {
    std::string s;
    for (auto& x : e) s += "[" + x.name + "|" + x.daten + "]";
    return s;
}

}

// A stream as servers and proxies really send it: every line-end style, a "\r\n" between the
// name and the data of one event, empty lines that must not reset the name, comments.
TEST(Zerleger, JedeStueckelungGibtDieselbenEreignisse) {
    const std::string strom =
        ": hallo\r\n"
        "event: aenderung\r\n"
        "data: {\"datei\":\"projekte\"}\r\n"
        "\r\n"
        "event:tokens\n"
        "data:\n"
        "\n"
        "event:  bruecke  \r"
        "data: {\"verbunden\":true}\r"
        "\r"
        "data: zweites\r\n"
        "event: aenderung\r\n"
        "data: {\"datei\":\"eingang\",\"wer\":\"Zoë\"}\n"
        "data: {\"datei\":\"verlauf\"}\r\n"
        "id: 7\r\n"
        "event: update\r\n"
        "data: 1\r\n";
    const std::vector<Ereignis> erwartet = {
        {"aenderung", "{\"datei\":\"projekte\"}"},
        {"tokens", ""},
        {"bruecke", "{\"verbunden\":true}"},
        {"bruecke", "zweites"},
        {"aenderung", "{\"datei\":\"eingang\",\"wer\":\"Zoë\"}"},
        {"aenderung", "{\"datei\":\"verlauf\"}"},
        {"update", "1"},
    };
    // The lines themselves, empty ones included: a "\r\n" cut between two pieces must not
    // become two line ends.
    const std::vector<std::string> zeilen_erwartet = {
        ": hallo", "event: aenderung", "data: {\"datei\":\"projekte\"}", "",
        "event:tokens", "data:", "",
        "event:  bruecke  ", "data: {\"verbunden\":true}", "",
        "data: zweites", "event: aenderung", "data: {\"datei\":\"eingang\",\"wer\":\"Zoë\"}",
        "data: {\"datei\":\"verlauf\"}", "id: 7", "event: update", "data: 1",
    };
    for (size_t groesse = 1; groesse <= strom.size(); ++groesse) {
        Zeilenleser leser;
        std::vector<std::string> zeilen;
        for (size_t i = 0; i < strom.size(); i += groesse) ASSERT_TRUE(leser.fuettere(std::string_view(strom).substr(i, groesse), zeilen));
        EXPECT_EQ(zeilen, zeilen_erwartet) << "Stückgröße " << groesse;
        EXPECT_EQ(leser.zeile, "") << "Stückgröße " << groesse;
    }
    for (size_t groesse = 1; groesse <= strom.size(); ++groesse) {
        bool ok = false;
        auto e = lies_in_stuecken(strom, groesse, &ok);
        EXPECT_TRUE(ok) << "Stückgröße " << groesse;
        EXPECT_EQ(beschreibe(e), beschreibe(erwartet)) << "Stückgröße " << groesse;
    }
}

TEST(Zerleger, Zeilenregeln) {
    struct Fall {
        const char* name;
        std::string strom;
        std::vector<Ereignis> erwartet;
    };
    const Fall faelle[] = {
        {"kein Leerzeichen nach dem Doppelpunkt", "event:x\ndata:1\n", {{"x", "1"}}},
        {"Leerzeichen um Name und Daten", "event:   x \t\ndata:  1  \n", {{"x", "1"}}},
        {"Groß geschriebenes Event wird übergangen", "Event: x\ndata: 1\n", {{"", "1"}}},
        {"Daten vor dem ersten Namen", "data: a\nevent: x\ndata: b\n", {{"", "a"}, {"x", "b"}}},
        {"zwei Datenzeilen sind zwei Ereignisse", "event: x\ndata: a\n\ndata: b\n", {{"x", "a"}, {"x", "b"}}},
        {"Leerzeile setzt den Namen nicht zurück", "event: x\n\n\n\ndata: a\n", {{"x", "a"}}},
        {"unvollständige letzte Zeile zählt nicht", "event: x\ndata: a", {}},
        {"\"data\" ohne Doppelpunkt ist keine Datenzeile", "event: x\ndata\n", {}},
        {"\"event:\" ganz leer leert den Namen", "event: x\nevent:\ndata: a\n", {{"", "a"}}},
    };
    for (auto& f : faelle) {
        for (size_t groesse : {size_t{1}, size_t{3}, f.strom.size()}) {
            EXPECT_EQ(beschreibe(lies_in_stuecken(f.strom, groesse)), beschreibe(f.erwartet))
                << f.name << ", Stückgröße " << groesse;
        }
    }
}

TEST(Zerleger, KaputteZeileBeendetDenStrom) {
    struct Fall {
        const char* name;
        std::string strom;
    };
    const Fall faelle[] = {
        {"kein UTF-8", "event: x\ndata: \xff\xfe\ndata: danach\n"},
        {"abgeschnittenes Zeichen", "data: \xc3\ndata: danach\n"},
        {"überlange Form", "data: \xc0\xaf\ndata: danach\n"},
        {"Ersatzzeichenbereich", "data: \xed\xa0\x80\ndata: danach\n"},
    };
    for (auto& f : faelle) {
        bool ok = true;
        auto e = lies_in_stuecken(f.strom, 2, &ok);
        EXPECT_FALSE(ok) << f.name;
        EXPECT_TRUE(e.empty()) << f.name << ": " << beschreibe(e);
    }
    // Valid multi-byte text passes.
    bool ok = false;
    auto e = lies_in_stuecken("data: Grüße – 日本 \xf0\x9f\x98\x80\n", 1, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].daten, "Grüße – 日本 \xf0\x9f\x98\x80");
}

TEST(Zerleger, EndloseZeileWirdVerworfen) {
    Zerleger z;
    std::vector<Ereignis> aus;
    std::string block(1 << 20, 'a');
    bool ok = true;
    for (int i = 0; i < 17 && ok; ++i) ok = z.fuettere(block, aus);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(z.fuettere("\ndata: x\n", aus));
    EXPECT_TRUE(aus.empty());
}
