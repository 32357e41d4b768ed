// Whole sessions against the built-in server on the loopback: login, the full load, an action,
// a change made elsewhere, the vault, logout and a second login; and a server that goes away.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "schale/anmeldung.h"
#include "auftrag.h"
#include "programm.h"
#include "schale/tresor_tor.h"
#include "seite.h"
#include "sprache.h"

using nlohmann::json;

namespace {

struct Aufbau {
    TestServer server;
    Zugang zugang;
    Programm p;

    Aufbau() {
        if (!server.laeuft()) return;
        if (auto f = richte_ein(server, zugang)) ADD_FAILURE() << *f;
    }

    // Types the login into the form and sends it, as the button does.
    bool melde_an() {
        p.a->server_adresse = " " + server.adresse() + " ";
        p.a->passwort = zugang.passwort;
        p.a->code = zugang.naechster_code();
        anmeldung::sende(*p.a);
        if (!bilder_bis(p, [&] { return p.a->angemeldet; })) return false;
        return bilder_bis(p, [&] {
            bool geladen = false;
            p.daten([&](Datenbestand& d) { geladen = d.geladen; });
            return geladen;
        });
    }

    // The page context of one draw, as the central panel builds it.
    template <class F>
    void mit_kontext(F&& f) {
        auto l = p.a->datenbestand.sperre();
        SeitenKontext k = p.a->kontext(p.a->datenbestand.geteilt->daten);
        f(k);
    }

    bool hat_eingang(std::string_view text) {
        bool da = false;
        p.daten([&](Datenbestand& d) {
            for (auto& e : d.eingang) da |= e.text == text;
        });
        return da;
    }
};

}

TEST(Sitzung, VonDerAnmeldungBisZumZweitenLogin) {
    Aufbau t;
    ASSERT_TRUE(t.server.laeuft()) << t.server.fehler;
    ASSERT_TRUE(t.melde_an()) << t.server.hol_ausgabe();
    EXPECT_TRUE(t.p.sitzungsdatei());
    EXPECT_EQ(lokal::lade_server_adresse(), t.server.adresse());

    // The full load filled the store.
    t.p.daten([](Datenbestand& d) {
        EXPECT_TRUE(d.einstellungen.is_object());
        EXPECT_TRUE(d.module.is_object() || d.module.is_null());
        EXPECT_TRUE(d.fehler.empty()) << d.fehler.begin()->second;
    });

    // An action through the generic call: its section and then the change log are reloaded.
    size_t verlauf_vorher = 0;
    t.p.daten([&](Datenbestand& d) { verlauf_vorher = d.verlauf.size(); });
    t.mit_kontext([](SeitenKontext& k) {
        app::sende_aktion(k, "eingang.neu", {{"text", "Aus dem Test"}, {"art", "aufgabe"}, {"wichtigkeit", "mittel"}});
    });
    ASSERT_TRUE(bilder_bis(t.p, [&] { return t.hat_eingang("Aus dem Test"); }));
    EXPECT_TRUE(bilder_bis(t.p, [&] {
        size_t n = 0;
        t.p.daten([&](Datenbestand& d) { n = d.verlauf.size(); });
        return n > verlauf_vorher;
    }));

    // A second client changes the inbox: the event stream reloads it and says who it was.
    auto zweiter = angemeldeter_klient(t.server, t.zugang);
    ASSERT_TRUE(std::holds_alternative<ApiKlient>(zweiter)) << std::get<std::string>(zweiter);
    auto antwort = std::get<ApiKlient>(zweiter).aktion("eingang.neu", {{"text", "Von woanders"}});
    ASSERT_TRUE(std::holds_alternative<json>(antwort)) << std::get<ApiFehler>(antwort).text();
    ASSERT_TRUE(bilder_bis(t.p, [&] { return t.hat_eingang("Von woanders"); }));
    EXPECT_TRUE(bilder_bis(t.p, [&] {
        for (auto& x : t.p.toasts())
            if (x.text == "Jemand hat eingang.json geändert") return true;
        return false;
    }));

    // The vault: locked for a new login, so the Terminal page shows only the unlock card.
    t.p.a->seite = Seite::TERMINAL;
    ASSERT_TRUE(bilder_bis(t.p, [&] { return Kopflos::zeigt("Terminal: entsperren"); }));
    t.p.a->entsperren = {t.zugang.passwort, " " + t.zugang.naechster_code() + " "};
    t.mit_kontext([](SeitenKontext& k) {
        auto body = tresor::nimm_entsperr_anfrage(k.entsperren);
        ASSERT_TRUE(body);
        tresor::entsperre(k, *body);
    });
    EXPECT_EQ(t.p.a->entsperren.passwort, "") << "the form is emptied at once";
    ASSERT_TRUE(bilder_bis(t.p, [&] { return t.p.a->tresor->entsperrt.load() && !Kopflos::zeigt("entsperren"); }))
        << Kopflos::text();
    EXPECT_TRUE(t.p.a->tresor->dauerhaft);
    tresor::sperre(t.p.a->ctx, t.p.a->api, t.p.a->tresor, t.p.a->toasts);
    ASSERT_TRUE(bilder_bis(t.p, [&] { return Kopflos::zeigt("Terminal: entsperren"); }));
    EXPECT_FALSE(t.p.a->tresor->entsperrt);

    // Logout: the session file goes, the old token stops working on the server.
    ApiKlient alt = t.p.a->api;
    auto alter_token = alt.lies_token();
    Abmeldung alte_abmeldung = t.p.a->abgemeldet;
    t.p.a->abgemeldet.setze();
    t.p.bild();
    EXPECT_FALSE(t.p.a->angemeldet);
    EXPECT_FALSE(t.p.sitzungsdatei());
    ApiKlient mit_altem = ApiKlient::neu(t.server.adresse(), alter_token);
    EXPECT_TRUE(bilder_bis(t.p, [&] {
        auto r = mit_altem.hol_json("/api/alles");
        auto* f = std::get_if<ApiFehler>(&r);
        return f && f->art == ApiFehler::Art::NichtAngemeldet;
    }));

    // A second login is not ended by anything left of the first: its stream, its 401s, its request.
    ASSERT_TRUE(t.melde_an());
    alte_abmeldung.setze();
    auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < bis) {
        t.p.bild();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(t.p.a->angemeldet);
    EXPECT_TRUE(t.p.sitzungsdatei());
    EXPECT_TRUE(t.hat_eingang("Von woanders"));
    EXPECT_TRUE(t.p.a->api.lies_token().has_value()) << "the first logout kept the new token";
}

TEST(Sitzung, ServerWegUndWiederDa) {
    Aufbau t;
    ASSERT_TRUE(t.server.laeuft()) << t.server.fehler;
    ASSERT_TRUE(t.melde_an()) << t.server.hol_ausgabe();
    // Something typed on a page while the server is away.
    t.p.a->entsperren.passwort = "schon getippt";
    t.p.a->seite = Seite::EINGANG;

    t.server.stoppe();
    ASSERT_TRUE(bilder_bis(t.p, [&] { return Kopflos::zeigt("Server nicht erreichbar. Ich versuche es weiter."); }));
    EXPECT_TRUE(t.p.a->angemeldet);

    ASSERT_TRUE(t.server.starte()) << t.server.fehler;
    ASSERT_TRUE(bilder_bis(t.p, [&] { return !Kopflos::zeigt("Server nicht erreichbar. Ich versuche es weiter."); },
                           std::chrono::seconds(20)));
    EXPECT_TRUE(t.p.a->angemeldet);
    EXPECT_EQ(t.p.a->entsperren.passwort, "schon getippt");
    EXPECT_EQ(t.p.a->seite, Seite::EINGANG);
    // The stream is back: a change made elsewhere arrives again.
    auto zweiter = angemeldeter_klient(t.server, t.zugang);
    ASSERT_TRUE(std::holds_alternative<ApiKlient>(zweiter)) << std::get<std::string>(zweiter);
    std::get<ApiKlient>(zweiter).aktion("eingang.neu", {{"text", "Nach der Pause"}});
    EXPECT_TRUE(bilder_bis(t.p, [&] { return t.hat_eingang("Nach der Pause"); }));
}
