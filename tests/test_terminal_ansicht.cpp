// The terminal view in headless frames: it announces its grid once, takes the focus when asked,
// types text and keys into the session, and Ctrl+C copies a selection (and clears it) before it
// interrupts; typing clears a selection too.
#include <gtest/gtest.h>

#include "bildtext.h"
#include "seiten/terminal.h"
#include "sprache.h"
#include "stil.h"

namespace {

struct Ansicht {
    Kopflos k{ImVec2(900, 600)};
    TerminalSitzung s;
    terminal::Empfaenger empfaenger;

    Ansicht() {
        stil::setze_design("dunkel", "orange");
        stil::lade_schriften("tafel");
        ImGuiIO& io = ImGui::GetIO();
        // The key indices the GLFW backend sets.
        io.KeyMap[ImGuiKey_UpArrow] = 265;
        io.KeyMap[ImGuiKey_X] = 88;
        io.KeyMap[ImGuiKey_V] = 86;
        io.KeyMap[ImGuiKey_Insert] = 260;
        io.KeyMap[ImGuiKey_Delete] = 261;
        auto [sender, e] = terminal::neuer_kanal();
        s.sender = sender;
        empfaenger = std::move(e);
        s.parser = std::make_shared<terminal::Modell>(30, 100, 100);
        s.status = std::make_shared<Verbindungsstatus>();
    }
    void bild(const std::function<void(ImGuiIO&)>& eingabe = nullptr) {
        ImGuiIO& io = ImGui::GetIO();
        for (bool& t : io.KeysDown) t = false;
        io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
        if (eingabe) eingabe(io);
        k.bild([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(io.DisplaySize);
            ImGui::Begin("seite", nullptr, ImGuiWindowFlags_NoDecoration);
            terminal::zeige(s, 70);
            ImGui::End();
        });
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

    a.bild([](ImGuiIO& io) { io.AddInputCharacter('l'); io.AddInputCharacter('s'); });
    a.bild([](ImGuiIO& io) { io.KeysDown[265] = true; });
    EXPECT_EQ(a.gesendet(), (std::vector<std::string>{"ls", "\x1b[A"}));

    // Ctrl+C with a selection copies it and clears it; the next Ctrl+C interrupts.
    a.waehle_erste_zeile(4);
    auto strg_c = [](ImGuiIO& io) {
        io.KeyCtrl = true;
        io.KeysDown[67] = true;
    };
    ImGui::SetClipboardText("");
    a.bild(strg_c);
    EXPECT_STREQ(ImGui::GetClipboardText(), "hallo");
    EXPECT_FALSE(a.s.auswahl);
    EXPECT_TRUE(a.gesendet().empty());
    a.bild();  // the key goes up
    a.bild(strg_c);
    EXPECT_EQ(a.gesendet(), (std::vector<std::string>{"\x03"}));

    // Typing ends a selection, so Ctrl+C goes to the shell again.
    a.waehle_erste_zeile(4);
    a.bild([](ImGuiIO& io) { io.AddInputCharacter('x'); });
    EXPECT_FALSE(a.s.auswahl);
    a.bild([](ImGuiIO& io) {
        io.KeyCtrl = true;
        io.KeysDown[88] = true;
    });
    EXPECT_EQ(a.gesendet(), (std::vector<std::string>{"x", "\x18"}));

    // Pasting in bracketed-paste mode wraps the cleaned text.
    a.s.parser->emu.fuettere("\x1b[?2004h");
    ImGui::SetClipboardText("echo a\x1b[201~\r\nb");
    a.bild([](ImGuiIO& io) {
        io.KeyCtrl = true;
        io.KeysDown[86] = true;
    });
    EXPECT_EQ(a.gesendet(), (std::vector<std::string>{"\x1b[200~echo a\nb\x1b[201~"}));
}
