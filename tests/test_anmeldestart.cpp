// The start of a program at the user's login: where the entry lies on each system, what it
// refuses, and that the system's own launcher (gio on Linux, Windows Script Host under wine) runs
// exactly the program, arguments and folder it names, whatever characters they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "hilfen.h"
#include "plattform/anmeldestart.h"
#include "plattform/prozess.h"
#include "plattform/systemprogramm.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string lies(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

void schreibe(const fs::path& p, std::string_view s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

std::string warte_auf_datei(const fs::path& p) {
    for (int i = 0; i < 200 && lies(p).empty(); ++i) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(100ms);  // the witness may still be writing
    return lies(p);
}

prozess::Befehl befehl(const fs::path& programm, std::vector<std::string> argumente, std::optional<fs::path> ordner) {
    prozess::Befehl b;
    b.programm = programm;
    b.argumente = std::move(argumente);
    b.ordner = std::move(ordner);
    return b;
}

fs::path u8pfad(std::string_view s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string u8text(const fs::path& p) {
    auto u = p.u8string();
    return std::string(u.begin(), u.end());
}

}

#ifndef _WIN32

TEST(Anmeldestart, OrtDesEintrags) {
    struct Fall {
        std::optional<std::string> appdata, xdg, home;
        std::string erwartet;  // empty: no place
    } faelle[] = {
        {"/a/roaming", "/x/config", "/h", "/a/roaming/autostart/Probe.desktop"},
        {std::nullopt, "/x/config", "/h", "/x/config/autostart/Probe.desktop"},
        {std::nullopt, "relativ", "/h", "/h/.config/autostart/Probe.desktop"},
        {std::nullopt, std::nullopt, "/h", "/h/.config/autostart/Probe.desktop"},
        // Nothing names a folder: no entry, rather than one in the working folder.
        {std::nullopt, std::nullopt, std::nullopt, ""},
        {std::nullopt, "relativ", "", ""},
        {"relativ", std::nullopt, "/h", ""},
    };
    for (const auto& f : faelle) {
        Umgebung a("APPDATA", f.appdata), x("XDG_CONFIG_HOME", f.xdg), h("HOME", f.home);
        EXPECT_EQ(anmeldestart::eintrag("Probe").string(), f.erwartet) << f.appdata.value_or("-") << " " << f.xdg.value_or("-");
    }
}

TEST(Anmeldestart, UnzulaessigeTexteWerdenAbgelehnt) {
    const fs::path gut = "/opt/node/bin/node";
    struct Fall {
        std::string name;
        prozess::Befehl b;
    } faelle[] = {
        {"Zeilenumbruch im Argument", befehl(gut, {"a\nExec=/bin/rm"}, std::nullopt)},
        {"Zeilenumbruch im Ordner", befehl(gut, {}, fs::path("/tmp/a\nb"))},
        {"Tabulator im Programm", befehl("/opt/a\tb/node", {}, std::nullopt)},
        {"kein UTF-8", befehl(gut, {"\xff\xfe"}, std::nullopt)},
        {"Prozent im Programm", befehl("/opt/100%/node", {}, std::nullopt)},
        {"Variablenname mit Gleich", [&] { auto b = befehl(gut, {}, std::nullopt); b.umgebung = {{"A=B", "x"}}; return b; }()},
        {"Wert mit Zeilenumbruch", [&] { auto b = befehl(gut, {}, std::nullopt); b.umgebung = {{"A", "x\ny"}}; return b; }()},
    };
    for (const auto& f : faelle) EXPECT_FALSE(anmeldestart::inhalt("Probe", f.b)) << f.name;
    EXPECT_FALSE(anmeldestart::inhalt("Pro\nbe", befehl(gut, {}, std::nullopt)));
    EXPECT_TRUE(anmeldestart::inhalt("Probe", befehl(gut, {"100%", "%u"}, fs::path("/tmp/100%"))));
}

// The entry as a desktop session reads it: gio launches it the way the XDG autostart does.
TEST(Anmeldestart, DerLauncherStartetGenauDasGenannte) {
    auto gio = prozess::finde_im_pfad("gio");
    if (!gio) GTEST_SKIP() << "no gio on this machine";
    TempOrdner t;
    fs::path programm_ordner = t.pfad / "Pro gramm \"q\" $HOME `id` a\\b";
    fs::path ordner = t.pfad / "Ordner 'x' \"y\" $PATH 100% ä\\";
    fs::create_directories(ordner);
    fs::path zeuge = programm_ordner / "zeuge";
    schreibe(zeuge, "#!/bin/sh\n{ pwd; printf '%s|%s\\n' \"${QW_WEG-weg}\" \"$QW_GESETZT\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                    ">\"$(dirname \"$0\")/aus.txt\"\n");
    fs::permissions(zeuge, fs::perms::owner_all);
    const std::vector<std::string> argumente = {"eins zwei", "\"zitat\"", "$HOME", "`id`", "%u", "100%", "a\\b", "'", "ä;ö=ü"};

    // The session's own variable is taken away, another one set, as the server's start needs.
    Umgebung weg("QW_WEG", "von der Sitzung");
    prozess::Befehl b = befehl(zeuge, argumente, ordner);
    b.umgebung = {{"QW_WEG", std::nullopt}, {"QW_GESETZT", "a $b `c` 100%"}};
    auto text = anmeldestart::inhalt("Probe", b);
    ASSERT_TRUE(text);
    fs::path eintrag = t.pfad / "Probe.desktop";
    schreibe(eintrag, *text);
    auto lauf = prozess::fuehre_aus(befehl(*gio, {"launch", eintrag.string()}, std::nullopt), prozess::Dauer(30000));
    ASSERT_TRUE(std::holds_alternative<prozess::Ausgang>(lauf)) << std::get<std::string>(lauf);
    ASSERT_EQ(std::get<prozess::Ausgang>(lauf).code, 0) << std::get<prozess::Ausgang>(lauf).fehlerausgabe << *text;
    std::string erwartet = ordner.string() + "\nweg|a $b `c` 100%\n";
    for (const auto& a : argumente) erwartet += a + "\n";
    EXPECT_EQ(warte_auf_datei(programm_ordner / "aus.txt"), erwartet) << *text;
}

#else

TEST(Anmeldestart, OrtDesEintrags) {
    TempOrdner t;
    {
        Umgebung a("APPDATA", t.pfad.string());
        EXPECT_EQ(anmeldestart::eintrag("Probe"),
                  t.pfad / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup" / "Probe.vbs");
    }
    Umgebung ohne("APPDATA", std::nullopt);
    EXPECT_EQ(anmeldestart::eintrag("Probe"), fs::path("Microsoft/Windows/Start Menu/Programs/Startup/Probe.vbs"))
        << "below the working folder, as the bridge's script puts it";
}

TEST(Anmeldestart, UnzulaessigeTexteWerdenAbgelehnt) {
    const fs::path gut = "C:\\node\\node.exe";
    EXPECT_FALSE(anmeldestart::inhalt("Probe", befehl(gut, {"%PATH%"}, std::nullopt))) << "Run would expand it";
    EXPECT_FALSE(anmeldestart::inhalt("Probe", befehl(gut, {"a\"b"}, std::nullopt)));
    EXPECT_FALSE(anmeldestart::inhalt("Probe", befehl(gut, {"a\r\nb"}, std::nullopt)));
    EXPECT_FALSE(anmeldestart::inhalt("Probe", befehl(gut, {}, fs::path("C:\\100%"))));
    EXPECT_FALSE(anmeldestart::inhalt("Probe", befehl(gut, {"x"}, u8pfad("C:\\Jürgen\\Ordner"))))
        << "a letter outside ASCII that no profile variable stands for";
    // Below a profile folder the script names the variable; the file stays ASCII for every host.
    Umgebung lokal("LOCALAPPDATA", "C:\\Users\\Jürgen\\AppData\\Local");
    auto text = anmeldestart::inhalt("Probe", befehl(u8pfad("C:\\Users\\Jürgen\\AppData\\Local\\MorvaQuellwerk\\node\\node.exe"),
                                                     {"x"}, u8pfad("C:\\Users\\Jürgen\\AppData\\Local\\MorvaQuellwerk\\server")));
    ASSERT_TRUE(text);
    EXPECT_TRUE(std::all_of(text->begin(), text->end(), [](char c) { return c > 0 && c < 0x7f; })) << *text;
    EXPECT_NE(text->find("pfad_LOCALAPPDATA = umgebung(\"LOCALAPPDATA\")"), std::string::npos) << *text;
    EXPECT_NE(text->find("ordner = pfad_LOCALAPPDATA & \"\\MorvaQuellwerk\\server\""), std::string::npos) << *text;
}

// The witness for the script below: started by it, it writes its folder and arguments.
TEST(Anmeldestart, Zeuge) {
    auto argumente = testing::internal::GetArgvs();
    auto it = std::find_if(argumente.begin(), argumente.end(), [](const std::string& a) { return a.starts_with("--zeuge="); });
    if (it == argumente.end()) GTEST_SKIP() << "only as the witness of DasSkriptStartetGenauDasGenannte";
    std::string aus = u8text(fs::current_path()) + "\n";
    for (auto a = it + 1; a != argumente.end(); ++a) aus += *a + "\n";
    schreibe(u8pfad(it->substr(8)), aus);
}

// The script as the Windows login runs it: Windows Script Host starts this test program as the
// witness, in a folder and with arguments that need quoting.
TEST(Anmeldestart, DasSkriptStartetGenauDasGenannte) {
    auto wscript = systemprogramm::finde("wscript.exe");
    if (!wscript || !fs::exists(*wscript)) GTEST_SKIP() << "no wscript.exe";
    wchar_t selbst[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, selbst, MAX_PATH), 0u);
    TempOrdner t;
    // A user whose name is not ASCII: the folder lies below the profile's local folder.
    Umgebung lokal("LOCALAPPDATA", u8text(t.pfad / u8pfad("Jürgen Ä")));
    fs::path ordner = t.pfad / u8pfad("Jürgen Ä") / u8pfad("Ordner mit Leerzeichen\\");
    fs::create_directories(ordner);
    fs::path aus = t.pfad / "aus.txt";
    // ASCII only: the witness reads its arguments in the ANSI code page.
    const std::vector<std::string> rest = {"eins zwei", "a\\b\\", "x;y=z"};
    std::vector<std::string> argumente = {"--gtest_filter=Anmeldestart.Zeuge", "--zeuge=" + aus.string()};
    argumente.insert(argumente.end(), rest.begin(), rest.end());

    auto text = anmeldestart::inhalt("Probe", befehl(fs::path(selbst), argumente, ordner));
    ASSERT_TRUE(text);
    fs::path skript = t.pfad / "Probe.vbs";
    schreibe(skript, *text);
    auto lauf = prozess::fuehre_aus(befehl(*wscript, {"//B", "//Nologo", skript.string()}, std::nullopt), prozess::Dauer(60000));
    ASSERT_TRUE(std::holds_alternative<prozess::Ausgang>(lauf)) << std::get<std::string>(lauf);
    std::string erwartet = u8text(ordner);
    while (erwartet.ends_with('\\')) erwartet.pop_back();
    erwartet += "\n";
    for (const auto& a : rest) erwartet += a + "\n";
    EXPECT_EQ(warte_auf_datei(aus), erwartet) << *text;
}

#endif
