#include "plattform/zwischenablage.h"

#include <imgui.h>

namespace zwischenablage {

// X11 and Wayland know no mark that keeps a text out of clipboard managers; the secret is only
// counted (zwischenablage.cpp) and wiped after its time.
void schreibe_system(const std::string& text, bool) { ImGui::SetClipboardText(text.c_str()); }

std::string lies_system() {
    const char* t = ImGui::GetClipboardText();
    return t ? t : "";
}

}
