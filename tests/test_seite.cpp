// The page table's switches: which pages the page bar, the palette and the shortcuts offer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "seite.h"

using nlohmann::json;

namespace {
// Checks which pages stay on offer for a given "module" JSON and how page numbers outside the
// table are handled. Pages are numbered from 1 to Seite::ANZAHL, and expectations are written as
// the pages that are missing, so the helper builds the full ascending list without them. The
// vectors are compared element by element, so Seite::sichtbare has to return ascending order too.
std::vector<uint64_t> alle_ausser(std::initializer_list<uint64_t> weg) {
    std::vector<uint64_t> v;
    for (uint64_t n = 1; n <= Seite::ANZAHL; ++n)
        if (std::find(weg.begin(), weg.end(), n) == weg.end()) v.push_back(n);
    return v;
}
}

TEST(Seite, Schalter) {
    struct Fall {
        const char* name;
        json module;
        std::vector<uint64_t> sichtbar;
    };
    // Only a boolean false under a page's exact key hides it; null, non-objects, other value types
    // and unknown keys leave the full list. A nested pair such as {{"rdp", false}} becomes a JSON
    // object, not an array.
    const Fall faelle[] = {
        {"null vor dem ersten Laden", nullptr, alle_ausser({})},
        {"leeres Objekt", json::object(), alle_ausser({})},
        {"kein Objekt", json::array({false}), alle_ausser({})},
        {"Text statt Objekt", "terminal", alle_ausser({})},
        {"Zwischenablage über ihren Schlüssel", {{"zwischenablage", false}}, alle_ausser({10})},
        {"die Route \"ablage\" ist kein Schlüssel", {{"ablage", false}}, alle_ausser({})},
        {"rdp aus", {{"rdp", false}}, alle_ausser({12})},
        {"rdp als Text blendet nichts aus", {{"rdp", "false"}}, alle_ausser({})},
        {"rdp als Zahl blendet nichts aus", {{"rdp", 0}}, alle_ausser({})},
        {"leerer Schlüssel ist die Übersicht", {{"", false}}, alle_ausser({1})},
        {"true zeigt", {{"terminal", true}, {"chats", false}}, alle_ausser({14})},
        {"Groß geschrieben passt nicht", {{"Terminal", false}}, alle_ausser({})},
        {"mehrere aus", {{"terminal", false}, {"statistik", false}, {"einstellungen", false}},
         alle_ausser({6, 13, 17})},
    };
    for (auto& f : faelle) EXPECT_EQ(Seite::sichtbare(f.module), f.sichtbar) << f.name;
}

TEST(Seite, JedeSeiteHatIhrenEigenenSchalter) {
    // Each page's own key hides that page and no other, so no two routes share a key.
    for (uint64_t n = 1; n <= Seite::ANZAHL; ++n) {
        std::string route(Seite::route(n));
        // The key is the route without its slash, so page 1 gets the empty key; "/ablage" is the
        // one exception.
        std::string schluessel = route == "/ablage" ? "zwischenablage" : route.substr(1);
        EXPECT_EQ(Seite::sichtbare(json{{schluessel, false}}), alle_ausser({n})) << route;
    }
}

TEST(Seite, Begrenzung) {
    // 0 rises to 1 and everything above 17 falls to 17, up to UINT64_MAX.
    const std::pair<uint64_t, uint64_t> faelle[] = {{0, 1}, {1, 1}, {2, 2}, {17, 17}, {18, 17}, {20, 17}, {UINT64_MAX, 17}};
    for (auto [ein, aus] : faelle) EXPECT_EQ(Seite::begrenze(ein), aus) << ein;
    // The title lookups clamp as well: 0 reads page 1, 99 reads page 17.
    EXPECT_EQ(Seite::titel(0), "Übersicht");
    EXPECT_EQ(Seite::kurztitel(99), "Einstellungen");
    EXPECT_EQ(Seite::kurztitel(12), "Desktop");
    EXPECT_EQ(Seite::titel(8), "Fristen & Abos");
}
