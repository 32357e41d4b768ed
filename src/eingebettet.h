#pragma once
// Files built into the program from the folder eingebettet/ (paths relative to it, "/" separated).
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace eingebettet {

struct Eintrag {
    std::string_view pfad;
    const unsigned char* daten;
    size_t groesse;
};

// Every built-in file, sorted by path.
std::span<const Eintrag> alle();
// The bytes of one built-in file.
std::optional<std::string_view> finde(std::string_view pfad);

}
