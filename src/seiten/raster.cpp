/*
 * Lays out, hit-tests and paints a grid of tinted cells with ImGui. zeichne takes the longest row
 * as the column count, derives one Geometrie from it and the available width, and uses that same
 * value to place the cells and to turn the mouse position back into row and column, so picture and
 * tooltip agree. Geometrie is relative to the grid's corner; zeichne alone adds or subtracts the
 * screen origin.
 */
#include "seiten/raster.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "bausteine.h"

namespace seiten::raster {

Geometrie geometrie(float breite, int spalten, bool zeilen_namen, bool spalten_namen) {
    Geometrie g;
    g.spalten = std::max(spalten, 1);
    g.links = zeilen_namen ? 28.0f : 0.0f;
    g.oben = spalten_namen ? 14.0f : 0.0f;
    // Each column pays for its own gap of 2. Width 300 with 10 columns and row labels gives (300 -
    // 28 - 20) / 10 = 25.2, which is then cut to 22. With very many columns the lower limit of 4
    // wins and the grid grows wider than breite.
    float s = (breite - g.links - 2.0f * float(g.spalten)) / float(g.spalten);
    // std::clamp would hand a NaN through, so that case is caught first.
    g.seite = std::isnan(s) ? 4.0f : std::clamp(s, 4.0f, 22.0f);
    g.schritt = g.seite + 2;
    return g;
}

std::optional<std::pair<int, int>> zelle_bei(const Geometrie& g, ImVec2 p, const std::vector<std::vector<double>>& zeilen) {
    float fx = std::floor((p.x - g.links) / g.schritt), fy = std::floor((p.y - g.oben) / g.schritt);
    // The negated comparisons also turn NaN away, and all of this has to come before the
    // conversion to int, which is undefined for values out of range.
    if (!(fx >= 0) || !(fy >= 0) || fy >= float(zeilen.size())) return std::nullopt;
    int r = int(fy);
    // Rows may differ in length, so the column is checked against its own row, not against
    // g.spalten.
    if (fx >= float(zeilen[size_t(r)].size())) return std::nullopt;
    return std::pair{r, int(fx)};
}

double groesster(const std::vector<std::vector<double>>& zeilen) {
    // A start above zero keeps v / max defined in fuellung even for an empty or all-zero grid.
    double m = DBL_MIN;
    for (const auto& z : zeilen)
        for (double v : z)
            if (v > m) m = v;
    return m;
}

stil::Farbe fuellung(double v, double max, stil::Farbe basis, stil::Farbe leer) {
    if (!(v > 0)) return leer;
    // The root lifts small values, and 0.18 keeps the smallest positive one distinct from an empty
    // cell: v = 1 with max = 4 gives 0.5 * 0.82 + 0.18 = 0.59, v = max gives the pure base colour.
    float k = float(std::sqrt(v / max) * 0.82 + 0.18);
    auto mische = [k](uint8_t b, uint8_t l) {
        // The added 0.5 turns the truncating cast into rounding.
        float x = float(b) * k + float(l) * (1 - k) + 0.5f;
        return uint8_t(std::clamp(x, 0.0f, 255.0f));
    };
    return {mische(basis.r, leer.r), mische(basis.g, leer.g), mische(basis.b, leer.b), mische(basis.a, leer.a)};
}

void zeichne(const std::vector<std::vector<double>>& zeilen, const std::vector<std::string>& zeilen_namen,
             const std::vector<std::pair<int, std::string>>& spalten_namen, stil::Farbe basis, const Hinweis& hinweis) {
    int spalten = 1;
    for (const auto& z : zeilen) spalten = std::max(spalten, int(z.size()));
    Geometrie g = geometrie(ImGui::GetContentRegionAvail().x, spalten, !zeilen_namen.empty(), !spalten_namen.empty());
    ImVec2 o = ImGui::GetCursorScreenPos();
    // Reserves the space in the layout and makes the grid hoverable. ImGui does not accept an item
    // of height 0, hence the minimum of 1 for a grid without rows and column labels.
    ImGui::InvisibleButton("##raster", ImVec2(float(g.spalten) * g.schritt + g.links,
                                               std::max(float(zeilen.size()) * g.schritt + g.oben, 1.0f)));
    bool darueber = ImGui::IsItemHovered();
    auto* dl = ImGui::GetWindowDrawList();
    auto f = stil::farben();
    ImFont* mono10 = stil::schrift(stil::Familie::Mono, 10);
    ImFont* mono105 = stil::schrift(stil::Familie::Mono, 10.5f);
    // Each label carries its own column index, so columns can stay unlabelled.
    for (const auto& [i, t] : spalten_namen) {
        ImVec2 gr = mono10->CalcTextSizeA(10, FLT_MAX, 0, t.c_str());
        dl->AddText(mono10, 10, ImVec2(o.x + g.links + float(i) * g.schritt + g.seite / 2 - gr.x / 2, o.y + 6 - gr.y / 2),
                    f.text_leise.u32(), t.c_str());
    }
    double m = groesster(zeilen);
    for (size_t r = 0; r < zeilen.size(); ++r) {
        float y = o.y + g.oben + float(r) * g.schritt;
        if (r < zeilen_namen.size() && !zeilen_namen[r].empty()) {
            ImVec2 gr = mono105->CalcTextSizeA(10.5f, FLT_MAX, 0, zeilen_namen[r].c_str());
            dl->AddText(mono105, 10.5f, ImVec2(o.x, y + g.seite / 2 - gr.y / 2), f.text_leise.u32(), zeilen_namen[r].c_str());
        }
        for (size_t c = 0; c < zeilen[r].size(); ++c) {
            float x = o.x + g.links + float(c) * g.schritt;
            dl->AddRectFilled(ImVec2(x, y), ImVec2(x + g.seite, y + g.seite),
                              fuellung(zeilen[r][c], m, basis, f.knopfgrund).u32(), 2);
        }
    }
    if (darueber)
        if (auto z = zelle_bei(g, ImVec2(ImGui::GetIO().MousePos.x - o.x, ImGui::GetIO().MousePos.y - o.y), zeilen))
            bausteine::tooltip_roh(hinweis(z->first, z->second));
}

}
