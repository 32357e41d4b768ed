// The remote-desktop view in headless frames over a desktop that is already there: the keys and
// characters of one frame go out in the order they came, and Ctrl and Alt held for a click, a
// drag or a wheel step reach the desktop before it, except while AltGr types.
#include <gtest/gtest.h>

#include <functional>

#include "bildtext.h"
#include "fernsteuerung/guacamole.h"
#include "fernsteuerung/textur.h"
#include "seiten/rdp.h"
#include "tastenfolge.h"

namespace {

using namespace tastenfolge;

struct Ansicht {
    ImguiProbe k{ImVec2(900, 700)};
    RdpSitzung s;
    terminal::Empfaenger empfaenger;

    Ansicht() {
        tastenbelegung();
        auto [sender, e] = terminal::neuer_kanal();
        s.sender = sender;
        empfaenger = std::move(e);
        // A 800 x 600 desktop, its picture already uploaded (a texture without GL behind it).
        s.anzeige->a.verarbeite({"size", "0", "800", "600"});
        s.anzeige->a.geaendert = false;
        s.anzeige->a.schmutzig.reset();
        s.textur = std::make_shared<Textur>();
        s.textur->breite = 800, s.textur->hoehe = 600;
        k.maus = ImVec2(300, 200);
        for (int i = 0; i < 3; ++i) bild();
        gesendet();
    }
    void bild(const std::function<void()>& eingabe = nullptr) {
        if (eingabe) eingabe();
        k.bild([&] { rdp::zeige(s, 4); });
        lass_alles_los();
        ImGui::GetIO().MouseWheel = 0;
    }
    // "key 97 1" for keys, "mouse 1" (the button mask) for the pointer; a move repeats no mask.
    std::vector<std::string> gesendet() {
        std::vector<std::string> aus;
        guacamole::Leser leser;
        while (auto e = empfaenger.nimm()) {
            auto r = leser.fuettere(std::get<Terminaleingabe::Text>(e->wert).text);
            for (const auto& a : std::get<std::vector<guacamole::Anweisung>>(r)) {
                std::string z = a[0] == "key" ? "key " + a[1] + " " + a[2] : a[0] == "mouse" ? "mouse " + a[3] : a[0];
                if (aus.empty() || z != aus.back() || a[0] != "mouse") aus.push_back(z);
            }
        }
        return aus;
    }
};

std::string key(uint32_t sym, bool d) { return "key " + std::to_string(sym) + (d ? " 1" : " 0"); }

}  // namespace

TEST(RdpAnsicht, TastenUndZeichenEinesBildesInIhrerReihenfolge) {
    struct Fall {
        const char* name;
        std::function<void()> tippen;
        std::vector<std::string> erwartet;
    };
    const Fall faelle[] = {
        {"letters, Enter, letters",
         [] {
             zeichen("ab");
             tippe_taste(ENTER);
             zeichen("c");
         },
         {key('a', 1), key('a', 0), key('b', 1), key('b', 0), key(0xff0d, 1), key(0xff0d, 0), key('c', 1), key('c', 0)}},
        {"Shift pressed and let go between two letters",
         [] {
             taste(eingabefolge::UMSCHALT_LINKS);
             taste('A', UMSCHALT);
             zeichen("A");
             los('A', UMSCHALT);
             los(eingabefolge::UMSCHALT_LINKS, UMSCHALT);
             zeichen("b");
         },
         {key(0xffe1, 1), key('A', 1), key('A', 0), key(0xffe1, 0), key('b', 1), key('b', 0)}},
        {"Ctrl+C between letters",
         [] {
             zeichen("x");
             taste(eingabefolge::STRG_LINKS);
             tippe_taste('C', STRG);
             los(eingabefolge::STRG_LINKS, STRG);
             zeichen("y");
         },
         {key('x', 1), key('x', 0), key(0xffe3, 1), key('c', 1), key('c', 0), key(0xffe3, 0), key('y', 1), key('y', 0)}},
        {"Shift held on both sides stays held until both are up",
         [] {
             taste(eingabefolge::UMSCHALT_LINKS);
             taste(eingabefolge::UMSCHALT_RECHTS, UMSCHALT);
             los(eingabefolge::UMSCHALT_LINKS, UMSCHALT);
             tippe_taste(LINKS, UMSCHALT);
             los(eingabefolge::UMSCHALT_RECHTS, UMSCHALT);
         },
         {key(0xffe1, 1), key(0xff51, 1), key(0xff51, 0), key(0xffe1, 0)}},
        {"F1 and F12 between letters",
         [] {
             zeichen("a");
             tippe_taste(F1);
             tippe_taste(F12);
         },
         {key('a', 1), key('a', 0), key(0xffbe, 1), key(0xffbe, 0), key(0xffc9, 1), key(0xffc9, 0)}},
        // AltGr on X11 is the right Alt key; on Windows the key comes with Ctrl and Alt held.
        {"AltGr+Q on X11",
         [] {
             taste(eingabefolge::ALT_RECHTS);
             taste('Q');
             zeichen("@");
             los('Q');
             los(eingabefolge::ALT_RECHTS);
         },
         {key('@', 1), key('@', 0)}},
        {"AltGr+Q on Windows",
         [] {
             taste(eingabefolge::ALT_RECHTS, STRG_ALT);
             taste('Q', STRG_ALT);
             zeichen("@");
             los('Q', STRG_ALT);
             los(eingabefolge::ALT_RECHTS, STRG_ALT);
         },
         {key('@', 1), key('@', 0)}},
    };
    for (const auto& f : faelle) {
        Ansicht a;
        a.bild(f.tippen);
        a.bild();
        EXPECT_EQ(a.gesendet(), f.erwartet) << f.name;
    }
}

// A modifier held for the mouse goes out before the button or the wheel step.
TEST(RdpAnsicht, StrgUndAltGehenMitDerMaus) {
    // Each step is one frame's input, given the view's probe for the pointer.
    using Schritt = std::function<void(ImguiProbe&)>;
    auto druecke = [](int t) -> Schritt { return [t](ImguiProbe&) { taste(t); }; };
    auto lasse = [](int t) -> Schritt { return [t](ImguiProbe&) { los(t); }; };
    auto knopf = [](bool unten) -> Schritt { return [unten](ImguiProbe& p) { p.gedrueckt = unten; }; };
    auto bewege = []() -> Schritt { return [](ImguiProbe& p) { p.maus = ImVec2(340, 230); }; };
    auto rad = []() -> Schritt { return [](ImguiProbe&) { ImGui::GetIO().MouseWheel = 1; }; };
    struct Fall {
        const char* name;
        std::vector<Schritt> bilder;
        std::vector<std::string> erwartet;
    };
    const Fall faelle[] = {
        {"Ctrl+click",
         {druecke(eingabefolge::STRG_LINKS), knopf(true), knopf(false), lasse(eingabefolge::STRG_LINKS)},
         {key(0xffe3, 1), "mouse 1", "mouse 0", key(0xffe3, 0)}},
        {"Ctrl and the click in one frame",
         {[](ImguiProbe& p) {
              taste(eingabefolge::STRG_LINKS);
              p.gedrueckt = true;
          },
          knopf(false), lasse(eingabefolge::STRG_LINKS)},
         {key(0xffe3, 1), "mouse 1", "mouse 0", key(0xffe3, 0)}},
        {"Alt+drag",
         {druecke(eingabefolge::ALT_LINKS), knopf(true), bewege(), knopf(false), lasse(eingabefolge::ALT_LINKS)},
         {key(0xffe9, 1), "mouse 1", "mouse 0", key(0xffe9, 0)}},
        {"Ctrl+wheel",
         {druecke(eingabefolge::STRG_LINKS), rad(), lasse(eingabefolge::STRG_LINKS)},
         {key(0xffe3, 1), "mouse 8", "mouse 0", key(0xffe3, 0)}},
        {"a plain click",
         {knopf(true), knopf(false)},
         {"mouse 1", "mouse 0"}},
        {"a move with Ctrl held sends no Ctrl",
         {druecke(eingabefolge::STRG_LINKS), bewege(), lasse(eingabefolge::STRG_LINKS)},
         {"mouse 0"}},
        // AltGr typing and clicking in the same frame: the click goes out without Alt.
        {"a click while AltGr types",
         {[](ImguiProbe& p) {
              taste(eingabefolge::ALT_RECHTS);
              taste('Q');
              zeichen("@");
              p.gedrueckt = true;
          },
          [](ImguiProbe& p) {
              los('Q');
              los(eingabefolge::ALT_RECHTS);
              p.gedrueckt = false;
          }},
         {key('@', 1), key('@', 0), "mouse 1", "mouse 0"}},
    };
    for (const auto& f : faelle) {
        Ansicht a;
        for (const auto& b : f.bilder) a.bild([&] { b(a.k); });
        a.bild();
        EXPECT_EQ(a.gesendet(), f.erwartet) << f.name;
    }
}

// A desktop that announces no area leaves nothing to upload: the view then asks for no frames,
// and the next real size is shown as usual.
TEST(RdpAnsicht, DesktopOhneFlaecheFragtNachKeinemBild) {
    Ansicht a;
    a.s.anzeige->a.verarbeite({"size", "0", "0", "0"});
    a.bild();
    const uint64_t vorher = a.s.ctx.z->anfragen;
    for (int i = 0; i < 3; ++i) a.bild();
    EXPECT_EQ(a.s.ctx.z->anfragen, vorher) << "frames asked for while nothing changes";

    a.s.anzeige->a.verarbeite({"size", "0", "640", "480"});
    for (int i = 0; i < 4 && !(a.s.textur && a.s.textur->breite == 640); ++i) a.bild();
    ASSERT_TRUE(a.s.textur);
    EXPECT_EQ(a.s.textur->breite, 640u);
    EXPECT_EQ(a.s.textur->hoehe, 480u);
}
