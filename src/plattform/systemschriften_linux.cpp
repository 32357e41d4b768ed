/*
 * Maps a Windows font file name to a substitute installed on this machine. finde_im_system takes
 * the row of ERSATZ for the name and searches every font folder for one candidate before it turns
 * to the next, so the order of candidates outranks the order of folders. A name without a row
 * gives nullopt, even if a file of that very name is installed.
 */
#include "plattform/systemschriften.h"

#include <array>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace systemschriften {

namespace {

struct Ersatz {
    std::string_view windows;
    // Rows with fewer than three names leave empty views at the end, which finde_im_system skips.
    std::array<std::string_view, 3> kandidaten;   // first one found wins
};

// DejaVu Sans descends from Bitstream Vera, Verdana's look-alike, so Segoe UI takes
// Liberation Sans to keep the two choices apart. DejaVu Sans also carries the symbol blocks
// where Symbola is missing.
constexpr std::array<Ersatz, 9> ERSATZ{{
    {"segoeui.ttf", {"LiberationSans-Regular.ttf", "DejaVuSans.ttf"}},
    {"seguisb.ttf", {"LiberationSans-Bold.ttf", "DejaVuSans-Bold.ttf"}},
    {"consola.ttf", {"DejaVuSansMono.ttf", "LiberationMono-Regular.ttf"}},
    {"consolab.ttf", {"DejaVuSansMono-Bold.ttf", "LiberationMono-Bold.ttf"}},
    {"georgia.ttf", {"DejaVuSerif.ttf", "LiberationSerif-Regular.ttf"}},
    {"georgiab.ttf", {"DejaVuSerif-Bold.ttf", "LiberationSerif-Bold.ttf"}},
    {"verdana.ttf", {"DejaVuSans.ttf"}},
    {"verdanab.ttf", {"DejaVuSans-Bold.ttf"}},
    {"seguisym.ttf", {"Symbola.ttf", "Symbola_hint.ttf", "DejaVuSans.ttf"}},
}};

// Walks the whole tree below wurzel. A root that does not exist sets fehler and ends the search
// with nullopt; the file name must match exactly, including case.
std::optional<fs::path> suche_in(const fs::path& wurzel, std::string_view name) {
    std::error_code fehler;
    fs::recursive_directory_iterator it(wurzel, fs::directory_options::skip_permission_denied, fehler);
    for (; !fehler && it != fs::recursive_directory_iterator(); it.increment(fehler))
        if (it->path().filename() == name && it->is_regular_file(fehler)) return it->path();
    return std::nullopt;
}

std::vector<fs::path> wurzeln() {
    std::vector<fs::path> w{"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* heim = std::getenv("HOME"); heim && *heim) {
        w.push_back(fs::path(heim) / ".local/share/fonts");
        w.push_back(fs::path(heim) / ".fonts");
    }
    return w;
}

}

std::optional<fs::path> finde_im_system(std::string_view datei) {
    for (const Ersatz& e : ERSATZ) {
        if (e.windows != datei) continue;
        for (std::string_view k : e.kandidaten) {
            if (k.empty()) continue;
            for (const fs::path& w : wurzeln())
                if (auto p = suche_in(w, k)) return p;
        }
    }
    return std::nullopt;
}

}
