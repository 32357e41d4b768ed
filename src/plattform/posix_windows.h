#pragma once
// Force-included into every C++ file of the Windows build: the handful of POSIX calls that the
// shared code uses, mapped onto the C runtime. Paths are wide on Windows (path::c_str() is
// wchar_t), and files always open in binary mode, so no byte is ever translated.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <string>
#include <sys/stat.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif

inline int open(const wchar_t* pfad, int flags, int modus = 0) {
    return _wopen(pfad, flags | _O_BINARY, modus & (_S_IREAD | _S_IWRITE) ? modus : _S_IREAD | _S_IWRITE);
}
inline int chmod(const wchar_t* pfad, int modus) { return _wchmod(pfad, modus & _S_IWRITE ? _S_IREAD | _S_IWRITE : _S_IREAD); }
inline int unlink(const wchar_t* pfad) { return _wunlink(pfad); }
inline int fsync(int fd) { return _commit(fd); }
inline std::time_t timegm(std::tm* t) { return _mkgmtime(t); }

#include "utf16.h"  // beside this file: it is force-included where src/ is no include path

extern "C" __declspec(dllimport) int __stdcall SetEnvironmentVariableW(const wchar_t*, const wchar_t*);

// The names and values are UTF-8, as everywhere in the program. Changes go to the process
// environment, which the program reads through the Windows API, and to the C runtime's copy.
inline int setenv(const char* name, const char* wert, int ueberschreiben) {
    if (!ueberschreiben && std::getenv(name)) return 0;
    std::wstring n = utf16::aus_utf8(name), w = utf16::aus_utf8(wert);
    SetEnvironmentVariableW(n.c_str(), w.c_str());
    return _wputenv_s(n.c_str(), w.c_str());
}
inline int unsetenv(const char* name) {
    std::wstring n = utf16::aus_utf8(name);
    SetEnvironmentVariableW(n.c_str(), nullptr);
    return _wputenv_s(n.c_str(), L"");
}

inline char* mkdtemp(char* muster) {
    size_t n = std::strlen(muster);
    if (n < 6) return nullptr;
    static unsigned zaehler = 0;
    static const char zeichen[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int versuch = 0; versuch < 100; ++versuch) {
        unsigned x = static_cast<unsigned>(std::time(nullptr)) * 2654435761u ^ _getpid() * 40503u ^ ++zaehler * 97u;
        for (size_t i = n - 6; i < n; ++i, x /= 36) muster[i] = zeichen[x % 36];
        if (_mkdir(muster) == 0) return muster;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// Windows has no POSIX file modes that deny the owner a write, so code that relies on them
// takes the same path as for root.
inline int geteuid() { return 0; }
