#pragma once
// A framed surface of a fixed inner width around content of any height (the login card, the
// unlock card, a toast): fill and outline are drawn behind the content once it is laid out.
#include <functional>

#include <imgui.h>

#include "stil.h"

namespace flaeche {

struct Rahmen {
    stil::Farbe fuellung;
    stil::Farbe linie;
    float rundung = 4;
    ImVec2 innen{20, 20};   // inner margin left/right, top/bottom
    float linienbreite = 1;
};

// Draws `inhalt` at the cursor within exactly `breite` points (the available width inside is
// `breite`), framed; the cursor moves below the frame.
void zeige(const Rahmen& r, float breite, const std::function<void()>& inhalt);

// The cursor's x for a block of this outer width centred in the available width.
void zentriere(float aussen_breite);

}
