// The Chats page's rules: which chat is shown, its status look, and the request bodies.
#include <gtest/gtest.h>

#include "seiten/chats.h"

using namespace seiten::chats;
using nlohmann::json;

// Ids are compared as text, so the selection "7" finds the chat whose id is the number 7. Without
// a selection, or with one that matches no chat ("weg"), the first chat is shown.
TEST(Chats, GezeigterChat) {
    std::vector<json> chats{{{"id", "a"}}, {{"id", 7}}, {{"id", "c"}}};
    struct Fall {
        std::optional<std::string> ausgewaehlt;
        json id;
    } faelle[] = {{std::nullopt, "a"}, {"c", "c"}, {"7", 7}, {"weg", "a"}};
    for (const auto& f : faelle) EXPECT_EQ((*gezeigter_chat(chats, f.ausgewaehlt))["id"], f.id);
    // An empty list has no first chat to fall back on: the result is a null pointer.
    EXPECT_EQ(gezeigter_chat({}, std::string("a")), nullptr);
}

TEST(Chats, StatusUndNachrichten) {
    stil::Farben f;
    f.warnung = stil::rgb(1);
    f.fehler = stil::rgb(2);
    f.gut = stil::rgb(3);
    EXPECT_EQ(status_bild("läuft", f).text, "Claude denkt nach …");
    EXPECT_EQ(status_bild("fehler", f).farbe, f.fehler);
    for (const char* s : {"fertig", "wartet", ""}) {
        EXPECT_EQ(status_bild(s, f).text, "Fertig");
        EXPECT_EQ(status_bild(s, f).farbe, f.gut);
    }
    EXPECT_TRUE(ist_eigene(json{{"wer", "ich"}}));
    EXPECT_FALSE(ist_eigene(json{{"wer", "claude"}}));
    EXPECT_FALSE(ist_eigene(json::object()));
    EXPECT_TRUE(ist_fehlgeschlagen(json{{"fehler", true}}));
    // Only the JSON boolean true marks a failure.
    EXPECT_FALSE(ist_fehlgeschlagen(json{{"fehler", "true"}}));
    EXPECT_FALSE(ist_fehlgeschlagen(json{{"fehler", 1}}));
}

TEST(Chats, BreiteUndKoerper) {
    // The values fit 30 percent of the width, held between 220 and 320: 500 would give 150, 2000
    // would give 600.
    EXPECT_FLOAT_EQ(listenbreite(500), 220);
    EXPECT_FLOAT_EQ(listenbreite(900), 270);
    EXPECT_FLOAT_EQ(listenbreite(2000), 320);
    // Trimming touches both ends only; if nothing is left, there is no body.
    EXPECT_FALSE(neu_body(" \n\t "));
    EXPECT_EQ(*neu_body("  Hallo\nWelt \n"), (json{{"text", "Hallo\nWelt"}}));
    EXPECT_EQ(*weiter_body("7", " weiter "), (json{{"id", "7"}, {"text", "weiter"}}));
    EXPECT_FALSE(weiter_body("7", "   "));
}
