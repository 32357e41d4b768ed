// The local settings files: where they lie, lenient reads, exact bytes written, and the
// protected session file.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "hilfen.h"
#include "lokal.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Reads in binary, so comparisons see the bytes as they lie on disk. A file that cannot be opened
// gives an empty string.
std::string lies(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Takes the length from the view, so zero bytes are written too. The parent folder has to exist:
// ofstream makes files but no folders, and a failed open goes unreported here.
void schreibe(const fs::path& p, std::string_view inhalt) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
}

// Roaming and local folder in a fresh temporary folder each.
struct Ordner : ::testing::Test {
    // Declared before the two variables below, because members are built in this order: the
    // folders must exist before their paths go into the environment.
    TempOrdner roaming, lokal;
    Umgebung appdata{"APPDATA", roaming.pfad.string()};
    Umgebung localappdata{"LOCALAPPDATA", lokal.pfad.string()};
    // Builds the path without asking lokal::hol_datenordner, so a test that looks here notices
    // when the module puts a file elsewhere.
    fs::path datei(const char* name) { return roaming.pfad / "MorvaQuellwerk" / name; }
};

// Goes by position. Four of the five values are strings, so two that are swapped still compile.
Design mit(std::string theme, std::string akzent, uint8_t durchsicht, std::string sprache, std::string schrift) {
    return Design{std::move(theme), std::move(akzent), durchsicht, std::move(sprache), std::move(schrift)};
}

}

// hol_datenordner tries APPDATA, then XDG_CONFIG_HOME, then .config below HOME, and appends its
// own folder name. Each block takes away one more variable to reach the next fallback.
TEST(Datenordner, UmgebungUndRueckfall) {
    TempOrdner tmp;
    {
        Umgebung a("APPDATA", tmp.pfad.string());
        EXPECT_EQ(lokal::hol_datenordner(), tmp.pfad / "MorvaQuellwerk");
        // Nothing in the test makes this folder; asking for the path creates it.
        EXPECT_TRUE(fs::is_directory(tmp.pfad / "MorvaQuellwerk"));
    }
    {
        Umgebung a("APPDATA", std::nullopt), x("XDG_CONFIG_HOME", (tmp.pfad / "xdg").string());
        EXPECT_EQ(lokal::hol_datenordner(), tmp.pfad / "xdg" / "MorvaQuellwerk");
    }
    {
        // XDG_CONFIG_HOME counts only as an absolute path. The relative value is passed over and
        // HOME decides.
        Umgebung a("APPDATA", std::nullopt), x("XDG_CONFIG_HOME", "relativ"), h("HOME", tmp.pfad.string());
        EXPECT_EQ(lokal::hol_datenordner(), tmp.pfad / ".config" / "MorvaQuellwerk");
    }
    // Without any folder named, the files lie below the working folder.
    fs::path vorher = fs::current_path();
    // The last fallback is a relative path, so the working folder moves into the temporary one
    // first. Otherwise the file written below would land wherever the tests were started.
    fs::current_path(tmp.pfad);
    // An unset APPDATA and an empty one must lead to the same folder.
    for (std::optional<std::string> wert : {std::optional<std::string>(), std::optional<std::string>("")}) {
        Umgebung a("APPDATA", wert), x("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
        EXPECT_EQ(lokal::hol_datenordner(), fs::path("MorvaQuellwerk"));
        lokal::schreibe_server_adresse("http://x");
        EXPECT_EQ(lies(tmp.pfad / "MorvaQuellwerk" / "server.txt"), "http://x");
    }
    // The working folder belongs to the whole process, so later tests would inherit the change.
    fs::current_path(vorher);
}

// Reading is lenient in one way and strict in another. An unknown name falls back for its own
// field only: sprache "fr" gives en while mono stays. A wrong type, a key given twice, text after
// the value, a byte order mark or broken UTF-8 discards the whole file, so a valid theme beside it
// is lost too.
TEST_F(Ordner, DesignDateiLesen) {
    Design std_ = Design::standard();
    struct Fall { std::string text; Design erwartet; };
    // durchsicht must be a whole number that fits into a byte and is then capped: 90 and 255 both
    // become 70, but 300 does not fit and takes the theme down with it. 5.0 and 1e1 do not count
    // as whole numbers. In the array form the values go by position: three set theme, akzent and
    // durchsicht and leave the rest at the defaults, while six are too many.
    for (const Fall& f : {
             Fall{"{}", std_},
             Fall{R"({"theme":"hell"})", mit("hell", "orange", 0, "en", "tafel")},
             Fall{R"( {"theme":"weiss","x":[1,{"y":null}],"akzent":"pink"} )", mit("weiss", "pink", 0, "en", "tafel")},
             Fall{R"({"durchsicht":90,"sprache":"pl"})", mit("dunkel", "orange", 70, "pl", "tafel")},
             Fall{R"({"durchsicht":255})", mit("dunkel", "orange", 70, "en", "tafel")},
             Fall{R"({"durchsicht":300,"theme":"hell"})", std_},
             Fall{R"({"durchsicht":-5,"theme":"hell"})", std_},
             Fall{R"({"durchsicht":12.5,"theme":"hell"})", std_},
             Fall{R"({"durchsicht":5.0,"theme":"hell"})", std_},
             Fall{R"({"durchsicht":1e1,"theme":"hell"})", std_},
             Fall{R"({"durchsicht":"5","theme":"hell"})", std_},
             Fall{R"({"sprache":"fr","schrift":"mono"})", mit("dunkel", "orange", 0, "en", "mono")},
             Fall{R"({"theme":"Hell"})", std_},
             Fall{R"({"theme":null,"akzent":"blau"})", std_},
             Fall{R"({"theme":"hell","theme":"hell"})", std_},
             Fall{R"({"x":1,"x":2,"theme":"hell"})", std_},
             Fall{R"({"theme":"hell"} {})", std_},
             Fall{"\xEF\xBB\xBF{\"theme\":\"hell\"}", std_},
             Fall{R"(["schwarz","violett",20])", mit("schwarz", "violett", 20, "en", "tafel")},
             Fall{R"(["hell","blau",1,"de","serif","zuviel"])", std_},
             Fall{"[]", std_},
             Fall{"\"hell\"", std_},
             Fall{"{\"theme\":\"he\xffll\"}", std_},
             Fall{"", std_}}) {
        schreibe(datei("design.json"), f.text);
        EXPECT_EQ(lokal::lade_design(), f.erwartet) << f.text;
    }
    fs::remove(datei("design.json"));
    EXPECT_EQ(lokal::lade_design(), std_);
}

// The text is compared byte for byte, so the order of the keys and the lack of blanks are part of
// what is fixed here. The cap of 70 holds on writing as well as on reading.
TEST_F(Ordner, DesignDateiSchreibenGenau) {
    lokal::schreibe_design(mit("hell", "gruen", 90, "de", "system"));
    EXPECT_EQ(lies(datei("design.json")),
              R"({"theme":"hell","akzent":"gruen","durchsicht":70,"sprache":"de","schrift":"system"})");
    // Neither "lila" nor the quote nor the empty sprache is a known name, so dunkel, orange and en
    // are written in their place, while 3 and mono stay. The quote therefore never gets into the
    // JSON text.
    lokal::schreibe_design(mit("lila", "\"", 3, "", "mono"));
    EXPECT_EQ(lies(datei("design.json")),
              R"({"theme":"dunkel","akzent":"orange","durchsicht":3,"sprache":"en","schrift":"mono"})");
    EXPECT_EQ(lokal::lade_design(), mit("dunkel", "orange", 3, "en", "mono"));
}

// Settings from the server are judged field by field, unlike the file: akzent 5 falls back to
// orange, and schwarz, de and verdana beside it are kept.
TEST(Design, AusServerEinstellungen) {
    struct Fall { const char* text; Design erwartet; };
    // Fractions are allowed here. The value is rounded and held between 0 and 70: 12.5 gives 13,
    // 69.5 gives 70, 0.49 and -3 give 0, and 1000 gives 70. A number sent as text counts as no
    // value.
    for (Fall f : {Fall{R"({"durchsicht":12.5})", mit("dunkel", "orange", 13, "en", "tafel")},
                   Fall{R"({"durchsicht":-3})", Design::standard()},
                   Fall{R"({"durchsicht":1000})", mit("dunkel", "orange", 70, "en", "tafel")},
                   Fall{R"({"durchsicht":"40"})", Design::standard()},
                   Fall{R"({"durchsicht":69.5,"theme":"schwarz","akzent":5,"sprache":"de","schrift":"verdana"})",
                        mit("schwarz", "orange", 70, "de", "verdana")},
                   Fall{R"({"durchsicht":0.49})", Design::standard()},
                   Fall{"null", Design::standard()},
                   Fall{R"(["hell"])", Design::standard()}})
        EXPECT_EQ(Design::aus_json(json::parse(f.text)), f.erwartet) << f.text;

    // Keys the settings lack leave the appearance in force as it is.
    Design hier = mit("hell", "blau", 20, "pl", "mono");
    // With a second argument, only a missing key keeps the present value. A key that is there with
    // an unknown name takes the default: "lila" gives orange, not the blau in force.
    for (Fall f : {Fall{"{}", hier}, Fall{R"({"zwischenablage":{"max":50}})", hier},
                   Fall{R"({"theme":"schwarz"})", mit("schwarz", "blau", 20, "pl", "mono")},
                   Fall{R"({"durchsicht":0,"sprache":"de"})", mit("hell", "blau", 0, "de", "mono")},
                   Fall{R"({"akzent":"lila"})", mit("hell", "orange", 20, "pl", "mono")}})
        EXPECT_EQ(Design::aus_json(json::parse(f.text), hier), f.erwartet) << f.text;
}

TEST_F(Ordner, TextdateienGetrimmt) {
    // The address is trimmed before it is written, so the file itself holds no blanks or line end.
    lokal::schreibe_server_adresse(" \t https://tw.example.org:8443 \n");
    EXPECT_EQ(lies(datei("server.txt")), "https://tw.example.org:8443");
    struct Fall { const char* inhalt; const char* erwartet; };
    // Reading trims again, because the file may have been edited by hand. Unicode blanks such as
    // the em space and the no-break space go as well, a blank inside the text stays, and invalid
    // UTF-8 gives an empty address instead of half of one.
    for (Fall f : {Fall{"\xE2\x80\x83 http://a:1\r\n\xC2\xA0", "http://a:1"}, Fall{"http://a b", "http://a b"},
                   Fall{"http://\xff", ""}, Fall{"", ""}}) {
        schreibe(datei("server.txt"), f.inhalt);
        EXPECT_EQ(lokal::lade_server_adresse(), f.erwartet) << f.inhalt;
    }
    fs::remove(datei("server.txt"));
    EXPECT_EQ(lokal::lade_server_adresse(), "");

    lokal::schreibe_absender("  Anna Beispiel\n");
    EXPECT_EQ(lies(datei("absender.txt")), "Anna Beispiel");
    EXPECT_EQ(lokal::lade_absender(), "Anna Beispiel");
}

// The one reader of whole files: the exact bytes, also past one read's piece, of a system file
// that reports no size, and of an empty one; why not as a value, never as an exception.
TEST(GanzeDatei, BytesOderDerGrund) {
    TempOrdner t;
    std::string gross(200000, '\0');
    // 7 is odd, so the products run through all 256 byte values, zero and both line end characters
    // included. A reader that stops at a zero byte or converts line ends fails the comparison.
    for (size_t i = 0; i < gross.size(); ++i) gross[i] = char(i * 7);
    schreibe(t.pfad / "gross", gross);
    schreibe(t.pfad / "leer", "");
    fs::create_directories(t.pfad / "ordner");
    using Gelesen = std::variant<std::string, std::error_code>;
    EXPECT_EQ(lokal::lies_datei(t.pfad / "gross"), Gelesen(gross));
    // An empty file is a success with empty text, and so differs from a missing one, which gives
    // an error code.
    EXPECT_EQ(lokal::lies_datei(t.pfad / "leer"), Gelesen(std::string()));
    EXPECT_EQ(lokal::lies_datei(t.pfad / "fehlt"), Gelesen(std::make_error_code(std::errc::no_such_file_or_directory)));
    EXPECT_EQ(lokal::lies_datei(t.pfad / "ordner"), Gelesen(std::make_error_code(std::errc::is_a_directory)));
    // Files below /proc report a size of 0. A reader that sized its buffer by that would return
    // nothing, so the Pid line appears only when reading goes on to the real end.
    auto status = lokal::inhalt(lokal::lies_datei("/proc/self/status"));
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("\nPid:"), std::string::npos) << *status;
}

// A folder where a start-up file should be (a broken sync, a slip in a file manager): each one
// falls back as a missing file does, and the start goes on.
TEST_F(Ordner, OrdnerStattDateiGiltAlsFehlend) {
    // A real session is written first, so the key exists and the missing session below is due to
    // the folder in the file's place.
    lokal::schreibe_sitzung("token");
    // The file has to go first: create_directories fails on a path that is already a plain file.
    fs::remove(datei("sitzung.bin"));
    for (const char* name : {"design.json", "server.txt", "sitzung.bin", "absender.txt"}) fs::create_directories(datei(name));
    EXPECT_EQ(lokal::lade_design(), Design::standard());
    EXPECT_EQ(lokal::lade_server_adresse(), "");
    EXPECT_EQ(lokal::lade_sitzung(), std::nullopt);
    EXPECT_EQ(lokal::lade_absender(), "");
}

// The note counts by being there. No file gives false and an empty one true, so the check does not
// depend on the "1" that is written.
TEST_F(Ordner, BrueckenVermerk) {
    EXPECT_FALSE(lokal::pruefe_bruecke_vermerk());
    schreibe(datei("bruecke.txt"), "");
    EXPECT_TRUE(lokal::pruefe_bruecke_vermerk()) << "an empty file counts";
    fs::remove(datei("bruecke.txt"));
    lokal::schreibe_bruecke_vermerk();
    EXPECT_EQ(lies(datei("bruecke.txt")), "1");
}

// A session needs two files in two places: the blob in the roaming folder and the key in the local
// one. The steps below spoil one of them at a time and put it back before the next check that
// needs a session.
TEST_F(Ordner, SitzungGeschuetzt) {
    const std::string token = "tok_3f9a8b7c6d5e4f3a2b1c";
    lokal::schreibe_sitzung(token);
    std::string blob = lies(datei("sitzung.bin"));
    ASSERT_FALSE(blob.empty());
    EXPECT_EQ(blob.find(token), std::string::npos) << "the token is never stored in clear";
    // Also looks for a piece of the token, which the search for the whole would miss if the token
    // were stored in parts.
    EXPECT_EQ(blob.find("3f9a8b7c"), std::string::npos);
    EXPECT_EQ(lokal::lade_sitzung(), std::optional<std::string>(token));
    struct stat st{};
    ASSERT_EQ(stat(datei("sitzung.bin").c_str(), &st), 0);
    // 077 masks the rights of group and others, none of which may be set. The key file below is
    // held to exactly 0600.
    EXPECT_EQ(st.st_mode & 077, 0u);
    fs::path schluessel = lokal.pfad / "MorvaQuellwerk" / "schutz.key";
    ASSERT_EQ(stat(schluessel.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Damaged, cut, empty or foreign blobs give no session.
    for (size_t stelle : {size_t(0), size_t(5), blob.size() / 2, blob.size() - 1}) {
        std::string kaputt = blob;
        // Flips a single bit in a fresh copy, so each round has one damaged byte: at the front, at
        // the sixth place, in the middle or at the end.
        kaputt[stelle] ^= 0x01;
        schreibe(datei("sitzung.bin"), kaputt);
        EXPECT_EQ(lokal::lade_sitzung(), std::nullopt) << stelle;
    }
    // The bare token is among the cases: a file that holds it in clear must not pass as a session.
    for (std::string teil : {blob.substr(0, blob.size() - 1), std::string(), token}) {
        schreibe(datei("sitzung.bin"), teil);
        EXPECT_EQ(lokal::lade_sitzung(), std::nullopt) << teil.size();
    }
    schreibe(datei("sitzung.bin"), blob);
    {
        TempOrdner anderer;  // another machine: another key
        // Only the local folder changes, the blob stays where it is, so the missing key alone is
        // the cause.
        Umgebung l("LOCALAPPDATA", anderer.pfad.string());
        EXPECT_EQ(lokal::lade_sitzung(), std::nullopt);
    }
    // The failed read left the blob in place, and with its own key it opens again.
    EXPECT_EQ(lokal::lade_sitzung(), std::optional<std::string>(token));

    // A key file others can read is not trusted.
    chmod(schluessel.c_str(), 0644);
    EXPECT_EQ(lokal::lade_sitzung(), std::nullopt);
    chmod(schluessel.c_str(), 0600);

    // The same token twice gives two different blobs (fresh nonce).
    lokal::schreibe_sitzung(token);
    EXPECT_NE(lies(datei("sitzung.bin")), blob);

    lokal::loesche_sitzung();
    EXPECT_FALSE(fs::exists(datei("sitzung.bin")));
    EXPECT_EQ(lokal::lade_sitzung(), std::nullopt);
    lokal::loesche_sitzung();  // a missing file is fine
}

TEST_F(Ordner, OhneSchutzBleibtKeineAlteSitzung) {
    lokal::schreibe_sitzung("erstes-konto");
    ASSERT_EQ(lokal::lade_sitzung(), std::optional<std::string>("erstes-konto"));
    // The key cannot be read or made: the new token cannot be protected.
    fs::path kein_ordner = lokal.pfad / "datei";
    // A plain file stands where the local folder should be, so no key folder can be made below it,
    // whatever rights the user running the tests has.
    schreibe(kein_ordner, "x");
    Umgebung l("LOCALAPPDATA", kein_ordner.string());
    lokal::schreibe_sitzung("zweites-konto");
    EXPECT_FALSE(fs::exists(datei("sitzung.bin"))) << "the old session must not log the next start in";
}
