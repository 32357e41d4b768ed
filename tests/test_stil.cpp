/*
 * Checks how a scheme, a signal colour and a transparency become a set of colours, and how a font
 * choice becomes ordered lists of font families and then a built ImGui atlas. The colour sums are
 * tested as plain functions first. setze_design then puts their result into process-wide state
 * (HELL, the colours farben() returns and the ImGui style), so tests that call it end with the
 * dark orange design in place. The font tests decide which Windows files exist through a temporary
 * folder named in QW_SCHRIFTORDNER. A newly requested font size becomes available only after
 * schriften_vor_dem_bild has run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <imgui.h>

#include "eingebettet.h"
#include "hilfen.h"
#include "lokal.h"
#include "stil.h"
#include "plattform/systemschriften.h"

namespace fs = std::filesystem;
using stil::Farbe;
using stil::rgb;

namespace {

// Colours are compared as text so that a failed check prints the four channels, such as "{10, 11,
// 12, 128}". std::to_string also turns the 8-bit channels into numbers, where a stream would print
// them as characters.
std::string zeige(Farbe f) {
    return "{" + std::to_string(f.r) + ", " + std::to_string(f.g) + ", " + std::to_string(f.b) + ", " +
           std::to_string(f.a) + "}";
}

}

// The four transparency-dependent colours of every scheme, worked out by hand (single precision,
// +0.5, cut): hintergrund at 1 − d, tief and flaeche at 1 − 0.7·d, knopfgrund at 1 − 0.5·d.
TEST(Thema, FarbenJeSchemaUndDurchsicht) {
    // The expected values are premultiplied: the colour channels shrink by the same factor as
    // alpha, which is why a more transparent row is also darker.
    struct Fall {
        const char* schema;
        int durchsicht;
        Farbe hintergrund, tief, flaeche, knopfgrund;
    };
    // Example, "dunkel" at 50: hintergrund takes factor 0.5, so 19 gives 9.5 + 0.5 = 10 and 255
    // gives 128. tief takes 0.65, so 13 gives 8.95, cut to 8, and 255 gives 166. knopfgrund takes
    // 0.75, so 31 gives 23. The rows for 100 repeat those for 70 because the transparency is held
    // at 70, which leaves hintergrund an alpha of 77.
    const Fall faelle[] = {
        {"dunkel", 0, {19, 21, 23, 255}, {13, 15, 16, 255}, {24, 27, 30, 255}, {31, 35, 39, 255}},
        {"dunkel", 50, {10, 11, 12, 128}, {8, 10, 10, 166}, {16, 18, 20, 166}, {23, 26, 29, 191}},
        {"dunkel", 70, {6, 6, 7, 77}, {7, 8, 8, 130}, {12, 14, 15, 130}, {20, 23, 25, 166}},
        {"dunkel", 100, {6, 6, 7, 77}, {7, 8, 8, 130}, {12, 14, 15, 130}, {20, 23, 25, 166}},
        {"schwarz", 0, {0, 0, 0, 255}, {0, 0, 0, 255}, {10, 10, 10, 255}, {19, 19, 19, 255}},
        {"schwarz", 50, {0, 0, 0, 128}, {0, 0, 0, 166}, {7, 7, 7, 166}, {14, 14, 14, 191}},
        {"schwarz", 70, {0, 0, 0, 77}, {0, 0, 0, 130}, {5, 5, 5, 130}, {12, 12, 12, 166}},
        {"schwarz", 100, {0, 0, 0, 77}, {0, 0, 0, 130}, {5, 5, 5, 130}, {12, 12, 12, 166}},
        {"hell", 0, {233, 235, 238, 255}, {220, 223, 227, 255}, {246, 247, 248, 255}, {236, 238, 240, 255}},
        {"hell", 50, {117, 118, 119, 128}, {143, 145, 148, 166}, {160, 161, 161, 166}, {177, 179, 180, 191}},
        {"hell", 70, {70, 71, 71, 77}, {112, 114, 116, 130}, {125, 126, 126, 130}, {153, 155, 156, 166}},
        {"hell", 100, {70, 71, 71, 77}, {112, 114, 116, 130}, {125, 126, 126, 130}, {153, 155, 156, 166}},
        {"weiss", 0, {255, 255, 255, 255}, {245, 245, 245, 255}, {255, 255, 255, 255}, {242, 242, 242, 255}},
        {"weiss", 50, {128, 128, 128, 128}, {159, 159, 159, 166}, {166, 166, 166, 166}, {182, 182, 182, 191}},
        {"weiss", 70, {77, 77, 77, 77}, {125, 125, 125, 130}, {130, 130, 130, 130}, {157, 157, 157, 166}},
        {"weiss", 100, {77, 77, 77, 77}, {125, 125, 125, 130}, {130, 130, 130, 130}, {157, 157, 157, 166}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.schema) + " " + std::to_string(f.durchsicht));
        stil::Thema t = stil::berechne_thema(f.schema, "orange", f.durchsicht);
        EXPECT_EQ(zeige(t.farben.hintergrund), zeige(f.hintergrund));
        EXPECT_EQ(zeige(t.farben.tief), zeige(f.tief));
        EXPECT_EQ(zeige(t.farben.flaeche), zeige(f.flaeche));
        EXPECT_EQ(zeige(t.farben.knopfgrund), zeige(f.knopfgrund));
        // Floating windows stay opaque whatever the transparency.
        EXPECT_EQ(zeige(t.fenster), zeige(stil::berechne_thema(f.schema, "orange", 0).farben.flaeche));
    }
}

// rgb() yields alpha 255, so comparing whole colours also proves that no transparency reaches
// these nine entries. A colour that started to follow the transparency would pass at 0 and fail at
// 50.
TEST(Thema, UebrigeFarbenBleibenDeckend) {
    struct Fall {
        const char* schema;
        uint32_t erhoben, rahmen, rahmen_stark, text, text_zweit, text_leise, gut, warnung, fehler;
    };
    // The two dark schemes share the weaker text colours and the three status colours; the two
    // light schemes share only the status colours.
    const Fall faelle[] = {
        {"dunkel", 0x272C31, 0x2A2F34, 0x3B4248, 0xE7E9EB, 0xA4AAB0, 0x868D94, 0x4CC38A, 0xFFB224, 0xF2556F},
        {"schwarz", 0x1E1E1E, 0x222222, 0x363636, 0xFFFFFF, 0xA4AAB0, 0x868D94, 0x4CC38A, 0xFFB224, 0xF2556F},
        {"hell", 0xE0E3E6, 0xCFD3D8, 0xB4BAC1, 0x15181B, 0x444B53, 0x5D656E, 0x1A7F52, 0x8F5500, 0xBF2748},
        {"weiss", 0xE8E8E8, 0xDDDDDD, 0xBBBBBB, 0x000000, 0x333333, 0x5C5C5C, 0x1A7F52, 0x8F5500, 0xBF2748},
    };
    for (const Fall& f : faelle)
        for (int d : {0, 50, 70, 100}) {
            SCOPED_TRACE(std::string(f.schema) + " " + std::to_string(d));
            stil::Farben p = stil::berechne_thema(f.schema, "blau", d).farben;
            EXPECT_EQ(p.erhoben, rgb(f.erhoben));
            EXPECT_EQ(p.rahmen, rgb(f.rahmen));
            EXPECT_EQ(p.rahmen_stark, rgb(f.rahmen_stark));
            EXPECT_EQ(p.text, rgb(f.text));
            EXPECT_EQ(p.text_zweit, rgb(f.text_zweit));
            EXPECT_EQ(p.text_leise, rgb(f.text_leise));
            EXPECT_EQ(p.gut, rgb(f.gut));
            EXPECT_EQ(p.warnung, rgb(f.warnung));
            EXPECT_EQ(p.fehler, rgb(f.fehler));
        }
}

TEST(Thema, SignalfarbenNachHelligkeit) {
    struct Fall {
        const char* akzent;
        // Three colours for the dark schemes and three for the light ones. The order inside each
        // array matters, since the checks below read it by index.
        uint32_t dunkel[3], hell[3];   // signal, signal_text, auf_signal
    };
    const Fall faelle[] = {
        {"orange", {0xFF4A1C, 0xFF6A3D, 0x170A05}, {0xC93A10, 0xA92F0C, 0xFFFFFF}},
        {"blau", {0x4C9DFF, 0x77B4FF, 0x04101F}, {0x1C5ECC, 0x154AA3, 0xFFFFFF}},
        {"gruen", {0x34D17F, 0x62DD9C, 0x03150B}, {0x12774A, 0x0D5E3A, 0xFFFFFF}},
        {"violett", {0xA98BFF, 0xBDA6FF, 0x120A24}, {0x6A3FD0, 0x5430AD, 0xFFFFFF}},
        {"pink", {0xFF5FA2, 0xFF85B8, 0x220712}, {0xBD1D66, 0x981651, 0xFFFFFF}},
        // Anything else is orange.
        {"", {0xFF4A1C, 0xFF6A3D, 0x170A05}, {0xC93A10, 0xA92F0C, 0xFFFFFF}},
        {"Blau", {0xFF4A1C, 0xFF6A3D, 0x170A05}, {0xC93A10, 0xA92F0C, 0xFFFFFF}},
    };
    for (const Fall& f : faelle)
        for (const char* schema : {"dunkel", "schwarz", "hell", "weiss"}) {
            SCOPED_TRACE(std::string(f.akzent) + " " + schema);
            // The signal colour depends only on whether the scheme is light, so "schwarz" must
            // give the same three values as "dunkel", and "weiss" the same as "hell".
            const uint32_t* w = stil::ist_hell(schema) ? f.hell : f.dunkel;
            // At 70, the strongest transparency that has an effect, the signal colours must still
            // come out opaque.
            stil::Thema t = stil::berechne_thema(schema, f.akzent, 70);
            EXPECT_EQ(t.farben.signal, rgb(w[0]));
            EXPECT_EQ(t.farben.signal_text, rgb(w[1]));
            EXPECT_EQ(t.farben.auf_signal, rgb(w[2]));
            // Selection: the signal colour premultiplied to 45 %, alpha 115.
            Farbe s = rgb(w[0]);
            // Works out the expected value independently of stil::mal. For 0xFF4A1C, 255 gives
            // 115.25, 74 gives 33.8 and 28 gives 13.1, so the selection is {115, 33, 13, 115}.
            auto k = [](uint8_t c) { return uint8_t(float(c) * 0.45f + 0.5f); };
            EXPECT_EQ(zeige(t.auswahl), zeige({k(s.r), k(s.g), k(s.b), 115}));
        }
}

TEST(Thema, UnbekannteSchemataSindDunkel) {
    stil::Farben dunkel = stil::berechne_thema("dunkel", "orange", 0).farben;
    // Scheme names are matched exactly: a capital letter or a trailing blank makes the name
    // unknown. ist_hell and berechne_thema must agree on this, or light signal colours would be
    // paired with dark surfaces.
    for (const char* s : {"", "Hell", "WEISS", "hell "}) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(stil::ist_hell(s));
        EXPECT_EQ(stil::berechne_thema(s, "orange", 0).farben, dunkel);
    }
    EXPECT_TRUE(stil::ist_hell("hell"));
    EXPECT_TRUE(stil::ist_hell("weiss"));
    EXPECT_FALSE(stil::ist_hell("schwarz"));
}

TEST(Farbe, MalRundetAlleVierKanaele) {
    struct Fall {
        Farbe ein;
        float faktor;
        Farbe aus;
    };
    // Each channel, alpha included, is multiplied, raised by 0.5, cut and kept within 0 to 255.
    // With 0.6, 111 gives 66.6 + 0.5 = 67.1, so 67. Without the limits, 200 times 2 would not fit
    // into eight bits.
    const Fall faelle[] = {
        {{255, 255, 255, 255}, 0.12f, {31, 31, 31, 31}},
        {{242, 85, 111, 255}, 0.6f, {145, 51, 67, 153}},
        {{1, 2, 3, 4}, 0.5f, {1, 1, 2, 2}},        // halves round up
        {{200, 200, 200, 200}, 2.0f, {255, 255, 255, 255}},   // held within 255
        {{200, 200, 200, 200}, -1.0f, {0, 0, 0, 0}},
    };
    for (const Fall& f : faelle) EXPECT_EQ(zeige(stil::mal(f.ein, f.faktor)), zeige(f.aus));
}

// ImGui blends with straight alpha: the premultiplied channels are divided back.
TEST(Farbe, ImguiFarbeOhneVormultiplikation) {
    struct Fall {
        Farbe ein;
        ImU32 aus;
    };
    // Each channel is divided by alpha / 255 and rounded: 10 at alpha 128 gives 19.9, so 20. Alpha
    // 0 must give plain zero without a division. In the last row 9 * 255 / 3 would be 765, which
    // would spill into the neighbouring channel if it were not held.
    const Fall faelle[] = {
        {rgb(0x131517), IM_COL32(0x13, 0x15, 0x17, 255)},
        {{10, 11, 12, 128}, IM_COL32(20, 22, 24, 128)},
        {{31, 31, 31, 31}, IM_COL32(255, 255, 255, 31)},
        {{0, 0, 0, 0}, IM_COL32(0, 0, 0, 0)},
        {{9, 0, 0, 3}, IM_COL32(255, 0, 0, 3)},   // an invalid premultiplied colour is held at 255
    };
    for (const Fall& f : faelle) EXPECT_EQ(f.ein.u32(), f.aus) << zeige(f.ein);
}

// Gives each test its own ImGui context, whose style setze_design can fill. Transparency and
// design live outside the context and would carry over into later tests, so TearDown puts them
// back. It does so after the context is gone, which means setze_design has to work without a
// current context too.
struct ImguiKontext : ::testing::Test {
    ImGuiContext* k = nullptr;
    void SetUp() override { k = ImGui::CreateContext(); }
    void TearDown() override {
        ImGui::DestroyContext(k);
        stil::DURCHSICHT = 0;
        stil::setze_design("dunkel", "orange");
    }
};

TEST_F(ImguiKontext, SetzeDesignSchaltetHellUndDunkel) {
    // setze_design takes no transparency argument; it reads this global, so the value must be set
    // before the call.
    stil::DURCHSICHT = 50;
    stil::setze_design("hell", "blau");
    EXPECT_TRUE(stil::HELL.load());
    ImGuiStyle& s = ImGui::GetStyle();
    stil::Thema hell = stil::berechne_thema("hell", "blau", 50);
    // ImGui stores style colours as floats. Converting them back to 32 bits allows an exact
    // comparison with u32(), which has already undone the premultiplication.
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_WindowBg]), hell.fenster.u32());
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Header]), hell.auswahl.u32());
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Text]), rgb(0x15181B).u32());
    EXPECT_EQ(stil::farben(), hell.farben);
    EXPECT_EQ(s.ItemSpacing.x, 8);
    EXPECT_EQ(s.WindowPadding.y, 14);

    // A second call on the same context must replace what the light scheme left behind, in the
    // ImGui style as well as in HELL and farben().
    stil::setze_design("dunkel", "blau");
    EXPECT_FALSE(stil::HELL.load());
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Header]),
              stil::berechne_thema("dunkel", "blau", 50).auswahl.u32());
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Text]), rgb(0xE7E9EB).u32());
    // The same value as the "dunkel" row for 50 in the table above: farben() keeps the
    // premultiplied colour, unlike the ImGui style.
    EXPECT_EQ(stil::farben().hintergrund, (Farbe{10, 11, 12, 128}));
}

// agent_farbe and prioritaet_farbe take no scheme; they follow the design set last. The design is
// therefore switched inside the loop, before the colours are asked for.
TEST(Thema, AgentUndPrioritaet) {
    stil::DURCHSICHT = 0;
    struct Fall {
        const char* wer;
        uint32_t dunkel, hell;
    };
    const Fall faelle[] = {
        {"ich", 0xC79BF0, 0x8040B8},   {"rtk", 0xD6C35C, 0x7F7000},
        {"codex", 0x4FD1B0, 0x0B7F64}, {"claude", 0xD2926B, 0xA65A33},
        {"antigravity", 0x5EA8FF, 0x2766C4},
        // Keys are case-sensitive; unknown keys are muted text.
        {"Claude", 0x868D94, 0x5D656E}, {"", 0x868D94, 0x5D656E},
    };
    for (const char* schema : {"dunkel", "hell"}) {
        stil::setze_design(schema, "orange");
        bool hell = stil::HELL.load();
        for (const Fall& f : faelle) EXPECT_EQ(stil::agent_farbe(f.wer), rgb(hell ? f.hell : f.dunkel)) << f.wer;
        // "hoch" takes the error colour of the current scheme and "niedrig" the muted text.
        // Everything else, including the capitalised "Hoch", falls back to the secondary text
        // colour.
        EXPECT_EQ(stil::prioritaet_farbe("hoch"), rgb(hell ? 0xBF2748 : 0xF2556F));
        EXPECT_EQ(stil::prioritaet_farbe("niedrig"), stil::farben().text_leise);
        EXPECT_EQ(stil::prioritaet_farbe("mittel"), stil::farben().text_zweit);
        EXPECT_EQ(stil::prioritaet_farbe("Hoch"), stil::farben().text_zweit);
    }
    stil::setze_design("dunkel", "orange");
}

// The overload taking a Design must pass on both theme and akzent: "weiss" makes HELL true, and
// "pink" on a light scheme gives 0xBD1D66 rather than the dark variant 0xFF5FA2.
TEST(Thema, DesignSatzWendetSchemaUndSignalAn) {
    Design d;
    d.theme = "weiss";
    d.akzent = "pink";
    stil::setze_design(d);
    EXPECT_TRUE(stil::HELL.load());
    EXPECT_EQ(stil::farben().signal, rgb(0xBD1D66));
    stil::setze_design("dunkel", "orange");
}

// ---- Fonts ----

namespace {

using Liste = std::vector<std::string>;
// The built-in font that stands behind the text fonts in every family list, with only "Symbole"
// allowed after it.
const std::string PS = std::string(stil::STANDARDSCHRIFT);

std::set<std::string> ALLE_DATEIEN{"segoeui.ttf", "seguisb.ttf", "consola.ttf", "consolab.ttf", "georgia.ttf",
                                   "georgiab.ttf", "verdana.ttf", "verdanab.ttf", "seguisym.ttf"};

// A fonts folder that holds the named Windows files (copies of a built-in font) and nothing else.
struct Schriftordner {
    // Members are destroyed in reverse order, so umgebung goes before ordner. Swapping the two
    // would leave the variable naming a folder that is already gone.
    TempOrdner ordner;
    // Optional because the variable is set only at the end of the constructor, once the folder
    // holds its files.
    std::optional<Umgebung> umgebung;
    explicit Schriftordner(const std::set<std::string>& dateien) {
        // The content is the same for every file name. The plan depends only on which files can be
        // read, so one valid font is enough. The embedded font has to exist, as the result is
        // dereferenced unchecked.
        std::string_view schrift = *eingebettet::finde("schriften/Geist-Regular.ttf");
        // The stream is a temporary that ends with its statement, so each file is flushed and
        // closed before anything reads it.
        for (const std::string& d : dateien)
            std::ofstream(ordner.pfad / d, std::ios::binary).write(schrift.data(), std::streamsize(schrift.size()));
        umgebung.emplace("QW_SCHRIFTORDNER", ordner.pfad.string());
    }
};

// Builds the plan from the files lies() can really deliver at this moment. A Schriftordner must
// therefore be alive when this is called, or the machine's own fonts would decide the result.
stil::Schriftplan plan_im_ordner(std::string_view wahl) {
    return stil::plane_schriften(wahl, [](std::string_view d) { return systemschriften::lies(d).has_value(); });
}

}

#ifndef _WIN32
// Every Windows font name has a stand-in on this machine (fonts-dejavu-core, fonts-liberation2).
TEST(Systemschriften, JederWindowsNameHatEinenErsatz) {
    Umgebung ohne("QW_SCHRIFTORDNER", std::nullopt);
    // finde having an answer is not enough; lies must also deliver the content of what was found.
    for (const std::string& d : ALLE_DATEIEN) {
        auto p = systemschriften::finde(d);
        ASSERT_TRUE(p.has_value()) << d;
        EXPECT_TRUE(systemschriften::lies(d).has_value()) << d;
    }
    EXPECT_FALSE(systemschriften::finde("gibtsnicht.ttf").has_value());
    // Segoe UI and Verdana must not fall on the same file, or the two choices look alike.
    EXPECT_NE(*systemschriften::finde("segoeui.ttf"), *systemschriften::finde("verdana.ttf"));
}
#endif

// One folder covers three cases: a usable file, a file that exists but is empty, and a file that
// is absent. The empty one is added after the constructor and still counts, because the folder is
// read at the time of the call.
TEST(Systemschriften, OrdnerUeberschreibtUndLeereDateiFehlt) {
    Schriftordner o({"consola.ttf"});
    std::ofstream(o.ordner.pfad / "segoeui.ttf").close();   // empty: unreadable as a font
    EXPECT_TRUE(systemschriften::lies("consola.ttf").has_value());
    EXPECT_FALSE(systemschriften::lies("segoeui.ttf").has_value());
    EXPECT_FALSE(systemschriften::lies("verdana.ttf").has_value());   // only the folder counts
}

// Checks the fallback order of all six families. A glyph is looked for from front to back, so a
// swapped name changes which font draws a letter even if the same names are present.
TEST(Schriften, FamilienJeWahlUndVorhandenenDateien) {
    struct Fall {
        const char* name;
        std::set<std::string> dateien;
        const char* wahl;
        Liste prop, mono, fett, anzeige, monofett, punkt;
    };
    const Liste SYM{"Symbole"};
    // Takes the first list by value, so the shared lists P, M and SYM stay unchanged while rows
    // are put together from them.
    auto mit = [](Liste l, const Liste& rest) {
        l.insert(l.end(), rest.begin(), rest.end());
        return l;
    };
    const Liste P{"WinUI", PS}, M{"WinMono", PS};
    // Example, "verdana" with all files, family Fett: VerdanaFett, GeistFett, WinUIFett, WinUI,
    // the built-in standard font, Symbole. With "system", WinUIFett stands twice, since a leading
    // font is not taken out of its usual place. A pair leads only if both its files are readable,
    // but a lone seguisb.ttf still serves as WinUIFett further back. "mono" needs no Windows file,
    // so it leads even in an empty folder.
    const Fall faelle[] = {
        {"alle, tafel", ALLE_DATEIEN, "tafel",
         mit(mit({"Geist"}, P), SYM), mit(mit({"GeistMono"}, M), SYM),
         mit(mit({"GeistFett", "WinUIFett"}, P), SYM), mit(mit({"Unbounded", "GeistFett", "WinUIFett"}, P), SYM),
         mit(mit({"GeistMonoFett", "WinMonoFett"}, M), SYM), mit(mit({"Doto", "GeistMono"}, M), SYM)},
        {"alle, verdana", ALLE_DATEIEN, "verdana",
         mit(mit({"Verdana", "Geist"}, P), SYM), mit(mit({"GeistMono"}, M), SYM),
         mit(mit({"VerdanaFett", "GeistFett", "WinUIFett"}, P), SYM),
         mit(mit({"VerdanaFett", "Unbounded", "GeistFett", "WinUIFett"}, P), SYM),
         mit(mit({"GeistMonoFett", "WinMonoFett"}, M), SYM), mit(mit({"Doto", "GeistMono"}, M), SYM)},
        {"alle, serif", ALLE_DATEIEN, "serif",
         mit(mit({"Georgia", "Geist"}, P), SYM), mit(mit({"GeistMono"}, M), SYM),
         mit(mit({"GeorgiaFett", "GeistFett", "WinUIFett"}, P), SYM),
         mit(mit({"GeorgiaFett", "Unbounded", "GeistFett", "WinUIFett"}, P), SYM),
         mit(mit({"GeistMonoFett", "WinMonoFett"}, M), SYM), mit(mit({"Doto", "GeistMono"}, M), SYM)},
        {"alle, system", ALLE_DATEIEN, "system",
         mit(mit({"WinUI", "Geist"}, P), SYM), mit(mit({"GeistMono"}, M), SYM),
         mit(mit({"WinUIFett", "GeistFett", "WinUIFett"}, P), SYM),
         mit(mit({"WinUIFett", "Unbounded", "GeistFett", "WinUIFett"}, P), SYM),
         mit(mit({"GeistMonoFett", "WinMonoFett"}, M), SYM), mit(mit({"Doto", "GeistMono"}, M), SYM)},
        // The dot-matrix family never takes the leading pair.
        {"alle, mono", ALLE_DATEIEN, "mono",
         mit(mit({"GeistMono", "Geist"}, P), SYM), mit(mit({"GeistMono"}, M), SYM),
         mit(mit({"GeistMonoFett", "GeistFett", "WinUIFett"}, P), SYM),
         mit(mit({"GeistMonoFett", "Unbounded", "GeistFett", "WinUIFett"}, P), SYM),
         mit(mit({"GeistMonoFett", "WinMonoFett"}, M), SYM), mit(mit({"Doto", "GeistMono"}, M), SYM)},
        // Case matters: "Mono" is no known choice.
        {"alle, Mono", ALLE_DATEIEN, "Mono",
         mit(mit({"Geist"}, P), SYM), mit(mit({"GeistMono"}, M), SYM),
         mit(mit({"GeistFett", "WinUIFett"}, P), SYM), mit(mit({"Unbounded", "GeistFett", "WinUIFett"}, P), SYM),
         mit(mit({"GeistMonoFett", "WinMonoFett"}, M), SYM), mit(mit({"Doto", "GeistMono"}, M), SYM)},
        {"keine, mono", {}, "mono",
         {"GeistMono", "Geist", PS}, {"GeistMono", PS}, {"GeistMonoFett", "GeistFett", PS},
         {"GeistMonoFett", "Unbounded", "GeistFett", PS}, {"GeistMonoFett", PS}, {"Doto", "GeistMono", PS}},
        // Without the bold Segoe UI its regular stands in; the name appears twice.
        {"ohne seguisb", {"segoeui.ttf", "consola.ttf", "seguisym.ttf"}, "tafel",
         {"Geist", "WinUI", PS, "Symbole"}, {"GeistMono", "WinMono", PS, "Symbole"},
         {"GeistFett", "WinUI", "WinUI", PS, "Symbole"}, {"Unbounded", "GeistFett", "WinUI", "WinUI", PS, "Symbole"},
         {"GeistMonoFett", "WinMono", "WinMono", PS, "Symbole"}, {"Doto", "GeistMono", "WinMono", PS, "Symbole"}},
        // Half a pair leaves Geist in front, as for "tafel".
        {"serif ohne georgiab", {"georgia.ttf"}, "serif",
         {"Geist", PS}, {"GeistMono", PS}, {"GeistFett", PS}, {"Unbounded", "GeistFett", PS},
         {"GeistMonoFett", PS}, {"Doto", "GeistMono", PS}},
        {"system ohne segoeui", {"seguisb.ttf"}, "system",
         {"Geist", PS}, {"GeistMono", PS}, {"GeistFett", "WinUIFett", PS}, {"Unbounded", "GeistFett", "WinUIFett", PS},
         {"GeistMonoFett", PS}, {"Doto", "GeistMono", PS}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Has to stand before the plan is made, and lives for one row only, so no file from one
        // case is found by the next.
        Schriftordner ordner(f.dateien);
        stil::Schriftplan p = plan_im_ordner(f.wahl);
        using stil::Familie;
        // familien is indexed by the numeric value of Familie, so reordering that enum moves the
        // lists along with it.
        EXPECT_EQ(p.familien[int(Familie::Proportional)], f.prop);
        EXPECT_EQ(p.familien[int(Familie::Mono)], f.mono);
        EXPECT_EQ(p.familien[int(Familie::Fett)], f.fett);
        EXPECT_EQ(p.familien[int(Familie::Anzeige)], f.anzeige);
        EXPECT_EQ(p.familien[int(Familie::MonoFett)], f.monofett);
        EXPECT_EQ(p.familien[int(Familie::Punkt)], f.punkt);
    }
}

// Georgia and Verdana are read only for their own choice; a read half pair stays in no list.
TEST(Schriften, GeorgiaUndVerdanaNurFuerIhreWahl) {
    Schriftordner ordner(ALLE_DATEIEN);
    // Records which files the plan asks for. Answering true each time keeps a missing file from
    // cutting the search short, and the set ignores repeated requests.
    auto gelesen = [](std::string_view wahl) {
        std::set<std::string> g;
        stil::plane_schriften(wahl, [&g](std::string_view d) {
            g.insert(std::string(d));
            return true;
        });
        return g;
    };
    // Compared as a whole set, so any additional file read for the default choice fails here. The
    // later checks look only at single names.
    EXPECT_EQ(gelesen("tafel"), (std::set<std::string>{"segoeui.ttf", "seguisb.ttf", "consola.ttf",
                                                          "consolab.ttf", "seguisym.ttf"}));
    EXPECT_TRUE(gelesen("serif").count("georgiab.ttf"));
    EXPECT_FALSE(gelesen("serif").count("verdana.ttf"));
    EXPECT_TRUE(gelesen("verdana").count("verdanab.ttf"));
    EXPECT_FALSE(gelesen("system").count("georgia.ttf"));
}

// The context owns its font atlas, so ImFont pointers from one test are invalid in the next, and
// each test calls lade_schriften again.
struct Atlas : ::testing::Test {
    ImGuiContext* k = nullptr;
    void SetUp() override {
        k = ImGui::CreateContext();
        // Without a file name ImGui neither reads nor writes its settings file, so a test run
        // leaves nothing in the working directory.
        ImGui::GetIO().IniFilename = nullptr;
    }
    void TearDown() override { ImGui::DestroyContext(k); }
};

#ifndef _WIN32
// Every family renders the letters and signs the UI texts use, in every font choice, with this
// machine's stand-ins for the Windows fonts; what a built-in font lacks comes from those behind it.
TEST_F(Atlas, JedeFamilieHatDieZeichenDerOberflaeche) {
    Umgebung ohne_ordner("QW_SCHRIFTORDNER", std::nullopt);
    // All these characters lie in the basic plane, so each is a single char16_t and can be looked
    // up one by one as an ImWchar.
    const std::u16string buchstaben = u"äöüÄÖÜß–—…·→←↑↓€ąćęłńóśźżĄĆĘŁŃÓŚŹŻ„“”‚‘’×%";
    const std::u16string zeichen = buchstaben + u"✓✕★⚠●▲▼⏎⌘−≤";
    for (const char* wahl : {"tafel", "system", "verdana", "serif", "mono"}) {
        stil::lade_schriften(wahl);
        // Both sizes of every family are requested before the build, so a single rebuild per font
        // choice covers them all. The returned fonts are ignored here because they may still be
        // substitutes.
        for (int fi = 0; fi < stil::FAMILIEN; ++fi) {
            stil::schrift(stil::Familie(fi), 14);
            stil::schrift(stil::Familie(fi), 30);
        }
        stil::schriften_vor_dem_bild();
        for (int fi = 0; fi < stil::FAMILIEN; ++fi) {
            // Large sizes carry letters and punctuation only.
            for (auto [groesse, menge] : {std::pair{14.0f, &zeichen}, std::pair{30.0f, &buchstaben}}) {
                // Asked for again after the build, since only now does the call return the font in
                // its true size. The ASSERT stops the test if it does not, as the glyph checks
                // would otherwise examine a substitute.
                ImFont* f = stil::schrift(stil::Familie(fi), groesse);
                ASSERT_EQ(f->FontSize, groesse);
                // FindGlyphNoFallback returns null for a missing glyph. The ordinary FindGlyph
                // would return the fallback glyph and hide the gap.
                for (char16_t c : *menge)
                    EXPECT_NE(f->FindGlyphNoFallback(ImWchar(c)), nullptr)
                        << wahl << " " << stil::FAMILIENNAMEN[fi] << " " << groesse << " U+" << std::hex << int(c);
                // Cut-off texts end in a real ellipsis.
                EXPECT_EQ(f->EllipsisChar, 0x2026);
            }
        }
    }
}
#endif

TEST_F(Atlas, GroessenWerdenVorDemNaechstenBildGebaut) {
    // An empty folder leaves only the built-in fonts, so the result does not depend on what the
    // machine has installed.
    Schriftordner ordner({});
    stil::lade_schriften("tafel");
    EXPECT_TRUE(stil::schriften_vor_dem_bild());   // the build above changed the atlas
    EXPECT_FALSE(stil::schriften_vor_dem_bild());
    // An unknown size is only noted. Until the next build the caller gets a usable font of another
    // size, never null, so text can be drawn in the meantime.
    ImFont* ersatz = stil::schrift(stil::Familie::Punkt, 40);
    ASSERT_NE(ersatz, nullptr);
    EXPECT_NE(ersatz->FontSize, 40);
    // True means that the atlas was rebuilt. Font pointers obtained earlier should then be asked
    // for again, as is done on the next line.
    EXPECT_TRUE(stil::schriften_vor_dem_bild());
    ImFont* f = stil::schrift(stil::Familie::Punkt, 40);
    EXPECT_EQ(f->FontSize, 40);
    EXPECT_EQ(stil::art_von(f), std::make_pair(stil::Familie::Punkt, 40.0f));
    // Half points are kept, finer steps rounded.
    stil::schrift(stil::Familie::Mono, 9.5f);
    // 9.5 is a new size and forces a build. 9.6 is rounded to the nearest half point, 9.5, so it
    // returns the same font and leaves nothing to build, which the later EXPECT_FALSE confirms.
    EXPECT_TRUE(stil::schriften_vor_dem_bild());
    EXPECT_EQ(stil::schrift(stil::Familie::Mono, 9.5f)->FontSize, 9.5f);
    EXPECT_EQ(stil::schrift(stil::Familie::Mono, 9.6f), stil::schrift(stil::Familie::Mono, 9.5f));
    EXPECT_FALSE(stil::schriften_vor_dem_bild());
    EXPECT_EQ(ImGui::GetIO().FontDefault, stil::schrift(stil::Familie::Proportional, 14));
}

TEST_F(Atlas, TextstileNehmenFamilieGroesseUndFarbe) {
    Schriftordner ordner({});
    stil::setze_design("dunkel", "orange");
    stil::lade_schriften("tafel");
    // Read after setze_design, because the text styles take their colours from the design in force
    // when they are created.
    stil::Farben f = stil::farben();
    stil::Stiltext k = stil::klein("a");
    EXPECT_EQ(k.groesse, 12);
    EXPECT_EQ(k.farbe, f.text_leise);
    // An empty familie or farbe means that the style does not fix it: klein sets size and colour
    // only, while fett sets the family and leaves the colour open.
    EXPECT_FALSE(k.familie.has_value());
    stil::Stiltext p = stil::punktschrift("1", 28);
    EXPECT_EQ(p.familie, stil::Familie::Punkt);
    EXPECT_EQ(p.groesse, 28);
    EXPECT_EQ(p.farbe, f.warnung);
    EXPECT_EQ(stil::gedaempft("a").farbe, f.text_zweit);
    stil::Stiltext fett = stil::fett("a");
    EXPECT_EQ(fett.familie, stil::Familie::Fett);
    EXPECT_FALSE(fett.farbe.has_value());
}
