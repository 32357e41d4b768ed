/*
 * Draws interface building blocks in a test ImGui context and checks what a user would get: drawn
 * text, colours, item sizes and the effect of clicks. Most widget tests wrap the drawing in a
 * lambda that captures its state by reference. ImguiProbe runs it for a plain frame or for a
 * click, so positions recorded in one frame aim the click of the next. Language, colour design and
 * the user's own name are shared across the process, so tests that change them also set them back.
 * The address tests at the end put a fake opener script on PATH and read back the arguments it
 * received.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bausteine.h"
#include "hilfen.h"
#include "bildtext.h"
#include "sprache.h"

namespace fs = std::filesystem;
using bausteine::Bestaetigungsklick;

namespace {

// Switches the UI language for one test.
struct InSprache {
    // Filled by its default initialiser before the constructor body runs, so it holds the language
    // that was active before the switch. The object needs a name: a temporary would restore the
    // old language at the end of its own statement.
    Sprache vorher = sprache::aktuell();
    explicit InSprache(Sprache s) { sprache::setze(s); }
    ~InSprache() { sprache::setze(vorher); }
};

// An empty `teil` is found in every text, so such a check would prove nothing.
bool enthaelt(const std::string& text, std::string_view teil) {
    return text.find(teil) != std::string::npos;
}

// The drawn text has no blanks; neither must the texts looked for.
std::string ohne_blank(std::string t) {
    // Removes the plain space character only; tabs and line breaks stay.
    std::erase(t, ' ');
    return t;
}

}

// ---- Two-step confirmation ----

TEST(Bestaetigung, SchrittJeKlick) {
    using K = Bestaetigungsklick;
    // One row of the table: which key is armed before, what was clicked on row "a", which key is
    // armed afterwards, and whether this step confirms.
    struct Fall {
        const char* name;
        std::optional<std::string> vorher;
        K klick;
        std::optional<std::string> nachher;
        bool bestaetigt;
    };
    // Each case is played for row "a". A `vorher` of "b" therefore means that another row holds
    // the armed place: pressing the button of "a" takes it over, while a question or "Nein" click
    // on "a" leaves "b" armed.
    const Fall faelle[] = {
        {"kein Klick", std::nullopt, K::Keiner, std::nullopt, false},
        {"ruhender Knopf macht scharf", std::nullopt, K::Knopf, "a", false},
        {"andere Zeile wird entschärft", "b", K::Knopf, "a", false},
        {"Frage bestätigt", "a", K::Frage, std::nullopt, true},
        {"Nein entschärft", "a", K::Nein, std::nullopt, false},
        {"Frage ohne scharf nichts", "b", K::Frage, "b", false},
        {"Nein lässt andere Zeile", "b", K::Nein, "b", false},
        {"bleibt scharf ohne Klick", "a", K::Keiner, "a", false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // A working copy, because the step changes the armed key in place and the table is const.
        std::optional<std::string> offen = f.vorher;
        EXPECT_EQ(bausteine::bestaetigung_schritt(offen, "a", f.klick), f.bestaetigt);
        EXPECT_EQ(offen, f.nachher);
    }
}

TEST(Bestaetigung, ZweiSchritteMitDerMaus) {
    ImguiProbe gui;
    InSprache de(Sprache::De);
    std::optional<std::string> offen;
    ImVec2 start, rest_min, rest_max, nein_min, nein_max;
    int bestaetigt = 0;
    // GetItemRectMin and GetItemRectMax describe the last item drawn. At rest that is the button,
    // and when armed it is "Nein", so one lambda collects both rectangles.
    auto zeichne = [&] {
        start = ImGui::GetCursorScreenPos();
        // Read before the call, since a click handled inside it can change `offen`. The rectangle
        // then belongs to the state in which this frame was drawn.
        bool armiert = offen == "7";
        if (bausteine::bestaetigen_knopf(offen, "7", "Löschen", "Wirklich löschen")) ++bestaetigt;
        (armiert ? nein_min : rest_min) = ImGui::GetItemRectMin();
        (armiert ? nein_max : rest_max) = ImGui::GetItemRectMax();
    };
    // The first frame also fills rest_min and rest_max, which the click below aims at.
    gui.bild(zeichne);
    EXPECT_TRUE(enthaelt(gui.text(), "Löschen"));
    EXPECT_FALSE(enthaelt(gui.text(), "Nein"));

    gui.klicke(ImguiProbe::mitte(rest_min, rest_max), zeichne);
    EXPECT_EQ(offen, "7");
    EXPECT_EQ(bestaetigt, 0);
    // The click only changed the state. This further frame draws the armed row, so that the
    // question can be read and nein_min and nein_max are filled.
    gui.bild(zeichne);
    EXPECT_TRUE(enthaelt(gui.text(), ohne_blank("Wirklich löschen")));
    EXPECT_TRUE(enthaelt(gui.text(), "Nein"));

    // "Nein" returns to rest without confirming.
    gui.klicke(ImguiProbe::mitte(nein_min, nein_max), zeichne);
    EXPECT_EQ(offen, std::nullopt);
    EXPECT_EQ(bestaetigt, 0);
    gui.bild(zeichne);
    EXPECT_FALSE(enthaelt(gui.text(), "Nein"));

    // Arm again, then the question: confirmed in exactly one frame.
    gui.klicke(ImguiProbe::mitte(rest_min, rest_max), zeichne);
    gui.bild(zeichne);
    // The question is not the last item, so its rectangle was not recorded. The click goes 5
    // pixels into the place where the row starts, which is where the question is drawn.
    gui.klicke(ImVec2(start.x + 5, start.y + 5), zeichne);
    EXPECT_EQ(bestaetigt, 1);
    EXPECT_EQ(offen, std::nullopt);
    // Two idle frames show that the confirmation is not reported again once the click is over.
    gui.bild(zeichne);
    gui.bild(zeichne);
    EXPECT_EQ(bestaetigt, 1);
}

TEST(Bestaetigung, GeteilterPlatzWandertZurZweitenZeile) {
    ImguiProbe gui;
    // Both rows share this one optional, so at most one of them can be armed. Row "a" starts armed
    // and row "b" at rest.
    std::optional<std::string> offen = std::string("a");
    ImVec2 b_min, b_max;
    auto zeichne = [&] {
        bausteine::bestaetigen_knopf(offen, "a", "Löschen", "Wirklich löschen");
        bausteine::bestaetigen_knopf(offen, "b", "Löschen", "Wirklich löschen");
        // Taken after the second call, so the rectangle is that of row "b".
        b_min = ImGui::GetItemRectMin();
        b_max = ImGui::GetItemRectMax();
    };
    gui.bild(zeichne);
    gui.klicke(ImguiProbe::mitte(b_min, b_max), zeichne);
    EXPECT_EQ(offen, "b");
}

// ---- Choice boxes ----

namespace {

// Opens the combo box drawn at `box` and clicks its entry number `n`.
void waehle(ImguiProbe& gui, ImVec2 box, int n, const std::function<void()>& zeichne) {
    // The first click opens the popup. `zeichne` has to draw the same combo box each time, or the
    // popup would have no owner in the following frames.
    gui.klicke(box, zeichne);
    gui.bild(zeichne);   // a new popup takes its place one frame after it opened
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // A failed ASSERT leaves only this helper. The calling test goes on and then fails at its own
    // checks of the value.
    ASSERT_FALSE(g.OpenPopupStack.empty());
    ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    // Height of one entry: a line of text plus the vertical spacing between items.
    float zeile = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    // Entries are counted from 0. For n = 2 the point lies two entry heights plus 4 pixels below
    // the start of the popup's content, thus inside the third entry, and 20 pixels in from the
    // left.
    ImVec2 p(popup->DC.CursorStartPos.x + 20, popup->DC.CursorStartPos.y + zeile * float(n) + 4);
    gui.klicke(p, zeichne);
}

// Key first, then label. The first and third entries share the key "neu", so choosing "Doppelt"
// stores a value that the first entry matches as well.
const bausteine::Auswahleintrag OPTIONEN[] = {{"neu", "Neu"}, {"dunkel", "Dunkel"}, {"neu", "Doppelt"}};

}

TEST(Auswahl, ZeigtStrichWaehltUndMeldetEinmal) {
    ImguiProbe gui;
    InSprache de(Sprache::De);
    std::string wert;
    int geaendert = 0;
    ImVec2 box;
    auto zeichne = [&] {
        // A point 20 pixels right of and 10 pixels below the box's upper left corner, which lies
        // inside the closed box.
        box = ImGui::GetCursorScreenPos();
        box.x += 20;
        box.y += 10;
        // Counts how often the box reports a change, so a report repeated in later frames would
        // show up in the number.
        if (bausteine::auswahl("t_auswahl", wert, OPTIONEN)) ++geaendert;
    };
    gui.bild(zeichne);
    EXPECT_EQ(gui.text(), "–");   // no key matches the empty value

    waehle(gui, box, 1, zeichne);
    EXPECT_EQ(wert, "dunkel");
    EXPECT_EQ(geaendert, 1);
    // With the popup closed again, the label of the chosen entry is the whole drawn text.
    gui.bild(zeichne);
    EXPECT_EQ(gui.text(), "Dunkel");
    EXPECT_EQ(geaendert, 1);

    // Picking the chosen option again changes nothing.
    waehle(gui, box, 1, zeichne);
    EXPECT_EQ(wert, "dunkel");
    EXPECT_EQ(geaendert, 1);

    // Two options with one key: the first label shows.
    waehle(gui, box, 2, zeichne);
    EXPECT_EQ(wert, "neu");
    EXPECT_EQ(geaendert, 2);
    // Entry 2 was clicked, but just its key is stored. Drawing looks that key up from the front
    // and finds "Neu" before "Doppelt".
    gui.bild(zeichne);
    EXPECT_EQ(gui.text(), "Neu");
}

TEST(Auswahl, UebersetztNurDieNamen) {
    ImguiProbe gui;
    InSprache en(Sprache::En);
    std::string wert = "dunkel";
    std::string gezeigt, roh;
    // The same value and options go through both variants, so the difference in the drawn text
    // comes from translating the label. The key in `wert` is the same for both.
    gui.bild([&] { bausteine::auswahl_uebersetzt("a", wert, OPTIONEN); });
    gezeigt = gui.text();
    gui.bild([&] { bausteine::auswahl("b", wert, OPTIONEN); });
    roh = gui.text();
    EXPECT_EQ(gezeigt, "Dark");
    EXPECT_EQ(roh, "Dunkel");
    // A label without a table entry stays German.
    const bausteine::Auswahleintrag unbekannt[] = {{"x", "Zwiebelturmspitze"}};
    // The value has to match the new list's key, because otherwise the box would show the dash and
    // not the label.
    wert = "x";
    gui.bild([&] { bausteine::auswahl_uebersetzt("c", wert, unbekannt); });
    EXPECT_EQ(gui.text(), "Zwiebelturmspitze");
}

// ---- Cards ----

TEST(Karte, KopfVorInhaltVolleBreiteUndUebersetzung) {
    ImguiProbe gui;
    InSprache en(Sprache::En);
    std::vector<std::string> reihenfolge;
    float verfuegbar = 0, breite = 0;
    gui.bild([&] {
        // Read before the card is drawn, while the cursor still stands at the start of the free
        // row.
        verfuegbar = ImGui::GetContentRegionAvail().x;
        bausteine::karte(
            "Wirklich löschen", [&] { reihenfolge.push_back("kopf"); },
            [&] {
                reihenfolge.push_back("inhalt");
                bausteine::text_roh("x");
            });
        // Once the call has returned, the whole card counts as the last item, not the text inside
        // it. Other tests here measure cards in the same way.
        breite = ImGui::GetItemRectSize().x;
    });
    EXPECT_EQ(reihenfolge, (std::vector<std::string>{"kopf", "inhalt"}));
    EXPECT_EQ(breite, verfuegbar);
    EXPECT_TRUE(enthaelt(gui.text(), "Reallydelete"));

    // A raw heading is never looked up.
    gui.bild([&] { bausteine::karte_roh("Wirklich löschen", [] {}); });
    EXPECT_TRUE(enthaelt(gui.text(), "Wirklichlöschen"));
    // No table entry: the same in every language.
    gui.bild([&] { bausteine::karte("Terminal", [] {}); });
    // The body is empty, so the heading must be the complete drawn text.
    EXPECT_EQ(gui.text(), "Terminal");
}

TEST(Karte, ZweiSpaltenJeGenauSpaltenbreit) {
    ImguiProbe gui;
    float links = 0, rechts = 0, gesamt = 0, hoehe_links = 0, hoehe_zeile = 0;
    gui.bild([&] {
        gesamt = ImGui::GetContentRegionAvail().x;
        bausteine::spalten({[&] {
                                bausteine::karte("A", [] { bausteine::text_roh("kurz"); });
                                links = ImGui::GetItemRectSize().x;
                                // Measured inside the column, right after its card, so this is the
                                // height of the card itself and not that of the row.
                                hoehe_links = ImGui::GetItemRectSize().y;
                            },
                            [&] {
                                bausteine::karte("B", [] {
                                    // Five lines against one on the left make the right column the
                                    // taller one, which the height comparison below relies on.
                                    for (int i = 0; i < 5; ++i) bausteine::text_roh("Zeile");
                                });
                                rechts = ImGui::GetItemRectSize().x;
                            }});
        // After `spalten` returns, the last item is the row with both columns.
        hoehe_zeile = ImGui::GetItemRectSize().y;
    });
    // Both widths and the 12 pixels between them must fill the row exactly. The next check allows
    // one pixel of difference, so a split such as 494 and 495 passes when the rest cannot be
    // halved.
    EXPECT_EQ(links + rechts + 12, gesamt);
    EXPECT_NEAR(links, rechts, 1.0f);
    EXPECT_GT(hoehe_zeile, hoehe_links);   // the row is as high as its tallest column
}

TEST(Karte, LeererTitelBehaeltSeineZeile) {
    ImguiProbe gui;
    float mit = 0, ohne = 0;
    gui.bild([&] {
        bausteine::karte_roh("Titel", [] { bausteine::text_roh("x"); });
        mit = ImGui::GetItemRectSize().y;
        bausteine::karte_roh("", [] { bausteine::text_roh("x"); });
        ohne = ImGui::GetItemRectSize().y;
    });
    // An empty title must not make the card shorter, so cards with and without a title line up.
    EXPECT_EQ(mit, ohne);
    // The sum is 64. The card has to be higher than that, which leaves room for the body line.
    EXPECT_GT(ohne, 28 + 6 + 2 * 15);
}

TEST(Karte, FarbenFolgenDemThemaImNaechstenBild) {
    ImguiProbe gui;
    auto zeichne = [] { bausteine::karte("A", [] {}); };
    // The design is process-wide, so the test sets its starting point itself and does not rely on
    // what ran before.
    stil::setze_design("dunkel", "orange");
    gui.bild(zeichne);
    // Kept as a plain number, because `farben()` gives other values after the switch and the last
    // check still needs the old one.
    ImU32 dunkel = stil::farben().flaeche.u32();
    EXPECT_TRUE(gui.hat_farbe(dunkel));
    stil::setze_design("hell", "orange");
    // A new frame has to be drawn before the check, since the colours are looked for in what was
    // last drawn.
    gui.bild(zeichne);
    EXPECT_TRUE(gui.hat_farbe(stil::farben().flaeche.u32()));
    EXPECT_TRUE(gui.hat_farbe(stil::farben().rahmen.u32()));
    EXPECT_FALSE(gui.hat_farbe(dunkel));
    // Puts the dark design back for later tests. The checks above are EXPECTs, which do not leave
    // the test, so this line is reached even when one of them fails.
    stil::setze_design("dunkel", "orange");
}

// A count in the heading changes while the user types into the card: the field keeps its id.
TEST(Karte, ZahlImTitelAendertKeineIds) {
    ImguiProbe gui;
    ImGuiID vorher = 0, nachher = 0;
    // GetID mixes the name with the ids around it, so the result shows what the card adds to the
    // id of a field in its body. "(3/10)" and "(1/10)" must add the same, or the field would lose
    // its focus while the user types.
    gui.bild([&] { bausteine::karte("Anmeldedaten (3/10)", [&] { vorher = ImGui::GetID("suche"); }); });
    gui.bild([&] { bausteine::karte("Anmeldedaten (1/10)", [&] { nachher = ImGui::GetID("suche"); }); });
    EXPECT_EQ(vorher, nachher);
    ImGuiID andere = 0;
    // A different title must still give another id, so that equally named fields in two cards do
    // not clash.
    gui.bild([&] { bausteine::karte("Chats", [&] { andere = ImGui::GetID("suche"); }); });
    EXPECT_NE(andere, vorher);
}

// Cards hold tables, child areas and cards of their own; the card grows with all of them.
TEST(Karte, VerschachteltMitTabelle) {
    ImguiProbe gui;
    float aussen = 0, innen = 0;
    gui.bild([&] {
        bausteine::karte_roh("aussen", [&] {
            // EndTable may be called only when BeginTable returned true, hence its place inside
            // the condition.
            if (ImGui::BeginTable("t", 2)) {
                for (int i = 0; i < 3; ++i) {
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    bausteine::text_roh("a");
                    ImGui::TableNextColumn();
                    bausteine::knopf_klein("b");
                }
                ImGui::EndTable();
            }
            bausteine::karte_roh("innen", [] { bausteine::text_roh("c"); });
            // Read inside the outer body, straight after the inner card. Once the outer call
            // returns, the last item is the outer card.
            innen = ImGui::GetItemRectSize().y;
        });
        aussen = ImGui::GetItemRectSize().y;
    });
    // The texts appear in drawing order: the outer heading, "ab" for each of the three table rows,
    // then the inner heading and its body.
    EXPECT_EQ(gui.text(), "aussenabababinnenc");
    // Beside the inner card, the outer one must have more than 66 pixels for its heading, edges
    // and three table rows.
    EXPECT_GT(aussen, innen + 3 * 22);
}

// Head elements stand at the right end of the heading row once measured.
TEST(Karte, KopfRechtsBuendig) {
    ImguiProbe gui;
    float rechts_knopf = 0, rechts_karte = 0;
    auto zeichne = [&] {
        // The button's right edge is read within the head callback, while the button is still the
        // last item.
        bausteine::karte("A", [&] { bausteine::knopf_klein("Kopieren"); rechts_knopf = ImGui::GetItemRectMax().x; },
                         [] {});
        rechts_karte = ImGui::GetItemRectMax().x;
    };
    // The first frame has no measured width for the head, so it reports a changed layout. The
    // second frame uses that measurement and must come to rest, or the interface would keep
    // redrawing.
    gui.bild(zeichne);
    EXPECT_TRUE(bausteine::layout_geaendert());
    gui.bild(zeichne);
    EXPECT_FALSE(bausteine::layout_geaendert());
    // The head ends 15 pixels before the card's right edge: with that edge at 800, the button ends
    // at 785.
    EXPECT_EQ(rechts_knopf, rechts_karte - 15);
}

// ---- Small widgets ----

TEST(Fortschritt, SegmenteUndGefuellte) {
    struct Fall {
        double prozent;
        float breite;
        int anzahl, gefuellt;
    };
    // The number of segments follows from the width and is at least 1, even for -20. The filled
    // ones are the rounded share: 33.3 % of 6 is 1.998 and gives 2, while 49 % of 1 gives 0.
    // Values above 100 fill the whole bar, and negative ones or NaN fill nothing.
    const Fall faelle[] = {
        {50, 100, 14, 7}, {0, 100, 14, 0},   {140, 100, 14, 14}, {-10, 100, 14, 0},
        {50, 3, 1, 1},    {49, 3, 1, 0},     {100, 5, 1, 1},     {25, 12, 2, 1},   // round(0.5) = 1
        {NAN, 100, 14, 0}, {50, -20, 1, 1},  {33.3, 40, 6, 2},
    };
    for (const Fall& f : faelle) {
        bausteine::Segmente s = bausteine::fortschritt_segmente(f.prozent, f.breite);
        EXPECT_EQ(s.anzahl, f.anzahl) << f.prozent << " " << f.breite;
        EXPECT_EQ(s.gefuellt, f.gefuellt) << f.prozent << " " << f.breite;
    }
}

TEST(Agent, NamenUndEigenerName) {
    // The own name is shared state. Clearing it first makes "ich" read as "Ich" in the table
    // below.
    bausteine::setze_eigenen_namen("");
    struct Fall {
        const char* wer;
        const char* name;
    };
    // The lookup respects case: "ICH" comes back unchanged and is not taken for "ich". Unknown
    // names are shown as they are, and an empty one becomes a dash.
    const Fall faelle[] = {{"", "–"},         {"ich", "Ich"},      {"codex", "Codex"}, {"claude", "Claude"},
                           {"antigravity", "Antigravity"}, {"Claude", "Claude"}, {"rtk", "rtk"}, {"ICH", "ICH"}};
    for (const Fall& f : faelle) EXPECT_EQ(bausteine::agent_name(f.wer), f.name) << f.wer;
    bausteine::setze_eigenen_namen("Mara");
    EXPECT_EQ(bausteine::agent_name("ich"), "Mara");
    // Sets the name from a second thread, as it need not come from the one that draws. The join
    // ensures that the write is finished before the next read. The empty name brings back "Ich"
    // and leaves the default for later tests.
    std::thread([] { bausteine::setze_eigenen_namen(""); }).join();
    EXPECT_EQ(bausteine::agent_name("ich"), "Ich");
}

TEST(Kachel, WertEinheitUndRahmen) {
    ImguiProbe gui;
    InSprache en(Sprache::En);
    stil::Farben f = stil::farben();
    // A missing value is drawn as a dash, so the tile does not look as if it counted zero.
    gui.bild([] { bausteine::kennzahl_kachel(200, "Offene Aufgaben", std::nullopt, ""); });
    EXPECT_EQ(gui.text(), "Opentasks–");
    EXPECT_TRUE(gui.hat_farbe(f.rahmen.u32()));

    stil::Farbe rot = stil::rgb(0xFF0000);
    float breite = 0;
    bausteine::Antwort antwort;
    gui.bild([&] {
        antwort = bausteine::kennzahl_kachel(200, "Tokens heute", bausteine::Kennwert{"2,5", "Mio."}, "in 7 Projekten", rot);
        breite = ImGui::GetItemRectSize().x;
    });
    // Label, unit and footer are translated, so "Mio." becomes "M" and "in 7 Projekten" becomes
    // "in 7 projects". The number itself stays as given, with its German comma.
    EXPECT_EQ(gui.text(), "Tokenstoday2,5Min7projects");
    EXPECT_TRUE(gui.hat_farbe(rot.u32()));
    EXPECT_EQ(breite, 200);

    gui.bild([] { bausteine::kennzahl_kachel(200, "Tokens heute", bausteine::Kennwert{"12", ""}, ""); });
    EXPECT_EQ(gui.text(), "Tokenstoday12");

    // The aim is worked out from the earlier frame's rectangle before `klicke` redraws. Each
    // redraw overwrites `antwort`, so the click can be seen below only if the last frame drawn by
    // `klicke` is the one that reports it.
    gui.klicke(ImguiProbe::mitte(antwort.min, antwort.max), [&] {
        antwort = bausteine::kennzahl_kachel(200, "Tokens heute", bausteine::Kennwert{"2,5", "Mio."}, "", rot);
    });
    EXPECT_TRUE(antwort.geklickt);
}

TEST(Knoepfe, UmschalterZeigtTextWieGegeben) {
    ImguiProbe gui;
    InSprache en(Sprache::En);
    gui.bild([] {
        bausteine::umschalter(false, "Offen");
        bausteine::umschalter(true, "Alle");
        bausteine::knopf("Offen");
    });
    // The toggle shows "Offen" as passed in, although the table has "Open" for it, which the plain
    // button uses. Callers of the toggle must translate for themselves.
    EXPECT_EQ(gui.text(), "OffenAlleOpen");
    EXPECT_TRUE(gui.hat_farbe(stil::farben().signal.u32()));
}

// A disabled button is drawn faded and takes no click.
TEST(Knoepfe, GesperrtBlasserUndOhneKlick) {
    ImguiProbe gui;
    bausteine::Antwort a;
    auto zeichne = [&] {
        ImGui::BeginDisabled(true);
        a = bausteine::knopf("Senden");
        ImGui::EndDisabled();
    };
    gui.bild(zeichne);
    ImU32 voll = stil::farben().knopfgrund.u32();
    // The expected colour is the button's ground multiplied by ImGui's own alpha for disabled
    // items. The full colour must be absent, which proves that the fading reaches the button's own
    // drawing as well.
    ImU32 blass = stil::mal(stil::farben().knopfgrund, ImGui::GetStyle().DisabledAlpha).u32();
    EXPECT_FALSE(gui.hat_farbe(voll));
    EXPECT_TRUE(gui.hat_farbe(blass));
    // The disabled button still reports its rectangle, so the click really lands on it and is
    // refused there.
    gui.klicke(ImguiProbe::mitte(a.min, a.max), zeichne);
    EXPECT_FALSE(a.geklickt);
}

// Ids come from the text, but "##" and "%" in it are shown, not taken as marks.
TEST(Knoepfe, TextMitMarkenWirdGezeigt) {
    ImguiProbe gui;
    bausteine::Antwort a;
    // ImGui itself would cut a label at "##", and a text used as a format string would read "%" as
    // the start of a placeholder.
    gui.bild([&] { a = bausteine::umschalter(false, "50% ##fertig"); });
    EXPECT_EQ(gui.text(), "50%##fertig");
    // The click has to redraw exactly the same text. As the id comes from it, another text would
    // be another button.
    gui.klicke(ImguiProbe::mitte(a.min, a.max), [&] { a = bausteine::umschalter(false, "50% ##fertig"); });
    EXPECT_TRUE(a.geklickt);
}

TEST(Hinweis, LeerUndUmgebrochen) {
    ImguiProbe gui;
    float breite = 0, hoehe_leer = 0, hoehe_lang = 0, verfuegbar = 0;
    gui.bild([&] {
        verfuegbar = ImGui::GetContentRegionAvail().x;
        // An empty note still takes the full width and a minimum height, and does not collapse.
        bausteine::hinweisfeld("", stil::farben().fehler);
        breite = ImGui::GetItemRectSize().x;
        hoehe_leer = ImGui::GetItemRectSize().y;
        std::string lang;
        // 200 words of five characters make 1000 characters, too long for a single line.
        for (int i = 0; i < 200; ++i) lang += "Wort ";
        bausteine::hinweisfeld(lang, stil::farben().fehler);
        hoehe_lang = ImGui::GetItemRectSize().y;
    });
    EXPECT_EQ(breite, verfuegbar);
    EXPECT_GT(hoehe_leer, 18);
    EXPECT_GT(hoehe_lang, 2 * hoehe_leer);   // wraps onto several lines
    // The ground is the passed colour at 12 % strength.
    EXPECT_TRUE(gui.hat_farbe(stil::mal(stil::farben().fehler, 0.12f).u32()));
}

// ---- Addresses ----

TEST(Adresse, NurWebUndMailSicherKodiert) {
    // `mail` selects which kind of address is allowed, and an empty `aus` means that the address
    // is refused.
    struct Fall {
        const char* ein;
        bool mail;
        std::optional<std::string> aus;
    };
    // The scheme must match in lower case, and the flag admits either web or mail, not both.
    // Blanks, quotes, backticks and angle brackets are percent-encoded, whereas a control
    // character refuses the whole address. Letters beyond ASCII stay as they are.
    const Fall faelle[] = {
        {"https://example.org/a?b=c&d=e#f", false, "https://example.org/a?b=c&d=e#f"},
        {"http://", false, "http://"},
        {"HTTPS://example.org", false, std::nullopt},
        {"ftp://example.org", false, std::nullopt},
        {"javascript:alert(1)", false, std::nullopt},
        {"http:/", false, std::nullopt},
        {"", false, std::nullopt},
        {"mailto:", true, "mailto:"},
        {"mailto:a@b.de?subject=Hallo Welt", true, "mailto:a@b.de?subject=Hallo%20Welt"},
        {"https://x.de", true, std::nullopt},
        {"mailto:a@b.de", false, std::nullopt},
        // No text can become a second argument or break out of quoting.
        {"https://x.de/\" --new-window 'a' `b` <c>", false, "https://x.de/%22%20--new-window%20%27a%27%20%60b%60%20%3Cc%3E"},
        {"https://x.de/a\nb", false, std::nullopt},
        {"https://x.de/a\tb", false, std::nullopt},
        {"https://x.de/\x7f", false, std::nullopt},
        {"https://zażółć.pl/ü", false, "https://zażółć.pl/ü"},
    };
    for (const Fall& f : faelle) EXPECT_EQ(bausteine::sichere_adresse(f.ein, f.mail), f.aus) << f.ein;
}

#ifndef _WIN32
namespace {

// A stand-in xdg-open in front of PATH that writes each argument it gets on a line of its own.
struct FalscherOeffner {
    // The folder must be declared first, because the next two members build their values from it.
    // Destruction runs backwards, so the folder goes last.
    TempOrdner ordner;
    fs::path protokoll = ordner.pfad / "aufrufe.txt";
    // The folder stands in front, so its xdg-open is found before one of the system. The old PATH
    // stays behind it, because the script needs `mv`.
    Umgebung pfad{"PATH", (ordner.pfad.string() + ":" + std::getenv("PATH"))};
    FalscherOeffner() {
        fs::path skript = ordner.pfad / "xdg-open";
        // The script collects its lines in a ".teil" file and renames it when done, so the log
        // appears complete or not at all. The stream is a temporary and closes at the end of this
        // statement, which writes the script out before it can be started.
        std::ofstream(skript) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << protokoll.string()
                              << ".teil'; done\nmv '" << protokoll.string() << ".teil' '" << protokoll.string() << "'\n";
        // Without the execute right the script could not be started as a program.
        fs::permissions(skript, fs::perms::owner_all);
    }
    // Looks for the log every 20 ms and returns its content as soon as it exists, or nothing after
    // `dauer`. The steady clock keeps the limit independent of changes to the system time.
    std::optional<std::string> warte(std::chrono::milliseconds dauer) {
        auto ende = std::chrono::steady_clock::now() + dauer;
        while (std::chrono::steady_clock::now() < ende) {
            if (fs::exists(protokoll)) {
                std::ifstream f(protokoll);
                std::stringstream s;
                s << f.rdbuf();
                return s.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
};

}

TEST(Adresse, OeffnetMitGenauEinemArgument) {
    FalscherOeffner oeffner;
    // The address holds a blank, a semicolon, a command substitution and a quote. If a shell read
    // it, it would split the text or run `touch`, and the last check would find the file.
    bausteine::oeffne_link("https://x.de/a b;$(touch /tmp/qw-nie)\"c");
    auto aufruf = oeffner.warte(std::chrono::seconds(10));
    // Stops here when nothing was logged, since the next line reads the value.
    ASSERT_TRUE(aufruf.has_value());
    // Each argument gets a line of its own, so a single line proves a single argument. The blank
    // and the quote are encoded, while ";" and "$(" arrive literally.
    EXPECT_EQ(*aufruf, "https://x.de/a%20b;$(touch%20/tmp/qw-nie)%22c\n");
    EXPECT_FALSE(fs::exists("/tmp/qw-nie"));
}

TEST(Adresse, FremdesSchemaStartetNichts) {
    FalscherOeffner oeffner;
    bausteine::oeffne_link("file:///etc/passwd");
    bausteine::oeffne_mail("https://x.de");
    bausteine::oeffne_link("https://x.de/\x01");
    // That nothing starts can be seen only by waiting, so this check costs its full 400 ms.
    EXPECT_FALSE(oeffner.warte(std::chrono::milliseconds(400)).has_value());
    // An allowed address with the same opener must be logged. This shows that the silence before
    // came from the refusals and not from a script that does not run.
    bausteine::oeffne_mail("mailto:");
    auto aufruf = oeffner.warte(std::chrono::seconds(10));
    ASSERT_TRUE(aufruf.has_value());
    EXPECT_EQ(*aufruf, "mailto:\n");
}
#endif
