#pragma once
// The keyboard of one frame in the order it was typed. ImGui 1.86 keeps key presses and typed
// characters apart, so within one frame "echo a" + Enter can come out as Enter first. The
// terminal and the remote desktop replay this queue instead: GLFW's key and character callbacks
// record into it before ImGui's backend sees them, and it is emptied after every frame.
#include <cstdint>
#include <span>

struct GLFWwindow;

namespace eingabefolge {

// GLFW's key codes of the modifier keys (the key codes are ImGui's key indices as well).
inline constexpr int UMSCHALT_LINKS = 340, STRG_LINKS = 341, ALT_LINKS = 342;
inline constexpr int UMSCHALT_RECHTS = 344, STRG_RECHTS = 345, ALT_RECHTS = 346;

struct Modifikatoren {
    bool umschalt = false;
    bool strg = false;
    bool alt = false;
    bool operator==(const Modifikatoren&) const = default;
};

struct Ereignis {
    enum class Art : uint8_t { Taste, Zeichen };
    enum class Aktion : uint8_t { Druck, Wiederholung, Loslassen };
    Art art = Art::Zeichen;
    int taste = -1;                // Taste: GLFW's key code
    Aktion aktion = Aktion::Druck;
    Modifikatoren mods;            // Taste: held with the key, as the window system reports them
    Modifikatoren gehalten;        // held after this event, by our own count of the modifier keys
    uint32_t zeichen = 0;          // Zeichen: the code point
    // Taste: the key's character in the current layout when it is one ASCII character. GLFW
    // numbers keys by their place on a US keyboard: on a German one the key marked Z is Y.
    char name = 0;
};

// The letter ('A' … 'Z') or digit a key stands for in the current layout, else 0.
char buchstabe(const Ereignis& e);
// Which of F1 … F12 (0 … 11) a key code is, else -1.
int funktionstaste(int taste);

// Records one event (the callbacks use it; tests call it directly). Modifier keys also update
// the held state, which the event carries in `gehalten`.
void lege_ab(Ereignis e);
// GLFW's modifier keys (Shift, Control, Alt on either side).
bool ist_modifikator(int taste);
// GLFW's callbacks on the window, chained in front of whatever is installed now: call it after
// ImGui's backend and any key hook of the program are in place.
void verbinde(GLFWwindow* fenster);

// What came since the last frame ended, in order.
std::span<const Ereignis> dieses_bild();
// Takes the events of key `taste` out of this frame's, for a key the shell itself acts on: a
// view drawn later in the frame does not get it as well.
void verwirf_taste(int taste);
// The modifiers held before this frame's events, and after all of them.
Modifikatoren vorher();
Modifikatoren jetzt();

// A view that takes the keyboard for itself (terminal, remote desktop) says so in each frame it
// has the focus; the shell then acts on no key of its own.
void halte_tastatur();
// Whether a view held the keyboard in this frame so far or in the last one.
bool tastatur_gehalten();

// After every frame: the events are gone, the held modifiers carry over.
void nach_dem_bild();

}  // namespace eingabefolge
