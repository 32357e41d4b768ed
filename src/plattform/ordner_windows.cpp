/*
 * Reads the user's folders and the computer's name from environment variables, and creates
 * folders. The folder functions differ only in the variable they hand to ordner_aus, which turns
 * an unset one into an empty path. Nothing is cached, so a changed environment shows at the next
 * call.
 */
#include "plattform/ordner.h"

#include <windows.h>

#include <string>

#include "plattform/utf16.h"

namespace ordner {

namespace {

// A variable that is unset, or whose UTF-16 holds an unpaired surrogate, counts as unset; an
// empty value stays empty (the folder is then relative to the working folder).
std::optional<std::wstring> umgebung(const wchar_t* name) {
    // Length 0 stands for a missing and for an empty variable alike; the last error, cleared
    // first, tells them apart.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
    std::wstring wert(n, L'\0');
    // The sizing call counts the closing null, this one does not: for "C:\Us" n is 6, then 5.
    n = GetEnvironmentVariableW(name, wert.data(), n);
    wert.resize(n);
    for (size_t i = 0; i < wert.size(); ++i) {
        bool hoch = wert[i] >= 0xD800 && wert[i] <= 0xDBFF;
        bool tief = wert[i] >= 0xDC00 && wert[i] <= 0xDFFF;
        if (tief) return std::nullopt;
        if (hoch && (i + 1 == wert.size() || wert[i + 1] < 0xDC00 || wert[i + 1] > 0xDFFF)) return std::nullopt;
        if (hoch) ++i;
    }
    return wert;
}

std::filesystem::path ordner_aus(const wchar_t* name) {
    if (auto w = umgebung(name)) return std::filesystem::path(*w);
    return {};
}

}

std::filesystem::path roaming() { return ordner_aus(L"APPDATA"); }

std::filesystem::path lokal() { return ordner_aus(L"LOCALAPPDATA"); }

std::filesystem::path cache() { return ordner_aus(L"LOCALAPPDATA"); }

std::filesystem::path benutzer() { return ordner_aus(L"USERPROFILE"); }

std::optional<std::string> rechnername() {
    if (auto w = umgebung(L"COMPUTERNAME")) return utf16::nach_utf8(*w);
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &n) || n == 0) return std::nullopt;
    return utf16::nach_utf8(std::wstring_view(name, n));
}

// Missing parents are created too, and a folder that already exists is no error.
std::error_code lege_privat_an(const std::filesystem::path& ordner) {
    std::error_code ec;
    std::filesystem::create_directories(ordner, ec);
    return ec;
}

}
