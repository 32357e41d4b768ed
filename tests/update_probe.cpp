// A stand-in for the program in the self-update tests: it swaps itself like the real one and,
// started without arguments as the new version is, leaves a marker and deletes ".alt".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "update.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    auto app = update::hol_app_pfad();
    if (auto* f = std::get_if<std::string>(&app)) {
        std::fprintf(stderr, "%s\n", f->c_str());
        return 5;
    }
    fs::path selbst = std::get<fs::path>(app);
    std::string art = argc > 1 ? argv[1] : "";
    if (art.empty()) {
        // The marker waits until .alt is gone, so a test that sees it knows the start has cleaned up.
        update::entferne_alte_version();
        std::ofstream(selbst.parent_path() / "gestartet.txt") << "neu";
        return 0;
    }
    std::optional<std::string> fehler;
    if (art == "installiere" && argc == 4) {
        // The key a test made, in place of the built-in one.
        update::Einstellungen e = update::eingebaut();
        e.schluessel = argv[3];
        e.release_ordner.clear();
        auto p = update::pruefe_update(argv[2], e);
        if (std::holds_alternative<std::monostate>(p)) return 3;
        if (auto* f = std::get_if<std::string>(&p)) {
            std::fprintf(stderr, "%s\n", f->c_str());
            return 4;
        }
        fehler = update::installiere(std::get<update::Manifest>(p), e, selbst);
    } else if (art == "setze_ein" && argc == 3) {
        std::ifstream ein(argv[2], std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
        fehler = update::setze_ein(bytes, selbst);
    } else {
        return 6;
    }
    if (fehler) {
        std::fprintf(stderr, "%s\n", fehler->c_str());
        return 2;
    }
    std::fflush(nullptr);
    std::_Exit(0);
}
