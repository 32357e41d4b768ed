#pragma once
// The main window's platform layer: the frameless frame (our own resize borders and dragging
// by the title strip, through GLFW's window position and size), the window buttons and the
// translucent backdrop.
#include <atomic>

struct GLFWwindow;

namespace fenster {

// Turns the system frame off; true when the window is frameless from now on. Then the title
// bar draws the window buttons and fuehre_rahmen moves and sizes the window.
bool mache_rahmenlos(GLFWwindow* w);

// The backdrop behind transparent parts of the window: the system's translucent one, or the
// automatic one. Linux has none; the call is only counted there.
void setze_hintergrund(GLFWwindow* w, bool durchsichtig);
inline std::atomic<int> HINTERGRUND_AUFRUFE{0};
inline std::atomic<int> LETZTER_HINTERGRUND{-1};  // 1 translucent, 0 automatic, -1 never set

bool ist_maximiert(GLFWwindow* w);
void minimiere(GLFWwindow* w);
void maximiere_oder_stelle_her(GLFWwindow* w);
void schliesse(GLFWwindow* w);

// Once per frame, inside it, after the title bar: the 6-pixel borders resize the window, a
// press on the free title strip (`titel_frei`: the pointer is on the strip but on no widget)
// moves it, a double click there maximises or restores. Does nothing without a window or
// without a frameless one.
void fuehre_rahmen(GLFWwindow* w, bool titel_frei);

}
