/*
 * Starts child processes with CreateProcessW, either waited for or left to run by themselves. Both
 * ways prepare inheritable handles and pass them to erzeuge, which builds the command line, the
 * environment block and the list of handles to inherit. fuehre_aus starts the child suspended,
 * puts it into a job and resumes it, then collects output on the calling thread while a second
 * thread writes the input. starte_frei closes its process handles at once and does not wait.
 * Handles sit in Griff values, so an early return closes them, and strings are converted between
 * UTF-8 and UTF-16 at this border.
 */
#include "plattform/prozess.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <thread>

#include "plattform/utf16.h"

namespace fs = std::filesystem;

namespace prozess {

namespace {

std::wstring breit(const std::string& utf8) { return utf16::aus_utf8(utf8); }

// The system allocates the text, so it is released with LocalFree. Its closing line break and full
// stop are cut off so that it fits into a longer message; a code without a text gives, for
// example, "Fehler 12345".
std::string systemfehler(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n && text ? std::wstring(text, n) : L"Fehler " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
    return utf16::nach_utf8(w);
}

// Sole owner of one handle. Null and INVALID_HANDLE_VALUE both count as none, since the system
// calls differ in which of them reports failure.
struct Griff {
    HANDLE h = nullptr;
    Griff() = default;
    Griff(const Griff&) = delete;
    Griff& operator=(const Griff&) = delete;
    ~Griff() { schliesse(); }
    void schliesse() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = nullptr;
    }
};

// One argument as CommandLineToArgvW and the C runtime read it back: quoted, with backslashes
// before a quote (and before the closing quote) doubled, so the program sees exactly this text.
void haenge_an(std::wstring& zeile, const std::wstring& arg) {
    if (!zeile.empty()) zeile += L' ';
    zeile += L'"';
    // Counts the backslashes seen but not yet written, since what follows them decides how many
    // are needed.
    size_t striche = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++striche;
            continue;
        }
        if (c == L'"') {
            // Doubled, plus one that escapes the quote: a\"b holds one backslash before the quote
            // and is written with three.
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

std::wstring kommandozeile(const Befehl& b) {
    std::wstring zeile;
    // By convention the first argument is the program itself, so the child's own arguments start
    // at index 1.
    haenge_an(zeile, b.programm.wstring());
    for (const auto& a : b.argumente) haenge_an(zeile, breit(a));
    return zeile;
}

// Windows treats variable names as equal whatever their case, so a change of "Path" must also
// replace "PATH".
bool gleicher_name(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(x) == std::towupper(y);
           });
}

// The environment block with the changes applied; empty when nothing changes (the child
// inherits the program's own).
std::wstring umgebungsblock(const Befehl& b) {
    if (b.umgebung.empty()) return {};
    std::vector<std::wstring> eintraege;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block is a row of null-terminated strings, and an empty string ends it.
        for (const wchar_t* e = block; *e; e += wcslen(e) + 1) eintraege.emplace_back(e);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& u : b.umgebung) {
        std::wstring name = breit(u.name);
        std::erase_if(eintraege, [&](const std::wstring& e) {
            // Entries such as "=C:=C:\" start with "=": their name goes to the second "=".
            size_t gleich = e.find(L'=', 1);
            return gleich != std::wstring::npos && gleicher_name(std::wstring_view(e).substr(0, gleich), name);
        });
        if (u.wert) eintraege.push_back(name + L"=" + breit(*u.wert));
    }
    // Windows expects the block sorted by name, case-insensitively.
    std::stable_sort(eintraege.begin(), eintraege.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    std::wstring block;
    for (const auto& e : eintraege) block += e + L'\0';
    // The second null in a row ends the block. It also keeps the text from being empty, which
    // erzeuge would take to mean that nothing changed.
    block += L'\0';
    return block;
}

// The handle is inheritable because the child writes to it directly. Failure leaves null in the
// Griff.
std::optional<std::string> oeffne_protokoll(const fs::path& pfad, Griff& g) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    g.h = CreateFileW(pfad.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g.h == INVALID_HANDLE_VALUE) {
        g.h = nullptr;
        return systemfehler(GetLastError());
    }
    return std::nullopt;
}

// Both ends are created inheritable, then the end that stays in this program loses the flag. A
// child holding a copy of the writing end of its own input would never see that input end.
std::optional<std::string> rohr(Griff& lesen, Griff& schreiben, bool kind_liest) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!CreatePipe(&lesen.h, &schreiben.h, &sa, 0)) return systemfehler(GetLastError());
    SetHandleInformation(kind_liest ? schreiben.h : lesen.h, HANDLE_FLAG_INHERIT, 0);
    return std::nullopt;
}

// Gives null when the device cannot be opened; erzeuge then leaves it out of the list of inherited
// handles.
HANDLE nulgeraet(Griff& g, bool schreiben) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    g.h = CreateFileW(L"NUL", schreiben ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                      OPEN_EXISTING, 0, nullptr);
    if (g.h == INVALID_HANDLE_VALUE) g.h = nullptr;
    return g.h;
}

// Starts the child with exactly the given handles inherited, so that a child started at the same
// time by another thread never holds this one's pipes open.
std::optional<std::string> erzeuge(const Befehl& b, HANDLE ein, HANDLE aus, HANDLE err, DWORD flags, PROCESS_INFORMATION& pi) {
    std::wstring zeile = kommandozeile(b);
    std::wstring block = umgebungsblock(b);
    std::wstring ort = b.ordner ? b.ordner->wstring() : std::wstring{};
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    std::vector<HANDLE> erben;
    for (HANDLE h : {ein, aus, err})
        if (h && std::find(erben.begin(), erben.end(), h) == erben.end()) erben.push_back(h);
    std::vector<char> liste;
    bool mit_liste = !erben.empty();
    if (mit_liste) {
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = ein;
        si.StartupInfo.hStdOutput = aus;
        si.StartupInfo.hStdError = err;
        SIZE_T groesse = 0;
        // This first call is meant to fail: it only reports how many bytes the list needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &groesse);
        liste.resize(groesse);
        si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(liste.data());
        if (!InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &groesse) ||
            !UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, erben.data(),
                                       erben.size() * sizeof(HANDLE), nullptr, nullptr))
            return systemfehler(GetLastError());
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    if (b.ohne_konsole) flags |= CREATE_NO_WINDOW;
    if (!block.empty()) flags |= CREATE_UNICODE_ENVIRONMENT;
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    // Inheritance is switched on only together with the list; alone it would pass on every
    // inheritable handle of this program.
    BOOL ok = CreateProcessW(b.programm.c_str(), zeile.data(), nullptr, nullptr, mit_liste, flags,
                             block.empty() ? nullptr : block.data(), b.ordner ? ort.c_str() : nullptr,
                             &si.StartupInfo, &pi);
    // Saved before the clean-up below, which could overwrite the last error.
    DWORD fehler = GetLastError();
    if (mit_liste) DeleteProcThreadAttributeList(si.lpAttributeList);
    if (!ok) return systemfehler(fehler);
    return std::nullopt;
}

// What the pipe holds now, without waiting for more; a broken pipe is closed.
void lies_verfuegbar(Griff& g, std::string& ziel) {
    char puffer[16384];
    while (g.h) {
        // ReadFile on an empty pipe would block, so the number of waiting bytes is asked first and
        // no more than that is read.
        DWORD da = 0;
        if (!PeekNamedPipe(g.h, nullptr, 0, nullptr, &da, nullptr)) {
            g.schliesse();
            return;
        }
        if (da == 0) return;
        DWORD n = 0;
        if (!ReadFile(g.h, puffer, std::min<DWORD>(da, sizeof puffer), &n, nullptr) || n == 0) {
            g.schliesse();
            return;
        }
        ziel.append(puffer, n);
    }
}

}

std::optional<fs::path> finde_im_pfad(const std::string& name) {
    if (name.empty()) return std::nullopt;
    std::wstring w = breit(name);
    wchar_t puffer[MAX_PATH * 4];
    DWORD n = SearchPathW(nullptr, w.c_str(), L".exe", DWORD(std::size(puffer)), puffer, nullptr);
    // On success n is the length without the closing null; when the buffer is too small it is the
    // size needed, and the result counts as not found. The extension is added only to names
    // without one: "wt" is looked up as "wt.exe", "code.cmd" as it stands.
    if (n == 0 || n >= std::size(puffer)) return std::nullopt;
    return fs::path(puffer);
}

std::variant<Ausgang, std::string> fuehre_aus(const Befehl& b, std::optional<Dauer> zeitlimit) {
    Griff protokoll, aus_lesen, aus_schreiben, err_lesen, err_schreiben, ein_lesen, ein_schreiben, nul;
    if (b.protokoll) {
        if (auto f = oeffne_protokoll(*b.protokoll, protokoll)) return *f;
    } else {
        if (auto f = rohr(aus_lesen, aus_schreiben, false)) return *f;
        if (auto f = rohr(err_lesen, err_schreiben, false)) return *f;
    }
    HANDLE ein = nullptr;
    if (b.eingabe) {
        if (auto f = rohr(ein_lesen, ein_schreiben, true)) return *f;
        ein = ein_lesen.h;
    } else {
        ein = nulgeraet(nul, false);
    }
    HANDLE aus = b.protokoll ? protokoll.h : aus_schreiben.h;
    HANDLE err = b.protokoll ? protokoll.h : err_schreiben.h;
    PROCESS_INFORMATION pi{};
    // A job object ends whatever the child started when it has to be ended after its time-out.
    Griff job;
    job.h = CreateJobObjectW(nullptr, nullptr);
    // Started suspended, so that the child cannot start anything of its own before it belongs to
    // the job.
    if (auto f = erzeuge(b, ein, aus, err, CREATE_SUSPENDED, pi)) return *f;
    Griff prozess_griff, faden;
    prozess_griff.h = pi.hProcess;
    faden.h = pi.hThread;
    if (job.h) AssignProcessToJobObject(job.h, pi.hProcess);
    ResumeThread(pi.hThread);
    // The child holds its own copies. With the writing ends still open here, a pipe would never
    // count as broken once the child has gone.
    protokoll.schliesse();
    aus_schreiben.schliesse();
    err_schreiben.schliesse();
    ein_lesen.schliesse();
    nul.schliesse();

    Ausgang ergebnis;
    std::optional<std::string> schreibfehler;
    // Written on a thread of its own, so that a child that reads slowly cannot stop the reading
    // of its output or the time limit.
    std::thread schreiber;
    if (b.eingabe)
        schreiber = std::thread([&] {
            std::string_view rest = *b.eingabe;
            while (!rest.empty()) {
                DWORD n = 0;
                // One call offers at most 1 MiB and n tells how much was taken, so 2.5 MiB need at
                // least three rounds.
                if (!WriteFile(ein_schreiben.h, rest.data(), DWORD(std::min<size_t>(rest.size(), 1 << 20)), &n, nullptr)) {
                    DWORD e = GetLastError();
                    // The child closed its input; what that means shows in its exit status.
                    if (e != ERROR_BROKEN_PIPE && e != ERROR_NO_DATA) schreibfehler = systemfehler(e);
                    break;
                }
                rest.remove_prefix(n);
            }
            // Closing the writing end tells the child that its input is complete.
            ein_schreiben.schliesse();
        });
    // The thread uses local variables of this function by reference, and destroying a joinable
    // std::thread ends the program, so each return after its start joins it first.
    auto ende_schreiber = [&] {
        if (schreiber.joinable()) schreiber.join();
    };
    // Output is read as it comes, in short rounds, and only until the child ends: something it
    // started (a bridge started by a batch file) may hold the pipes open for much longer.
    auto frist = std::chrono::steady_clock::now() + zeitlimit.value_or(Dauer::zero());
    bool fertig = false;
    while (!fertig) {
        // The state is taken before the pipes are read, so the round that finds the child ended
        // still collects what it wrote last.
        fertig = WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0;
        lies_verfuegbar(aus_lesen, ergebnis.ausgabe);
        lies_verfuegbar(err_lesen, ergebnis.fehlerausgabe);
        if (!fertig && zeitlimit && std::chrono::steady_clock::now() >= frist) {
            if (job.h) TerminateJobObject(job.h, 1);
            // Covers the case that there is no job or the child could not be put into it. Both
            // calls only begin the ending, hence the bounded wait that follows.
            TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, 5000);
            ende_schreiber();
            return zeitueberschreitung(b.programm);
        }
    }
    // schreibfehler is set on the writing thread, so it may be read only after the join.
    ende_schreiber();
    DWORD code = 0;
    ergebnis.code = GetExitCodeProcess(pi.hProcess, &code) ? int(code) : -1;
    if (schreibfehler) return *schreibfehler;
    return ergebnis;
}

std::optional<std::string> starte_frei(const Befehl& b) {
    Griff protokoll, ein_lesen, ein_schreiben, nul;
    HANDLE ein = nullptr, aus = nullptr, err = nullptr;
    if (b.protokoll) {
        if (auto f = oeffne_protokoll(*b.protokoll, protokoll)) return *f;
        aus = err = protokoll.h;
    }
    if (b.eingabe) {
        if (auto f = rohr(ein_lesen, ein_schreiben, true)) return *f;
        DWORD n = 0;
        // The pipe holds these bytes until the child reads them; it is closed at once.
        if (b.eingabe->size() > 4096) return systemfehler(ERROR_INSUFFICIENT_BUFFER);
        if (!b.eingabe->empty() && !WriteFile(ein_schreiben.h, b.eingabe->data(), DWORD(b.eingabe->size()), &n, nullptr))
            return systemfehler(GetLastError());
        ein_schreiben.schliesse();
        ein = ein_lesen.h;
    } else if (b.protokoll) {
        ein = nulgeraet(nul, false);
    }
    PROCESS_INFORMATION pi{};
    if (auto f = erzeuge(b, ein, aus, err, 0, pi)) return *f;
    // Closing the handles does not end the child. It only gives up this program's hold on it, so
    // the system can free the process once it has ended, without a waiting thread.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return std::nullopt;
}

}
