// The platform layers of the projects and inbox pages on Linux: which folders may be opened,
// programs started without a shell (every argument arrives whole), the dialog output read back.
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "plattform/dateidialog.h"
#include "hilfen.h"
#include "plattform/ordner_oeffnen.h"
#include "plattform/prozess.h"

namespace fs = std::filesystem;

// Blanks and "&" in a name do not matter. Refused are plain files, missing folders, relative
// paths, network paths with two slashes and web addresses.
TEST(OrdnerOeffnen, NurAbsoluteVorhandeneOrdner) {
    TempOrdner t;
    std::ofstream(t.pfad / "datei.txt") << "x";
    fs::create_directories(t.pfad / "mit leer & zeichen");
    struct Fall {
        // A std::string can carry the zero byte of the last case. Its length of 7 counts 4 for
        // "/tmp", 1 for the zero and 2 for "/x"; read as a C string it would be the existing
        // folder /tmp.
        std::string ordner;
        bool erlaubt;
    } faelle[] = {
        {t.pfad.string(), true},
        {(t.pfad / "mit leer & zeichen").string(), true},
        {(t.pfad / "datei.txt").string(), false},
        {(t.pfad / "fehlt").string(), false},
        {"relativ/ordner", false},
        {".", false},
        {"", false},
        {"//server/freigabe", false},
        {"https://example.org/", false},
        {std::string("/tmp\0/x", 7), false},
    };
    for (const auto& f : faelle) EXPECT_EQ(ordner_oeffnen::ist_oeffenbar(f.ordner), f.erlaubt) << f.ordner;
    EXPECT_FALSE(ordner_oeffnen::oeffne(ordner_oeffnen::Womit::Editor, "relativ")) << "a refused folder starts nothing";
}

// node serves as an echo that prints its arguments as JSON. A shell in between would split "a b"
// and carry out the $( ) part.
TEST(Prozess, ArgumenteKommenGanzAn) {
    auto node = prozess::finde_im_pfad("node");
    ASSERT_TRUE(node);
    // The "--" ends node's own options. With -e the argument list starts with the path of node,
    // which slice(1) leaves out.
    std::vector<std::string> args{"-e", "process.stdout.write(JSON.stringify(process.argv.slice(1)))", "--",
                                  "a b", "$(rm -rf ~)", "\"quote\" 'x'", "semi;colon|pipe&", "ünï"};
    auto aus = prozess::fuehre_aus(*node, args);
    ASSERT_TRUE(aus);
    EXPECT_EQ(aus->code, 0);
    EXPECT_EQ(nlohmann::json::parse(aus->ausgabe),
              (nlohmann::json{"a b", "$(rm -rf ~)", "\"quote\" 'x'", "semi;colon|pipe&", "ünï"}));
    EXPECT_FALSE(prozess::finde_im_pfad("gibt-es-sicher-nicht-4711"));
    // A program that cannot be started gives no result at all, instead of a result with an exit
    // code.
    EXPECT_FALSE(prozess::fuehre_aus("/gibt/es/nicht", {}));
}

TEST(Prozess, FreiGestartetImOrdner) {
    TempOrdner t;
    auto node = prozess::finde_im_pfad("node");
    ASSERT_TRUE(node);
    ASSERT_TRUE(prozess::starte_frei(*node, {"-e", "require('fs').writeFileSync('da.txt', process.cwd())"}, t.pfad));
    // starte_frei does not wait for the program, so the test looks for its file up to 100 times,
    // 50 ms apart, about 5 seconds in all.
    for (int i = 0; i < 100 && !fs::exists(t.pfad / "da.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(t.pfad / "da.txt");
    std::string ort((std::istreambuf_iterator<char>(in)), {});
    // Both sides are resolved, because the process reports its folder without symbolic links and
    // the temporary path may contain one.
    EXPECT_EQ(fs::canonical(ort), fs::canonical(t.pfad));
}

TEST(Dateidialog, AusgabeZeilenweise) {
    EXPECT_EQ(dateidialog::lies_ausgabe("/a/b c.png\n/x/y.txt\n"), (std::vector<fs::path>{"/a/b c.png", "/x/y.txt"}));
    // The carriage return is cut off and the empty line gives no path.
    EXPECT_EQ(dateidialog::lies_ausgabe("/a\r\n\n/b"), (std::vector<fs::path>{"/a", "/b"}));
    EXPECT_TRUE(dateidialog::lies_ausgabe("").empty());
    EXPECT_TRUE(dateidialog::lies_ausgabe("\n").empty());
}

TEST(Dateidialog, OhneDialogprogrammEinKlarerFehler) {
    TempOrdner t;
    // PATH holds nothing but an empty folder, so no dialog program is found, whatever the machine
    // has installed.
    Umgebung pfad("PATH", t.pfad.string());
    auto r = dateidialog::waehle_dateien("Titel");
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_NE(std::get<std::string>(r).find("zenity"), std::string::npos);
}
