#pragma once
#include <string_view>

// The program's version: compared by the self-update, part of the user agent, written to VERSION.
inline constexpr std::string_view PROGRAMM_VERSION = "0.3.19";

// The user agent of the program's own requests: the program, the system it runs on, its version.
// A literal, so a job still running while the process ends never reads a destroyed string.
#ifdef _WIN32
inline constexpr std::string_view PROGRAMM_AGENT = "MorvaQuellwerk-Windows/0.3.19";
#else
inline constexpr std::string_view PROGRAMM_AGENT = "MorvaQuellwerk-Linux/0.3.19";
#endif
static_assert(PROGRAMM_AGENT.ends_with(PROGRAMM_VERSION));
