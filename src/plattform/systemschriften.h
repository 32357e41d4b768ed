#pragma once
// The system's font files, asked for by their Windows file names ("segoeui.ttf", "consola.ttf" …).
// On Windows they are the files of C:\Windows\Fonts; elsewhere a font of this machine that
// looks alike stands in for each. QW_SCHRIFTORDNER, when set, names a folder that holds the
// files under their Windows names and replaces both (tests use it).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace systemschriften {

// Where the file for a Windows font file name is; nullopt when this machine has none.
std::optional<std::filesystem::path> finde(std::string_view datei);

// The whole file; nullopt when it is missing or cannot be read.
std::optional<std::string> lies(std::string_view datei);

// The platform part behind finde, without the folder override.
std::optional<std::filesystem::path> finde_im_system(std::string_view datei);

}
