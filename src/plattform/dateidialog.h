#pragma once
// The platform's file-open dialog with multiple selection. It blocks its thread until the user
// has chosen, so only background threads open it.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dateidialog {

// The chosen files in the dialog's order (empty when the user cancelled), or the German error
// text when this system has no dialog to offer. `titel` is shown as the dialog's title as given.
std::variant<std::vector<std::filesystem::path>, std::string> waehle_dateien(std::string_view titel);

// Splits a dialog program's output into paths: one per line, a trailing line break and empty
// lines ignored.
std::vector<std::filesystem::path> lies_ausgabe(std::string_view ausgabe);

}
