#include "plattform/fenster.h"

namespace fenster {

// X11 and Wayland desktops draw no system backdrop behind a window; only record the wish.
void setze_hintergrund(GLFWwindow*, bool durchsichtig) {
    HINTERGRUND_AUFRUFE.fetch_add(1);
    LETZTER_HINTERGRUND = durchsichtig ? 1 : 0;
}

}
