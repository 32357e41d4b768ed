// The Windows side of the platform modules, run under wine in the Windows build.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>
#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sstream>

#include "hilfen.h"
#include "lokal.h"
#include "plattform/fadenzeit.h"
#include "plattform/ordner.h"
#include "plattform/ordner_oeffnen.h"
#include "plattform/prozess.h"
#include "plattform/schutz.h"
#include "plattform/utf16.h"

namespace fs = std::filesystem;

namespace {

// Started as a child with QW_ECHO set, this program prints the arguments it received, one per
// line in brackets, and exits with the code named in QW_ECHO. With QW_ECHO_DATEI set it writes
// them into that file instead, after a line with its working folder.
const bool ist_kind = [] {
    const char* code = std::getenv("QW_ECHO");
    if (!code) return false;
    int n = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n);
    std::string aus;
    for (int i = 1; i < n; ++i) aus += "[" + utf16::nach_utf8(argv[i]) + "]\n";
    if (const char* datei = std::getenv("QW_ECHO_DATEI")) {
        wchar_t hier[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, hier);
        std::ofstream f(fs::path(datei).concat(".tmp"), std::ios::binary);
        f << utf16::nach_utf8(hier) << "\n" << aus;
        f.close();
        fs::rename(fs::path(datei).concat(".tmp"), datei);  // the test sees the whole file or none
        std::exit(std::atoi(code));
    }
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(aus.data(), 1, aus.size(), stdout);
    std::fflush(stdout);
    std::exit(std::atoi(code));
}();

fs::path dieses_programm() {
    wchar_t name[MAX_PATH];
    GetModuleFileNameW(nullptr, name, MAX_PATH);
    return name;
}

std::string lies(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}

// The frame timer's CPU time comes from the thread's cycle count at a measured rate; the
// scheduler's own account (coarse, but in real time units) shows a wrong rate as a factor. A
// sleeping thread uses none.
TEST(Fadenzeit, FolgtDerRechenzeitDesFadens) {
    auto laut_system = [] {
        FILETIME anfang, ende, kern, benutzer;
        GetThreadTimes(GetCurrentThread(), &anfang, &ende, &kern, &benutzer);
        auto ns = [](FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 100; };
        return ns(kern) + ns(benutzer);
    };
    const uint64_t s0 = laut_system(), c0 = fadenzeit::cpu_ns();
    volatile uint64_t runden = 0;
    while (laut_system() - s0 < 400'000'000) runden = runden + 1;
    const uint64_t s = laut_system() - s0, c = fadenzeit::cpu_ns() - c0;
    EXPECT_GT(c, s * 7 / 10) << "cycles " << c << " ns, system " << s << " ns";
    EXPECT_LT(c, s * 13 / 10) << "cycles " << c << " ns, system " << s << " ns";
    const uint64_t vor_dem_schlaf = fadenzeit::cpu_ns();
    Sleep(200);
    EXPECT_LT(fadenzeit::cpu_ns() - vor_dem_schlaf, 50'000'000u);
}

TEST(Schutz, GeschuetztIstNichtKlarUndKommtZurueck) {
    for (std::string token : {std::string("tok_3f9a0c7e5d2b41aa"), std::string("Zugang für Łódź ✓"), std::string(1000, 'x')}) {
        auto blob = schutz::schuetze(token);
        ASSERT_TRUE(blob.has_value());
        EXPECT_EQ(blob->find(token), std::string::npos);
        EXPECT_EQ(schutz::entschuetze(*blob), token);
    }
}

TEST(Schutz, BeschaedigtOderMitFremdemSchluesselGibtNichts) {
    auto blob = schutz::schuetze("geheim");
    ASSERT_TRUE(blob.has_value());
    // The encrypted part and the signature at the end of the blob.
    for (size_t stelle : {blob->size() - 30, blob->size() - 1}) {
        std::string kaputt = *blob;
        kaputt[stelle] ^= 0x5a;
        EXPECT_FALSE(schutz::entschuetze(kaputt).has_value()) << stelle;
    }
    EXPECT_FALSE(schutz::entschuetze(blob->substr(0, blob->size() - 1)).has_value());
    EXPECT_FALSE(schutz::entschuetze("").has_value());

    // A blob sealed with extra entropy stands for one made under other conditions: not ours.
    std::string klar = "geheim", salz = "anders";
    DATA_BLOB ein{static_cast<DWORD>(klar.size()), reinterpret_cast<BYTE*>(klar.data())};
    DATA_BLOB extra{static_cast<DWORD>(salz.size()), reinterpret_cast<BYTE*>(salz.data())};
    DATA_BLOB aus{};
    ASSERT_TRUE(CryptProtectData(&ein, nullptr, &extra, nullptr, nullptr, 0, &aus));
    std::string fremd(reinterpret_cast<char*>(aus.pbData), aus.cbData);
    LocalFree(aus.pbData);
    EXPECT_FALSE(schutz::entschuetze(fremd).has_value());
}

// Another program of the same user reads the blob with the plain call: no entropy, and the
// description is empty.
TEST(Schutz, BlobIstDerSchlichteDatenschutz) {
    auto blob = schutz::schuetze("tok_123");
    ASSERT_TRUE(blob.has_value());
    DATA_BLOB ein{static_cast<DWORD>(blob->size()), reinterpret_cast<BYTE*>(blob->data())};
    DATA_BLOB aus{};
    LPWSTR beschreibung = nullptr;
    ASSERT_TRUE(CryptUnprotectData(&ein, &beschreibung, nullptr, nullptr, nullptr, 0, &aus));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(aus.pbData), aus.cbData), "tok_123");
    EXPECT_TRUE(beschreibung == nullptr || beschreibung[0] == L'\0');
    LocalFree(aus.pbData);
    LocalFree(beschreibung);
}

TEST(Sitzung, DateiHaeltNurDenGeschuetztenToken) {
    TempOrdner tmp;
    Umgebung appdata("APPDATA", tmp.pfad.string());
    const std::string token = "tok_9c1d5e77aa20";
    lokal::schreibe_sitzung(token);
    fs::path datei = tmp.pfad / "MorvaQuellwerk" / "sitzung.bin";
    ASSERT_TRUE(fs::exists(datei));
    std::string inhalt = lies(datei);
    EXPECT_EQ(inhalt.find(token), std::string::npos);
    EXPECT_EQ(schutz::entschuetze(inhalt), token);
    EXPECT_EQ(lokal::lade_sitzung(), token);
    lokal::loesche_sitzung();
    EXPECT_FALSE(fs::exists(datei));
    EXPECT_FALSE(lokal::lade_sitzung().has_value());
}

TEST(Ordner, UmgebungGiltUndFehlendeIstLeer) {
    struct Fall {
        const char* variable;
        fs::path (*hol)();
    };
    for (Fall f : {Fall{"APPDATA", ordner::roaming}, Fall{"LOCALAPPDATA", ordner::lokal},
                   Fall{"USERPROFILE", ordner::benutzer}}) {
        {
            Umgebung u(f.variable, "C:\\Daten\\Jürgen");
            EXPECT_EQ(f.hol(), fs::path(L"C:\\Daten\\J\u00fcrgen")) << f.variable;
        }
        {
            Umgebung u(f.variable, std::nullopt);
            EXPECT_EQ(f.hol(), fs::path()) << f.variable;
        }
    }
}

TEST(Ordner, RechnernameAusUmgebungSonstVomSystem) {
    {
        Umgebung u("COMPUTERNAME", "WERKBANK-7");
        EXPECT_EQ(ordner::rechnername(), "WERKBANK-7");
    }
    Umgebung u("COMPUTERNAME", std::nullopt);
    auto name = ordner::rechnername();
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());
}

// Each argument must arrive as exactly one argument, whatever it holds.
TEST(Prozess, ArgumenteKommenEinzelnAn) {
    Umgebung echo("QW_ECHO", "3");
    std::vector<std::string> argumente = {
        "schlicht", "mit Leerzeichen", "", "an\"f\"\"uehrung", "C:\\Pfad\\mit Ende\\", "schr\\\"aeg",
        "\\\\server\\freigabe", "Grüße ✓", "url.dll,FileProtocolHandler", "https://x.test/a?b=1&c=\"2\"",
    };
    auto aus = prozess::fuehre_aus(dieses_programm(), argumente);
    ASSERT_TRUE(aus.has_value());
    EXPECT_EQ(aus->code, 3);
    std::string erwartet;
    for (auto& a : argumente) erwartet += "[" + a + "]\n";
    EXPECT_EQ(aus->ausgabe, erwartet);
}

TEST(Prozess, FehlendesProgrammStartetNicht) {
    EXPECT_FALSE(prozess::starte_frei("C:\\gibt\\es\\nicht.exe", {}));
    EXPECT_FALSE(prozess::fuehre_aus("C:\\gibt\\es\\nicht.exe", {}).has_value());
    EXPECT_FALSE(prozess::finde_im_pfad("gibt-es-nicht-qw").has_value());
}

TEST(Prozess, PfadSucheMitEndungen) {
    auto cmd = prozess::finde_im_pfad("cmd");
    ASSERT_TRUE(cmd.has_value());
    EXPECT_EQ(cmd->filename().wstring().size(), 7u);  // "cmd.exe" in whatever case the system has
    TempOrdner tmp;
    fs::path werkzeug = tmp.pfad / "werkzeug.exe";
    fs::copy_file(dieses_programm(), werkzeug);
    Umgebung pfad("PATH", tmp.pfad.string());
    EXPECT_EQ(prozess::finde_im_pfad("werkzeug"), werkzeug);
    EXPECT_EQ(prozess::finde_im_pfad("werkzeug.exe"), werkzeug);
    EXPECT_EQ(prozess::finde_im_pfad(werkzeug.string()), werkzeug);
}

// Windows Terminal splits its arguments at ";": the folder reaches it only as the working folder.
TEST(OrdnerOeffnen, TerminalStartetImOrdnerOhneOrdnerArgument) {
    TempOrdner tmp;
    fs::path bin = tmp.pfad / "bin";
    fs::path projekt = tmp.pfad / "Projekt; split-pane -d C:\\";
    fs::create_directories(bin);
    fs::create_directories(projekt);
    fs::copy_file(dieses_programm(), bin / "wt.exe");
    fs::path bericht = tmp.pfad / "bericht.txt";
    Umgebung pfad("PATH", bin.string());
    Umgebung echo("QW_ECHO", "0");
    Umgebung datei("QW_ECHO_DATEI", bericht.string());
    ASSERT_TRUE(ordner_oeffnen::oeffne(ordner_oeffnen::Womit::Terminal, projekt.string()));
    for (int i = 0; i < 200 && !fs::exists(bericht); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::string inhalt = lies(bericht);
    auto zeile = inhalt.find('\n');
    ASSERT_NE(zeile, std::string::npos) << inhalt;
    EXPECT_TRUE(fs::equivalent(fs::path(std::u8string(inhalt.begin(), inhalt.begin() + long(zeile))), projekt)) << inhalt;
    EXPECT_EQ(inhalt.substr(zeile + 1), "[-d]\n[.]\n");
}
