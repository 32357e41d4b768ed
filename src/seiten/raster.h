#pragma once
// The tinted grid of the token heat map and of the activity calendar: rows of cells whose fill
// grows with the value, labels at the left and on top, a tooltip per cell. The geometry and the
// colour rule are pure; `zeichne` paints them.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "stil.h"

namespace seiten::raster {

struct Geometrie {
    float links = 0;   // label column: 28 with row labels
    float oben = 0;    // label band: 14 with column labels
    float seite = 4;   // cell side, 4 … 22
    float schritt = 6; // side + gap of 2
    int spalten = 1;
};
Geometrie geometrie(float breite, int spalten, bool zeilen_namen, bool spalten_namen);

// The cell under a point given relative to the grid's top-left corner; the gap right of and
// below a cell belongs to it. None outside the rows or beyond the length of the row.
std::optional<std::pair<int, int>> zelle_bei(const Geometrie& g, ImVec2 p, const std::vector<std::vector<double>>& zeilen);

// The largest value, at least the smallest positive normal double.
double groesster(const std::vector<std::vector<double>>& zeilen);
// The fill of a cell: the empty colour for v <= 0, else base and empty mixed by
// sqrt(v / max) * 0.82 + 0.18.
stil::Farbe fuellung(double v, double max, stil::Farbe basis, stil::Farbe leer);

// Tooltip text for (row, column).
using Hinweis = std::function<std::string(int, int)>;
void zeichne(const std::vector<std::vector<double>>& zeilen, const std::vector<std::string>& zeilen_namen,
             const std::vector<std::pair<int, std::string>>& spalten_namen, stil::Farbe basis, const Hinweis& hinweis);

}
