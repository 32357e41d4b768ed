/*
 * Produces the bytes sent to the terminal for key presses and pasted text. kodiere_taste returns
 * no value for a key it does not encode, such as the space bar without Ctrl. The two paste
 * functions differ in how they treat line breaks when bracketed paste is off: einfuegetext passes
 * the text unchanged, befehl_einfuegetext flattens it to one line.
 */
#include "terminal/eingabe.h"

namespace terminal {

std::optional<std::string> kodiere_taste(const Tastendruck& t, bool anwendungs_cursor) {
    const std::string ESC = "\x1b";
    std::optional<std::string> s;
    auto pfeil = [&](char x) {
        // The modifier parameter is 1 plus a bit sum: Ctrl+Shift+Up gives 1 + 1 + 4 = 6 and so ESC
        // [1;6A. With a modifier held, the application cursor mode makes no difference.
        int m = 1 + (t.umschalt ? 1 : 0) + (t.alt ? 2 : 0) + (t.strg ? 4 : 0);
        if (m > 1) return ESC + "[1;" + std::to_string(m) + x;
        return ESC + (anwendungs_cursor ? "O" : "[") + x;
    };
    switch (t.taste) {
    case Taste::Hoch: s = pfeil('A'); break;
    case Taste::Runter: s = pfeil('B'); break;
    case Taste::Rechts: s = pfeil('C'); break;
    case Taste::Links: s = pfeil('D'); break;
    case Taste::Pos1: s = ESC + "[H"; break;
    case Taste::Ende: s = ESC + "[F"; break;
    case Taste::Einfg: s = ESC + "[2~"; break;
    case Taste::Entf: s = ESC + "[3~"; break;
    case Taste::BildHoch: s = ESC + "[5~"; break;
    case Taste::BildRunter: s = ESC + "[6~"; break;
    case Taste::F1: s = ESC + "OP"; break;
    case Taste::F2: s = ESC + "OQ"; break;
    case Taste::F3: s = ESC + "OR"; break;
    case Taste::F4: s = ESC + "OS"; break;
    case Taste::F5: s = ESC + "[15~"; break;
    case Taste::F6: s = ESC + "[17~"; break;
    case Taste::F7: s = ESC + "[18~"; break;
    case Taste::F8: s = ESC + "[19~"; break;
    case Taste::F9: s = ESC + "[20~"; break;
    case Taste::F10: s = ESC + "[21~"; break;
    case Taste::F11: s = ESC + "[23~"; break;
    case Taste::F12: s = ESC + "[24~"; break;
    case Taste::Escape: s = ESC; break;
    case Taste::Tab: s = t.umschalt ? ESC + "[Z" : "\t"; break;
    case Taste::Ruecktaste: s = t.strg ? "\x08" : "\x7f"; break;
    case Taste::Eingabe: s = "\r"; break;
    case Taste::Leertaste:
        // Built with a length, because assigning the literal "\0" would give an empty string.
        if (t.strg) s = std::string(1, '\0');
        break;
    case Taste::Buchstabe:
        // Keeping the low five bits turns C (0x43) into 0x03. Ctrl+Shift with a letter gives no
        // value.
        if (t.strg && !t.umschalt && t.buchstabe >= 'A' && t.buchstabe <= 'Z') s = std::string(1, static_cast<char>(t.buchstabe & 0x1F));
        break;
    default: break;
    }
    // Alt puts ESC in front of plain bytes, so Alt+Enter sends ESC and CR. Sequences that already
    // begin with ESC stay as they are.
    if (s && t.alt && (s->empty() || (*s)[0] != '\x1b')) s = ESC + *s;
    return s;
}

std::string einfuegetext(std::string_view text, bool klammer) {
    if (!klammer) return std::string(text);
    std::string rein;
    rein.reserve(text.size() + 12);
    constexpr std::string_view ENDE = "\x1b[201~";
    for (size_t i = 0; i < text.size(); ++i) {
        // An end marker inside the text would close the paste early. It is dropped whole, since
        // removing just its ESC would leave "[201~" behind as text.
        if (text.substr(i, ENDE.size()) == ENDE) {
            i += ENDE.size() - 1;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f) continue;
        // C1 controls (U+0080 … U+009F) act like ESC sequences in some terminals.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        rein += static_cast<char>(c);
    }
    return "\x1b[200~" + rein + "\x1b[201~";
}

std::string befehl_einfuegetext(std::string_view befehl, bool klammer) {
    if (klammer) return einfuegetext(befehl, true);
    std::string s(befehl);
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

}  // namespace terminal
