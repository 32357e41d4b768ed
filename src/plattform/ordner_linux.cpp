#include "plattform/ordner.h"

#include <cstdlib>
#include <unistd.h>

namespace ordner {

namespace {

const char* umgebung(const char* name) { return std::getenv(name); }

// XDG base folders count only when absolute; otherwise the fallback below HOME applies.
std::filesystem::path xdg(const char* name, const char* unter_home) {
    if (const char* w = umgebung(name); w && w[0] == '/') return w;
    if (const char* home = umgebung("HOME"); home && *home) return std::filesystem::path(home) / unter_home;
    return {};
}

}

std::filesystem::path roaming() {
    if (const char* w = umgebung("APPDATA")) return w;
    return xdg("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path lokal() {
    if (const char* w = umgebung("LOCALAPPDATA")) return w;
    return xdg("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path cache() {
    if (const char* w = umgebung("LOCALAPPDATA")) return w;
    return xdg("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path benutzer() {
    if (const char* w = umgebung("USERPROFILE")) return w;
    if (const char* home = umgebung("HOME")) return home;
    return {};
}

std::optional<std::string> rechnername() {
    if (const char* w = umgebung("COMPUTERNAME")) return std::string(w);
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return std::nullopt;
    return std::string(name);
}

}
