#pragma once
// A real GLFW window with ImGui and its OpenGL renderer, for the picture programs and the window
// tests that run under Xvfb.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GLFWwindow;
struct App;

struct Testfenster {
    GLFWwindow* fenster = nullptr;  // null when no window could be opened

    Testfenster(int breite, int hoehe, const char* titel);
    ~Testfenster();
    Testfenster(const Testfenster&) = delete;
    Testfenster& operator=(const Testfenster&) = delete;

    // One frame: fonts asked for in the last frame are built first, `zeichne` runs between
    // NewFrame and Render, the back buffer is cleared with `grund` (RGBA), else with the theme's
    // background. The caller swaps (after taking a picture, if it wants one).
    void bild(const std::function<void()>& zeichne, const float* grund = nullptr);
    // One frame of the whole program, cleared with the colour it asks for; the caller swaps.
    void programmbild(App& app);
    // The back buffer of the frame just drawn as a PNG.
    bool speichere_png(const std::string& pfad) const;
};

// The program's own loop, for tests of what a window left alone does: after any input two frames
// follow at once, otherwise it sleeps until input, a repaint request or the time the app asked
// for. The window's input is counted from the Testfenster's construction on.
struct Programmschleife {
    Testfenster& fenster;
    App& app;
    int folgebilder = 2;
    uint64_t gesehen = 0;  // repaint requests answered by a frame
    int bilder = 0;        // frames drawn

    // One turn of the loop, sleeping at most `hoechstens` seconds; true when it drew a frame
    // (shown at once). A turn cut short draws only when the loop itself would have woken.
    bool schritt(double hoechstens = 0.02);
    // Turns for that long.
    void laufe(std::chrono::milliseconds dauer);
    // A command (xdotool …) run while the loop turns, then the loop for `danach`.
    void waehrenddessen(std::vector<std::string> befehl, std::chrono::milliseconds danach = std::chrono::milliseconds(300));
};

// Starts a program (xdotool …) and calls `bild` until it has ended: the program's own loop keeps
// drawing while input arrives, and some input (a key beyond the keyboard map) lasts only as long
// as the program runs.
void waehrenddessen(std::vector<std::string> befehl, const std::function<void()>& bild);

// The window's back buffer (b × h pixels) as an opaque PNG, rows top first.
bool speichere_fensterbild(const std::string& pfad, int b, int h);

// An X server of our own, so a window test neither needs nor disturbs a desktop. Sets DISPLAY.
struct Xvfb {
    int pid = -1;
    std::string anzeige;  // empty when none came up

    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    void beende();
    void starte();
};
