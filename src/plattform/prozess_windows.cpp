#include "plattform/prozess.h"

#include <windows.h>

namespace fs = std::filesystem;

namespace prozess {

namespace {

std::wstring breit(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring(); }

// One argument as CommandLineToArgvW and the C runtime read it back: quoted, with backslashes
// before a quote (and before the closing quote) doubled, so the program sees exactly this text.
void haenge_an(std::wstring& zeile, const std::wstring& arg) {
    if (!zeile.empty()) zeile += L' ';
    zeile += L'"';
    size_t striche = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++striche;
            continue;
        }
        if (c == L'"') {
            zeile.append(striche * 2 + 1, L'\\');
        } else {
            zeile.append(striche, L'\\');
        }
        striche = 0;
        zeile += c;
    }
    zeile.append(striche * 2, L'\\');
    zeile += L'"';
}

std::wstring kommandozeile(const fs::path& programm, const std::vector<std::string>& argumente) {
    std::wstring zeile;
    haenge_an(zeile, programm.wstring());
    for (const auto& a : argumente) haenge_an(zeile, breit(a));
    return zeile;
}

}

std::optional<fs::path> finde_im_pfad(const std::string& name) {
    if (name.empty()) return std::nullopt;
    std::wstring w = breit(name);
    wchar_t puffer[MAX_PATH * 4];
    DWORD n = SearchPathW(nullptr, w.c_str(), L".exe", DWORD(std::size(puffer)), puffer, nullptr);
    if (n == 0 || n >= std::size(puffer)) return std::nullopt;
    return fs::path(puffer);
}

bool starte_frei(const fs::path& programm, const std::vector<std::string>& argumente, const std::optional<fs::path>& ordner) {
    std::wstring zeile = kommandozeile(programm, argumente);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring ort = ordner ? ordner->wstring() : std::wstring{};
    if (!CreateProcessW(programm.c_str(), zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, ordner ? ort.c_str() : nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

std::optional<Ausgang> fuehre_aus(const fs::path& programm, const std::vector<std::string>& argumente) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE lesen = nullptr, schreiben = nullptr;
    if (!CreatePipe(&lesen, &schreiben, &sa, 0)) return std::nullopt;
    SetHandleInformation(lesen, HANDLE_FLAG_INHERIT, 0);
    std::wstring zeile = kommandozeile(programm, argumente);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = schreiben;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = nullptr;
    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessW(programm.c_str(), zeile.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    CloseHandle(schreiben);
    if (!ok) {
        CloseHandle(lesen);
        return std::nullopt;
    }
    Ausgang aus;
    char puffer[4096];
    DWORD n = 0;
    while (ReadFile(lesen, puffer, sizeof puffer, &n, nullptr) && n > 0) aus.ausgabe.append(puffer, n);
    CloseHandle(lesen);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    aus.code = GetExitCodeProcess(pi.hProcess, &code) ? int(code) : -1;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return aus;
}

}
