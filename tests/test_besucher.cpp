// Rules of the Besucher page and its world map, and the shipped land outlines.
#include <tuple>

#include <gtest/gtest.h>

#include "seiten/besucher_regeln.h"
#include "sprache.h"

using nlohmann::json;
using namespace seiten::besucher;

TEST(Besucher, PfadLadenUndLaender) {
    // The filter is percent-encoded, so "Blog Ä/1" asks for that page and not for "Blog1".
    EXPECT_EQ(pfad("Blog Ä/1", false), "/api/besucher?seite=Blog%20%C3%84%2F1&bots=0");
    // An empty filter keeps its parameter with an empty value, and the flag becomes 1.
    EXPECT_EQ(pfad("", true), "/api/besucher?seite=&bots=1");
    auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // Without an earlier load the next one is due at once. After one, exactly 15 seconds are still
    // too early and 15.1 are enough.
    EXPECT_TRUE(laden_faellig(std::nullopt, t0));
    EXPECT_FALSE(laden_faellig(t0, t0 + std::chrono::milliseconds(15000)));
    EXPECT_TRUE(laden_faellig(t0, t0 + std::chrono::milliseconds(15100)));

    sprache::setze(Sprache::De);
    // Empty and "ZZ" count as unknown. A code without a name is shown as it is, which includes
    // "de", because the lookup respects case.
    for (auto [code, name] : {std::pair{"DE", "Deutschland"}, {"ZZ", "Unbekannt"}, {"", "Unbekannt"}, {"de", "de"}, {"XK", "XK"}, {"AE", "Emirate"}})
        EXPECT_EQ(land_name(code), name);
    EXPECT_EQ(ort_text(json{{"ort", "Berlin"}, {"land", "DE"}}), "Berlin, Deutschland");
    EXPECT_EQ(ort_text(json{{"land", "DE"}}), "Deutschland");
    // A value that is no object reads like a visit without any fields.
    EXPECT_EQ(ort_text(json(5)), "Unbekannt");
    sprache::setze(Sprache::En);
    EXPECT_EQ(land_name("DE"), "Germany");
    // The language is process-wide, so German is put back for the tests that follow.
    sprache::setze(Sprache::De);
}

TEST(Besucher, KoordinatenKopfUndDetails) {
    sprache::setze(Sprache::De);
    // Holds awkward values on purpose: a whole number as longitude, an unreadable time, a region
    // of two blanks and one step without a time.
    json b{{"lat", 52.5}, {"lon", 13}, {"jetzt", true}, {"zeit", "kaputt"}, {"ort", "Berlin"}, {"land", "DE"}, {"geraet", "Desktop"},
           {"browser", "Firefox"}, {"aufrufe", 3}, {"ip", "203.0.113.10"}, {"agent", "Mozilla"}, {"system", "Linux"},
           {"region", "  "}, {"weg", {{{"zeit", "x"}, {"seite", "blog"}, {"pfad", "/a"}}, {{"seite", "blog"}, {"pfad", "/b"}}}}};
    // With no place chosen, every visit matches, even one without coordinates. With a place
    // chosen, both numbers must be equal exactly, so 13.0001 is another place, and coordinates
    // given as text do not match.
    EXPECT_TRUE(hat_koordinaten(std::nullopt, json::object()));
    EXPECT_TRUE(hat_koordinaten(Punkt{52.5, 13}, b));
    EXPECT_FALSE(hat_koordinaten(Punkt{52.5, 13.0001}, b));
    EXPECT_FALSE(hat_koordinaten(Punkt{52.5, 13}, json{{"lat", "52.5"}, {"lon", 13}}));
    // The unreadable time becomes a dash.
    EXPECT_EQ(besuch_kopf(b), "GERADE DA · – · Berlin, Deutschland · Desktop, Linux, Firefox · 3 Aufrufe");
    // A missing view count leaves its place empty, hence the two blanks before "Aufrufe".
    EXPECT_EQ(besuch_kopf(json{{"bot", true}}), "– · Unbekannt · Bot ·  Aufrufe");
    EXPECT_EQ(besuch_schluessel(b), "203.0.113.10|Mozilla");
    auto d = detailzeilen(b);
    std::vector<std::string_view> namen;
    for (const auto& [n, w] : d) namen.push_back(n);
    EXPECT_EQ(namen, (std::vector<std::string_view>{"IP-Adresse", "Ort (geschätzt)", "Gerät", "System", "Browser", "Browser-Kennung"}));
    // The region is not trimmed, so its two blanks stand between the commas.
    EXPECT_EQ(d[1].second, "Berlin,   , Deutschland");
    // The blank after the system name stays even when nothing follows it.
    EXPECT_EQ(d[3].second, "Linux ");
    // The way is listed from the newest step back, so "/b" comes first although it is last in the
    // data.
    EXPECT_EQ(weg_zeilen(b), (std::vector<std::string>{"–  blog/b", "–  blog/a"}));
}

// The stand the loader makes of a reply: map points only with numeric coordinates, each with its
// dot and "now" flag; every visit in reply order, and the visits of a map point those with
// exactly its coordinates.
TEST(Besucher, StandAusDerAntwort) {
    // Of the five points, two remain. The one with a text as latitude, the one without a latitude
    // and the bare 7 are dropped.
    json a{{"punkte", {{{"lat", 52.5}, {"lon", 13}, {"personen", 4}, {"jetzt", 1}},
                       {{"lat", "52.5"}, {"lon", 13}},
                       {{"lon", 2}},
                       {{"lat", 48}, {"lon", 11.5}, {"personen", -1}},
                       7}},
           {"besucher", {{{"ip", "a"}, {"lat", 52.5}, {"lon", 13}},
                         {{"ip", "b"}, {"lat", 52.5}, {"lon", 13.0001}},
                         {{"ip", "c"}},
                         {{"ip", "d"}, {"lat", 52.5}, {"lon", 13}},
                         {{"ip", "e"}, {"lat", "52.5"}, {"lon", 13}}}}};
    auto s = lies_stand(a);
    ASSERT_EQ(s->punkte.size(), 2u);
    EXPECT_EQ(s->punkte[0].ort, (Punkt{52.5, 13}));
    // Four people give the dot its size. The second point's count of -1 is taken as one person.
    EXPECT_FLOAT_EQ(s->punkte[0].radius, radius(4));
    EXPECT_TRUE(s->punkte[0].jetzt);
    // The point refers into the reply kept by the stand itself, so it is valid only as long as the
    // stand is.
    EXPECT_EQ(s->punkte[0].quelle, &s->antwort["punkte"][0]);
    EXPECT_EQ(s->punkte[1].ort, (Punkt{48, 11.5}));
    EXPECT_FLOAT_EQ(s->punkte[1].radius, radius(1));
    EXPECT_FALSE(s->punkte[1].jetzt);
    auto ips = [](const std::vector<const json*>& v) {
        std::string t;
        for (const json* b : v) t += (*b)["ip"].get<std::string>();
        return t;
    };
    EXPECT_EQ(ips(besuche_am_ort(*s, std::nullopt)), "abcde");
    // "b" is off by 0.0001, "c" has no coordinates and "e" has its latitude as text, so "a" and
    // "d" remain.
    EXPECT_EQ(ips(besuche_am_ort(*s, Punkt{52.5, 13})), "ad");
    EXPECT_EQ(ips(besuche_am_ort(*s, Punkt{48, 11.5})), "");
    // Whatever is no object reads as an empty one.
    for (json kaputt : {json::array(), json(5), json{{"punkte", 3}, {"besucher", "x"}}}) {
        auto leer = lies_stand(kaputt);
        EXPECT_TRUE(leer->antwort.is_object());
        EXPECT_TRUE(leer->punkte.empty());
        EXPECT_TRUE(leer->besuche.empty());
    }
}

TEST(Weltkarte, ProjektionRadiusUndAuswahl) {
    const auto& welt = AUSSCHNITTE[0];
    // At this width the scale is 1000 / 360, about 2.78. At 2000 the width alone would allow 5.56,
    // so another limit holds it at 3.19.
    EXPECT_NEAR(massstab(welt, 1000), 2.78, 0.01);
    EXPECT_NEAR(massstab(welt, 2000), 3.19, 0.01);
    EXPECT_NEAR(massstab(AUSSCHNITTE[2], 600), 54.1, 0.05);
    // The map's corner is at 10, 20 and the scale is 2. The point 0, 0 lies 180 degrees from the
    // left edge and 84 from the upper one, which gives 360 and 168 pixels.
    auto [x, y] = platziere(welt, 2, 10, 20, 0, 0);
    EXPECT_FLOAT_EQ(x, 10 + 360);
    EXPECT_FLOAT_EQ(y, 20 + 168);
    // The values follow 3 + 1.6 * sqrt(n) with a ceiling of 14: 4 people give 6.2, and 48 would
    // give 14.09 and are held at 14.
    for (auto [n, r] : {std::pair{0.0, 3.0f}, {1.0, 4.6f}, {4.0, 6.2f}, {47.0, 13.97f}, {48.0, 14.0f}, {1000.0, 14.0f}}) EXPECT_NEAR(radius(n), r, 0.01);
    // A count must be a whole, non-negative JSON number. Fractions, 3.0 and negative values count
    // as one person, but a real 0 stays 0.
    EXPECT_EQ(personen(json{{"personen", 2.5}}), 1);
    EXPECT_EQ(personen(json{{"personen", 3.0}}), 1);
    EXPECT_EQ(personen(json{{"personen", -2}}), 1);
    EXPECT_EQ(personen(json{{"personen", 0}}), 0);
    EXPECT_EQ(jetzt_da(json{{"jetzt", "3"}}), 0);
    sprache::setze(Sprache::De);
    EXPECT_EQ(punkt_hinweis(json{{"ort", "Berlin"}, {"land", "DE"}, {"personen", 12}, {"jetzt", 3}}), "Berlin, Deutschland: 12 Personen, 3 gerade da");
    // Without anyone there now, that part of the hint is left out.
    EXPECT_EQ(punkt_hinweis(json{{"land", "DE"}, {"personen", 2.5}}), "Deutschland: 1 Personen");
    // Two dots at one place: the later one, drawn on top, wins.
    std::vector<Platziert> p{{100, 100, 4}, {100, 100, 6}, {200, 200, 3}};
    // 5.5 pixels from the centre lies within the radius of 6. At 8.5 pixels nothing is hit, which
    // limits any extra reach around the dot.
    EXPECT_EQ(getroffen(p, std::pair{105.5f, 100.0f}), std::optional<size_t>(1));
    EXPECT_EQ(getroffen(p, std::pair{108.5f, 100.0f}), std::nullopt);
    EXPECT_EQ(getroffen(p, std::nullopt), std::nullopt);
    // Choosing works as a toggle: the same place again clears the choice, and another place
    // replaces it.
    EXPECT_EQ(waehle(std::nullopt, {1, 2}), (std::optional<Punkt>{{1, 2}}));
    EXPECT_EQ(waehle(Punkt{1, 2}, {1, 2}), std::nullopt);
    EXPECT_EQ(waehle(Punkt{1, 2}, {3, 4}), (std::optional<Punkt>{{3, 4}}));
}

TEST(Weltkarte, StueckeOhneSprungUeberDieDatumsgrenze) {
    // Turns the pieces into tuples, which can be compared and printed. `von` and `bis` are both
    // inclusive, and `bis` counts on past the end when a piece wraps: 2 to 6 in an outline of five
    // points means 2, 3, 4, 0, 1.
    auto teile = [](const Umriss& u) {
        std::vector<std::tuple<size_t, size_t, bool>> t;
        for (auto s : stuecke(u)) t.emplace_back(s.von, s.bis, s.geschlossen);
        return t;
    };
    using T = std::vector<std::tuple<size_t, size_t, bool>>;
    EXPECT_EQ(teile({{0, 0}, {10, 0}, {10, 10}}), (T{{0, 2, true}}));
    // 170 → -175 is a jump; so is the closing edge -170 → 175.
    EXPECT_EQ(teile({{175, 60}, {170, 65}, {-175, 66}, {-170, 61}}), (T{{2, 3, false}, {0, 1, false}}));
    // One jump: a single open piece that wraps round the end.
    EXPECT_EQ(teile({{10, 0}, {179, 0}, {-179, 1}, {-178, 2}, {-5, 3}}), (T{{2, 6, false}}));
    // One point makes no line, so there is no piece.
    EXPECT_TRUE(teile({{1, 1}}).empty());
}

TEST(Weltkarte, UmrisseLesen) {
    // The first shape gives two outlines, one of them empty because its ring is a text. The
    // MultiPolygon gives one, and the two broken entries give none, which makes three.
    json k{{"features", {{{"geometry", {{"type", "Polygon"}, {"coordinates", {{{1, 2}, {3.5, "x"}}, "kein Ring"}}}}},
                         {{"geometry", {{"type", "MultiPolygon"}, {"coordinates", {{{{1, 2}}}}}}}},
                         {{"geometry", 5}}, 7}}};
    auto u = lies_umrisse(k);
    ASSERT_EQ(u.size(), 3u);
    // A coordinate that is no number is read as 0; the point itself is kept.
    EXPECT_EQ(u[0], (Umriss{{1, 2}, {3.5f, 0}}));
    EXPECT_TRUE(u[1].empty());
    EXPECT_EQ(u[2], (Umriss{{0, 0}}));  // a MultiPolygon is not unpacked
    EXPECT_TRUE(lies_umrisse(json::array()).empty());

    // The shipped file: Natural Earth 1:110m land, world-atlas 2.0.2.
    const auto& welt = lade_weltkarte();
    size_t punkte = 0;
    for (const auto& r : welt) punkte += r.size();
    // These two counts are tied to the shipped data, so replacing the file means updating them.
    EXPECT_EQ(welt.size(), 126u);
    EXPECT_EQ(punkte, 5123u);
    // Both calls return the same object, so the file is read once and references to it stay
    // usable.
    EXPECT_EQ(&lade_weltkarte(), &welt);
}
