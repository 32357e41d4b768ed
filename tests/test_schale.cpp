// Rules of the window shell: command palette, shortcuts, page bar and footer.
#include <gtest/gtest.h>

#include <imgui.h>

#include <nlohmann/json.hpp>

#include "app.h"
#include "datenbestand.h"
#include "eingabefolge.h"
#include "schale/fuss.h"
#include "schale/gleise.h"
#include "schale/kuerzel.h"
#include "modell.h"
#include "schale/palette.h"
#include "seite.h"
#include "stil.h"
#include "programm.h"
#include "schale/schale.h"
#include "sprache.h"
#include "sprache_gesetzt.h"

namespace {

const std::vector<uint64_t> ALLE = Seite::sichtbare(nlohmann::json(nullptr));

Projekt projekt(std::string id, std::string name, bool archiviert = false, std::vector<bool> erledigt = {}) {
    Projekt p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.archiviert = archiviert;
    for (bool f : erledigt) {
        Aufgabe a;
        a.fertig = f;
        p.aufgaben.push_back(a);
    }
    return p;
}

std::vector<std::string> texte(const std::vector<Palettenbefehl>& b) {
    std::vector<std::string> aus;
    for (const auto& x : b) aus.push_back(x.text);
    return aus;
}

}  // namespace

// ---- Command palette ----

TEST(Palette, BefehleInDerReihenfolgeSeitenProjekteBefehle) {
    SpracheGesetzt de(Sprache::De);
    // Zwischenablage switched off; one archived project.
    const auto sichtbare = Seite::sichtbare(nlohmann::json{{"zwischenablage", false}});
    const std::vector<Projekt> projekte = {projekt("p1", "Gartenhaus"), projekt("p2", "Altlast", true),
                                           projekt("p3", "ŻÓŁW-Übersetzung")};
    const auto befehle = palette::baue_befehle(sichtbare, projekte);
    ASSERT_EQ(befehle.size(), 16u + 2u + 3u);
    EXPECT_EQ(befehle[0].text, "Gehe zu: Übersicht");
    EXPECT_EQ(befehle[0].aktion, (Palettenaktion{Palettenaktion::Art::Gehe, Navigation::zu_seite(1)}));
    EXPECT_EQ(befehle[9].text, "Gehe zu: Anmeldedaten");
    EXPECT_EQ(befehle[9].aktion.ziel, Navigation::zu_seite(11));
    EXPECT_EQ(befehle[15].text, "Gehe zu: Einstellungen");
    EXPECT_EQ(befehle[16].text, "Projekt: Gartenhaus");
    EXPECT_EQ(befehle[16].aktion, (Palettenaktion{Palettenaktion::Art::Gehe, Navigation::zu_projekt("p1")}));
    EXPECT_EQ(befehle[17].text, "Projekt: ŻÓŁW-Übersetzung");
    EXPECT_EQ(befehle[18].aktion.art, Palettenaktion::Art::NeuesProjekt);
    EXPECT_EQ(befehle[19].text, "Terminal, Remote-Desktop & Co. sperren");
    EXPECT_EQ(befehle[19].aktion.art, Palettenaktion::Art::Sperren);
    EXPECT_EQ(befehle[20].text, "Abmelden");
    EXPECT_EQ(befehle[20].aktion.art, Palettenaktion::Art::Abmelden);
}

// Typed one character at a time, taken back, typed anew, over a change of the projects: every
// step lists what the plain filter lists, also where the matches lie far apart.
TEST(Palette, TippenLiefertJedesMalDieTrefferDesFilters) {
    SpracheGesetzt de(Sprache::De);
    nlohmann::json liste = nlohmann::json::array();
    for (int i = 0; i < 600; ++i)
        liste.push_back({{"id", "p" + std::to_string(i)}, {"name", "Projekt Nummer " + std::to_string(i)}, {"archiviert", i % 7 == 3}});
    Datenbestand d;
    d.setze_abschnitt("projekte", {{"daten", {{"projekte", liste}}}});
    d.setze_abschnitt("verlauf", {{"daten", {{"eintraege", nlohmann::json::array()}}}});
    auto vergleiche = [&](const std::string& suche) {
        EXPECT_EQ(texte(palette::treffer_fuer(ALLE, d, suche)), texte(palette::filtere(palette::baue_befehle(ALLE, d.projekte), suche)))
            << '"' << suche << '"';
    };
    auto tippe = [&](const std::string& text) {
        for (size_t n = 0; n <= text.size(); ++n) vergleiche(text.substr(0, n));
    };
    tippe("nummer 59");     // the few matches near the end
    vergleiche("nummer 5");  // taken back
    tippe("nummer 101");     // an archived one among them
    vergleiche("mer 10");    // the end of it again
    tippe("t: projekt nummer 4");
    // The projects change while the search stands, then it grows on.
    d.projekte[500].name = "Projekt Nummer 4 neu";
    d.projekte[3].archiviert = false;
    d.geaendert(abschnitt_nummer("projekte"));
    tippe("t: projekt nummer 4 neu");
    tippe("gehe zu: e");
    tippe("xyz");
}

TEST(Palette, FilterIgnoriertGrossUndKleinUeberAllesUnicode) {
    SpracheGesetzt de(Sprache::De);
    std::vector<Projekt> projekte = {projekt("p1", "Gartenhaus"), projekt("p2", "ŻÓŁW-Übersetzung")};
    const auto befehle = palette::baue_befehle(ALLE, projekte);
    struct Fall {
        const char* suche;
        std::vector<std::string> erwartet;
    };
    const Fall faelle[] = {
        {"übersicht", {"Gehe zu: Übersicht"}},
        {"ÜBERSICHT", {"Gehe zu: Übersicht"}},
        {"ber", {"Gehe zu: Übersicht", "Projekt: ŻÓŁW-Übersetzung"}},
        {"żółw", {"Projekt: ŻÓŁW-Übersetzung"}},
        {"proj", {"Gehe zu: Projekte", "Projekt: Gartenhaus", "Projekt: ŻÓŁW-Übersetzung", "Neues Projekt anlegen"}},
        {"ABM", {"Abmelden"}},
        // No trimming: a leading blank must match a blank.
        {" ABM", {}},
        {"& co", {"Terminal, Remote-Desktop & Co. sperren"}},
        {"xyz", {}},
    };
    for (const auto& f : faelle) EXPECT_EQ(texte(palette::filtere(befehle, f.suche)), f.erwartet) << f.suche;
}

TEST(Palette, FilterSuchtInDenGezeigtenTexten) {
    SpracheGesetzt en(Sprache::En);
    const auto befehle = palette::baue_befehle(ALLE, {});
    EXPECT_EQ(befehle[0].text, "Go to: Overview");
    EXPECT_EQ(texte(palette::filtere(befehle, "OVERVIEW")), std::vector<std::string>{"Go to: Overview"});
    EXPECT_TRUE(palette::filtere(befehle, "Übersicht").empty());
    EXPECT_EQ(texte(palette::filtere(befehle, "log out")), std::vector<std::string>{"Log out"});
}

TEST(Palette, HoechstensZehnTrefferInListenreihenfolge) {
    SpracheGesetzt de(Sprache::De);
    std::vector<Projekt> projekte;
    for (int i = 0; i < 12; ++i) projekte.push_back(projekt("p" + std::to_string(i), "Projekt " + std::to_string(i)));
    const auto befehle = palette::baue_befehle(ALLE, projekte);
    const auto leer = palette::filtere(befehle, "");
    ASSERT_EQ(leer.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(leer[i].aktion.ziel, Navigation::zu_seite(i + 1));
    // "projekt" matches page 2, twelve projects and "Neues Projekt anlegen": only the first ten.
    const auto viele = palette::filtere(befehle, "projekt");
    ASSERT_EQ(viele.size(), 10u);
    EXPECT_EQ(viele[0].text, "Gehe zu: Projekte");
    EXPECT_EQ(viele[9].text, "Projekt: Projekt 8");
}

TEST(Palette, EnthaeltAuchUeberDieNaht) {
    struct Fall {
        const char *vorne, *hinten, *nadel;
        bool erwartet;
    };
    const Fall faelle[] = {
        {"projekt: ", "garten", "", true},       {"projekt: ", "garten", "gart", true},
        {"projekt: ", "garten", "jekt", true},   {"projekt: ", "garten", "kt: ga", true},
        {"projekt: ", "garten", ": garten", true}, {"projekt: ", "garten", "projekt: garten", true},
        {"projekt: ", "garten", "t: gx", false}, {"projekt: ", "garten", "projekt: gartenx", false},
        {"", "garten", "ten", true},              {"ab", "", "ab", true}, {"ab", "", "abc", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(palette::enthaelt(f.vorne, f.hinten, f.nadel), f.erwartet) << f.nadel;
}

// The store's search over the names lower-cased beside the records gives the plain filter's result.
TEST(Palette, TrefferAusDemBestandWieDerFilter) {
    SpracheGesetzt de(Sprache::De);
    nlohmann::json liste = nlohmann::json::array();
    const char* namen[] = {"Gartenhaus", "ŻÓŁW-Übersetzung", "Altlast", "Projekt Ü", "Ärger"};
    for (int i = 0; i < 25; ++i)
        liste.push_back({{"id", "p" + std::to_string(i)}, {"name", std::string(namen[i % 5]) + " " + std::to_string(i)},
                         {"archiviert", i % 5 == 2}});
    Datenbestand d;
    d.setze_abschnitt("projekte", {{"daten", {{"projekte", liste}}}});
    d.setze_abschnitt("verlauf", {{"daten", {{"eintraege", nlohmann::json::array()}}}});
    auto vergleiche = [&] {
        for (const char* suche : {"", "kt: g", "KT: Ż", "żółw", "PROJEKT Ü", "altlast", "ärger 1", "t: ", "gehe", "abm", "xyz"})
            EXPECT_EQ(texte(palette::treffer_fuer(ALLE, d, suche)), texte(palette::filtere(palette::baue_befehle(ALLE, d.projekte), suche)))
                << suche;
    };
    vergleiche();
    // Changed in place: the names are derived again.
    d.projekte[0].name = "Zebra";
    d.projekte[1].archiviert = true;
    d.geaendert(abschnitt_nummer("projekte"));
    vergleiche();
    EXPECT_EQ(texte(palette::treffer_fuer(ALLE, d, "zebra")), std::vector<std::string>{"Projekt: Zebra"});
    // The same search over other pages, and again over all of them.
    const uint64_t wenige[] = {1, 3};
    EXPECT_EQ(texte(palette::treffer_fuer(ALLE, d, "gehe")).size(), 10u);
    EXPECT_EQ(texte(palette::treffer_fuer(wenige, d, "gehe")), texte(palette::filtere(palette::baue_befehle(wenige, d.projekte), "gehe")));
    EXPECT_EQ(texte(palette::treffer_fuer(ALLE, d, "gehe")).size(), 10u);
    SpracheGesetzt en(Sprache::En);
    vergleiche();
}

TEST(Palette, AuswahlUndTasten) {
    using T = Palettentasten;
    struct Fall {
        size_t auswahl;
        size_t treffer;
        T tasten;
        size_t danach;
        std::optional<size_t> gewaehlt;
    };
    const Fall faelle[] = {
        {0, 3, {.runter = true}, 1, {}},
        {2, 3, {.runter = true}, 2, {}},             // stays at the last
        {0, 3, {.hoch = true}, 0, {}},               // stays at the first
        {1, 3, {.runter = true, .hoch = true}, 1, {}},
        {2, 3, {.runter = true, .hoch = true}, 1, {}},  // Down does nothing at the last, Up moves
        {0, 0, {.runter = true}, 0, {}},             // no matches: stays 0
        {2, 1, {}, 0, {}},                           // the list narrowed to one match
        {5, 3, {.enter = true}, 2, 2},               // clamped before Enter chooses
        {1, 3, {.runter = true, .enter = true}, 2, 2},
        {0, 0, {.enter = true}, 0, {}},              // Enter with no match chooses nothing
    };
    for (const auto& f : faelle) {
        Befehlspalette p{"x", f.auswahl};
        EXPECT_EQ(palette::wende_tasten_an(p, f.treffer, f.tasten), f.gewaehlt) << f.auswahl << "/" << f.treffer;
        EXPECT_EQ(p.auswahl, f.danach) << f.auswahl << "/" << f.treffer;
    }
}

TEST(Palette, AbschlussMitEscapeUndWahl) {
    SpracheGesetzt de(Sprache::De);
    const auto treffer = palette::filtere(palette::baue_befehle(ALLE, {}), "abm");
    ASSERT_EQ(treffer.size(), 1u);
    struct Fall {
        bool escape;
        std::optional<size_t> gewaehlt;
        bool schliessen;
        bool aktion;
    };
    const Fall faelle[] = {
        {true, 0, true, false},     // Escape and Enter together: closed, nothing runs
        {true, {}, true, false},
        {false, 0, true, true},
        {false, 1, true, false},    // outside the matches: nothing runs, still closed
        {false, {}, false, false},  // stays open
    };
    for (const auto& f : faelle) {
        const Palettenausgang a = palette::schliesse_ab(f.escape, f.gewaehlt, treffer);
        EXPECT_EQ(a.schliessen, f.schliessen);
        EXPECT_EQ(a.aktion.has_value(), f.aktion);
        if (a.aktion) EXPECT_EQ(a.aktion->art, Palettenaktion::Art::Abmelden);
    }
}

// ---- Shortcuts ----

TEST(Kuerzel, ZiffernFolgenDenReiternummern) {
    const auto vier = std::vector<uint64_t>{1, 3, 5, 9};
    const auto ohne_projekte = Seite::sichtbare(nlohmann::json{{"projekte", false}});
    // Ten visible pages with Einstellungen among them: only nine tabs, so Strg+0 has no target.
    const auto zehn = std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 17};
    auto ziffer = [](int d) {
        Kuerzeltasten t;
        t.ziffer[d == 0 ? 9 : d - 1] = true;
        return t;
    };
    struct Fall {
        const char* name;
        std::vector<uint64_t> sichtbare;
        Kuerzeltasten tasten;
        std::optional<Navigation> ziel;
    };
    Kuerzeltasten ziffer_und_e = ziffer(1);
    ziffer_und_e.e = true;
    Kuerzeltasten e_und_komma;
    e_und_komma.e = e_und_komma.komma = true;
    const Fall faelle[] = {
        {"vier Seiten, Strg+5", vier, ziffer(5), {}},
        {"vier Seiten, Strg+4", vier, ziffer(4), Navigation::zu_seite(9)},
        {"Projekte aus, Strg+2", ohne_projekte, ziffer(2), Navigation::zu_seite(3)},
        {"alle, Strg+1", ALLE, ziffer(1), Navigation::zu_seite(1)},
        {"alle, Strg+0", ALLE, ziffer(0), Navigation::zu_seite(10)},
        {"zehn mit Einstellungen, Strg+0", zehn, ziffer(0), {}},
        {"Strg+E ersetzt die Ziffer", ALLE, ziffer_und_e, Navigation::zu_seite(3)},
        {"Strg+, zuletzt", ALLE, e_und_komma, Navigation::zu_seite(17)},
        {"nichts", ALLE, Kuerzeltasten{}, {}},
    };
    for (const auto& f : faelle) EXPECT_EQ(kuerzel::werte_aus(f.tasten, f.sichtbare).navigation, f.ziel) << f.name;

    Kuerzeltasten nk;
    nk.n = nk.k = true;
    const Kuerzelwirkung w = kuerzel::werte_aus(nk, ALLE);
    EXPECT_TRUE(w.neues_projekt);
    EXPECT_TRUE(w.palette_oeffnen);
    EXPECT_FALSE(w.navigation);
}

TEST(Kuerzel, RuhenAufTerminalUndRemoteDesktop) {
    for (uint64_t s = 1; s <= Seite::ANZAHL; ++s)
        EXPECT_EQ(kuerzel::gelten_auf(s), s != Seite::RDP && s != Seite::TERMINAL) << s;
}

// ---- Page bar ----

TEST(Gleise, ReiterNummernLabelsUndZaehler) {
    const auto ohne_ablage = Seite::sichtbare(nlohmann::json{{"zwischenablage", false}});
    const auto schmal = gleise::reiter(ohne_ablage, 9, 150, false);
    ASSERT_EQ(schmal.size(), 15u);  // 16 visible, Einstellungen is the gear
    for (size_t i = 0; i < schmal.size(); ++i) EXPECT_EQ(schmal[i].nummer, i + 1);
    EXPECT_EQ(schmal[9].seite, 11u);  // Anmeldedaten moved up to position 10
    EXPECT_EQ(schmal[2].anzahl, 150u);
    EXPECT_EQ(schmal[0].anzahl, 0u);
    // Narrow: only the current tab has a label.
    for (const Reiter& r : schmal) EXPECT_EQ(r.label.empty(), r.seite != 9) << r.seite;
    EXPECT_TRUE(schmal[8].aktuell);

    const auto breit = gleise::reiter(ALLE, 17, 0, true);
    ASSERT_EQ(breit.size(), 16u);
    for (const Reiter& r : breit) EXPECT_FALSE(r.aktuell);  // page 17 is never a tab
    EXPECT_EQ(breit[7].label, "Fristen");
    EXPECT_EQ(breit[11].label, "Desktop");
}

TEST(Gleise, KuerzelHinweisUndKopfposition) {
    EXPECT_EQ(gleise::kuerzel_hinweis(1), " (Strg+1)");
    EXPECT_EQ(gleise::kuerzel_hinweis(9), " (Strg+9)");
    EXPECT_EQ(gleise::kuerzel_hinweis(10), " (Strg+0)");
    EXPECT_EQ(gleise::kuerzel_hinweis(11), "");

    const std::vector<uint64_t> ohne_eins = {2, 3, 4, 17};
    EXPECT_EQ(gleise::kopf_position(2, ohne_eins), 1u);
    EXPECT_EQ(gleise::kopf_position(17, ohne_eins), 4u);
    EXPECT_EQ(gleise::kopf_position(9, ohne_eins), 9u);  // not visible: its own number
    EXPECT_EQ(gleise::kopf_position(5, {}), 5u);
}

// ---- Footer ----

TEST(Fuss, Zaehler) {
    Datenbestand d;
    d.projekte = {projekt("a", "A", false, {false, true, false}), projekt("b", "B", true, {false, false, true}),
                  projekt("c", "C", false, {true})};
    EXPECT_EQ(app::offene_aufgaben(d), 2u);  // the archived project's tasks never count
    // Counted once per version of the section: a change in place is marked, as the store asks.
    d.projekte = {projekt("c", "C", false, {true})};
    d.geaendert(abschnitt_nummer("projekte"));
    EXPECT_EQ(app::offene_aufgaben(d), 0u);

    d.eingang.resize(4);
    d.eingang[0].status = "neu";
    d.eingang[1].status = "gelesen";
    d.eingang[2].status = "neu";
    d.eingang[3].status = "Neu";
    d.geaendert(abschnitt_nummer("eingang"));
    EXPECT_EQ(app::neu_im_eingang(d), 2u);
}

TEST(Fuss, PostenNachZustand) {
    auto texte_von = [](const std::vector<Fussposten>& p) {
        std::vector<std::string> aus;
        for (const auto& x : p) aus.push_back(x.text);
        return aus;
    };
    Fussdaten d;
    d.offene_aufgaben = 1234;
    EXPECT_EQ(texte_von(fuss::linke_posten(d)), (std::vector<std::string>{"Server verbunden", "1.234 offene Aufgaben"}));

    d.server_getrennt = true;
    d.offene_aufgaben = 0;
    d.neu_im_eingang = 3;
    d.tresor_entsperrt = true;
    d.update = Fussdaten::Update::Verfuegbar;
    d.update_version = "0.4.0";
    const auto posten = fuss::linke_posten(d);
    EXPECT_EQ(texte_von(posten), (std::vector<std::string>{"Server getrennt", "0 offene Aufgaben", "3 neu im Eingang",
                                                           "Entsperrt · jetzt sperren", "Update 0.4.0 installieren"}));
    EXPECT_EQ(posten[0].punkt, Fussposten::Punkt::Fehler);
    EXPECT_EQ(posten[1].wirkung, Fusswirkung::Keine);
    EXPECT_EQ(posten[2].wirkung, Fusswirkung::ZumEingang);
    EXPECT_EQ(posten[3].wirkung, Fusswirkung::Sperren);
    EXPECT_FALSE(posten[3].hinweis.empty());
    EXPECT_EQ(posten[4].wirkung, Fusswirkung::UpdateStarten);

    d.tresor_dauerhaft = true;
    d.update = Fussdaten::Update::Laedt;
    const auto laedt = fuss::linke_posten(d);
    EXPECT_EQ(laedt[3].text, "Dauerhaft entsperrt · jetzt sperren");
    EXPECT_EQ(laedt[4].text, "Lade Version 0.4.0 …");
    EXPECT_EQ(laedt[4].wirkung, Fusswirkung::Keine);

    // A vault that is locked, or not there at all, shows no lock item.
    Fussdaten gesperrt;
    gesperrt.tresor_entsperrt = false;
    Fussdaten ohne;
    ohne.tresor_verfuegbar = false;
    ohne.tresor_entsperrt = true;
    for (const Fussdaten& x : {gesperrt, ohne})
        for (const auto& p : fuss::linke_posten(x)) EXPECT_NE(p.wirkung, Fusswirkung::Sperren);

    EXPECT_EQ(texte_von(fuss::rechte_posten()),
              (std::vector<std::string>{"Tastenkürzel  ?", "Version 0.3.19", "Abmelden"}));
}

// ---- In a headless ImGui frame ----

namespace {

// GLFW's numbers for the keys ImGui asks about, as the GLFW backend maps them.
void tastenbelegung() {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 257;
    io.KeyMap[ImGuiKey_KeyPadEnter] = 335;
    io.KeyMap[ImGuiKey_Escape] = 256;
    io.KeyMap[ImGuiKey_DownArrow] = 264;
    io.KeyMap[ImGuiKey_UpArrow] = 265;
    io.KeyMap[ImGuiKey_Backspace] = 259;
}

void lass_los(ImGuiIO& io) {
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
}

}  // namespace

TEST(KuerzelImBild, StrgTasteWirdAusDerEingabeGenommen) {
    Kopflos k;
    tastenbelegung();
    ImGuiIO& io = ImGui::GetIO();
    const int K = 'K';
    struct Fall {
        const char* name;
        bool strg, umschalt;
        bool erkannt;
    };
    const Fall faelle[] = {
        {"Strg+K", true, false, true},
        {"Strg+Umschalt+K", true, true, true},
        {"K allein", false, false, false},
    };
    for (const auto& f : faelle) {
        lass_los(io);
        k.bild([] {});
        io.KeyCtrl = f.strg;
        io.KeyShift = f.umschalt;
        io.KeysDown[K] = true;
        bool erkannt = false, danach_noch_da = false;
        k.bild([&] {
            erkannt = kuerzel::lies_tasten().k;
            danach_noch_da = ImGui::IsKeyPressed(K);
        });
        EXPECT_EQ(erkannt, f.erkannt) << f.name;
        // A shortcut is gone for the widgets drawn after it; anything else stays.
        EXPECT_EQ(danach_noch_da, !f.erkannt) << f.name;
        // Still held in the next frame: no second press.
        k.bild([&] { erkannt = kuerzel::lies_tasten().k; });
        EXPECT_FALSE(erkannt) << f.name;
    }
}

// The page bar and the footer keep their measured texts from frame to frame: a new count,
// another language and another font are drawn and measured anew.
TEST(LeistenImBild, FolgenZahlSpracheUndSchrift) {
    Kopflos k;
    stil::setze_design("dunkel", "orange");
    stil::lade_schriften("tafel");
    SpracheGesetzt de(Sprache::De);
    Fussdaten d;
    d.offene_aufgaben = 5;
    std::optional<Navigation> nav;
    auto bild = [&](bool mit_reitern) {
        k.bild([&] {
            if (mit_reitern) (void)gleise::zeige(40, nav, Seite::UEBERSICHT, ALLE, 0, false);
            (void)fuss::zeige(d);
        });
    };
    for (int i = 0; i < 2; ++i) bild(true);  // the second frame has every size built
    EXPECT_TRUE(Kopflos::zeigt("5 offene Aufgaben"));
    EXPECT_TRUE(Kopflos::zeigt("Übersicht"));

    d.offene_aufgaben = 6;
    bild(true);
    EXPECT_TRUE(Kopflos::zeigt("6 offene Aufgaben"));
    EXPECT_FALSE(Kopflos::zeigt("5 offene Aufgaben"));

    sprache::setze(Sprache::En);
    bild(true);
    EXPECT_TRUE(Kopflos::zeigt("6 open tasks"));
    EXPECT_TRUE(Kopflos::zeigt("Overview"));
    EXPECT_FALSE(Kopflos::zeigt("Übersicht"));

    // The right group ends at the right edge (less the window's and the item's padding) in
    // either font: it is placed by its width in the font it is drawn in.
    const float rand = ImGui::GetIO().DisplaySize.x - 8 - 10;
    for (const char* wahl : {"mono", "tafel"}) {
        stil::lade_schriften(wahl);
        for (int i = 0; i < 2; ++i) bild(false);
        const auto glyphen = Kopflos::glyphen();
        ASSERT_FALSE(glyphen.empty()) << wahl;
        EXPECT_NEAR(glyphen.back().max.x, rand, 3.0f) << wahl;
    }
}

TEST(KuerzelImBild, EnterDerEingabefelder) {
    Kopflos k;
    tastenbelegung();
    ImGuiIO& io = ImGui::GetIO();
    const int ENTER = 257;
    struct Fall {
        const char* name;
        bool umschalt, strg, alt;
        bool senden;
    };
    const Fall faelle[] = {
        {"Enter", false, false, false, true},
        {"Alt+Enter", false, false, true, true},
        {"Umschalt+Enter", true, false, false, false},
        {"Strg+Enter", false, true, false, false},
    };
    for (const auto& f : faelle) {
        lass_los(io);
        k.bild([] {});
        io.KeyShift = f.umschalt;
        io.KeyCtrl = f.strg;
        io.KeyAlt = f.alt;
        io.KeysDown[ENTER] = true;
        bool senden = false, bleibt = false;
        k.bild([&] {
            senden = kuerzel::pruefe_enter();
            bleibt = ImGui::IsKeyPressed(ENTER);
        });
        EXPECT_EQ(senden, f.senden) << f.name;
        // The field below gets the Enter exactly when it was not taken for sending.
        EXPECT_EQ(bleibt, !f.senden) << f.name;
    }
}

TEST(PaletteImBild, TippenFiltertUndSetztDieAuswahlZurueck) {
    SpracheGesetzt de(Sprache::De);
    Kopflos k;
    stil::setze_design("dunkel", "orange");
    stil::lade_schriften("tafel");
    const auto befehle = palette::baue_befehle(ALLE, {});
    Befehlspalette p;
    p.auswahl = 3;
    std::vector<Palettenbefehl> treffer = palette::filtere(befehle, p.suche);
    auto bild = [&] {
        k.bild([&] { palette::zeige_fenster(p, treffer); });
        treffer = palette::filtere(befehle, p.suche);
    };
    // Typing starts in the very frame the palette opens, before the field holds the keyboard.
    for (char c : std::string("abm")) {
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
        bild();
    }
    // Each frame's character is added, not put in place of the earlier ones.
    EXPECT_EQ(p.suche, "abm");
    EXPECT_EQ(p.auswahl, 0u);
    ASSERT_EQ(treffer.size(), 1u);
    EXPECT_EQ(treffer[0].text, "Abmelden");
    ImGui::GetIO().AddInputCharactersUTF8("ü");
    bild();
    EXPECT_EQ(p.suche, "abmü");
    EXPECT_TRUE(treffer.empty());
    bild();
    EXPECT_TRUE(Kopflos::zeigt("Nichts gefunden."));
}

// ---- With the whole program ----

namespace {

// A logged-in program whose first load has arrived.
struct Angemeldet {
    Programm p{std::string("token"), "http://127.0.0.1:9"};
    std::optional<Befehlspalette> palette;
    std::vector<uint64_t> sichtbar = ALLE;

    Angemeldet() {
        p.geladen();
        tastenbelegung();
    }
    void palette_bild(const Palettentasten& t) {
        p.bildschirm.bild([&] { schale::palette_schritt(*p.a, sichtbar, palette, t); });
    }
    bool abmeldung_verlangt() const { return p.a->abgemeldet.wunsch->load() == p.a->abgemeldet.sitzung; }
};

}  // namespace

TEST(PaletteImProgramm, WahlFuehrtAusUndSchliesst) {
    SpracheGesetzt de(Sprache::De);
    struct Fall {
        const char* suche;
        Palettentasten tasten;
        bool offen_danach;
        std::optional<Navigation> navigation;
        bool abmelden;
        bool neues_projekt;
    };
    const Fall faelle[] = {
        {"gehe zu: term", {.enter = true}, false, Navigation::zu_seite(13), false, false},
        {"abm", {.enter = true}, false, {}, true, false},
        // Escape wins over Enter in the same frame.
        {"abm", {.enter = true, .escape = true}, false, {}, false, false},
        {"neues projekt", {.enter = true}, false, {}, false, true},
        // Enter without a match: nothing, the palette stays.
        {"xyz", {.enter = true}, true, {}, false, false},
        {"proj", {.runter = true}, true, {}, false, false},
    };
    for (const auto& f : faelle) {
        Angemeldet a;
        a.p.a->neues_projekt = NeuesProjekt{};
        a.p.a->neues_projekt->name = "halb getippt";
        a.palette = Befehlspalette{f.suche, 0};
        a.palette_bild(f.tasten);
        EXPECT_EQ(a.palette.has_value(), f.offen_danach) << f.suche;
        EXPECT_EQ(a.p.a->navigation, f.navigation) << f.suche;
        EXPECT_EQ(a.abmeldung_verlangt(), f.abmelden) << f.suche;
        // A chosen "Neues Projekt anlegen" starts the form afresh.
        ASSERT_TRUE(a.p.a->neues_projekt);
        EXPECT_EQ(a.p.a->neues_projekt->name.empty(), f.neues_projekt) << f.suche;
    }
}

TEST(KuerzelImProgramm, RuhenAufTerminalUndRemoteDesktop) {
    SpracheGesetzt de(Sprache::De);
    struct Fall {
        uint64_t seite;
        int taste;
        std::optional<Navigation> erwartet;
        bool palette;
    };
    const Fall faelle[] = {
        {1, '2', Navigation::zu_seite(2), false},
        {13, '2', {}, false},
        {12, '2', {}, false},
        {5, 'E', Navigation::zu_seite(3), false},
        {1, 'K', {}, true},
        {13, 'K', {}, false},
    };
    for (const auto& f : faelle) {
        Angemeldet a;
        ImGuiIO& io = ImGui::GetIO();
        a.p.a->seite = f.seite;
        lass_los(io);
        a.p.bildschirm.bild([] {});
        io.KeyCtrl = true;
        io.KeysDown[f.taste] = true;
        a.p.bildschirm.bild([&] { schale::zeige_leisten(*a.p.a, a.sichtbar, a.palette); });
        lass_los(io);
        EXPECT_EQ(a.p.a->navigation, f.erwartet) << f.seite << " " << char(f.taste);
        EXPECT_EQ(a.palette.has_value(), f.palette) << f.seite << " " << char(f.taste);
    }
}

TEST(KuerzelImProgramm, FragezeichenNurOhneTastaturfokus) {
    SpracheGesetzt de(Sprache::De);
    Angemeldet a;
    std::string feld;
    auto bild = [&](bool mit_feld, bool fragezeichen) {
        if (fragezeichen) ImGui::GetIO().AddInputCharacter('?');
        a.p.bildschirm.bild([&] {
            schale::zeige_leisten(*a.p.a, a.sichtbar, a.palette);
            if (!mit_feld) return;
            ImGui::Begin("feld");
            ImGui::SetKeyboardFocusHere();
            char puffer[64] = {};
            ImGui::InputText("##f", puffer, sizeof puffer);
            if (puffer[0]) feld = puffer;
            ImGui::End();
        });
    };
    // On the terminal too: "?" toggles the list while nothing holds the keyboard.
    a.p.a->seite = Seite::TERMINAL;
    bild(false, true);
    EXPECT_TRUE(a.p.a->tastenkuerzel_offen);
    bild(false, true);
    EXPECT_FALSE(a.p.a->tastenkuerzel_offen);
    // A focused text field gets the "?" instead.
    for (int i = 0; i < 3; ++i) bild(true, false);
    bild(true, true);
    EXPECT_FALSE(a.p.a->tastenkuerzel_offen);
    EXPECT_EQ(feld, "?");
}

// The terminal or remote view that held the keyboard in the last frame types "?" itself; Escape
// closes the list wherever it is open, and that Escape then leaves the frame's key queue, so the
// view drawn after does not get it as well. With the list shut, Escape stays the view's.
TEST(KuerzelImProgramm, FragezeichenGehoertDerAnsichtEscapeDerListe) {
    SpracheGesetzt de(Sprache::De);
    struct Fall {
        const char* name;
        bool offen;
        bool ansicht;  // a view holds the keyboard
        bool fragezeichen, escape;
        bool offen_danach;
        bool escape_fuer_die_ansicht;
    };
    const Fall faelle[] = {
        {"? in the terminal", false, true, true, false, false, false},
        {"? in the terminal, list open", true, true, true, false, true, false},
        {"? with no focus", false, false, true, false, true, false},
        {"Escape closes the list", true, false, false, true, false, false},
        {"Escape in the terminal closes the list", true, true, false, true, false, false},
        {"Escape with the list shut", false, true, false, true, false, true},
    };
    for (const auto& f : faelle) {
        Angemeldet a;
        ImGuiIO& io = ImGui::GetIO();
        a.p.a->seite = Seite::TERMINAL;
        a.p.a->tastenkuerzel_offen = f.offen;
        bool escape_in_der_folge = false;
        auto bild = [&](bool eingabe) {
            if (eingabe && f.fragezeichen) io.AddInputCharacter('?');
            if (eingabe && f.escape) {
                io.KeysDown[256] = true;
                eingabefolge::lege_ab({.art = eingabefolge::Ereignis::Art::Taste, .taste = 256});
            }
            a.p.bildschirm.bild([&] {
                schale::zeige_leisten(*a.p.a, a.sichtbar, a.palette);
                // Where the page, and a view on it, read the queue.
                for (const auto& e : eingabefolge::dieses_bild()) escape_in_der_folge |= e.taste == 256;
                if (f.ansicht) eingabefolge::halte_tastatur();
                schale::zeige_fenster(*a.p.a, a.sichtbar, a.palette);
            });
            lass_los(io);
        };
        bild(false);
        bild(true);
        EXPECT_EQ(a.p.a->tastenkuerzel_offen, f.offen_danach) << f.name;
        EXPECT_EQ(escape_in_der_folge, f.escape_fuer_die_ansicht) << f.name;
    }
}
