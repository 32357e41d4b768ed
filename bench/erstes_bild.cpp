// Time from the program's start to its first frames, logged in, under Xvfb (run by hand through
// bench/erstes_bild.sh). Two parts in one file:
//  - built as a preload library: times every glfwSwapBuffers of the first frames against the
//    start time the script hands over in QW_START_NS, and writes them to QW_BILDZEITEN;
//  - built as a program: stores a session and a server address in $HOME, so the client starts
//    logged in.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifdef QW_VORLADEN
#include <GLFW/glfw3.h>

extern "C" void glfwSwapBuffers(GLFWwindow* fenster) {
    using Tausch = void (*)(GLFWwindow*);
    static Tausch echt = reinterpret_cast<Tausch>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    static int bilder = 0;
    echt(fenster);
    if (++bilder > 5) return;
    const char* start = std::getenv("QW_START_NS");
    const char* ziel = std::getenv("QW_BILDZEITEN");
    if (!start || !ziel) return;
    auto jetzt = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    if (FILE* f = std::fopen(ziel, "a")) {
        std::fprintf(f, "frame %d: %.1f ms\n", bilder, double(jetzt.count() - std::atoll(start)) / 1e6);
        std::fclose(f);
    }
}
#else
#include "lokal.h"

int main(int argc, char** argv) {
    lokal::schreibe_server_adresse(argc > 1 ? argv[1] : "http://127.0.0.1:9");
    lokal::schreibe_sitzung("messung");
    return 0;
}
#endif
