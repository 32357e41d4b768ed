/*
 * Provides stateless UTF-8 helpers for case-insensitive search, trimming, repairing invalid bytes
 * and converting paths. They work independently of each other, except that enthaelt_ohne_gross
 * searches in the results of klein. getrimmt returns a view into its argument, so that text must
 * outlive the result.
 */
#include "text.h"

#include <algorithm>

#include <unicode/casemap.h>
#include <unicode/utypes.h>

namespace text {

std::string klein(std::string_view utf8) {
    if (utf8.empty()) return {};
    // Plain ASCII, most names and searches: the root locale lower-cases only A-Z there.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string aus(utf8);
        for (char& c : aus)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return aus;
    }
    // Lower-casing can grow a text ("İ" becomes "i̇"), so retry once with the size ICU asks for.
    std::string aus(utf8.size() + 8, '\0');
    for (int versuch = 0; versuch < 2; ++versuch) {
        UErrorCode fehler = U_ZERO_ERROR;
        // Root locale: the result must not depend on the machine's language (Turkish "I").
        int32_t laenge = icu::CaseMap::utf8ToLower("", 0, utf8.data(), static_cast<int32_t>(utf8.size()),
                                                   aus.data(), static_cast<int32_t>(aus.size()), nullptr,
                                                   fehler);
        if (fehler == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU still reports the full length needed, so the second pass has room.
            aus.assign(static_cast<size_t>(laenge), '\0');
            continue;
        }
        if (U_FAILURE(fehler)) break;
        // Cuts the unused rest of the buffer: "ÄB" has 3 bytes, gets a buffer of 11 and ends at 3
        // again.
        aus.resize(static_cast<size_t>(laenge));
        return aus;
    }
    // After any other ICU error the text comes back in its original case rather than empty.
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
    // For " ab " a is 1 and the last hit is 2, giving 2 characters. The second search cannot fail,
    // since a non-blank was found.
    return t.substr(a, t.find_last_not_of(LEER) - a + 1);
}

}

namespace text {

std::string ersetze_ungueltiges(std::string_view roh) {
    std::string aus;
    aus.reserve(roh.size());
    size_t i = 0;
    while (i < roh.size()) {
        auto c = static_cast<unsigned char>(roh[i]);
        // The lead byte decides the length; 0 marks a stray continuation byte or a byte that can
        // start no sequence.
        size_t laenge = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool gut = laenge > 0 && i + laenge <= roh.size();
        for (size_t k = 1; gut && k < laenge; ++k) gut = (static_cast<unsigned char>(roh[i + k]) & 0xC0) == 0x80;
        if (gut && laenge > 1) {
            // Overlong forms, surrogates and values above U+10FFFF are not UTF-8 either.
            uint32_t cp = c & (0x7F >> laenge);
            // E2 82 AC starts as 0x2, becomes 0x82 and then 0x20AC.
            for (size_t k = 1; k < laenge; ++k) cp = (cp << 6) | (static_cast<unsigned char>(roh[i + k]) & 0x3F);
            static constexpr uint32_t MIN[] = {0, 0, 0x80, 0x800, 0x10000};
            gut = cp >= MIN[laenge] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (gut) {
            aus.append(roh.substr(i, laenge));
            i += laenge;
        } else {
            aus += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a valid character after a broken lead byte survives: E2
            // 41 becomes U+FFFD and "A".
            ++i;
        }
    }
    return aus;
}

}

namespace text {

std::string pfad_text(const std::filesystem::path& p) {
    // In C++20 this is a char8_t string, hence the copy into a plain one.
    auto u = p.u8string();
    return std::string(u.begin(), u.end());
}

}
