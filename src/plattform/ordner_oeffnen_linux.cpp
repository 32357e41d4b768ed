#include "plattform/ordner_oeffnen.h"

#include <array>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <system_error>

#include "plattform/prozess.h"

namespace fs = std::filesystem;

namespace ordner_oeffnen {

bool ist_oeffenbar(std::string_view ordner) {
    if (ordner.empty() || ordner.find('\0') != std::string_view::npos) return false;
    // "//host/share" is a network path on Windows and CIFS-style names here; not a local folder.
    if (ordner.starts_with("//")) return false;
    fs::path p{std::string(ordner)};
    if (!p.is_absolute()) return false;
    std::error_code fehler;
    return fs::is_directory(p, fehler);
}

namespace {

bool starte_erstes(std::span<const std::string_view> programme, const std::vector<std::string>& argumente,
                   const std::optional<fs::path>& ordner) {
    for (auto name : programme)
        if (auto p = prozess::finde_im_pfad(std::string(name)))
            if (prozess::starte_frei(*p, argumente, ordner)) return true;
    return false;
}

}

bool oeffne(Womit womit, std::string_view ordner) {
    if (!ist_oeffenbar(ordner)) return false;
    std::string o(ordner);
    switch (womit) {
    case Womit::Dateimanager: {
        static constexpr std::array<std::string_view, 1> programme{"xdg-open"};
        return starte_erstes(programme, {o}, std::nullopt);
    }
    case Womit::Editor: {
        static constexpr std::array<std::string_view, 2> programme{"code", "codium"};
        return starte_erstes(programme, {o}, std::nullopt);
    }
    case Womit::Terminal: {
        // Terminals disagree on how a start folder is named; all of them start in their working
        // folder, so the folder is handed over that way and no argument is needed.
        static constexpr std::array<std::string_view, 6> programme{
            "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "kitty", "xterm"};
        return starte_erstes(programme, {}, fs::path(o));
    }
    }
    return false;
}

}
