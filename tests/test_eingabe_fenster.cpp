// Typing into the terminal and the remote desktop of the whole program in a real window under a
// private Xvfb, with xdotool, against the built-in server (a real bash on its pseudo-terminal,
// its synthetic Guacamole desktop): fast typing stays in order, "?" goes to the view that has
// the keyboard, and Ctrl goes along with a click. Pictures go to eingabe-bilder/ in the build
// folder.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app.h"
#include "eingabefolge.h"
#include "hilfen.h"
#include "lokal.h"
#include "seite.h"
#include "testfenster.h"

namespace {

using nlohmann::json;

// One server, one login and one window with the App; every test runs in a process of its own.
struct Umwelt {
    Xvfb x;
    TempOrdner ordner;
    std::filesystem::path protokoll = ordner.pfad / "desktop.jsonl";
    TestServer server{{"TW_CONFIG=" + konfig().string()}};
    Zugang zugang;
    ApiKlient klient;
    std::unique_ptr<Umgebung> appdata;
    std::unique_ptr<Testfenster> tf;
    std::unique_ptr<App> app;
    std::string fehler;

    std::filesystem::path konfig() {
        const auto pfad = ordner.pfad / "config.json";
        std::ofstream(pfad) << json{{"terminal", {{"befehl", {"/bin/bash", "--norc", "--noprofile"}}}},
                                    {"rdp", {{"pc", true}, {"protokoll", protokoll.string()}}}}
                                   .dump();
        return pfad;
    }

    Umwelt() { fehler = starte(); }
    ~Umwelt() {
        app.reset();  // before the window and ImGui go
        tf.reset();
    }

    std::string starte() {
        if (x.anzeige.empty()) return "Xvfb startet nicht";
        if (auto f = richte_ein_und_entsperre(server, zugang, klient); !f.empty()) return f;
        const ApiErgebnis sprache = klient.aktion("einstellungen.update", {{"patch", {{"sprache", "de"}}}});
        if (auto* f = std::get_if<ApiFehler>(&sprache)) return f->text();
        appdata = std::make_unique<Umgebung>("APPDATA", ordner.pfad.string());
        lokal::schreibe_server_adresse(server.adresse());
        lokal::schreibe_sitzung(*klient.lies_token());
        tf = std::make_unique<Testfenster>(1344, 821, "Morva Quellwerk");
        if (!tf->fenster) return "kein Fenster auf " + x.anzeige;
        Start start;
        start.fenster = tf->fenster;
        app = App::neu(std::move(start));
        glfwFocusWindow(tf->fenster);
        if (!warte_bis([&] {
                auto l = app->datenbestand.sperre();
                return app->datenbestand.geteilt->daten.geladen;
            }))
            return "keine Daten";
        return {};
    }

    // n frames, each after a pause in which the X server delivers what xdotool sent.
    void bilder(int n, int pause_ms = 15) {
        for (int i = 0; i < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
            tf->programmbild(*app);
            glfwSwapBuffers(tf->fenster);
        }
    }
    bool warte_bis(const std::function<bool()>& bedingung, int sekunden = 10) {
        for (int i = 0; i < sekunden * 50; ++i) {
            if (bedingung()) return true;
            bilder(1, 20);
        }
        return bedingung();
    }
    // xdotool while frames keep going every few milliseconds, as in the program's loop.
    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        waehrenddessen(std::move(args), [&] { bilder(1, 4); });
        bilder(4);
    }
    // The screen point `ox`, `oy` points into the child window `name`.
    std::optional<std::pair<int, int>> in_fenster(const std::string& name, float ox, float oy) {
        for (ImGuiWindow* w : GImGui->Windows) {
            if (!w->Active || std::string_view(w->Name).find("/" + name + "_") == std::string_view::npos) continue;
            int fx = 0, fy = 0;
            glfwGetWindowPos(tf->fenster, &fx, &fy);
            return std::pair{fx + int(w->Pos.x + ox), fy + int(w->Pos.y + oy)};
        }
        return std::nullopt;
    }
    void speichere(const std::string& name) {
        const auto o = std::filesystem::path(QW_BAU) / "eingabe-bilder";
        std::filesystem::create_directories(o);
        std::system(("import -window root " + (o / name).string() + " 2>/dev/null").c_str());
    }

    // The terminal's screen, one line each, trailing blanks cut.
    std::vector<std::string> terminalzeilen() {
        std::vector<std::string> aus;
        if (!app->terminal.sitzung) return aus;
        auto& m = *app->terminal.sitzung->parser;
        std::lock_guard l(m.sperre);
        const auto& b = m.emu.aktiv();
        for (int z = 0; z < b.zeilen_zahl; ++z) {
            std::string t = terminal::text_zwischen(b, b.inhalt_zeile(z), 0, b.inhalt_zeile(z), b.spalten);
            while (!t.empty() && t.back() == ' ') t.pop_back();
            aus.push_back(t);
        }
        return aus;
    }
    bool zeile_da(const std::string& zeile) {
        for (const auto& z : terminalzeilen())
            if (z == zeile) return true;
        return false;
    }
    static bool ist_prompt(const std::string& z) { return z.ends_with("$") || z.ends_with("#"); }
    // The command line `befehl` ran and the shell shows its next prompt below it.
    bool zurueck_nach(const std::string& befehl) {
        auto zeilen = terminalzeilen();
        for (size_t i = 0; i + 1 < zeilen.size(); ++i)
            if ((zeilen[i].ends_with("# " + befehl) || zeilen[i].ends_with("$ " + befehl)) && ist_prompt(zeilen[i + 1]))
                return true;
        return false;
    }
    // The terminal page with its shell ready and the view holding the keyboard; else what it shows.
    std::string terminal_bereit() {
        app->navigation = Navigation::zu_seite(Seite::TERMINAL);
        if (warte_bis([&] {
                for (const auto& z : terminalzeilen())
                    if (ist_prompt(z)) return app->terminal.sitzung->hat_fokus;
                return false;
            }))
            return {};
        std::string was = "screen:";
        for (const auto& z : terminalzeilen()) was += "\n" + z;
        if (app->terminal.sitzung) {
            std::lock_guard l(app->terminal.sitzung->status->sperre);
            was += "\nstatus " + std::to_string(int(app->terminal.sitzung->status->zustand)) + " " +
                   app->terminal.sitzung->status->meldung + " focus " + std::to_string(app->terminal.sitzung->hat_fokus);
        }
        return was;
    }

    // What the desktop received, one instruction a line.
    std::vector<json> desktop_empfing() { return json_zeilen(protokoll); }
    std::string desktop_text() { return ::desktop_text(desktop_empfing()); }
    // The Remote-Desktop page with the PC's desktop shown and the view holding the keyboard
    // after a click into the picture.
    bool desktop_bereit() {
        app->navigation = Navigation::zu_seite(Seite::RDP);
        bilder(2);
        app->rdp.sitzung = RdpSitzung::starte(app->api, app->ctx, "pc", "Mein PC", 1000, 600);
        if (!warte_bis([&] { return app->rdp.sitzung->textur != nullptr; })) return false;
        bilder(5);
        auto bild = in_fenster("rdp_ansicht", 300, 200);
        if (!bild) return false;
        xdotool({"mousemove", std::to_string(bild->first), std::to_string(bild->second), "click", "1"});
        return warte_bis([&] { return eingabefolge::tastatur_gehalten(); });
    }
};

Umwelt* U = nullptr;

class EingabeImFenster : public ::testing::Test {
protected:
    static void SetUpTestSuite() { U = new Umwelt(); }
    static void TearDownTestSuite() {
        delete U;
        U = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(U->fehler.empty()) << U->fehler; }
};

}  // namespace

// Eight commands typed 2 ms apart: several keys reach each frame, and every Enter must stay
// behind the letters of its own command (it once ran "echo Burs" and then "t4echo Burst5").
TEST_F(EingabeImFenster, TerminalBehaeltDieReihenfolgeBeiZweiMillisekunden) {
    ASSERT_EQ(U->terminal_bereit(), "");
    // Letters typed while a command runs are echoed by the terminal driver before the command's
    // output ("echo BurstBurst5" on a busy machine); without that echo only bash draws the lines.
    U->xdotool({"type", "--delay", "2", "stty -echo\r"});
    ASSERT_TRUE(U->warte_bis([] { return U->zurueck_nach("stty -echo"); }));
    std::string befehle;
    for (int i = 1; i <= 8; ++i) befehle += "echo Burst" + std::to_string(i) + "\r";
    U->xdotool({"type", "--delay", "2", befehle});
    EXPECT_TRUE(U->warte_bis([] { return U->zeile_da("Burst8"); }));
    U->speichere("terminal-burst.png");
    for (int i = 1; i <= 8; ++i) EXPECT_TRUE(U->zeile_da("Burst" + std::to_string(i))) << i;
    for (const auto& z : U->terminalzeilen()) EXPECT_EQ(z.find("command not found"), std::string::npos) << z;
}

// "?" belongs to the shell while the terminal has the keyboard: the shortcut list stays shut
// and nothing typed after it is lost.
TEST_F(EingabeImFenster, FragezeichenGehtInsTerminal) {
    ASSERT_EQ(U->terminal_bereit(), "");
    U->xdotool({"type", "--delay", "2", "echo rc=$? ende\r"});
    EXPECT_TRUE(U->warte_bis([] { return U->zeile_da("rc=0 ende"); }));
    EXPECT_FALSE(U->app->tastenkuerzel_offen);
    U->speichere("terminal-fragezeichen.png");
}

TEST_F(EingabeImFenster, FragezeichenGehtAnDenDesktop) {
    ASSERT_TRUE(U->desktop_bereit());
    U->xdotool({"type", "--delay", "2", "wer?wie"});
    EXPECT_TRUE(U->warte_bis([] { return U->desktop_text() == "wer?wie"; })) << U->desktop_text();
    EXPECT_FALSE(U->app->tastenkuerzel_offen);
    U->speichere("desktop-fragezeichen.png");
}

// Ctrl held for a click reaches the desktop before the button, and is let go after it.
TEST_F(EingabeImFenster, StrgKlickAufDemDesktop) {
    ASSERT_TRUE(U->desktop_bereit());
    auto bild = U->in_fenster("rdp_ansicht", 500, 300);
    ASSERT_TRUE(bild);
    U->xdotool({"mousemove", std::to_string(bild->first), std::to_string(bild->second)});
    const size_t vorher = U->desktop_empfing().size();
    U->xdotool({"keydown", "ctrl"});
    U->xdotool({"mousedown", "1"});
    U->xdotool({"mouseup", "1"});
    U->xdotool({"keyup", "ctrl"});
    std::vector<std::string> folge;
    U->warte_bis([&] {
        folge.clear();
        const auto alle = U->desktop_empfing();
        for (size_t i = vorher; i < alle.size(); ++i) {
            const json& a = alle[i];
            if (a.is_array() && a.size() == 3 && a[0] == "key") folge.push_back("key " + a[1].get<std::string>() + " " + a[2].get<std::string>());
            if (a.is_array() && a.size() == 4 && a[0] == "mouse") folge.push_back("mouse " + a[3].get<std::string>());
        }
        return !folge.empty() && folge.back() == "key 65507 0";
    });
    // The move before may reach the record late, and moves repeat a mask: what counts is the
    // order of Ctrl and the button from the Ctrl press on.
    std::vector<std::string> ab_strg;
    for (const auto& f : folge)
        if ((ab_strg.empty() && f == "key 65507 1") || (!ab_strg.empty() && f != ab_strg.back())) ab_strg.push_back(f);
    EXPECT_EQ(ab_strg, (std::vector<std::string>{"key 65507 1", "mouse 1", "mouse 0", "key 65507 0"})) << testing::PrintToString(folge);
}
