// The bridge offer against the built-in server: a key the dialog does not hand to a set-up is
// withdrawn there when it closes with "Später" or "Nicht mehr fragen", also one still on its way.
#include <csignal>

#include <gtest/gtest.h>

#include "buehne.h"
#include "lokal.h"
#include "schale/brueckendialog.h"

using nlohmann::json;
using schale::BrueckenDialog;
using namespace std::chrono_literals;

namespace {

struct MitServer : ::testing::Test {
    TempOrdner t;
    Umgebung roaming{"APPDATA", t.pfad.string()};
    Umgebung lokal{"LOCALAPPDATA", t.pfad.string()};
    seiten_fixture::Umgebung u{false, false};
    Buehne b;
    BrueckenDialog d;

    void SetUp() override {
        ASSERT_EQ(u.fehler, "");
        b.api = u.api;
        b.seite = [this](SeitenKontext& k) { schale::zeige_brueckendialog(d, app::griffe(k)); };
    }
    // Whether the server still takes the key.
    bool gilt(const std::string& schluessel) {
        return std::holds_alternative<json>(ApiKlient::neu(u.server.adresse(), schluessel).hol_json("/api/bruecke"));
    }
    // A login that asks for a bridge key, as one from a PC without a bridge does.
    std::string schluessel_einer_anmeldung() {
        auto antwort = ApiKlient::neu(u.server.adresse(), std::nullopt).melde_an(u.zugang.passwort, u.zugang.naechster_code(), true);
        auto* a = std::get_if<LoginAntwort>(&antwort);
        return a && a->bruecke_schluessel ? *a->bruecke_schluessel : "";
    }
    // The keys named "PC-Brücke" the access list shows.
    int brueckenschluessel() {
        auto r = u.api.hol_json("/api/zugang");
        if (!std::holds_alternative<json>(r)) return -1;
        int n = 0;
        for (const auto& s : std::get<json>(r)["sitzungen"]) n += s["art"] == "schluessel" && s["name"] == "PC-Brücke";
        return n;
    }
};

}

TEST_F(MitServer, SpaeterZiehtDenSchluesselDerAnmeldungZurueckAusserNachEinerEinrichtung) {
    // The set-up ran (and failed): it may have written the key into ".env" already, so it stays.
    const std::string eingerichtet = schluessel_einer_anmeldung();
    ASSERT_TRUE(gilt(eingerichtet));
    d.setze_schluessel(eingerichtet);
    app::lege_ab(d.ergebnis, std::optional(schale::BrueckenErgebnis{std::string("Die Brücke startet nicht: 1")}));
    ASSERT_TRUE(b.klicke("Später"));
    EXPECT_FALSE(d.offen);

    const std::string angeboten = schluessel_einer_anmeldung();
    ASSERT_TRUE(gilt(angeboten));
    d.setze_schluessel(angeboten);
    ASSERT_TRUE(d.offen);
    b.bild();
    ASSERT_TRUE(b.zeigt("Jetzt einrichten"));
    ASSERT_TRUE(b.klicke("Später"));
    EXPECT_FALSE(d.offen);
    EXPECT_TRUE(warte_auf([&] { return !gilt(angeboten); })) << "the offered key no longer works";
    EXPECT_TRUE(gilt(eingerichtet));
    EXPECT_FALSE(lokal::pruefe_bruecke_vermerk());
}

// The key job's request is held by a stopped server until the dialog has closed; the key that
// then arrives is withdrawn, and the dialog opens again at the key step.
TEST_F(MitServer, SchluesselUnterwegsWirdBeimSchliessenZurueckgezogen) {
    ASSERT_EQ(entsperre(u.api, u.zugang), "");
    b.tresor->entsperrt = true;
    ASSERT_EQ(brueckenschluessel(), 0);
    for (const char* knopf : {"Später", "Nicht mehr fragen"}) {
        d.offen = true;
        ASSERT_EQ(::kill(u.server.pid, SIGSTOP), 0);
        ASSERT_TRUE(b.klicke("Schlüssel erzeugen")) << knopf;
        ASSERT_TRUE(d.laeuft->load()) << knopf;
        ASSERT_TRUE(b.klicke(knopf)) << knopf;
        EXPECT_FALSE(d.offen) << knopf;
        ASSERT_EQ(::kill(u.server.pid, SIGCONT), 0);
        ASSERT_TRUE(warte_auf([&] { return !d.laeuft->load(); })) << knopf;
        EXPECT_EQ(brueckenschluessel(), 0) << knopf << ": the late key is withdrawn";
        EXPECT_FALSE(app::kopie(d.schluessel)) << knopf;
    }
    EXPECT_TRUE(lokal::pruefe_bruecke_vermerk());
    schale::BRUECKENDIALOG_ZEIGEN = true;
    b.bild();
    EXPECT_TRUE(b.zeigt("Schlüssel erzeugen"));
    // With the key in hand before the close, the dialog withdraws it itself.
    ASSERT_TRUE(b.klicke("Schlüssel erzeugen"));
    ASSERT_TRUE(warte_auf([&] { return app::kopie(d.schluessel).has_value(); }));
    const std::string schluessel = *app::kopie(d.schluessel);
    EXPECT_EQ(brueckenschluessel(), 1);
    ASSERT_TRUE(b.klicke("Später"));
    EXPECT_TRUE(warte_auf([&] { return !gilt(schluessel); }));
    EXPECT_EQ(brueckenschluessel(), 0);
}
