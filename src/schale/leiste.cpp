/*
 * Opens and closes the windows behind the shell's bars. beginne sets place, size and style before
 * ImGui's Begin, which reads them; the caller then draws the content and calls ende.
 */
#include "schale/leiste.h"

#include "stil.h"

namespace leiste {

bool beginne(const char* id, float oben, float hoehe, ImVec2 innenrand) {
    const stil::Farben f = stil::farben();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Set without a condition, so the bar follows the viewport in every frame.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x, vp->Pos.y + oben));
    ImGui::SetNextWindowSize(ImVec2(vp->Size.x, hoehe));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, f.tief.vec4());
    ImGui::PushStyleColor(ImGuiCol_Border, f.rahmen.vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, innenrand);
    // Bars stay behind dialogs and the palette, and never take the keyboard focus from them.
    const ImGuiWindowFlags flaggen = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    const bool offen = ImGui::Begin(id, nullptr, flaggen);
    // Popped right after Begin so the bar's content keeps the normal style; the counts must match
    // the pushes above.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    return offen;
}

void ende() { ImGui::End(); }

}
