#include "plattform/fenster.h"

// On Windows the frame is the system's own, subclassed away: WM_NCCALCSIZE gives the whole
// window to the client area and WM_NCHITTEST answers the resize borders, so sizing, snapping
// and the move loop stay the system's. The title strip starts the system move loop.

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <windows.h>
#include <commctrl.h>
#include <dwmapi.h>
#include <imgui.h>

#include "schale/rahmen.h"

namespace fenster {

namespace {

constexpr UINT_PTR UNTERKLASSE = 19290;
constexpr DWORD DWMWA_SYSTEMBACKDROP = 38;  // DWMWA_SYSTEMBACKDROP_TYPE, newer than these headers

struct Zustand {
    GLFWwindow* fenster = nullptr;
    bool rahmenlos = false;
    bool gedrueckt = false;  // the primary button went down on the free title strip
};
Zustand& zustand() {
    static Zustand z;
    return z;
}

HWND hwnd(GLFWwindow* w) { return w ? glfwGetWin32Window(w) : nullptr; }

LRESULT CALLBACK fenster_prozedur(HWND h, UINT nachricht, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    switch (nachricht) {
    case WM_NCCALCSIZE: {
        if (wp == 0) break;
        if (IsZoomed(h)) {
            // A maximised window lies partly off screen by its frame; keep the content visible.
            UINT dpi = GetDpiForWindow(h);
            int pad = GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
            int fx = GetSystemMetricsForDpi(SM_CXFRAME, dpi) + pad;
            int fy = GetSystemMetricsForDpi(SM_CYFRAME, dpi) + pad;
            RECT& r = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0];
            r.left += fx;
            r.right -= fx;
            r.top += fy;
            r.bottom -= fy;
        }
        return 0;
    }
    case WM_NCHITTEST: {
        if (IsZoomed(h)) break;
        RECT r;
        if (!GetWindowRect(h, &r)) break;
        int x = static_cast<short>(LOWORD(lp));
        int y = static_cast<short>(HIWORD(lp));
        int dpi = static_cast<int>(GetDpiForWindow(h));
        rahmen::Rand rand = rahmen::rand_bei({r.left, r.top, r.right, r.bottom}, x, y, dpi, false);
        if (rand != rahmen::Rand::Keiner) return static_cast<LRESULT>(rand);
        break;
    }
    }
    return DefSubclassProc(h, nachricht, wp, lp);
}

}

bool mache_rahmenlos(GLFWwindow* w) {
    HWND h = hwnd(w);
    if (!h) return false;
    Zustand& z = zustand();
    z.fenster = w;
    z.rahmenlos = SetWindowSubclass(h, fenster_prozedur, UNTERKLASSE, 0) != FALSE;
    // Without this the old frame stays until the next resize.
    if (z.rahmenlos)
        SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    return z.rahmenlos;
}

// DWMWA_SYSTEMBACKDROP_TYPE: 3 the translucent backdrop of transient windows, 0 automatic.
// The result is not checked: older systems simply keep their backdrop.
void setze_hintergrund(GLFWwindow* w, bool durchsichtig) {
    HINTERGRUND_AUFRUFE.fetch_add(1);
    LETZTER_HINTERGRUND = durchsichtig ? 1 : 0;
    HWND h = hwnd(w);
    if (!h) return;
    DWORD wert = durchsichtig ? 3 : 0;
    DwmSetWindowAttribute(h, DWMWA_SYSTEMBACKDROP, &wert, sizeof wert);
}

bool ist_maximiert(GLFWwindow* w) {
    HWND h = hwnd(w);
    return h && IsZoomed(h);
}

void minimiere(GLFWwindow* w) {
    if (HWND h = hwnd(w)) ShowWindow(h, SW_MINIMIZE);
}

void maximiere_oder_stelle_her(GLFWwindow* w) {
    if (HWND h = hwnd(w)) ShowWindow(h, IsZoomed(h) ? SW_RESTORE : SW_MAXIMIZE);
}

void schliesse(GLFWwindow* w) {
    if (w) glfwSetWindowShouldClose(w, GLFW_TRUE);
}

void fuehre_rahmen(GLFWwindow* w, bool titel_frei) {
    Zustand& z = zustand();
    HWND h = hwnd(w);
    if (!h || z.fenster != w || !z.rahmenlos) return;
    if (titel_frei && ImGui::IsMouseDoubleClicked(0)) {
        z.gedrueckt = false;
        maximiere_oder_stelle_her(w);
        return;
    }
    if (titel_frei && ImGui::IsMouseClicked(0)) z.gedrueckt = true;
    if (!ImGui::IsMouseDown(0)) z.gedrueckt = false;
    // Only a real drag moves the window, so a double click on the strip still arrives whole.
    if (!z.gedrueckt || !ImGui::IsMouseDragging(0)) return;
    z.gedrueckt = false;
    ReleaseCapture();
    SendMessageW(h, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    // The move loop swallowed the button's release; hand it to GLFW so ImGui sees it too.
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(h, &p);
    PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

}
