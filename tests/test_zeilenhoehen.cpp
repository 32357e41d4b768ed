// Long lists whose rows differ in height: the table of heights that steps over the rows out of
// sight, and the list drawn from it, which must put every row where drawing all rows would.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bildtext.h"
#include "seiten/zeilen.h"

using namespace seiten::zeilen;

namespace {

// A list of rows named by these ids, estimated at `schaetzung`.
Zeilen liste(const std::vector<std::string>& ids, float schaetzung) {
    return {ids.size(), [ids](size_t i) { return schluessel({ids[i]}); }, [schaetzung](size_t) { return schaetzung; }, nullptr};
}

// Measures row i with height h, as drawing it would.
void miss(Hoehen& t, size_t i, float h) {
    t.hoehe[i] = h;
    t.gemessen[i] = true;
    t.summe_veraltet = true;
}

}

TEST(LangeListe, GemesseneHoehenFolgenIhremSchluessel) {
    Hoehen t;
    richte_ein(t, 1, liste({"a", "b", "c"}, 40));
    EXPECT_EQ(t.hoehe, (std::vector<float>{40, 40, 40}));
    miss(t, 0, 10);
    miss(t, 2, 30);
    // The same version again changes nothing, measured rows included.
    richte_ein(t, 1, liste({"a", "b", "c"}, 99));
    EXPECT_EQ(t.hoehe, (std::vector<float>{10, 40, 30}));
    // A new version: a new row on top, "b" gone; "a" and "c" keep what was measured, the rest
    // (also "b"'s estimate, never measured) counts with the new estimate.
    richte_ein(t, 2, liste({"neu", "c", "a", "d"}, 50));
    EXPECT_EQ(t.hoehe, (std::vector<float>{50, 30, 10, 50}));
    EXPECT_EQ(t.gemessen, (std::vector<bool>{false, true, true, false}));
    // An empty list and back: nothing left to keep.
    richte_ein(t, 3, liste({}, 50));
    EXPECT_TRUE(t.hoehe.empty());
    richte_ein(t, 4, liste({"a"}, 20));
    EXPECT_EQ(t.hoehe, (std::vector<float>{20}));
}

TEST(LangeListe, ZeilenImBand) {
    Hoehen t;
    richte_ein(t, 1, liste({"a", "b", "c", "d"}, 10));
    miss(t, 1, 30);  // rows at 0-10, 10-40, 40-50, 50-60
    struct Fall {
        float oben, unten;
        size_t von, bis;
    };
    const Fall faelle[] = {
        {0, 5, 0, 1},      // inside the first row
        {10, 40, 1, 2},    // exactly the second row
        {9.5f, 40.5f, 0, 3},
        {45, 200, 2, 4},   // to beyond the end
        {-50, -10, 0, 0},  // the list lies below the band
        {60, 90, 4, 4},    // and above it
        {-5, 1000, 0, 4},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::to_string(f.oben) + " " + std::to_string(f.unten));
        EXPECT_EQ(im_band(t, f.oben, f.unten), std::make_pair(f.von, f.bis));
    }
    Hoehen leer;
    richte_ein(leer, 1, liste({}, 10));
    EXPECT_EQ(im_band(leer, 0, 100), std::make_pair(size_t(0), size_t(0)));
}

// 400 rows of one to four lines: once every row was in sight, each row the list draws stands
// where drawing all of them would put it, the list is as tall, and only the rows in sight (and
// a few around them) are laid out.
TEST(LangeListe, ListeSetztJedeZeileWieAlleZeilen) {
    ImguiProbe gui(ImVec2(600, 400));
    constexpr size_t N = 400;
    auto zeile = [](size_t i, std::map<size_t, float>& orte) {
        orte[i] = ImGui::GetCursorScreenPos().y;
        ImGui::PushID(int(i));
        for (size_t z = 0; z <= (i * 7) % 4; ++z) ImGui::Text("Zeile %zu.%zu", i, z);
        ImGui::Separator();
        ImGui::PopID();
    };
    std::vector<std::string> ids;
    for (size_t i = 0; i < N; ++i) ids.push_back("z" + std::to_string(i));
    Zeilen z = liste(ids, 25);
    Hoehen t;
    std::map<size_t, float> orte;
    float hoehe = 0, scroll = 0, sicht_oben = 0, sicht_unten = 0;
    auto bild = [&](bool alle, float ziel) {
        orte.clear();
        gui.bild([&] {
            ImGui::SetScrollY(ziel);
            ImGui::Text("Kopf");
            float start = ImGui::GetCursorScreenPos().y;
            if (alle) {
                for (size_t i = 0; i < N; ++i) zeile(i, orte);
            } else {
                z.zeile = [&](size_t i) { zeile(i, orte); };
                zeige(t, 1, z);
            }
            hoehe = ImGui::GetCursorScreenPos().y - start;
            scroll = ImGui::GetScrollY();
            sicht_oben = ImGui::GetWindowDrawList()->GetClipRectMin().y;
            sicht_unten = ImGui::GetWindowDrawList()->GetClipRectMax().y;
        });
    };
    // Scrolled through once, so every height is known.
    for (float y = 0; y < 30000; y += 150) bild(false, y);
    bild(true, 0);
    const float gesamt = hoehe;
    for (float ziel : {0.0f, 333.0f, 5000.0f, 1e6f}) {
        SCOPED_TRACE(ziel);
        bild(true, ziel);
        bild(true, ziel);
        const auto alle = orte;
        const float s = scroll;
        bild(false, ziel);
        bild(false, ziel);
        EXPECT_EQ(scroll, s);
        EXPECT_EQ(hoehe, gesamt);
        EXPECT_LE(orte.size(), 20u);
        for (const auto& [i, y] : orte) {
            ASSERT_TRUE(alle.count(i)) << i;
            EXPECT_EQ(y, alle.at(i)) << i;
        }
        // Every row in the window's sight was drawn.
        // Every row that begins in the window's sight was drawn.
        for (const auto& [i, y] : alle)
            if (y >= sicht_oben && y < sicht_unten) EXPECT_TRUE(orte.count(i)) << i;
    }
}

// A list in a child window that the page scrolls just out of sight, as the chat's messages: such
// a child lays nothing out, so a row drawn there measures nothing. The heights stay what they
// were, and back in sight the list is as tall as before and ends with its last row, also one
// that was added while the list was out of sight.
TEST(LangeListe, HoehenBleibenWaehrendDasKindAusserSichtIst) {
    ImguiProbe gui(ImVec2(600, 400));
    size_t n = 40;
    auto zeilen_von = [](size_t i) { return 1 + (i * 7) % 4; };
    Hoehen t;
    uint64_t version = 1;
    float hoehe = 0, letzte_unten = 0, ende = 0;
    auto bild = [&](float seite, float liste) {
        gui.bild([&] {
            ImGui::SetScrollY(seite);
            ImGui::BeginChild("liste", ImVec2(0, 200), false);
            ImGui::SetScrollY(liste < 0 ? ImGui::GetScrollMaxY() : liste);  // below 0: at the end
            float start = ImGui::GetCursorScreenPos().y;
            Zeilen z{n, [](size_t i) { return uint64_t(i); }, [](size_t) { return 25.0f; }, [&](size_t i) {
                ImGui::PushID(int(i));
                for (size_t k = 0; k < zeilen_von(i); ++k) ImGui::Text("Zeile %zu.%zu", i, k);
                ImGui::Separator();
                ImGui::PopID();
                if (i + 1 == n) letzte_unten = ImGui::GetCursorScreenPos().y;
            }};
            zeige(t, version, z);
            hoehe = ImGui::GetCursorScreenPos().y - start;
            ende = ImGui::GetCursorScreenPos().y;
            ImGui::EndChild();
            ImGui::Dummy(ImVec2(0, 3000));
        });
    };
    // Scrolled through once, so every height is known.
    for (float y = 0; y < 4000; y += 100) bild(0, y);
    bild(0, -1);
    bild(0, -1);
    const float gesamt = hoehe;
    const std::vector<float> vorher = t.hoehe;
    ASSERT_GT(gesamt, 600);
    for (int i = 0; i < 4; ++i) bild(300, 0);
    EXPECT_EQ(t.hoehe, vorher);
    bild(0, -1);
    bild(0, -1);
    EXPECT_EQ(hoehe, gesamt);
    EXPECT_EQ(letzte_unten, ende) << "the list ends with its last row";

    // New rows come while the list is out of sight, the last of them four lines high.
    ++n;
    ++version;
    while (zeilen_von(n - 1) != 4) ++n;
    for (int i = 0; i < 4; ++i) bild(300, 0);
    for (int i = 0; i < 3; ++i) bild(0, -1);
    EXPECT_EQ(letzte_unten, ende);
    EXPECT_TRUE(t.gemessen[n - 1]);
    EXPECT_EQ(t.hoehe[n - 1], t.hoehe[1]) << "as tall as the other rows of four lines";
}
