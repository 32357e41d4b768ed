// Under Windows (wine): the self-update's swap of the running program file, and the bridge's
// system programs started by their full path.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "einrichten/pc_bruecke.h"
#include "hilfen.h"
#include "plattform/prozess.h"
#include "plattform/systemprogramm.h"
#include "update.h"

namespace fs = std::filesystem;

namespace {

std::string lies(const fs::path& p) {
    std::ifstream ein(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

// Polls up to 400 times, 25 ms apart, so it gives up after about 10 seconds. Needed for what
// another process does after the call has returned.
bool warte_auf(const std::function<bool()>& bedingung) {
    for (int i = 0; i < 400; ++i) {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

}

TEST(UpdateWindows, TauschDerLaufendenExe) {
    TempOrdner t;
    fs::path app = t.pfad / "MorvaQuellwerk.exe";
    // A copy in the temporary folder, because the program replaces its own file and the build has
    // to keep the original.
    fs::copy_file(fs::path(QW_BAU) / "tests" / "update_probe.exe", app);
    const std::string alt = lies(app);
    fs::path neu = t.pfad / "neu.bin";
    // The extra byte at the end tells the new file from the old one, while Windows still runs it
    // as the same program.
    std::ofstream(neu, std::ios::binary) << alt << "x";
    EXPECT_EQ(update::neue_datei(app).filename(), "MorvaQuellwerk.neu");
    EXPECT_EQ(update::alte_datei(app).filename(), "MorvaQuellwerk.alt");

    prozess::Befehl b;
    b.programm = app;
    b.argumente = {"setze_ein", neu.string()};
    auto r = prozess::fuehre_aus(b, std::chrono::seconds(60));
    ASSERT_TRUE(std::holds_alternative<prozess::Ausgang>(r)) << std::get<std::string>(r);
    ASSERT_EQ(std::get<prozess::Ausgang>(r).code, 0) << std::get<prozess::Ausgang>(r).fehlerausgabe;
    // The new program ran and, at its start, deleted ".alt" once the old process had let go.
    ASSERT_TRUE(warte_auf([&] { return fs::exists(t.pfad / "gestartet.txt"); }));
    // Old content plus "x" proves that the swapped file now stands under the program's name.
    EXPECT_EQ(lies(app), alt + "x");
    EXPECT_FALSE(fs::exists(update::neue_datei(app)));
    EXPECT_FALSE(fs::exists(update::alte_datei(app)));
}

TEST(BrueckeWindows, SystemprogrammeMitVollemPfad) {
    for (const char* name : {"reg.exe", "cmd.exe"}) {
        auto p = systemprogramm::finde(name);
        ASSERT_TRUE(p) << name;
        EXPECT_TRUE(p->is_absolute()) << p->string();
        EXPECT_EQ(p->filename().string(), name);
    }
    EXPECT_FALSE(bruecke::lies_registry_wert("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion").empty());
    // A missing key gives an empty text, the same as a missing value would, and not an error.
    EXPECT_EQ(bruecke::lies_registry_wert("HKLM\\SOFTWARE\\GibtEsNicht", "Wert"), "");

    // "start.bat" through cmd.exe by its full path, in the bridge folder.
    TempOrdner t;
    std::ofstream(t.pfad / "start.bat") << "@echo off\r\necho gestartet> marke.txt\r\n";
    // No value means no error. The batch file writes to a relative path, so finding the mark in
    // t.pfad shows the working folder, and finding it at once shows that the call waited.
    EXPECT_EQ(bruecke::steuere_bruecke(t.pfad, "node", true), std::nullopt);
    EXPECT_TRUE(fs::exists(t.pfad / "marke.txt"));
}
