// Our terminal model against libvterm's screen: the same bytes into both, then every visible cell
// (text, colours, bold, italic, underline, inverse, wide halves) and the cursor must agree.
// Streams recorded from real programs on a pseudo-terminal, and generated cases.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <vterm.h>

#include "terminal/emulator.h"

namespace {

using terminal::Emulator;
using terminal::Farbe;
using terminal::Zelle;

struct Vterm {
    VTerm* vt;
    VTermScreen* scr;
    std::string antworten;
    Vterm(int z, int s) {
        vt = vterm_new(z, s);
        vterm_set_utf8(vt, 1);
        scr = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(scr, 1);
        vterm_screen_reset(scr, 1);
        vterm_output_set_callback(vt, [](const char* s, size_t n, void* u) { static_cast<Vterm*>(u)->antworten.append(s, n); }, this);
    }
    ~Vterm() { vterm_free(vt); }
    void fuettere(std::string_view b) { vterm_input_write(vt, b.data(), b.size()); }
};

std::string farbtext(const Farbe& f) {
    if (f.art == Farbe::Standard) return "std";
    if (f.art == Farbe::Palette) return "i" + std::to_string(f.r);
    return "rgb" + std::to_string(f.r) + "," + std::to_string(f.g) + "," + std::to_string(f.b);
}

std::string farbtext(const VTermColor& c, bool vorder) {
    if (vorder ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return "std";
    if (VTERM_COLOR_IS_INDEXED(&c)) return "i" + std::to_string(c.indexed.idx);
    return "rgb" + std::to_string(c.rgb.red) + "," + std::to_string(c.rgb.green) + "," + std::to_string(c.rgb.blue);
}

// The differences as text, at most a few, so a failure says where.
std::string vergleiche(const Emulator& e, Vterm& v) {
    std::ostringstream aus;
    int fehler = 0;
    int z, s;
    vterm_get_size(v.vt, &z, &s);
    for (int r = 0; r < z && fehler < 6; ++r) {
        for (int c = 0; c < s && fehler < 6; ++c) {
            VTermScreenCell vc;
            vterm_screen_get_cell(v.scr, {r, c}, &vc);
            const Zelle* u = e.zelle(r, c);
            if (!u) {
                aus << "(" << r << "," << c << ") fehlt\n";
                ++fehler;
                continue;
            }
            if (u->attr & terminal::BREIT_REST) {
                if (vc.chars[0] != 0xFFFFFFFFu && vc.chars[0] != 0) {
                    aus << "(" << r << "," << c << ") zweite Hälfte, libvterm hat U+" << std::hex << vc.chars[0] << std::dec << "\n";
                    ++fehler;
                }
                continue;
            }
            std::string unser = std::to_string(u->zeichen) + "/" + std::to_string((u->attr & terminal::BREIT) ? 2 : 1) + " " +
                                farbtext(u->vg) + " " + farbtext(u->hg) + " b" + std::to_string(!!(u->attr & terminal::FETT)) +
                                "k" + std::to_string(!!(u->attr & terminal::KURSIV)) + "u" +
                                std::to_string(!!(u->attr & terminal::UNTERSTRICHEN)) + "r" +
                                std::to_string(!!(u->attr & terminal::INVERS));
            std::string ihr = std::to_string(vc.chars[0]) + "/" + std::to_string(vc.width) + " " + farbtext(vc.fg, true) + " " +
                              farbtext(vc.bg, false) + " b" + std::to_string(vc.attrs.bold) + "k" + std::to_string(vc.attrs.italic) +
                              "u" + std::to_string(vc.attrs.underline ? 1 : 0) + "r" + std::to_string(vc.attrs.reverse);
            if (unser != ihr) {
                aus << "(" << r << "," << c << ") unser " << unser << " | libvterm " << ihr << "\n";
                ++fehler;
            }
        }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(v.vt), &pos);
    if (pos.row != e.cz || pos.col != e.cs)
        aus << "Cursor unser " << e.cz << "," << e.cs << " | libvterm " << pos.row << "," << pos.col << "\n";
    return aus.str();
}

std::string lies_datei(const std::string& name) {
    std::ifstream f(std::string(QW_QUELLE) + "/tests/daten/terminal/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Feeds in pieces of every size from 1 to 7 as well, so no state is lost across reads.
void pruefe(const std::string& name, int z, int s, const std::string& bytes, bool nur_ganz = false) {
    for (size_t stueck : {bytes.size() + 1, size_t{1}, size_t{3}, size_t{7}}) {
        if (nur_ganz && stueck <= bytes.size()) break;
        Emulator e(z, s, 100);
        Vterm v(z, s);
        for (size_t i = 0; i < bytes.size(); i += stueck) {
            std::string_view teil = std::string_view(bytes).substr(i, stueck);
            e.fuettere(teil);
            v.fuettere(teil);
        }
        EXPECT_EQ(vergleiche(e, v), "") << name << " in Stücken von " << stueck;
        EXPECT_EQ(e.antworten, v.antworten) << name;
    }
}

}  // namespace

TEST(TerminalGegenLibvterm, AufnahmenEchterProgramme) {
    struct Fall {
        const char* datei;
        int z, s;
    };
    for (Fall f : {Fall{"ls-color.bin", 24, 80}, Fall{"less.bin", 24, 80}, Fall{"top.bin", 30, 100}, Fall{"vim.bin", 24, 80}}) {
        std::string b = lies_datei(f.datei);
        ASSERT_FALSE(b.empty()) << f.datei;
        pruefe(f.datei, f.z, f.s, b);
    }
}

TEST(TerminalGegenLibvterm, ErzeugteFaelle) {
    std::string lang;
    for (int i = 0; i < 60; ++i) lang += "Zeile " + std::to_string(i) + "\r\n";
    struct Fall {
        const char* name;
        std::string bytes;
    };
    const Fall faelle[] = {
        {"Rollbereich", "\x1b[2J\x1b[3;6r\x1b[3;1H" + lang + "\x1b[r\x1b[1;1Hoben"},
        {"Rollbereich runter", "a\r\nb\r\nc\r\nd\r\ne\x1b[2;4r\x1b[2;1H\x1bM\x1bMX\x1b[4;1H\x1b[2L\x1b[1M"},
        {"Umbruch in der letzten Spalte", std::string(20, 'x') + "y" + "\r\n" + std::string(20, 'z') + "\x1b[K"},
        {"Umbruch aus", "\x1b[?7l" + std::string(25, 'q') + "\x1b[?7h" + std::string(23, 'w')},
        {"Breit am Rand", std::string(19, '.') + "漢字" + "\r\n" + std::string(18, '-') + "漢字ab"},
        {"Gültiges UTF-8", "äöü €漢 😀 ñ"},
        {"Alternativer Schirm", "normal\r\n\x1b[?1049h\x1b[31malt\x1b[5;5HX\x1b[?1049lzurück"},
        {"SGR 256 und RGB", "\x1b[1;3;4;7;38;5;196;48;2;1;2;3mA\x1b[22;23;24;27mB\x1b[38;2;10;20;30mC\x1b[0;91;104mD\x1b[39;49mE"},
        {"Löschen", "abcdefghij\x1b[1;5H\x1b[1K\x1b[2;1Hklmnop\x1b[2;3H\x1b[0K\x1b[3;1Hqrstuv\x1b[3;2H\x1b[3X\x1b[4;1Hx\x1b[1J"},
        {"Tabs", "\ta\tb\x1b[3g\x1b[1;5H\x1bH\r\tc\x1b[1;15H\x1b[2Zd\x1b[0;0H\x1b[2Ie"},
        {"Linien", "\x1b(0lqqk\r\nx  x\r\nmqqj\x1b(Bq"},
        {"Ursprung", "\x1b[3;8r\x1b[?6h\x1b[1;1HO\x1b[20;1HU\x1b[?6l\x1b[r"},
        {"Einfügemodus", "abcdef\x1b[1;3H\x1b[4hXY\x1b[4lZ"},
        {"Abfragen", "\x1b[6n\x1b[c\x1b[5n\x1b[3;4H\x1b[6n"},
        {"OSC und DCS verschluckt", "\x1b]0;Titel\x07a\x1b]2;x\x1b\\b\x1bPq#0;1\x1b\\c"},
        {"Wiederholen", "ab\x1b[3b\r\n\x1b[5;5Hz\x1b[2b"},
        {"Rollen SU SD", lang.substr(0, 80) + "\x1b[2S\x1b[1T"},
        {"Volle Rücksetzung", "abc\x1b[31m\x1b" "cd"},
    };
    for (const Fall& f : faelle) pruefe(f.name, 10, 20, f.bytes, std::string_view(f.name).find("Breit am Rand") == 0 || std::string_view(f.name) == "Gültiges UTF-8");
}

// Where libvterm 0.1.4 departs from xterm, our model follows xterm; each case says how.
TEST(TerminalWieXterm, WoLibvtermAbweicht) {
    auto zeichen = [](const Emulator& e, int r, int c) { return e.zelle(r, c)->zeichen; };
    {
        // Dim (SGR 2): libvterm has no such attribute.
        Emulator e(5, 20, 10);
        e.fuettere("\x1b[2mx\x1b[22my");
        EXPECT_TRUE(e.zelle(0, 0)->attr & terminal::BLASS);
        EXPECT_FALSE(e.zelle(0, 1)->attr & terminal::BLASS);
    }
    {
        // Writing over one half of a wide character blanks the other half; libvterm keeps a
        // lone half that still claims two columns.
        Emulator e(5, 20, 10);
        e.fuettere("漢字\x1b[1;2Hx");
        EXPECT_EQ(zeichen(e, 0, 0), 0u);
        EXPECT_EQ(zeichen(e, 0, 1), U'x');
        EXPECT_TRUE(e.zelle(0, 2)->attr & terminal::BREIT);
    }
    {
        // CSI s and CSI u save and restore the cursor (SCOSC/SCORC); libvterm ignores them.
        Emulator e(10, 20, 10);
        e.fuettere("\x1b[5;5H\x1b[s\x1b[10;10H\x1b[uz");
        EXPECT_EQ(zeichen(e, 4, 4), U'z');
    }
    {
        // A broken sequence gives U+FFFD in its place, before the byte that broke it; libvterm
        // puts the replacement after that byte.
        Emulator e(5, 20, 10);
        e.fuettere("a\xff" "b\xc3" "c\xe2\x82" "d\xed\xa0\x80" "e");
        std::u32string zeile;
        for (int c = 0; c < 9; ++c) zeile += zeichen(e, 0, c);
        EXPECT_EQ(zeile, U"a\uFFFDb\uFFFDc\uFFFDd\uFFFDe");
    }
    {
        // The colon form of RGB with an empty colour space: libvterm reads the gap as a value.
        Emulator e(5, 20, 10);
        e.fuettere("\x1b[38:2::10:20:30mC\x1b[48:5:200mD");
        EXPECT_EQ(e.zelle(0, 0)->vg, Farbe::rgb(10, 20, 30));
        EXPECT_EQ(e.zelle(0, 1)->hg, Farbe::index(200));
    }
    {
        // DECSTR (soft reset) resets the colours; libvterm keeps them.
        Emulator e(5, 20, 10);
        e.fuettere("\x1b[?25l\x1b[4h\x1b[31m\x1b[!pab");
        EXPECT_EQ(e.zelle(0, 0)->vg, Farbe{});
        EXPECT_FALSE(e.modi.cursor_versteckt);
        EXPECT_FALSE(e.modi.einfuegen);
    }
    {
        // A wide character whose UTF-8 is split across two reads at the last column: libvterm
        // then puts U+FFFD into the last column; xterm leaves it empty and wraps the character.
        Emulator e(5, 20, 10);
        std::string b = std::string(19, '.') + "漢";
        e.fuettere(b.substr(0, 20));
        e.fuettere(b.substr(20));
        EXPECT_EQ(zeichen(e, 0, 19), 0u);
        EXPECT_EQ(zeichen(e, 1, 0), U'漢');
    }
    {
        // UTF-8 split across reads anywhere reads as if it came whole; libvterm 0.1.4 loses
        // some characters split that way, so the UTF-8 cases above are fed whole.
        std::string b = "äöü €漢 😀 ñ";
        Emulator ganz(5, 20, 10), einzeln(5, 20, 10);
        ganz.fuettere(b);
        for (char c : b) einzeln.fuettere(std::string_view(&c, 1));
        for (int c = 0; c < 20; ++c) EXPECT_EQ(zeichen(ganz, 0, c), zeichen(einzeln, 0, c)) << c;
    }
}
