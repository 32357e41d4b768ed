/*
 * Turns the byte stream of a program into the contents of a terminal screen. fuettere decodes
 * UTF-8 and runs the escape-sequence states; text goes to drucke_ascii or drucke, control bytes to
 * steuer, and finished sequences to esc or csi, which in turn calls sgr and setze_modus. The
 * normal and the alternate screen share one cursor (cz, cs), pen (stift), scroll margins and tab
 * stops. Rows, columns and margins count from 0 with inclusive margins, while sequences count from
 * 1. Replies to queries are appended to antworten.
 */
#include "terminal/emulator.h"

#include <algorithm>
#include <cstring>

namespace terminal {
namespace {

// STRING takes the payloads opened by ESC P, X, ^ and _. STRING_ESC means an ESC was seen inside
// such a payload or an OSC and may be the first half of its terminator.
enum : uint8_t { GRUND, ESC, ESC_ZWISCHEN, CSI, CSI_IGNORIEREN, OSC, STRING, STRING_ESC };

// Both ends are inclusive. The tables built from it must stay sorted and free of overlaps, because
// in() searches them by halves.
struct Bereich {
    char32_t von, bis;
};

// East Asian Wide and Fullwidth, plus the emoji blocks terminals draw two columns wide.
constexpr Bereich BREIT_TABELLE[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
    {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
    {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
    {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
    {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x3FFFD},
};

// Characters that take no column. Some of these ranges, such as 0x302A to 0x302F, also lie inside
// a range of BREIT_TABELLE, so this table has to be asked first.
constexpr Bereich NULL_TABELLE[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302F},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Finds the first range that starts after c; only the range before it can contain c. For 0x231B
// that is {0x231A, 0x231B}, a hit; 0x231C finds the same range but lies past its end. If e equals
// t, c lies before the first range.
template <size_t N> bool in(const Bereich (&t)[N], char32_t c) {
    const Bereich* e = std::upper_bound(t, t + N, c, [](char32_t w, const Bereich& b) { return w < b.von; });
    return e != t && c <= (e - 1)->bis;
}

// DEC special graphics for 0x60 … 0x7E.
constexpr char32_t LINIEN[] = {
    0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B, 0x2518, 0x2510,
    0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534, 0x252C,
    0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

void schreibe_zahl(std::string& s, int n) { s += std::to_string(n); }

}  // namespace

// Gives the number of columns, 0, 1 or 2. Both tables start above 0x300 or at it, so smaller
// values skip the searches.
int zeichenbreite(char32_t c) {
    if (c < 0x300) return 1;
    if (in(NULL_TABELLE, c)) return 0;
    return in(BREIT_TABELLE, c) ? 2 : 1;
}

Emulator::Emulator(int zeilen, int spalten, size_t rueckblick) {
    normal.neu(zeilen, spalten, rueckblick);
    alt.neu(zeilen, spalten, 0);
    rand_unten = zeilen - 1;
    tabs.assign(static_cast<size_t>(spalten), 0);
    // A stop at every eighth column: 0, 8, 16 and so on.
    for (int s = 0; s < spalten; s += 8) tabs[static_cast<size_t>(s)] = 1;
}

// Blanks take the colours of the pen but not its attributes, so erasing and scrolling paint the
// current background without, say, underlining it.
Zelle Emulator::leer() const {
    Zelle z;
    z.vg = stift.vg;
    z.hg = stift.hg;
    return z;
}

// Returns null when sichtbar has no such row or the column lies outside it, so callers must check
// the result.
const Zelle* Emulator::zelle(int r, int s) const {
    const Zeile* z = aktiv().sichtbar(r);
    if (!z || s < 0 || s >= static_cast<int>(z->zellen.size())) return nullptr;
    return &z->zellen[static_cast<size_t>(s)];
}

// Scrolls only when the cursor stands exactly on the bottom margin. Below the margin it moves down
// to the last screen row and then stays there. The column and the pending wrap are left to the
// caller.
void Emulator::zeilenvorschub() {
    if (cz == rand_unten) aktiv().rolle_hoch(rand_oben, rand_unten, 1, leer(), !modi.alternativ);
    else if (cz < zeilen() - 1) ++cz;
}

// Mirror of zeilenvorschub: scrolls down at the top margin, otherwise moves up and stops at row 0.
void Emulator::rueckwaerts_index() {
    if (cz == rand_oben) aktiv().rolle_runter(rand_oben, rand_unten, 1, leer());
    else if (cz > 0) --cz;
}

// Erases the columns from von up to but not including bis. Both are clamped to the row, so callers
// may pass an end beyond it, as CSI X does.
void Emulator::loesche_bereich(int z, int von, int bis) {
    Zeile& zl = aktiv().zeile(z);
    von = std::max(0, von);
    bis = std::min(bis, spalten());
    if (von >= bis) return;
    // A wide character half inside the area goes as a whole.
    if (zl.zellen[static_cast<size_t>(von)].attr & BREIT_REST && von > 0) zl.zellen[static_cast<size_t>(von - 1)] = leer();
    // With a wide character in columns 4 and 5, erasing 0 up to 5 removes its first half, so
    // column 5 is blanked as well.
    if (zl.zellen[static_cast<size_t>(bis - 1)].attr & BREIT && bis < spalten()) zl.zellen[static_cast<size_t>(bis)] = leer();
    Zelle l = leer();
    std::fill(zl.zellen.begin() + von, zl.zellen.begin() + bis, l);
    // Blanks that differ from a default cell, for instance by a background colour, count over the
    // full width of the row; default blanks add no length.
    zl.markiere(l == Zelle{} ? 0 : spalten());
    // Once the end of the row is erased, its text no longer runs on into the next row.
    if (bis == spalten()) zl.umgebrochen = false;
}

// Writing over one half of a wide character blanks the other half.
static inline void trenne_breit(Zeile& zl, int s, int spalten, const Zelle& l) {
    // The old cell at s tells which half it was, so this has to run before that cell is
    // overwritten.
    Zelle& c = zl.zellen[static_cast<size_t>(s)];
    if ((c.attr & BREIT_REST) && s > 0) zl.zellen[static_cast<size_t>(s - 1)] = l;
    if ((c.attr & BREIT) && s + 1 < spalten) {
        zl.zellen[static_cast<size_t>(s + 1)] = l;
        // markiere takes an end column that is itself not included: the cell written is s + 1,
        // hence s + 2.
        zl.markiere(s + 2);
    }
}

// Writes one character at the cursor. The order is fixed: translate the character, settle the wrap
// left over from the last one, make room, split wide characters that are hit, then write and
// advance.
void Emulator::drucke(char32_t c) {
    if (linien[g1_aktiv] && c >= 0x60 && c <= 0x7E) c = LINIEN[c - 0x60];
    int w = zeichenbreite(c);
    // Leaving before the pending wrap is handled keeps a mark after a full row from moving the
    // cursor.
    if (w == 0) return;  // combining marks are not kept
    Bildschirm& b = aktiv();
    int sp = b.spalten;
    // A character in the last column does not wrap at once; the wrap happens when the next one
    // arrives. That way a row filled exactly and followed by CR LF leaves no empty row behind.
    if (umbruch_offen) {
        umbruch_offen = false;
        if (modi.umbruch) {
            // The flag belongs to the row being left, so it is set before zeilenvorschub moves the
            // cursor or scrolls.
            b.zeile(cz).umgebrochen = true;
            cs = 0;
            zeilenvorschub();
        }
    }
    if (w == 2 && cs >= sp - 1) {
        // Without automatic wrapping, or on a screen one column wide, there is no place for both
        // halves and the character is dropped.
        if (!modi.umbruch || sp < 2) return;
        // No room for both halves: the last column stays empty and the character wraps.
        b.zeile(cz).umgebrochen = true;
        cs = 0;
        zeilenvorschub();
    }
    Zeile& zl = b.zeile(cz);
    Zelle l = leer();
    // Insert mode shifts the rest of the row right by w columns. The check above guarantees that w
    // columns are left from the cursor on.
    if (modi.einfuegen) {
        auto anfang = zl.zellen.begin() + cs;
        std::move_backward(anfang, zl.zellen.end() - w, zl.zellen.end());
        std::fill(anfang, anfang + w, l);
        // A wide character pushed half out of the row has only its first half left in the last
        // column, so that is blanked.
        if (zl.zellen[static_cast<size_t>(sp - 1)].attr & BREIT) zl.zellen[static_cast<size_t>(sp - 1)] = l;
        zl.markiere(sp);
    }
    trenne_breit(zl, cs, sp, l);
    Zelle z = stift;
    z.zeichen = c;
    z.attr = static_cast<uint16_t>(stift.attr | (w == 2 ? BREIT : 0));
    zl.zellen[static_cast<size_t>(cs)] = z;
    if (w == 2) {
        // If another wide character began at cs + 1, its second half at cs + 2 is blanked before
        // the new second half covers cs + 1.
        trenne_breit(zl, cs + 1, sp, l);
        Zelle rest = stift;
        rest.attr = static_cast<uint16_t>(stift.attr | BREIT_REST);
        zl.zellen[static_cast<size_t>(cs + 1)] = rest;
    }
    zl.markiere(cs + w);
    // Kept for CSI b. It is stored after the translation above, so a line-drawing character is
    // repeated as it was drawn.
    letztes = c;
    cs += w;
    // The cursor stays inside the row. In 80 columns, a character written at column 79 leaves cs
    // at 79 with the wrap pending; without automatic wrapping the next character overwrites that
    // column.
    if (cs >= sp) {
        cs = sp - 1;
        umbruch_offen = modi.umbruch;
    }
}

// One comparison covers both ends: values below 0x20 wrap around to large ones, so 0x1F becomes
// 0xFF and fails. 0x20 to 0x7E pass; 0x7F gives 0x5F and fails.
static inline bool druckbar(uint8_t b) { return static_cast<uint8_t>(b - 0x20) < 0x5F; }

// The hot path: printable ASCII goes straight into the row, scanned and written in one pass.
// Returns how many bytes it took (up to the first that is not printable ASCII).
size_t Emulator::drucke_ascii(const char* p, size_t n) {
    // Insert mode, line drawing and switched-off wrapping need the per-character handling of
    // drucke; the fast loop below knows none of them.
    if (!modi.umbruch || modi.einfuegen || linien[g1_aktiv]) {
        size_t i = 0;
        for (; i < n && druckbar(static_cast<uint8_t>(p[i])); ++i) drucke(static_cast<unsigned char>(p[i]));
        return i;
    }
    Bildschirm& b = aktiv();
    const int sp = b.spalten;
    size_t genommen = 0;
    while (genommen < n && druckbar(static_cast<uint8_t>(p[genommen]))) {
        if (umbruch_offen) {
            umbruch_offen = false;
            b.zeile(cz).umgebrochen = true;
            cs = 0;
            zeilenvorschub();
        }
        Zeile& zl = b.zeile(cz);
        // One round fills at most the rest of the row. With 80 columns, the cursor at 78 and five
        // letters, the first round writes two and leaves the wrap pending; the second wraps and
        // writes three.
        const size_t platz = std::min(n - genommen, static_cast<size_t>(sp - cs));
        const char* q = p + genommen;
        Zelle* ziel = zl.zellen.data() + cs;
        Zelle l = leer();
        // Only the two ends of the run can cut a wide character in half. This handles the left
        // end; the check after the loop handles the right one.
        trenne_breit(zl, cs, sp, l);
        Zelle z = stift;
        size_t k = 0;
        for (; k < platz; ++k) {
            uint8_t c = static_cast<uint8_t>(q[k]);
            if (!druckbar(c)) break;
            z.zeichen = c;
            ziel[k] = z;
        }
        // The first half of a wide character was overwritten: its second half goes too.
        if (cs + static_cast<int>(k) < sp && (ziel[k].attr & BREIT_REST)) {
            ziel[k] = l;
            zl.markiere(cs + static_cast<int>(k) + 1);
        }
        zl.markiere(cs + static_cast<int>(k));
        // k is at least 1 here, because the outer loop has already found the first byte printable
        // and cs lies inside the row.
        letztes = static_cast<unsigned char>(q[k - 1]);
        cs += static_cast<int>(k);
        genommen += k;
        if (cs >= sp) {
            cs = sp - 1;
            umbruch_offen = true;
        }
        // The run ended before the space did, so the next byte is not printable ASCII and belongs
        // to the caller.
        if (k < platz) break;
    }
    return genommen;
}

// Carries out a C0 control. fuettere also calls this in the middle of an escape sequence, so apart
// from ESC nothing here may touch the parser state.
void Emulator::steuer(uint8_t c) {
    switch (c) {
    case 0x08:  // BS
        if (cs > 0) --cs;
        umbruch_offen = false;
        break;
    case 0x09: {  // HT
        // Looks for the next stop to the right of the cursor; from column 3 that is 8 with the
        // default stops. Without one, the cursor goes to the last column.
        int s = cs + 1;
        while (s < spalten() - 1 && !tabs[static_cast<size_t>(s)]) ++s;
        cs = std::min(s, spalten() - 1);
        break;
    }
    case 0x0A:
    case 0x0B:
    case 0x0C:
        // VT and FF act like LF: one row down, with the column unchanged.
        zeilenvorschub();
        umbruch_offen = false;
        break;
    case 0x0D:
        cs = 0;
        umbruch_offen = false;
        break;
    // SO and SI choose which of the two entries of linien applies to the text that follows.
    case 0x0E: g1_aktiv = true; break;
    case 0x0F: g1_aktiv = false; break;
    case 0x1B:
        zustand = ESC;
        // An intermediate byte left from an earlier sequence would otherwise change the meaning of
        // this one.
        zwischen = 0;
        break;
    default: break;  // BEL and the rest: nothing to show
    }
}

void Emulator::setze_zurueck() {
    Bildschirm& b = normal;
    // The sizes are copied first, because b refers to the very screen that neu sets up again
    // below.
    int z = b.zeilen_zahl, s = b.spalten;
    size_t r = b.rueck_max;
    normal.neu(z, s, r);
    alt.neu(z, s, 0);
    modi = {};
    cz = cs = 0;
    umbruch_offen = false;
    stift = {};
    rand_oben = 0;
    rand_unten = z - 1;
    tabs.assign(static_cast<size_t>(s), 0);
    for (int i = 0; i < s; i += 8) tabs[static_cast<size_t>(i)] = 1;
    g1_aktiv = false;
    linien[0] = linien[1] = false;
    gemerkt = gemerkt_alt = {};
}

// Switches between the two screens. The cursor is shared, so without merke_cursor it stays where
// it is when the screen changes.
void Emulator::zeige_alternativ(bool an, bool merke_cursor, bool leere) {
    // Asking for the screen already shown does nothing; a second CSI ?1049h would otherwise
    // overwrite the saved cursor and clear the screen.
    if (an == modi.alternativ) return;
    if (an) {
        // This has a slot of its own, apart from gemerkt, so a program that uses ESC 7 on the
        // alternate screen does not lose the cursor of the normal one.
        if (merke_cursor) gemerkt_alt = {cz, cs, stift, modi.ursprung, umbruch_offen, g1_aktiv, {linien[0], linien[1]}};
        modi.alternativ = true;
        if (leere)
            for (int r = 0; r < alt.zeilen_zahl; ++r) alt.leere_zeile(alt.zeile(r), leer());
    } else {
        modi.alternativ = false;
        if (merke_cursor) {
            // The window may have shrunk since the cursor was saved, so the position is limited to
            // the present size.
            cz = std::min(gemerkt_alt.cz, zeilen() - 1);
            cs = std::min(gemerkt_alt.cs, spalten() - 1);
            stift = gemerkt_alt.stift;
            modi.ursprung = gemerkt_alt.ursprung;
            umbruch_offen = gemerkt_alt.umbruch_offen;
        }
    }
    alt.versatz = 0;
}

// Switches every mode listed in one sequence, so CSI ?7;25h sets both. Without parameters the loop
// runs once with 0, which matches no mode.
void Emulator::setze_modus(bool an) {
    for (int i = 0; i < std::max(param_zahl, 1); ++i) {
        int p = param_zahl ? param[i] : 0;
        if (privat == '?') {
            switch (p) {
            case 1: modi.anwendungs_cursor = an; break;
            case 6:
                modi.ursprung = an;
                // Changing the origin mode sends the cursor home, which is the top margin when
                // positions count from there.
                cz = an ? rand_oben : 0;
                cs = 0;
                umbruch_offen = false;
                break;
            case 7:
                modi.umbruch = an;
                if (!an) umbruch_offen = false;
                break;
            // The mode means visible and the field means hidden, hence the negation.
            case 25: modi.cursor_versteckt = !an; break;
            case 47: zeige_alternativ(an, false, true); break;
            case 1047: zeige_alternativ(an, false, true); break;
            case 1048:
                if (an) gemerkt = {cz, cs, stift, modi.ursprung, umbruch_offen, g1_aktiv, {linien[0], linien[1]}};
                else {
                    cz = std::min(gemerkt.cz, zeilen() - 1);
                    cs = std::min(gemerkt.cs, spalten() - 1);
                }
                break;
            case 1049: zeige_alternativ(an, true, true); break;
            case 2004: modi.klammer_einfuegen = an; break;
            default: break;
            }
        } else if (privat == 0 && p == 4) {
            modi.einfuegen = an;
        }
    }
}

// Applies the parameters to the pen from left to right; later ones build on or undo earlier ones,
// and cells already written keep their look.
void Emulator::sgr() {
    if (param_zahl == 0) {
        stift.vg = stift.hg = {};
        stift.attr = 0;
        return;
    }
    for (int i = 0; i < param_zahl; ++i) {
        int p = param[i] < 0 ? 0 : param[i];
        // Reads an extended colour and moves i past the values it used, so that they are not taken
        // for attributes. In 38;5;196;1 it sets index 196 and leaves i at 2; the loop goes on with
        // 1, bold.
        auto farbe = [&](Farbe& ziel) {
            // 38;5;n  38;2;r;g;b  and the colon forms 38:5:n  38:2::r:g:b  38:2:r:g:b
            bool doppel = i + 1 < param_zahl && (doppelpunkt >> (i + 1) & 1);
            // Counts the values that may belong to the colour: with colons only the connected run,
            // with semicolons everything that follows.
            int rest = 0;
            if (doppel) {
                while (i + 1 + rest < param_zahl && (doppelpunkt >> (i + 1 + rest) & 1)) ++rest;
            } else {
                rest = param_zahl - i - 1;
            }
            if (rest < 1) return;
            int art = param[i + 1];
            if (art == 5 && rest >= 2) {
                int n = param[i + 2];
                if (n >= 0 && n <= 255) ziel = Farbe::index(static_cast<uint8_t>(n));
                i += 2;
            } else if (art == 2) {
                // 38:2::10:20:30 has five values after 38, so red is at i + 3, behind the empty
                // id; 38:2:10:20:30 has four, so it is at i + 2.
                int erst = doppel && rest >= 5 ? i + 3 : i + 2;  // the colon form may carry a colour space id
                // Sets the colour only if all three components are there; otherwise the pen keeps
                // the old one.
                if (erst + 2 <= i + rest) {
                    auto k = [&](int j) { return static_cast<uint8_t>(std::clamp(param[j], 0, 255)); };
                    ziel = Farbe::rgb(k(erst), k(erst + 1), k(erst + 2));
                }
                i = doppel ? i + rest : std::min(i + 4, param_zahl - 1);
            } else {
                // For an unknown kind the colon form is skipped as a whole; with semicolons only
                // the kind itself is, since the extent of the rest is not known.
                i += doppel ? rest : 1;
            }
        };
        if (p == 0) {
            stift.vg = stift.hg = {};
            stift.attr = 0;
        } else if (p == 1) stift.attr |= FETT;
        else if (p == 2) stift.attr |= BLASS;
        else if (p == 3) stift.attr |= KURSIV;
        else if (p == 4) {
            // 4:0 ends underlining, and other styles such as 4:3 become a plain underline. With a
            // semicolon, 4;0 is instead underline followed by a full reset.
            bool aus = i + 1 < param_zahl && (doppelpunkt >> (i + 1) & 1) && param[i + 1] == 0;
            if (i + 1 < param_zahl && (doppelpunkt >> (i + 1) & 1)) ++i;
            if (aus) stift.attr &= ~UNTERSTRICHEN;
            else stift.attr |= UNTERSTRICHEN;
        } else if (p == 7) stift.attr |= INVERS;
        else if (p == 21) stift.attr |= UNTERSTRICHEN;
        else if (p == 22) stift.attr &= ~(FETT | BLASS);
        else if (p == 23) stift.attr &= ~KURSIV;
        else if (p == 24) stift.attr &= ~UNTERSTRICHEN;
        else if (p == 27) stift.attr &= ~INVERS;
        else if (p >= 30 && p <= 37) stift.vg = Farbe::index(static_cast<uint8_t>(p - 30));
        else if (p == 38) farbe(stift.vg);
        else if (p == 39) stift.vg = {};
        else if (p >= 40 && p <= 47) stift.hg = Farbe::index(static_cast<uint8_t>(p - 40));
        else if (p == 48) farbe(stift.hg);
        else if (p == 49) stift.hg = {};
        else if (p >= 90 && p <= 97) stift.vg = Farbe::index(static_cast<uint8_t>(p - 90 + 8));
        else if (p >= 100 && p <= 107) stift.hg = Farbe::index(static_cast<uint8_t>(p - 100 + 8));
    }
    // These two bits describe single cells and are added by drucke, so they must not stick to the
    // pen.
    stift.attr &= ~(BREIT | BREIT_REST);
}

// Carries out a finished CSI sequence. fuettere has collected param, privat and zwischen by then
// and has already gone back to GRUND.
void Emulator::csi(char befehl) {
    // Missing, empty and zero parameters all give the default, so CSI A and CSI 0A both move up
    // one row.
    auto P = [&](int i, int standard) { return i < param_zahl && param[i] > 0 ? param[i] : standard; };
    const int Z = zeilen(), S = spalten();
    Bildschirm& b = aktiv();
    bool in_rand = cz >= rand_oben && cz <= rand_unten;
    // A private prefix gives the same final letter another meaning: CSI >4m must not be read as
    // underline.
    if (privat && befehl != 'h' && befehl != 'l' && befehl != 'c' && befehl != 'n') return;
    // The same goes for intermediate bytes: apart from the soft reset, such sequences have no
    // effect and must not reach the switch below.
    if (zwischen) {
        if (zwischen == '!' && befehl == 'p') {  // DECSTR: soft reset
            modi.einfuegen = modi.ursprung = modi.anwendungs_cursor = false;
            modi.umbruch = true;
            modi.cursor_versteckt = false;
            stift = {};
            rand_oben = 0;
            rand_unten = Z - 1;
            g1_aktiv = false;
            linien[0] = linien[1] = false;
        }
        return;
    }
    // The commands left out here do not move the cursor themselves. A colour change after a full
    // row, for example, must keep the pending wrap for the next character.
    if (befehl != 'm' && befehl != 'n' && befehl != 'c' && befehl != 'h' && befehl != 'l' && befehl != 'b') umbruch_offen = false;
    switch (befehl) {
    case '@': {  // ICH
        // Limited to the columns from the cursor to the end; a larger count would move the ranges
        // below outside the row.
        int n = std::min(P(0, 1), S - cs);
        Zeile& zl = b.zeile(cz);
        trenne_breit(zl, cs, S, leer());
        std::move_backward(zl.zellen.begin() + cs, zl.zellen.end() - n, zl.zellen.end());
        std::fill(zl.zellen.begin() + cs, zl.zellen.begin() + cs + n, leer());
        if (zl.zellen[static_cast<size_t>(S - 1)].attr & BREIT) zl.zellen[static_cast<size_t>(S - 1)] = leer();
        // Default blanks lengthen the used part of the row by n at most; coloured ones count up to
        // its end.
        zl.markiere(leer() == Zelle{} ? std::min(S, zl.laenge + n) : S);
        break;
    }
    // A cursor at or below the top margin stops there, one above it stops at row 0. With the
    // margin at row 5, CSI 9A moves from row 7 to 5, but from row 3 to 0.
    case 'A': cz = std::max(cz - P(0, 1), cz >= rand_oben ? rand_oben : 0); break;
    case 'B':
    case 'e': cz = std::min(cz + P(0, 1), cz <= rand_unten ? rand_unten : Z - 1); break;
    case 'C':
    case 'a': cs = std::min(cs + P(0, 1), S - 1); break;
    case 'D': cs = std::max(cs - P(0, 1), 0); break;
    case 'E':
        cz = std::min(cz + P(0, 1), cz <= rand_unten ? rand_unten : Z - 1);
        cs = 0;
        break;
    case 'F':
        cz = std::max(cz - P(0, 1), cz >= rand_oben ? rand_oben : 0);
        cs = 0;
        break;
    case 'G':
    case '`': cs = std::clamp(P(0, 1) - 1, 0, S - 1); break;
    case 'H':
    case 'f': {
        // In origin mode rows count from the top margin and cannot leave the margins. With margins
        // at rows 4 and 20, CSI 3;1H goes to row 3 - 1 + 4 = 6.
        int o = modi.ursprung ? rand_oben : 0;
        int u = modi.ursprung ? rand_unten : Z - 1;
        cz = std::clamp(P(0, 1) - 1 + o, o, u);
        cs = std::clamp(P(1, 1) - 1, 0, S - 1);
        break;
    }
    case 'I':
        for (int i = P(0, 1); i > 0; --i) steuer(0x09);
        break;
    case 'J': {
        int art = param_zahl ? std::max(param[0], 0) : 0;
        if (art == 0) {
            loesche_bereich(cz, cs, S);
            for (int r = cz + 1; r < Z; ++r) loesche_bereich(r, 0, S);
        } else if (art == 1) {
            for (int r = 0; r < cz; ++r) loesche_bereich(r, 0, S);
            // The cell under the cursor is erased too, hence cs + 1.
            loesche_bereich(cz, 0, cs + 1);
        } else if (art == 2) {
            for (int r = 0; r < Z; ++r) loesche_bereich(r, 0, S);
        } else if (art == 3 && !modi.alternativ) {
            // Empties only the scrollback, not the visible rows. Start, count and view offset
            // refer to that store, so they must be reset together with it.
            normal.rueck.clear();
            normal.rueck_start = normal.rueck_anzahl = 0;
            normal.versatz = 0;
        }
        break;
    }
    case 'K': {
        int art = param_zahl ? std::max(param[0], 0) : 0;
        if (art == 0) loesche_bereich(cz, cs, S);
        else if (art == 1) loesche_bereich(cz, 0, cs + 1);
        else if (art == 2) loesche_bereich(cz, 0, S);
        break;
    }
    case 'L':
        // Inserting rows works only between the margins; the rows from the cursor down to the
        // bottom margin move, those outside stay.
        if (in_rand) b.rolle_runter(cz, rand_unten, P(0, 1), leer());
        break;
    case 'M':
        if (in_rand) b.rolle_hoch(cz, rand_unten, P(0, 1), leer(), false);
        break;
    case 'P': {  // DCH
        int n = std::min(P(0, 1), S - cs);
        Zeile& zl = b.zeile(cz);
        trenne_breit(zl, cs, S, leer());
        // The first cell that is kept may be the second half of a deleted wide character; it is
        // blanked before it moves to the cursor.
        if (cs + n < S) trenne_breit(zl, cs + n, S, leer());
        std::move(zl.zellen.begin() + cs + n, zl.zellen.end(), zl.zellen.begin() + cs);
        std::fill(zl.zellen.end() - n, zl.zellen.end(), leer());
        zl.markiere(leer() == Zelle{} ? 0 : S);
        break;
    }
    case 'S': b.rolle_hoch(rand_oben, rand_unten, P(0, 1), leer(), !modi.alternativ && rand_oben == 0); break;
    case 'T': b.rolle_runter(rand_oben, rand_unten, P(0, 1), leer()); break;
    case 'X': loesche_bereich(cz, cs, cs + P(0, 1)); break;
    case 'Z':
        for (int i = P(0, 1); i > 0 && cs > 0; --i) {
            // Steps left before looking for a stop, so a cursor already on one moves to the
            // previous stop.
            --cs;
            while (cs > 0 && !tabs[static_cast<size_t>(cs)]) --cs;
        }
        break;
    case 'b':
        // Nothing is repeated before a first character was printed. The repeats go through drucke
        // and so wrap like typed text.
        if (letztes)
            for (int i = std::min(P(0, 1), 65535); i > 0; --i) drucke(letztes);
        break;
    case 'c':
        if (privat == 0 && P(0, 0) == 0) antworten += "\x1b[?1;2c";
        else if (privat == '>' && P(0, 0) == 0) antworten += "\x1b[>0;100;0c";
        break;
    case 'd': {
        int o = modi.ursprung ? rand_oben : 0;
        int u = modi.ursprung ? rand_unten : Z - 1;
        cz = std::clamp(P(0, 1) - 1 + o, o, u);
        break;
    }
    case 'g': {
        int art = param_zahl ? param[0] : 0;
        if (art == 0) tabs[static_cast<size_t>(cs)] = 0;
        else if (art == 3) std::fill(tabs.begin(), tabs.end(), 0);
        break;
    }
    case 'h': setze_modus(true); break;
    case 'l': setze_modus(false); break;
    case 'm': sgr(); break;
    case 'n':
        if (privat) break;
        if (P(0, 0) == 5) antworten += "\x1b[0n";
        else if (P(0, 0) == 6) {
            antworten += "\x1b[";
            // In origin mode the reported row counts from the top margin, so it can be sent back
            // in CSI H: row 6 with the margin at 4 is reported as 3.
            schreibe_zahl(antworten, cz + 1 - (modi.ursprung ? rand_oben : 0));
            antworten += ';';
            schreibe_zahl(antworten, cs + 1);
            antworten += 'R';
        }
        break;
    case 'r': {
        int o = P(0, 1) - 1;
        int u = std::min(P(1, Z), Z) - 1;
        // A scroll area needs at least two rows. Anything smaller or reversed leaves margins and
        // cursor alone; a bare CSI r selects the whole screen.
        if (o < u) {
            rand_oben = o;
            rand_unten = u;
            cz = modi.ursprung ? rand_oben : 0;
            cs = 0;
        }
        break;
    }
    case 's':
        // The pending wrap is stored as false because it was already cleared before the switch.
        if (param_zahl == 0) gemerkt = {cz, cs, stift, modi.ursprung, false, g1_aktiv, {linien[0], linien[1]}};
        break;
    case 'u':
        cz = std::min(gemerkt.cz, Z - 1);
        cs = std::min(gemerkt.cs, S - 1);
        stift = gemerkt.stift;
        break;
    default: break;
    }
}

// Carries out a finished escape sequence other than CSI, with zwischen holding its intermediate
// byte or 0.
void Emulator::esc(char befehl) {
    if (zwischen == '(' || zwischen == ')') {
        // '(' sets entry 0 and ')' entry 1. The final byte 0 selects line drawing; every other one
        // goes back to plain characters.
        linien[zwischen == ')'] = befehl == '0';
        return;
    }
    if (zwischen == '#') {
        if (befehl == '8') {  // DECALN: fill with E
            // A default cell, so the test pattern ignores the colours of the pen.
            Zelle e;
            e.zeichen = 'E';
            for (int r = 0; r < zeilen(); ++r) {
                Zeile& zl = aktiv().zeile(r);
                std::fill(zl.zellen.begin(), zl.zellen.end(), e);
                zl.markiere(spalten());
            }
            cz = cs = 0;
        }
        return;
    }
    // Sequences with other intermediates are swallowed; their final byte must not act like the
    // plain command of the same letter.
    if (zwischen) return;
    switch (befehl) {
    case '7': gemerkt = {cz, cs, stift, modi.ursprung, umbruch_offen, g1_aktiv, {linien[0], linien[1]}}; break;
    case '8':
        cz = std::min(gemerkt.cz, zeilen() - 1);
        cs = std::min(gemerkt.cs, spalten() - 1);
        stift = gemerkt.stift;
        modi.ursprung = gemerkt.ursprung;
        umbruch_offen = gemerkt.umbruch_offen;
        g1_aktiv = gemerkt.g1_aktiv;
        linien[0] = gemerkt.linien[0];
        linien[1] = gemerkt.linien[1];
        break;
    case 'D':
        zeilenvorschub();
        umbruch_offen = false;
        break;
    case 'E':
        zeilenvorschub();
        cs = 0;
        umbruch_offen = false;
        break;
    case 'H': tabs[static_cast<size_t>(cs)] = 1; break;
    case 'M':
        rueckwaerts_index();
        umbruch_offen = false;
        break;
    case 'c': setze_zurueck(); break;
    default: break;
    }
}

// Consumes all bytes given. The state lives in members, so a sequence or a UTF-8 character cut off
// at the end of one call goes on with the next.
void Emulator::fuettere(std::string_view bytes) {
    const char* p = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        uint8_t b = static_cast<uint8_t>(p[i]);
        if (zustand == GRUND) {
            if (utf8_rest) {
                if ((b & 0xC0) == 0x80) {
                    utf8_wert = (utf8_wert << 6) | (b & 0x3F);
                    ++i;
                    if (--utf8_rest == 0) {
                        char32_t c = utf8_wert;
                        // Refuses values encoded longer than needed, surrogates and anything above
                        // 0x10FFFF. E2 82 AC gives 0x20AC and passes; E0 80 AF gives 0x2F, which
                        // is below 0x800, and prints 0xFFFD.
                        bool gut = c >= (utf8_min_stufe == 1 ? 0x80u : utf8_min_stufe == 2 ? 0x800u : 0x10000u) &&
                                   c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
                        drucke(gut ? c : 0xFFFD);
                    }
                    continue;
                }
                utf8_rest = 0;
                drucke(0xFFFD);  // the sequence broke off; the byte is read anew
                continue;
            }
            if (druckbar(b)) {
                // The first byte is known to be printable, so at least one is taken and the loop
                // moves on.
                i += drucke_ascii(p + i, n - i);
                continue;
            }
            ++i;
            if (b < 0x20 || b == 0x7F) {
                // DEL is dropped without effect.
                if (b != 0x7F) steuer(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                utf8_wert = b & 0x1F;
                utf8_rest = 1;
                utf8_min_stufe = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                utf8_wert = b & 0x0F;
                utf8_rest = 2;
                utf8_min_stufe = 2;
            } else if (b >= 0xF0 && b <= 0xF4) {
                utf8_wert = b & 0x07;
                utf8_rest = 3;
                utf8_min_stufe = 3;
            } else {
                // Stray continuation bytes and bytes that cannot begin a valid character each
                // print one replacement character.
                drucke(0xFFFD);
            }
            continue;
        }
        ++i;
        // Inside a sequence: CAN and SUB abort it, ESC starts a new one, other C0 act at once.
        if (zustand != OSC && zustand != STRING && zustand != STRING_ESC) {
            if (b == 0x18 || b == 0x1A) {
                zustand = GRUND;
                continue;
            }
            if (b == 0x1B) {
                zustand = ESC;
                zwischen = 0;
                continue;
            }
            if (b < 0x20) {
                // The sequence stays open: a line feed inside a CSI moves the cursor, and the
                // parameters then go on.
                steuer(b);
                continue;
            }
        }
        switch (zustand) {
        case ESC:
            if (b >= 0x20 && b <= 0x2F) {
                zwischen = static_cast<char>(b);
                zustand = ESC_ZWISCHEN;
            } else if (b == '[') {
                zustand = CSI;
                param_zahl = 0;
                doppelpunkt = 0;
                // -1 marks a parameter that was left empty, which sets it apart from a written 0.
                param[0] = -1;
                privat = 0;
                zwischen = 0;
            } else if (b == ']') {
                zustand = OSC;
            } else if (b == 'P' || b == 'X' || b == '^' || b == '_') {
                zustand = STRING;
            } else {
                zustand = GRUND;
                if (b >= 0x30 && b < 0x7F) esc(static_cast<char>(b));
            }
            break;
        case ESC_ZWISCHEN:
            if (b >= 0x30 && b < 0x7F) {
                zustand = GRUND;
                esc(static_cast<char>(b));
            } else if (b >= 0x20 && b <= 0x2F) {
                zwischen = static_cast<char>(b);
            } else {
                zustand = GRUND;
            }
            break;
        case CSI:
            if (b >= '0' && b <= '9') {
                if (param_zahl == 0) param_zahl = 1;
                int32_t& w = param[param_zahl - 1];
                // The cap keeps the next step far from overflow: 65535 * 10 + 9 still fits easily.
                w = w < 0 ? b - '0' : std::min<int32_t>(w * 10 + (b - '0'), 65535);
            } else if (b == ';' || b == ':') {
                // A leading separator means the first parameter is empty: CSI ;5H is row 1, column
                // 5.
                if (param_zahl == 0) param_zahl = 1;
                if (param_zahl < MAX_PARAM) {
                    // Bit j says that parameter j follows a colon. For 4:3 this sets bit 1, which
                    // sgr tests to see that the 3 belongs to the 4.
                    if (b == ':') doppelpunkt |= 1u << param_zahl;
                    param[param_zahl++] = -1;
                }
            } else if (b >= 0x3C && b <= 0x3F) {
                // A private prefix counts only as the very first byte; anywhere else the whole
                // sequence is skipped up to its final byte.
                if (param_zahl == 0 && !privat && !zwischen) privat = static_cast<char>(b);
                else zustand = CSI_IGNORIEREN;
            } else if (b >= 0x20 && b <= 0x2F) {
                zwischen = static_cast<char>(b);
            } else if (b >= 0x40 && b < 0x7F) {
                zustand = GRUND;
                csi(static_cast<char>(b));
            } else {
                zustand = CSI_IGNORIEREN;
            }
            break;
        case CSI_IGNORIEREN:
            if (b >= 0x40 && b < 0x7F) zustand = GRUND;
            break;
        case OSC:
        case STRING:
            // Titles, colours, DCS payloads: swallowed up to BEL (OSC) or ST.
            if (b == 0x1B) zustand = STRING_ESC;
            else if (b == 0x07 && zustand == OSC) zustand = GRUND;
            else if (b == 0x18 || b == 0x1A) zustand = GRUND;
            break;
        case STRING_ESC:
            if (b == '\\') zustand = GRUND;
            else if (b == 0x1B) zustand = STRING_ESC;
            else {
                // An ESC that does not end the string starts a new sequence.
                zustand = ESC;
                zwischen = 0;
                // Puts the byte back to be read in state ESC. After an unfinished title, ESC [
                // thus opens a CSI instead of losing its bracket.
                --i;
            }
            break;
        default: zustand = GRUND; break;
        }
    }
}

// Adapts both screens, whichever is shown. Sizes below 1 are raised to 1, and an unchanged size
// returns early, leaving margins and pending wrap alone.
void Emulator::groesse(int z, int s) {
    z = std::max(z, 1);
    s = std::max(s, 1);
    if (z == zeilen() && s == spalten()) return;
    if (modi.alternativ) {
        // While the alternate screen is shown, cz belongs to it. The row of the normal screen is
        // the saved one, which its resizing may move and which is therefore written back.
        int ncz = gemerkt_alt.cz;
        normal.groesse(z, s, ncz);
        gemerkt_alt.cz = ncz;
        alt.groesse(z, s, cz);
    } else {
        normal.groesse(z, s, cz);
        int egal = 0;
        alt.groesse(z, s, egal);
    }
    cz = std::clamp(cz, 0, z - 1);
    cs = std::clamp(cs, 0, s - 1);
    umbruch_offen = false;
    // The old margins refer to rows that may no longer exist, so the scroll area becomes the whole
    // screen again.
    rand_oben = 0;
    rand_unten = z - 1;
    size_t alt_s = tabs.size();
    tabs.resize(static_cast<size_t>(s), 0);
    // Stops set by the program are kept in the columns that remain; only new columns get the
    // default. Growing from 80 to 100 adds stops at 80, 88 and 96.
    for (size_t i = alt_s; i < tabs.size(); ++i) tabs[i] = i % 8 == 0;
}

}  // namespace terminal
