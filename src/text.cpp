#include "text.h"

#include <unicode/casemap.h>
#include <unicode/utypes.h>

namespace text {

std::string klein(std::string_view utf8) {
    if (utf8.empty()) return {};
    // Lower-casing can grow a text ("İ" becomes "i̇"), so retry once with the size ICU asks for.
    std::string aus(utf8.size() + 8, '\0');
    for (int versuch = 0; versuch < 2; ++versuch) {
        UErrorCode fehler = U_ZERO_ERROR;
        // Root locale: the result must not depend on the machine's language (Turkish "I").
        int32_t laenge = icu::CaseMap::utf8ToLower("", 0, utf8.data(), static_cast<int32_t>(utf8.size()),
                                                   aus.data(), static_cast<int32_t>(aus.size()), nullptr,
                                                   fehler);
        if (fehler == U_BUFFER_OVERFLOW_ERROR) {
            aus.assign(static_cast<size_t>(laenge), '\0');
            continue;
        }
        if (U_FAILURE(fehler)) break;
        aus.resize(static_cast<size_t>(laenge));
        return aus;
    }
    return std::string(utf8);
}

bool enthaelt_ohne_gross(std::string_view heuhaufen, std::string_view nadel) {
    if (nadel.empty()) return true;
    return klein(heuhaufen).find(klein(nadel)) != std::string::npos;
}

}

namespace text {

std::string_view getrimmt(std::string_view t) {
    constexpr std::string_view LEER = " \t\n\r\f\v";
    auto a = t.find_first_not_of(LEER);
    if (a == std::string_view::npos) return {};
    return t.substr(a, t.find_last_not_of(LEER) - a + 1);
}

}
