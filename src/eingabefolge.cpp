/*
 * Queues a frame's key and character events in arrival order and passes each on to the callback
 * installed before. Both callbacks go through lege_ab, which keeps the set of held modifier keys
 * and stamps it on the event. nach_dem_bild empties the queue, while the held keys and a view's
 * claim on the keyboard carry into the next frame.
 */
#include "eingabefolge.h"

#include <set>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>

namespace eingabefolge {

static_assert(UMSCHALT_LINKS == GLFW_KEY_LEFT_SHIFT && STRG_LINKS == GLFW_KEY_LEFT_CONTROL && ALT_LINKS == GLFW_KEY_LEFT_ALT);
static_assert(UMSCHALT_RECHTS == GLFW_KEY_RIGHT_SHIFT && STRG_RECHTS == GLFW_KEY_RIGHT_CONTROL &&
              ALT_RECHTS == GLFW_KEY_RIGHT_ALT);

namespace {

// UI thread only: GLFW calls back from glfwPollEvents.
std::vector<Ereignis> FOLGE;
std::set<int> GEHALTEN;  // modifier keys down now
Modifikatoren VORHER;
// Two flags, because the claim may be asked for before the view is drawn in this frame; the last
// frame's claim still counts then.
bool GEHALTEN_JETZT = false, GEHALTEN_ZULETZT = false;
GLFWkeyfun NAECHSTE_TASTE = nullptr;
GLFWcharfun NAECHSTES_ZEICHEN = nullptr;

// Either side is enough: with both Shift keys down, letting go of one leaves umschalt true.
Modifikatoren aus_gehaltenen() {
    Modifikatoren m;
    m.umschalt = GEHALTEN.contains(UMSCHALT_LINKS) || GEHALTEN.contains(UMSCHALT_RECHTS);
    m.strg = GEHALTEN.contains(STRG_LINKS) || GEHALTEN.contains(STRG_RECHTS);
    m.alt = GEHALTEN.contains(ALT_LINKS) || GEHALTEN.contains(ALT_RECHTS);
    return m;
}

void taste(GLFWwindow* w, int key, int scancode, int action, int mods) {
    Ereignis e;
    e.art = Ereignis::Art::Taste;
    e.taste = key;
    e.aktion = action == GLFW_RELEASE  ? Ereignis::Aktion::Loslassen
               : action == GLFW_REPEAT ? Ereignis::Aktion::Wiederholung
                                       : Ereignis::Aktion::Druck;
    e.mods = {(mods & GLFW_MOD_SHIFT) != 0, (mods & GLFW_MOD_CONTROL) != 0, (mods & GLFW_MOD_ALT) != 0};
    // Only one-byte names are kept: "z" sets name, while "ä" is two bytes in UTF-8 and leaves it
    // 0.
    if (const char* n = glfwGetKeyName(key, scancode); n && n[0] && !n[1]) e.name = n[0];
    lege_ab(e);
    if (NAECHSTE_TASTE) NAECHSTE_TASTE(w, key, scancode, action, mods);
}

void zeichen(GLFWwindow* w, unsigned int c) {
    Ereignis e;
    e.zeichen = c;
    lege_ab(e);
    if (NAECHSTES_ZEICHEN) NAECHSTES_ZEICHEN(w, c);
}

}  // namespace

char buchstabe(const Ereignis& e) {
    auto gross = [](int c) -> char {
        if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? char(c) : 0;
    };
    if (e.art != Ereignis::Art::Taste) return 0;
    if (e.name) return gross(e.name);
    return gross(e.taste);
}

int funktionstaste(int t) { return t >= GLFW_KEY_F1 && t <= GLFW_KEY_F12 ? t - GLFW_KEY_F1 : -1; }

// The range 340 to 346 includes 343, the left Super key, hence the exception; the right one, 347,
// lies past the end.
bool ist_modifikator(int t) { return t >= UMSCHALT_LINKS && t <= ALT_RECHTS && t != GLFW_KEY_LEFT_SUPER; }

void lege_ab(Ereignis e) {
    if (e.art == Ereignis::Art::Taste && ist_modifikator(e.taste)) {
        if (e.aktion == Ereignis::Aktion::Loslassen) GEHALTEN.erase(e.taste);
        else GEHALTEN.insert(e.taste);
    }
    e.gehalten = aus_gehaltenen();
    FOLGE.push_back(e);
}

// Call it once per window: a second call would store taste as its own successor and recurse
// without end.
void verbinde(GLFWwindow* fenster) {
    NAECHSTE_TASTE = glfwSetKeyCallback(fenster, taste);
    NAECHSTES_ZEICHEN = glfwSetCharCallback(fenster, zeichen);
}

// The span is valid only until the next lege_ab, verwirf_taste or nach_dem_bild changes the queue.
std::span<const Ereignis> dieses_bild() { return FOLGE; }

void verwirf_taste(int taste) {
    std::erase_if(FOLGE, [taste](const Ereignis& e) { return e.art == Ereignis::Art::Taste && e.taste == taste; });
}

Modifikatoren vorher() { return VORHER; }
Modifikatoren jetzt() { return aus_gehaltenen(); }

void halte_tastatur() { GEHALTEN_JETZT = true; }
bool tastatur_gehalten() { return GEHALTEN_JETZT || GEHALTEN_ZULETZT; }

void nach_dem_bild() {
    FOLGE.clear();
    VORHER = aus_gehaltenen();
    GEHALTEN_ZULETZT = std::exchange(GEHALTEN_JETZT, false);
}

}  // namespace eingabefolge
