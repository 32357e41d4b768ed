#pragma once
// The shell's bars (title bar, page bar, footer): full-width windows fixed to the main
// viewport, filled with Farben.tief and outlined in Farben.rahmen.
#include <imgui.h>

namespace leiste {

// Begins the bar window `id` at height `oben` (from the viewport's top) with the given height
// and inner margins (left = right, top = bottom); always pair with ende(), whatever it returns.
bool beginne(const char* id, float oben, float hoehe, ImVec2 innenrand);
void ende();

}
