#include "testfenster.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <cstring>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <stb/stb_image_write.h>

#include "app.h"
#include "eingabefolge.h"
#include "schale/tasten.h"
#include "stil.h"

namespace {

// LeakSanitizer checks at exit, after glfwTerminate has unloaded the GL driver: what the driver
// keeps for its whole life would show as leaked, from a library without a name. So in a
// sanitizer build every library loaded once the window stands stays loaded.
void behalte_bibliotheken() {
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
    }, nullptr);
#endif
}

// Set by every input callback, as in the program's loop.
std::atomic<bool> EINGABE{false};

void fange_eingaben(GLFWwindow* w) {
    glfwSetCursorPosCallback(w, [](GLFWwindow*, double, double) { EINGABE = true; });
    glfwSetMouseButtonCallback(w, [](GLFWwindow*, int, int, int) { EINGABE = true; });
    glfwSetScrollCallback(w, [](GLFWwindow*, double, double) { EINGABE = true; });
    glfwSetKeyCallback(w, [](GLFWwindow*, int, int, int, int) { EINGABE = true; });
    glfwSetCharCallback(w, [](GLFWwindow*, unsigned int) { EINGABE = true; });
    glfwSetWindowFocusCallback(w, [](GLFWwindow*, int) { EINGABE = true; });
    glfwSetCursorEnterCallback(w, [](GLFWwindow*, int) { EINGABE = true; });
}

}

Testfenster::Testfenster(int breite, int hoehe, const char* titel) {
    if (!glfwInit()) return;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    fenster = glfwCreateWindow(breite, hoehe, titel, nullptr, nullptr);
    if (!fenster) {
        glfwTerminate();
        return;
    }
    glfwMakeContextCurrent(fenster);
    glfwSwapInterval(0);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    fange_eingaben(fenster);  // before the backend, which chains to these
    ImGui_ImplGlfw_InitForOpenGL(fenster, true);
    glfwSetKeyCallback(fenster, tasten::taste);  // fast taps as the program takes them
    eingabefolge::verbinde(fenster);
    ImGui_ImplOpenGL3_Init("#version 330");
    behalte_bibliotheken();
}

Testfenster::~Testfenster() {
    if (!fenster) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(fenster);
    glfwTerminate();
}

void Testfenster::bild(const std::function<void()>& zeichne, const float* grund) {
    glfwPollEvents();
    if (stil::schriften_vor_dem_bild()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    zeichne();
    ImGui::Render();
    tasten::nach_dem_bild(fenster);
    eingabefolge::nach_dem_bild();
    int b = 0, h = 0;
    glfwGetFramebufferSize(fenster, &b, &h);
    glViewport(0, 0, b, h);
    ImVec4 thema = stil::farben().hintergrund.vec4();
    if (grund) glClearColor(grund[0], grund[1], grund[2], grund[3]);
    else glClearColor(thema.x, thema.y, thema.z, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Testfenster::programmbild(App& app) {
    std::array<float, 4> farbe{};
    bild([&] {
        app.update();
        farbe = app.clear_color();
    }, farbe.data());
}

bool Programmschleife::schritt(double hoechstens) {
    const GuiKontext& ctx = app.ctx;
    // A repaint request since the last frame wakes the program's loop with an empty event.
    auto angefragt = [&] { return ctx.z->anfragen.load() != gesehen; };
    double warten = folgebilder > 0 ? 0 : ctx.nimm_wartezeit(10);
    if (angefragt()) warten = 0;
    const bool gekuerzt = warten > hoechstens;
    // The rest of the sleep stays asked for.
    if (gekuerzt) ctx.neu_zeichnen_nach(warten - hoechstens);
    if (warten > 0) glfwWaitEventsTimeout(std::min(warten, hoechstens));
    else glfwPollEvents();
    if (folgebilder > 0) --folgebilder;
    const bool eingabe = EINGABE.exchange(false);
    if (eingabe) folgebilder = 2;
    if (gekuerzt && !eingabe && !angefragt()) return false;
    gesehen = ctx.z->anfragen.load();
    fenster.programmbild(app);
    if (ImGui::GetIO().WantTextInput) ctx.neu_zeichnen_nach(0.2);
    glfwSwapBuffers(fenster.fenster);
    ++bilder;
    return true;
}

void Programmschleife::laufe(std::chrono::milliseconds dauer) {
    const auto ende = std::chrono::steady_clock::now() + dauer;
    while (std::chrono::steady_clock::now() < ende) schritt();
}

void Programmschleife::waehrenddessen(std::vector<std::string> befehl, std::chrono::milliseconds danach) {
    ::waehrenddessen(std::move(befehl), [&] { schritt(); });
    laufe(danach);
}

bool Testfenster::speichere_png(const std::string& pfad) const {
    int b = 0, h = 0;
    glfwGetFramebufferSize(fenster, &b, &h);
    return speichere_fensterbild(pfad, b, h);
}

bool speichere_fensterbild(const std::string& pfad, int b, int h) {
    std::vector<unsigned char> pixel(size_t(b) * h * 4), zeilen(pixel.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, b, h, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    // OpenGL's rows start at the bottom; alpha is made opaque for viewing.
    for (int y = 0; y < h; ++y)
        std::memcpy(&zeilen[size_t(y) * b * 4], &pixel[size_t(h - 1 - y) * b * 4], size_t(b) * 4);
    for (size_t i = 3; i < zeilen.size(); i += 4) zeilen[i] = 255;
    return stbi_write_png(pfad.c_str(), b, h, 4, zeilen.data(), b * 4) != 0;
}

extern char** environ;

void waehrenddessen(std::vector<std::string> befehl, const std::function<void()>& bild) {
    std::vector<char*> argv;
    for (auto& a : befehl) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t kind = -1;
    if (befehl.empty() || posix_spawnp(&kind, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
    int status = 0;
    while (waitpid(kind, &status, WNOHANG) == 0) bild();
}

Xvfb::Xvfb() {
    // A server that starts but then takes no connections (another test ending its own at
    // the same moment) is replaced once more.
    for (int versuch = 0; versuch < 3 && anzeige.empty(); ++versuch) starte();
}
Xvfb::~Xvfb() { beende(); }

void Xvfb::beende() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

void Xvfb::starte() {
    beende();
    int rohr[2];
    if (pipe(rohr) != 0) return;
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    // Closed first: the read end may itself be descriptor 3.
    posix_spawn_file_actions_addclose(&a, rohr[0]);
    posix_spawn_file_actions_adddup2(&a, rohr[1], 3);
    const int leer = open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_adddup2(&a, leer, 2);
    // No reset when the last client leaves: a client connecting in that moment would be dropped.
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24",
                                     "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, "Xvfb", &a, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&a);
    close(rohr[1]);
    close(leer);
    // Xvfb writes its display number and a newline once it listens.
    std::string gelesen;
    char c;
    while (pid > 0 && gelesen.find('\n') == std::string::npos) {
        ssize_t n = read(rohr[0], &c, 1);
        if (n == 1) gelesen += c;
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    close(rohr[0]);
    if (gelesen.empty()) return;
    const std::string name = ":" + std::to_string(std::atoi(gelesen.c_str()));
    setenv("DISPLAY", name.c_str(), 1);
    for (int i = 0; i < 30; ++i) {
        if (std::system("xdpyinfo >/dev/null 2>&1") == 0) {
            anzeige = name;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
