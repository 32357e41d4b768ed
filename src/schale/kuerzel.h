#pragma once
// The logged-in window's keyboard shortcuts, the list that shows them, and the Enter check of
// the text composers.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kontext.h"
#include "stil.h"

// The Strg shortcuts pressed in one frame.
struct Kuerzeltasten {
    std::array<bool, 10> ziffer{};  // index 0..8 for the digits 1..9, index 9 for 0
    bool n = false;
    bool k = false;
    bool e = false;
    bool komma = false;
};

// What the shortcuts of one frame ask for.
struct Kuerzelwirkung {
    std::optional<Navigation> navigation;
    bool neues_projekt = false;
    bool palette_oeffnen = false;
    bool operator==(const Kuerzelwirkung&) const = default;
};

namespace kuerzel {

// The remote desktop and the terminal take every key for themselves.
bool gelten_auf(uint64_t seite);

// Strg+digit goes to the tab with that number (Strg+0 the 10th), Strg+E to the Eingang,
// Strg+, to Einstellungen; the later ones replace a digit's request.
Kuerzelwirkung werte_aus(const Kuerzeltasten& t, std::span<const uint64_t> sichtbare);

// Takes every press of `taste` (a GLFW key code) made with Strg held out of this frame's input
// (Shift and Alt allowed) and says whether there was one.
bool pruefe_kuerzel(int taste);
// All Strg shortcuts of this frame, taken out of the input.
Kuerzeltasten lies_tasten();

// Whether "?" was typed in this frame (left in the input).
bool fragezeichen_gedrueckt();
// The list toggles on "?" only while no text field and no terminal or remote view holds the
// keyboard: there "?" is typed.
bool liste_umschalten(bool fragezeichen, bool tastatur_belegt);
// Whether Escape was pressed in this frame (left in the input).
bool escape_gedrueckt();

// The composers' send check, called before their text field while it has the keyboard: false
// with Shift held (the field gets the line break); otherwise takes Enter presses without Strg
// out of the input and says whether there was one.
bool pruefe_enter();

// The rows of the shortcut list: key text and description, both German.
struct Kuerzelzeile {
    std::string_view tasten;
    std::string_view beschreibung;
};
std::span<const Kuerzelzeile> zeilen();

// One row: the translated keys in `farbe`, then the translated description.
void zeige_kuerzelzeile(std::string_view tasten, std::string_view beschreibung, const stil::Farbe& farbe);
// The window "Tastenkürzel" while `offen`; its close button clears it.
void zeige_tastenkuerzel(bool& offen);

}
