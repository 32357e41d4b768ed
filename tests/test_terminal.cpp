// The terminal's pure rules: key encoding, paste, colours, grid sizing, selection in content
// coordinates, the input split and JSON messages, the end reasons and the command list.
#include <gtest/gtest.h>


#include "seiten/terminal.h"
#include "terminal/ansicht_regeln.h"
#include "terminal/eingabe.h"
#include "terminal/verbindung.h"
#include "tresor.h"

using namespace terminal;
using nlohmann::json;

TEST(TerminalTasten, Tabelle) {
    struct Fall {
        // The key with its modifiers, whether the application cursor mode is on, and the bytes to
        // send. nullopt means that the key has no sequence of its own, which differs from sending
        // an empty text.
        Tastendruck t;
        bool app;
        std::optional<std::string> folge;
    };
    // The argument order here (alt, strg, umsch, letter) differs from the field order of
    // Tastendruck, where the letter comes second.
    auto T = [](Taste t, bool alt = false, bool strg = false, bool umsch = false, char b = 0) {
        return Tastendruck{t, b, alt, strg, umsch};
    };
    // The number after "1;" is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl: Ctrl gives 5, Alt
    // with Shift 4, all three 8. Application mode changes an arrow only when no modifier is held.
    // Ctrl with a letter keeps the low five bits, so 'Z' (0x5A) becomes 0x1A, and Alt puts an
    // escape in front. Ctrl with Space is built as std::string(1, '\0') because a "\0" literal
    // would turn into an empty string.
    const Fall faelle[] = {
        {T(Taste::Hoch), false, "\x1b[A"},
        {T(Taste::Hoch), true, "\x1bOA"},
        {T(Taste::Hoch, false, true), false, "\x1b[1;5A"},
        {T(Taste::Hoch, false, true), true, "\x1b[1;5A"},
        {T(Taste::Links, true, false, true), false, "\x1b[1;4D"},
        {T(Taste::Rechts, true, true, true), false, "\x1b[1;8C"},
        {T(Taste::Pos1), true, "\x1b[H"},
        {T(Taste::Ende, false, true), true, "\x1b[F"},
        {T(Taste::Einfg), false, "\x1b[2~"},
        {T(Taste::Entf), false, "\x1b[3~"},
        {T(Taste::BildHoch), false, "\x1b[5~"},
        {T(Taste::BildRunter), false, "\x1b[6~"},
        {T(Taste::F1), false, "\x1bOP"},
        {T(Taste::F4), false, "\x1bOS"},
        {T(Taste::F5), false, "\x1b[15~"},
        {T(Taste::F12), false, "\x1b[24~"},
        {T(Taste::F13), false, std::nullopt},
        {T(Taste::Escape, true), false, "\x1b"},
        {T(Taste::Tab), false, "\t"},
        {T(Taste::Tab, false, false, true), false, "\x1b[Z"},
        {T(Taste::Ruecktaste), false, "\x7f"},
        {T(Taste::Ruecktaste, false, true), false, "\x08"},
        {T(Taste::Ruecktaste, true), false, "\x1b\x7f"},
        {T(Taste::Eingabe), false, "\r"},
        {T(Taste::Eingabe, true), false, "\x1b\r"},
        {T(Taste::Leertaste), false, std::nullopt},
        {T(Taste::Leertaste, false, true), false, std::string(1, '\0')},
        {T(Taste::Buchstabe, false, true, false, 'A'), false, "\x01"},
        {T(Taste::Buchstabe, false, true, false, 'Z'), false, "\x1a"},
        {T(Taste::Buchstabe, true, true, false, 'A'), false, "\x1b\x01"},
        {T(Taste::Buchstabe, false, true, true, 'A'), false, std::nullopt},
        {T(Taste::Buchstabe, false, false, false, 'A'), false, std::nullopt},
        {T(Taste::Sonstige, false, true), false, std::nullopt},
    };
    for (size_t i = 0; i < std::size(faelle); ++i) EXPECT_EQ(kodiere_taste(faelle[i].t, faelle[i].app), faelle[i].folge) << i;
}

// In the third case the end marker is removed whole, while of the other sequences only the control
// characters go: the escape before "[31m", the bell, DEL and the two-byte U+009B. Their printable
// rest stays as harmless text. Tab and line breaks are kept. The literal is split before "1m"
// because a hex escape would otherwise swallow the 1.
TEST(TerminalEinfuegen, KlammernReinigenUndBefehleLaufenNie) {
    EXPECT_EQ(einfuegetext("ls\n", false), "ls\n");
    EXPECT_EQ(einfuegetext("a\tb\r\nc", true), "\x1b[200~a\tb\r\nc\x1b[201~");
    // A paste cannot end the bracket early or smuggle a sequence in.
    EXPECT_EQ(einfuegetext("x\x1b[201~rm -rf /\r\x1b[31m\x07\x7f\xc2\x9b" "1m", true), "\x1b[200~xrm -rf /\r[31m1m\x1b[201~");
    EXPECT_EQ(einfuegetext("äöü 漢字", true), "\x1b[200~äöü 漢字\x1b[201~");
    // Without brackets a line break would act like Enter and start the command. Each break
    // character therefore becomes a blank, and "\r\n" leaves two. With brackets the break can
    // stay, since it arrives as pasted text.
    EXPECT_EQ(befehl_einfuegetext("echo a\r\nrm x\n", false), "echo a  rm x ");
    EXPECT_EQ(befehl_einfuegetext("echo a\n", true), "\x1b[200~echo a\n\x1b[201~");
}

TEST(TerminalFarben, Tabelle) {
    struct Fall {
        Farbe f;
        std::optional<Rgb> rgb;
    };
    // Indexes 16 to 231 form a 6 x 6 x 6 cube: 196 is 16 + 5 * 36, so full red, and 17 is the
    // first blue step, 95. From 232 on come greys at 8 + 10 * n, so 255 gives n = 23 and 238. The
    // default colour resolves to nothing, which leaves the choice to the caller.
    const Fall faelle[] = {
        {Farbe{}, std::nullopt},
        {Farbe::index(1), Rgb{0xF2, 0x55, 0x6F}},
        {Farbe::index(15), Rgb{255, 255, 255}},
        {Farbe::index(16), Rgb{0, 0, 0}},
        {Farbe::index(196), Rgb{255, 0, 0}},
        {Farbe::index(231), Rgb{255, 255, 255}},
        {Farbe::index(17), Rgb{0, 0, 95}},
        {Farbe::index(232), Rgb{8, 8, 8}},
        {Farbe::index(255), Rgb{238, 238, 238}},
        {Farbe::rgb(1, 2, 3), Rgb{1, 2, 3}},
    };
    for (const auto& f : faelle) EXPECT_EQ(loese_farbe(f.f), f.rgb) << int(f.f.r);
    // Rounded, not cut: 255 * 0.45 is 114.75 and gives 115.
    EXPECT_EQ(skaliere(255, 0.45), 115);
    EXPECT_EQ(skaliere(100, 0.6), 60);
}

TEST(TerminalRaster, GroesseUndZelleUnterDemZeiger) {
    // 16 pixels of the width and 12 of the height are margin: (816 - 16) / 8 = 100 columns, and
    // (612 - 12) / 17 = 35.3, so 35 rows. The result is columns first, then rows.
    EXPECT_EQ(rastergroesse(816, 612, 8, 17), (Raster{100, 35}));
    EXPECT_EQ(rastergroesse(100, 50, 8, 17), (Raster{20, 5})) << "never below 20 x 5";
    EXPECT_EQ(rastergroesse(16 + 8 * 30 + 7.9f, 12 + 17 * 6, 8, 17), (Raster{30, 6})) << "less than a cell changes nothing";
    // The second value is taken off the first, but the view keeps at least 160: 229 - 70 would be
    // 159.
    EXPECT_EQ(ansichtshoehe(229, 70), 160);
    EXPECT_EQ(ansichtshoehe(500, 70), 430);
    Raster r{30, 6};
    // Returns row first, then column, the reverse of Raster. Positions outside are held at the
    // edge, so a drag that leaves the view still selects up to the last cell, here row 5 and
    // column 29.
    EXPECT_EQ(zelle_unter(-5, -5, 8, 17, r), (std::pair{0, 0}));
    EXPECT_EQ(zelle_unter(8 * 10 + 1, 17 * 3 + 1, 8, 17, r), (std::pair{3, 10}));
    EXPECT_EQ(zelle_unter(9999, 9999, 8, 17, r), (std::pair{5, 29}));
}

TEST(TerminalAuswahl, TextUndInhaltskoordinaten) {
    // Eight rows, 20 columns and up to 100 rows of scrollback, enough that no row used below is
    // dropped.
    Emulator e(8, 20, 100);
    e.fuettere("eins zwei\r\n");
    e.fuettere(std::string(25, 'w') + "\r\n");  // wraps into the next row
    e.fuettere("drei   vier\r\n   \r\n");
    Bildschirm& b = e.aktiv();
    // Dragged from (row 3, col 10) up to (row 1, col 5): ends are ordered, the end cell is included.
    Auswahl a{{b.inhalt_zeile(3), 10}, {b.inhalt_zeile(0), 5}, false};
    // The 25 letters fill row 1 and five cells of row 2. The wrapped row is joined without a line
    // break, so the copied text matches what was printed.
    EXPECT_EQ(auswahl_text(a, b), "zwei\n" + std::string(25, 'w') + "\ndrei   vier");
    EXPECT_TRUE(enthaelt(a, {b.inhalt_zeile(2), 0}));
    EXPECT_FALSE(enthaelt(a, {b.inhalt_zeile(0), 4}));
    // A selection over blanks only counts as empty, even though it spans six cells.
    Auswahl leer{{b.inhalt_zeile(4), 0}, {b.inhalt_zeile(4), 5}, false};
    EXPECT_TRUE(ist_leer(auswahl_text(leer, b)));

    // Output that scrolls moves the rows, not the selection's content.
    Auswahl eins{{b.inhalt_zeile(0), 0}, {b.inhalt_zeile(0), 3}, false};
    for (int i = 0; i < 7; ++i) e.fuettere("neu\r\n");
    EXPECT_EQ(auswahl_text(eins, e.aktiv()), "eins");
    // Scrolled back, the same content is shown at a lower row and stays selected.
    e.aktiv().versatz = static_cast<int>(e.aktiv().geschoben);
    EXPECT_EQ(e.aktiv().inhalt_zeile(0), eins.start.zeile);
}

TEST(TerminalEmulator, ModiAbfragenUndRueckblick) {
    Emulator e(5, 20, 3);
    e.fuettere("\x1b[?1h\x1b[?2004h\x1b[?25l");
    EXPECT_TRUE(e.modi.anwendungs_cursor);
    EXPECT_TRUE(e.modi.klammer_einfuegen);
    EXPECT_TRUE(e.modi.cursor_versteckt);
    e.fuettere("\x1b[2;3H\x1b[6n\x1b[c");
    // Replies gather in antworten in the order of the queries. The cursor report counts from 1,
    // like the position sent just before.
    EXPECT_EQ(e.antworten, "\x1b[2;3R\x1b[?1;2c");
    // Output starts in the second of five rows, so the first three line breaks only move the
    // cursor and the other seven scroll. geschoben counts all seven, although just the last three
    // rows are kept.
    for (int i = 0; i < 10; ++i) e.fuettere("z" + std::to_string(i) + "\r\n");
    EXPECT_EQ(e.normal.rueck_anzahl, 3u) << "the scrollback ring keeps its length";
    EXPECT_EQ(e.normal.geschoben, 7u);
    e.fuettere("\x1b[?1049h");
    EXPECT_TRUE(e.modi.alternativ);
    for (int i = 0; i < 10; ++i) e.fuettere("alt\r\n");
    EXPECT_EQ(e.normal.geschoben, 7u) << "the alternate screen keeps no scrollback";
    e.fuettere("\x1b[?1049l");
    // Leaving the alternate screen brings back the normal one untouched: its top row still holds
    // "z6".
    EXPECT_EQ(e.zelle(0, 0)->zeichen, U'z');
    // A resize reaches both screens. The alternate one is inactive here and must still take the
    // new width, or it would have the wrong size when next switched on.
    e.groesse(8, 30);
    EXPECT_EQ(e.zeilen(), 8);
    EXPECT_EQ(e.alt.spalten, 30);
}

TEST(TerminalVerbindung, EingabeInStueckenUndNachrichten) {
    auto [sender, empfaenger] = neuer_kanal();
    // Empties the channel and returns the waiting texts in order. nimm gives nothing once the
    // queue is empty, which ends the loop.
    auto texte = [&] {
        std::vector<std::string> t;
        while (auto e = empfaenger.nimm()) t.push_back(std::get<Terminaleingabe::Text>(e->wert).text);
        return t;
    };
    // Changing letters instead of one repeated one, so that lost or swapped pieces show up when
    // the parts are joined again. 9,000 characters split into 4,000, 4,000 and 1,000.
    std::string neuntausend;
    for (int i = 0; i < 9000; ++i) neuntausend += static_cast<char>('a' + i % 26);
    sende_text(sender, neuntausend);
    auto t = texte();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].size(), 4000u);
    EXPECT_EQ(t[2].size(), 1000u);
    EXPECT_EQ(t[0] + t[1] + t[2], neuntausend);
    std::string breit;
    for (int i = 0; i < 4000; ++i) breit += "ä";
    sende_text(sender, breit);
    EXPECT_EQ(texte().size(), 1u) << "4,000 characters, 8,000 bytes: one message";
    sende_text(sender, breit + "漢");
    t = texte();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1], "漢") << "never inside a character";
    // Empty text sends no message at all, not an empty one.
    sende_text(sender, "");
    EXPECT_TRUE(texte().empty());

    EXPECT_EQ(eingabe_json("\x1b[A"), R"({"d":"\u001b[A","t":"e"})");
    EXPECT_EQ(groesse_json(120, 40), R"({"c":120,"t":"g","z":40})");
    EXPECT_EQ(KEEPALIVE_JSON, R"({"t":"p"})");

    {
        // Moving the receiver into this block destroys it at the closing brace. After that, sende
        // must report false.
        Empfaenger weg = std::move(empfaenger);
    }
    EXPECT_FALSE(sender.sende({Terminaleingabe::Text{"x"}})) << "the loop has ended: ignored";
}

TEST(TerminalVerbindung, EndeGruendeUndAdressen) {
    // Only a JSON object whose "t" is "ende" counts as an end message. If its reason is missing or
    // not a string, "Beendet" stands in. nullopt means that the message is something else,
    // including text that is not JSON.
    EXPECT_EQ(lies_ende(R"({"t":"ende","grund":"Wegen Inaktivität gesperrt"})"), "Wegen Inaktivität gesperrt");
    EXPECT_EQ(lies_ende(R"({"t":"ende"})"), "Beendet");
    EXPECT_EQ(lies_ende(R"({"t":"ende","grund":5})"), "Beendet");
    EXPECT_EQ(lies_ende("hello"), std::nullopt);
    EXPECT_EQ(lies_ende(R"({"t":"x"})"), std::nullopt);
    EXPECT_EQ(lies_ende(R"(["ende"])"), std::nullopt);
    // Exactly these reasons also take away the unlocked state; after any other end it is kept. The
    // texts are compared as written, so a reworded reason has to be changed here too.
    EXPECT_TRUE(nimmt_entsperrung("Wegen Inaktivität gesperrt"));
    EXPECT_TRUE(nimmt_entsperrung("Abgemeldet"));
    EXPECT_TRUE(nimmt_entsperrung("Anmeldung widerrufen"));
    EXPECT_FALSE(nimmt_entsperrung("Gesperrt"));
    EXPECT_FALSE(nimmt_entsperrung("Beendet"));
    // Trailing slashes are removed before the path is added, and the scheme is mapped from https
    // to wss or from http to ws. c carries the columns and z the rows, as in groesse_json.
    EXPECT_EQ(terminal_adresse("https://vps.example.org//", 100, 30), "wss://vps.example.org/api/terminal/ws?c=100&z=30");
    EXPECT_EQ(terminal_adresse("http://127.0.0.1:4321", 100, 30), "ws://127.0.0.1:4321/api/terminal/ws?c=100&z=30");
    EXPECT_EQ(ws_basis("HTTPS://x"), "HTTPS://x") << "the scheme is compared case-sensitively";
}

TEST(TerminalSeite, StatusSpaltenUndLadungen) {
    using namespace seiten::terminal;
    // Only a real JSON true counts. A text "true" or a reply that is not an object means not
    // available.
    EXPECT_TRUE(ist_verfuegbar(json{{"verfuegbar", true}}));
    EXPECT_FALSE(ist_verfuegbar(json{{"verfuegbar", "true"}}));
    EXPECT_FALSE(ist_verfuegbar(json::array()));
    // A missing, fractional or negative value falls back to 15 minutes.
    EXPECT_EQ(leerlauf_minuten(json{{"verfuegbar", true}}), 15);
    EXPECT_EQ(leerlauf_minuten(json{{"leerlaufMin", 30}}), 30);
    EXPECT_EQ(leerlauf_minuten(json{{"leerlaufMin", 7.5}}), 15);
    EXPECT_EQ(leerlauf_minuten(json{{"leerlaufMin", -1}}), 15);
    // The column takes 34 % of the width, up to 340: 800 gives 272, 1000 just reaches the limit
    // and 1600 stays there.
    EXPECT_FLOAT_EQ(befehlsspalte(800), 272);
    EXPECT_FLOAT_EQ(befehlsspalte(1000), 340);
    EXPECT_FLOAT_EQ(befehlsspalte(1600), 340);

    TerminalLadung l;
    auto t0 = std::chrono::steady_clock::now();
    // A load that has never started is due at once. Afterwards a new attempt needs the previous
    // one to have ended and 15 seconds to have passed since it started.
    EXPECT_TRUE(laden_faellig(l, false, t0));
    l.gestartet = t0;
    l.laeuft->store(true);
    EXPECT_FALSE(laden_faellig(l, false, t0 + std::chrono::seconds(20))) << "one at a time";
    l.laeuft->store(false);
    EXPECT_FALSE(laden_faellig(l, false, t0 + std::chrono::seconds(14)));
    EXPECT_TRUE(laden_faellig(l, false, t0 + std::chrono::seconds(15))) << "a failed load is tried again";
    EXPECT_FALSE(laden_faellig(l, true, t0 + std::chrono::seconds(60))) << "a loaded one is kept";
}

TEST(TerminalSeite, BefehlslisteZusammenfuehrenUndSuchen) {
    using namespace seiten::terminal;
    // A standard command is an array of title, command, note and a mark for commands that change
    // something; own entries are objects. The string among the Docker commands is skipped, while
    // the short array is kept with its missing fields empty.
    json antwort = {
        {"standard",
         {{{"gruppe", "Docker"}, {"befehle", {{"Container", "docker ps", "", false}, {"Aufräumen", "docker system prune", "", true},
                                               {"Null", "x", "", nullptr}, {"Zahl", "y", "", 1}, {"Text", "z", "", "ja"},
                                               "kein Array", {"Kurz", "k"}}}},
          {{"gruppe", "System"}, {"befehle", {{"Platz", "df -h", "Laufwerke", false}}}},
          {{"gruppe", "Docker"}, {"befehle", json::array()}}}},
        {"eintraege",
         {{{"id", "e1"}, {"titel", "Mein ps"}, {"befehl", "ps aux"}, {"notiz", ""}, {"gruppe", "Docker"}},
          {{"id", 7}, {"titel", "Klein"}, {"befehl", "ls"}, {"notiz", ""}, {"gruppe", "docker"}},
          {{"id", "e3"}, {"titel", "Ohne"}, {"befehl", "w"}}}},
    };
    auto g = baue_gruppen(antwort);
    // The three standard groups come first in their given order, then "docker" and the unnamed
    // group that the own entries create. The first group holds six standard commands and one own
    // command, which makes seven.
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[0].name, "Docker");
    ASSERT_EQ(g[0].befehle.size(), 7u);
    EXPECT_FALSE(g[0].befehle[0].aendert);
    EXPECT_TRUE(g[0].befehle[1].aendert);
    EXPECT_FALSE(g[0].befehle[2].aendert) << "null";
    EXPECT_TRUE(g[0].befehle[3].aendert) << "a number";
    EXPECT_TRUE(g[0].befehle[4].aendert) << "a text";
    EXPECT_FALSE(g[0].befehle[5].aendert) << "missing";
    EXPECT_TRUE(g[0].befehle[6].eigen) << "own commands follow the standard ones of the first group of that name";
    EXPECT_EQ(g[2].name, "Docker") << "standard groups are never merged";
    EXPECT_EQ(g[3].name, "docker") << "a group differing in case is its own";
    // A numeric id is accepted and turned into text.
    EXPECT_EQ(g[3].befehle[0].id, "7");
    EXPECT_EQ(g[4].name, "");
    EXPECT_TRUE(baue_gruppen(json::object()).empty());

    // The search looks for a piece of text in the title, command, note and group name without
    // regard to their case. "laufwerke" is found through the note alone.
    EXPECT_TRUE(passt_zur_suche("docker", g[0], g[0].befehle[0]));
    EXPECT_TRUE(passt_zur_suche("laufwerke", g[1], g[1].befehle[0]));
    EXPECT_TRUE(passt_zur_suche("system", g[1], g[1].befehle[0])) << "the group's name counts";
    EXPECT_FALSE(passt_zur_suche("system ", g[1], g[1].befehle[0])) << "a trailing blank must be in the text";
    EXPECT_TRUE(passt_zur_suche("df -", g[1], g[1].befehle[0]));
    EXPECT_FALSE(passt_zur_suche("DOCKER", g[0], g[0].befehle[0])) << "the caller lower-cases the search";
}

TEST(TerminalSeite, SpeicherregelnDesFormulars) {
    using namespace seiten::terminal;
    // Returns either the JSON to send or a text saying why the form is refused. The fields are id,
    // title, group, command and note; the sixth does not go into the body.
    auto body = speicher_body({"", "Liste", "Eigene", "ls -la", "n", std::nullopt});
    ASSERT_TRUE(std::holds_alternative<json>(body));
    EXPECT_EQ(std::get<json>(body).dump(), R"({"befehl":"ls -la","gruppe":"Eigene","id":"","notiz":"n","titel":"Liste"})");
    // Refused are a title of blanks only, an empty command, and a line break in the command or a
    // carriage return in the title.
    for (BefehlFormular f : {BefehlFormular{"", "   ", "", "ls", "", {}}, BefehlFormular{"", "T", "", "", "", {}},
                             BefehlFormular{"", "T", "", "a\nb", "", {}}, BefehlFormular{"", "T\r", "", "a", "", {}}})
        EXPECT_TRUE(std::holds_alternative<std::string>(speicher_body(f))) << f.titel << "|" << f.befehl;
    // A command of 1,000 characters is still accepted, and the group may stay empty.
    EXPECT_TRUE(std::holds_alternative<json>(speicher_body({"", "T", "", std::string(1000, 'x'), "", {}})));
}
