#pragma once
// Translation of the program's German texts into English and Polish.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

enum class Sprache : uint8_t { De = 0, En = 1, Pl = 2 };

namespace sprache {

// The language texts are shown in; read and written from any thread.
inline std::atomic<uint8_t> AKTUELL{0};

// The text in the current language; texts not in the table come back unchanged.
std::string uebersetze(std::string_view text);

}
