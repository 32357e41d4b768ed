// The vault gate against the built-in server set up without 2FA: the status says so, the code
// field says it may stay empty, the explanation asks for no code, and the password alone unlocks.
#include <gtest/gtest.h>

#include "buehne.h"
#include "schale/tresor_tor.h"

using nlohmann::json;

namespace {

TEST(TresorTor, OhneZweiFaktorEntsperrtDasPasswortAllein) {
    TestServer server;
    ASSERT_TRUE(server.laeuft()) << server.fehler;
    const std::string passwort = "Testpasswort-123";
    ApiKlient neu = ApiKlient::neu(server.adresse(), std::nullopt);
    auto eingerichtet = neu.sende_json("/api/einrichtung", {{"passwort", passwort}, {"zweiFaktor", false}});
    ASSERT_TRUE(std::holds_alternative<json>(eingerichtet)) << std::get<ApiFehler>(eingerichtet).text();
    auto login = neu.melde_an(passwort, "", false);
    ASSERT_TRUE(std::holds_alternative<LoginAntwort>(login)) << std::get<ApiFehler>(login).text();

    Buehne b;
    b.api = ApiKlient::neu(server.adresse(), std::get<LoginAntwort>(login).token);
    Sitzung sitzung(b.bestand.sitzung);
    tresor::lade_status(b.api, *b.tresor, sitzung);
    ASSERT_FALSE(b.tresor->zwei_faktor.load());
    bool inhalt = false;
    b.seite = [&](SeitenKontext& k) {
        tresor::zeige_geschuetzt(k, "Anmeldedaten", "Hier liegen deine gespeicherten Passwörter.", inhalt,
                                 [](SeitenKontext&, bool& gezeigt) { gezeigt = true; });
    };
    b.bild();
    EXPECT_TRUE(b.zeigt("2FA-Code (lokal ohne 2FA leer lassen)")) << Kopflos::text();
    EXPECT_FALSE(b.zeigt("6 Ziffern"));
    EXPECT_FALSE(b.zeigt("frischen 2FA-Code")) << Kopflos::text();
    EXPECT_TRUE(b.zeigt("Hier liegen deine gespeicherten Passwörter. Zur Sicherheit brauchst du dafür einmal dein Login-Passwort. In der App"));
    sprache::setze(Sprache::En);
    b.bild();
    EXPECT_TRUE(b.zeigt("For security you need your login password once. In the app")) << Kopflos::text();
    sprache::setze(Sprache::De);
    b.bild();

    // The explanation above names the field too: the hint is the last "Login-Passwort".
    ASSERT_TRUE(b.klicke("Login-Passwort", -1));
    b.tippe(passwort);
    ASSERT_TRUE(b.klicke("Entsperren"));
    ASSERT_TRUE(b.warte_bis([&] { return inhalt; })) << Kopflos::text();
    EXPECT_TRUE(b.meldungen().empty()) << b.meldungen().front().text;
    EXPECT_EQ(b.entsperren.passwort, "");
}

}
