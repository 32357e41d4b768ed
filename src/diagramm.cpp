/*
 * Works out where the parts of bar and column charts go and paints them into the current ImGui
 * window. In each frame the values give a common scale, the geometry functions turn values into
 * rectangles, and the drawing functions paint them when ItemAdd reports the item as visible. For
 * the tooltip, spalte_bei runs the column layout backwards, from mouse position to column. Nothing
 * is kept between frames. The scale is at least 1, so dividing by it needs no check for zero.
 */
#include "diagramm.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "bausteine.h"
#include "format.h"

namespace diagramm {

using stil::Familie;

std::string als_ganzzahl(double wert) {
    return format::ganzzahl(wert);
}

std::string als_prozent(double wert) {
    // NaN has to go before the clamp, which would let it through, and the clamp before llround,
    // which has no defined result for values outside its range.
    if (std::isnan(wert)) wert = 0;
    wert = std::clamp(wert, -1e15, 1e15);
    return std::to_string(std::llround(wert)) + " %";
}

double skala(std::span<const double> werte) {
    double groesste = 0;
    for (double w : werte)
        if (!std::isnan(w)) groesste = std::max(groesste, w);
    return std::max(1.0, groesste);
}

float beschriftungsbreite(float zeilenbreite) {
    // A row 300 wide gives 114; one of 200 would give 76 and is raised to 110, one of 700 would
    // give 266 and is cut to 230.
    return std::min(230.0f, std::max(110.0f, 0.38f * zeilenbreite));
}

Balkenzeile balkenzeile(Rechteck zeile, double wert, double s) {
    float x0 = zeile.min.x, y0 = zeile.min.y, x1 = zeile.max.x, y1 = zeile.max.y;
    float lw = beschriftungsbreite(x1 - x0);
    Balkenzeile b;
    b.beschriftung = {{x0, y0}, {x0 + lw - 8, y1}};
    // The 74 at the right stay free for the value text. A row from 0 to 400 has its track from 152
    // to 326, and a value at half the scale gets a bar 87 wide. In a row 150 wide the track would
    // end before it starts, so the max makes it empty.
    b.spur = {{x0 + lw, y0 + 4}, {std::max(x0 + lw, x1 - 74), y1 - 4}};
    double anteil = wert / s;
    // Returned before the clamp, which cannot bring NaN into range.
    if (std::isnan(anteil)) return b;
    float spurbreite = b.spur.max.x - b.spur.min.x;
    float breite = float(std::clamp(anteil, 0.0, 1.0)) * spurbreite;
    b.balken = Rechteck{b.spur.min, {b.spur.min.x + breite, b.spur.max.y}};
    return b;
}

Saeulenraster saeulenraster(float x0, float x1, float y0, float hoehe, int spalten) {
    Saeulenraster r;
    r.spalten = std::max(1, spalten);
    // The margin on the left holds the scale labels, which saeulen right-aligns at 52.
    r.links = x0 + 58;
    r.rechts = x1 - 4;
    r.oben = y0 + 6;
    r.unten = y0 + hoehe;
    // From 0 to 462 the plot is 400 wide. Ten columns get slots of 40, are 28.8 wide and all show
    // labels; twenty get slots of 20, and every second label is shown, 40 apart.
    float breite = std::max(0.0f, r.rechts - r.links);
    r.slot = breite / float(r.spalten);
    r.breite = std::min(60.0f, std::max(2.0f, 0.72f * r.slot));
    // Labels at least 38 apart; a plot with no width shows only the first.
    r.schritt = breite > 0 ? std::max(1, int(std::ceil(38.0 * r.spalten / breite))) : r.spalten;
    return r;
}

namespace {
double wert_bei(const Serie& s, int i) {
    return i < int(s.werte.size()) ? s.werte[i] : 0.0;
}
double summe_bei(std::span<const Serie> serien, int i) {
    double summe = 0;
    for (const Serie& s : serien) summe += wert_bei(s, i);
    return summe;
}
}

double saeulenskala(int spalten, std::span<const Serie> serien) {
    std::vector<double> summen;
    for (int i = 0; i < std::max(1, spalten); ++i) summen.push_back(summe_bei(serien, i));
    return skala(summen);
}

std::vector<Saeulenteil> saeulenteile(const Saeulenraster& r, int i, std::span<const Serie> serien, double s) {
    std::vector<Saeulenteil> teile;
    float links = r.spalte_links(i);
    // The 4 taken off keep the tallest column below the top line. With a chart height of 150 this
    // leaves 140, so at scale 40 the values 30 and 10 become parts 105 and 35 high, stacked
    // upwards from the bottom.
    float hoehe = r.unten - r.oben - 4;
    float y = r.unten;
    for (size_t k = 0; k < serien.size(); ++k) {
        double ph = wert_bei(serien[k], i) / s * hoehe;
        // A skipped part does not move `y`, so the next one sits directly on the last drawn. Hence
        // the result can be shorter than `serien`, and each part carries its series index for the
        // colour.
        if (!(ph > 0.4)) continue;   // also skips NaN
        y -= float(ph);
        teile.push_back({int(k), {{links, y}, {links + r.breite, y + float(ph)}}});
    }
    return teile;
}

std::optional<int> spalte_bei(const Saeulenraster& r, ImVec2 p) {
    if (p.x < r.links || p.x > r.rechts || p.y < r.oben || p.y > r.unten || r.slot <= 0) return std::nullopt;
    // The right edge itself divides to `spalten`, one too many, so the min assigns it to the last
    // column. The slot test above keeps the division away from zero.
    return std::min(r.spalten - 1, int((p.x - r.links) / r.slot));
}

std::string saeulen_tooltip(std::span<const std::string> x_beschriftungen, std::span<const Serie> serien, int c,
                            Formatierer format) {
    // A column without a label still gets its sum and values, after an empty label.
    std::string t = c < int(x_beschriftungen.size()) ? x_beschriftungen[c] : std::string();
    t += "  ·  " + format(summe_bei(serien, c));
    for (const Serie& s : serien) {
        double v = wert_bei(s, c);
        if (v > 0) t += "\n" + s.name + ": " + format(v);
    }
    return t;
}

namespace {

ImVec2 miss(ImFont* f, std::string_view t) {
    // The end pointer is passed because a string_view need not end in a null character.
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0, t.data(), t.data() + t.size());
}

void schreibe(ImDrawList* dl, ImFont* f, ImVec2 p, stil::Farbe farbe, std::string_view t,
              const ImVec4* clip = nullptr) {
    // Whole pixel positions keep the glyphs sharp.
    dl->AddText(f, f->FontSize, ImVec2(std::floor(p.x), std::floor(p.y)), farbe.u32(), t.data(),
                t.data() + t.size(), 0, clip);
}

}

void balken(std::span<const Balken> liste, Formatierer format) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    stil::Farben f = stil::farben();
    std::vector<double> werte;
    for (const Balken& b : liste) werte.push_back(b.wert);
    // One scale for all rows, so that bar lengths can be compared with each other.
    double s = skala(werte);
    ImFont* schrift = stil::schrift(Familie::Proportional, 12.5f);
    ImFont* mono = stil::schrift(Familie::Mono, 12);

    for (size_t i = 0; i < liste.size(); ++i) {
        const Balken& b = liste[i];
        ImVec2 p = w->DC.CursorPos;
        float breite = ImGui::GetContentRegionAvail().x;
        ImRect bb(p, ImVec2(p.x + breite, p.y + 22));
        // Taken from the row's index, so two rows with the same label do not share an ID.
        ImGuiID id = w->GetID(int(i));
        // Advances the cursor before the visibility test, so rows scrolled out of view still take
        // up their space.
        ImGui::ItemSize(bb);
        if (!ImGui::ItemAdd(bb, id)) continue;
        Balkenzeile z = balkenzeile({bb.Min, bb.Max}, b.wert, s);
        float mitte = (bb.Min.y + bb.Max.y) / 2;
        ImDrawList* dl = w->DrawList;
        ImVec4 clip(z.beschriftung.min.x, z.beschriftung.min.y, z.beschriftung.max.x, z.beschriftung.max.y);
        schreibe(dl, schrift, ImVec2(bb.Min.x, mitte - miss(schrift, b.beschriftung).y / 2), f.text_zweit,
                 b.beschriftung, &clip);
        dl->AddRectFilled(z.spur.min, z.spur.max, f.rahmen.u32());
        if (z.balken && z.balken->max.x > z.balken->min.x)
            dl->AddRectFilled(z.balken->min, z.balken->max, b.farbe.u32());
        std::string t = format(b.wert);
        ImVec2 g = miss(mono, t);
        schreibe(dl, mono, ImVec2(bb.Max.x - g.x, mitte - g.y / 2), f.text, t);
        // Shows the whole label, which the clip may have cut off in the row. The hover test refers
        // to the item added last, this row.
        if (ImGui::IsItemHovered()) bausteine::tooltip_roh(b.beschriftung);
    }
}

void saeulen(float hoehe, std::span<const std::string> x_beschriftungen, std::span<const Serie> serien,
             Formatierer format) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    stil::Farben f = stil::farben();
    // The labels decide the number of columns; series values beyond them are neither drawn nor
    // scaled. Without labels one column remains.
    int n = std::max(1, int(x_beschriftungen.size()));
    double s = saeulenskala(n, serien);
    ImVec2 p = w->DC.CursorPos;
    float breite = ImGui::GetContentRegionAvail().x;
    // The 24 below the plot hold the x labels, centred 13 under the base line.
    ImRect bb(p, ImVec2(p.x + breite, p.y + hoehe + 24));
    ImGuiID id = w->GetID("##saeulen");
    ImGui::ItemSize(bb);
    if (ImGui::ItemAdd(bb, id)) {
        Saeulenraster r = saeulenraster(bb.Min.x, bb.Max.x, bb.Min.y, hoehe, n);
        ImDrawList* dl = w->DrawList;
        ImFont* mono11 = stil::schrift(Familie::Mono, 11);
        ImFont* mono10 = stil::schrift(Familie::Mono, 10.5f);
        float plot = r.unten - r.oben;
        struct Linie {
            std::string text;
            float anteil;
        };
        for (const Linie& l : {Linie{format(s), 1.0f}, Linie{format(s * 0.5), 0.5f}, Linie{"0", 0.0f}}) {
            // With a chart height of 150 the plot runs from 6 to 150, which puts the lines for
            // full scale, half and zero at 6, 78 and 150.
            float y = r.unten - plot * l.anteil;
            dl->AddLine(ImVec2(r.links, y), ImVec2(r.rechts, y), (l.anteil == 0 ? f.rahmen_stark : f.rahmen).u32(), 1.0f);
            ImVec2 g = miss(mono11, l.text);
            schreibe(dl, mono11, ImVec2(bb.Min.x + 52 - g.x, y - g.y / 2), f.text_leise, l.text);
        }
        for (int i = 0; i < n; ++i) {
            for (const Saeulenteil& t : saeulenteile(r, i, serien, s))
                dl->AddRectFilled(t.flaeche.min, t.flaeche.max, serien[t.serie].farbe.u32());
            // The size test matters when there are no labels, since the loop still runs once.
            if (i % r.schritt == 0 && i < int(x_beschriftungen.size())) {
                const std::string& l = x_beschriftungen[i];
                ImVec2 g = miss(mono10, l);
                schreibe(dl, mono10, ImVec2(r.spalte_links(i) + r.breite / 2 - g.x / 2, r.unten + 13 - g.y / 2),
                         f.text_leise, l);
            }
        }
        // Has to come before the legend, whose items would otherwise be the ones the hover test
        // refers to.
        if (ImGui::IsItemHovered())
            if (auto c = spalte_bei(r, ImGui::GetIO().MousePos))
                bausteine::tooltip_roh(saeulen_tooltip(x_beschriftungen, serien, *c, format));
    }
    // Outside the visibility test, so the legend keeps its place in the layout even when the chart
    // itself is scrolled out of view.
    legende(serien);
}

void legende(std::span<const Serie> serien) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    float abstand_x = ImGui::GetStyle().ItemSpacing.x;
    float rechts = w->WorkRect.Max.x;
    for (size_t i = 0; i < serien.size(); ++i) {
        const Serie& s = serien[i];
        stil::Stiltext name = stil::klein(s.name);
        float eintrag = 10 + abstand_x + stil::textgroesse(name).x;
        if (i > 0) {
            // Next to the one before when it fits, else on a new line.
            float x = ImGui::GetItemRectMax().x + 6 + abstand_x;
            // If the previous item ends at 200 and the item spacing is 8, this entry would start
            // at 214; with a name 50 wide it needs 68 and stays on the row if that has room up to
            // 282. Without SameLine ImGui starts a new line by itself.
            if (x + eintrag <= rechts) ImGui::SameLine(0, 6 + abstand_x);
        }
        ImVec2 p = w->DC.CursorPos;
        // Reserves the swatch's space in the layout; the square painted over it is 9 wide and
        // centred in these 10 by 14.
        ImGui::Dummy(ImVec2(10, 14));
        ImVec2 mitte(p.x + 5, p.y + 7);
        w->DrawList->AddRectFilled(ImVec2(mitte.x - 4.5f, mitte.y - 4.5f), ImVec2(mitte.x + 4.5f, mitte.y + 4.5f),
                                   s.farbe.u32(), 2);
        ImGui::SameLine();
        stil::zeige(name);
    }
}

}
