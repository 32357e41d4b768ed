#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "diagramm.h"
#include "bildtext.h"
#include "sprache.h"

using diagramm::Rechteck;
using diagramm::Serie;

namespace diagramm {
void PrintTo(const Rechteck& r, std::ostream* os) {
    *os << "(" << r.min.x << ", " << r.min.y << ") – (" << r.max.x << ", " << r.max.y << ")";
}
}

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

std::string zahl(double v) {
    return diagramm::als_ganzzahl(v);
}
}

TEST(Diagramm, Skala) {
    struct Fall {
        std::vector<double> werte;
        double skala;
    };
    const Fall faelle[] = {
        {{}, 1},        {{0, 0}, 1},       {{0.5}, 1},         {{-50, -2}, 1},
        {{3, 7.5, 2}, 7.5}, {{NaN, 4}, 4}, {{NaN}, 1},         {{-10, 12}, 12},
    };
    for (const Fall& f : faelle) EXPECT_EQ(diagramm::skala(f.werte), f.skala);
}

TEST(Diagramm, BeschriftungsbreiteJeZeilenbreite) {
    const std::pair<float, float> faelle[] = {{500, 190}, {200, 110}, {1000, 230}, {0, 110}, {289.5f, 110.01f}};
    for (auto [w, lw] : faelle) EXPECT_NEAR(diagramm::beschriftungsbreite(w), lw, 0.01f) << w;
}

// A bar stays within its track whatever the value: negative and NaN draw nothing.
TEST(Diagramm, BalkenBleibtInDerSpur) {
    const Rechteck zeile{{0, 0}, {500, 22}};   // label column 190, track 190 .. 426
    struct Fall {
        double wert, skala;
        std::optional<float> breite;
    };
    const Fall faelle[] = {
        {5, 10, 118}, {10, 10, 236}, {0, 1, 0},       {0.5, 1, 118},  {-3, 10, 0},
        {NaN, 10, std::nullopt},     {Inf, Inf, std::nullopt},      {1e300, 1, 236}, {-Inf, 10, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.wert);
        diagramm::Balkenzeile z = diagramm::balkenzeile(zeile, f.wert, f.skala);
        EXPECT_EQ(z.spur, (Rechteck{{190, 4}, {426, 18}}));
        EXPECT_EQ(z.beschriftung, (Rechteck{{0, 0}, {182, 22}}));
        ASSERT_EQ(z.balken.has_value(), f.breite.has_value());
        if (!z.balken) continue;
        EXPECT_EQ(z.balken->min.x, z.spur.min.x);
        EXPECT_EQ(z.balken->min.y, z.spur.min.y);
        EXPECT_NEAR(z.balken->max.x - z.balken->min.x, *f.breite, 0.01f);
        EXPECT_EQ(z.balken->max.y, z.spur.max.y);
    }
    // A row too narrow for its value column keeps a track of no width instead of a negative one.
    diagramm::Balkenzeile eng = diagramm::balkenzeile({{0, 0}, {150, 22}}, 1, 1);
    EXPECT_GE(eng.spur.max.x, eng.spur.min.x);
    EXPECT_EQ(eng.balken->max.x, eng.balken->min.x);
}

TEST(Diagramm, SaeulenrasterUndBeschriftungsschritt) {
    struct Fall {
        float plotbreite;
        int spalten;
        float slot, breite;
        int schritt;
    };
    // Plot width = x1 − 4 − (x0 + 58): a chart 662 wide has a plot of 600.
    const Fall faelle[] = {
        {600, 12, 50, 36, 1},   {600, 90, 600.0f / 90, 4.8f, 6}, {600, 6, 100, 60, 1},
        {600, 300, 2, 2, 19},   {600, 1, 600, 60, 1},             {600, 0, 600, 60, 1},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.spalten);
        diagramm::Saeulenraster r = diagramm::saeulenraster(10, 10 + f.plotbreite + 62, 100, 160, f.spalten);
        EXPECT_EQ(r.links, 68);
        EXPECT_EQ(r.rechts, 68 + f.plotbreite);
        EXPECT_EQ(r.oben, 106);
        EXPECT_EQ(r.unten, 260);
        EXPECT_NEAR(r.slot, f.slot, 0.001f);
        EXPECT_NEAR(r.breite, f.breite, 0.001f);
        EXPECT_EQ(r.schritt, f.schritt);
        EXPECT_GE(r.schritt * r.slot, std::min(38.0f, f.plotbreite));
    }
    // No room: nothing divides by zero, only the first label shows.
    diagramm::Saeulenraster eng = diagramm::saeulenraster(0, 40, 0, 100, 5);
    EXPECT_EQ(eng.slot, 0);
    EXPECT_EQ(eng.schritt, 5);
}

TEST(Diagramm, SaeulenStapelnUndLassenKleinesAus) {
    diagramm::Saeulenraster r = diagramm::saeulenraster(0, 462, 0, 106, 4);   // plot 400 × 100, P − 4 = 96
    std::vector<Serie> serien{
        {"a", {50, 0, -5, 100}, {}},
        {"b", {50, 0.1, 20}, {}},   // shorter than the labels: the rest counts 0
        {"c", {0, 0, 0, 0, 900}, {}},   // beyond the last label: neither drawn nor counted
    };
    double s = diagramm::saeulenskala(4, serien);
    EXPECT_EQ(s, 100);

    auto teile = diagramm::saeulenteile(r, 0, serien, s);
    ASSERT_EQ(teile.size(), 2u);
    EXPECT_EQ(teile[0].serie, 0);
    // Slot 100, column 60 (the cap), centred in its slot; 50 of 100 is half of P − 4.
    EXPECT_EQ(teile[0].flaeche, (Rechteck{{78, 106 - 48}, {138, 106}}));
    EXPECT_EQ(teile[1].flaeche.max.y, teile[0].flaeche.min.y);   // stacked from the bottom up
    EXPECT_EQ(teile[1].flaeche.min.y, 106 - 96);                 // the tallest ends 4 below the top

    EXPECT_TRUE(diagramm::saeulenteile(r, 1, serien, s).empty());   // 0.1 of 100 is under 0.4 high
    auto negativ = diagramm::saeulenteile(r, 2, serien, s);
    ASSERT_EQ(negativ.size(), 1u);   // the negative part draws nothing and leaves the stack alone
    EXPECT_EQ(negativ[0].serie, 1);
    EXPECT_EQ(negativ[0].flaeche.max.y, 106);

    std::vector<Serie> nan{{"n", {NaN, 5}, {}}};
    EXPECT_EQ(diagramm::saeulenskala(2, nan), 5);
    EXPECT_TRUE(diagramm::saeulenteile(r, 0, nan, 5).empty());
    EXPECT_EQ(diagramm::saeulenskala(3, {}), 1);
}

TEST(Diagramm, SpalteUnterDemZeiger) {
    diagramm::Saeulenraster r = diagramm::saeulenraster(0, 462, 0, 106, 4);   // L 58, R 458, T 6, B 106
    struct Fall {
        ImVec2 p;
        std::optional<int> spalte;
    };
    const Fall faelle[] = {
        {{58, 50}, 0},   {{157.9f, 6}, 0}, {{158, 106}, 1}, {{458, 50}, 3}, {{457.9f, 50}, 3},
        {{57.9f, 50}, std::nullopt}, {{458.1f, 50}, std::nullopt}, {{200, 5.9f}, std::nullopt},
        {{200, 106.1f}, std::nullopt},
    };
    for (const Fall& f : faelle) EXPECT_EQ(diagramm::spalte_bei(r, f.p), f.spalte) << f.p.x << "," << f.p.y;
}

TEST(Diagramm, TooltipSummeUndNurPositiveSerien) {
    std::vector<std::string> x{"Mo", "Di"};
    std::vector<Serie> serien{{"Claude", {1200, 0}, {}}, {"Codex", {-200, 5}, {}}, {"Antigravity", {0}, {}}};
    EXPECT_EQ(diagramm::saeulen_tooltip(x, serien, 0, zahl), "Mo  ·  1.000\nClaude: 1.200");
    EXPECT_EQ(diagramm::saeulen_tooltip(x, serien, 1, zahl), "Di  ·  5\nCodex: 5");
    EXPECT_EQ(diagramm::saeulen_tooltip({}, serien, 0, zahl), "  ·  1.000\nClaude: 1.200");
}

TEST(Diagramm, Formatierer) {
    const std::pair<double, const char*> prozent[] = {
        {42.6, "43 %"}, {42.5, "43 %"}, {-42.5, "-43 %"}, {0, "0 %"}, {-0.4, "0 %"}, {100, "100 %"}, {NaN, "0 %"}};
    for (auto [v, t] : prozent) EXPECT_EQ(diagramm::als_prozent(v), t) << v;
    EXPECT_EQ(diagramm::als_ganzzahl(1234567.5), "1.234.568");
}

// Drawing and hovering never fail, also for no labels, no series and values that are no numbers.
TEST(Diagramm, ZeichnenUndZeigenOhneDaten) {
    ImguiProbe gui;
    std::vector<diagramm::Balken> balken{{"a", NaN, {}}, {"b", -1, {}}, {"c", 3, stil::rgb(0x123456)}};
    std::vector<Serie> serien{{"s", {NaN, 2}, stil::rgb(0x654321)}};
    for (ImVec2 zeiger : {ImVec2(100, 40), ImVec2(300, 100), ImVec2(-1, -1)}) {
        gui.maus = zeiger;
        gui.bild([&] {
            diagramm::saeulen(120, {}, {}, diagramm::als_ganzzahl);
            diagramm::saeulen(120, {}, serien, diagramm::als_ganzzahl);
            diagramm::balken(balken, diagramm::als_prozent);
            diagramm::balken({}, diagramm::als_prozent);
        });
    }
    // The y labels of an empty chart: the formatter's 1 and 0.5, and "0" as it stands.
    gui.maus = ImVec2(-1, -1);
    auto zehntel = [](double v) { return std::to_string(int(v * 10)) + "/10"; };
    gui.bild([&] { diagramm::saeulen(120, std::vector<std::string>{"x"}, {}, zehntel); });
    EXPECT_EQ(gui.text(), "10/105/100x");
}

TEST(Diagramm, TooltipErscheintUeberDerSpalte) {
    ImguiProbe gui;
    std::vector<std::string> x{"Mo", "Di"};
    std::vector<Serie> serien{{"Claude", {3, 4}, stil::rgb(0xD2926B)}};
    ImVec2 start;
    auto zeichne = [&] {
        start = ImGui::GetCursorScreenPos();
        diagramm::saeulen(120, x, serien, diagramm::als_ganzzahl);
    };
    gui.bild(zeichne);
    float breite = ImGui::GetIO().DisplaySize.x - 2 * ImGui::GetStyle().WindowPadding.x;
    gui.maus = ImVec2(start.x + 58 + (breite - 62) * 0.75f, start.y + 60);   // the second column
    gui.bild(zeichne);
    gui.bild(zeichne);
    EXPECT_NE(gui.text().find("Di·4Claude:4"), std::string::npos) << gui.text();
}
