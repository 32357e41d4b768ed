// The remote-desktop view in a real window under a private Xvfb with a German keyboard layout,
// against the built-in server's desktop: AltGr+Q types exactly one "@" there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "fernsteuerung/sitzung.h"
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
