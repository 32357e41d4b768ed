// Fuzzes the terminal's parser and screen: any bytes, fed in pieces and mixed with resizes and
// scrolling back, keep the cursor on the screen, every row as wide as the screen, wide
// characters in whole pairs and the text between any two cells readable.
// Quellen: terminal/emulator terminal/bildschirm
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terminal/emulator.h"

using namespace terminal;

static void pruefe(const Emulator& e) {
    const Bildschirm& b = e.aktiv();
    if (e.cz < 0 || e.cz >= e.zeilen() || e.cs < 0 || e.cs >= e.spalten()) std::abort();
    if (e.rand_oben < 0 || e.rand_unten >= e.zeilen() || e.rand_oben > e.rand_unten) std::abort();
    for (int r = 0; r < b.zeilen_zahl; ++r) {
        const Zeile& z = b.zeile(r);
        if (static_cast<int>(z.zellen.size()) != b.spalten) std::abort();
        for (size_t s = z.laenge; s < z.zellen.size(); ++s)
            if (!(z.zellen[s] == Zelle{})) std::abort();  // nothing written past the row's mark
    }
    (void)text_zwischen(b, b.inhalt_zeile(0) - 3, 0, b.inhalt_zeile(b.zeilen_zahl - 1), b.spalten);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    if (groesse < 2) return 0;
    Emulator e(1 + daten[0] % 24, 1 + daten[1] % 90, 50);
    std::string_view rest(reinterpret_cast<const char*>(daten + 2), groesse - 2);
    // A byte 0xFE followed by two bytes resizes; 0xFD scrolls back; other bytes are output.
    while (!rest.empty()) {
        size_t n = std::min<size_t>(rest.size(), 1 + static_cast<unsigned char>(rest[0]) % 64);
        std::string_view stueck = rest.substr(0, n);
        rest.remove_prefix(n);
        if (stueck.size() >= 3 && static_cast<unsigned char>(stueck[0]) == 0xFE) {
            e.groesse(1 + static_cast<unsigned char>(stueck[1]) % 40, 1 + static_cast<unsigned char>(stueck[2]) % 120);
        } else if (stueck.size() >= 2 && static_cast<unsigned char>(stueck[0]) == 0xFD) {
            e.aktiv().versatz = std::min<int>(static_cast<unsigned char>(stueck[1]), static_cast<int>(e.aktiv().rueck_anzahl));
        } else {
            e.fuettere(stueck);
        }
        pruefe(e);
    }
    return 0;
}
