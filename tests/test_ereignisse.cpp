// The event-stream line reader: line ends, event names and pieces of any size.
#include <gtest/gtest.h>

#include "ereignisse.h"

using sse::Ereignis;
using sse::Zeilenleser;
using sse::Zerleger;

namespace {

// Cuts the stream into pieces of groesse bytes and feeds them in order to one Zerleger, so
// whatever it holds back between calls is put to use. The last piece may be shorter, since substr
// stops at the end. groesse must be at least 1, or the loop would not advance.
std::vector<Ereignis> lies_in_stuecken(std::string_view strom, size_t groesse, bool* ok = nullptr) {
    Zerleger z;
    std::vector<Ereignis> aus;
    bool gut = true;
    // The call stands to the left of &&, so later pieces are still fed after one has failed, while
    // gut stays false from then on. With the operands swapped the loop would skip those pieces,
    // and no test could see whether a failed stream still yields events.
    for (size_t i = 0; i < strom.size(); i += groesse) gut = z.fuettere(strom.substr(i, groesse), aus) && gut;
    if (ok) *ok = gut;
    return aus;
}

// Turns events into one string such as "[x|1][x|2]". Comparing two of these compares count, order,
// names and data at once, and a mismatch prints as readable text.
std::string beschreibe(const std::vector<Ereignis>& e) {
    std::string s;
    for (auto& x : e) s += "[" + x.name + "|" + x.daten + "]";
    return s;
}

}

// A stream as servers and proxies really send it: every line-end style, a "\r\n" between the
// name and the data of one event, empty lines that must not reset the name, comments.
TEST(Zerleger, JedeStueckelungGibtDieselbenEreignisse) {
    // The stream ends right after "data: 1\r\n", without an empty line. The last event must come
    // out all the same, because a data line counts as soon as its own line has ended.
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
    // Seven data lines give seven events. "zweites" still bears the name "bruecke" from before the
    // empty line, "verlauf" directly after "eingang" is an event of its own and not joined to it,
    // and "id: 7" leaves no trace.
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
    // From single bytes up to the whole stream, so cuts fall between "\r" and "\n" as well as
    // between the two bytes of "ë". The reader is new for each size because it carries an
    // unfinished line from call to call.
    for (size_t groesse = 1; groesse <= strom.size(); ++groesse) {
        Zeilenleser leser;
        std::vector<std::string> zeilen;
        for (size_t i = 0; i < strom.size(); i += groesse) ASSERT_TRUE(leser.fuettere(std::string_view(strom).substr(i, groesse), zeilen));
        EXPECT_EQ(zeilen, zeilen_erwartet) << "Stückgröße " << groesse;
        // zeile holds the line still in progress. With one-byte pieces the last "\n" arrives
        // alone; it must neither add an empty line nor be left behind here.
        EXPECT_EQ(leser.zeile, "") << "Stückgröße " << groesse;
    }
    // The same cuts, now through the event layer. ok must stay true as well: a character split
    // across two pieces is not broken UTF-8.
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
    // An empty expected name means that no usable event line came before the data, or that a bare
    // "event:" cleared it. Field names are matched with their case, and blanks and tabs around a
    // value are dropped. "data: a" without a line end yields nothing, since more of that line
    // could still follow.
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
        // The sizes are written as size_t{1} and size_t{3} because a braced list in a range-for
        // needs a single element type, and size() returns size_t.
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
    // Four ways to break UTF-8: bytes that occur in no character, a lead byte whose second byte is
    // missing at the line end, "/" spelled in two bytes instead of one, and the surrogate U+D800.
    // Each is followed by a good data line that must not get through.
    const Fall faelle[] = {
        {"kein UTF-8", "event: x\ndata: \xff\xfe\ndata: danach\n"},
        {"abgeschnittenes Zeichen", "data: \xc3\ndata: danach\n"},
        {"überlange Form", "data: \xc0\xaf\ndata: danach\n"},
        {"Ersatzzeichenbereich", "data: \xed\xa0\x80\ndata: danach\n"},
    };
    for (auto& f : faelle) {
        bool ok = true;
        // With pieces of two bytes the good line arrives in later calls than the broken one. The
        // empty result therefore shows that the failure lasts beyond the call that found it.
        auto e = lies_in_stuecken(f.strom, 2, &ok);
        EXPECT_FALSE(ok) << f.name;
        EXPECT_TRUE(e.empty()) << f.name << ": " << beschreibe(e);
    }
    // Valid multi-byte text passes.
    bool ok = false;
    // Fed byte by byte, this cuts characters of two, three and four bytes at each inner position.
    // The last four escapes are a single character.
    auto e = lies_in_stuecken("data: Grüße – 日本 \xf0\x9f\x98\x80\n", 1, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].daten, "Grüße – 日本 \xf0\x9f\x98\x80");
}

TEST(Zerleger, EndloseZeileWirdVerworfen) {
    Zerleger z;
    std::vector<Ereignis> aus;
    // One MiB without a line end. Seventeen of them make 17 MiB, and the reader has to refuse
    // somewhere on the way; the test does not pin down the exact limit.
    std::string block(1 << 20, 'a');
    bool ok = true;
    for (int i = 0; i < 17 && ok; ++i) ok = z.fuettere(block, aus);
    EXPECT_FALSE(ok);
    // A line end and a good data line do not revive the reader: it keeps answering false and adds
    // no event.
    EXPECT_FALSE(z.fuettere("\ndata: x\n", aus));
    EXPECT_TRUE(aus.empty());
}

// ---- Events against a canned server ----

#include <thread>

#include <nlohmann/json.hpp>

#include "attrappe.h"
#include "sprache.h"

using nlohmann::json;

namespace {

// A canned server together with the handles that the ereignisse functions work on. Tests make a
// new one for each case, so recorded requests, toasts and data start out empty.
struct Strom {
    Attrappe server;
    ereignisse::Stromgriffe g;
    Strom() {
        // The toasts are compared with German texts, so the language is set before one can be
        // made.
        sprache::setze(Sprache::De);
        ApiKlient api = ApiKlient::neu(server.server.adresse(), "token");
        // The values go in by position, so a change to the order of the members in Stromgriffe has
        // to be followed here. The same number 1 goes to fuer and to Sitzung, and it is the value
        // the tests later find in abgemeldet.wunsch after a logout.
        g = {api, api, BestandHandle::neu(), std::make_shared<ToastListe>(), Abmeldung{}.fuer(1),
             std::make_shared<std::atomic<bool>>(false), GuiKontext{}, Wecker{}, std::make_shared<Sitzung>(1)};
    }
    // Copies the texts and empties the list under one lock, so a toast added by another thread in
    // between cannot get lost. A second call returns just what came since the first.
    std::vector<std::string> toasts() {
        std::lock_guard l(g.toasts->sperre);
        std::vector<std::string> t;
        for (auto& x : g.toasts->liste) t.push_back(x.text);
        g.toasts->liste.clear();
        return t;
    }
    // Runs f on the data inside schreibe, for setting up as well as for checking, as the stream
    // thread may be changing the same data.
    template <class F>
    void mit_daten(F&& f) {
        g.datenbestand.schreibe(f);
    }
};

// Builds the notices in the shape the server answers with, from triples of id, title and text. The
// time is the same for each entry, so it cannot be what marks one as new.
json meldungen(std::initializer_list<std::array<const char*, 3>> liste) {
    // Starting as an array makes an empty list come out as [] and not as null.
    json e = json::array();
    for (auto& m : liste) e.push_back({{"id", m[0]}, {"titel", m[1]}, {"text", m[2]}, {"zeit", "2026-01-01T00:00:00Z"}});
    return {{"daten", {{"eintraege", e}}}};
}

}

TEST(Ereignisse, AenderungLaedtDenAbschnittUndNenntDenAutor) {
    struct Fall {
        const char* name;
        json daten;
        const char* toast;  // nullptr: no toast
    };
    // The section is reloaded in each case; only the toast differs. It needs "extern" to be the
    // boolean true, so the text "true" is not enough. A missing or non-text "wer" and "ich" become
    // "Jemand", an empty one becomes a dash, and an unknown one is shown as it stands.
    const Fall faelle[] = {
        {"Claude extern", {{"datei", "projekte"}, {"extern", true}, {"wer", "claude"}}, "Claude hat projekte.json geändert"},
        {"ich selbst", {{"datei", "projekte"}, {"extern", true}, {"wer", "ich"}}, "Jemand hat projekte.json geändert"},
        {"ohne wer", {{"datei", "projekte"}, {"extern", true}}, "Jemand hat projekte.json geändert"},
        {"wer als Zahl", {{"datei", "projekte"}, {"extern", true}, {"wer", 7}}, "Jemand hat projekte.json geändert"},
        {"wer leer", {{"datei", "projekte"}, {"extern", true}, {"wer", ""}}, "– hat projekte.json geändert"},
        {"unbekannter Agent", {{"datei", "projekte"}, {"extern", true}, {"wer", "rtk"}}, "rtk hat projekte.json geändert"},
        {"nicht extern", {{"datei", "projekte"}, {"extern", false}, {"wer", "claude"}}, nullptr},
        {"extern fehlt", {{"datei", "projekte"}, {"wer", "claude"}}, nullptr},
        {"extern als Text", {{"datei", "projekte"}, {"extern", "true"}, {"wer", "claude"}}, nullptr},
    };
    for (auto& f : faelle) {
        Strom s;
        s.server.setze("/api/daten/projekte", http(200, R"({"daten":{"projekte":[{"id":"p1","name":"Neu"}]}})"));
        EXPECT_TRUE(ereignisse::behandle({"aenderung", f.daten.dump()}, s.g)) << f.name;
        EXPECT_EQ(s.server.gefragt(), std::vector<std::string>{"/api/daten/projekte"}) << f.name;
        // ASSERT_EQ leaves only the lambda when it fails, which is enough to keep projekte[0] from
        // being read in an empty list.
        s.mit_daten([&](Datenbestand& d) {
            ASSERT_EQ(d.projekte.size(), 1u) << f.name;
            EXPECT_EQ(d.projekte[0].name, "Neu") << f.name;
        });
        // Taken once and kept, because toasts() empties the list.
        auto t = s.toasts();
        if (f.toast) EXPECT_EQ(t, std::vector<std::string>{f.toast}) << f.name;
        else EXPECT_TRUE(t.empty()) << f.name << ": " << (t.empty() ? "" : t[0]);
    }
}

// The section name becomes part of the request path, so anything but an exact known name must end
// before a request is made. Otherwise "../alles" or "projekte?x=1" would reach other addresses.
TEST(Ereignisse, NurBekannteAbschnitteWerdenGeladen) {
    struct Fall {
        const char* name;
        std::string daten;
        std::vector<std::string> pfade;
        // The return value of behandle. In these cases it is true exactly where a section was
        // loaded.
        bool neu_zeichnen;
    };
    const Fall faelle[] = {
        {"Zwischenablage lädt, meldet aber nie", R"({"datei":"zwischenablage","extern":true,"wer":"claude"})",
         {"/api/daten/zwischenablage"}, true},
        {"Pfad statt Abschnitt", R"({"datei":"../alles","extern":true})", {}, false},
        {"Abfrage angehängt", R"({"datei":"projekte?x=1"})", {}, false},
        {"kein Abschnitt", R"({"datei":"tokens"})", {}, false},
        {"anders geschrieben", R"({"datei":"Projekte"})", {}, false},
        {"leer", R"({"datei":""})", {}, false},
        {"datei keine Zeichenkette", R"({"datei":3})", {}, false},
        {"kein Objekt", R"(["projekte"])", {}, false},
        {"kein JSON", "projekte", {}, false},
    };
    for (auto& f : faelle) {
        Strom s;
        s.server.setze("/api/daten/zwischenablage", http(200, R"({"daten":{"eintraege":[]}})"));
        EXPECT_EQ(ereignisse::behandle({"aenderung", f.daten}, s.g), f.neu_zeichnen) << f.name;
        EXPECT_EQ(s.server.gefragt(), f.pfade) << f.name;
        EXPECT_TRUE(s.toasts().empty()) << f.name;
    }
}

TEST(Ereignisse, NeueMeldungWirdGezeigt) {
    struct Fall {
        const char* name;
        json vorher, nachher;
        std::vector<std::string> toasts;
    };
    const Fall faelle[] = {
        {"neue letzte Meldung", meldungen({{"m1", "Alt", "x"}}), meldungen({{"m1", "Alt", "x"}, {"m2", "Backup", "fertig"}}),
         {"Backup: fertig"}},
        {"ohne Text nur der Titel", meldungen({{"m1", "Alt", "x"}}), meldungen({{"m1", "Alt", "x"}, {"m2", "Backup", ""}}),
         {"Backup"}},
        {"keine neue", meldungen({{"m1", "Alt", "x"}}), meldungen({{"m1", "Alt", "x"}}), {}},
        {"vorher leer", meldungen({}), meldungen({{"m1", "Erste", "da"}}), {"Erste: da"}},
        {"nachher leer", meldungen({{"m1", "Alt", "x"}}), meldungen({}), {}},
    };
    for (auto& f : faelle) {
        Strom s;
        // The old notices have to be stored before the event, since the last entry after the
        // reload is compared with the one held until then.
        s.mit_daten([&](Datenbestand& d) { d.setze_abschnitt("meldungen", f.vorher); });
        s.server.setze("/api/daten/meldungen", http(200, f.nachher.dump()));
        // "extern" plays no part for notices: no change toast follows.
        EXPECT_TRUE(ereignisse::behandle({"aenderung", R"({"datei":"meldungen","extern":true,"wer":"claude"})"}, s.g));
        EXPECT_EQ(s.toasts(), f.toasts) << f.name;
    }
}

// One Strom serves the whole test, so data and the list of requests carry over from step to step
// and the order matters.
TEST(Ereignisse, BrueckeTokensUpdateAbgemeldet) {
    Strom s;
    ereignisse::behandle({"bruecke", R"(  {"verbunden":true}  )"}, s.g);
    s.mit_daten([](Datenbestand& d) { EXPECT_EQ(d.bruecke, json({{"verbunden", true}})); });
    // Text that is not JSON clears the stored state instead of leaving the previous one in place.
    ereignisse::behandle({"bruecke", "verbunden"}, s.g);
    s.mit_daten([](Datenbestand& d) { EXPECT_FALSE(d.bruecke.has_value()); });
    ereignisse::behandle({"bruecke", "{} x"}, s.g);
    s.mit_daten([](Datenbestand& d) { EXPECT_FALSE(d.bruecke.has_value()) << "text after the value"; });

    // Token data never loaded: nothing. Loaded: a reload, without the guard.
    ereignisse::behandle({"tokens", ""}, s.g);
    EXPECT_TRUE(s.server.gefragt().empty());
    s.server.setze("/api/tokens", http(200, R"({"zeilen":[1]})"));
    // An empty object is enough to count as loaded token data.
    s.mit_daten([](Datenbestand& d) { d.tokens = json::object(); });
    ereignisse::behandle({"tokens", ""}, s.g);
    // The request may arrive after behandle has returned, so this polls for up to 200 times 10 ms,
    // two seconds, and stops at the first request.
    for (int i = 0; i < 200 && s.server.gefragt().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(s.server.gefragt(), std::vector<std::string>{"/api/tokens"});

    uint64_t gesehen = 0;
    ereignisse::behandle({"update", ""}, s.g);
    // A wait of zero only asks whether the wake-up has already happened.
    EXPECT_TRUE(s.g.update_wecker.warte(gesehen, std::chrono::milliseconds(0)));

    EXPECT_EQ(s.g.abgemeldet.wunsch->load(), 0u);
    ereignisse::behandle({"abgemeldet", "{}"}, s.g);
    EXPECT_EQ(s.g.abgemeldet.wunsch->load(), 1u);
    // An unknown event name is no error and still returns true.
    EXPECT_TRUE(ereignisse::behandle({"unbekannt", "x"}, s.g));
}

TEST(Ereignisse, NachDemAbmeldenHandeltNichtsMehr) {
    Strom s;
    // The server has an answer ready, so the empty request list below comes from the ended session
    // and not from a missing route.
    s.server.setze("/api/daten/projekte", http(200, R"({"daten":{"projekte":[]}})"));
    s.g.sitzung->beende();
    EXPECT_FALSE(ereignisse::behandle({"aenderung", R"({"datei":"projekte","extern":true})"}, s.g));
    EXPECT_FALSE(ereignisse::behandle({"abgemeldet", "{}"}, s.g));
    EXPECT_TRUE(s.server.gefragt().empty());
    EXPECT_EQ(s.g.abgemeldet.wunsch->load(), 0u);
}

namespace {

// Polls every 10 ms until the condition holds or the time is up. The steady clock keeps changes of
// the system time out of it.
template <class F>
bool warte_bis(F&& bedingung, std::chrono::milliseconds frist = std::chrono::seconds(10)) {
    auto ende = std::chrono::steady_clock::now() + frist;
    while (std::chrono::steady_clock::now() < ende) {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, so a condition that came true during the final sleep still counts.
    return bedingung();
}

// There is no Content-Length, so the body lasts until the server closes the connection, which is
// how these tests end a stream.
const std::string SSE_KOPF = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";

}

TEST(Ereignisstrom, AbgewiesenesTokenMeldetNurDieseSitzungAb) {
    Strom s;
    s.server.setze("/api/events", http(401, R"({"fehler":"Nicht angemeldet"})"));
    // lies_ereignisse stays in its loop until the session ends, hence the thread. It uses s by
    // reference, so it has to be ended and joined before s goes away.
    std::thread t([&] { ereignisse::lies_ereignisse(s.g); });
    // EXPECT and not ASSERT: an early return would destroy a thread that is still joinable, and
    // that terminates the whole program.
    EXPECT_TRUE(warte_bis([&] { return s.g.abgemeldet.wunsch->load() == 1; }));
    // Well within the 33 seconds: no second attempt yet, and a 401 is no unreachable server.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(s.server.gefragt().size(), 1u);
    s.mit_daten([](Datenbestand& d) { EXPECT_FALSE(d.server_getrennt); });
    auto vorher = std::chrono::steady_clock::now();
    s.g.sitzung->beende();
    t.join();
    EXPECT_LT(std::chrono::steady_clock::now() - vorher, std::chrono::seconds(1)) << "the logout ends the stream";
}

TEST(Ereignisstrom, NachEinerUnterbrechungWirdAllesNeuGeladen) {
    Strom s;
    s.server.setze("/api/events", SSE_KOPF + "event: aenderung\ndata: {\"datei\":\"eingang\"}\n");
    s.server.setze("/api/alles", http(200, R"({"eingang":{"daten":{"eintraege":[{"id":"e1"}]}},"konfig":{"module":{}}})"));
    s.server.setze("/api/bruecke", http(200, "{}"));
    s.server.setze("/api/daten/eingang", http(200, R"({"daten":{"eintraege":[{"id":"e1"},{"id":"e2"}]}})"));
    // Set beforehand, so that finding it false at the end shows the new connection cleared it.
    s.mit_daten([](Datenbestand& d) { d.server_getrennt = true; });
    std::thread t([&] { ereignisse::lies_ereignisse(s.g); });
    EXPECT_TRUE(warte_bis([&] { return s.server.gefragt().size() >= 4; }));
    uint64_t gesehen = 0;
    EXPECT_TRUE(s.g.update_wecker.warte(gesehen, std::chrono::milliseconds(0))) << "the update check is woken";
    s.g.sitzung->beende();
    t.join();
    auto pfade = s.server.gefragt();
    ASSERT_GE(pfade.size(), 4u);
    // Only the first four requests are compared, because the stream closes after its one event and
    // the reader may already have connected again.
    EXPECT_EQ(std::vector<std::string>(pfade.begin(), pfade.begin() + 4),
              (std::vector<std::string>{"/api/events", "/api/alles", "/api/bruecke", "/api/daten/eingang"}));
    s.mit_daten([](Datenbestand& d) {
        EXPECT_FALSE(d.server_getrennt);
        EXPECT_TRUE(d.geladen);
        // The full load brings one entry and the reload for the event brings two. Two at the end
        // means the event was handled after the full load and not overwritten by it.
        EXPECT_EQ(d.eingang.size(), 2u);
    });
}

TEST(Ereignisstrom, VerbindungsfehlerUndStromende) {
    struct Fall {
        const char* name;
        std::optional<std::string> antwort;  // none: nothing listens
        bool getrennt;
    };
    const Fall faelle[] = {
        {"niemand hört zu", std::nullopt, true},
        {"Serverfehler", http(502, "Bad Gateway", "text/plain"), true},
        {"Strom endet nach dem Verbinden", SSE_KOPF + ": hallo\n\n", false},
    };
    for (auto& f : faelle) {
        Strom s;
        if (f.antwort) s.server.setze("/api/events", *f.antwort);
        else s.g.api = ApiKlient::neu("http://127.0.0.1:9", "token");
        std::thread t([&] { ereignisse::lies_ereignisse(s.g); });
        bool getrennt = false;
        // The result is ignored on purpose: where no disconnect is expected, running out the 1.5
        // seconds is the good outcome. getrennt keeps the last state seen.
        warte_bis([&] {
            s.mit_daten([&](Datenbestand& d) { getrennt = d.server_getrennt; });
            return getrennt;
        }, std::chrono::milliseconds(1500));
        s.g.sitzung->beende();
        t.join();
        EXPECT_EQ(getrennt, f.getrennt) << f.name;
        // Unlike a 401, a failed connection or a 502 must not log the session out.
        EXPECT_EQ(s.g.abgemeldet.wunsch->load(), 0u) << f.name;
    }
}
