#pragma once
#include <string_view>

// The program's version: compared by the self-update, part of the user agent, written to VERSION.
inline constexpr std::string_view PROGRAMM_VERSION = "0.3.19";
