// Program entry: the one window (GLFW, OpenGL 3), the ImGui backends and the event loop that
// sleeps until input, a thread's repaint request or the next frame the app asked for.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <stb/stb_image.h>

#include "app.h"
#include "bildzeit.h"
#include "dateiablage.h"
#include "eingabefolge.h"
#include "eingebettet.h"
#include "lokal.h"
#include "plattform/curl.h"
#include "plattform/fadenzeit.h"
#include "plattform/ordner.h"
#include "schale/tasten.h"
#include "seite.h"
#include "sprache.h"
#include "stil.h"

namespace {

// Set by every input callback: ImGui settles a change (hover, release, focus) over the next
// frames, so a few frames follow each input before the loop sleeps again.
std::atomic<bool> EINGABE{false};
// Attention requests come from the update thread; GLFW takes them only on the main thread.
std::atomic<bool> AUFMERKSAMKEIT{false};

void merke_eingabe() { EINGABE = true; }

void taste(GLFWwindow* w, int key, int scancode, int action, int mods) {
    merke_eingabe();
    tasten::taste(w, key, scancode, action, mods);
}

void fehler(int code, const char* text) { std::fprintf(stderr, "GLFW %d: %s\n", code, text); }

void setze_symbol(GLFWwindow* w) {
    auto png = eingebettet::finde("bilder/fenster.png");
    if (!png) return;
    int b = 0, h = 0, kanaele = 0;
    stbi_uc* pixel = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png->data()), int(png->size()), &b, &h,
                                           &kanaele, 4);
    if (!pixel) return;
    GLFWimage bild{b, h, pixel};
    glfwSetWindowIcon(w, 1, &bild);
    stbi_image_free(pixel);
}

#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif

// The font atlas as a texture of one byte per pixel, read as white with that byte as alpha: what
// the renderer's RGBA texture holds, at a quarter of the bytes to convert and upload.
GLuint SCHRIFTTEXTUR = 0;

void lade_schrifttextur() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* pixel = nullptr;
    int b = 0, h = 0;
    atlas->GetTexDataAsAlpha8(&pixel, &b, &h);
    if (SCHRIFTTEXTUR) glDeleteTextures(1, &SCHRIFTTEXTUR);
    glGenTextures(1, &SCHRIFTTEXTUR);
    glBindTexture(GL_TEXTURE_2D, SCHRIFTTEXTUR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint weiss_mit_alpha[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, weiss_mit_alpha);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, b, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixel);
    glBindTexture(GL_TEXTURE_2D, 0);
    atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(SCHRIFTTEXTUR)));
}

// The renderer's shaders and buffers. Its own font texture would be the atlas as RGBA: it gets a
// one-pixel stand-in for that while it makes them, and the atlas goes up as lade_schrifttextur's.
void mache_rendererobjekte() {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    ImFontAtlas stellvertreter;
    unsigned int weiss = 0xFFFFFFFF;
    stellvertreter.TexPixelsRGBA32 = &weiss;
    stellvertreter.TexWidth = stellvertreter.TexHeight = 1;
    io.Fonts = &stellvertreter;
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    io.Fonts = atlas;
    stellvertreter.TexPixelsRGBA32 = nullptr;  // not the stand-in's to free
    lade_schrifttextur();
}

// Frame one: the empty window in the theme's background, at once. What the first frame of the app
// needs (the renderer's shaders, which a software renderer compiles for tens of milliseconds, the
// font texture, the app's start) comes after it.
void zeige_hintergrund(GLFWwindow* w, const Design& d) {
    stil::setze_design(d);
    const stil::Farbe f = stil::farben().hintergrund;
    int b, h;
    glfwGetFramebufferSize(w, &b, &h);
    glViewport(0, 0, b, h);
    glClearColor(f.r / 255.0f, f.g / 255.0f, f.b / 255.0f, f.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(w);
}

void fange_eingaben(GLFWwindow* w) {
    glfwSetCursorPosCallback(w, [](GLFWwindow*, double, double) { merke_eingabe(); });
    glfwSetMouseButtonCallback(w, [](GLFWwindow*, int, int, int) { merke_eingabe(); });
    glfwSetScrollCallback(w, [](GLFWwindow*, double, double) { merke_eingabe(); });
    glfwSetKeyCallback(w, [](GLFWwindow*, int, int, int, int) { merke_eingabe(); });
    glfwSetCharCallback(w, [](GLFWwindow*, unsigned int) { merke_eingabe(); });
    glfwSetWindowFocusCallback(w, [](GLFWwindow*, int) { merke_eingabe(); });
    glfwSetCursorEnterCallback(w, [](GLFWwindow*, int) { merke_eingabe(); });
    glfwSetWindowSizeCallback(w, [](GLFWwindow*, int, int) { merke_eingabe(); });
    glfwSetDropCallback(w, [](GLFWwindow*, int anzahl, const char** pfade) {
        dateiablage::lege_ab(anzahl, pfade);
        merke_eingabe();
    });
}

// What the frame timer notes as the page of a frame.
std::string gezeigte_seite(const App& a) {
    if (!a.angemeldet) return "Anmeldung";
    std::string s(Seite::kurztitel(a.seite));
    {
        auto l = a.datenbestand.sperre();
        if (!a.datenbestand.geteilt->daten.geladen) s += "+Laden";
    }
    if (a.palette) s += "+Palette";
    return s;
}

}

// QW_BILDZEIT=<file> logs each frame's UI-thread CPU time, split into the ImGui and the GL part
// (see bildzeit.h for the lines).
int main() {
    // The fonts take about as long as the window: build them meanwhile, or read the atlas a
    // former start stored.
    if (std::filesystem::path cache = ordner::cache(); !cache.empty())
        stil::setze_atlasordner(cache / "MorvaQuellwerk");
    const Design design = lokal::lade_design();
    stil::baue_schriften_vorab(design.schrift);
    // The translation table takes milliseconds to read, which the first frame would wait for.
    sprache::setze(sprache::aus_code(design.sprache));
    if (sprache::aktuell() != Sprache::De) std::thread([] { (void)sprache::uebersetze("Morva Quellwerk"); }).detach();
    // Ready by the time the app makes its server client, after the window. Started after the font
    // thread: a new thread waits for the loader lock while libcurl loads.
    curl_laden::im_hintergrund();
    glfwSetErrorCallback(fehler);
    if (!glfwInit()) {
        std::fputs("Error: the window system cannot be started\n", stderr);
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
    GLFWwindow* fenster = glfwCreateWindow(1344, 821, "Morva Quellwerk", nullptr, nullptr);
    if (!fenster) {
        std::fputs("Error: the main window cannot be opened\n", stderr);
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(fenster);
    glfwSwapInterval(1);
    // A see-through window starts with the app's first frame: cleared opaque it would flash.
    if (design.durchsicht == 0) zeige_hintergrund(fenster, design);
    glfwSetWindowSizeLimits(fenster, 884, 561, GLFW_DONT_CARE, GLFW_DONT_CARE);
    setze_symbol(fenster);

    IMGUI_CHECKVERSION();
    stil::warte_auf_vorab();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // nothing is saved, at exit or in between
    fange_eingaben(fenster);               // before the backend, which chains to these
    ImGui_ImplGlfw_InitForOpenGL(fenster, true);
    glfwSetKeyCallback(fenster, taste);  // in place of the backend's, which it calls
    eingabefolge::verbinde(fenster);     // in front of both: keys and characters in one queue
    ImGui_ImplOpenGL3_Init("#version 330");

    Start start;
    start.fenster = fenster;
    start.ctx.z->wecker = [] { glfwPostEmptyEvent(); };
    start.ctx.z->aufmerksamkeit = [] {
        AUFMERKSAMKEIT = true;
        glfwPostEmptyEvent();
    };
    start.pruefe_update = app::suche_update;
    GuiKontext ctx = start.ctx;
    std::unique_ptr<App> app = App::neu(std::move(start));
    // Shaders and the font texture of the fonts App::neu installed, once: the loop below would
    // otherwise upload the texture a second time in the backend's first NewFrame.
    stil::schriften_vor_dem_bild();
    mache_rendererobjekte();

    std::optional<Bildzeiten> bildzeiten = bildzeit::aus_umgebung();
    int folgebilder = 2;
    while (!glfwWindowShouldClose(fenster)) {
        // Never longer than 10 s, so a clock or a stale state cannot hang on screen.
        double warten = folgebilder > 0 ? 0 : ctx.nimm_wartezeit(10);
        if (warten > 0) {
            // A window at rest leaves its frame times in the file, for whoever reads it meanwhile.
            if (bildzeiten) bildzeit::schreibe(*bildzeiten);
            glfwWaitEventsTimeout(warten);
        } else {
            glfwPollEvents();
        }
        if (folgebilder > 0) --folgebilder;
        if (EINGABE.exchange(false)) folgebilder = 2;
        if (AUFMERKSAMKEIT.exchange(false)) glfwRequestWindowAttention(fenster);

        const uint64_t t0 = bildzeiten ? fadenzeit::cpu_ns() : 0;
        if (stil::schriften_vor_dem_bild()) lade_schrifttextur();
        const uint64_t t1 = bildzeiten ? fadenzeit::cpu_ns() : 0;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        app->update();
        // A blinking text cursor needs its frames.
        if (ImGui::GetIO().WantTextInput) ctx.neu_zeichnen_nach(0.2);
        ImGui::Render();
        tasten::nach_dem_bild(fenster);
        eingabefolge::nach_dem_bild();
        const uint64_t t2 = bildzeiten ? fadenzeit::cpu_ns() : 0;

        int b, h;
        glfwGetFramebufferSize(fenster, &b, &h);
        glViewport(0, 0, b, h);
        auto farbe = app->clear_color();
        glClearColor(farbe[0], farbe[1], farbe[2], farbe[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(fenster);
        if (bildzeiten) bildzeit::vermerke(*bildzeiten, gezeigte_seite(*app), t2 - t1, (t1 - t0) + fadenzeit::cpu_ns() - t2);
    }
    if (bildzeiten) bildzeit::schliesse(*bildzeiten);

    // Nothing is saved on exit. Detached jobs may still be running: end the process without
    // static destructors, which would pull shared state away under them.
    glDeleteTextures(1, &SCHRIFTTEXTUR);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(fenster);
    glfwTerminate();
    std::_Exit(0);
}
