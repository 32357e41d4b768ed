#include "ordner_oeffnen.h"

#include <optional>
#include <string>
#include <system_error>

#include "prozess.h"

namespace fs = std::filesystem;

namespace ordner_oeffnen {

namespace {

fs::path als_pfad(std::string_view utf8) {
    return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

}

bool ist_oeffenbar(std::string_view ordner) {
    if (ordner.empty() || ordner.find('\0') != std::string_view::npos) return false;
    // "\\server\share", "//server/share" and "\\?\UNC\…" are network paths, not local folders.
    if (ordner.starts_with("\\\\") || ordner.starts_with("//") || ordner.starts_with("\\/") ||
        ordner.starts_with("/\\"))
        return false;
    fs::path p = als_pfad(ordner);
    if (!p.is_absolute()) return false;
    std::error_code fehler;
    return fs::is_directory(p, fehler);
}

bool oeffne(Womit womit, std::string_view ordner) {
    if (!ist_oeffenbar(ordner)) return false;
    fs::path p = als_pfad(ordner);
    switch (womit) {
    case Womit::Dateimanager:
        return prozess::starte_frei("explorer", {std::string(ordner)});
    case Womit::Editor: {
        // "code" on PATH is a batch file, and cmd.exe would read the folder's name as commands;
        // VS Code's own program two levels up takes it as a plain argument.
        auto code = prozess::finde_im_pfad("code");
        if (!code) return false;
        fs::path programm = *code;
        auto endung = programm.extension().wstring();
        if (endung != L".exe" && endung != L".EXE") {
            programm = programm.parent_path().parent_path() / "Code.exe";
            std::error_code fehler;
            if (!fs::is_regular_file(programm, fehler)) return false;
        }
        return prozess::starte_frei(programm, {std::string(ordner)});
    }
    case Womit::Terminal:
        // Windows Terminal reads ";" in its arguments as a command separator, so the folder goes
        // in as the working folder and "-d ." points the new tab at it.
        return prozess::starte_frei("wt", {"-d", "."}, p);
    }
    return false;
}

}
