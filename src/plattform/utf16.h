#pragma once
// UTF-8 text (the program's) to and from UTF-16 (the Windows API's). Windows build only.
#include <string>
#include <string_view>

namespace utf16 {

std::wstring aus_utf8(std::string_view text);
std::string nach_utf8(std::wstring_view text);

}
