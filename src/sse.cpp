/*
 * Turns chunks of a byte stream into complete lines and then into named events. Zerleger::fuettere
 * hands each chunk to its Zeilenleser, which keeps an unfinished line between calls, and then
 * interprets the lines that were completed. Both carry state from call to call, so the chunks of
 * one stream must come in order and to the same object; once kaputt is set, further chunks yield
 * nothing.
 */
#include "sse.h"

#include <cstdint>

namespace sse {

namespace {

bool ist_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        size_t n;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        // i + n is the index of the sequence's last byte, so a sequence cut off by the end of the
        // line is refused before it is read.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            unsigned char f = s[i + k];
            if ((f & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (f & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

std::string_view ohne_rand(std::string_view s) {
    auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && leer(s.front())) s.remove_prefix(1);
    while (!s.empty() && leer(s.back())) s.remove_suffix(1);
    return s;
}

}

bool Zeilenleser::fuettere(std::string_view stueck, std::vector<std::string>& zeilen) {
    if (kaputt) return false;
    for (char c : stueck) {
        if (c == '\n' && nach_cr) {
            nach_cr = false;
            continue;
        }
        // The flag outlives the call: "a\r" followed by "\nb" gives the line "a" once and leaves
        // "b" pending.
        nach_cr = c == '\r';
        if (c == '\n' || c == '\r') {
            if (!ist_utf8(zeile)) {
                kaputt = true;
                return false;
            }
            zeilen.push_back(std::move(zeile));
            zeile.clear();
            continue;
        }
        zeile.push_back(c);
        // Checked after every byte, so a line without an end stops growing here.
        if (zeile.size() > MAX_ZEILE) {
            kaputt = true;
            return false;
        }
    }
    return true;
}

bool Zerleger::fuettere(std::string_view stueck, std::vector<Ereignis>& aus) {
    zeilen.clear();
    bool gut = leser.fuettere(stueck, zeilen);
    // Lines before a broken one still count: they were complete and valid.
    for (std::string_view zeile : zeilen) {
        if (zeile.starts_with("event:")) name = std::string(ohne_rand(zeile.substr(6)));
        else if (zeile.starts_with("data:")) aus.push_back({name, std::string(ohne_rand(zeile.substr(5)))});
    }
    return gut;
}

}
