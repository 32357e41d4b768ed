// A window left alone rests: every page, drawn with data through the whole program, stops
// asking for frames a few frames after the last input or change, once with the server on this
// PC and once with one elsewhere. What a frame asks for is read off the repaint channel, as the
// program's loop reads it to decide how long it may sleep.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app.h"
#include "bruecke.h"
#include "lokal.h"
#include "programm.h"
#include "seite.h"
#include "seiten_fixture.h"

namespace {

using namespace std::chrono_literals;

// Sooner than this is no rest: the program would draw again at once or within a few frames
// (a blinking cursor every half second still rests).
constexpr double RUHE_AB_S = 0.25;

// Whether the frame just drawn asked for another soon, and takes what it asked for out.
struct Anfragen {
    GuiKontext ctx;
    uint64_t gezaehlt = ctx.z->anfragen.load();
    bool nimm() {
        const uint64_t jetzt = ctx.z->anfragen.load();
        const bool sofort = std::exchange(gezaehlt, jetzt) != jetzt;
        return ctx.nimm_wartezeit(10) < RUHE_AB_S || sofort;
    }
};

// Pages whose owners mend them; each stays listed with its cause until then.
struct Offen {
    uint64_t seite;
    bool anderswo;
    const char* grund;
};
const std::vector<Offen> OFFEN = {};

bool offen(uint64_t seite, bool anderswo) {
    for (const Offen& o : OFFEN)
        if (o.seite == seite && o.anderswo == anderswo) return true;
    return false;
}

// The seeded server, logged in and unlocked, and the whole program on it.
struct Ruhe {
    seiten_fixture::Umgebung u;
    std::unique_ptr<Programm> p;
    std::string fehler;

    explicit Ruhe(bool anderswo) {
        if (!u.fehler.empty()) {
            fehler = u.fehler;
            return;
        }
        if (anderswo) {
            // Another loopback address and the server's "domain" mode: to the client, not this PC.
            u.server.stoppe();
            u.server.host = "127.0.0.2";
            u.server.zusatz.push_back("TW_MODUS=domain");
            if (!u.server.starte()) {
                fehler = u.server.fehler;
                return;
            }
            u.api = ApiKlient::neu(u.server.adresse(), u.api.lies_token());
        }
        if (std::string f = entsperre(u.api, u.zugang); !f.empty()) {
            fehler = f;
            return;
        }
        p = std::make_unique<Programm>(u.api.lies_token(), u.server.adresse());
        // The bridge offer opens by itself for a server elsewhere; it is not what is measured here.
        p->a->bruecken_dialog.offen = false;
        if (!bilder_bis(*p, [&] { return geladen() && p->a->tresor->entsperrt.load(); }, 20s))
            fehler = "nicht geladen: " + Kopflos::text();
    }
    bool geladen() {
        auto l = p->a->datenbestand.sperre();
        return p->a->datenbestand.geteilt->daten.geladen;
    }

    // Frames on the page until its loads are in (it asked for nothing three times running, or
    // three seconds have passed), then eight frames, 20 ms apart: how many of them asked.
    int fragende_bilder(uint64_t seite) {
        p->a->navigation = Navigation::zu_seite(seite);
        Anfragen a{p->a->ctx};
        auto ende = std::chrono::steady_clock::now() + 3s;
        for (int ruhig = 0; ruhig < 3 && std::chrono::steady_clock::now() < ende;) {
            p->bild();
            ruhig = a.nimm() ? 0 : ruhig + 1;
            std::this_thread::sleep_for(20ms);
        }
        {
            // A toast of a load asks for frames until it goes; that is not the page at rest.
            std::lock_guard l(p->a->toasts->sperre);
            p->a->toasts->liste.clear();
        }
        p->bild();
        a.nimm();
        int fragend = 0;
        for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_for(20ms);
            p->bild();
            fragend += a.nimm();
        }
        return fragend;
    }

    void pruefe(uint64_t seite, bool anderswo, const char* wie) {
        if (offen(seite, anderswo)) return;
        const int fragend = fragende_bilder(seite);
        // A late reply or the vault poll may ask once or twice; a page at rest asks in no frame.
        EXPECT_LE(fragend, 2) << Seite::titel(seite) << (anderswo ? " (server elsewhere, " : " (server on this PC, ") << wie
                              << "): " << fragend << " of 8 idle frames asked for another";
    }
    // Every page with the vault open, then the guarded ones with their unlock cards.
    void pruefe_alle_seiten(bool anderswo) {
        for (uint64_t seite = 1; seite <= Seite::ANZAHL; ++seite) pruefe(seite, anderswo, "unlocked");
        ASSERT_TRUE(std::holds_alternative<nlohmann::json>(u.api.sende_json("/api/sperren", nlohmann::json::object())));
        p->a->tresor->entsperrt = false;  // as the next poll would find it
        for (uint64_t seite : {Seite::ANMELDEDATEN, Seite::RDP, Seite::TERMINAL, Seite::EINSTELLUNGEN})
            pruefe(seite, anderswo, "locked");
    }
};

TEST(Leerlauf, JedeSeiteRuhtMitDemServerAufDiesemPc) {
    Ruhe r(false);
    ASSERT_EQ(r.fehler, "");
    r.pruefe_alle_seiten(false);
}

TEST(Leerlauf, JedeSeiteRuhtMitEinemServerAnderswo) {
    Ruhe r(true);
    ASSERT_EQ(r.fehler, "");
    ASSERT_FALSE(bruecke::pruefe_lokal(r.p->a->api.basis));
    r.pruefe_alle_seiten(true);
}

}
