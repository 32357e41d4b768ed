// Time from the program's start to its steps and first frames, logged in, under Xvfb (run by hand through
// bench/erstes_bild.sh). Four parts in one file:
//  - built as a preload library: times every glfwSwapBuffers of the first frames against the
//    start time the script hands over in QW_START_NS, and the first one showing an ImGui frame,
//    and writes them to QW_BILDZEITEN;
//  - built as a program: stores a server address and a session token (arguments; a dead address
//    and a made-up token without them) in $HOME, so the client starts logged in;
//  - built with QW_LEER: a bare GLFW window with the client's hints that clears and swaps five
//    frames, the floor the client's first frame is measured against;
//  - built with QW_IMGUI: that window with ImGui's renderer and one line of its own font, the
//    floor of the GL work (shaders, their compile at the first draw) any ImGui frame needs.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#ifdef QW_VORLADEN
#include <GLFW/glfw3.h>

namespace {

// One line per step: the time since the script's start stamp, and the CPU time of the calling
// thread (every step is on the main thread), which a busy machine inflates far less.
void vermerke(const char* was) {
    const char* start = std::getenv("QW_START_NS");
    const char* ziel = std::getenv("QW_BILDZEITEN");
    if (!start || !ziel) return;
    auto jetzt = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    if (FILE* f = std::fopen(ziel, "a")) {
        std::fprintf(f, "%s: %.1f ms (cpu %.1f)\n", was, double(jetzt.count() - std::atoll(start)) / 1e6,
                     double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
        std::fclose(f);
    }
}

template <class F>
F echt(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void geladen() { vermerke("loaded"); }

}

extern "C" int glfwInit() {
    static auto f = echt<int (*)()>("glfwInit");
    vermerke("glfwInit");
    int r = f();
    vermerke("glfwInit done");
    return r;
}

extern "C" GLFWwindow* glfwCreateWindow(int b, int h, const char* titel, GLFWmonitor* m, GLFWwindow* teilen) {
    static auto f = echt<GLFWwindow* (*)(int, int, const char*, GLFWmonitor*, GLFWwindow*)>("glfwCreateWindow");
    vermerke("window");
    GLFWwindow* w = f(b, h, titel, m, teilen);
    vermerke("window done");
    return w;
}

// ImGui's GLFW backend asks for the time in each NewFrame, and nothing before it does: the swap
// after the first such call shows the first ImGui frame.
bool IMGUI_BEGONNEN = false;

extern "C" double glfwGetTime() {
    static auto f = echt<double (*)()>("glfwGetTime");
    IMGUI_BEGONNEN = true;
    return f();
}

extern "C" void glfwSwapBuffers(GLFWwindow* fenster) {
    static auto f = echt<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    static int bilder = 0;
    static bool imgui_vermerkt = false;
    f(fenster);
    if (IMGUI_BEGONNEN && !imgui_vermerkt) {
        imgui_vermerkt = true;
        vermerke("imgui frame");
    }
    if (++bilder > 5) return;
    char was[32];
    std::snprintf(was, sizeof was, "frame %d", bilder);
    vermerke(was);
}
#elif defined(QW_LEER) || defined(QW_IMGUI)
#include <GLFW/glfw3.h>

namespace {

// A window with the client's hints and size, its context current; none when that fails.
GLFWwindow* fenster_wie_der_client(const char* titel) {
    if (!glfwInit()) return nullptr;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
    GLFWwindow* w = glfwCreateWindow(1344, 821, titel, nullptr, nullptr);
    if (!w) return nullptr;
    glfwMakeContextCurrent(w);
    glfwSwapInterval(1);
    return w;
}

}

#ifdef QW_LEER
int main() {
    GLFWwindow* w = fenster_wie_der_client("leer");
    if (!w) return 1;
    auto klar = reinterpret_cast<void (*)(unsigned)>(glfwGetProcAddress("glClear"));
    for (int i = 0; i < 5; ++i) {
        glfwPollEvents();
        klar(0x4000);   // GL_COLOR_BUFFER_BIT
        glfwSwapBuffers(w);
    }
    glfwTerminate();
    return 0;
}
#else
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

// The bare window with what any ImGui program over OpenGL 3 does before its first frame: the
// renderer's shaders and a font texture (ImGui's own small font), and one line of text drawn.
int main() {
    GLFWwindow* w = fenster_wie_der_client("imgui");
    if (!w) return 1;
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(w, true);
    ImGui_ImplOpenGL3_Init("#version 330");
    for (int i = 0; i < 5; ++i) {
        glfwPollEvents();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::Text("Morva Quellwerk");
        ImGui::Render();
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(w);
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwTerminate();
    return 0;
}
#endif
#else
#include "lokal.h"

int main(int argc, char** argv) {
    lokal::schreibe_server_adresse(argc > 1 ? argv[1] : "http://127.0.0.1:9");
    lokal::schreibe_sitzung(argc > 2 ? argv[2] : "messung");
    return 0;
}
#endif
