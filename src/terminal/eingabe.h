#pragma once
// What the keyboard and the clipboard type into the terminal: key sequences of an xterm-like
// terminal, pasted text and inserted saved commands. Pure rules, no toolkit.
#include <optional>
#include <string>
#include <string_view>

namespace terminal {

enum class Taste : uint8_t {
    Hoch, Runter, Rechts, Links, Pos1, Ende, Einfg, Entf, BildHoch, BildRunter,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13,
    Escape, Tab, Ruecktaste, Eingabe, Leertaste, Buchstabe, Sonstige,
};

struct Tastendruck {
    Taste taste = Taste::Sonstige;
    char buchstabe = 0;  // 'A' … 'Z' for Taste::Buchstabe
    bool alt = false;
    bool strg = false;
    bool umschalt = false;
};

// The sequence a key press sends, or none.
std::optional<std::string> kodiere_taste(const Tastendruck& t, bool anwendungs_cursor);

// Pasted text as it is sent. In bracketed-paste mode the text is wrapped in ESC [200~ … ESC [201~,
// after removing what could end the paste early or act as a command: the end marker, ESC and
// every other control character except TAB, CR and LF.
std::string einfuegetext(std::string_view text, bool klammer);

// A saved command typed in by a click: it must never run by itself. Bracketed mode: as a paste;
// otherwise its CR and LF become blanks.
std::string befehl_einfuegetext(std::string_view befehl, bool klammer);

}  // namespace terminal
