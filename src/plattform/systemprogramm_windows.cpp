/*
 * Resolves a bare program name to a file in the folders Windows itself reports. finde refuses
 * names with a path part, completes the ending, picks the folder by name and returns the path only
 * if a regular file lies there.
 */
#include "plattform/systemprogramm.h"

#include <windows.h>

#include <string>

#include "plattform/utf16.h"

namespace fs = std::filesystem;

namespace systemprogramm {

namespace {

std::optional<fs::path> systemordner() {
    wchar_t p[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(p, MAX_PATH);
    // On success n is the length without the terminating zero; a buffer that is too small yields
    // the size needed instead, hence the test against MAX_PATH.
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    return fs::path(p);
}

std::optional<fs::path> windowsordner() {
    wchar_t p[MAX_PATH] = {};
    UINT n = GetSystemWindowsDirectoryW(p, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    return fs::path(p);
}

}

std::optional<fs::path> finde(std::string_view name) {
    std::wstring n = utf16::aus_utf8(name);
    if (n.empty() || n.find_first_of(L"\\/:") != std::wstring::npos) return std::nullopt;
    // "cmd" becomes "cmd.exe", while "CMD.EXE" stays as it is.
    if (n.size() < 4 || _wcsicmp(n.c_str() + n.size() - 4, L".exe") != 0) n += L".exe";
    std::optional<fs::path> p;
    if (_wcsicmp(n.c_str(), L"explorer.exe") == 0) {
        if (auto w = windowsordner()) p = *w / n;
    } else if (auto s = systemordner()) {
        if (_wcsicmp(n.c_str(), L"powershell.exe") == 0) p = *s / L"WindowsPowerShell" / L"v1.0" / n;
        else if (_wcsicmp(n.c_str(), L"ssh-keygen.exe") == 0) p = *s / L"OpenSSH" / n;
        else p = *s / n;
    }
    std::error_code f;
    if (!p || !fs::is_regular_file(*p, f)) return std::nullopt;
    return p;
}

}
