// The process layer on both platforms: environment changes, input bytes, one log for both
// output streams, the time limit, start failures, detached children and the system programs.
// The test program itself is the child (QW_KIND names what it does), so the same cases run
// natively and under wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "plattform/utf16.h"
#endif

#include "hilfen.h"
#include "plattform/eigenes_programm.h"
#include "plattform/prozess.h"
#include "plattform/systemprogramm.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A variable as UTF-8 (the narrow getenv of Windows gives the ANSI code page).
std::optional<std::string> variable(const char* name) {
#ifdef _WIN32
    const wchar_t* w = _wgetenv(utf16::aus_utf8(name).c_str());
    if (!w) return std::nullopt;
    return utf16::nach_utf8(w);
#else
    const char* w = std::getenv(name);
    if (!w) return std::nullopt;
    return std::string(w);
#endif
}

// Runs as a static initialiser, before gtest's main. With QW_KIND set, each path ends in
// std::exit, so the child never runs tests and cannot start children of its own. An unknown kind
// prints nothing and exits with 0.
const bool ist_kind = [] {
    const char* kind = std::getenv("QW_KIND");
    if (!kind) return false;
#ifdef _WIN32
    // In text mode Windows would turn each \n into \r\n on output and \r\n into \n on input, and
    // the byte counts of the echo cases would no longer hold.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::string art = kind;
    if (art == "umgebung") {
        // "-" stands for a variable that is not set; one that is set but empty would print
        // nothing, so the two stay distinguishable.
        std::printf("%s|%s", variable("QW_A").value_or("-").c_str(), variable("QW_B").value_or("-").c_str());
    } else if (art == "echo") {
        // Reads up to end of file, so the parent must close its end of the input or the child
        // hangs until the time limit.
        std::string ein((std::istreambuf_iterator<char>(std::cin)), {});
        std::fprintf(stdout, "aus:%s", ein.c_str());
        // stdout is buffered when it goes to a file or pipe. Without this flush "err:" could land
        // ahead of "aus:" in a shared log.
        std::fflush(stdout);
        std::fprintf(stderr, "err:%zu", ein.size());
        std::fflush(stderr);
        std::exit(7);
    } else if (art == "schlafe") {
        // Far longer than the 300 ms limit of the test, so the child cannot end by itself in time.
        std::this_thread::sleep_for(60s);
    } else if (art == "ordner") {
        std::printf("%s", fs::current_path().string().c_str());
    }
    std::fflush(stdout);
    std::exit(0);
}();

// EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions returning
// void. On failure the caller goes on with an empty path.
fs::path ich() {
    auto p = eigenes_programm::pfad();
    EXPECT_TRUE(p.has_value());
    return p.value_or(fs::path());
}

prozess::Befehl kind(const std::string& art) {
    prozess::Befehl b;
    b.programm = ich();
    b.umgebung.push_back({"QW_KIND", art});
    return b;
}

// A file that does not exist yet reads as an empty string; the polling loop for the detached child
// relies on that.
std::string lies(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

}

TEST(Prozess, EigenerPfadIstDiesesProgramm) {
    fs::path p = ich();
    EXPECT_TRUE(p.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(p));
    EXPECT_EQ(p.stem(), "test_prozess");
}

// The parent holds values for both variables; the child gets one replaced and the other removed.
// The nullopt entry has to remove QW_B rather than empty it, since only a missing variable prints
// "-". The parent's own values must be unchanged afterwards.
TEST(Prozess, UmgebungNurImKind) {
    Umgebung b_gesetzt("QW_B", "vom Programm");
    Umgebung a_gesetzt("QW_A", "alt");
    auto befehl = kind("umgebung");
    befehl.umgebung.push_back({"QW_A", "neu äö"});
    befehl.umgebung.push_back({"QW_B", std::nullopt});
    auto r = prozess::fuehre_aus(befehl, 10s);
    ASSERT_TRUE(std::holds_alternative<prozess::Ausgang>(r)) << std::get<std::string>(r);
    EXPECT_EQ(std::get<prozess::Ausgang>(r).ausgabe, "neu äö|-");
    EXPECT_STREQ(std::getenv("QW_A"), "alt");
    EXPECT_STREQ(std::getenv("QW_B"), "vom Programm");
}

// An empty input and no input at all both have to give the child an immediate end of file. The
// last case returns 200004 bytes, more than a pipe usually buffers, so the parent must drain the
// output while the child is still running.
TEST(Prozess, EingabeBytesUndNullgeraet) {
    struct Fall {
        std::optional<std::string> eingabe;
        std::string aus, err;
    } faelle[] = {
        {std::string("\nj\n"), "aus:\nj\n", "err:3"},
        {std::string(), "aus:", "err:0"},
        {std::nullopt, "aus:", "err:0"},
        {std::string(200000, 'x'), "aus:" + std::string(200000, 'x'), "err:200000"},
    };
    for (const auto& f : faelle) {
        auto b = kind("echo");
        b.eingabe = f.eingabe;
        auto r = prozess::fuehre_aus(b, 20s);
        ASSERT_TRUE(std::holds_alternative<prozess::Ausgang>(r)) << std::get<std::string>(r);
        auto& aus = std::get<prozess::Ausgang>(r);
        EXPECT_EQ(aus.code, 7);
        EXPECT_EQ(aus.ausgabe.size(), f.aus.size());
        // Compared as a bool so that a mismatch does not print 200000 characters; the size check
        // above gives the useful number.
        EXPECT_TRUE(aus.ausgabe == f.aus);
        EXPECT_EQ(aus.fehlerausgabe, f.err);
    }
}

TEST(Prozess, BeideStroemeInEinProtokoll) {
    TempOrdner t;
    fs::path log = t.pfad / "lauf.log";
    // The old text has 50 characters and the new one 11, so a log opened without truncation would
    // keep a tail of it. The temporary stream closes at the end of the statement, before the child
    // starts.
    std::ofstream(log) << "vom letzten Lauf, viel laenger als der neue Inhalt";
    auto b = kind("echo");
    b.eingabe = "ab";
    b.protokoll = log;
    auto r = prozess::fuehre_aus(b, 10s);
    ASSERT_TRUE(std::holds_alternative<prozess::Ausgang>(r)) << std::get<std::string>(r);
    EXPECT_EQ(std::get<prozess::Ausgang>(r).ausgabe, "");
    EXPECT_EQ(lies(log), "aus:aberr:2");

    // A log that cannot be created stops the step before the child starts.
    b.protokoll = t.pfad / "fehlt" / "lauf.log";
    r = prozess::fuehre_aus(b, 10s);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_FALSE(std::get<std::string>(r).empty());
    // starte_frei reports success as nullopt; value_or("") makes an unexpected success fail here
    // just like an empty message.
    EXPECT_FALSE(prozess::starte_frei(b).value_or("").empty());
}

TEST(Prozess, ZeitlimitBeendetDasKind) {
    auto beginn = std::chrono::steady_clock::now();
    auto r = prozess::fuehre_aus(kind("schlafe"), 300ms);
    auto dauer = std::chrono::steady_clock::now() - beginn;
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_NE(std::get<std::string>(r).find(ich().filename().string()), std::string::npos) << std::get<std::string>(r);
    // The bound lies well under the child's 60 seconds, so merely waiting for the child to finish
    // would fail.
    EXPECT_LT(dauer, 10s);
}

TEST(Prozess, FehlendesProgrammGibtSystemtext) {
    prozess::Befehl b;
    b.programm = fs::path(QW_BAU) / "gibt-es-nicht" / "programm";
    auto r = prozess::fuehre_aus(b, 5s);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_FALSE(std::get<std::string>(r).empty());
    auto f = prozess::starte_frei(b);
    ASSERT_TRUE(f.has_value());
    EXPECT_FALSE(f->empty());
}

TEST(Prozess, FreiGestartetSchreibtInsProtokoll) {
    TempOrdner t;
    auto b = kind("ordner");
    // The child prints its working directory, so a single run checks both the folder and the log
    // of a detached start.
    b.ordner = t.pfad;
    b.protokoll = t.pfad / "frei.log";
    ASSERT_FALSE(prozess::starte_frei(b));
    std::string inhalt;
    // starte_frei hands back no exit status to wait for, so the log is polled, up to 200 times 25
    // ms, or about 5 seconds.
    for (int i = 0; i < 200 && inhalt.empty(); ++i) {
        std::this_thread::sleep_for(25ms);
        inhalt = lies(t.pfad / "frei.log");
    }
    ASSERT_FALSE(inhalt.empty());
    // Compares the folders themselves, since the same one can be spelled differently, for instance
    // through a symbolic link.
    EXPECT_TRUE(fs::equivalent(fs::path(inhalt), t.pfad));
}

TEST(Systemprogramm, NurAusDenSystemordnern) {
#ifdef _WIN32
    auto cmd = systemprogramm::finde("cmd.exe");
    ASSERT_TRUE(cmd.has_value());
    EXPECT_TRUE(cmd->is_absolute());
    // The name without an extension must also be found, in the same folder as cmd.exe;
    // explorer.exe comes from a different one.
    auto reg = systemprogramm::finde("reg");
    ASSERT_TRUE(reg.has_value());
    EXPECT_EQ(reg->parent_path(), cmd->parent_path());
    auto explorer = systemprogramm::finde("explorer.exe");
    ASSERT_TRUE(explorer.has_value());
    EXPECT_NE(explorer->parent_path(), cmd->parent_path());
#else
    auto sh = systemprogramm::finde("sh");
    ASSERT_TRUE(sh.has_value());
    EXPECT_TRUE(sh->is_absolute());
    // Outside Windows a trailing ".exe" is dropped, so callers can use one name on both platforms.
    EXPECT_EQ(systemprogramm::finde("sh.exe"), sh);
    // A program in a PATH folder of the user's does not count.
    TempOrdner t;
    fs::path eigen = t.pfad / "qw-nur-hier";
    std::ofstream(eigen) << "#!/bin/sh\n";
    fs::permissions(eigen, fs::perms::owner_all);
    Umgebung pfad("PATH", t.pfad.string());
    // Shows that the file is executable and reachable through PATH; otherwise the refusal below
    // would prove nothing.
    EXPECT_TRUE(prozess::finde_im_pfad("qw-nur-hier"));
    EXPECT_FALSE(systemprogramm::finde("qw-nur-hier"));
#endif
    // A name with a path in it, an empty name and an unknown name all give an empty result.
    EXPECT_FALSE(systemprogramm::finde("../sh"));
    EXPECT_FALSE(systemprogramm::finde(""));
    EXPECT_FALSE(systemprogramm::finde("gibt-es-nicht-qw"));
}
