/*
 * Builds the data folders from environment variables in a fixed order: the Windows name, then the
 * XDG one, then a place below HOME. When none of them serves, the path is empty. Looking a folder
 * up does not create it; that is left to lege_privat_an.
 */
#include "plattform/ordner.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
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
    // Set but empty still counts as set, so the result is then the empty path and not the XDG
    // folder.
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
    // The last byte is held back and stays zero, so even a name cut short is terminated.
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return std::nullopt;
    return std::string(name);
}

std::error_code lege_privat_an(const std::filesystem::path& ordner) {
    std::error_code ec;
    if (ordner.has_parent_path()) std::filesystem::create_directories(ordner.parent_path(), ec);
    if (ec) return ec;
    // A new folder starts with 0700, so it is never open to others in between. An existing one
    // passes as EEXIST and loses its extra rights below, for example from 0755 to 0700.
    if (::mkdir(ordner.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    std::filesystem::permissions(ordner, std::filesystem::perms::group_all | std::filesystem::perms::others_all,
                                 std::filesystem::perm_options::remove, ec);
    return ec;
}

}
