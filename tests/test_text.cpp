#include "text.h"

#include <gtest/gtest.h>

TEST(Text, KleinCoversAllOfUnicode) {
    struct Fall {
        const char* ein;
        const char* aus;
    };
    const Fall faelle[] = {
        {"", ""},
        {"Terminal", "terminal"},
        // Plain ASCII around A-Z: only the letters change.
        {"@AZ[`az{ 09~\x7f", "@az[`az{ 09~\x7f"},
        {"ASCII then Ä", "ascii then ä"},
        {"ÄÖÜ Straße", "äöü straße"},
        {"ŁÓDŹ ŻÓŁW ŚĆĘĄŃ", "łódź żółw śćęąń"},
        // Final sigma takes its own form at the end of a word.
        {"ΣΑΣ ΟΔΟΣ", "σας οδος"},
        {"МОСКВА", "москва"},
        // Dotted capital I keeps its dot as a combining mark in the root locale.
        {"İ", "i\xCC\x87"},
        {"Ǆ", "ǆ"},
        // Bytes that are no UTF-8 survive instead of cutting the text.
        {"AB\xFF" "CD", "ab\xFF" "cd"},
    };
    for (const auto& f : faelle) EXPECT_EQ(text::klein(f.ein), f.aus) << f.ein;
}

TEST(Text, EnthaeltOhneGross) {
    struct Fall {
        const char* heuhaufen;
        const char* nadel;
        bool erwartet;
    };
    const Fall faelle[] = {
        {"Terminal, Remote-Desktop & Co. sperren", "REMOTE", true},
        {"Übersicht", "üBER", true},
        {"ŻÓŁTY", "żół", true},
        {"Projekte", "", true},
        {"", "x", false},
        {"Projekte", "projekt e", false},
        {"Dateien", "datein", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(text::enthaelt_ohne_gross(f.heuhaufen, f.nadel), f.erwartet) << f.heuhaufen << " / " << f.nadel;
}
