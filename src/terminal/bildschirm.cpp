/*
 * Keeps the screen rows and the scrollback as two rings and reads both through one content
 * coordinate. Scrolling up can move rows from the screen into the scrollback and raises geschoben
 * for each, so a row keeps its coordinate while it changes rings. inhalt turns such a coordinate
 * back into a row, and sichtbar and text_zwischen build on it. neu has to run with at least one
 * row before the others, since zeile divides by the row count.
 */
#include "terminal/bildschirm.h"

#include <algorithm>
#include <cstring>

namespace terminal {

void utf8_anhaengen(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: the top four bits go into the lead byte, then six bits into
        // each following byte.
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void Bildschirm::neu(int z, int s, size_t rueckblick) {
    spalten = s;
    zeilen_zahl = z;
    zeilen.assign(static_cast<size_t>(z), Zeile{std::vector<Zelle>(static_cast<size_t>(s)), false});
    oben = 0;
    rueck.clear();
    rueck_max = rueckblick;
    rueck_start = rueck_anzahl = 0;
    // Content coordinates start again at 0 here, so those taken earlier no longer name the same
    // rows.
    geschoben = 0;
    versatz = 0;
}

void Bildschirm::leere_zeile(Zeile& z, const Zelle& leer) {
    size_t alt = z.zellen.size();
    // A row that comes back from the scrollback can be empty or have another width, so it is
    // resized before it is cleared.
    z.zellen.resize(static_cast<size_t>(spalten));
    if (leer == Zelle{}) {
        // Only cells below laenge are wiped. This relies on whoever writes a cell raising laenge
        // past it; otherwise old text would reappear in the recycled row.
        size_t n = std::min<size_t>(std::min<size_t>(z.laenge, alt), z.zellen.size());
        std::memset(static_cast<void*>(z.zellen.data()), 0, n * sizeof(Zelle));
        z.laenge = 0;
    } else {
        std::fill(z.zellen.begin(), z.zellen.end(), leer);
        z.laenge = static_cast<uint16_t>(spalten);
    }
    z.umgebrochen = false;
}

void Bildschirm::rolle_hoch(int top, int bottom, int n, const Zelle& leer, bool in_rueckblick) {
    int hoehe = bottom - top + 1;
    if (n <= 0 || hoehe <= 0) return;
    n = std::min(n, hoehe);
    bool ganz = top == 0 && bottom == zeilen_zahl - 1;
    for (int i = 0; i < n; ++i) {
        Zeile& weg = zeile(top);
        if (in_rueckblick && top == 0 && rueck_max > 0) {
            // The leaving row's storage moves into the ring; the ring's oldest row comes back.
            if (rueck.size() < rueck_max) {
                // While the ring still grows, rueck_start stays 0, so appending keeps the order
                // from oldest to newest. The swap leaves an empty row on the screen, which
                // leere_zeile below sizes again.
                rueck.emplace_back();
                std::swap(rueck.back(), weg);
                ++rueck_anzahl;
            } else {
                std::swap(rueck[rueck_start], weg);
                rueck_start = (rueck_start + 1) % rueck.size();
            }
            ++geschoben;
            // Raising versatz together with geschoben keeps a scrolled-back view on the same
            // content rows. Once versatz reaches the number of stored rows it stops, and the view
            // moves on with the oldest row.
            if (versatz > 0) versatz = std::min<int>(versatz + 1, static_cast<int>(rueck_anzahl));
        }
        if (ganz) {
            // After the step the former top row is the last one: with 24 rows and oben = 23, oben
            // wraps to 0 and storage row 23 becomes row 23 of the screen, ready to be cleared.
            oben = (oben + 1) % zeilen_zahl;
            leere_zeile(zeile(zeilen_zahl - 1), leer);
        } else {
            for (int r = top; r < bottom; ++r) std::swap(zeile(r), zeile(r + 1));
            leere_zeile(zeile(bottom), leer);
        }
    }
}

void Bildschirm::rolle_runter(int top, int bottom, int n, const Zelle& leer) {
    int hoehe = bottom - top + 1;
    if (n <= 0 || hoehe <= 0) return;
    n = std::min(n, hoehe);
    for (int i = 0; i < n; ++i) {
        if (top == 0 && bottom == zeilen_zahl - 1) {
            // Adding zeilen_zahl before subtracting 1 keeps the remainder from going negative at
            // oben = 0. The former bottom row becomes the top one and its text is lost, as nothing
            // enters the scrollback here.
            oben = (oben + zeilen_zahl - 1) % zeilen_zahl;
            leere_zeile(zeile(0), leer);
        } else {
            for (int r = bottom; r > top; --r) std::swap(zeile(r), zeile(r - 1));
            leere_zeile(zeile(top), leer);
        }
    }
}

void Bildschirm::groesse(int z, int s, int& cursor_zeile) {
    // Rows below the cursor go first; then the rows above it move into the scrollback.
    std::vector<Zeile> alt;
    alt.reserve(static_cast<size_t>(zeilen_zahl));
    for (int r = 0; r < zeilen_zahl; ++r) alt.push_back(std::move(zeile(r)));
    // Rows that must leave at the top so the cursor still fits: with the cursor in row 30 and 24
    // new rows, weg is 7, rows 0 to 6 leave and the cursor ends in row 23.
    int weg = std::max(0, cursor_zeile + 1 - z);
    zeilen_zahl = static_cast<int>(alt.size());
    for (int i = 0; i < weg; ++i) {
        if (rueck_max == 0) break;
        if (rueck.size() < rueck_max) {
            rueck.push_back(std::move(alt[static_cast<size_t>(i)]));
            ++rueck_anzahl;
        } else {
            rueck[rueck_start] = std::move(alt[static_cast<size_t>(i)]);
            rueck_start = (rueck_start + 1) % rueck.size();
        }
        ++geschoben;
    }
    cursor_zeile -= weg;
    zeilen.clear();
    zeilen.resize(static_cast<size_t>(z));
    spalten = s;
    zeilen_zahl = z;
    oben = 0;
    for (int r = 0; r < z; ++r) {
        size_t quelle = static_cast<size_t>(r + weg);
        if (quelle < alt.size()) zeilen[static_cast<size_t>(r)] = std::move(alt[quelle]);
        Zeile& zl = zeilen[static_cast<size_t>(r)];
        zl.zellen.resize(static_cast<size_t>(s));
        // laenge must not exceed the new width, as it bounds the written cells.
        zl.laenge = static_cast<uint16_t>(std::min<int>(zl.laenge, s));
        // A wide character cut in half at the new edge leaves a blank.
        if (s > 0 && (zl.zellen[static_cast<size_t>(s - 1)].attr & BREIT)) zl.zellen[static_cast<size_t>(s - 1)] = Zelle{};
    }
    versatz = std::min<int>(versatz, static_cast<int>(rueck_anzahl));
}

const Zeile* Bildschirm::inhalt(int64_t z) const {
    // With geschoben = 120 and 100 stored rows, 20 to 119 come from the scrollback and 120 onwards
    // from the screen. Anything older than 20 or past the last screen row yields nullptr.
    int64_t erste = static_cast<int64_t>(geschoben) - static_cast<int64_t>(rueck_anzahl);
    if (z < erste) return nullptr;
    if (z < static_cast<int64_t>(geschoben)) return &rueckzeile(static_cast<size_t>(z - erste));
    int64_t r = z - static_cast<int64_t>(geschoben);
    if (r >= zeilen_zahl) return nullptr;
    return &zeile(static_cast<int>(r));
}

const Zeile* Bildschirm::sichtbar(int r) const { return inhalt(inhalt_zeile(r)); }

std::string text_zwischen(const Bildschirm& b, int64_t z1, int s1, int64_t z2, int s2) {
    std::string aus;
    for (int64_t z = z1; z <= z2; ++z) {
        const Zeile* zl = b.inhalt(z);
        int von = z == z1 ? s1 : 0;
        int bis = z == z2 ? s2 : b.spalten;
        if (zl) {
            bis = std::min<int>(bis, static_cast<int>(zl->zellen.size()));
            // Finds the last written cell, so that gaps before it turn into blanks while the
            // unwritten rest of the row is dropped. Blanks that were really written at the end are
            // kept.
            int letzte = -1;
            for (int s = von; s < bis; ++s)
                if (zl->zellen[static_cast<size_t>(s)].zeichen != 0) letzte = s;
            for (int s = von; s <= letzte; ++s) {
                const Zelle& c = zl->zellen[static_cast<size_t>(s)];
                if (c.attr & BREIT_REST) continue;
                utf8_anhaengen(aus, c.zeichen ? c.zeichen : U' ');
            }
        }
        if (z < z2 && !(zl && zl->umgebrochen)) aus += '\n';
    }
    return aus;
}

}  // namespace terminal
