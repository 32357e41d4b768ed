#pragma once
// Opening a project's folder on this PC in the file manager, a terminal or VS Code.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ordner_oeffnen {

enum class Womit : uint8_t { Terminal, Editor, Dateimanager };

// Only an absolute path of an existing local directory is opened: the folder text comes from
// the server, and a relative path, a URL or a network share must not start anything.
bool ist_oeffenbar(std::string_view ordner);

// Starts the program for `womit` with the folder as one argument (or as its working folder),
// never through a shell, and returns at once. False when the folder is refused or no program
// could be started; the caller ignores that, as a missing editor is no error to report.
bool oeffne(Womit womit, std::string_view ordner);

}
