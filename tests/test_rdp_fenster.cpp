// The remote-desktop view in a real window under a private Xvfb: with a German keyboard layout
// against the built-in server's desktop, AltGr+Q types exactly one "@" there; a full-HD picture
// goes into the texture in strips, none starved.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "fernsteuerung/sitzung.h"
#include "fernsteuerung/textur.h"
#include "hilfen.h"
#include "seiten/rdp.h"
#include "stil.h"
#include "testfenster.h"

namespace {

using nlohmann::json;

bool befehl(const std::string& b) { return std::system(b.c_str()) == 0; }

}  // namespace

TEST(RdpImFenster, AltGrQTipptEinAt) {
    Xvfb x;
    ASSERT_FALSE(x.anzeige.empty()) << "Xvfb startet nicht";
    TempOrdner ordner;
    const auto protokoll = ordner.pfad / "protokoll.jsonl";
    const auto konfig = ordner.pfad / "config.json";
    std::ofstream(konfig) << json{{"rdp", {{"pc", true}, {"protokoll", protokoll.string()}}}}.dump();
    TestServer srv({"TW_CONFIG=" + konfig.string()});
    Zugang z;
    ApiKlient api;
    ASSERT_EQ(richte_ein_und_entsperre(srv, z, api), "");

    Testfenster tf(900, 700, "Remote-Desktop");
    ASSERT_TRUE(tf.fenster);
    glfwFocusWindow(tf.fenster);
    // Only while a client stays connected: an X server left without clients resets, and with it
    // the keyboard layout.
    ASSERT_TRUE(befehl("setxkbmap -layout de"));
    stil::setze_design("dunkel", "orange");
    stil::lade_schriften("tafel");
    auto s = RdpSitzung::starte(api, GuiKontext{}, "pc", "Mein PC", 800, 600);
    auto bilder = [&](int n) {
        for (int i = 0; i < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            tf.bild([&] {
                ImGuiViewport* v = ImGui::GetMainViewport();
                ImGui::SetNextWindowPos(v->Pos);
                ImGui::SetNextWindowSize(v->Size);
                ImGui::Begin("rdp", nullptr, ImGuiWindowFlags_NoDecoration);
                rdp::zeige(s, 4);
                ImGui::End();
            });
            glfwSwapBuffers(tf.fenster);
        }
    };
    for (int i = 0; i < 200 && !s.textur; ++i) bilder(1);
    ASSERT_TRUE(s.textur);
    befehl("xdotool mousemove 450 350");
    bilder(5);
    // A click into the picture gives the view the keyboard.
    befehl("xdotool mousedown 1");
    bilder(3);
    befehl("xdotool mouseup 1");
    bilder(5);
    // "at" in the German layout is AltGr+Q: xdotool holds the level-3 shift and presses Q,
    // while the frames keep running so that GLFW sees both.
    befehl("(xdotool keydown 108; sleep 0.2; xdotool key --delay 200 q; sleep 0.2; "
           "xdotool keyup 108) >/dev/null 2>&1 &");
    bilder(80);
    std::string text;
    int ats = 0, qs = 0;
    for (int versuch = 0; versuch < 100; ++versuch) {
        ats = qs = 0;
        for (auto& a : json_zeilen(protokoll)) {
            if (!a.is_array()) continue;
            if (a.size() == 2 && a[0] == "#text") text = a[1];
            if (a.size() == 3 && a[0] == "key" && a[2] == "1" && a[1] == "64") ++ats;
            if (a.size() == 3 && a[0] == "key" && a[2] == "1" && (a[1] == "113" || a[1] == "81")) ++qs;
        }
        if (ats) break;
        bilder(2);
    }
    EXPECT_EQ(text, "@");
    EXPECT_EQ(ats, 1);
    EXPECT_EQ(qs, 0);
}

// A picture larger than one frame's upload goes up in strips: the new texture is shown once it is
// whole, and rows changed again and again at the top do not starve those below.
TEST(RdpImFenster, GrossesBildGehtInStreifenHoch) {
    Xvfb x;
    ASSERT_FALSE(x.anzeige.empty()) << "Xvfb startet nicht";
    Testfenster tf(900, 700, "Remote-Desktop");
    ASSERT_TRUE(tf.fenster);
    stil::setze_design("dunkel", "orange");
    stil::lade_schriften("tafel");
    RdpSitzung s;
    auto [sender, empfaenger] = terminal::neuer_kanal();
    s.sender = sender;
    s.fokus_anfordern = false;
    constexpr int B = 1920, H = 1080;
    auto male = [&](uint8_t wert) {
        std::lock_guard l(s.anzeige->sperre);
        Anzeige& a = s.anzeige->a;
        if (!a.ebenen.contains(0)) a.verarbeite({"size", "0", std::to_string(B), std::to_string(H)});
        std::fill(a.ebenen[0].rgba.begin(), a.ebenen[0].rgba.end(), wert);
        a.schmutzig = Rechteck{0, 0, B, H};
        a.geaendert = true;
    };
    auto bild = [&] {
        tf.bild([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("rdp", nullptr, ImGuiWindowFlags_NoDecoration);
            rdp::zeige(s, 4);
            ImGui::End();
        });
        glfwSwapBuffers(tf.fenster);
    };
    auto texturzeile = [&](int y) {
        std::vector<uint8_t> px(size_t(B) * H * 4);
        glBindTexture(GL_TEXTURE_2D, s.textur->id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return std::vector<uint8_t>(px.begin() + ptrdiff_t(y) * B * 4, px.begin() + ptrdiff_t(y + 1) * B * 4);
    };
    male(40);
    int bilder = 0;
    while (!s.textur && bilder < 20) bild(), ++bilder;
    ASSERT_TRUE(s.textur);
    EXPECT_GT(bilder, 1) << "one frame uploaded all of a full-HD picture";
    EXPECT_LE(bilder, int(uint64_t(B) * H * 4 / rdp::HOCHLADEN_BYTES) + 1);
    EXPECT_EQ(texturzeile(H - 1), std::vector<uint8_t>(size_t(B) * 4, 40)) << "shown before it was whole";

    // The desktop changes all of it in every frame: the last row still follows within a round.
    for (int i = 0; i < 8; ++i) {
        male(uint8_t(100 + i));
        bild();
    }
    const std::vector<uint8_t> unten = texturzeile(H - 1);
    EXPECT_NE(unten[0], 40) << "the bottom rows starved";
    EXPECT_EQ(unten, std::vector<uint8_t>(size_t(B) * 4, unten[0]));
    // Quiet again: after the rest of the round the texture is the layer.
    for (int i = 0; i < 10; ++i) bild();
    EXPECT_EQ(texturzeile(0), std::vector<uint8_t>(size_t(B) * 4, 107));
    EXPECT_EQ(texturzeile(H - 1), std::vector<uint8_t>(size_t(B) * 4, 107));
}
