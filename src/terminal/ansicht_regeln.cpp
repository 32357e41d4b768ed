/*
 * Turns cell colours into RGB, fits the grid to the view and works out which cells and text a
 * selection covers. None of the functions keeps state. A drag may run backwards, so enthaelt and
 * auswahl_text first pass it through geordnet, which sorts by row and then by column.
 */
#include "terminal/ansicht_regeln.h"

#include <algorithm>
#include <cmath>

namespace terminal {

std::optional<Rgb> loese_farbe(const Farbe& f) {
    if (f.art == Farbe::Rgb) return Rgb{f.r, f.g, f.b};
    if (f.art != Farbe::Palette) return std::nullopt;
    int i = f.r;
    if (i < 16) {
        uint32_t c = TERMINAL_PALETTE[i];
        return Rgb{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
    }
    if (i < 232) {
        // Indexes 16 to 231 form a 6 x 6 x 6 cube with red as the highest digit. Index 208 gives w
        // = 192, digits 5, 2, 0 and so the colour 255, 135, 0.
        int w = i - 16;
        auto stufe = [](int n) { return static_cast<uint8_t>(n == 0 ? 0 : 55 + 40 * n); };
        return Rgb{stufe(w / 36), stufe((w / 6) % 6), stufe(w % 6)};
    }
    uint8_t grau = static_cast<uint8_t>(8 + 10 * (i - 232));
    return Rgb{grau, grau, grau};
}

uint8_t skaliere(uint8_t kanal, double faktor) {
    return static_cast<uint8_t>(std::clamp(std::floor(kanal * faktor + 0.5), 0.0, 255.0));
}

Raster rastergroesse(float w, float h, float cw, float ch) {
    // Clamping happens before the cast, because converting an out-of-range double to int is
    // undefined.
    auto zahl = [](double v) { return static_cast<int>(std::clamp(std::floor(v), 0.0, 65535.0)); };
    Raster r{cw > 0 ? zahl((w - 16) / cw) : 0, ch > 0 ? zahl((h - 12) / ch) : 0};
    r.spalten = std::max(r.spalten, 20);
    r.zeilen = std::max(r.zeilen, 5);
    return r;
}

float ansichtshoehe(float verfuegbar, float reserve) { return std::max(verfuegbar - reserve, 160.0f); }

std::pair<int, int> zelle_unter(float x, float y, float cw, float ch, const Raster& r) {
    int s = static_cast<int>(std::floor(x / cw));
    int z = static_cast<int>(std::floor(y / ch));
    // Row first, then column. The grid needs at least one of each, or the clamp bounds cross.
    return {std::clamp(z, 0, r.zeilen - 1), std::clamp(s, 0, r.spalten - 1)};
}

std::pair<Punkt, Punkt> geordnet(const Auswahl& a) {
    return a.start <= a.ende ? std::pair{a.start, a.ende} : std::pair{a.ende, a.start};
}

bool enthaelt(const Auswahl& a, Punkt p) {
    auto [von, bis] = geordnet(a);
    return von <= p && p <= bis;
}

std::string auswahl_text(const Auswahl& a, const Bildschirm& b) {
    auto [von, bis] = geordnet(a);
    return text_zwischen(b, von.zeile, von.spalte, bis.zeile, std::min(bis.spalte + 1, 65535));
}

bool ist_leer(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

}  // namespace terminal
