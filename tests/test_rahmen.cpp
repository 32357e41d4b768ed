/*
 * Checks the arithmetic of a self-drawn window frame with tables of points and expected results:
 * how wide the border is, what lies under the pointer, and where a drag puts the window.
 * Everything goes in as arguments, so no window is opened. Rectangles are left, top, right,
 * bottom, with right and bottom just outside the window. The sizes are given for 96 dpi and grow
 * with the dpi, so the numbers in the tables depend on each other across the tests.
 */
#include "schale/rahmen.h"

#include <gtest/gtest.h>

using rahmen::Fensterknopf;
using rahmen::Rand;
using rahmen::Rechteck;

// The width is 6 * dpi / 96 rounded down, but at least 6: 120 dpi gives 7.5 and so 7, while 72 dpi
// would give 4.5 and stays at 6. A dpi of 0 also gives 6, and a scale of 0 counts as 96 dpi.
TEST(Rahmen, RandbreiteFolgtDerDpi) {
    struct Fall {
        int dpi;
        int breite;
    };
    const Fall faelle[] = {{72, 6}, {96, 6}, {120, 7}, {144, 9}, {192, 12}, {0, 6}};
    for (const auto& f : faelle) EXPECT_EQ(rahmen::randbreite(f.dpi), f.breite) << f.dpi;
    EXPECT_EQ(rahmen::dpi_aus_skala(1.25f), 120);
    EXPECT_EQ(rahmen::dpi_aus_skala(0.0f), 96);
}

TEST(Rahmen, RandBeiPunkten) {
    // A window 1000 x 700 at (100, 50); a monitor left of the primary one gives negative x.
    const Rechteck f{100, 50, 1100, 750};
    // Its right border covers x from -406 to -401 and its top border y from -200 to -195, so
    // (-405, -196) is the top right corner.
    const Rechteck links_vom_haupt{-1400, -200, -400, 500};
    struct Fall {
        Rechteck fenster;
        int x, y, dpi;
        bool maximiert;
        Rand erwartet;
    };
    // At 96 dpi the left border covers x 100 to 105 and the right one 1094 to 1099; the bottom one
    // covers y 744 to 749. A corner is where two borders overlap: (105, 55) is in both, (106, 55)
    // only in the top one.
    const Fall faelle[] = {
        {f, 100, 50, 96, false, Rand::ObenLinks},
        {f, 105, 55, 96, false, Rand::ObenLinks},
        {f, 106, 55, 96, false, Rand::Oben},
        {f, 105, 56, 96, false, Rand::Links},
        {f, 100, 400, 96, false, Rand::Links},
        {f, 105, 749, 96, false, Rand::UntenLinks},
        {f, 1094, 400, 96, false, Rand::Rechts},
        {f, 1093, 400, 96, false, Rand::Keiner},
        {f, 1099, 50, 96, false, Rand::ObenRechts},
        {f, 1099, 749, 96, false, Rand::UntenRechts},
        {f, 600, 744, 96, false, Rand::Unten},
        {f, 600, 743, 96, false, Rand::Keiner},
        {f, 600, 400, 96, false, Rand::Keiner},
        // 144 dpi: 9 pixels.
        {f, 108, 400, 144, false, Rand::Links},
        {f, 109, 400, 144, false, Rand::Keiner},
        {f, 1091, 58, 144, false, Rand::ObenRechts},
        // Maximised: no border at all.
        {f, 100, 50, 96, true, Rand::Keiner},
        {f, 1099, 400, 96, true, Rand::Keiner},
        {links_vom_haupt, -1400, 0, 96, false, Rand::Links},
        {links_vom_haupt, -405, -196, 96, false, Rand::ObenRechts},
        {links_vom_haupt, -900, 0, 96, false, Rand::Keiner},
    };
    for (const auto& c : faelle)
        EXPECT_EQ(rahmen::rand_bei(c.fenster, c.x, c.y, c.dpi, c.maximiert), c.erwartet)
            << c.x << "," << c.y << " dpi " << c.dpi << (c.maximiert ? " maximiert" : "");
}

// Left covers 0 to 5 and right 2 to 7, so x = 4 is in both and left wins; x = 7 is only in the
// right one. The same holds for top and bottom.
TEST(Rahmen, SchmalesFensterWestUndNordGewinnen) {
    // 8 x 8 window: the middle points lie within 6 of both opposite edges.
    const Rechteck f{0, 0, 8, 8};
    EXPECT_EQ(rahmen::rand_bei(f, 4, 4, 96, false), Rand::ObenLinks);
    EXPECT_EQ(rahmen::rand_bei(f, 7, 4, 96, false), Rand::ObenRechts);
    EXPECT_EQ(rahmen::rand_bei(f, 4, 7, 96, false), Rand::UntenLinks);
}

TEST(Rahmen, TrefferImTitelstreifen) {
    const Rechteck f{0, 0, 1344, 821};
    struct Fall {
        int x, y, dpi;
        bool maximiert, knoepfe;
        rahmen::Treffer erwartet;
    };
    // At 96 dpi the strip covers y 0 to 39 and a button is 46 wide, counted from the right edge:
    // close from 1298, maximise from 1252, minimise from 1206. So 1205 is bare strip. The last
    // value of a result says whether the point counts as strip; it is false when a border takes
    // the point.
    const Fall faelle[] = {
        // Borders lie over the strip and the close button.
        {1340, 20, 96, false, true, {Rand::Rechts, {}, false}},
        {1300, 2, 96, false, true, {Rand::Oben, {}, false}},
        {1300, 20, 96, false, true, {Rand::Keiner, Fensterknopf::Schliessen, true}},
        {1298, 20, 96, false, true, {Rand::Keiner, Fensterknopf::Schliessen, true}},
        {1297, 20, 96, false, true, {Rand::Keiner, Fensterknopf::Maximieren, true}},
        {1252, 20, 96, false, true, {Rand::Keiner, Fensterknopf::Maximieren, true}},
        {1252, 20, 96, true, true, {Rand::Keiner, Fensterknopf::Wiederherstellen, true}},
        {1251, 20, 96, false, true, {Rand::Keiner, Fensterknopf::Minimieren, true}},
        {1205, 20, 96, false, true, {Rand::Keiner, {}, true}},
        {600, 39, 96, false, true, {Rand::Keiner, {}, true}},
        {600, 40, 96, false, true, {}},
        // Maximised, the top edge belongs to the strip and the far right to the close button.
        {1343, 0, 96, true, true, {Rand::Keiner, Fensterknopf::Schliessen, true}},
        // With the system frame there are no own buttons.
        {1300, 20, 96, false, false, {Rand::Keiner, {}, true}},
        // At 192 dpi the strip is 80 and a button 92 pixels.
        {600, 79, 192, false, true, {Rand::Keiner, {}, true}},
        {1344 - 92, 20, 192, false, true, {Rand::Keiner, Fensterknopf::Schliessen, true}},
        {1344 - 93, 20, 192, false, true, {Rand::Keiner, Fensterknopf::Maximieren, true}},
        // Outside the window: nothing.
        {1344, 20, 96, false, true, {}},
    };
    for (const auto& c : faelle)
        EXPECT_EQ(rahmen::treffe(f, c.x, c.y, c.dpi, c.maximiert, c.knoepfe), c.erwartet) << c.x << "," << c.y;
}

TEST(Rahmen, ZiehenVerschiebtOderZiehtEineKante) {
    const Rechteck start{100, 100, 1100, 800};
    struct Fall {
        Rand rand;
        int dx, dy;
        Rechteck erwartet;
    };
    // A drag without an edge moves the whole window; otherwise only the named edges move, so
    // Rechts ignores dy = 99. The last four rows hit the minimum of 884 x 561: Links would leave a
    // width of 500, so the left edge stops at 1100 - 884 = 216. They change if MIN_BREITE or
    // MIN_HOEHE does.
    const Fall faelle[] = {
        {Rand::Keiner, 30, -40, {130, 60, 1130, 760}},
        {Rand::Rechts, 50, 99, {100, 100, 1150, 800}},
        {Rand::Links, -50, 99, {50, 100, 1100, 800}},
        {Rand::Unten, 99, 20, {100, 100, 1100, 820}},
        {Rand::ObenLinks, 10, 10, {110, 110, 1100, 800}},
        {Rand::UntenRechts, -10, -10, {100, 100, 1090, 790}},
        // Shrinking stops at the minimum; the opposite edge stays put.
        {Rand::Rechts, -500, 0, {100, 100, 984, 800}},
        {Rand::Links, 500, 0, {216, 100, 1100, 800}},
        {Rand::Oben, 0, 500, {100, 239, 1100, 800}},
        {Rand::UntenLinks, 900, -900, {216, 100, 1100, 661}},
    };
    for (const auto& c : faelle) {
        // The drag keeps the pointer's starting point and the starting rectangle, and zieh takes
        // the current pointer position, not a step. In the first row 530, 460 against 500, 500
        // gives 30, -40.
        const rahmen::Zug zug{c.rand, 500, 500, start};
        EXPECT_EQ(rahmen::zieh(zug, 500 + c.dx, 500 + c.dy, rahmen::MIN_BREITE, rahmen::MIN_HOEHE), c.erwartet)
            << static_cast<int>(c.rand) << " " << c.dx << "," << c.dy;
    }
}
