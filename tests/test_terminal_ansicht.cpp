// The terminal view in headless frames: it announces its grid once, takes the focus when asked,
// types text and keys into the session in the order they came, and Ctrl+C copies a selection
// (and clears it) before it interrupts; typing clears a selection too.
#include <gtest/gtest.h>

#include "bildtext.h"
#include "seiten/terminal.h"
#include "stil.h"
#include "tastenfolge.h"

namespace {

using namespace tastenfolge;

struct Ansicht {
    ImguiProbe k{ImVec2(900, 600)};
    TerminalSitzung s;
    terminal::Empfaenger empfaenger;

    Ansicht() {
        tastenbelegung();
        auto [sender, e] = terminal::neuer_kanal();
        s.sender = sender;
        empfaenger = std::move(e);
        s.parser = std::make_shared<terminal::Modell>(30, 100, 100);
        s.status = std::make_shared<Verbindungsstatus>();
    }
    // A frame with what `eingabe` typed into the queue before it.
    void bild(const std::function<void()>& eingabe = nullptr) {
        if (eingabe) eingabe();
        k.bild([&] { terminal::zeige(s, 70); });
        lass_alles_los();
    }
    std::vector<std::string> gesendet() {
        std::vector<std::string> aus;
        while (auto e = empfaenger.nimm()) {
            if (auto* t = std::get_if<Terminaleingabe::Text>(&e->wert)) aus.push_back(t->text);
            else {
                auto g = std::get<Terminaleingabe::Groesse>(e->wert);
                aus.push_back("groesse " + std::to_string(g.spalten) + "x" + std::to_string(g.zeilen));
            }
        }
        return aus;
    }
    void waehle_erste_zeile(int bis) {
        std::lock_guard l(s.parser->sperre);
        auto z = s.parser->emu.aktiv().inhalt_zeile(0);
        s.auswahl = terminal::Auswahl{{z, 0}, {z, bis}, false};
    }
};

}  // namespace

TEST(TerminalAnsicht, RasterFokusTippenUndStrgC) {
    Ansicht a;
    a.s.parser->emu.fuettere("hallo welt\r\n");
    for (int i = 0; i < 3; ++i) a.bild();  // the first frame measures with a stand-in font
    auto erst = a.gesendet();
    ASSERT_FALSE(erst.empty());
    EXPECT_EQ(erst.back(), "groesse " + std::to_string(a.s.spalten) + "x" + std::to_string(a.s.zeilen));
    EXPECT_EQ(a.s.spalten, a.s.parser->emu.spalten());
    a.bild();
    EXPECT_TRUE(a.gesendet().empty()) << "an unchanged grid is not announced again";
    EXPECT_TRUE(a.s.hat_fokus) << "a new session takes the focus";

    a.bild([] { zeichen("ls"); });
    a.bild([] { tippe_taste(HOCH); });
    EXPECT_EQ(a.gesendet(), (std::vector<std::string>{"ls", "\x1b[A"}));

    // Ctrl+C with a selection copies it and clears it; the next Ctrl+C interrupts.
    a.waehle_erste_zeile(4);
    auto strg_c = [] { tippe_taste('C', STRG); };
    ImGui::SetClipboardText("");
    a.bild(strg_c);
    EXPECT_STREQ(ImGui::GetClipboardText(), "hallo");
    EXPECT_FALSE(a.s.auswahl);
    EXPECT_TRUE(a.gesendet().empty());
    a.bild(strg_c);
    EXPECT_EQ(a.gesendet(), (std::vector<std::string>{"\x03"}));

    // Typing ends a selection, so Ctrl+C goes to the shell again.
    a.waehle_erste_zeile(4);
    a.bild([] { zeichen("x"); });
    EXPECT_FALSE(a.s.auswahl);
    a.bild([] { tippe_taste('X', STRG); });
    EXPECT_EQ(a.gesendet(), (std::vector<std::string>{"x", "\x18"}));

    // Pasting in bracketed-paste mode wraps the cleaned text.
    a.s.parser->emu.fuettere("\x1b[?2004h");
    ImGui::SetClipboardText("echo a\x1b[201~\r\nb");
    a.bild([] { tippe_taste('V', STRG); });
    EXPECT_EQ(a.gesendet(), (std::vector<std::string>{"\x1b[200~echo a\nb\x1b[201~"}));
}

// Keys and characters typed fast enough to share a frame go out in the order they came: an
// Enter behind the letters of its command, never in front of them.
TEST(TerminalAnsicht, TastenUndZeichenEinesBildesInIhrerReihenfolge) {
    struct Fall {
        const char* name;
        std::function<void()> tippen;
        std::string erwartet;
    };
    const Fall faelle[] = {
        {"two commands in one frame",
         [] {
             zeichen("echo Burs");
             zeichen("t4");
             tippe_taste(ENTER);
             zeichen("echo Burst5");
             tippe_taste(ENTER);
         },
         "echo Burst4\recho Burst5\r"},
        {"an arrow between letters", [] { zeichen("ab"); tippe_taste(HOCH); zeichen("c"); }, "ab\x1b[Ac"},
        {"Ctrl+C between letters", [] { zeichen("sleep 9"); tippe_taste('C', STRG); zeichen("ls"); }, "sleep 9\x03ls"},
        {"a release between does nothing", [] { taste('A'); zeichen("a"); los('A'); tippe_taste(ENTER); }, "a\r"},
        // AltGr on Windows is Ctrl+Alt: the key that typed "@" sends no Ctrl sequence of its own.
        {"AltGr+Q", [] { taste('Q', STRG_ALT); zeichen("@"); los('Q', STRG_ALT); zeichen("x"); }, "@x"},
        {"Ctrl+Alt+A without a character", [] { tippe_taste('A', STRG_ALT); zeichen("b"); }, "\x1b\x01" "b"},
        // The key marked Z on a German keyboard is GLFW's Y: Ctrl+Z is what its layout says.
        {"Ctrl+Z on a German keyboard", [] { taste('Y', STRG, Ereignis::Aktion::Druck, 'z'); }, "\x1a"},
        {"a held key repeats", [] {
             taste(HOCH);
             taste(HOCH, {}, Ereignis::Aktion::Wiederholung);
             zeichen("q");
         },
         "\x1b[A\x1b[Aq"},
        {"F1 and F12 between letters", [] { zeichen("a"); tippe_taste(F1); tippe_taste(F12); zeichen("b"); }, "a\x1bOP\x1b[24~b"},
        {"Shift+Insert pastes in place", [] { zeichen("a"); tippe_taste(EINFG, UMSCHALT); zeichen("b"); }, "aABLAGEb"},
    };
    for (const auto& f : faelle) {
        Ansicht a;
        for (int i = 0; i < 3; ++i) a.bild();
        a.gesendet();
        ImGui::SetClipboardText("ABLAGE");
        a.bild(f.tippen);
        std::string alles;
        for (const auto& t : a.gesendet()) alles += t;
        EXPECT_EQ(alles, f.erwartet) << f.name;
    }
}

// The selection and the cursor also show past the end of what a row holds: a selection of
// eleven cells over a row with two letters covers eleven cells, the cursor after them one.
TEST(TerminalAnsicht, AuswahlUndCursorHinterDemText) {
    Ansicht a;
    a.s.parser->emu.fuettere("ab");
    a.s.fokus_anfordern = false;
    for (int i = 0; i < 3; ++i) a.bild();
    a.waehle_erste_zeile(10);
    a.bild();
    const stil::Farben f = stil::farben();
    const float cw = stil::schrift(stil::Familie::Mono, 14)->CalcTextSizeA(14, FLT_MAX, 0, "M").x;
    // The horizontal extent of all quads in one colour, in cell widths.
    auto breite_in = [&](ImU32 farbe) {
        float links = FLT_MAX, rechts = -FLT_MAX;
        const ImDrawData* d = ImGui::GetDrawData();
        for (int l = 0; l < d->CmdListsCount; ++l)
            for (const ImDrawVert& v : d->CmdLists[l]->VtxBuffer)
                if (v.col == farbe) links = std::min(links, v.pos.x), rechts = std::max(rechts, v.pos.x);
        return links <= rechts ? (rechts - links) / cw : 0.0f;
    };
    EXPECT_NEAR(breite_in(stil::mal(f.signal, 0.45f).u32()), 11, 0.01);
    EXPECT_NEAR(breite_in(f.signal.u32()), 1, 0.01) << "the steady cursor of a view without the keyboard";
}

// A faint, inverted cell in the default colours is filled with the text colour even when it is
// the first cell the frame draws: the colours of equal cells in a row are resolved only once.
TEST(TerminalAnsicht, BlassUndInversAlsErsteZelle) {
    Ansicht a;
    a.s.parser->emu.fuettere("\x1b[2;7mab\x1b[0m");
    a.s.fokus_anfordern = false;
    for (int i = 0; i < 3; ++i) a.bild();
    const stil::Farben f = stil::farben();
    const float cw = stil::schrift(stil::Familie::Mono, 14)->CalcTextSizeA(14, FLT_MAX, 0, "M").x;
    const ImU32 fuellung = IM_COL32(f.text.r, f.text.g, f.text.b, 255);
    float links = FLT_MAX, rechts = -FLT_MAX;
    const ImDrawData* d = ImGui::GetDrawData();
    for (int l = 0; l < d->CmdListsCount; ++l)
        for (const ImDrawVert& v : d->CmdLists[l]->VtxBuffer)
            if (v.col == fuellung) links = std::min(links, v.pos.x), rechts = std::max(rechts, v.pos.x);
    ASSERT_LE(links, rechts) << "no cell filled with the text colour";
    EXPECT_NEAR((rechts - links) / cw, 2, 0.01);
}
