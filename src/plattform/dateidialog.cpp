/*
 * Walks a dialog program's output line by line and collects the paths in the order printed.
 */
#include "plattform/dateidialog.h"

namespace fs = std::filesystem;

namespace dateidialog {

std::vector<fs::path> lies_ausgabe(std::string_view ausgabe) {
    std::vector<fs::path> pfade;
    while (!ausgabe.empty()) {
        auto ende = ausgabe.find('\n');
        std::string_view zeile = ausgabe.substr(0, ende);
        if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
        // Going through u8string makes the bytes count as UTF-8 and not as the system's narrow
        // encoding.
        if (!zeile.empty()) pfade.emplace_back(std::u8string(zeile.begin(), zeile.end()));
        if (ende == std::string_view::npos) break;
        ausgabe.remove_prefix(ende + 1);
    }
    return pfade;
}

}
