#pragma once
// The terminal emulator: a DEC/xterm escape-sequence parser, the terminal state (cursor, modes,
// scroll region, tabs, character sets) and two screens (normal with scrollback, alternate).
// Not thread-safe: the session wraps it in a mutex.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/bildschirm.h"

namespace terminal {

struct Modi {
    bool anwendungs_cursor = false;  // ?1
    bool ursprung = false;           // ?6
    bool umbruch = true;             // ?7
    bool cursor_versteckt = false;   // ?25 reset
    bool alternativ = false;         // ?47 / ?1047 / ?1049
    bool klammer_einfuegen = false;  // ?2004
    bool einfuegen = false;          // IRM (4)
};

struct Emulator {
    Bildschirm normal;
    Bildschirm alt;
    Modi modi;
    int cz = 0, cs = 0;        // cursor row and column
    bool umbruch_offen = false;  // the last column was written; the next character wraps first
    Zelle stift;               // colours and attributes for new text (zeichen unused)
    int rand_oben = 0, rand_unten = 0;
    std::vector<uint8_t> tabs;
    bool g1_aktiv = false;     // SO selected G1
    bool linien[2] = {false, false};  // G0/G1 designated as DEC line drawing
    struct Gemerkt {
        int cz = 0, cs = 0;
        Zelle stift;
        bool ursprung = false;
        bool umbruch_offen = false;
        bool g1_aktiv = false;
        bool linien[2] = {false, false};
    } gemerkt, gemerkt_alt;
    std::string antworten;     // replies to queries, to be typed back into the shell

    // Parser state.
    uint8_t zustand = 0;
    uint32_t utf8_wert = 0;
    uint8_t utf8_rest = 0;
    uint8_t utf8_min_stufe = 0;
    char32_t letztes = 0;      // for REP
    static constexpr int MAX_PARAM = 32;
    int32_t param[MAX_PARAM] = {};
    uint32_t doppelpunkt = 0;  // bit i: param i followed a ':'
    int param_zahl = 0;
    char zwischen = 0;         // intermediate byte (' ', '!', '"', '$' …)
    char privat = 0;           // '?', '>', '<', '=' after CSI

    Emulator(int zeilen, int spalten, size_t rueckblick);

    void fuettere(std::string_view bytes);
    void groesse(int zeilen, int spalten);

    Bildschirm& aktiv() { return modi.alternativ ? alt : normal; }
    const Bildschirm& aktiv() const { return modi.alternativ ? alt : normal; }
    int zeilen() const { return normal.zeilen_zahl; }
    int spalten() const { return normal.spalten; }
    // The visible cell at the current scroll position; nullptr past the content.
    const Zelle* zelle(int r, int s) const;

    // Internal steps, public for the tests of single rules.
    void drucke(char32_t c);
    size_t drucke_ascii(const char* p, size_t n);
    void steuer(uint8_t c);
    void csi(char befehl);
    void esc(char befehl);
    void sgr();
    void setze_modus(bool an);
    void zeilenvorschub();
    void rueckwaerts_index();
    void loesche_bereich(int z, int von, int bis);
    void zeige_alternativ(bool an, bool merke_cursor, bool leere);
    void setze_zurueck();
    Zelle leer() const;
};

// Columns a code point takes: 0 (combining, zero width), 1 or 2 (East Asian wide and fullwidth).
int zeichenbreite(char32_t c);

}  // namespace terminal
