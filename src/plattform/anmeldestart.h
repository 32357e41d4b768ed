#pragma once
// A program started at the user's login, in the system's own form: a script in the Startup
// folder on Windows, a desktop entry in the XDG autostart folder on Linux. Only the place and
// the bytes are made here; the caller writes them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plattform/prozess.h"

namespace anmeldestart {

// A name an environment change may carry: ASCII letters, digits and "_", not starting with a digit.
inline bool ist_variablenname(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Windows: "Microsoft\Windows\Start Menu\Programs\Startup\<name>.vbs" below APPDATA (below the
// working folder when APPDATA is not set). Linux: "autostart/<name>.desktop" below the roaming
// folder (APPDATA, XDG_CONFIG_HOME, ~/.config); empty when none of them is known, so no entry
// lands in whatever folder the program was started from.
std::filesystem::path eintrag(std::string_view name);

// The entry that starts the command's program with its arguments in the command's folder, with
// the command's changes to the login's environment, without a window. None when the system's
// entry cannot carry them unchanged (a control character, text that is no UTF-8, a character
// the system would expand, a variable name other than letters, digits and "_").
std::optional<std::string> inhalt(std::string_view name, const prozess::Befehl& befehl);

}
