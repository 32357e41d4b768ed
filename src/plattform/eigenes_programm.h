#pragma once
// The full path of the running program file (for its ".alt" and ".neu" neighbours).
#include <filesystem>
#include <optional>

namespace eigenes_programm {

// None when the system does not tell.
std::optional<std::filesystem::path> pfad();

}
