/*
 * Checks the file tree that is built into the program and written out for the bridge: table and
 * contents have to match, a write has to report the file it failed on, and a start may renew only
 * a tree whose version differs. The tests work in temporary folders and point the environment
 * variables there, so no installed tree is touched. The last test is the exception: it puts a file
 * beside the running test program.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bruecke.h"
#include "update.h"
#include "plattform/eigenes_programm.h"
#include "eingebettet.h"
#include "hilfen.h"

namespace fs = std::filesystem;

namespace {

// Read as binary, so the bytes can be compared with the built-in ones. A file that cannot be
// opened gives an empty text, not an error.
std::string lies(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void schreibe(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}

TEST(Dateibaum, TabelleVollstaendigUndEingebaut) {
    auto pfade = bruecke::dateibaum_pfade();
    // Pins the size of the table; a file added to the tree or removed from it has to change this
    // number.
    ASSERT_EQ(pfade.size(), 147u);
    EXPECT_EQ(pfade.front(), "LICENSE");
    EXPECT_EQ(pfade.back(), "web/welt.json");
    for (auto p : pfade) EXPECT_TRUE(eingebettet::finde(p).has_value()) << p;
}

TEST(Dateibaum, SchreibtAllesUndZuletztVersion) {
    TempOrdner tmp;
    ASSERT_FALSE(bruecke::schreibe_dateibaum(tmp.pfad / "server").has_value());
    for (auto p : bruecke::dateibaum_pfade())
        EXPECT_EQ(lies(tmp.pfad / "server" / p), *eingebettet::finde(p)) << p;
    EXPECT_EQ(lies(tmp.pfad / "server" / "VERSION"), "0.3.19");
}

TEST(Dateibaum, FehlerNenntDenRelativenPfad) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores file modes";
    TempOrdner tmp;
    fs::path ordner = tmp.pfad / "server";
    schreibe(ordner / "server/index.js", "alt");
    // Read-only for the owner, so the existing file cannot be overwritten and the write stops
    // there.
    fs::permissions(ordner / "server/index.js", fs::perms::owner_read);
    auto fehler = bruecke::schreibe_dateibaum(ordner);
    ASSERT_TRUE(fehler.has_value());
    EXPECT_EQ(fehler->rfind("server/index.js: ", 0), 0u) << *fehler;
    // VERSION is written last, so its absence shows that a tree broken off halfway does not pass
    // for a finished one.
    EXPECT_FALSE(fs::exists(ordner / "VERSION"));
}

TEST(Dateibaum, FehlerWennZielEinOrdnerIst) {
    TempOrdner tmp;
    fs::path ordner = tmp.pfad / "server";
    // A folder in the file's place makes the write fail for root as well, unlike the file mode
    // above.
    fs::create_directories(ordner / "server/index.js");
    auto fehler = bruecke::schreibe_dateibaum(ordner);
    ASSERT_TRUE(fehler.has_value());
    EXPECT_EQ(fehler->rfind("server/index.js: ", 0), 0u) << *fehler;
    EXPECT_FALSE(fs::exists(ordner / "VERSION"));
}

TEST(Dateibaum, VersionsregelBeimStart) {
    TempOrdner tmp;
    Umgebung lokal("LOCALAPPDATA", tmp.pfad.string());
    fs::path basis = tmp.pfad / "MorvaQuellwerk";

    // Nothing there: nothing is created.
    bruecke::aktualisiere_dateibaeume();
    EXPECT_FALSE(fs::exists(basis));

    struct Fall { const char* version; bool neu_geschrieben; };
    // The version is compared exactly: "0.3.19" with a line break counts as different and the tree
    // is rewritten. Bytes that are not valid UTF-8 count as unreadable, and the tree is left
    // alone.
    for (Fall fall : {Fall{"0.3.19", false}, Fall{"0.3.19\n", true}, Fall{"0.3.18", true},
                      Fall{"\xff\xfe", false}}) {
        fs::remove_all(basis);
        schreibe(basis / "bruecke/VERSION", fall.version);
        schreibe(basis / "bruecke/.env", "TW_SERVER=x\n");
        schreibe(basis / "bruecke/tw.js", "veraltet");
        bruecke::aktualisiere_dateibaeume();
        EXPECT_EQ(lies(basis / "bruecke/tw.js") != "veraltet", fall.neu_geschrieben) << fall.version;
        // The settings file survives in each case, also when the tree around it is rewritten.
        EXPECT_EQ(lies(basis / "bruecke/.env"), "TW_SERVER=x\n");
        EXPECT_FALSE(fs::exists(basis / "server")) << "a folder without VERSION stays untouched";
    }
    // A folder in place of VERSION cannot be read: the tree stays as it is.
    fs::remove_all(basis);
    fs::create_directories(basis / "server/VERSION");
    schreibe(basis / "server/tw.js", "veraltet");
    bruecke::aktualisiere_dateibaeume();
    EXPECT_EQ(lies(basis / "server/tw.js"), "veraltet");
}

TEST(Dateibaum, OhneLocalAppDataRelativ) {
    // All three are unset, so no base folder can be derived and the path stays relative to the
    // working directory.
    Umgebung lokal("LOCALAPPDATA", std::nullopt), xdg("XDG_DATA_HOME", std::nullopt), home("HOME", std::nullopt);
    EXPECT_EQ(bruecke::hol_lokalen_ordner(), fs::path("MorvaQuellwerk"));
    EXPECT_EQ(bruecke::baue_pfad("cache/einrichten.log"), fs::path("MorvaQuellwerk/cache/einrichten.log"));
}

TEST(AlteVersion, NachbarMitEndungAltWirdGeloescht) {
    auto programm = eigenes_programm::pfad();
    ASSERT_TRUE(programm);
    // The program's own path with its extension replaced, or with ".alt" appended if it has none.
    // The test needs write access to that folder.
    std::filesystem::path alt = std::filesystem::path(*programm).replace_extension(".alt");
    std::ofstream(alt) << "vorige Version";
    update::entferne_alte_version();
    EXPECT_FALSE(std::filesystem::exists(alt));
    EXPECT_TRUE(std::filesystem::exists(*programm));
    update::entferne_alte_version();  // none there: nothing happens
}
