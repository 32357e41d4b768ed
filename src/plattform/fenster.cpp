/*
 * Removes the window's decoration and does the moving and resizing by hand through GLFW.
 * mache_rahmenlos has to succeed first, since fuehre_rahmen returns at once for a window other
 * than the one stored there. From then on each frame either continues a running drag or looks for
 * the start of one. A press stores the edge, the pointer and the window's rectangle, and the
 * following frames hand that start to rahmen::zieh until the button is up.
 */
#include "plattform/fenster.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "schale/rahmen.h"

namespace fenster {

namespace {

struct Zustand {
    GLFWwindow* fenster = nullptr;
    bool rahmenlos = false;
    bool zieht = false;
    // Filled at the press and meaningful only while zieht is true.
    rahmen::Zug zug;
};
Zustand& zustand() {
    static Zustand z;
    return z;
}

rahmen::Rechteck rechteck(GLFWwindow* w) {
    int x, y, b, h;
    glfwGetWindowPos(w, &x, &y);
    glfwGetWindowSize(w, &b, &h);
    // Corners, not sizes: a window at x 100 with width 800 has its right edge at 900.
    return {x, y, x + b, y + h};
}

// The pointer in screen pixels: window position plus the cursor inside it. Taken fresh every
// frame, so moving the window does not make the way jitter (ImGui's mouse delta would).
void zeiger(GLFWwindow* w, int& x, int& y) {
    int wx, wy;
    double cx, cy;
    glfwGetWindowPos(w, &wx, &wy);
    glfwGetCursorPos(w, &cx, &cy);
    x = wx + int(cx);
    y = wy + int(cy);
}

ImGuiMouseCursor zeiger_form(rahmen::Richtung r) {
    switch (r) {
    case rahmen::Richtung::Waagerecht: return ImGuiMouseCursor_ResizeEW;
    case rahmen::Richtung::Senkrecht: return ImGuiMouseCursor_ResizeNS;
    case rahmen::Richtung::Fallend: return ImGuiMouseCursor_ResizeNWSE;
    case rahmen::Richtung::Steigend: return ImGuiMouseCursor_ResizeNESW;
    case rahmen::Richtung::Keine: break;
    }
    return ImGuiMouseCursor_Arrow;
}

}

bool mache_rahmenlos(GLFWwindow* w) {
    if (!w) return false;
    glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_FALSE);
    Zustand& z = zustand();
    z.fenster = w;
    // Read back rather than assumed: if the decoration stayed, the caller learns it and
    // fuehre_rahmen stays idle.
    z.rahmenlos = glfwGetWindowAttrib(w, GLFW_DECORATED) == GLFW_FALSE;
    return z.rahmenlos;
}

bool ist_maximiert(GLFWwindow* w) { return w && glfwGetWindowAttrib(w, GLFW_MAXIMIZED) == GLFW_TRUE; }
void minimiere(GLFWwindow* w) {
    if (w) glfwIconifyWindow(w);
}
void maximiere_oder_stelle_her(GLFWwindow* w) {
    if (!w) return;
    if (ist_maximiert(w)) glfwRestoreWindow(w);
    else glfwMaximizeWindow(w);
}
void schliesse(GLFWwindow* w) {
    if (w) glfwSetWindowShouldClose(w, GLFW_TRUE);
}

void fuehre_rahmen(GLFWwindow* w, bool titel_frei) {
    Zustand& z = zustand();
    if (!w || z.fenster != w || !z.rahmenlos) return;
    const ImGuiIO& io = ImGui::GetIO();
    int x, y;
    zeiger(w, x, y);
    bool maximiert = ist_maximiert(w);

    if (z.zieht) {
        if (!io.MouseDown[0]) {
            z.zieht = false;
            return;
        }
        rahmen::Rechteck neu = rahmen::zieh(z.zug, x, y, rahmen::MIN_BREITE, rahmen::MIN_HOEHE);
        rahmen::Rechteck alt = rechteck(w);
        // Position and size are each set only when they differ from the present ones, so a resting
        // pointer does not send the same request every frame.
        if (neu.links != alt.links || neu.oben != alt.oben) glfwSetWindowPos(w, neu.links, neu.oben);
        if (neu.breite() != alt.breite() || neu.hoehe() != alt.hoehe()) glfwSetWindowSize(w, neu.breite(), neu.hoehe());
        if (z.zug.rand != rahmen::Rand::Keiner) ImGui::SetMouseCursor(zeiger_form(rahmen::richtung(z.zug.rand)));
        return;
    }

    rahmen::Rand rand = rahmen::rand_bei(rechteck(w), x, y, 96, maximiert);
    if (rand != rahmen::Rand::Keiner) ImGui::SetMouseCursor(zeiger_form(rahmen::richtung(rand)));
    // Tested before the single click, because the second press of a double click also counts as a
    // click and would start a drag.
    if (rand == rahmen::Rand::Keiner && titel_frei && ImGui::IsMouseDoubleClicked(0)) {
        maximiere_oder_stelle_her(w);
        return;
    }
    if (!ImGui::IsMouseClicked(0)) return;
    // A press without an edge starts a move, which a maximised window does not get.
    if (rand != rahmen::Rand::Keiner || (titel_frei && !maximiert)) {
        z.zieht = true;
        z.zug = {rand, x, y, rechteck(w)};
    }
}

}
