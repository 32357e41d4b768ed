#pragma once
// A real GLFW window with ImGui and its OpenGL renderer, for the picture programs and the window
// tests that run under Xvfb.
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
