// The Einstellungen and Wächter pages end to end: drawn headless against the built-in server,
// with the patches, the gated cards' requests and reloads, backups with restore, the watcher's
// load rule, and the language chosen taking effect at once, also on the login screen.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app.h"
#include "buehne.h"
#include "ereignisse.h"
#include "programm.h"
#include "seite.h"
#include "seiten/einstellungen.h"
#include "seiten/waechter.h"
#include "update.h"

using nlohmann::json;
using Uhr = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

json hol(const ApiKlient& api, const std::string& pfad) {
    auto r = api.hol_json(pfad);
    return std::holds_alternative<json>(r) ? std::get<json>(r) : json();
}

json einstellungen_am_server(const ApiKlient& api) { return hol(api, "/api/daten/einstellungen")["daten"]; }

struct MitServer : ::testing::Test {
    seiten_fixture::Umgebung u{true, false};
    Buehne b;
    EinstellungenZustand z;

    void SetUp() override {
        ASSERT_EQ(u.fehler, "");
        b.api = u.api;
        b.bestand = u.bestand;
        b.seite = [this](SeitenKontext& k) { seiten::einstellungen::zeige(k, z); };
    }
    // Unlocks the vault of this login on the server and in the client's state.
    void entsperre() {
        json body{{"passwort", u.zugang.passwort}, {"code", u.zugang.naechster_code()}};
        ASSERT_FALSE(tresor::entsperre_faden(u.api, *b.tresor, body, u.bestand));
    }
    void speichere(json patch) {
        auto l = b.bestand.sperre();
        SeitenKontext k = b.kontext(b.bestand.geteilt->daten);
        seiten::einstellungen::speichere(k, std::move(patch), "Limits gespeichert");
    }
    bool warte_auf_meldung(std::string_view teil) {
        return b.warte_bis([&] { return b.meldet(teil); });
    }
    // The seeded data carries records no action makes, for the pages to cope with (an inbox entry
    // with an unknown status, a chat with a number id); the server refuses to restore a backup
    // holding them, so the backup tests bring them within its rules first.
    void nur_gueltige_daten() {
        ASSERT_TRUE(std::holds_alternative<json>(u.api.aktion("eingang.update", {{"id", "e12"}, {"status", "neu"}})));
        ASSERT_TRUE(std::holds_alternative<json>(u.api.aktion("chat.loeschen", {{"id", "7"}})));
    }
};

TEST_F(MitServer, SpeichernErstNachDemLadenUndFehlschlagBehaeltDieEingabe) {
    json vorher = einstellungen_am_server(u.api);
    b.bestand.schreibe([](Datenbestand& d) { d.einstellungen = json(); });
    ASSERT_TRUE(b.klicke("Speichern"));
    std::this_thread::sleep_for(300ms);
    b.bild();
    EXPECT_TRUE(b.meldungen().empty()) << "nothing is sent before the section is loaded";
    EXPECT_EQ(einstellungen_am_server(u.api), vorher);

    app::lade_abschnitt(u.api, u.bestand, "einstellungen");
    b.bild();
    ASSERT_TRUE(z.zwischenablage_entwurf);
    z.zwischenablage_entwurf->max = " +250 ";
    z.zwischenablage_entwurf->apps = " KeePass.exe \n\n 1Password.exe ";
    ASSERT_TRUE(b.klicke("Speichern"));
    ASSERT_TRUE(warte_auf_meldung("Zwischenablage gespeichert"));
    EXPECT_EQ(einstellungen_am_server(u.api)["zwischenablage"],
              (json{{"aktiv", true}, {"max", 250}, {"ausgeschlosseneApps", {"KeePass.exe", "1Password.exe"}}}));
    ASSERT_TRUE(b.warte_bis([&] { return z.zwischenablage_entwurf && z.zwischenablage_entwurf->max == "250"; }))
        << "the buffer is rebuilt from the reloaded section";

    // A refused patch leaves what was typed in the field.
    z.zwischenablage_entwurf->max = "77";
    u.server.stoppe();
    ASSERT_TRUE(b.klicke("Speichern"));
    ASSERT_TRUE(b.warte_bis([&] { return b.meldungen().size() >= 2 && b.meldungen().back().fehler; }));
    for (int i = 0; i < 3; ++i) b.bild();
    ASSERT_TRUE(z.zwischenablage_entwurf);
    EXPECT_EQ(z.zwischenablage_entwurf->max, "77");
    ASSERT_TRUE(u.server.starte());
}

TEST_F(MitServer, LimitsKommenUmgerechnetAmServerAn) {
    struct Fall {
        std::string text;
        json erwartet;
    };
    const Fall faelle[] = {{"1.500.000", 1500000.0}, {"0", nullptr}, {"-5", nullptr}, {"abc", nullptr}, {"", nullptr}, {"1,5", nullptr}, {"2e6", 2e6}};
    for (const auto& f : faelle) {
        seiten::einstellungen::LimitTexte t;
        t[0] = {f.text, "10"};
        b.meldungen();
        { std::lock_guard l(b.toasts->sperre); b.toasts->liste.clear(); }
        speichere(seiten::einstellungen::limits_patch(t));
        ASSERT_TRUE(warte_auf_meldung("Limits gespeichert")) << f.text;
        json limits = einstellungen_am_server(u.api)["limits"];
        EXPECT_EQ(limits["claude"]["tag"], f.erwartet) << f.text;
        EXPECT_EQ(limits["claude"]["woche"], 10.0);
        EXPECT_EQ(limits["codex"], (json{{"tag", nullptr}, {"woche", nullptr}}));
    }
}

TEST_F(MitServer, SpracheUndSchemaGehenAlsPatch) {
    ASSERT_TRUE(b.klicke("English"));
    ASSERT_TRUE(warte_auf_meldung("Sprache gespeichert"));
    EXPECT_EQ(einstellungen_am_server(u.api)["sprache"], "en");
    b.bestand.schreibe([](Datenbestand& d) { EXPECT_EQ(d.einstellungen["sprache"], "en") << "the section is reloaded"; });
    ASSERT_TRUE(b.klicke("Hell"));
    ASSERT_TRUE(warte_auf_meldung("Hell"));
    EXPECT_EQ(einstellungen_am_server(u.api)["theme"], "hell");
    EXPECT_EQ(einstellungen_am_server(u.api)["akzent"], "orange") << "only the changed key is sent";
}

TEST_F(MitServer, ZugangSicherheitUndSicherungenHinterDemTresor) {
    u.server.zusatz.push_back("TW_MODUS=domain");
    u.server.stoppe();
    ASSERT_TRUE(u.server.starte());
    nur_gueltige_daten();
    entsperre();
    b.seite = [this](SeitenKontext& k) {
        seiten::einstellungen::zeige_zugang(k, z);
        seiten::einstellungen::zeige_sicherheit(k, z);
        seiten::einstellungen::zeige_sicherungen(k, z);
    };
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("dieses Gerät") && b.zeigt("Windows-App muss sich neu anmelden nach") && b.zeigt("Noch keine Sicherung"); }));

    // A new key, shown once, gone with "Ausblenden" and when the vault locks.
    ASSERT_TRUE(b.klicke("Name für den Schlüssel"));
    b.tippe("  Laptop  ");
    ASSERT_TRUE(b.klicke("API-Schlüssel erzeugen"));
    // The name field shows "Laptop" itself until the server has made the key: wait for the drawn
    // key, the emptied field and the new row in the list, which may come in different frames.
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Er wird nur jetzt angezeigt") && z.schluessel_name.empty() && b.zeigt("Laptop"); }))
        << Kopflos::text();
    EXPECT_TRUE(app::kopie(z.neuer_schluessel).has_value());
    auto liste = app::kopie(z.zugang.slot);
    ASSERT_TRUE(liste);
    bool gefunden = false;
    for (const auto& s : (*liste)["sitzungen"]) gefunden |= s["name"] == "Laptop" && s["art"] == "schluessel";
    EXPECT_TRUE(gefunden) << liste->dump();
    b.tresor->entsperrt = false;
    seiten::einstellungen::vergiss_bei_sperre(z, *b.tresor);
    EXPECT_FALSE(app::kopie(z.neuer_schluessel));
    b.tresor->entsperrt = true;

    // The terminal switch asks first and sends nothing until confirmed.
    ASSERT_TRUE(b.klicke("Terminal und Remote-Desktop"));
    EXPECT_TRUE(z.fern_bestaetigen);
    ASSERT_TRUE(b.klicke("Ja, auf eigenes Risiko"));
    ASSERT_TRUE(b.warte_bis([&] { auto s = app::kopie(z.sicherheit.slot); return s && (*s)["fern"] == true; }));
    ASSERT_TRUE(b.klicke("7 Tage"));
    ASSERT_TRUE(b.warte_bis([&] { return hol(u.api, "/api/sicherheit")["appStunden"] == 168; }));

    // Backup, a change, restore: the store holds the restored data before the toast.
    ASSERT_TRUE(b.klicke("Daten sichern (zip)"));
    ASSERT_TRUE(warte_auf_meldung("Gesichert: sicherung-"));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Wiederherstellen"); }));
    size_t vorher = 0;
    b.bestand.schreibe([&](Datenbestand& d) { vorher = d.eingang.size(); });
    ASSERT_TRUE(std::holds_alternative<json>(u.api.aktion("eingang.neu", {{"text", "nach der Sicherung"}})));
    app::lade_abschnitt(u.api, u.bestand, "eingang");
    ASSERT_TRUE(b.klicke("Wiederherstellen"));
    ASSERT_TRUE(b.klicke("Wirklich wiederherstellen"));
    ASSERT_TRUE(warte_auf_meldung("Wiederhergestellt. Vorheriger Stand: sicherung-"));
    b.bestand.schreibe([&](Datenbestand& d) { EXPECT_EQ(d.eingang.size(), vorher) << "every section reloaded"; });
    EXPECT_FALSE(z.wiederherstellung_laeuft->load());
}

// While a card's save runs, its button says "Speichert …" and its fields take nothing: a
// confirmed save builds them afresh from the server's values, so what was typed meanwhile went
// (the ntfy address took the typing and dropped it, its button reading "Speichern").
TEST_F(MitServer, KartenSagenSpeichertUndNehmenWaehrendDesSpeichernsNichtsAn) {
    entsperre();
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Meldungen aufs Handy (ntfy-Adresse)") && z.limits_entwurf; })) << Kopflos::text();
    struct Fall {
        const char* name;
        seiten::Sendung sendung;
        const char* feld;  // a text in or just above the field
        int n;             // which one of them
        ImVec2 versatz;
        std::function<std::string()> wert;
    };
    const Fall faelle[] = {
        {"ntfy", z.ntfy_sendung, "https://ntfy.sh/mein-langer-zufallsname", 0, {}, [&] { return z.ntfy_entwurf.value_or(""); }},
        {"Zwischenablage", z.zwischenablage_sendung, "Höchstens so viele Einträge", 0, {8, 26},
         [&] { return z.zwischenablage_entwurf ? z.zwischenablage_entwurf->max : "(keiner)"; }},
        // The first "kein Limit" is the card's note, the second Claude's weekly limit.
        {"Token-Limits", z.limits_sendung, "kein Limit", 1, {}, [&] { return z.limits_entwurf ? (*z.limits_entwurf)[0].second : "(keiner)"; }},
        {"Pfade", z.pfade_sendung, "Projektordner (einer pro Zeile)", 0, {8, 26},
         [&] { return z.pfade_entwurf ? (*z.pfade_entwurf)[0] : "(keiner)"; }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The last card's button lies below the stage: scrolled into view.
        if (f.sendung.stand == z.pfade_sendung.stand) {
            b.maus = ImVec2(600, 700);
            for (int i = 0; i < 4; ++i) b.bild([](ImGuiIO& io) { io.MouseWheel = -5; });
        }
        // Where the field is: a hint is gone once something is typed.
        const auto ort = b.finde(f.feld, f.n);
        ASSERT_TRUE(ort) << Kopflos::text();
        const ImVec2 feld(ort->x + f.versatz.x, ort->y + f.versatz.y);
        b.klicke_auf(feld);
        b.tippe("ab");
        const std::string getippt = f.wert();
        ASSERT_NE(getippt.find("ab"), std::string::npos) << getippt;
        EXPECT_FALSE(b.zeigt("Speichert …"));
        f.sendung.beginne();
        b.klicke_auf(feld);
        b.tippe("cd");
        EXPECT_EQ(f.wert(), getippt) << "typed into a card whose save runs";
        EXPECT_TRUE(b.zeigt("Speichert …"));
        f.sendung.stand->store(seiten::SendeStand::Ruht);
        b.klicke_auf(ImVec2(1300, 5));
    }
}

// On a server on this PC the bridge needs no key, yet the Zugang card still shows what its gate
// unlocked, the logins (it vanished once the password was in).
TEST_F(MitServer, ZugangAufDiesemPcZeigtNachDemEntsperrenDieAnmeldungen) {
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Zugang: entsperren"); })) << Kopflos::text();
    entsperre();
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("dieses Gerät"); })) << Kopflos::text();
    EXPECT_TRUE(b.zeigt("Der Server läuft auf diesem PC, darum braucht die PC-Brücke keinen API-Schlüssel."));
    EXPECT_FALSE(b.zeigt("API-Schlüssel erzeugen"));
}

// "Diese App" says what this build does: one without a release key never looks for updates.
TEST_F(MitServer, DieseAppSagtObSieNachUpdatesSucht) {
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Version 0.3.19"); }));
    const bool sucht = update::sucht_updates();
    EXPECT_EQ(b.zeigt("beim Start und alle sechs Stunden"), sucht) << Kopflos::text();
    EXPECT_EQ(b.zeigt("Diese Ausgabe der App sucht nicht nach Updates, weil sie ohne Release-Schlüssel gebaut wurde."), !sucht);
}

TEST_F(MitServer, FehlgeschlagenesErstesLadenWirdWiederholt) {
    entsperre();
    u.server.stoppe();
    b.seite = [this](SeitenKontext& k) { seiten::einstellungen::zeige_sicherungen(k, z); };
    ASSERT_TRUE(b.warte_bis([&] { return !z.sicherungen.laeuft->load() && z.sicherungen.gestartet; }));
    b.bild();
    EXPECT_TRUE(b.zeigt("Lade …"));
    ASSERT_TRUE(u.server.starte());
    entsperre();
    auto erster = *z.sicherungen.gestartet;
    b.bild();
    EXPECT_EQ(*z.sicherungen.gestartet, erster) << "not again before 15 s";
    z.sicherungen.gestartet = erster - 16s;
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Daten sichern (zip)"); }));
}

// A restore is this login's own change: with its event stream running, the user sees the one
// toast of the restore, not a "someone changed" toast per section.
TEST_F(MitServer, WiederherstellenZeigtEinenToast) {
    nur_gueltige_daten();
    entsperre();
    b.seite = [this](SeitenKontext& k) { seiten::einstellungen::zeige_sicherungen(k, z); };
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Daten sichern (zip)"); }));
    ASSERT_TRUE(b.klicke("Daten sichern (zip)"));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Wiederherstellen"); }));

    // The stream is up once it has cleared the unreachable flag.
    b.bestand.schreibe([](Datenbestand& d) { d.server_getrennt = true; });
    ereignisse::Stromgriffe g{b.api, b.api, b.bestand, b.toasts, b.abgemeldet, b.tokens_laden, GuiKontext{}, Wecker{},
                              std::make_shared<Sitzung>(b.bestand.sitzung)};
    std::thread strom([&] { ereignisse::lies_ereignisse(g); });
    bool verbunden = b.warte_bis([&] {
        bool getrennt = true;
        b.bestand.schreibe([&](Datenbestand& d) { getrennt = d.server_getrennt; });
        return !getrennt;
    });
    {
        std::lock_guard l(b.toasts->sperre);
        b.toasts->liste.clear();
    }
    if (verbunden && b.klicke("Wiederherstellen") && b.klicke("Wirklich wiederherstellen")) {
        EXPECT_TRUE(warte_auf_meldung("Wiederhergestellt. Vorheriger Stand: sicherung-"));
        // The stream handles its events in order: once it has reloaded the inbox for a later
        // change, every event of the restore is behind it.
        EXPECT_TRUE(std::holds_alternative<json>(u.api.aktion("eingang.neu", {{"text", "Marke nach dem Zurückspielen"}})));
        EXPECT_TRUE(b.warte_bis([&] {
            bool da = false;
            b.bestand.schreibe([&](Datenbestand& d) {
                for (const auto& e : d.eingang) da |= e.text == "Marke nach dem Zurückspielen";
            });
            return da;
        }));
    }
    g.sitzung->beende();
    strom.join();
    ASSERT_TRUE(verbunden);
    std::vector<std::string> texte;
    for (const auto& t : b.meldungen()) texte.push_back(t.text);
    ASSERT_EQ(texte.size(), 1u) << ::testing::PrintToString(texte);
    EXPECT_EQ(texte[0].rfind("Wiederhergestellt. Vorheriger Stand: sicherung-", 0), 0u) << texte[0];
}

TEST_F(MitServer, WaechterLaedtAlle15SekundenUndSetztZurueck) {
    WaechterZustand w;
    auto t0 = Uhr::now();
    auto jetzt = t0;
    b.seite = [&](SeitenKontext& k) { seiten::waechter::zeige(k, w, jetzt); };
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Nichts Auffälliges erfasst."); }));
    EXPECT_TRUE(b.zeigt("Portscan-Erkennung liefert noch keine Daten"));
    hol(u.api, "/api/daten/eingang?datei=../../etc/passwd");
    jetzt = t0 + 15s;
    for (int i = 0; i < 5; ++i) b.bild();
    EXPECT_EQ(*w.geladen_um, t0) << "exactly 15 s is not yet due";
    jetzt = t0 + 16s;
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Pfad-Traversal  ·  IP 127.0.0.1"); }));
    EXPECT_EQ(*w.geladen_um, t0 + 16s);
    EXPECT_TRUE(b.zeigt("1×"));

    ASSERT_TRUE(b.klicke("Zurücksetzen"));
    ASSERT_TRUE(b.klicke("Wirklich alle Funde löschen"));
    EXPECT_TRUE(b.meldet("Wächter wird zurückgesetzt"));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Nichts Auffälliges erfasst."); }));

    // A lost login shows on the page and does not log out.
    b.api = ApiKlient::neu(u.server.adresse(), "falsches-token-falsches-token-xx");
    jetzt = t0 + 40s;
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Nicht geladen: Nicht angemeldet"); }));
    EXPECT_EQ(b.abgemeldet.wunsch->load(), 0u);
    EXPECT_TRUE(b.zeigt("Nichts Auffälliges erfasst.")) << "the last list stays";
}

// The way back for someone whose server switched to a language they do not read: each choice
// takes effect with the reload, and the login screen after a logout keeps it.
TEST(EinstellungenSprache, WirktSofortAuchAufDerAnmeldung) {
    seiten_fixture::Umgebung u{false, false};
    ASSERT_EQ(u.fehler, "");
    Programm p(u.api.lies_token(), u.server.adresse());
    p.a->seite = Seite::EINSTELLUNGEN;
    ASSERT_TRUE(bilder_bis(p, [&] { return Kopflos::zeigt("Diese App"); })) << Kopflos::text();
    for (auto [code, sprache, text] : {std::tuple{"en", Sprache::En, "This app"}, {"pl", Sprache::Pl, "Ta aplikacja"}, {"de", Sprache::De, "Diese App"}}) {
        {
            auto l = p.a->datenbestand.sperre();
            SeitenKontext k = p.a->kontext(p.a->datenbestand.geteilt->daten);
            seiten::einstellungen::speichere(k, {{"sprache", code}}, "Sprache gespeichert");
        }
        ASSERT_TRUE(bilder_bis(p, [&] { return sprache::aktuell() == sprache && Kopflos::zeigt(text); })) << code;
    }
    {
        auto l = p.a->datenbestand.sperre();
        SeitenKontext k = p.a->kontext(p.a->datenbestand.geteilt->daten);
        seiten::einstellungen::speichere(k, {{"sprache", "en"}}, "Sprache gespeichert");
    }
    ASSERT_TRUE(bilder_bis(p, [&] { return sprache::aktuell() == Sprache::En; }));
    // What this login left in the page states is gone with the logout.
    app::lege_ab(p.a->einstellungen.neuer_schluessel, std::optional<std::string>("geheimer-schluessel"));
    app::lege_ab(p.a->waechter.funde, std::optional(std::make_shared<const json>(json{{"eintraege", json::array()}})));
    p.a->einstellungen.ntfy_entwurf = "https://ntfy.example.org/alt";
    p.a->abgemeldet.setze();
    ASSERT_TRUE(bilder_bis(p, [&] { return Kopflos::zeigt("Sign in"); }));
    EXPECT_EQ(sprache::aktuell(), Sprache::En);
    EXPECT_FALSE(app::kopie(p.a->einstellungen.neuer_schluessel));
    EXPECT_FALSE(app::kopie(p.a->waechter.funde));
    EXPECT_FALSE(p.a->einstellungen.ntfy_entwurf);
    sprache::setze(Sprache::De);
}

}
