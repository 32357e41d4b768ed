#pragma once
// The terminal view's rules apart from drawing: colours, grid size, cell under the pointer and
// the selection, held in content coordinates so scrolling output never shifts it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "terminal/bildschirm.h"

namespace terminal {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr uint32_t TERMINAL_PALETTE[16] = {
    0x1D2021, 0xF2556F, 0x4CC38A, 0xFFB224, 0x5EA8FF, 0xC79BF0, 0x4FD1B0, 0xC9CED3,
    0x5C636B, 0xFF7088, 0x6EE0A6, 0xFFC851, 0x82BFFF, 0xD9B8F5, 0x74E5C9, 0xFFFFFF,
};

// A cell colour as RGB; none for the default (the theme decides).
std::optional<Rgb> loese_farbe(const Farbe& f);
// One colour channel times a factor, rounded half up.
uint8_t skaliere(uint8_t kanal, double faktor);

struct Raster {
    int spalten = 0;
    int zeilen = 0;
    bool operator==(const Raster&) const = default;
};
// Columns and rows that fit w x h points with cells of cw x ch (margins 8 and 6 on each side);
// never fewer than 20 x 5, the smallest grid the server accepts.
Raster rastergroesse(float w, float h, float cw, float ch);
// The height of the view: what is left above the reserve, at least 160 points.
float ansichtshoehe(float verfuegbar, float reserve);
// The cell under a point relative to the grid origin, clamped into the grid.
std::pair<int, int> zelle_unter(float x, float y, float cw, float ch, const Raster& r);

struct Punkt {
    int64_t zeile = 0;  // content coordinate (Bildschirm::inhalt_zeile)
    int spalte = 0;
    auto operator<=>(const Punkt&) const = default;
};

struct Auswahl {
    Punkt start;  // where the drag began
    Punkt ende;   // where the pointer is now
    bool alternativ = false;  // made on the alternate screen
};

std::pair<Punkt, Punkt> geordnet(const Auswahl& a);
bool enthaelt(const Auswahl& a, Punkt p);
// The selected text, end cell included.
std::string auswahl_text(const Auswahl& a, const Bildschirm& b);
// True when nothing but white space is there.
bool ist_leer(std::string_view text);

}  // namespace terminal
