#pragma once
// The view's input rules, pure: one frame's keyboard, clipboard and wheel events in the order
// they were typed, the Guacamole instructions out. No ImGui here, so the rules are tested as
// tables.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fernsteuerung/anzeige.h"

namespace rdp {

enum class Taste : uint8_t {
    Keine, Unten, Links, Rechts, Oben, Escape, Tab, Ruecktaste, Enter, Einfg, Entf, Pos1, Ende, BildAuf, BildAb,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Umschalt, Strg, Alt,  // the modifiers, as a whole: pressed or let go on either side
    Andere,  // any other key; `name` says which
};

struct Ereignis {
    enum class Art : uint8_t { Text, Taste, Kopieren, Ausschneiden, Einfuegen } art = Art::Text;
    std::string text;        // Text: the typed characters; Einfuegen: the local clipboard
    Taste taste = Taste::Keine;
    std::string name;        // Andere: the key's name ("A", "7", …)
    bool gedrueckt = true;   // key repeats are presses too
};

// What the desktop was told is held.
struct Tastenstand {
    bool shift = false, strg = false, alt = false;
    // Control and Alt held here but not yet sent: they go out before the next key that needs
    // them. A character typed while they are held (AltGr on Windows is Ctrl+Alt) goes out alone.
    bool strg_wartet = false, alt_wartet = false;
    std::set<uint32_t> gehalten;  // named keys pressed and not released
};

struct Tastaturrahmen {
    bool fokus = false;
    bool shift = false, strg = false, alt = false;  // held before this frame's events
    std::vector<Ereignis> ereignisse;              // in the order they came, modifiers included
};

std::optional<uint32_t> keysym(Taste t);
uint32_t keysym_von(uint32_t zeichen);

inline constexpr uint32_t SHIFT = 0xffe1, STRG = 0xffe3, ALT = 0xffe9;

std::string taste(uint32_t keysym, bool gedrueckt);

// The opening instruction, one "blob" per 6,048 bytes (8,064 base64 characters, so every
// instruction stays below the 8,192 characters a peer accepts) and "end".
std::vector<std::string> strom_anweisungen(uint32_t index, const std::vector<std::string>& kopf, std::string_view daten);

// The instructions of one frame's keyboard; `strom_zaehler` numbers the paste streams.
std::vector<std::string> tastatur(Tastenstand& stand, const Tastaturrahmen& rahmen, uint32_t& strom_zaehler);
// Whether the frame typed a character.
bool tippt(const Tastaturrahmen& rahmen);
// Before a button change or a wheel step: Control and Alt held for it go out first (Ctrl+click,
// Alt+drag, Ctrl+wheel), unless the frame typed text, which AltGr (Ctrl+Alt on Windows) does.
std::vector<std::string> vor_der_maus(Tastenstand& stand, bool getippt);

// The desktop size an area of w x h points asks for: rounded, clamped to 320..3840 x 240..2160,
// each made even.
std::pair<uint32_t, uint32_t> wunschgroesse(float w, float h);

// Wheel steps at (x, y) with the held buttons: dy in points, positive upwards.
std::vector<std::string> rad(float dy, int32_t x, int32_t y, uint8_t maske);

// Bytes of layer 0 one frame uploads at most: a full-HD picture takes four frames, each well
// within a millisecond, instead of one frame that takes several.
inline constexpr uint64_t HOCHLADEN_BYTES = 2 * 1024 * 1024;

// The rows of an upload that fit into `bytes` (at least one), and what is left below them.
struct Streifen {
    Rechteck jetzt;
    std::optional<Rechteck> rest;
};
Streifen naechster_streifen(const Rechteck& hochladen, uint64_t bytes = HOCHLADEN_BYTES);

}  // namespace rdp
