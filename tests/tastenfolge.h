#pragma once
// Typing into the next headless frame as GLFW's callbacks would: into the ordered keyboard queue
// and, as ImGui's backend does, into ImGui's own key state and character list (which keep no order
// between each other). Releases stay out of ImGui's state: the program holds them back until a
// frame has seen the press, so the test clears ImGui's keys after each frame instead.
#include <string_view>
#include <utility>

#include <imgui.h>

#include "eingabefolge.h"

namespace tastenfolge {

using eingabefolge::Ereignis;
using eingabefolge::Modifikatoren;

// GLFW's key codes, which ImGui's GLFW backend uses as key indices.
inline constexpr int ESCAPE = 256, ENTER = 257, TAB = 258, RUECKTASTE = 259, EINFG = 260, ENTF = 261;
inline constexpr int RECHTS = 262, LINKS = 263, RUNTER = 264, HOCH = 265, BILD_HOCH = 266, BILD_RUNTER = 267;
inline constexpr int POS1 = 268, ENDE = 269, ZIFFERNBLOCK_ENTER = 335, LEERTASTE = 32, F1 = 290, F12 = 301;

// ImGui's key map as the GLFW backend sets it.
inline void tastenbelegung() {
    ImGuiIO& io = ImGui::GetIO();
    const std::pair<ImGuiKey_, int> belegung[] = {
        {ImGuiKey_Tab, TAB},         {ImGuiKey_LeftArrow, LINKS},   {ImGuiKey_RightArrow, RECHTS},
        {ImGuiKey_UpArrow, HOCH},    {ImGuiKey_DownArrow, RUNTER},  {ImGuiKey_PageUp, BILD_HOCH},
        {ImGuiKey_PageDown, BILD_RUNTER}, {ImGuiKey_Home, POS1},    {ImGuiKey_End, ENDE},
        {ImGuiKey_Insert, EINFG},    {ImGuiKey_Delete, ENTF},       {ImGuiKey_Backspace, RUECKTASTE},
        {ImGuiKey_Space, LEERTASTE}, {ImGuiKey_Enter, ENTER},       {ImGuiKey_Escape, ESCAPE},
        {ImGuiKey_KeyPadEnter, ZIFFERNBLOCK_ENTER}, {ImGuiKey_A, 'A'}, {ImGuiKey_C, 'C'},
        {ImGuiKey_V, 'V'},           {ImGuiKey_X, 'X'},             {ImGuiKey_Y, 'Y'},
        {ImGuiKey_Z, 'Z'},
    };
    for (auto [k, glfw] : belegung) io.KeyMap[k] = glfw;
}

inline constexpr Modifikatoren STRG{false, true, false};
inline constexpr Modifikatoren UMSCHALT{true, false, false};
inline constexpr Modifikatoren ALT{false, false, true};
inline constexpr Modifikatoren STRG_ALT{false, true, true};

// A key event; `name` is the key's character in the layout (0: none).
inline void taste(int k, Modifikatoren m = {}, Ereignis::Aktion a = Ereignis::Aktion::Druck, char name = 0) {
    Ereignis e;
    e.art = Ereignis::Art::Taste;
    e.taste = k;
    e.aktion = a;
    e.mods = m;
    e.name = name;
    eingabefolge::lege_ab(e);
    if (a == Ereignis::Aktion::Loslassen || !ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    if (k >= 0 && k < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[k] = true;
    io.KeyShift |= m.umschalt;
    io.KeyCtrl |= m.strg;
    io.KeyAlt |= m.alt;
}

// After a frame: ImGui's keys up again.
inline void lass_alles_los() {
    ImGuiIO& io = ImGui::GetIO();
    for (bool& t : io.KeysDown) t = false;
    io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
}
inline void los(int k, Modifikatoren m = {}) { taste(k, m, Ereignis::Aktion::Loslassen); }
// Press and release.
inline void tippe_taste(int k, Modifikatoren m = {}) {
    taste(k, m);
    los(k, m);
}

// One character event per code point of the UTF-8 text.
inline void zeichen(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t l = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        uint32_t cp = l == 1 ? c : l == 2 ? c & 0x1F : l == 3 ? c & 0x0F : c & 0x07;
        for (size_t j = 1; j < l && i + j < text.size(); ++j) cp = (cp << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        Ereignis e;
        e.zeichen = cp;
        eingabefolge::lege_ab(e);
        if (ImGui::GetCurrentContext()) ImGui::GetIO().AddInputCharacter(cp);
        i += l;
    }
}

}  // namespace tastenfolge
