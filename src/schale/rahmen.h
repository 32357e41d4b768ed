#pragma once
// Geometry of the frameless main window: where the pointer is (resize border, window
// button, title strip, content) and where a drag by the title strip or a border puts the
// window. Pure functions over window rectangles; the platform layer applies the results.
#include <cstdint>
#include <optional>

namespace rahmen {

// Height of the title strip and size of one window button, in points.
inline constexpr int STREIFEN_HOEHE = 40;
inline constexpr int KNOPF_BREITE = 46;
// Resize border at 96 dpi, in pixels.
inline constexpr int RAND_BEI_96_DPI = 6;
// The window never gets smaller than this (inner size, pixels at 96 dpi).
inline constexpr int MIN_BREITE = 884;
inline constexpr int MIN_HOEHE = 561;

// Resize borders with the values of the Windows hit-test codes (HTLEFT …), so the Windows
// window procedure can hand them back unchanged.
enum class Rand : uint8_t {
    Keiner = 0,
    Links = 10,
    Rechts = 11,
    Oben = 12,
    ObenLinks = 13,
    ObenRechts = 14,
    Unten = 15,
    UntenLinks = 16,
    UntenRechts = 17,
};

// The window buttons, numbered as bausteine::fensterknopf takes them.
enum class Fensterknopf : uint8_t { Maximieren = 0, Wiederherstellen = 1, Minimieren = 2, Schliessen = 4 };

// A rectangle in screen pixels; `rechts` and `unten` lie just outside it.
struct Rechteck {
    int links = 0;
    int oben = 0;
    int rechts = 0;
    int unten = 0;

    int breite() const { return rechts - links; }
    int hoehe() const { return unten - oben; }
    bool operator==(const Rechteck&) const = default;
};

// The resize border width for a dpi: 6 pixels at 96 dpi and below, scaled and truncated above.
int randbreite(int dpi);

// The dpi of a content scale (1.0 = 96 dpi).
int dpi_aus_skala(float skala);

// Which resize border the screen point (x, y) is on. A maximised window has none. West wins
// over east and north over south, so a window narrower or lower than two borders still answers.
Rand rand_bei(Rechteck fenster, int x, int y, int dpi, bool maximiert);

// What lies under the pointer, the borders first (they cover the edges of the title strip).
struct Treffer {
    Rand rand = Rand::Keiner;
    std::optional<Fensterknopf> knopf;  // only when the window draws its own buttons
    bool titel = false;                 // in the title strip (buttons included)
    bool operator==(const Treffer&) const = default;
};
Treffer treffe(Rechteck fenster, int x, int y, int dpi, bool maximiert, bool eigene_knoepfe);

// A drag of the window by its title strip (rand Keiner) or by one of its borders, from
// the screen point where the button went down and the window rectangle at that moment.
struct Zug {
    Rand rand = Rand::Keiner;
    int start_x = 0;
    int start_y = 0;
    Rechteck start;
};

// The window rectangle for the pointer now at (x, y): moved by the pointer's way for the
// title strip; for a border only that edge follows, never below the minimum size (the
// opposite edge stays where it was).
Rechteck zieh(const Zug& zug, int x, int y, int min_breite, int min_hoehe);

// Whether the pointer lies on a resize border (for the cursor shape): horizontal, vertical
// or one of the two diagonals.
enum class Richtung : uint8_t { Keine, Waagerecht, Senkrecht, Fallend, Steigend };
Richtung richtung(Rand r);

}
