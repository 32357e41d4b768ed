#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include <imgui.h>

#include "atlascache.h"
#include "eingebettet.h"
#include "hilfen.h"
#include "stil.h"

namespace {

namespace fs = std::filesystem;

// What a drawn text depends on: every font's glyph table and metrics, the texture and the
// pixels ImGui draws lines, the white fill and the mouse cursors from.
struct Abbild {
    struct Schrift {
        int familie = 0;
        float groesse = 0;
        float font_size = 0, ascent = 0, descent = 0, fallback_advance = 0;
        int fallback = 0, ellipsis = 0, dot = 0;
        std::vector<std::tuple<unsigned, unsigned, unsigned, float, float, float, float, float, float, float, float, float>> glyphen;
        std::vector<float> vorschub;   // IndexAdvanceX
        std::vector<ImWchar> index;    // IndexLookup
        bool operator==(const Schrift&) const = default;
    };
    std::vector<Schrift> schriften;
    int breite = 0, hoehe = 0;
    std::string pixel;
    std::vector<float> uv;   // white pixel, lines, scale
    std::vector<std::tuple<int, int, int, int>> rechtecke;
    bool operator==(const Abbild&) const = default;
};

Abbild abbild() {
    ImFontAtlas& a = *ImGui::GetIO().Fonts;
    Abbild b;
    unsigned char* p = nullptr;
    a.GetTexDataAsAlpha8(&p, &b.breite, &b.hoehe);
    b.pixel.assign(reinterpret_cast<const char*>(p), size_t(b.breite) * size_t(b.hoehe));
    b.uv = {a.TexUvWhitePixel.x, a.TexUvWhitePixel.y, a.TexUvScale.x, a.TexUvScale.y};
    for (const ImVec4& l : a.TexUvLines) b.uv.insert(b.uv.end(), {l.x, l.y, l.z, l.w});
    for (const ImFontAtlasCustomRect& r : a.CustomRects) b.rechtecke.emplace_back(r.X, r.Y, r.Width, r.Height);
    for (const ImFont* f : a.Fonts) {
        Abbild::Schrift s;
        auto [familie, groesse] = stil::art_von(f);
        s.familie = int(familie);
        s.groesse = groesse;
        s.font_size = f->FontSize;
        s.ascent = f->Ascent;
        s.descent = f->Descent;
        s.fallback_advance = f->FallbackAdvanceX;
        s.fallback = f->FallbackChar;
        s.ellipsis = f->EllipsisChar;
        s.dot = f->DotChar;
        for (const ImFontGlyph& g : f->Glyphs)
            s.glyphen.emplace_back(g.Codepoint, g.Visible, g.Colored, g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1);
        s.vorschub.assign(f->IndexAdvanceX.begin(), f->IndexAdvanceX.end());
        s.index.assign(f->IndexLookup.begin(), f->IndexLookup.end());
        b.schriften.push_back(std::move(s));
    }
    return b;
}

std::string lies(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void schreibe(const fs::path& p, std::string_view s) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(s.data(), std::streamsize(s.size()));
}

// One process start as far as the fonts go: a fresh ImGui context and the fonts of a choice.
struct Start {
    ImGuiContext* k = ImGui::CreateContext();
    explicit Start(const char* wahl = "tafel") {
        ImGui::GetIO().IniFilename = nullptr;
        stil::lade_schriften(wahl);
        stil::schriften_vor_dem_bild();
    }
    ~Start() { ImGui::DestroyContext(k); }
};

// A cache folder and a fonts folder of its own (one system font, a copy of a built-in one), so
// what this machine has installed does not shape the atlas.
struct AtlasCache : ::testing::Test {
    TempOrdner cache, schriften;
    std::optional<Umgebung> ordner;
    fs::path datei;
    void SetUp() override {
        std::string_view geist = *eingebettet::finde("schriften/Geist-Regular.ttf");
        schreibe(schriften.pfad / "seguisym.ttf", geist);
        ordner.emplace("QW_SCHRIFTORDNER", schriften.pfad.string());
        stil::setze_atlasordner(cache.pfad);
        datei = cache.pfad / "schriftatlas-tafel.bin";
    }
    void TearDown() override { stil::setze_atlasordner({}); }
};

}

// The second start reads the atlas the first one built and draws with exactly the same glyphs and
// pixels; the atlas built ahead of the window takes the cache too.
TEST_F(AtlasCache, GelesenerAtlasGleichtDemGebauten) {
    Abbild gebaut;
    int bauten = stil::atlas_bauten();
    {
        Start s;
        EXPECT_EQ(stil::atlas_bauten(), bauten + 1);
        gebaut = abbild();
    }
    ASSERT_TRUE(fs::exists(datei));
    {
        Start s;
        EXPECT_EQ(stil::atlas_bauten(), bauten + 1);
        EXPECT_TRUE(abbild() == gebaut);
        EXPECT_EQ(stil::schrift(stil::Familie::Fett, 16)->FontSize, 16);
        EXPECT_EQ(ImGui::GetIO().FontDefault, stil::schrift(stil::Familie::Proportional, stil::GROESSE_TEXT));
    }
    stil::baue_schriften_vorab("tafel");
    stil::warte_auf_vorab();
    {
        Start s;
        EXPECT_EQ(stil::atlas_bauten(), bauten + 1);
        EXPECT_TRUE(abbild() == gebaut);
    }
}

// A short, damaged or foreign file is ignored: the fonts are built as without one, and the file is
// written anew.
TEST_F(AtlasCache, BeschaedigteDateiWirdUebergangenUndErsetzt) {
    Abbild gebaut;
    {
        Start s;
        gebaut = abbild();
    }
    const std::string gut = lies(datei);
    ASSERT_GT(gut.size(), 200u);
    // Magic, key, payload length and digest, then the payload.
    constexpr size_t KEY = 8, LAENGE = 40, SUMME = 48, INHALT = 80;
    auto gekippt = [&](size_t stelle) {
        std::string s = gut;
        s[stelle] = char(s[stelle] ^ 0x10);
        return s;
    };
    std::string fremd;
    {
        // The atlas of other font files: same name, another key.
        Umgebung anders("QW_SCHRIFTORDNER", cache.pfad.string());
        TempOrdner woanders;
        stil::setze_atlasordner(woanders.pfad);
        Start s;
        fremd = lies(woanders.pfad / "schriftatlas-tafel.bin");
        stil::setze_atlasordner(cache.pfad);
    }
    ASSERT_FALSE(fremd.empty());
    ASSERT_NE(fremd.substr(KEY, 32), gut.substr(KEY, 32));
    const std::vector<std::pair<const char*, std::string>> faelle{
        {"empty", ""},
        {"one byte", gut.substr(0, 1)},
        {"header only", gut.substr(0, INHALT)},
        {"one byte short", gut.substr(0, gut.size() - 1)},
        {"one byte more", gut + "x"},
        {"magic", gekippt(0)},
        {"key", gekippt(KEY + 5)},
        {"length", gekippt(LAENGE)},
        {"digest", gekippt(SUMME + 31)},
        {"payload start", gekippt(INHALT)},
        {"glyph table", gekippt(INHALT + (gut.size() - INHALT) / 3)},
        {"last pixel", gekippt(gut.size() - 1)},
        {"text file", "not an atlas at all\n"},
        {"other fonts", fremd},
    };
    for (const auto& [name, inhalt] : faelle) {
        SCOPED_TRACE(name);
        schreibe(datei, inhalt);
        int bauten = stil::atlas_bauten();
        Start s;
        EXPECT_EQ(stil::atlas_bauten(), bauten + 1);
        EXPECT_TRUE(abbild() == gebaut);
        EXPECT_TRUE(lies(datei) == gut) << "the file is not written anew";
    }
    // The same bytes straight into an atlas: refused, and the atlas left empty.
    for (const auto& [name, inhalt] : faelle) {
        SCOPED_TRACE(name);
        ImFontAtlas atlas;
        atlascache::Schluessel k{};
        std::memcpy(k.data(), gut.data() + KEY, k.size());
        EXPECT_FALSE(atlascache::entpacke(inhalt, k, atlas).has_value());
        EXPECT_EQ(atlas.Fonts.Size, 0);
        EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
    }
}

// A changed font file, or another choice, does not take the stored atlas.
TEST_F(AtlasCache, AndereSchriftdateienBauenNeu) {
    { Start s; }
    int bauten = stil::atlas_bauten();
    // Same content, a longer file: the size is part of the key.
    schreibe(schriften.pfad / "seguisym.ttf", lies(schriften.pfad / "seguisym.ttf") + std::string(16, '\0'));
    { Start s; }
    EXPECT_EQ(stil::atlas_bauten(), bauten + 1);
    { Start s; }
    EXPECT_EQ(stil::atlas_bauten(), bauten + 1);
    { Start s("mono"); }
    EXPECT_EQ(stil::atlas_bauten(), bauten + 2);
    EXPECT_TRUE(fs::exists(cache.pfad / "schriftatlas-mono.bin"));
    { Start s("tafel"); }
    EXPECT_EQ(stil::atlas_bauten(), bauten + 2);
}

// A size asked for late costs one build; the stored atlas keeps it, so the next start has it at
// once and builds nothing.
TEST_F(AtlasCache, SpaeteGroesseWirdEinmalGebaut) {
    int bauten = stil::atlas_bauten();
    {
        Start s;
        EXPECT_NE(stil::schrift(stil::Familie::Punkt, 40)->FontSize, 40);
        EXPECT_TRUE(stil::schriften_vor_dem_bild());
        EXPECT_EQ(stil::schrift(stil::Familie::Punkt, 40)->FontSize, 40);
        EXPECT_EQ(stil::atlas_bauten(), bauten + 2);
    }
    {
        Start s;
        EXPECT_EQ(stil::schrift(stil::Familie::Punkt, 40)->FontSize, 40);
        EXPECT_FALSE(stil::schriften_vor_dem_bild());
        EXPECT_EQ(stil::atlas_bauten(), bauten + 2);
        EXPECT_EQ(stil::nachgereichte_groessen(), (std::vector<std::pair<stil::Familie, float>>{{stil::Familie::Punkt, 40}}));
    }
}
