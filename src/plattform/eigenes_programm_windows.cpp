/*
 * Asks Windows for the running module's path, doubling the buffer until it fits.
 */
#include "plattform/eigenes_programm.h"

#include <windows.h>

#include <string>

namespace eigenes_programm {

std::optional<std::filesystem::path> pfad() {
    std::wstring p(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, p.data(), DWORD(p.size()));
        if (n == 0) return std::nullopt;
        // A truncated path returns the full buffer size, so 260 of 260 means another try with 520.
        if (n < p.size()) {
            p.resize(n);
            return std::filesystem::path(p);
        }
        if (p.size() > 32768) return std::nullopt;
        p.resize(p.size() * 2);
    }
}

}
