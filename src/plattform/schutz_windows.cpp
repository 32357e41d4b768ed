#include "plattform/schutz.h"

// Windows' data protection binds the blob to the current user's logon key (no description, no
// extra entropy, no prompt, flags 0), so a copied file is useless for another account or PC.

#include <windows.h>
#include <wincrypt.h>

namespace schutz {

namespace {

std::optional<std::string> uebernimm(BOOL gut, DATA_BLOB& aus) {
    if (!gut) return std::nullopt;
    std::string ergebnis(reinterpret_cast<const char*>(aus.pbData), aus.cbData);
    SecureZeroMemory(aus.pbData, aus.cbData);
    LocalFree(aus.pbData);
    return ergebnis;
}

DATA_BLOB blob_aus(std::string_view daten) {
    DATA_BLOB b{};
    b.cbData = static_cast<DWORD>(daten.size());
    b.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(daten.data()));
    return b;
}

}

std::optional<std::string> schuetze(std::string_view klar) {
    DATA_BLOB ein = blob_aus(klar), aus{};
    return uebernimm(CryptProtectData(&ein, nullptr, nullptr, nullptr, nullptr, 0, &aus), aus);
}

std::optional<std::string> entschuetze(std::string_view blob) {
    DATA_BLOB ein = blob_aus(blob), aus{};
    return uebernimm(CryptUnprotectData(&ein, nullptr, nullptr, nullptr, nullptr, 0, &aus), aus);
}

}
