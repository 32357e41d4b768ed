#pragma once
// Long lists whose rows differ in height: only the rows in sight are laid out and drawn, the
// rest are stepped over by a table of heights. A row's height is measured whenever it is drawn
// and kept under the row's key, so a new version of the list (a reload: new records, mostly the
// same content) starts from the heights it had; a row never drawn counts with its estimate.
// UI thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace seiten::zeilen {

struct Hoehen {
    uint64_t version = 0;
    bool gesetzt = false;
    std::vector<uint64_t> schluessel;     // per row of the version in force
    std::vector<float> hoehe;             // per row: measured, or the estimate
    std::vector<bool> gemessen;
    std::vector<float> bis;               // bis[i]: the heights of rows 0 … i-1 added up
    bool summe_veraltet = true;
};

struct Zeilen {
    size_t anzahl = 0;
    // Asked once per version and row (see `schluessel`); without it a new version starts from
    // the estimates, for lists whose estimates are right but for a row or two.
    std::function<uint64_t(size_t)> schluessel;
    std::function<float(size_t)> schaetzung;        // asked once per version for rows not yet measured
    std::function<void(size_t)> zeile;              // draws row i
};

// A row's key from the texts that name it (a hash: two rows that share one share a height guess).
uint64_t schluessel(std::initializer_list<std::string_view> teile);

// Sets the table up for `version` of a list: heights of rows whose key is still there are kept.
void richte_ein(Hoehen& h, uint64_t version, const Zeilen& z);

// Row range [von, bis) of the rows that meet the band [oben, unten), measured from the list's top.
std::pair<size_t, size_t> im_band(Hoehen& h, float oben, float unten);

// Draws the list at the cursor: the rows in sight, and the space of the others.
void zeige(Hoehen& h, uint64_t version, const Zeilen& z);

}
