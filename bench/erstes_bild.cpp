// Time from the program's start to its steps and first frames, logged in, under Xvfb (run by hand through
// bench/erstes_bild.sh). Three parts in one file:
//  - built as a preload library: times every glfwSwapBuffers of the first frames against the
//    start time the script hands over in QW_START_NS, and writes them to QW_BILDZEITEN;
//  - built as a program: stores a session and a server address in $HOME, so the client starts
//    logged in;
//  - built with QW_LEER: a bare GLFW window with the client's hints that clears and swaps five
//    frames, the floor the client's first frame is measured against.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifdef QW_VORLADEN
#include <GLFW/glfw3.h>

namespace {

// One line per step: the time since the script's start stamp.
void vermerke(const char* was) {
    const char* start = std::getenv("QW_START_NS");
    const char* ziel = std::getenv("QW_BILDZEITEN");
    if (!start || !ziel) return;
    auto jetzt = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    if (FILE* f = std::fopen(ziel, "a")) {
        std::fprintf(f, "%s: %.1f ms\n", was, double(jetzt.count() - std::atoll(start)) / 1e6);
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

extern "C" void glfwSwapBuffers(GLFWwindow* fenster) {
    static auto f = echt<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    static int bilder = 0;
    f(fenster);
    if (++bilder > 5) return;
    char was[32];
    std::snprintf(was, sizeof was, "frame %d", bilder);
    vermerke(was);
}
#elif defined(QW_LEER)
#include <GLFW/glfw3.h>

int main() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
    GLFWwindow* w = glfwCreateWindow(1344, 821, "leer", nullptr, nullptr);
    if (!w) return 1;
    glfwMakeContextCurrent(w);
    glfwSwapInterval(1);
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
#include "lokal.h"

int main(int argc, char** argv) {
    lokal::schreibe_server_adresse(argc > 1 ? argv[1] : "http://127.0.0.1:9");
    lokal::schreibe_sitzung("messung");
    return 0;
}
#endif
