#pragma once
// Single-line text fields bound to a std::string.
#include <string>
#include <string_view>

#include <imgui.h>

namespace eingabe {

// A field with a hint that takes at most `hoechstens` characters (not bytes; typing and pasting
// beyond are cut). True in the frame Enter was pressed in it.
bool begrenzt(const char* id, std::string_view hinweis, std::string& text, int hoechstens,
              ImGuiInputTextFlags flags = 0);

// Keeps the first `hoechstens` UTF-8 characters of the text.
std::string_view kuerze(std::string_view text, int hoechstens);

}
