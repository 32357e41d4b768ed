// Where downloads land: names made safe, free names that never overwrite, and server paths that
// cannot climb out of where they point.
#include <cmath>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "herunterladen.h"
#include "hilfen.h"

namespace fs = std::filesystem;
using namespace herunterladen;

namespace {
// The content "alt" lets a later check tell an untouched file from an emptied one. The temporary
// stream closes at the end of the statement, so the file is complete on return.
void lege_an(const fs::path& p) { std::ofstream(p) << "alt"; }
std::string name(const fs::path& p) { return p.filename().string(); }
}

// Each forbidden or control character becomes one "_", counted by character: the two bytes of
// U+0085 give a single one. Trailing dots and blanks are replaced one by one, but a name made only
// of them becomes "anhang". Windows device names get a leading "_", whatever their case and
// extension; "COM10" and "CONSOLE" are ordinary names.
TEST(Herunterladen, SichererName) {
    struct Fall {
        std::string ein, aus;
    } faelle[] = {
        {"Foto.png", "Foto.png"},
        {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
        {std::string("x\x01y\x7f") + "\xC2\x85" + "z", "x_y__z"},
        {"...", "anhang"},
        {" . ", "anhang"},
        {"", "anhang"},
        {"..", "anhang"},
        {".env", ".env"},
        {" vorne", " vorne"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"Com1.tar.gz", "_Com1.tar.gz"},
        {"LPT9", "_LPT9"},
        {"COM0", "_COM0"},
        {"AUX .txt", "_AUX .txt"},
        {"CONSOLE", "CONSOLE"},
        {"a.", "a_"},
        {"Bericht .pdf. ", "Bericht .pdf__"},
        {"CON.", "_CON_"},
        {"COM10", "COM10"},
        {"Ünïcödé.txt", "Ünïcödé.txt"},
    };
    for (const auto& f : faelle) EXPECT_EQ(sicherer_name(f.ein), f.aus) << f.ein;
}

// The name is cleaned first and numbered afterwards, so "..." meets an existing "anhang" and
// becomes "anhang (2)". The number starts at 2 and goes before the last extension; ".env" counts
// as having none.
TEST(Herunterladen, FreierZielpfadUeberschreibtNie) {
    TempOrdner t;
    struct Fall {
        std::vector<std::string> vorhanden;
        std::string name, erwartet;
    } faelle[] = {
        {{}, "Foto.png", "Foto.png"},
        {{"Foto.png"}, "Foto.png", "Foto (2).png"},
        {{"Foto.png", "Foto (2).png"}, "Foto.png", "Foto (3).png"},
        {{".env"}, ".env", ".env (2)"},
        {{"archiv.tar.gz"}, "archiv.tar.gz", "archiv.tar (2).gz"},
        {{"anhang"}, "...", "anhang (2)"},
        {{"_CON"}, "CON", "_CON (2)"},
    };
    for (const auto& f : faelle) {
        // Files reserved for the previous row would shift the numbers, so each row starts with an
        // empty folder.
        fs::remove_all(t.pfad);
        fs::create_directories(t.pfad);
        for (const auto& v : f.vorhanden) lege_an(t.pfad / v);
        EXPECT_EQ(name(freier_zielpfad(t.pfad, f.name)), f.erwartet) << f.name;
        // Expecting the same name again also shows that freier_zielpfad only looks and creates
        // nothing; reserving is what puts the file there.
        auto r = reserviere_zielpfad(t.pfad, f.name);
        ASSERT_TRUE(std::holds_alternative<fs::path>(r)) << std::get<std::string>(r);
        EXPECT_EQ(name(std::get<fs::path>(r)), f.erwartet);
        // The reservation is an empty file that holds the name until the download is written.
        EXPECT_EQ(fs::file_size(std::get<fs::path>(r)), 0u);
        for (const auto& v : f.vorhanden) {
            std::ifstream in(t.pfad / v);
            std::string inhalt((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(inhalt, "alt") << v;
        }
    }
}

// Looking for a free name and taking it must be one step, or two threads could pick the same one.
// Each thread writes only its own element of a vector sized beforehand, so the results need no
// lock.
TEST(Herunterladen, GleichzeitigReserviertJederEinenEigenenNamen) {
    TempOrdner t;
    std::vector<fs::path> pfade(8);
    std::vector<std::thread> faeden;
    for (size_t i = 0; i < pfade.size(); ++i)
        faeden.emplace_back([&, i] { pfade[i] = std::get<fs::path>(reserviere_zielpfad(t.pfad, "Bericht.pdf")); });
    for (auto& f : faeden) f.join();
    // std::unique finds only neighbouring duplicates, hence the sort.
    std::sort(pfade.begin(), pfade.end());
    EXPECT_EQ(std::unique(pfade.begin(), pfade.end()), pfade.end());
    // Eight threads use the plain name and the numbers 2 to 8, so none is skipped.
    EXPECT_TRUE(fs::exists(t.pfad / "Bericht (8).pdf"));
}

// A missing folder is reported with its path in the message and is not created along the way.
TEST(Herunterladen, FehlenderOrdnerIstEinFehler) {
    TempOrdner t;
    auto r = reserviere_zielpfad(t.pfad / "gibt-es-nicht", "a.txt");
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_NE(std::get<std::string>(r).find("gibt-es-nicht"), std::string::npos);
    EXPECT_FALSE(fs::exists(t.pfad / "gibt-es-nicht"));
}

TEST(Herunterladen, DownloadsOrdnerUnterDemBenutzer) {
    TempOrdner t;
    Umgebung u("USERPROFILE", t.pfad.string());
    EXPECT_EQ(downloads_ordner(), t.pfad / "Downloads");
}

// Segments are judged whole: "..b" is a normal name, while "." and ".." are refused anywhere.
// Empty segments and a leading slash pass.
TEST(Herunterladen, SichererServerpfad) {
    for (const char* gut : {"anhaenge/a.png", "a", "a//b", ".env", "a/..b/c", "/a"})
        EXPECT_TRUE(ist_sicherer_serverpfad(gut)) << gut;
    for (const char* schlecht : {"", "..", ".", "../x", "a/../b", "a/./b", "a/..", "a\\b", "anhaenge/.."})
        EXPECT_FALSE(ist_sicherer_serverpfad(schlecht)) << schlecht;
    // The explicit length keeps the NUL byte inside the string; without it the text would end at
    // "a", which is accepted.
    EXPECT_FALSE(ist_sicherer_serverpfad(std::string("a\0b", 3)));
}

// The unit is chosen before rounding: 1048575 is still below 1 MB, and its 1023.999 KB round to
// "1.024 KB".
TEST(Herunterladen, GroesseText) {
    struct Fall {
        std::optional<double> bytes;
        const char* text;
    } faelle[] = {
        {std::nullopt, "–"}, {-1, "–"}, {NAN, "–"}, {0, "0 B"}, {1023, "1023 B"}, {1024, "1 KB"},
        {1536000, "1,5 MB"}, {5368709120.0, "5,0 GB"}, {1048575, "1.024 KB"},
    };
    for (const auto& f : faelle) EXPECT_EQ(formatiere_groesse(f.bytes), f.text) << (f.bytes ? *f.bytes : -99);
}
