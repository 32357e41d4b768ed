#pragma once
// The terminal's screen model: cells, rows held in a ring (a full-screen scroll moves an index,
// not the cells), the scrollback ring and the text between two cells.
#include <cstdint>
#include <string>
#include <vector>

namespace terminal {

struct Farbe {
    enum Art : uint8_t { Standard = 0, Palette = 1, Rgb = 2 };
    uint8_t art = Standard;
    uint8_t r = 0;  // palette index for Palette
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Farbe&) const = default;
    static Farbe index(uint8_t i) { return {Palette, i, 0, 0}; }
    static Farbe rgb(uint8_t r, uint8_t g, uint8_t b) { return {Rgb, r, g, b}; }
};

enum Attribut : uint16_t {
    FETT = 1,
    BLASS = 2,
    KURSIV = 4,
    UNTERSTRICHEN = 8,
    INVERS = 16,
    BREIT = 32,       // first half of a wide character
    BREIT_REST = 64,  // second half: no text of its own
};

// All bytes zero is the empty cell with default colours, so clearing is a memset.
struct Zelle {
    char32_t zeichen = 0;  // 0: never written
    Farbe vg;
    Farbe hg;
    uint16_t attr = 0;
    uint16_t frei = 0;
    bool operator==(const Zelle&) const = default;
};
static_assert(sizeof(Zelle) == 16);

struct Zeile {
    std::vector<Zelle> zellen;
    bool umgebrochen = false;  // the text goes on in the next row (auto-wrap)
    // Every cell from here on is empty (all zero): clearing a row touches only what was written.
    uint16_t laenge = 0;
    void markiere(int bis) {
        if (bis > laenge) laenge = static_cast<uint16_t>(bis);
    }
};

// One screen: `zeilen` rows in a ring starting at `oben`, plus (for the normal screen) the
// scrollback ring of at most `rueck_max` rows, oldest first.
struct Bildschirm {
    int spalten = 0;
    int zeilen_zahl = 0;
    std::vector<Zeile> zeilen;
    int oben = 0;
    std::vector<Zeile> rueck;  // ring storage
    size_t rueck_max = 0;
    size_t rueck_start = 0;    // index of the oldest
    size_t rueck_anzahl = 0;
    uint64_t geschoben = 0;    // rows ever pushed into the scrollback: content coordinates
    int versatz = 0;           // scrollback offset shown; 0 is the live screen

    void neu(int zeilen, int spalten, size_t rueckblick);
    Zeile& zeile(int r) { return zeilen[static_cast<size_t>((oben + r) % zeilen_zahl)]; }
    const Zeile& zeile(int r) const { return zeilen[static_cast<size_t>((oben + r) % zeilen_zahl)]; }
    const Zeile& rueckzeile(size_t i) const { return rueck[(rueck_start + i) % rueck.size()]; }
    // Scroll rows top..bottom (inclusive) up by n; a scroll of the whole screen keeps the rows
    // that leave in the scrollback. `leer` fills the new rows.
    void rolle_hoch(int top, int bottom, int n, const Zelle& leer, bool in_rueckblick);
    void rolle_runter(int top, int bottom, int n, const Zelle& leer);
    void leere_zeile(Zeile& z, const Zelle& leer);
    void groesse(int zeilen, int spalten, int& cursor_zeile);
    // The row shown at visible row r with the current offset, or nullptr past the content.
    const Zeile* sichtbar(int r) const;
    // Content coordinates: row index counted from the first row ever written.
    int64_t inhalt_zeile(int sichtbare_zeile) const { return static_cast<int64_t>(geschoben) - versatz + sichtbare_zeile; }
    const Zeile* inhalt(int64_t zeile) const;
};

// The text from (z1, s1) up to but not including (z2, s2) in content coordinates; empty cells
// between written ones become blanks, trailing empty cells are left out, second halves of wide
// characters are skipped, rows are joined by "\n" unless the row wraps.
std::string text_zwischen(const Bildschirm& b, int64_t z1, int s1, int64_t z2, int s2);

void utf8_anhaengen(std::string& s, char32_t c);

}  // namespace terminal
