#include "plattform/oeffnen.h"

#include <string>

#include <windows.h>

#include "plattform/prozess.h"

namespace oeffnen {

// url.dll's handler opens the address with the program registered for its scheme. rundll32 is
// named by its full path in the system folder, so no file of that name elsewhere can stand in.
bool starte_handler(std::string_view adresse) {
    wchar_t ordner[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(ordner, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    std::filesystem::path programm = std::filesystem::path(ordner) / L"rundll32.exe";
    return prozess::starte_frei(programm, {"url.dll,FileProtocolHandler", std::string(adresse)});
}

}
