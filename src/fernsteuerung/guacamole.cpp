#include "fernsteuerung/guacamole.h"

#include <cstdio>
#include <limits>
#include <optional>

namespace guacamole {

uint64_t zaehle_zeichen(std::string_view text) {
    uint64_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string baue_anweisung(const std::vector<std::string>& teile) {
    std::string aus;
    for (size_t i = 0; i < teile.size(); ++i) {
        if (i) aus += ',';
        aus += std::to_string(zaehle_zeichen(teile[i]));
        aus += '.';
        aus += teile[i];
    }
    aus += ';';
    return aus;
}

int32_t lies_zahl(std::string_view t) {
    bool negativ = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negativ = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return 0;
    // Accumulate as a negative number so that -2^63 fits.
    int64_t wert = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return 0;
        int d = c - '0';
        if (wert < (std::numeric_limits<int64_t>::min() + d) / 10) return 0;
        wert = wert * 10 - d;
    }
    if (!negativ) {
        if (wert == std::numeric_limits<int64_t>::min()) return 0;
        wert = -wert;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wert)));
}

namespace {

std::string zeichen_literal(std::string_view c) {
    if (c == "'") return "'\\''";
    if (c == "\\") return "'\\\\'";
    if (c == "\n") return "'\\n'";
    if (c == "\r") return "'\\r'";
    if (c == "\t") return "'\\t'";
    if (c == std::string_view("\0", 1)) return "'\\0'";
    if (c.size() == 1 && (static_cast<unsigned char>(c[0]) < 0x20 || c[0] == 0x7f)) {
        char b[16];
        std::snprintf(b, sizeof b, "'\\u{%x}'", static_cast<unsigned>(static_cast<unsigned char>(c[0])));
        return b;
    }
#pragma GCC diagnostic push  // "text" + std::string: a known false positive of GCC 12's -Wrestrict
#pragma GCC diagnostic ignored "-Wrestrict"
    return "'" + std::string(c) + "'";
#pragma GCC diagnostic pop
}


}  // namespace

std::variant<std::vector<Anweisung>, std::string> Leser::fuettere(std::string_view stueck) {
    puffer.append(stueck);
    // Error positions count from where this call's buffer begins: the open instruction.
    const uint64_t basis = zeichen_anfang;
    std::vector<Anweisung> fertig;
    const size_t n = puffer.size();
    auto fehler = [&](std::string text) -> std::variant<std::vector<Anweisung>, std::string> { return text; };
    while (pos < n) {
        if (phase == Phase::Laenge) {
            char c = puffer[pos];
            if (c >= '0' && c <= '9') {
                uint64_t d = static_cast<uint64_t>(c - '0');
                if (laenge > (std::numeric_limits<uint64_t>::max() - d) / 10) return fehler("Länge zu groß");
                laenge = laenge * 10 + d;
                ++ziffern, ++pos, ++zeichen;
                continue;
            }
            if (c != '.' || ziffern == 0) return fehler("Ungültige Anweisung bei Zeichen " + std::to_string(zeichen - basis));
            ++pos, ++zeichen;
            phase = Phase::Wert;
            gelesen = 0;
            wert_anfang = pos;
            continue;
        }
        if (phase == Phase::Wert) {
            // A character is a byte that is no continuation byte plus the continuation bytes after
            // it, as `zaehle_zeichen` counts. It is taken only once the next one has begun, so a
            // frame that ends inside it cannot cut it.
            while (gelesen < laenge && pos < n) {
                size_t ende = pos + 1;
                while (ende < n && (static_cast<unsigned char>(puffer[ende]) & 0xC0) == 0x80) ++ende;
                if (ende >= n) break;
                pos = ende;
                ++gelesen;
            }
            // The value and the character after it must both have arrived.
            if (gelesen < laenge || pos >= n) break;
            zeichen += laenge;
            teile.emplace_back(puffer.substr(wert_anfang, pos - wert_anfang));
            phase = Phase::Trenner;
            continue;
        }
        char t = puffer[pos];
        if (t == ',') {
            ++pos, ++zeichen;
            phase = Phase::Laenge;
            laenge = ziffern = 0;
            continue;
        }
        if (t == ';') {
            ++pos, ++zeichen;
            fertig.push_back(std::move(teile));
            teile.clear();
            phase = Phase::Laenge;
            laenge = ziffern = 0;
            anfang = pos;
            zeichen_anfang = zeichen;
            continue;
        }
        size_t l = 1;
        while (pos + l < n && (static_cast<unsigned char>(puffer[pos + l]) & 0xC0) == 0x80) ++l;
        return fehler("Trennzeichen erwartet, gefunden: " + zeichen_literal(std::string_view(puffer).substr(pos, l)));
    }
    // Drop consumed bytes once they outweigh the rest, so compaction stays linear overall.
    if (anfang > 0 && anfang * 2 >= puffer.size()) {
        puffer.erase(0, anfang);
        pos -= anfang;
        wert_anfang = wert_anfang >= anfang ? wert_anfang - anfang : 0;
        anfang = 0;
    }
    if (puffer.size() - anfang > hoechstens) return fehler("Anweisung zu lang");
    return fertig;
}

std::variant<std::vector<Anweisung>, std::string> lies_anweisungen(std::string& puffer) {
    Leser l;
    l.puffer = puffer;
    auto r = l.fuettere({});
    if (std::holds_alternative<std::string>(r)) return r;
    // The unfinished instruction stays whole, from its first character.
    puffer = l.puffer.substr(l.anfang);
    return r;
}

}  // namespace guacamole
