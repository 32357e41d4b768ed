// The shell in the real window under a private Xvfb, logged in to the built-in server, driven
// with xdotool: moving and resizing the frameless window, the palette, the shortcuts, the page
// bar and the shortcut list. Pictures of the shell in a dark and a light scheme go to
// schale-bilder/ in the build folder.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <array>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>
#include "testfenster.h"

#include "app.h"
#include "bildtext.h"
#include "hilfen.h"
#include "lokal.h"
#include "seite.h"
#include "stil.h"

namespace {

bool befehl(const std::string& b) { return std::system(b.c_str()) == 0; }

struct Fenster {
    int x = 0, y = 0, b = 0, h = 0;
};

// Everything the tests share: one server, one login, one window with the App.
struct Umwelt {
    Xvfb x;
    TestServer server;
    Zugang zugang;
    TempOrdner ordner;
    std::unique_ptr<Umgebung> appdata;
    std::optional<ApiKlient> klient;
    std::unique_ptr<Testfenster> testfenster;
    GLFWwindow* fenster = nullptr;
    std::unique_ptr<App> app;
    std::string fehler;

    Umwelt() { fehler = starte(); }

    std::string starte() {
        if (x.anzeige.empty()) return "Xvfb startet nicht";
        if (!server.laeuft()) return server.fehler;
        if (auto f = richte_ein(server, zugang)) return *f;
        auto k = angemeldeter_klient(server, zugang);
        if (auto* f = std::get_if<std::string>(&k)) return *f;
        klient = std::get<ApiKlient>(k);
        // A German interface in the dark scheme, stored on the server as the user would set it.
        ApiErgebnis design = klient->aktion("einstellungen.update", {{"patch", {{"theme", "dunkel"}, {"sprache", "de"}}}});
        if (auto* f = std::get_if<ApiFehler>(&design)) return f->text();
        if (auto f = lege_daten_an()) return *f;
        appdata = std::make_unique<Umgebung>("APPDATA", ordner.pfad.string());
        lokal::schreibe_server_adresse(server.adresse());
        lokal::schreibe_sitzung(*klient->lies_token());

        glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "GLFW %d: %s\n", code, text); });
        testfenster = std::make_unique<Testfenster>(1344, 821, "Morva Quellwerk");
        fenster = testfenster->fenster;
        if (!fenster) return "kein Fenster auf " + x.anzeige;
        glfwSetWindowSizeLimits(fenster, 884, 561, GLFW_DONT_CARE, GLFW_DONT_CARE);
        Start start;
        start.fenster = fenster;
        app = App::neu(std::move(start));
        glfwSetWindowPos(fenster, 100, 80);
        glfwFocusWindow(fenster);
        // Until the first load has arrived and the pages are there.
        for (int i = 0; i < 400 && !geladen(); ++i) bilder(1, 10);
        if (!geladen()) return "keine Daten";
        bilder(5);
        return {};
    }

    // Two projects with open tasks, two new inbox entries and the vault unlocked for good.
    std::optional<std::string> lege_daten_an() {
        auto fehler = [](const ApiErgebnis& e, const char* was) -> std::optional<std::string> {
            if (auto* f = std::get_if<ApiFehler>(&e)) return std::string(was) + ": " + f->text();
            return std::nullopt;
        };
        for (const char* name : {"Gartenhaus", "ŁÓDŹ-Umzug"}) {
            ApiErgebnis e = klient->sende_json("/api/projekt-anlegen", {{"felder", {{"name", name}}}});
            if (auto f = fehler(e, "Projekt")) return f;
            projekt_ids.push_back(std::get<nlohmann::json>(e)["projekt"]["id"].get<std::string>());
        }
        for (const char* t : {"Zaun streichen", "Dach decken"})
            if (auto f = fehler(klient->aktion("aufgabe.neu", {{"projekt", projekt_ids[0]}, {"text", t}}), "Aufgabe"))
                return f;
        for (const char* t : {"Rechnung prüfen", "Angebot lesen"})
            if (auto f = fehler(klient->aktion("eingang.neu", {{"text", t}}), "Eingang")) return f;
        return fehler(klient->sende_json("/api/entsperren", {{"passwort", zugang.passwort},
                                                             {"code", zugang.naechster_code()},
                                                             {"dauerhaft", true}}),
                      "Entsperren");
    }
    std::vector<std::string> projekt_ids;

    bool geladen() {
        if (!app) return false;
        auto l = app->datenbestand.sperre();
        return app->datenbestand.geteilt->daten.geladen;
    }

    // n frames, each after a short pause in which the X server delivers what xdotool sent.
    void bilder(int n, int pause_ms = 15) {
        for (int i = 0; i < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
            testfenster->programmbild(*app);
            if (!bildname.empty()) {
                int b, h;
                glfwGetFramebufferSize(fenster, &b, &h);
                schreibe_bild(std::exchange(bildname, {}), b, h);
            }
            glfwSwapBuffers(fenster);
        }
    }

    Fenster lage() {
        Fenster f;
        glfwGetWindowPos(fenster, &f.x, &f.y);
        glfwGetWindowSize(fenster, &f.b, &f.h);
        return f;
    }

    void zeiger(int sx, int sy) {
        befehl("xdotool mousemove " + std::to_string(sx) + " " + std::to_string(sy));
        bilder(2);
    }
    // Press at one screen point, move in steps to another, release.
    void ziehe(int x1, int y1, int x2, int y2) {
        zeiger(x1, y1);
        befehl("xdotool mousedown 1");
        bilder(3);
        for (int s = 1; s <= 5; ++s) zeiger(x1 + (x2 - x1) * s / 5, y1 + (y2 - y1) * s / 5);
        befehl("xdotool mouseup 1");
        bilder(4);
    }
    void klicke(int sx, int sy) {
        zeiger(sx, sy);
        befehl("xdotool mousedown 1");
        bilder(2);
        befehl("xdotool mouseup 1");
        bilder(3);
    }
    // Held over a few frames: ImGui 1.86 misses a key pressed and released between two frames.
    void taste(const std::string& t) {
        befehl("xdotool keydown " + t);
        bilder(3);
        befehl("xdotool keyup " + t);
        bilder(3);
    }
    // Frames keep running while xdotool types: for a character beyond the keyboard map it maps
    // a spare key for a moment, and GLFW has to read the press while that mapping holds.
    void tippe(const std::string& text) { xdotool_laufend({"type", "--delay", "150", text}); }

    // An xdotool command run while frames keep going, as the program's loop would.
    void xdotool_laufend(std::vector<std::string> args, int pause_ms = 5) {
        args.insert(args.begin(), "xdotool");
        waehrenddessen(std::move(args), [&] { bilder(1, pause_ms); });
        bilder(4);
    }
    // The vault open for good again, on the server and in the window, after a test that locked it.
    void entsperre() {
        if (app->tresor->entsperrt.load()) return;
        ApiErgebnis e = klient->sende_json("/api/entsperren", {{"passwort", zugang.passwort}, {"code", zugang.naechster_code()},
                                                               {"dauerhaft", true}});
        ASSERT_TRUE(std::holds_alternative<nlohmann::json>(e)) << std::get<ApiFehler>(e).text();
        app->tresor->entsperrt = true;  // as the next poll finds it
        app->tresor->dauerhaft = true;
        bilder(3);
    }
    // In the program's own loop: a quick click while the loop sleeps (both halves in one frame),
    // then the window left alone until the loop sleeps again, then `text` typed at a person's pace.
    void klicke_dann_tippe(Programmschleife& schleife, std::pair<int, int> ort, const std::string& text) {
        schleife.waehrenddessen({"xdotool", "mousemove", std::to_string(ort.first), std::to_string(ort.second)});
        befehl("xdotool click 1");
        schleife.laufe(std::chrono::milliseconds(300));
        schleife.waehrenddessen({"xdotool", "type", "--delay", "60", text});
    }
    // Frames until the condition holds, at most about five seconds.
    bool warte_bis(const std::function<bool()>& bedingung) {
        for (int i = 0; i < 250; ++i) {
            if (bedingung()) return true;
            bilder(1, 20);
        }
        return bedingung();
    }
    std::optional<nlohmann::json> projekt_auf_dem_server(const std::string& id) {
        ApiErgebnis r = klient->hol_json("/api/daten/projekte");
        if (!std::holds_alternative<nlohmann::json>(r)) return std::nullopt;
        for (const auto& p : std::get<nlohmann::json>(r)["daten"]["projekte"])
            if (p.value("id", "") == id) return p;
        return std::nullopt;
    }

    // The glyphs one ImGui window and its child windows drew in the last frame: the text
    // without blanks, and each byte's screen position within the window.
    struct Gezeichnet {
        std::string text;
        std::vector<ImVec2> orte;
    };
    static Gezeichnet gezeichnet(const char* id) {
        ImGuiWindow* fenster = ImGui::FindWindowByName(id);
        if (!fenster || !fenster->Active) return {};
        return gezeichnet(fenster, true);
    }
    // The glyphs of one window, and with `kinder` those of its child windows.
    static Gezeichnet gezeichnet(ImGuiWindow* fenster, bool kinder) {
        Gezeichnet aus;
        std::map<std::pair<float, float>, ImWchar> zeichen;
        for (ImFont* f : ImGui::GetIO().Fonts->Fonts)
            for (const ImFontGlyph& g : f->Glyphs)
                if (g.Visible) zeichen[{g.U0, g.V0}] = ImWchar(g.Codepoint);
        for (ImGuiWindow* w : GImGui->Windows) {
            if ((kinder ? w->RootWindow : w) != fenster || !w->Active) continue;
            const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
            for (int i = 0; i < v.Size; i += 4) {
                auto it = zeichen.find({v[i].uv.x, v[i].uv.y});
                if (it == zeichen.end()) continue;
                char utf8[5];
                for (const char* c = ImTextCharToUtf8(utf8, it->second); *c; ++c) {
                    aus.text += *c;
                    aus.orte.push_back(v[i].pos);
                }
            }
        }
        return aus;
    }
    static std::string text_in(const char* id) { return gezeichnet(id).text; }
    // The window of the last frame whose name holds `teil` ("/nachrichten_" for a child window).
    static ImGuiWindow* fenster_mit(std::string_view teil) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string_view(w->Name).find(teil) != std::string_view::npos) return w;
        return nullptr;
    }
    // What of a window is on the screen: a child is cut by the windows around it.
    static ImRect sichtbar(ImGuiWindow* w) {
        ImRect r = w->Rect();
        for (ImGuiWindow* p = w->ParentWindow; p; p = p->ParentWindow) r.ClipWithFull(p->ClipRect);
        return r;
    }
    // Where a text (without blanks) was drawn, in screen pixels.
    std::optional<std::pair<int, int>> finde_text(const char* id, const std::string& gesucht) {
        const Gezeichnet g = gezeichnet(id);
        const size_t p = g.text.find(gesucht);
        if (p == std::string::npos) return std::nullopt;
        const Fenster f = lage();
        return std::pair{f.x + int(g.orte[p].x) + 3, f.y + int(g.orte[p].y) + 5};
    }
    // Where the n-th `gesucht` after the first `anker` was drawn (both without blanks).
    std::optional<std::pair<int, int>> finde_text_nach(const char* id, const std::string& anker, const std::string& gesucht,
                                                       int n = 0) {
        const Gezeichnet g = gezeichnet(id);
        size_t p = g.text.find(anker);
        if (p == std::string::npos) return std::nullopt;
        for (p = g.text.find(gesucht, p); p != std::string::npos && n > 0; --n) p = g.text.find(gesucht, p + 1);
        if (p == std::string::npos) return std::nullopt;
        const Fenster f = lage();
        return std::pair{f.x + int(g.orte[p].x) + 3, f.y + int(g.orte[p].y) + 5};
    }
    // The project's detail, and where its "Nächster Schritt" label stands (the field lies below it).
    std::optional<std::pair<int, int>> zeige_naechsten_schritt(const std::string& id) {
        app->navigation = Navigation::zu_projekt(id);
        bilder(4);
        return finde_text("##haupt", "NächsterSchritt");
    }
    void klicke_text(const char* id, const std::string& text) {
        auto ort = finde_text(id, text);
        ASSERT_TRUE(ort) << text;
        klicke(ort->first, ort->second);
    }

    // The next frame, read back before it is shown.
    bool bild_speichern(const std::string& name) {
        bildname = name;
        bild_ok = false;
        bilder(1);
        return bild_ok;
    }
    std::string bildname;
    bool bild_ok = false;

    void schreibe_bild(const std::string& name, int b, int h) {
        std::filesystem::path ordner = std::filesystem::path(QW_BAU) / "schale-bilder";
        std::filesystem::create_directories(ordner);
        bild_ok = speichere_fensterbild((ordner / name).string(), b, h);
    }

    ~Umwelt() {
        app.reset();  // before the window and ImGui go
        testfenster.reset();
    }
};

Umwelt* U = nullptr;

class SchaleImFenster : public ::testing::Test {
protected:
    static void SetUpTestSuite() { U = new Umwelt(); }
    // The server and the X server end with it.
    static void TearDownTestSuite() {
        delete U;
        U = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(U->fehler.empty()) << U->fehler;
        // Every test starts on the overview.
        U->app->navigation = Navigation::zu_seite(1);
        U->bilder(2);
        if (!Kopflos::fenster_aktiv("gleise")) GTEST_SKIP() << "App::update zeichnet die Leisten noch nicht";
    }
};

}  // namespace

TEST_F(SchaleImFenster, TitelleisteVerschiebtDasFenster) {
    glfwSetWindowPos(U->fenster, 100, 80);
    U->bilder(3);
    const Fenster vorher = U->lage();
    // The free strip between the search field and the clock.
    U->ziehe(vorher.x + 700, vorher.y + 20, vorher.x + 850, vorher.y + 100);
    const Fenster nachher = U->lage();
    EXPECT_EQ(nachher.x, vorher.x + 150);
    EXPECT_EQ(nachher.y, vorher.y + 80);
    EXPECT_EQ(nachher.b, vorher.b);
    EXPECT_EQ(nachher.h, vorher.h);
    // The search field is no drag area: a drag within it moves nothing and opens the palette.
    U->ziehe(nachher.x + 300, nachher.y + 20, nachher.x + 340, nachher.y + 24);
    EXPECT_EQ(U->lage().x, nachher.x);
    EXPECT_TRUE(Kopflos::fenster_aktiv("###befehlspalette"));
    U->taste("Escape");
    EXPECT_FALSE(Kopflos::fenster_aktiv("###befehlspalette"));
}

TEST_F(SchaleImFenster, RaenderAendernDieGroesse) {
    glfwSetWindowPos(U->fenster, 100, 80);
    glfwSetWindowSize(U->fenster, 1200, 760);
    U->bilder(4);
    Fenster f = U->lage();
    // Right edge: only the width.
    U->ziehe(f.x + f.b - 3, f.y + 300, f.x + f.b + 117, f.y + 340);
    Fenster g = U->lage();
    EXPECT_EQ(g.x, f.x);
    EXPECT_EQ(g.b, f.b + 120);
    EXPECT_EQ(g.h, f.h);
    // Bottom-left corner: the left edge and the bottom follow, the right edge stays.
    U->ziehe(g.x + 2, g.y + g.h - 2, g.x - 48, g.y + g.h + 38);
    Fenster k = U->lage();
    EXPECT_EQ(k.x, g.x - 50);
    EXPECT_EQ(k.x + k.b, g.x + g.b);
    EXPECT_EQ(k.h, g.h + 40);
    // Top-right corner lies over the close button: resizing there must not close the window.
    U->ziehe(k.x + k.b - 2, k.y + 2, k.x + k.b - 102, k.y + 32);
    Fenster e = U->lage();
    EXPECT_EQ(e.b, k.b - 100);
    EXPECT_EQ(e.y, k.y + 30);
    EXPECT_FALSE(glfwWindowShouldClose(U->fenster));
    // Never below the minimum size.
    U->ziehe(e.x + e.b - 3, e.y + 300, e.x + 200, e.y + 300);
    EXPECT_EQ(U->lage().b, 884);
    glfwSetWindowSize(U->fenster, 1344, 821);
    U->bilder(3);
}

TEST_F(SchaleImFenster, PaletteFiltertUndNavigiert) {
    U->taste("ctrl+k");
    ASSERT_TRUE(Kopflos::fenster_aktiv("###befehlspalette"));
    EXPECT_NE(U->text_in("###befehlspalette").find("Gehezu:Übersicht"), std::string::npos);
    U->tippe("TERMI");
    const std::string text = U->text_in("###befehlspalette");
    EXPECT_NE(text.find("Gehezu:Terminal"), std::string::npos) << text;
    EXPECT_EQ(text.find("Übersicht"), std::string::npos) << text;
    U->bild_speichern("palette-dunkel.png");
    U->taste("Return");
    EXPECT_EQ(U->app->seite, Seite::TERMINAL);
    EXPECT_FALSE(Kopflos::fenster_aktiv("###befehlspalette"));

    // On the terminal the shortcuts rest; "?" is the shell's while the view has the keyboard and
    // opens the list once a click beside the view took it.
    U->taste("ctrl+1");
    EXPECT_EQ(U->app->seite, Seite::TERMINAL);
    U->taste("ctrl+k");
    EXPECT_FALSE(Kopflos::fenster_aktiv("###befehlspalette"));
    ASSERT_TRUE(U->warte_bis([] { return U->app->terminal.sitzung && U->app->terminal.sitzung->hat_fokus; }));
    U->tippe("?");
    EXPECT_FALSE(Kopflos::fenster_aktiv("###tastenkuerzel"));
    U->klicke_text("##haupt", "Sperrtsich");
    EXPECT_FALSE(U->app->terminal.sitzung->hat_fokus);
    U->tippe("?");
    EXPECT_TRUE(Kopflos::fenster_aktiv("###tastenkuerzel"));
    U->tippe("?");
    EXPECT_FALSE(Kopflos::fenster_aktiv("###tastenkuerzel"));
}

TEST_F(SchaleImFenster, StrgZifferZahnradUndReiter) {
    U->taste("ctrl+3");
    EXPECT_EQ(U->app->seite, Seite::EINGANG);
    U->taste("ctrl+0");
    EXPECT_EQ(U->app->seite, Seite::ZWISCHENABLAGE);
    U->taste("ctrl+comma");
    EXPECT_EQ(U->app->seite, Seite::EINSTELLUNGEN);
    const Fenster f = U->lage();
    // The first tab, then the gear at the right end of the page bar.
    U->klicke(f.x + 24, f.y + 40 + 21);
    EXPECT_EQ(U->app->seite, Seite::UEBERSICHT);
    U->klicke(f.x + f.b - 12 - 20, f.y + 40 + 21);
    EXPECT_EQ(U->app->seite, Seite::EINSTELLUNGEN);
}

TEST_F(SchaleImFenster, TastenkuerzelListeUndFusszeile) {
    U->tippe("?");
    ASSERT_TRUE(Kopflos::fenster_aktiv("###tastenkuerzel"));
    const std::string text = U->text_in("###tastenkuerzel");
    EXPECT_NE(text.find("Strg+1…9/0"), std::string::npos) << text;
    EXPECT_NE(text.find("DieseListe"), std::string::npos) << text;
    U->bild_speichern("tastenkuerzel-dunkel.png");
    U->tippe("?");
    EXPECT_FALSE(Kopflos::fenster_aktiv("###tastenkuerzel"));
    // The footer's own button toggles it as well.
    const std::string fuss = U->text_in("fuss");
    EXPECT_NE(fuss.find("Serververbunden"), std::string::npos) << fuss;
    EXPECT_NE(fuss.find("Version0.3.19"), std::string::npos) << fuss;
}

TEST_F(SchaleImFenster, BilderDunkelUndHell) {
    const Fenster f = U->lage();
    U->zeiger(f.x + 600, f.y + 400);
    EXPECT_TRUE(U->bild_speichern("schale-dunkel.png"));
    // From 1700 points on every tab shows its short title.
    glfwSetWindowSize(U->fenster, 1760, 900);
    U->taste("ctrl+3");
    U->zeiger(f.x + 600, f.y + 400);
    EXPECT_NE(U->text_in("gleise").find("Zwischenablage"), std::string::npos);
    EXPECT_TRUE(U->bild_speichern("schale-breit-dunkel.png"));
    glfwSetWindowSize(U->fenster, 1344, 821);
    U->taste("ctrl+1");
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(
        U->klient->aktion("einstellungen.update", {{"patch", {{"theme", "hell"}}}})));
    // The event stream reloads the settings and the window takes the scheme over.
    for (int i = 0; i < 300 && !stil::HELL.load(); ++i) U->bilder(1, 10);
    ASSERT_TRUE(stil::HELL.load());
    U->taste("ctrl+k");
    U->tippe("proj");
    EXPECT_TRUE(U->bild_speichern("palette-hell.png"));
    U->taste("Escape");
    U->zeiger(f.x + 600, f.y + 400);
    EXPECT_TRUE(U->bild_speichern("schale-hell.png"));
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(
        U->klient->aktion("einstellungen.update", {{"patch", {{"theme", "dunkel"}}}})));
    for (int i = 0; i < 300 && stil::HELL.load(); ++i) U->bilder(1, 10);
}

TEST_F(SchaleImFenster, PaletteOeffnetEinProjekt) {
    U->taste("ctrl+k");
    // Lower case typed, upper case stored: the filter maps both over all of Unicode.
    U->tippe("łódź");
    const std::string text = U->text_in("###befehlspalette");
    EXPECT_NE(text.find("Projekt:ŁÓDŹ-Umzug"), std::string::npos) << text;
    U->taste("Return");
    EXPECT_EQ(U->app->seite, Seite::PROJEKTE);
    EXPECT_EQ(U->app->offenes_projekt, U->projekt_ids[1]);
    // The heading names the detail, the chip the Projekte tab.
    EXPECT_NE(U->text_in("##haupt").find("Projekt2"), std::string::npos) << U->text_in("##haupt");
}

TEST_F(SchaleImFenster, FusszeileZaehltUndSperrt) {
    const std::string fuss = U->text_in("fuss");
    EXPECT_NE(fuss.find("2offeneAufgaben"), std::string::npos) << fuss;
    EXPECT_NE(fuss.find("Dauerhaftentsperrt·jetztsperren"), std::string::npos) << fuss;
    // The Eingang tab carries the count of new entries.
    EXPECT_NE(U->text_in("gleise").find("32"), std::string::npos) << U->text_in("gleise");
    U->klicke_text("fuss", "2neuimEingang");
    EXPECT_EQ(U->app->seite, Seite::EINGANG);
    U->klicke_text("fuss", "Dauerhaftentsperrt");
    for (int i = 0; i < 200 && U->app->tresor->entsperrt.load(); ++i) U->bilder(1, 10);
    EXPECT_FALSE(U->app->tresor->entsperrt.load());
    U->bilder(2);
    EXPECT_EQ(U->text_in("fuss").find("entsperrt"), std::string::npos);
}

TEST_F(SchaleImFenster, SperrenOhneServerMeldetDenFehler) {
    U->server.stoppe();
    U->taste("ctrl+k");
    U->tippe("sperren");
    U->taste("Return");
    bool toast = false;
    for (int i = 0; i < 300 && !toast; ++i) {
        U->bilder(1, 10);
        toast = Kopflos::fenster_aktiv("toasts");
    }
    EXPECT_TRUE(toast);
    EXPECT_TRUE(U->bild_speichern("sperren-fehler-dunkel.png"));
    for (int i = 0; i < 600 && U->text_in("fuss").find("Servergetrennt") == std::string::npos; ++i)
        U->bilder(1, 10);
    EXPECT_NE(U->text_in("fuss").find("Servergetrennt"), std::string::npos);
    ASSERT_TRUE(U->server.starte());
}

// Typed, Enter, Enter: one entry on the server, and the field is empty for the next one.
TEST_F(SchaleImFenster, EnterImEingangSpeichertEinmal) {
    U->taste("ctrl+3");
    ASSERT_EQ(U->app->seite, Seite::EINGANG);
    U->klicke_text("##haupt", "WassollClaudemachen?Enter");
    U->tippe("Zweimal Enter");
    U->taste("Return");
    ASSERT_TRUE(U->warte_bis([] { return U->app->eingang.entwurf.text.empty(); })) << U->app->eingang.entwurf.text;
    U->taste("Return");
    U->bilder(20, 20);
    EXPECT_TRUE(U->bild_speichern("eingang-nach-zwei-enter.png"));
    U->tippe("x");
    EXPECT_EQ(U->app->eingang.entwurf.text, "x") << "the sent text came back into the field";
    ApiErgebnis r = U->klient->hol_json("/api/daten/eingang");
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(r));
    int gleiche = 0;
    for (const auto& e : std::get<nlohmann::json>(r)["daten"]["eintraege"]) gleiche += e.value("text", "") == "Zweimal Enter";
    EXPECT_EQ(gleiche, 1);
    // Leave the composer empty for the tests after this one.
    U->taste("BackSpace");
}

// Strg+K and Strg+E take the focus from a detail field: each is leaving it, so the edit goes out.
// Strg+N gives the name field of the new project the focus.
TEST_F(SchaleImFenster, KuerzelNehmenDemFeldDenFokus) {
    const std::string id = U->projekt_ids[0];
    auto feld = U->zeige_naechsten_schritt(id);
    ASSERT_TRUE(feld);
    auto naechster = [&] {
        auto p = U->projekt_auf_dem_server(id);
        return p ? p->value("naechster", "") : std::string("?");
    };
    U->klicke(feld->first + 40, feld->second + 24);
    U->tippe("Pfosten");
    U->taste("ctrl+k");
    EXPECT_TRUE(Kopflos::fenster_aktiv("###befehlspalette"));
    EXPECT_TRUE(U->warte_bis([&] { return naechster() == "Pfosten"; })) << naechster();
    U->taste("Escape");
    U->warte_bis([&] {
        auto a = U->app->projekte.felder.find(id + ":naechster");
        return a == U->app->projekte.felder.end() || a->second == "Pfosten";
    });
    U->klicke(feld->first + 300, feld->second + 24);
    U->tippe(" setzen");
    U->taste("ctrl+e");
    EXPECT_EQ(U->app->seite, Seite::EINGANG);
    EXPECT_TRUE(U->warte_bis([&] { return naechster() == "Pfosten setzen"; })) << naechster();

    U->taste("ctrl+n");
    ASSERT_TRUE(U->app->neues_projekt);
    U->tippe("Gleich getippt");
    EXPECT_EQ(U->app->neues_projekt->name, "Gleich getippt");
    // Strg+N again starts the form afresh, also in the field that has the focus.
    U->taste("ctrl+n");
    U->tippe("Neu");
    EXPECT_EQ(U->app->neues_projekt->name, "Neu");
    U->app->neues_projekt.reset();
    U->bilder(2);
}

// The update dialog and the bridge offer open by themselves, here while a detail field is being
// typed into: the edit goes out once, before the window takes the keyboard.
TEST_F(SchaleImFenster, FensterDasSichSelbstOeffnetNimmtDieEingabeMit) {
    const std::string id = U->projekt_ids[0];
    auto feld = U->zeige_naechsten_schritt(id);
    ASSERT_TRUE(feld);
    auto projekt = [&] { return U->projekt_auf_dem_server(id).value_or(nlohmann::json::object()); };
    // Every change of the project is one change-log entry on the server.
    auto aenderungen = [&] {
        ApiErgebnis r = U->klient->hol_json("/api/daten/verlauf");
        int n = 0;
        if (auto* j = std::get_if<nlohmann::json>(&r))
            for (const auto& e : (*j)["daten"]["eintraege"]) n += e.value("projekt", "") == id;
        return n;
    };
    struct Fall {
        const char* name;
        std::function<void()> oeffne;
        const char* fenster;
        const char* schliessen;
    };
    const Fall faelle[] = {
        {"update", [] { app::lege_ab(U->app->update_info, std::optional(UpdateStand{UpdateStand::Art::Verfuegbar, "9.9.9", "", "", {}})); },
         "###update", "Später"},
        {"bruecke", [] { U->app->bruecken_dialog.offen = true; }, "###bruecke", "Später"},
    };
    for (const Fall& f : faelle) {
        const std::string text = std::string("Zaun ") + f.name;
        const int vorher = aenderungen();
        U->klicke(feld->first + 40, feld->second + 24);
        U->taste("ctrl+a");
        U->tippe(text);
        f.oeffne();
        ASSERT_TRUE(U->warte_bis([&] { return Kopflos::fenster_aktiv(f.fenster); })) << f.name;
        EXPECT_TRUE(U->warte_bis([&] { return projekt().value("naechster", "") == text; })) << f.name << ": " << projekt().dump();
        if (f.fenster == std::string("###update")) EXPECT_TRUE(U->bild_speichern("update-waehrend-eingabe-dunkel.png"));
        U->bilder(10, 20);
        EXPECT_EQ(aenderungen(), vorher + 1) << f.name << ": sent exactly once";
        U->klicke_text(f.fenster, f.schliessen);
        ASSERT_TRUE(U->warte_bis([&] { return !Kopflos::fenster_aktiv(f.fenster); })) << f.name;
        EXPECT_NE(U->text_in("##haupt").find(Kopflos::ohne_leerzeichen(text)), std::string::npos) << f.name << ": the field kept it";
    }
    // No offer left in the footer for the tests after this one.
    app::lege_ab(U->app->update_info, std::optional(UpdateStand{}));
    U->app->update_spaeter.reset();
    U->bilder(2);
}

// xdotool's own key delay (12 ms) at a display's frame rate: the comma, its release and the
// release of Strg often reach the program between the same two frames.
TEST_F(SchaleImFenster, SchnellesKuerzelGehtNichtVerloren) {
    for (int versuch = 0; versuch < 8; ++versuch) {
        U->app->navigation = Navigation::zu_seite(Seite::UEBERSICHT);
        U->bilder(3);
        U->xdotool_laufend({"key", "ctrl+comma"}, 16);
        EXPECT_EQ(U->app->seite, Seite::EINSTELLUNGEN) << "try " << versuch;
    }
}

// Escape closes the shortcut list wherever it is open, also over the terminal while the
// terminal has the keyboard; that Escape is the list's, the shell does not get it as well (a
// running cat shows what reaches the shell: the terminal echoes an Escape as "^[").
TEST_F(SchaleImFenster, EscapeSchliesstDieTastenkuerzelAuchUeberDemTerminal) {
    ASSERT_NO_FATAL_FAILURE(U->entsperre());
    U->app->navigation = Navigation::zu_seite(Seite::TERMINAL);
    U->bilder(3);
    ASSERT_TRUE(U->warte_bis([] { return U->app->terminal.sitzung.has_value(); }));
    // A session a lock before has ended is started again.
    if (U->finde_text("##haupt", "Neuverbinden")) U->klicke_text("##haupt", "Neuverbinden");
    ASSERT_TRUE(U->warte_bis([] { return U->text_in("##haupt").find("Verbunden") != std::string::npos; })) << U->text_in("##haupt");
    auto ansicht = [] {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::strstr(w->Name, "terminal_ansicht"))
                return std::optional(std::pair{int(w->Pos.x + w->Size.x / 2), int(w->Pos.y + w->Size.y / 2)});
        return std::optional<std::pair<int, int>>();
    };
    auto klicke_ins_terminal = [&] {
        const auto mitte = ansicht();
        ASSERT_TRUE(mitte);
        const Fenster f = U->lage();
        U->klicke(f.x + mitte->first, f.y + mitte->second);
        ASSERT_TRUE(U->warte_bis([] { return U->app->terminal.sitzung->hat_fokus; }));
    };
    ASSERT_NO_FATAL_FAILURE(klicke_ins_terminal());
    U->tippe("clear; cat\r");
    U->bilder(30, 20);
    U->klicke_text("fuss", "Tastenkürzel");
    ASSERT_TRUE(Kopflos::fenster_aktiv("###tastenkuerzel"));
    ASSERT_NO_FATAL_FAILURE(klicke_ins_terminal());
    ASSERT_TRUE(Kopflos::fenster_aktiv("###tastenkuerzel"));
    EXPECT_TRUE(U->bild_speichern("tastenkuerzel-ueber-terminal-dunkel.png"));
    U->taste("Escape");
    EXPECT_FALSE(Kopflos::fenster_aktiv("###tastenkuerzel"));
    U->bilder(30, 20);
    EXPECT_EQ(U->text_in("##haupt").find("^["), std::string::npos) << "the shell got the list's Escape";
    EXPECT_TRUE(U->bild_speichern("tastenkuerzel-escape-terminal-dunkel.png"));
    // Without the list the Escape is the shell's.
    U->taste("Escape");
    EXPECT_TRUE(U->warte_bis([] { return U->text_in("##haupt").find("^[") != std::string::npos; })) << U->text_in("##haupt");
    U->taste("ctrl+c");
}

// A field that takes the keyboard when it opens gets every key from the first one, also in a
// window left alone: ImGui hands the focus over a frame after it was asked for, and an idle
// window draws that frame only with the next input, which was then the first key typed.
TEST_F(SchaleImFenster, UmbenennenNimmtSchonDenErstenTastendruck) {
    const std::filesystem::path drive = U->server.daten.pfad / "drive";
    std::filesystem::create_directories(drive);
    std::ofstream(drive / "beta.txt") << "b";
    U->app->navigation = Navigation::zu_seite(Seite::DATEIEN);
    ASSERT_TRUE(U->warte_bis([] { return U->finde_text("##haupt", "beta.txt").has_value(); })) << U->text_in("##haupt");
    Programmschleife schleife{*U->testfenster, *U->app};
    for (int versuch = 0; versuch < 10; ++versuch) {
        const auto knopf = U->finde_text_nach("##haupt", "beta.txt", "Umbenennen");
        ASSERT_TRUE(knopf) << U->text_in("##haupt");
        U->klicke_dann_tippe(schleife, *knopf, "gamma.txt");
        ASSERT_TRUE(U->app->dateien.umbenennen) << "try " << versuch;
        // The name is selected at every open, so what is typed replaces it whole.
        EXPECT_EQ(U->app->dateien.umbenennen->second, "gamma.txt") << "try " << versuch;
        if (versuch == 0) EXPECT_TRUE(U->bild_speichern("umbenennen-dunkel.png"));
        U->app->dateien.umbenennen.reset();
        U->bilder(3);
    }
}

// A form window that opens for a new record gives its first field the keyboard: what is typed
// right after the click goes into it (two of them took no focus at all).
TEST_F(SchaleImFenster, NeuesFormularNimmtDasSofortGetippte) {
    ASSERT_NO_FATAL_FAILURE(U->entsperre());
    App& a = *U->app;
    struct Fall {
        const char* name;
        uint64_t seite;
        const char* fenster;
        const char* knopf;
        std::function<std::optional<std::string>()> feld;  // none while the form is closed
        std::function<void()> schliesse;
    };
    const Fall faelle[] = {
        {"Ablage", Seite::ZWISCHENABLAGE, "##haupt", "+Neu",
         [&] { return a.zwischenablage.editor ? std::optional(a.zwischenablage.editor->titel) : std::nullopt; },
         [&] { a.zwischenablage.editor.reset(); }},
        {"Bewerbung", Seite::BEWERBUNGEN, "##haupt", "NeueBewerbung",
         [&] { return a.bewerbungen.formular ? std::optional(a.bewerbungen.formular->felder.value("firma", std::string())) : std::nullopt; },
         [&] { a.bewerbungen.formular.reset(); }},
        {"Frist", Seite::FRISTEN, "##haupt", "NeueFrist",
         [&] { return a.fristen.formular ? std::optional(a.fristen.formular->name) : std::nullopt; },
         [&] { a.fristen.formular.reset(); }},
        {"Anmeldedaten", Seite::ANMELDEDATEN, "##haupt", "+NeuerEintrag",
         [&] { return a.anmeldedaten.formular ? std::optional(a.anmeldedaten.formular->dienst) : std::nullopt; },
         [&] { a.anmeldedaten.formular.reset(); }},
        {"Reiter", Seite::BEWERBUNGEN, "##haupt", "+Reiter", [&] { return a.bewerbungen.neuer_reiter; },
         [&] { a.bewerbungen.neuer_reiter.reset(); }},
        {"Projekt", Seite::UEBERSICHT, "titel", "+NeuesProjekt",
         [&] { return a.neues_projekt ? std::optional(a.neues_projekt->name) : std::nullopt; }, [&] { a.neues_projekt.reset(); }},
    };
    a.zwischenablage.reiter = 1;  // the Ablage, where "+ Neu" is
    Programmschleife schleife{*U->testfenster, a};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        a.navigation = Navigation::zu_seite(f.seite);
        ASSERT_TRUE(U->warte_bis([&] { return U->finde_text(f.fenster, f.knopf).has_value(); })) << U->text_in(f.fenster);
        U->bilder(4);  // a card's heading buttons move to the right edge once measured
        U->klicke_dann_tippe(schleife, *U->finde_text(f.fenster, f.knopf), "Xaver");
        EXPECT_EQ(f.feld(), std::optional<std::string>("Xaver"));
        if (f.seite == Seite::BEWERBUNGEN && a.bewerbungen.formular) {
            EXPECT_TRUE(U->bild_speichern("neue-bewerbung-getippt-dunkel.png"));
            // How the form looks while its save runs: "Speichert …", "Abbrechen" greyed, no close button.
            a.bewerbungen.formular->sendung.beginne();
            EXPECT_TRUE(U->bild_speichern("neue-bewerbung-speichert-dunkel.png"));
            a.bewerbungen.formular->sendung.stand->store(seiten::SendeStand::Ruht);
        }
        f.schliesse();
        U->bilder(3);
    }
}

// Three locked gates on Einstellungen, one below the other: each takes what is typed into its own
// fields, and its own button unlocks (with shared ids, two took no typing and one only Enter).
TEST_F(SchaleImFenster, DreiToreAufDenEinstellungenEntsperrtJedesMitSeinemKnopf) {
    U->app->navigation = Navigation::zu_seite(Seite::EINSTELLUNGEN);
    U->bilder(3);
    const Fenster f = U->lage();
    auto mausrad = [&](int knopf, int mal) {
        U->zeiger(f.x + f.b / 2, f.y + f.h / 2);
        for (int i = 0; i < mal; ++i) {
            befehl("xdotool click " + std::to_string(knopf));
            U->bilder(2);
        }
    };
    bool bild_gemacht = false;
    for (const std::string tor : {"Zugang", "Sicherheit", "Sicherungen"}) {
        ASSERT_TRUE(std::holds_alternative<nlohmann::json>(U->klient->sende_json("/api/sperren", nlohmann::json::object())));
        U->app->tresor->entsperrt = false;  // as the next poll finds it
        // From the top of the page, where the first gate shows once the page is locked.
        mausrad(4, 15);
        ASSERT_TRUE(U->warte_bis([&] { return U->text_in("##haupt").find("Zugang:entsperren") != std::string::npos; }))
            << U->text_in("##haupt");
        if (!bild_gemacht) bild_gemacht = U->bild_speichern("tresor-tore-dunkel.png");
        // Scrolled until the gate's button stands in the page above the footer.
        const std::string kopf = tor + ":entsperren";
        auto knopf = [&] { return U->finde_text_nach("##haupt", kopf, "Entsperren"); };
        auto sichtbar = [&] {
            auto k = knopf();
            return k && k->second > f.y + 120 && k->second < f.y + f.h - 60;
        };
        for (int i = 0; i < 40 && !sichtbar(); ++i) mausrad(5, 1);
        if (tor == "Sicherungen") EXPECT_TRUE(U->bild_speichern("tresor-tor-sicherungen-dunkel.png"));
        ASSERT_TRUE(sichtbar()) << tor;
        // The explanation names the password first; the field's hint comes second.
        auto passwort = U->finde_text_nach("##haupt", kopf, "Login-Passwort", 1);
        auto code = U->finde_text_nach("##haupt", kopf, "2FA-Code(6Ziffern)");
        ASSERT_TRUE(passwort && code) << tor;
        U->klicke(passwort->first, passwort->second);
        U->tippe(U->zugang.passwort);
        U->klicke(code->first, code->second);
        U->tippe(U->zugang.naechster_code());
        EXPECT_EQ(U->app->entsperren.passwort, U->zugang.passwort) << tor << ": typing reached the gate's field";
        auto k = knopf();
        ASSERT_TRUE(k) << tor;
        U->klicke(k->first, k->second);
        EXPECT_TRUE(U->warte_bis([] { return U->app->tresor->entsperrt.load(); })) << tor << " did not unlock";
        EXPECT_EQ(U->app->entsperren.passwort, "") << tor;
        ASSERT_TRUE(U->warte_bis([&] { return U->text_in("##haupt").find(":entsperren") == std::string::npos; })) << tor;
    }
    EXPECT_TRUE(bild_gemacht);
    EXPECT_TRUE(U->app->tresor->dauerhaft.load()) << "the other tests expect the vault open for good";
    // Unlocked, from the top: "Diese App" and the Zugang card of a server on this PC.
    mausrad(4, 40);
    EXPECT_TRUE(U->bild_speichern("einstellungen-entsperrt-dunkel.png"));
}

// The chat's messages after the page was scrolled until the chat card left the view, and back:
// the newest message is there and in reach, and so is an answer that came in the meantime
// (before, rows drawn out of sight measured nothing and the list ended early).
TEST_F(SchaleImFenster, ChatZeigtNachDemScrollenDieNeuesteNachricht) {
    auto ok = [](const ApiErgebnis& e) { return std::holds_alternative<nlohmann::json>(e); };
    // 150 chats make the page much taller than the window. Without a chat command the server
    // answers every message at once with a note of a few lines.
    std::string id;
    for (int i = 0; i < 150; ++i) {
        ApiErgebnis e = U->klient->sende_json("/api/chat/neu", {{"text", "Chat " + std::to_string(i)}});
        ASSERT_TRUE(ok(e));
        id = std::get<nlohmann::json>(e)["id"].get<std::string>();
    }
    auto frage = [&](int n) {
        return ok(U->klient->sende_json("/api/chat/weiter", {{"id", id}, {"text", "Frage " + std::to_string(n)}}));
    };
    for (int n = 1; n <= 8; ++n) ASSERT_TRUE(frage(n));
    auto nachrichten = [] {
        auto l = U->app->datenbestand.sperre();
        const auto& chats = U->app->datenbestand.geteilt->daten.chats;
        return chats.empty() ? size_t(0) : chats.front().value("nachrichten", nlohmann::json::array()).size();
    };
    U->app->navigation = Navigation::zu_seite(Seite::CHATS);
    ASSERT_TRUE(U->warte_bis([&] { return nachrichten() == 18; })) << nachrichten();
    U->bilder(10);

    const Fenster f = U->lage();
    // Four notches of the wheel (4 up, 5 down) at a point of the window.
    auto mausrad = [&](int x, int y, int knopf) {
        U->zeiger(f.x + x, f.y + y);
        befehl("xdotool click --repeat 4 --delay 5 " + std::to_string(knopf));
        U->bilder(2);
    };
    // Why the question's whole answer is not in sight, or nothing when it is: the list's text
    // ends with the question and the answer's last words.
    auto fehlt = [&](int n) -> std::string {
        ImGuiWindow* liste = Umwelt::fenster_mit("/nachrichten_");
        if (!liste) return "no message list";
        const ImRect r = Umwelt::sichtbar(liste);
        const Umwelt::Gezeichnet g = Umwelt::gezeichnet(liste, false);
        std::string sicht;
        for (size_t i = 0; i < g.text.size(); ++i)
            if (g.orte[i].y >= r.Min.y && g.orte[i].y + 4 <= r.Max.y) sicht += g.text[i];
        const std::string ende = "beantwortensoll.";
        const size_t p = sicht.rfind("Frage" + std::to_string(n));
        if (p == std::string::npos || !sicht.ends_with(ende) || sicht.find(ende, p) + ende.size() != sicht.size())
            return "in sight: " + sicht;
        return {};
    };
    // Down over the chat list until the card has left the view, and a little more.
    auto weg = [&] {
        for (int i = 0; i < 60; ++i) {
            ImGuiWindow* liste = Umwelt::fenster_mit("/nachrichten_");
            if (liste && Umwelt::sichtbar(liste).GetHeight() <= 0) break;
            mausrad(150, 600, 5);
        }
        mausrad(150, 600, 5);
        ImGuiWindow* liste = Umwelt::fenster_mit("/nachrichten_");
        return liste && Umwelt::sichtbar(liste).GetHeight() <= 0;
    };
    // Back up to the top of the page, then the wheel over the messages to their end.
    auto zurueck = [&] {
        for (int i = 0; i < 60 && Umwelt::fenster_mit("/##seite")->Scroll.y > 0; ++i) mausrad(150, 600, 4);
        U->bilder(5);
        ImGuiWindow* liste = Umwelt::fenster_mit("/nachrichten_");
        if (!liste) return;
        const ImRect r = Umwelt::sichtbar(liste);
        for (int i = 0; i < 3; ++i) mausrad(int(r.GetCenter().x), int(r.GetCenter().y), 5);
        U->bilder(5);
    };

    EXPECT_EQ(fehlt(8), "");
    EXPECT_TRUE(U->bild_speichern("chat-vorher.png"));
    ASSERT_TRUE(weg());
    EXPECT_TRUE(U->bild_speichern("chat-weg.png"));
    zurueck();
    EXPECT_TRUE(U->bild_speichern("chat-zurueck.png"));
    EXPECT_EQ(fehlt(8), "") << "the newest message after the card left the view";

    // A question from elsewhere, answered at once, while the card is out of view.
    ASSERT_TRUE(weg());
    ASSERT_TRUE(frage(9));
    ASSERT_TRUE(U->warte_bis([&] { return nachrichten() == 20; })) << nachrichten();
    U->bilder(10);
    zurueck();
    EXPECT_TRUE(U->bild_speichern("chat-antwort-unterdessen.png"));
    EXPECT_EQ(fehlt(9), "") << "the answer that came while the card was out of view";
    U->app->navigation = Navigation::zu_seite(Seite::UEBERSICHT);
    U->bilder(2);
}

// Every page keeps its own scroll offset: a scrolled Eingang leaves Bewerbungen and Fristen at
// their top, however they are opened, and is where it was when it comes back; a project opened
// from a scrolled detail starts at its top.
TEST_F(SchaleImFenster, JedeSeiteBehaeltIhrenScrollstand) {
    auto ok = [](const ApiErgebnis& e) { return std::holds_alternative<nlohmann::json>(e); };
    // Enough of each for pages taller than the window.
    for (int i = 0; i < 25; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_TRUE(ok(U->klient->aktion("eingang.neu", {{"text", "Notiz " + n}})));
        ASSERT_TRUE(ok(U->klient->aktion("bewerbung.neu", {{"firma", "Firma " + n}})));
        ASSERT_TRUE(ok(U->klient->aktion("frist.neu", {{"name", "Frist " + n}, {"datum", "2030-01-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1)}})));
    }
    ASSERT_TRUE(U->warte_bis([] {
        auto l = U->app->datenbestand.sperre();
        const Datenbestand& d = U->app->datenbestand.geteilt->daten;
        return d.eingang.size() >= 27 && d.bewerbungen.size() >= 25 && d.fristen.size() >= 25;
    }));
    const Fenster f = U->lage();
    auto scroll = [] {
        ImGuiWindow* w = Umwelt::fenster_mit("/##seite");
        return w ? w->Scroll.y : -1.0f;
    };
    auto mausrad = [&](int mal) {
        U->zeiger(f.x + f.b / 2, f.y + f.h / 2);
        for (int i = 0; i < mal; ++i) {
            befehl("xdotool click 5");
            U->bilder(2);
        }
        U->bilder(3);
    };

    U->taste("ctrl+3");
    ASSERT_EQ(U->app->seite, Seite::EINGANG);
    mausrad(8);
    const float eingang = scroll();
    ASSERT_GT(eingang, 300) << "the inbox did not scroll";
    EXPECT_TRUE(U->bild_speichern("scroll-eingang.png"));

    // By the shortcut.
    U->taste("ctrl+7");
    ASSERT_EQ(U->app->seite, Seite::BEWERBUNGEN);
    EXPECT_EQ(scroll(), 0) << "Bewerbungen";
    EXPECT_TRUE(U->bild_speichern("scroll-bewerbungen.png"));
    // By the page bar: the eighth tab, after the fifth to seventh (the inbox's count stands before them).
    auto tab = U->finde_text_nach("gleise", "567", "8");
    ASSERT_TRUE(tab);
    U->klicke(tab->first, tab->second);
    ASSERT_EQ(U->app->seite, Seite::FRISTEN);
    EXPECT_EQ(scroll(), 0) << "Fristen";
    EXPECT_TRUE(U->bild_speichern("scroll-fristen.png"));
    // By the palette, back to where the inbox was left.
    U->taste("ctrl+k");
    U->tippe("eingang");
    U->taste("Return");
    ASSERT_EQ(U->app->seite, Seite::EINGANG);
    EXPECT_EQ(scroll(), eingang) << "Eingang";
    EXPECT_TRUE(U->bild_speichern("scroll-eingang-zurueck.png"));

    // A scrolled project detail, then another project by the palette.
    U->app->navigation = Navigation::zu_projekt(U->projekt_ids[0]);
    U->bilder(4);
    mausrad(8);
    ASSERT_GT(scroll(), 100) << "the detail did not scroll";
    U->taste("ctrl+k");
    U->tippe("łódź");
    U->taste("Return");
    ASSERT_EQ(U->app->offenes_projekt, U->projekt_ids[1]);
    EXPECT_EQ(scroll(), 0) << "the other project";
    EXPECT_TRUE(U->bild_speichern("scroll-projekt.png"));
}

// "Bearbeiten" on another deadline while the form holds unsaved edits: the form and what was
// typed into it stay, and a message says why; an untouched form gives way to the other deadline.
TEST_F(SchaleImFenster, FristFormularBehaeltUngespeicherteAenderungen) {
    std::map<std::string, std::string> ids;
    for (const char* name : {"Frist Anton", "Frist Berta"}) {
        ApiErgebnis e = U->klient->aktion("frist.neu", {{"name", name}, {"datum", "2029-06-01"}});
        ASSERT_TRUE(std::holds_alternative<nlohmann::json>(e));
        ids[name] = std::get<nlohmann::json>(e)["id"].get<std::string>();
    }
    U->app->navigation = Navigation::zu_seite(Seite::FRISTEN);
    ASSERT_TRUE(U->warte_bis([] { return U->text_in("##haupt").find("FristBerta") != std::string::npos; }));
    auto bearbeiten = [&](const std::string& name) {
        auto k = U->finde_text_nach("##haupt", Kopflos::ohne_leerzeichen(name), "Bearbeiten");
        ASSERT_TRUE(k) << name;
        U->klicke(k->first, k->second);
    };
    auto& z = U->app->fristen;
    bearbeiten("Frist Anton");
    ASSERT_TRUE(z.formular);
    EXPECT_EQ(z.formular->id, ids["Frist Anton"]);
    // Untouched, it gives way.
    bearbeiten("Frist Berta");
    ASSERT_TRUE(z.formular);
    ASSERT_EQ(z.formular->id, ids["Frist Berta"]);
    // Typed into, it stays.
    auto feld = U->finde_text("###frist_formular", "FristBerta");
    ASSERT_TRUE(feld);
    U->klicke(feld->first + 200, feld->second);
    U->tippe(" neu");
    ASSERT_EQ(z.formular->name, "Frist Berta neu");
    bearbeiten("Frist Berta");
    ASSERT_TRUE(z.formular);
    EXPECT_EQ(z.formular->name, "Frist Berta neu") << "its own row's Bearbeiten";
    bearbeiten("Frist Anton");
    ASSERT_TRUE(z.formular);
    EXPECT_EQ(z.formular->id, ids["Frist Berta"]);
    EXPECT_EQ(z.formular->name, "Frist Berta neu");
    U->bilder(3);
    EXPECT_NE(U->text_in("toasts").find("nochnichtgespeichert"), std::string::npos) << U->text_in("toasts");
    EXPECT_TRUE(U->bild_speichern("frist-ungespeichert.png"));
    // So does "Neue Frist".
    U->klicke_text("##haupt", "NeueFrist");
    EXPECT_EQ(z.formular->name, "Frist Berta neu");
    // Cancelled, the other deadline opens.
    U->klicke_text("###frist_formular", "Abbrechen");
    EXPECT_FALSE(z.formular);
    bearbeiten("Frist Anton");
    ASSERT_TRUE(z.formular);
    EXPECT_EQ(z.formular->id, ids["Frist Anton"]);
    U->klicke_text("###frist_formular", "Abbrechen");
    EXPECT_FALSE(z.formular);
}
