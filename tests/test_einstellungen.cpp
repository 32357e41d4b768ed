// Rules of the Einstellungen and Wächter pages: conversions of the cards, the patches they
// build, the readings of the server's replies and the public-key check of the server command.
#include <gtest/gtest.h>

#include "seiten/einstellungen_regeln.h"

using nlohmann::json;
using namespace seiten::einstellungen;

// Only a whole number that fits 32 bits is taken, with blanks around it and one leading plus
// allowed; anything else gives 1000. A valid number below 10 is raised to 10, so "5" and "0" give
// 10, while 4294967296, one past the range, falls back to 1000 instead of being capped.
TEST(Einstellungen, HoechstzahlDerZwischenablage) {
    struct Fall {
        const char* text;
        uint32_t wert;
    };
    for (auto [text, wert] : std::initializer_list<Fall>{
             {"abc", 1000}, {"", 1000}, {"+", 1000}, {"-5", 1000}, {"12a", 1000}, {"12345678901", 1000}, {"4294967296", 1000},
             {"5", 10}, {"0", 10}, {"10", 10}, {"11", 11}, {" +250 ", 250}, {"4294967295", 4294967295u}, {"1.000", 1000}})
        EXPECT_EQ(lies_max(text), wert) << text;
}

TEST(Einstellungen, ZeilenUndZwischenablagePatch) {
    // Each line is trimmed, which also removes the \r of a Windows line end, and lines left blank
    // are dropped.
    EXPECT_EQ(lies_zeilen("  KeePass.exe \r\n\n \n 1Password.exe"), (std::vector<std::string>{"KeePass.exe", "1Password.exe"}));
    EXPECT_EQ(lies_zeilen(""), std::vector<std::string>{});
    // The 3 among the excluded apps is not a string and is skipped, so the draft holds "a\nb".
    auto e = zwischenablage_entwurf(json{{"zwischenablage", {{"aktiv", false}, {"max", 2500}, {"ausgeschlosseneApps", {"a", 3, "b"}}}}});
    EXPECT_FALSE(e.aktiv);
    EXPECT_EQ(e.max, "2500");
    EXPECT_EQ(e.apps, "a\nb");
    auto leer = zwischenablage_entwurf(json());
    EXPECT_TRUE(leer.aktiv);
    EXPECT_EQ(leer.max, "1000");
    EXPECT_EQ(leer.apps, "");
    // The patch applies the lower bound again: a typed "5" is sent as 10.
    EXPECT_EQ(zwischenablage_patch({true, "5", " x \n\ny"}),
              (json{{"zwischenablage", {{"aktiv", true}, {"max", 10}, {"ausgeschlosseneApps", {"x", "y"}}}}}));
    // A pause sends the whole object, so the server keeps maximum and excluded apps.
    EXPECT_EQ(pausen_patch(json{{"zwischenablage", {{"aktiv", true}, {"max", 300}, {"ausgeschlosseneApps", {"KeePass.exe"}}}}}, false),
              (json{{"zwischenablage", {{"aktiv", false}, {"max", 300}, {"ausgeschlosseneApps", {"KeePass.exe"}}}}}));
}

TEST(Einstellungen, LimitsUndPfade) {
    // The pairs are claude, codex and antigravity in that order, each with the day first and the
    // week second.
    LimitTexte t{{{"1.500.000", "0"}, {"-3", "abc"}, {"1,5", " 2e6 "}}};
    json p = limits_patch(t)["limits"];
    EXPECT_EQ(p["claude"]["tag"], 1500000.0);
    // The JSON library treats 1500000 and 1500000.0 as equal, so the number type needs its own
    // check.
    EXPECT_TRUE(p["claude"]["tag"].is_number_float());
    // Zero, negative numbers, words and a decimal comma all become null. Indexing a missing key
    // also yields null here, so this loop alone does not prove that the keys are sent.
    for (auto [ki, zeit] : {std::pair{"claude", "woche"}, {"codex", "tag"}, {"codex", "woche"}, {"antigravity", "tag"}})
        EXPECT_TRUE(p[ki][zeit].is_null()) << ki << " " << zeit;
    EXPECT_EQ(p["antigravity"]["woche"], 2e6);
    // Comparing the whole object proves that empty fields send explicit nulls.
    EXPECT_EQ(limits_patch(LimitTexte{})["limits"]["codex"], (json{{"tag", nullptr}, {"woche", nullptr}}));

    json e{{"pfade", {{"projektordner", {"C:/a", 5, "D:/b"}}, {"obsidianVault", "V "}, {"claudeLogs", 7}}}};
    PfadTexte texte = pfad_texte(e);
    EXPECT_EQ(texte, (PfadTexte{"C:/a\nD:/b", "V ", "7", "", ""}));
    // Only the project folders are split and trimmed on the way back; the vault path keeps its
    // trailing blank.
    texte[0] = "  C:/a \n\n D:/b  ";
    EXPECT_EQ(pfade_patch(texte), (json{{"pfade", {{"projektordner", {"C:/a", "D:/b"}}, {"obsidianVault", "V "}, {"claudeLogs", "7"},
                                                    {"codexLogs", ""}, {"agyLogs", ""}}}}));
    // A null section blocks saving, whereas an empty object counts as loaded.
    EXPECT_FALSE(speichern_moeglich(json(), false));
    EXPECT_FALSE(speichern_moeglich(json::object(), true));
    EXPECT_TRUE(speichern_moeglich(json::object(), false));
}

TEST(Einstellungen, AntwortenLesen) {
    // Only a non-negative JSON integer is accepted, and 0 is kept; a fraction, a string or null
    // reads as 24.
    for (auto [w, h] : {std::pair{json(168), 168u}, {json(0), 0u}, {json(-1), 24u}, {json(1.5), 24u}, {json("8"), 24u}, {json(), 24u}})
        EXPECT_EQ(app_stunden(json{{"appStunden", w}}), h) << w;
    EXPECT_EQ(app_stunden(json(3)), 24u);
    EXPECT_TRUE(flagge(json{{"fern", true}}, "fern"));
    EXPECT_FALSE(flagge(json{{"fern", 1}}, "fern"));
    EXPECT_FALSE(flagge(json::array(), "fern"));
    EXPECT_EQ(art_name("schluessel"), std::optional<std::string_view>("API-Schlüssel"));
    EXPECT_EQ(art_name("bruecke"), std::nullopt);
    // Bytes are divided by 1024 and rounded: 5000000 / 1024 = 4882.8 gives 4.883 with a thousands
    // dot, and 511 / 1024 = 0.499 gives 0.
    for (auto [g, text] : {std::pair{json(5000000), "4.883 KB"}, {json(1536), "2 KB"}, {json(511), "0 KB"}, {json("9"), "0 KB"}})
        EXPECT_EQ(groesse_kb(json{{"groesse", g}}), text);
    EXPECT_EQ(groesse_kb(json::object()), "0 KB");
    EXPECT_TRUE(seiten::waechter::ist_angriff("sqli"));
    EXPECT_FALSE(seiten::waechter::ist_angriff("login"));
    EXPECT_FALSE(seiten::waechter::ist_angriff("SQLI"));
    json a{{"arten", {{"sqli", "SQL-Injection"}, {"leer", ""}}}};
    EXPECT_EQ(seiten::waechter::art_name(a, "sqli"), "SQL-Injection");
    // An empty label counts as missing, so the key itself is shown.
    EXPECT_EQ(seiten::waechter::art_name(a, "leer"), "leer");
    EXPECT_EQ(seiten::waechter::art_name(json(), "x"), "x");
}

// The host is taken from behind the scheme, without port or path; an address with no scheme yields
// no host, leaving just the user part.
TEST(Einstellungen, SshVorschlag) {
    EXPECT_EQ(ssh_vorschlag("https://cloud.example.org:8443/pfad"), "benutzer@cloud.example.org");
    EXPECT_EQ(ssh_vorschlag("http://server.example.org"), "benutzer@server.example.org");
    EXPECT_EQ(ssh_vorschlag("server.example.org"), "benutzer@");
}

TEST(Einstellungen, OeffentlicherSchluesselImServerbefehl) {
    const std::string b64 = "AAAAC3NzaC1lZDI1NTE5AAAAIHpZ1g0Gk2+/w5xQ==";
    // The newline at the end of the key is dropped before the key goes between single quotes.
    EXPECT_EQ(rdp_befehl("ssh-ed25519 " + b64 + " tw_rdp_tunnel@PC-1\n"),
              "sudo bash ~/morva-quellwerk/scripts/vps-rdp-einrichten.sh 'ssh-ed25519 " + b64 + " tw_rdp_tunnel@PC-1'");
    EXPECT_TRUE(ist_oeffentlicher_schluessel("ssh-ed25519 " + b64));
    // Each of these yields no command at all. A quote inside the key would end the quoted shell
    // argument, and a line break is accepted only at the very end.
    for (const std::string& falsch : std::vector<std::string>{
             "ssh-rsa " + b64, "ssh-ed25519 ", "ssh-ed25519  " + b64, "ssh-ed25519 " + b64 + " it's", "ssh-ed25519 " + b64 + " a\"b",
             "ssh-ed25519 " + b64 + "\nrm -rf /", "ssh-ed25519 " + b64 + " x\ty", "ssh-ed25519 " + b64 + "'; reboot; '",
             "ssh-ed25519 AAA===", "ssh-ed25519 " + b64 + " ä"})
        EXPECT_FALSE(rdp_befehl(falsch)) << falsch;
}
