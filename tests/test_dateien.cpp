// The Dateien, Anmeldedaten and Zwischenablage pages: their rules as tables and the clipboard's
// secret wipe with an injected clock.

#include <gtest/gtest.h>
#include <imgui.h>

#include "hilfen.h"
#include "plattform/zwischenablage.h"
#include "seiten/anmeldedaten.h"
#include "seiten/dateien.h"
#include "seiten/zwischenablage.h"
#include "sprache.h"

using nlohmann::json;
namespace fs = std::filesystem;
namespace d = seiten::dateien;

namespace {

// ---------------------------------------------------------------- drive rules

TEST(DateienRegeln, PfadeUndNavigation) {
    // The root folder is the empty string, so the join must leave out the slash there; "/a.txt"
    // would be a different path.
    EXPECT_EQ(d::voller_pfad("", "a.txt"), "a.txt");
    EXPECT_EQ(d::voller_pfad("Projekte", "Neu"), "Projekte/Neu");
    EXPECT_EQ(d::eine_ebene_hoch("Fotos/2024/Urlaub"), "Fotos/2024");
    EXPECT_EQ(d::eine_ebene_hoch("Fotos"), "");
    EXPECT_EQ(d::segmente(""), std::vector<std::string>{});
    auto teile = d::segmente("Fotos/2024/Urlaub");
    ASSERT_EQ(teile.size(), 3u);
    // The index is inclusive: 0 gives the first segment alone, 2 gives the whole three-part path.
    EXPECT_EQ(d::bis_segment(teile, 0), "Fotos");
    EXPECT_EQ(d::bis_segment(teile, 2), "Fotos/2024/Urlaub");
}

TEST(DateienRegeln, AnlegenUndUmbenennen) {
    // The name is trimmed before it is joined to the folder, and a name of blanks gives no body at
    // all, so the caller has nothing to send.
    EXPECT_EQ(d::neuer_ordner_body("", "   "), std::nullopt);
    EXPECT_EQ(d::neuer_ordner_body("Projekte", " Neu "), (json{{"pfad", "Projekte/Neu"}}));
    EXPECT_EQ(d::neuer_ordner_body("", "Neu"), (json{{"pfad", "Neu"}}));
    // The unchanged name is caught by comparing the text as typed, the blank one after trimming;
    // both give no request.
    EXPECT_EQ(d::umbenennen_body("", "a.txt", "a.txt"), std::nullopt);
    EXPECT_EQ(d::umbenennen_body("", "a.txt", "  "), std::nullopt);
    EXPECT_EQ(d::umbenennen_body("", "a.txt", "b.txt"), (json{{"von", "a.txt"}, {"nach", "b.txt"}}));
    // A trailing blank is a change as typed; the trimmed name makes "nach" equal "von".
    EXPECT_EQ(d::umbenennen_body("X", "a.txt", "a.txt "), (json{{"von", "X/a.txt"}, {"nach", "X/a.txt"}}));
}

TEST(DateienRegeln, SucheGroesseUndLinks) {
    json bericht{{"name", "Bericht.pdf"}, {"groesse", 1536}};
    EXPECT_TRUE(d::passt_suche("", bericht));
    EXPECT_TRUE(d::passt_suche("ber", bericht));
    // The search ignores case but does not trim: " ber" with its leading blank is not part of
    // "Bericht.pdf".
    EXPECT_FALSE(d::passt_suche(" ber", bericht));
    EXPECT_EQ(d::groesse(bericht), 1536.0);
    // A size counts only as a JSON number; the text "12" is an unknown size, not 12.
    EXPECT_EQ(d::groesse(json{{"groesse", "12"}}), std::nullopt);
    EXPECT_FALSE(d::ist_ordner(json{{"ordner", "true"}}));
    // One byte short of a megabyte: 1048575 / 1024 is 1023.999, which rounds to 1024 and gets the
    // German thousands point.
    EXPECT_EQ(d::formatiere_groesse(1048575.0), "1.024 KB");
    EXPECT_EQ(d::formatiere_groesse(std::nullopt), "–");

    // Zero stands for no usable choice of days, and the default of 7 takes its place.
    EXPECT_EQ(d::gezeigte_tage(0), 7u);
    EXPECT_EQ(d::link_meldung(7), "Link kopiert, 7 Tage gültig");
    EXPECT_EQ(d::link_meldung(1), "Link kopiert, 1 Tag gültig");
    // A link drops out only when "abgelaufen" is exactly true. The false one, the bare number 3
    // and the empty object still count, which makes three of four.
    d::Daten links{json{{"abgelaufen", true}}, json{{"abgelaufen", false}}, json(3), json::object()};
    EXPECT_EQ(d::aktive_links(links), 3u);
    EXPECT_EQ(d::abrufe(json{{"downloads", 4}}), 4u);
    // The count is unsigned, so a negative number from the server must become 0 instead of
    // wrapping round to a huge one.
    EXPECT_EQ(d::abrufe(json{{"downloads", -1}}), 0u);
    EXPECT_EQ(d::abrufe(json::object()), 0u);
    EXPECT_EQ(d::link_von("http://h", json{{"token", "abc"}}), "http://h/t/abc");
    EXPECT_EQ(d::link_von("http://h", json::object()), std::nullopt);
}

// Below 1024 the bytes stand as they are, without a thousands point; above, the units.
TEST(DateienRegeln, GroessenTexte) {
    // KB are shown whole and MB and GB with one decimal after a comma: 1572864 / 1048576 is 1.5
    // and reads "1,5 MB". Missing and negative sizes both give the dash.
    const std::pair<std::optional<double>, const char*> faelle[] = {
        {std::nullopt, "–"}, {-5.0, "–"}, {0.0, "0 B"}, {512.0, "512 B"}, {1.5, "1.5 B"}, {1000.0, "1000 B"}, {1023.0, "1023 B"},
        {1024.0, "1 KB"}, {1048575.0, "1.024 KB"}, {1048576.0, "1,0 MB"}, {1572864.0, "1,5 MB"}, {1073741824.0, "1,0 GB"}};
    for (const auto& [bytes, text] : faelle) EXPECT_EQ(d::formatiere_groesse(bytes), text) << bytes.value_or(-1);
}

TEST(DateienRegeln, SendeOrdnerInOrtszeit) {
    // The folder name is built from local time, so the zone is fixed first, and tzset makes the C
    // library read the changed variable. Otherwise the expected text would depend on the machine.
    Umgebung tz("TZ", "UTC0");
    tzset();
    // 2025-03-07 09:15:42 UTC
    auto t = std::chrono::system_clock::from_time_t(1741338942);
    // Hour and minute stand together without a colon, and the 42 seconds are cut off, not rounded
    // up.
    EXPECT_EQ(d::sende_ordner(t), "Geteilt/Freigabe 2025-03-07 0915");
}

// A slow listing of another folder, or an older one of the same folder, never replaces the newer.
TEST(DateienRegeln, VeralteteListeFaelltWeg) {
    // The slot remembers the folder it is waiting for and the number of the newest request. An
    // answer is taken only if both still fit.
    d::ListenInhalt slot;
    uint64_t fotos = d::beginne_laden(slot, "Fotos");
    uint64_t wurzel = d::beginne_laden(slot, "");
    // The user has moved on to the root, so the late answer for "Fotos" is refused and the slot
    // keeps waiting.
    EXPECT_FALSE(d::nimm_ergebnis(slot, "Fotos", fotos, d::Daten{json{{"name", "x.jpg"}}}));
    EXPECT_TRUE(std::holds_alternative<d::Laedt>(*slot.stand));
    // A reload of the same folder draws a higher number. Once its answer is in, the first root
    // request is too old, although its folder matches.
    uint64_t nachlauf = d::naechste_nummer(slot);
    EXPECT_TRUE(d::nimm_ergebnis(slot, "", nachlauf, d::Daten{json{{"name", "neu"}}}));
    EXPECT_FALSE(d::nimm_ergebnis(slot, "", wurzel, d::Daten{json{{"name", "alt"}}}));
    ASSERT_TRUE(std::holds_alternative<d::Daten>(*slot.stand));
    EXPECT_EQ(std::get<d::Daten>(*slot.stand)[0]["name"], "neu");
}

// ---------------------------------------------------------------- clipboard

struct MitImGui : ::testing::Test {
    // CreateContext makes the new context current only when there is none yet, so no other context
    // may be alive when this fixture is built.
    ImGuiContext* c = ImGui::CreateContext();
    ~MitImGui() override { ImGui::DestroyContext(c); }
};

TEST_F(MitImGui, GeheimesWirdNachDreissigSekundenGewischt) {
    using namespace std::chrono_literals;
    // The time is passed in with each call, so the thirty seconds go by without waiting.
    auto t0 = std::chrono::steady_clock::time_point(100s);
    uint64_t vorher = zwischenablage::geheim_markiert();
    zwischenablage::setze("pw-1", true);
    // The countdown starts with the time given to wende_an, and the result is the number of
    // seconds left until the wipe.
    EXPECT_NEAR(zwischenablage::wende_an(t0), 30.0, 1e-6);
    EXPECT_EQ(zwischenablage::lies_system(), "pw-1");
    EXPECT_EQ(zwischenablage::geheim_markiert(), vorher + 1);
    zwischenablage::wende_an(t0 + 29s);
    EXPECT_EQ(zwischenablage::lies_system(), "pw-1");
    // The limit is inclusive: at exactly 30 s the clipboard is emptied, and the result turns
    // negative.
    EXPECT_LT(zwischenablage::wende_an(t0 + 30s), 0);
    EXPECT_EQ(zwischenablage::lies_system(), "");

    // What the user copied since stays; a plain copy carries no mark.
    zwischenablage::setze("pw-2", true);
    zwischenablage::wende_an(t0);
    // This stands for a copy made by the user in another program. The wipe at 31 s must see that
    // the clipboard no longer holds "pw-2" and leave it alone.
    zwischenablage::schreibe_system("eigener Text", false);
    zwischenablage::wende_an(t0 + 31s);
    EXPECT_EQ(zwischenablage::lies_system(), "eigener Text");
    zwischenablage::setze("link");
    zwischenablage::wende_an(t0);
    // Two marks since the start, for "pw-1" and "pw-2"; the user's text and the plain link added
    // none.
    EXPECT_EQ(zwischenablage::geheim_markiert(), vorher + 2);

    // A logout wipes the secret at once.
    zwischenablage::setze("pw-3", true);
    zwischenablage::wende_an(t0);
    // No wende_an follows, so the wipe has to happen inside this call.
    zwischenablage::vergiss_geheimes();
    EXPECT_EQ(zwischenablage::lies_system(), "");
}

// ---------------------------------------------------------------- credentials rules

TEST(AnmeldedatenRegeln, SucheOrdnungUndFormular) {
    // "A" and "a" are equal when case is ignored, so entries 2 and 3 stay in list order and both
    // come before "b".
    std::vector<json> liste{{{"id", "1"}, {"dienst", "b"}}, {{"id", "2"}, {"dienst", "A"}, {"notiz", "Mein Konto"}},
                            {{"id", "3"}, {"dienst", "a"}, {"url", "https://konto.example"}}};
    auto alle = seiten::anmeldedaten::gefiltert(liste, "");
    ASSERT_EQ(alle.size(), 3u);
    EXPECT_EQ((*alle[0])["id"], "2");
    EXPECT_EQ((*alle[1])["id"], "3");
    EXPECT_EQ((*alle[2])["id"], "1");
    // The search also reaches beyond the service name: entry 2 matches by its note, entry 3 by its
    // address.
    EXPECT_EQ(seiten::anmeldedaten::gefiltert(liste, "KONTO").size(), 2u);
    EXPECT_TRUE(seiten::anmeldedaten::gefiltert(liste, "zzz").empty());

    EXPECT_FALSE(seiten::anmeldedaten::hat_passwort(json{{"hatPasswort", "true"}}));
    EXPECT_TRUE(seiten::anmeldedaten::hat_passwort(json{{"hatPasswort", true}}));

    AnmeldeFormular f;
    f.dienst = "   ";
    EXPECT_EQ(seiten::anmeldedaten::speichern_body(f), std::nullopt);
    // The check for an empty service looks at the trimmed text, but the body carries it as typed,
    // blanks included. An empty password is sent as an empty text, not left out.
    f = AnmeldeFormular{"an-1", " Bank ", "u", "b", "", "n"};
    EXPECT_EQ(seiten::anmeldedaten::speichern_body(f),
              (json{{"id", "an-1"}, {"dienst", " Bank "}, {"url", "u"}, {"benutzer", "b"}, {"passwort", ""}, {"notiz", "n"}}));
}

TEST(AnmeldedatenRegeln, GezeigtFuenfzehnSekundenUndNeuerVersuch) {
    using namespace std::chrono_literals;
    AnmeldedatenZustand z;
    auto t0 = AnmeldedatenZustand::Uhr::time_point(1000s);
    // Each call does two things: it takes in newly revealed passwords with the given time and
    // drops those shown for 15 s. An empty map therefore only runs the expiry.
    seiten::anmeldedaten::aktualisiere_gezeigt(z, {{"a", "geheim"}}, t0);
    seiten::anmeldedaten::aktualisiere_gezeigt(z, {}, t0 + 14s);
    EXPECT_EQ(z.gezeigt.count("a"), 1u);
    // "a" goes in the same call that brings "b", because the limit is reached at exactly 15 s.
    seiten::anmeldedaten::aktualisiere_gezeigt(z, {{"b", "x"}}, t0 + 15s);
    EXPECT_EQ(z.gezeigt.count("a"), 0u);
    EXPECT_EQ(z.gezeigt.count("b"), 1u);

    EXPECT_TRUE(seiten::anmeldedaten::laden_faellig(z, t0));
    z.geladen = true;
    EXPECT_FALSE(seiten::anmeldedaten::laden_faellig(z, t0));
    // A retry time makes the list due again even though it is already loaded: not yet at 14 s, but
    // from 15 s on.
    z.naechster_versuch = t0 + 15s;
    EXPECT_FALSE(seiten::anmeldedaten::laden_faellig(z, t0 + 14s));
    EXPECT_TRUE(seiten::anmeldedaten::laden_faellig(z, t0 + 15s));
}

// ---------------------------------------------------------------- clipboard page rules

namespace za = seiten::zwischenablage;

TEST(ZwischenablageRegeln, KuerzenDatenUndEinstellungen) {
    // Seven lines fit uncut; the eighth is the first to be dropped while the entry is folded.
    EXPECT_EQ(za::gekuerzt("1\n2\n3\n4\n5\n6\n7", false), "1\n2\n3\n4\n5\n6\n7");
    EXPECT_EQ(za::gekuerzt("1\n2\n3\n4\n5\n6\n7\n8", false), "1\n2\n3\n4\n5\n6\n7");
    // The line break at the end opens an eighth, empty line, and it is counted.
    EXPECT_EQ(za::zeilen("1\n2\n3\n4\n5\n6\n7\n"), 8u);
    EXPECT_EQ(za::gekuerzt("1\n2\n3\n4\n5\n6\n7\n8", true), "1\n2\n3\n4\n5\n6\n7\n8");

    // The form is filled by position, so moving a field of AblageFormular would shift these
    // values. An empty folder or language becomes null, an empty title stays an empty text, and an
    // empty id is left out.
    AblageFormular f{"", "", "snippet", "", "a, b", "", "echo", ""};
    EXPECT_EQ(za::ablage_daten(f), (json{{"titel", ""}, {"inhalt", "echo"}, {"art", "snippet"}, {"ordner", nullptr},
                                         {"tags", "a, b"}, {"sprache", nullptr}}));
    f.id = "ab-1";
    f.ordner = "Shell";
    EXPECT_EQ(za::ablage_daten(f)["ordner"], "Shell");
    EXPECT_EQ(za::ablage_daten(f)["id"], "ab-1");

    EXPECT_EQ(za::ohne_exe("Code.exe"), "Code");
    // Only an ending ".exe" is removed, not one in the middle of the name.
    EXPECT_EQ(za::ohne_exe("a.exe.txt"), "a.exe.txt");
    // Missing settings mean the watcher is on, and a maximum that is not a number, such as the
    // text "12", falls back to 1000.
    EXPECT_TRUE(za::waechter_aktiv(json::object()));
    EXPECT_EQ(za::waechter_max(json{{"zwischenablage", {{"max", "12"}}}}), 1000);
    EXPECT_FALSE(za::waechter_aktiv(json{{"zwischenablage", {{"aktiv", false}}}}));
    EXPECT_EQ(za::waechter_max(json{{"zwischenablage", {{"max", 50}}}}), 50);
}

TEST(ZwischenablageRegeln, VerlaufFilterUndOrdnung) {
    auto eintrag = [](std::string id, std::string art, std::string zuletzt, bool gepinnt, std::string app = "") {
        ZwischenEintrag e;
        e.id = std::move(id);
        e.art = std::move(art);
        e.inhalt = "Inhalt " + e.id;
        e.zuletzt = std::move(zuletzt);
        e.gepinnt = gepinnt;
        // Without a name the app stays unset, which is not the same as an empty text.
        if (!app.empty()) e.app = app;
        return e;
    };
    // The pinned "b1" is older than "x1" and still has to come first; the others follow from
    // newest to oldest.
    std::vector<ZwischenEintrag> v{eintrag("t1", "text", "2025-01-01", false, "Code.exe"), eintrag("b1", "bild", "2025-01-03", true),
                                   eintrag("l1", "link", "2025-01-02", false), eintrag("x1", "datei", "2025-01-04", false)};
    auto ids = [](const std::vector<const ZwischenEintrag*>& l) {
        std::vector<std::string> aus;
        for (auto* e : l) aus.push_back(e->id);
        return aus;
    };
    EXPECT_EQ(ids(za::verlauf_ordnung(v, "", "")), (std::vector<std::string>{"b1", "x1", "l1", "t1"}));
    EXPECT_EQ(ids(za::verlauf_ordnung(v, "gepinnt", "")), (std::vector<std::string>{"b1"}));
    EXPECT_EQ(ids(za::verlauf_ordnung(v, "text", "")), (std::vector<std::string>{"t1"}));
    // The search finds "t1" by its app, "Code.exe", ignoring case. The date is not searched, so
    // "2025" finds nothing although it is in every entry.
    EXPECT_EQ(ids(za::verlauf_ordnung(v, "", "code")), (std::vector<std::string>{"t1"}));
    EXPECT_EQ(ids(za::verlauf_ordnung(v, "", "2025")), (std::vector<std::string>{}));

    // The form keeps the id of its history entry, so that the entry can be removed after the save.
    // A link keeps its kind, while plain text becomes a snippet.
    auto f = za::aus_verlauf(v[2], std::string("Links"));
    EXPECT_EQ(f.art, "link");
    EXPECT_EQ(f.ordner, "Links");
    EXPECT_EQ(f.aus_verlauf, "l1");
    EXPECT_EQ(za::aus_verlauf(v[0], std::nullopt).art, "snippet");
}

}
