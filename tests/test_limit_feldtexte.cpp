/*
 * Turns stored limits given as JSON into three pairs of field texts and compares them with the
 * expected ones. The pairs stand in the order claude, codex, antigravity, with the tag text before
 * the woche text. A value that is no number, or a key in other letter case, leaves its text empty.
 */
#include "seiten/limit_feldtexte.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;
using Paar = std::pair<std::string, std::string>;
using Texte = std::array<Paar, 3>;

TEST(LimitFeldtexte, AusDenGespeichertenLimits) {
    const Texte leer{};
    struct Fall {
        const char* name;
        json limits;
        Texte erwartet;
    };
    // Numbers are grouped by dots and halves go up, so 1234.5 gives 1.235. A stored 0 shows as
    // "0", unlike a missing value.
    const Fall faelle[] = {
        {"null", nullptr, leer},
        {"leeres Objekt", json::object(), leer},
        {"kein Objekt", json::array({1, 2}), leer},
        {"claude", json{{"claude", {{"tag", 500000}, {"woche", 2000000}}}}, {{{"500.000", "2.000.000"}, {}, {}}}},
        {"Text statt Zahl", json{{"codex", {{"tag", "500000"}, {"woche", 7}}}}, {{{}, {"", "7"}, {}}}},
        {"Bruch gerundet", json{{"antigravity", {{"woche", 1234.5}}}}, {{{}, {}, {"", "1.235"}}}},
        {"Zahl statt Objekt", json{{"claude", 5}, {"codex", {{"tag", 0}}}}, {{{}, {"0", ""}, {}}}},
        {"anderer Fall im Namen", json{{"Claude", {{"tag", 1}}}}, leer},
        {"null, bool und fremde Werkzeuge",
         json{{"claude", {{"tag", nullptr}, {"woche", true}}}, {"gemini", {{"tag", 9}}}},
         leer},
    };
    for (const auto& f : faelle) EXPECT_EQ(seiten::limit_feldtexte(f.limits), f.erwartet) << f.name;
}
