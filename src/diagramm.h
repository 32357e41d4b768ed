#pragma once
// The two chart kinds, drawn with ImGui's painter from the data passed in each frame: a
// horizontal bar chart (one labelled row per value) and a stacked column chart with y scale,
// thinned x labels, a hover tooltip and a legend. The geometry is kept in pure functions.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "stil.h"

namespace diagramm {

struct Balken {
    std::string beschriftung;   // shown as given
    double wert = 0;
    stil::Farbe farbe;
};

struct Serie {
    std::string name;            // shown as given
    std::vector<double> werte;   // one per x position; a missing one counts as 0
    stil::Farbe farbe;
};

// Writes one value for the chart.
using Formatierer = std::string (*)(double);

// German whole number with "." groups.
std::string als_ganzzahl(double wert);
// Rounded half away from zero, then " %" (42.6 gives "43 %").
std::string als_prozent(double wert);

void balken(std::span<const Balken> balken, Formatierer format);
// Plot height h; the chart takes h + 24 and the legend below it.
void saeulen(float hoehe, std::span<const std::string> x_beschriftungen, std::span<const Serie> serien,
             Formatierer format);
// Swatch and name of each series, wrapping onto further lines when the row is full.
void legende(std::span<const Serie> serien);

// ---- Geometry ----

struct Rechteck {
    ImVec2 min, max;
    bool operator==(const Rechteck& o) const {
        return min.x == o.min.x && min.y == o.min.y && max.x == o.max.x && max.y == o.max.y;
    }
};

// max(1, largest value), the largest taken from 0 and skipping values that are not numbers.
double skala(std::span<const double> werte);

// Width of the label column of a bar row w wide: 38 % held within 110..230.
float beschriftungsbreite(float zeilenbreite);

struct Balkenzeile {
    Rechteck beschriftung;            // clip of the label
    Rechteck spur;                    // the track
    std::optional<Rechteck> balken;   // none for a value that is not a number
};
// One bar row: the bar never leaves the track, a negative value draws nothing.
Balkenzeile balkenzeile(Rechteck zeile, double wert, double skala);

struct Saeulenraster {
    float links = 0, rechts = 0, oben = 0, unten = 0;   // the plot area L, R, T, B
    float slot = 0;      // width per column
    float breite = 0;    // column width
    int spalten = 1;
    int schritt = 1;     // every schritt-th x label is shown
    float spalte_links(int i) const { return links + float(i) * slot + (slot - breite) / 2; }
};
// The raster of a column chart whose rectangle starts at (x0, y0), ends at x1, plot height h.
Saeulenraster saeulenraster(float x0, float x1, float y0, float hoehe, int spalten);

// Largest column sum over the first n positions (n = max(1, labels)), as skala does it.
double saeulenskala(int spalten, std::span<const Serie> serien);

struct Saeulenteil {
    int serie = 0;
    Rechteck flaeche;
};
// The parts of column i from the bottom up; parts of 0.4 or less are left out.
std::vector<Saeulenteil> saeulenteile(const Saeulenraster& r, int i, std::span<const Serie> serien, double skala);

// Column under a point of the plot area (edges included); none outside it.
std::optional<int> spalte_bei(const Saeulenraster& r, ImVec2 p);

// "label  ·  sum", then "name: value" for each series above 0 at column c.
std::string saeulen_tooltip(std::span<const std::string> x_beschriftungen, std::span<const Serie> serien, int c,
                            Formatierer format);

}
