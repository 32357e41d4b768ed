// The frameless main window on Windows: a real GLFW window (under wine and Xvfb in CI) whose
// system frame the subclass takes away while keeping the system's resize borders.
#include <gtest/gtest.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <windows.h>

#include "plattform/fenster.h"

namespace {

// One GLFW window per test. h stays null if GLFW or the window could not be started, so each test
// that needs a window checks it first.
struct Fenster {
    GLFWwindow* w = nullptr;
    HWND h = nullptr;
    Fenster() {
        if (!glfwInit()) return;
        w = glfwCreateWindow(900, 600, "Morva Quellwerk", nullptr, nullptr);
        if (w) h = glfwGetWin32Window(w);
    }
    ~Fenster() {
        if (w) glfwDestroyWindow(w);
        glfwTerminate();
    }
    // The outer rectangle in screen coordinates, which is also what the hit test expects.
    RECT aussen() const {
        RECT r{};
        GetWindowRect(h, &r);
        return r;
    }
    // Asks the window procedure directly which part of the window lies at a screen point.
    // SendMessageW returns its answer at once, so no real mouse is needed.
    LRESULT treffer(int x, int y) const { return SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(x, y)); }
    // Keeps events flowing for about 200 ms, so that size and state changes have arrived before
    // they are measured.
    void warte() const {
        for (int i = 0; i < 20; ++i) {
            glfwPollEvents();
            Sleep(10);
        }
    }
};

}

TEST(Rahmenlos, GanzesFensterIstInhalt) {
    Fenster f;
    ASSERT_TRUE(f.h) << "no window (no display?)";
    RECT vorher{};
    GetClientRect(f.h, &vorher);
    RECT a = f.aussen();
    // Without a system frame at the start, the equality below would prove nothing.
    ASSERT_LT(vorher.right - vorher.left, a.right - a.left) << "the system frame should be there before";
    ASSERT_TRUE(fenster::mache_rahmenlos(f.w));
    f.warte();
    RECT innen{};
    GetClientRect(f.h, &innen);
    // Measured again, since taking the frame away may have changed the outer size too.
    a = f.aussen();
    EXPECT_EQ(innen.right - innen.left, a.right - a.left);
    EXPECT_EQ(innen.bottom - innen.top, a.bottom - a.top);
}

TEST(Rahmenlos, RaenderAntwortenMitSechsPixeln) {
    Fenster f;
    ASSERT_TRUE(f.h) << "no window (no display?)";
    ASSERT_TRUE(fenster::mache_rahmenlos(f.w));
    f.warte();
    RECT r = f.aussen();
    int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    struct Fall {
        int x, y;
        LRESULT erwartet;
    };
    // right and bottom lie one past the last pixel. The right border is therefore right - 6 to
    // right - 1, and right - 7 is already content, just as left + 5 is border and left + 6 is not.
    const Fall faelle[] = {
        {r.left, r.top, HTTOPLEFT},
        {r.left + 5, r.top + 5, HTTOPLEFT},
        {r.left + 5, my, HTLEFT},
        {r.left + 6, my, HTCLIENT},
        {r.left, r.bottom - 1, HTBOTTOMLEFT},
        {r.right - 1, r.top, HTTOPRIGHT},
        {r.right - 6, my, HTRIGHT},
        {r.right - 7, my, HTCLIENT},
        {r.right - 1, r.bottom - 6, HTBOTTOMRIGHT},
        {mx, r.top + 5, HTTOP},
        {mx, r.top + 6, HTCLIENT},
        {mx, r.bottom - 6, HTBOTTOM},
        {mx, my, HTCLIENT},
    };
    for (const Fall& fall : faelle)
        EXPECT_EQ(f.treffer(fall.x, fall.y), fall.erwartet) << fall.x - r.left << "," << fall.y - r.top;
}

TEST(Rahmenlos, MaximiertOhneRaenderUndMitEingerueckterFlaeche) {
    Fenster f;
    ASSERT_TRUE(f.h) << "no window (no display?)";
    ASSERT_TRUE(fenster::mache_rahmenlos(f.w));
    f.warte();  // mapped first: wine takes the X window's state over at that moment
    EXPECT_FALSE(fenster::ist_maximiert(f.w));
    fenster::maximiere_oder_stelle_her(f.w);
    f.warte();
    ASSERT_TRUE(fenster::ist_maximiert(f.w));
    RECT r = f.aussen();
    UINT dpi = GetDpiForWindow(f.h);
    // Windows lets a maximised window stick out over the screen edge by its sizing frame plus
    // padding. SM_CXPADDEDBORDER serves both directions, as there is no separate vertical value.
    int rand_x = GetSystemMetricsForDpi(SM_CXFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
    int rand_y = GetSystemMetricsForDpi(SM_CYFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
    // The visible edge of a maximised window is content, not one of our 6-pixel borders.
    EXPECT_EQ(f.treffer(r.left + rand_x + 1, r.top + rand_y + 1), HTCLIENT);
    // The last visible row is bottom - rand_y - 1, so this point lies one pixel further in, like
    // the + 1 at the top.
    EXPECT_EQ(f.treffer((r.left + r.right) / 2, r.bottom - rand_y - 2), HTCLIENT);
    RECT innen{};
    GetClientRect(f.h, &innen);
    // The content is inset on both sides, hence twice the border.
    EXPECT_EQ(innen.right - innen.left, r.right - r.left - 2 * rand_x);
    EXPECT_EQ(innen.bottom - innen.top, r.bottom - r.top - 2 * rand_y);
    fenster::maximiere_oder_stelle_her(f.w);
    f.warte();
    EXPECT_FALSE(fenster::ist_maximiert(f.w));
    r = f.aussen();
    // Once restored, the resize borders answer again.
    EXPECT_EQ(f.treffer(r.left + 1, r.top + 1), HTTOPLEFT);
}

TEST(Rahmenlos, OhneFensterNichts) {
    EXPECT_FALSE(fenster::mache_rahmenlos(nullptr));
    EXPECT_FALSE(fenster::ist_maximiert(nullptr));
    fenster::minimiere(nullptr);
    fenster::maximiere_oder_stelle_her(nullptr);
    fenster::fuehre_rahmen(nullptr, true);
}
