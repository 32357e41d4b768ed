/*
 * Finds programs along PATH and starts them as child processes without a console window. Both ways
 * of starting go through starte, which turns program and arguments into one command line;
 * haenge_an quotes each part so that the child's parser splits it back unchanged. fuehre_aus gives
 * starte an input and an output handle, collects the output and waits for the end, whereas
 * starte_frei gives none and returns as soon as the child has been created.
 */
#include "prozess.h"

#include <windows.h>

#include <string_view>

#include "utf16.h"

namespace fs = std::filesystem;

namespace prozess {

namespace {

// One argument as the C runtime's parser (CommandLineToArgvW) reads it back: quoted when it is
// empty or holds blanks or quotes; backslashes are literal except before a quote.
void haenge_an(std::wstring& zeile, const std::wstring& arg) {
    if (!zeile.empty()) zeile += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        zeile += arg;
        return;
    }
    zeile += L'"';
    // Holds back a run of backslashes until the next character decides: before a quote, 2 become
    // 5, so the quote stays literal; before any other character the 2 are written as they are.
    size_t striche = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++striche;
            continue;
        }
        if (c == L'"') striche = striche * 2 + 1;
        zeile.append(striche, L'\\');
        striche = 0;
        zeile += c;
    }
    // A run at the end stands before the closing quote, so it is doubled without the extra one: 1
    // becomes 2, and the quote still closes the argument.
    zeile.append(striche * 2, L'\\');
    zeile += L'"';
}

// The program must come first: starte passes CreateProcessW no separate program name, so Windows
// takes it from the first part of this line.
std::wstring befehlszeile(const fs::path& programm, const std::vector<std::string>& argumente) {
    std::wstring zeile;
    haenge_an(zeile, programm.wstring());
    for (const auto& a : argumente) haenge_an(zeile, utf16::aus_utf8(a));
    return zeile;
}

bool ist_datei(const fs::path& p) {
    std::error_code fehler;
    return fs::is_regular_file(p, fehler);
}

// Starts the child hidden (no console window) and hands it only the listed handles, so no other
// handle of this program leaks into it.
bool starte(const fs::path& programm, const std::vector<std::string>& argumente, const std::optional<fs::path>& ordner,
            HANDLE ein, HANDLE aus, PROCESS_INFORMATION& pi) {
    std::wstring zeile = befehlszeile(programm, argumente);
    std::wstring wo = ordner ? ordner->wstring() : std::wstring();
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    DWORD flags = CREATE_NO_WINDOW;
    BOOL erben = FALSE;
    std::vector<char> attribute;
    HANDLE liste[2] = {ein, aus};
    if (ein && aus) {
        // The first call is expected to fail and only reports the size needed. Both attribute and
        // liste must live until the list is deleted, since the list lies in the one and points to
        // the other.
        SIZE_T groesse = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &groesse);
        attribute.resize(groesse);
        si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute.data());
        if (!InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &groesse)) return false;
        UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, liste, sizeof liste,
                                  nullptr, nullptr);
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = ein;
        si.StartupInfo.hStdOutput = aus;
        si.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        flags |= EXTENDED_STARTUPINFO_PRESENT;
        erben = TRUE;
    }
    // CreateProcessW may write into the command line, so it gets the string's own writable buffer.
    BOOL gut = CreateProcessW(nullptr, zeile.data(), nullptr, nullptr, erben, flags, nullptr,
                              wo.empty() ? nullptr : wo.c_str(), &si.StartupInfo, &pi);
    if (si.lpAttributeList) DeleteProcThreadAttributeList(si.lpAttributeList);
    return gut;
}

}

std::optional<fs::path> finde_im_pfad(const std::string& name) {
    if (name.empty()) return std::nullopt;
    fs::path gesucht = fs::path(utf16::aus_utf8(name));
    // A name with a separator or colon is taken as a path: neither PATH nor PATHEXT is asked, and
    // no ending is added.
    if (name.find_first_of("/\\:") != std::string::npos) {
        if (ist_datei(gesucht)) return gesucht;
        return std::nullopt;
    }
    // Like the command prompt: each PATH folder in order, the name as given and then with each
    // extension of PATHEXT.
    auto lies = [](const wchar_t* var, const wchar_t* vorgabe) {
        // This length includes the terminating zero, the one returned by the second call does not,
        // so the resize cuts it off. 0 means the variable is not set.
        DWORD n = GetEnvironmentVariableW(var, nullptr, 0);
        if (n == 0) return std::wstring(vorgabe);
        std::wstring w(n, L'\0');
        w.resize(GetEnvironmentVariableW(var, w.data(), n));
        return w;
    };
    auto teile = [](std::wstring_view text) {
        std::vector<std::wstring> t;
        while (true) {
            auto ende = text.find(L';');
            // Empty pieces are dropped, so "a;;b" gives two. An empty PATH folder would otherwise
            // make the candidate relative to the working folder.
            if (auto stueck = text.substr(0, ende); !stueck.empty()) t.emplace_back(stueck);
            if (ende == std::wstring_view::npos) return t;
            text.remove_prefix(ende + 1);
        }
    };
    // The empty ending comes first, so "tool.exe" is found as given before "tool.exe.COM" is
    // tried.
    std::vector<std::wstring> endungen{L""};
    for (auto& e : teile(lies(L"PATHEXT", L".COM;.EXE;.BAT;.CMD"))) endungen.push_back(e);
    for (auto& ordner : teile(lies(L"PATH", L""))) {
        for (auto& e : endungen) {
            fs::path kandidat = fs::path(ordner) / gesucht;
            kandidat += e;
            if (ist_datei(kandidat)) return kandidat;
        }
    }
    return std::nullopt;
}

bool starte_frei(const fs::path& programm, const std::vector<std::string>& argumente,
                 const std::optional<fs::path>& ordner) {
    PROCESS_INFORMATION pi{};
    if (!starte(programm, argumente, ordner, nullptr, nullptr, pi)) return false;
    // Closing these handles does not end the child; it only gives up our hold on it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

std::optional<Ausgang> fuehre_aus(const fs::path& programm, const std::vector<std::string>& argumente) {
    // The handles must be inheritable, or the handle list in starte would not accept them. The
    // read end stays ours and loses the mark again below.
    SECURITY_ATTRIBUTES erblich{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE lesen = nullptr, schreiben = nullptr;
    if (!CreatePipe(&lesen, &schreiben, &erblich, 0)) return std::nullopt;
    SetHandleInformation(lesen, HANDLE_FLAG_INHERIT, 0);
    // A child that reads its input gets the end of file at once instead of waiting.
    HANDLE nichts = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &erblich, OPEN_EXISTING, 0,
                                nullptr);
    PROCESS_INFORMATION pi{};
    bool gestartet = nichts != INVALID_HANDLE_VALUE && starte(programm, argumente, std::nullopt, nichts, schreiben, pi);
    // Our copy of the write end must go, or the read below never sees the end of the output.
    CloseHandle(schreiben);
    if (nichts != INVALID_HANDLE_VALUE) CloseHandle(nichts);
    if (!gestartet) {
        CloseHandle(lesen);
        return std::nullopt;
    }
    CloseHandle(pi.hThread);
    Ausgang aus;
    char puffer[4096];
    DWORD n = 0;
    while (ReadFile(lesen, puffer, sizeof puffer, &n, nullptr) && n > 0) aus.ausgabe.append(puffer, n);
    CloseHandle(lesen);
    // Waiting comes after reading: a child facing a full pipe would block while writing and never
    // end.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    aus.code = GetExitCodeProcess(pi.hProcess, &code) ? static_cast<int>(code) : -1;
    CloseHandle(pi.hProcess);
    return aus;
}

}
