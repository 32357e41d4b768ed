#include "plattform/ordner_oeffnen.h"

#include <string>
#include <system_error>
#include <vector>

#include "plattform/prozess.h"
#include "plattform/systemprogramm.h"

namespace fs = std::filesystem;

namespace ordner_oeffnen {

bool ist_oeffenbar(std::string_view ordner) {
    if (ordner.size() < 3 || ordner.find('\0') != std::string_view::npos) return false;
    // A drive path ("C:\…"); UNC shares ("\\host\…"), device paths and relative texts stay closed.
    char lw = ordner[0];
    bool laufwerk = ((lw >= 'A' && lw <= 'Z') || (lw >= 'a' && lw <= 'z')) && ordner[1] == ':' && (ordner[2] == '\\' || ordner[2] == '/');
    if (!laufwerk) return false;
    fs::path p(std::u8string(ordner.begin(), ordner.end()));
    std::error_code fehler;
    return fs::is_directory(p, fehler);
}

bool oeffne(Womit womit, std::string_view ordner) {
    if (!ist_oeffenbar(ordner)) return false;
    std::string o(ordner);
    switch (womit) {
    case Womit::Terminal:
        // wt splits its command line at ";" into commands of its own, so the folder text never
        // goes in as an argument: it is the working folder, and "-d ." opens the tab there.
        if (auto wt = prozess::finde_im_pfad("wt"))
            return prozess::starte_frei(*wt, {"-d", "."}, fs::path(std::u8string(ordner.begin(), ordner.end())));
        return false;
    case Womit::Editor:
        // "code" on the search path is a batch file; its Code.exe sits one folder up, and is
        // started directly, so no command interpreter ever reads the folder text.
        for (const char* name : {"code.cmd", "code"})
            if (auto cmd = prozess::finde_im_pfad(name)) {
                fs::path exe = cmd->parent_path().parent_path() / "Code.exe";
                std::error_code f;
                if (fs::exists(exe, f)) return prozess::starte_frei(exe, {o});
            }
        return false;
    case Womit::Dateimanager:
        if (auto explorer = systemprogramm::finde("explorer.exe")) return prozess::starte_frei(*explorer, {o});
        return false;
    }
    return false;
}

}
