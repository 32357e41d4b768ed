#pragma once
// The window's shell around the central panel, for App::update: the title bar (every frame),
// the shortcuts, page bar and footer (logged in, before the navigation is applied) and the
// shortcut list and command palette (after the central panel). The open palette is App state
// handed in; "+ Neues Projekt", Strg+N and the palette command open App.neues_projekt afresh.
#include <cstdint>
#include <optional>
#include <span>

#include "schale/palette.h"

struct App;

namespace schale {

// The title bar, then the window frame's moves and resizes. A press on a resize border does
// not reach the widgets under it (the close button sits in the top-right corner).
void zeige_titelleiste(App& a, std::optional<Befehlspalette>& palette);

// Between the title bar and the footer: where the central panel goes.
struct Mitte {
    float oben = 0;
    float unten = 0;
};

// Logged in, after the counts: the shortcuts (not on the remote desktop and the terminal),
// the page bar, the footer and the "?" key.
Mitte zeige_leisten(App& a, std::span<const uint64_t> sichtbar, std::optional<Befehlspalette>& palette);

// The field being edited hands its edit in, once: called before anything takes the keyboard
// from it in a way the field cannot see (a shortcut, a window that opens by itself).
void gib_eingabe_ab(App& a);

// Logged in, after the central panel and before the update dialog and the bridge offer: whether
// one of them opens in this frame (it was not drawn in the frame before), and so takes the focus.
bool dialog_oeffnet_sich(const App& a);

// Logged in, after the central panel: the shortcut list and, while open, the palette.
void zeige_fenster(App& a, std::span<const uint64_t> sichtbar, std::optional<Befehlspalette>& palette);

// One palette frame without drawing rules of its own: builds, filters, reads the keys, shows
// the window and carries out the outcome.
void palette_schritt(App& a, std::span<const uint64_t> sichtbar, std::optional<Befehlspalette>& palette,
                     const Palettentasten& tasten);

}
