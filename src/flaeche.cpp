/*
 * Draws a frame behind content whose height is known only after layout, using two draw channels,
 * and centres blocks horizontally.
 */
#include "flaeche.h"

#include <algorithm>

#include <imgui_internal.h>

namespace flaeche {

void zeige(const Rahmen& r, float breite, const std::function<void()>& inhalt) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    ImDrawList* dl = w->DrawList;
    ImVec2 start = ImGui::GetCursorScreenPos();
    ImVec2 innen_start(start.x + r.innen.x, start.y + r.innen.y);

    // Fill and outline go into the lower channel once the content's height is known.
    dl->ChannelsSplit(2);
    // Channel 1 ends up above channel 0 after the merge. The content must not split this draw list
    // itself, since ImGui does not nest channel splits.
    dl->ChannelsSetCurrent(1);
    // The content sees exactly `breite` as its available width.
    ImRect work = w->WorkRect, region = w->ContentRegionRect;
    w->WorkRect.Max.x = w->ContentRegionRect.Max.x = innen_start.x + breite;
    ImGui::SetCursorScreenPos(innen_start);
    ImGui::BeginGroup();
    // The wrap position is window-local, hence the conversion from screen coordinates.
    ImGui::PushTextWrapPos(innen_start.x + breite - w->Pos.x + w->Scroll.x);
    inhalt();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    w->WorkRect = work;
    w->ContentRegionRect = region;
    // The maximum keeps both margins when the content is empty.
    float unten = std::max(ImGui::GetItemRectMax().y, innen_start.y) + r.innen.y;
    ImVec2 ende(start.x + breite + 2 * r.innen.x, unten);

    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(start, ende, r.fuellung.u32(), r.rundung);
    if (r.linienbreite > 0) {
        // Moved inward by half the line width, so the stroke stays inside the filled area.
        float h = r.linienbreite / 2;
        dl->AddRect(ImVec2(start.x + h, start.y + h), ImVec2(ende.x - h, ende.y - h), r.linie.u32(), r.rundung, 0,
                    r.linienbreite);
    }
    dl->ChannelsMerge();
    ImGui::SetCursorScreenPos(start);
    // Reserves the whole frame as one item, margins included.
    ImGui::Dummy(ImVec2(ende.x - start.x, ende.y - start.y));
}

void zentriere(float aussen_breite) {
    float frei = ImGui::GetContentRegionAvail().x - aussen_breite;
    // With 500 available, a block of 340 moves right by 80; one that does not fit stays put.
    if (frei > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::floor(frei / 2));
}

}
