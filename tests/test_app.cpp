// The per-frame update without a window: the order of a frame, login and logout, navigation,
// the vault gate, the banner and the toasts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "schale/anmeldung.h"
#include "app.h"
#include "bruecke.h"
#include "einrichten/startfehler.h"
#include "plattform/fenster.h"
#include "programm.h"
#include "seite.h"
#include "sprache.h"

using nlohmann::json;

// The test plays the login thread's part: it sets the running flag and puts the reply into the
// result slot itself, so no request goes out. Two frames are then checked apart, because taking
// the reply and opening the main window happen in different ones.
TEST(Bild, ErfolgreicheAnmeldungZeigtErstImNaechstenBildDasFenster) {
    Programm p;
    EXPECT_FALSE(p.a->angemeldet);
    EXPECT_TRUE(Kopflos::zeigt("Anmelden"));
    p.a->server_adresse = "http://127.0.0.1:9";
    p.a->passwort = "geheim";
    p.a->code = "123456";
    // Set by hand as a started login leaves it. Without this, the later check that the flag is
    // false would pass even if the frame had not cleared it.
    p.a->anmeldung_laeuft->store(true);
    app::lege_ab(p.a->anmelde_ergebnis, std::optional<app::LoginErgebnis>(LoginAntwort{"neues-token", "brueckenschluessel"}));

    p.bild();
    // The frame that takes the result still shows the login screen.
    EXPECT_TRUE(p.a->angemeldet);
    EXPECT_FALSE(p.a->laden_gestartet);
    EXPECT_TRUE(Kopflos::fenster_aktiv("##anmeldung"));
    EXPECT_FALSE(p.a->anmeldung_laeuft->load());
    EXPECT_EQ(p.a->passwort, "");
    EXPECT_EQ(p.a->code, "");
    // The token has to reach two places in the same frame: the client in memory, which later
    // requests use, and the session file, from which the next start logs in.
    EXPECT_EQ(p.a->api.lies_token(), "neues-token");
    EXPECT_EQ(app::kopie(p.a->bruecken_dialog.schluessel), "brueckenschluessel");
    EXPECT_EQ(lokal::lade_sitzung(), "neues-token");
    EXPECT_EQ(lokal::lade_server_adresse(), "http://127.0.0.1:9");

    p.bild();
    EXPECT_TRUE(p.a->laden_gestartet);
    EXPECT_FALSE(Kopflos::fenster_aktiv("##anmeldung"));
    EXPECT_TRUE(Kopflos::fenster_aktiv("##haupt"));
    EXPECT_TRUE(Kopflos::zeigt("Lade Daten …"));
    // Keeping the pointer from the second frame lets the third be compared by identity: a session
    // made anew would compare unequal even with the same contents.
    auto sitzung = p.a->sitzung;
    ASSERT_TRUE(sitzung);
    p.bild();
    EXPECT_EQ(p.a->sitzung, sitzung) << "the session's threads start once";
}

TEST(Bild, FehlgeschlageneAnmeldungBehaeltDieFelder) {
    Programm p;
    p.a->passwort = "falsch";
    p.a->code = " 1 ";
    p.a->anmeldung_laeuft->store(true);
    // A plain string in the result is the failure case, a LoginAntwort the success. The running
    // flag must fall in both, otherwise darf_senden would refuse the next attempt.
    app::lege_ab(p.a->anmelde_ergebnis, std::optional<app::LoginErgebnis>(std::string("Falsches Passwort")));
    p.bild();
    EXPECT_FALSE(p.a->angemeldet);
    EXPECT_FALSE(p.a->anmeldung_laeuft->load());
    EXPECT_EQ(p.a->passwort, "falsch");
    // The blanks around the 1 show that the field is left exactly as typed, so the user can
    // correct one character and send again.
    EXPECT_EQ(p.a->code, " 1 ");
    auto t = p.toasts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].fehler);
    EXPECT_EQ(t[0].text, "Falsches Passwort");
    p.bild();  // a window that sizes itself shows from its second frame
    EXPECT_TRUE(Kopflos::zeigt("Falsches Passwort"));
}

TEST(Bild, AnmeldungStartetNurMitPasswortUndAdresse) {
    struct Fall {
        bool laeuft;
        const char* server;
        const char* passwort;
        bool darf;
    };
    // An address of blanks counts as none, while blanks around a real one do no harm. The last row
    // differs from the first in the running flag alone, so a login under way is what blocks the
    // second one.
    const Fall faelle[] = {
        {false, "https://a.example", "pw", true},   {false, "  https://a.example ", "pw", true},
        {false, "   ", "pw", false},                {false, "", "pw", false},
        {false, "https://a.example", "", false},    {true, "https://a.example", "pw", false},
    };
    for (auto& f : faelle)
        EXPECT_EQ(anmeldung::darf_senden(f.laeuft, f.server, f.passwort), f.darf) << f.server << "/" << f.passwort;

    // The client is built from the trimmed address, so a stray blank cannot break the login.
    Programm p;
    p.a->server_adresse = "  http://127.0.0.1:9/ \t";
    p.a->passwort = "pw";
    p.a->code = " 123456 ";
    anmeldung::sende(*p.a);
    EXPECT_EQ(p.a->api.basis, "http://127.0.0.1:9");
    // No frame runs between the call and this check, so sende must set the flag itself before it
    // returns. That closes the gap in which a second click could start another login.
    EXPECT_TRUE(p.a->anmeldung_laeuft->load());
    EXPECT_EQ(p.a->code, " 123456 ") << "the field keeps what was typed";
}

TEST(Bild, WarnungBeiUnverschluesselterAdresse) {
    // The scheme is compared after trimming and without regard to case, and an address in the
    // local network still warns. Loopback is exempt as a name, as IPv4 and as IPv6. The host must
    // match as a whole: a test for the beginning "localhost" would wrongly take
    // localhost.example.org for this PC.
    const std::pair<const char*, bool> faelle[] = {
        {"http://quellwerk.example.org", true},  {" HTTP://192.168.1.20:4321 ", true},
        {"https://quellwerk.example.org", false}, {"http://127.0.0.1:4321", false},
        {"http://localhost/", false},             {"http://[::1]:4321", false},
        {"http://localhost.example.org", true},   {"", false},
    };
    for (auto [adresse, warnt] : faelle) EXPECT_EQ(anmeldung::unverschluesselt(adresse), warnt) << adresse;

    Programm p;
    p.a->server_adresse = "http://quellwerk.example.org";
    p.bild();
    p.bild();
    EXPECT_TRUE(Kopflos::zeigt("Ohne https gehen Passwort und Token")) << Kopflos::text();
    // The warning follows the text in the field from frame to frame, with no login attempt in
    // between.
    p.a->server_adresse = "https://quellwerk.example.org";
    p.bild();
    EXPECT_FALSE(Kopflos::zeigt("Ohne https gehen Passwort und Token"));
}

TEST(Bild, AbmeldebildZeigtNurDieTitelleiste) {
    // With a token and an address the program starts as from a saved session: logged in and with
    // loading already begun, as the two assertions confirm.
    Programm p("altes-token", "http://127.0.0.1:9");
    ASSERT_TRUE(p.a->angemeldet);
    ASSERT_TRUE(p.a->laden_gestartet);
    p.geladen();
    // One project is put in so that the empty list after the logout proves a removal.
    p.daten([](Datenbestand& d) { d.setze_abschnitt("projekte", {{"daten", {{"projekte", {{{"id", "p1"}}}}}}}); });
    auto erste = p.a->sitzung;
    // Page and vault both get values that differ from their start values. The logout frame has to
    // tell them apart: page 5 is kept, while both vault flags fall back to false.
    p.a->seite = 5;
    p.a->tresor->entsperrt = true;
    p.a->tresor->dauerhaft = true;
    // This raises the request; the next frame carries it out. Threads can therefore ask for a
    // logout without touching the interface state themselves.
    p.a->abgemeldet.setze();

    p.bild();
    EXPECT_FALSE(p.a->angemeldet);
    EXPECT_FALSE(p.a->laden_gestartet);
    EXPECT_TRUE(Kopflos::fenster_aktiv("titel"));
    EXPECT_FALSE(Kopflos::fenster_aktiv("##haupt"));
    EXPECT_FALSE(Kopflos::fenster_aktiv("##anmeldung"));
    EXPECT_FALSE(p.sitzungsdatei());
    // The copy taken before the logout is needed here, because the app is free to drop its own
    // pointer when the session ends.
    EXPECT_TRUE(erste->beendet) << "the login's threads are told to stop";
    p.daten([](Datenbestand& d) {
        EXPECT_FALSE(d.geladen);
        EXPECT_TRUE(d.projekte.empty());
    });
    EXPECT_EQ(p.a->seite, 5u) << "page states stay";
    EXPECT_FALSE(p.a->tresor->entsperrt) << "the next login starts with a locked vault";
    EXPECT_FALSE(p.a->tresor->dauerhaft);

    p.bild();
    EXPECT_TRUE(Kopflos::fenster_aktiv("##anmeldung"));
    EXPECT_EQ(p.a->passwort, "");
    // Nothing listens on port 9: signed out here all the same, and told that the server was not.
    EXPECT_TRUE(bilder_bis(p, [&] {
        for (auto& t : p.toasts())
            if (t.fehler && t.text.starts_with("Abgemeldet; der Server hat die Sitzung nicht beendet: ")) return true;
        return false;
    }));
}

TEST(Bild, AbmeldewunschEinerFrueherenSitzungBeendetDieNeueNicht) {
    Programm p("erstes-token", "http://127.0.0.1:9");
    // The copy has to stay tied to the login it was taken from. If logging out merely reset one
    // flag and used it again for the next login, alt.setze() further down would end the new
    // session.
    Abmeldung alt = p.a->abgemeldet;  // as an old event stream holds it
    p.a->abgemeldet.setze();
    p.bild();
    ASSERT_FALSE(p.a->angemeldet);

    app::lege_ab(p.a->anmelde_ergebnis, std::optional<app::LoginErgebnis>(LoginAntwort{"zweites-token", {}}));
    p.bild();
    ASSERT_TRUE(p.a->angemeldet);
    // The earlier login's thread meets a 401 now, while nobody else asked to log out.
    alt.setze();
    // Two frames, so that a stale request acted on one frame late would show up as well.
    p.bild();
    p.bild();
    EXPECT_TRUE(p.a->angemeldet);
    EXPECT_TRUE(p.sitzungsdatei());
    // The new login's own request still works.
    p.a->abgemeldet.setze();
    p.bild();
    EXPECT_FALSE(p.a->angemeldet);
}

TEST(Bild, NavigationVorrang) {
    struct Fall {
        const char* name;
        // ui is the wish of the interface, kept in the app itself; auftrag is one that a job
        // leaves in the shared slot. A frame reads both and has to settle on one target.
        std::optional<Navigation> ui, auftrag;
        uint64_t seite;
        std::optional<std::string> projekt;
    };
    // In the first row page 5 and project p7 compete: the job wins, and a project target leads to
    // page 2 with p7 open. Page numbers are held between 1 and 17, so 0 becomes 1 and 20 becomes
    // 17. Going to a page closes the open project; with no request, page 3 and "offen" stay as
    // they were.
    const Fall faelle[] = {
        {"Auftrag schlägt die Seitenleiste", Navigation::zu_seite(5), Navigation::zu_projekt("p7"), 2, "p7"},
        {"nur die Oberfläche", Navigation::zu_seite(5), std::nullopt, 5, std::nullopt},
        {"Seite 0 wird 1", Navigation::zu_seite(0), std::nullopt, 1, std::nullopt},
        {"Seite 20 wird 17", Navigation::zu_seite(20), std::nullopt, 17, std::nullopt},
        {"Seite schließt das Projekt", std::nullopt, Navigation::zu_seite(17), 17, std::nullopt},
        {"nichts", std::nullopt, std::nullopt, 3, "offen"},
    };
    for (auto& f : faelle) {
        Programm p("token", "http://127.0.0.1:9");
        p.a->seite = 3;
        p.a->offenes_projekt = "offen";
        p.a->navigation = f.ui;
        app::lege_ab(p.a->navigation_geteilt, f.auftrag);
        p.bild();
        EXPECT_EQ(p.a->seite, f.seite) << f.name;
        EXPECT_EQ(p.a->offenes_projekt, f.projekt) << f.name;
        // Both requests must be used up, including the one that lost. One left behind would be
        // applied in the next frame and pull the user away again.
        EXPECT_FALSE(p.a->navigation) << f.name;
        EXPECT_FALSE(app::kopie(p.a->navigation_geteilt)) << f.name;
    }
}

TEST(Bild, BannerLadetextUndSeite) {
    struct Fall {
        const char* name;
        bool geladen, getrennt;
        bool banner, ladetext, seite;
    };
    // The four rows cover every combination of the two flags. The banner follows getrennt alone;
    // the loading text and the page follow geladen alone and exclude each other. A lost connection
    // therefore does not hide data that is already there.
    const Fall faelle[] = {
        {"getrennt vor dem ersten Laden", false, true, true, true, false},
        {"getrennt nach dem Laden", true, true, true, false, true},
        {"verbunden und geladen", true, false, false, false, true},
        {"verbunden, lädt noch", false, false, false, true, false},
    };
    for (auto& f : faelle) {
        Programm p("token", "http://127.0.0.1:9");
        p.a->sitzung->beende();  // keep the loader and the stream from changing the flags
        if (f.geladen) p.geladen();
        p.daten([&](Datenbestand& d) { d.server_getrennt = f.getrennt; });
        p.bild();
        p.bild();
        EXPECT_EQ(Kopflos::zeigt("Server nicht erreichbar. Ich versuche es weiter."), f.banner) << f.name;
        EXPECT_EQ(Kopflos::zeigt("Lade Daten …"), f.ladetext) << f.name;
        // The page is a child window. Dear ImGui builds a child's name from its parent's name, a
        // slash and its own id, so the search goes by that piece of the name.
        EXPECT_EQ(Kopflos::fenster_mit("/##seite"), f.seite) << f.name;
    }
}

TEST(Bild, TresorTorVorDenGeschuetztenSeiten) {
    struct Fall {
        uint64_t seite;
        bool verfuegbar, entsperrt;
        const char* karte;  // nullptr: no unlock card
    };
    // The card needs three things at once: a protected page, an available vault and a vault still
    // locked. The last three rows each break one of them: no vault available, already unlocked,
    // and the files page, which is not protected.
    const Fall faelle[] = {
        {Seite::TERMINAL, true, false, "Terminal: entsperren"},
        {Seite::RDP, true, false, "Remote-Desktop: entsperren"},
        {Seite::ANMELDEDATEN, true, false, "Anmeldedaten: entsperren"},
        {Seite::TERMINAL, false, false, nullptr},
        {Seite::TERMINAL, true, true, nullptr},
        {Seite::DATEIEN, true, false, nullptr},
    };
    for (auto& f : faelle) {
        Programm p("token", "http://127.0.0.1:9");
        p.a->sitzung->beende();
        p.geladen();
        p.a->tresor->verfuegbar = f.verfuegbar;
        p.a->tresor->entsperrt = f.entsperrt;
        p.a->seite = f.seite;
        p.bild();
        p.bild();
        // The negative check looks for the ending that the three titles share, so a card with the
        // title of another page would be noticed too.
        if (f.karte) EXPECT_TRUE(Kopflos::zeigt(f.karte)) << f.seite << ": " << Kopflos::text();
        else EXPECT_FALSE(Kopflos::zeigt(": entsperren")) << f.seite;
    }
}

TEST(Bild, ToastsVerschwindenNachSechsSekunden) {
    struct Fall {
        double alter;
        bool sichtbar;
    };
    // The limit itself counts as expired: at 6.0 the toast is gone. More time passes before the
    // frame runs, so that row cannot tip back, while 5.9 leaves a tenth of a second for the two
    // frames.
    for (auto f : {Fall{0, true}, Fall{5.9, true}, Fall{6.0, false}, Fall{60, false}}) {
        Programm p;
        // Waiting times requested during start-up are taken out first, so that the value read at
        // the end comes from the frames below.
        p.a->ctx.nimm_wartezeit(10);
        auto zeit = std::chrono::steady_clock::now() - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                            std::chrono::duration<double>(f.alter));
        {
            // The entry is pushed directly because its time must lie in the past. The list is
            // shared with threads that report messages, so the lock is needed here as well.
            std::lock_guard l(p.a->toasts->sperre);
            p.a->toasts->liste.push_back({"Eine Meldung", zeit, false});
        }
        p.bild();
        p.bild();
        EXPECT_EQ(Kopflos::zeigt("Eine Meldung"), f.sichtbar) << f.alter;
        EXPECT_EQ(Kopflos::fenster_aktiv("toasts"), f.sichtbar) << f.alter;
        // An expired toast is removed from the list, not just skipped while drawing; otherwise the
        // list would grow for as long as the program runs.
        EXPECT_EQ(p.toasts().size(), f.sichtbar ? 1u : 0u) << f.alter;
        // While a toast shows, frames come at least every half second; without one no such request.
        double warten = p.a->ctx.nimm_wartezeit(10);
        if (f.sichtbar) EXPECT_LE(warten, 0.5) << f.alter;
        else EXPECT_GT(warten, 0.5) << f.alter;
    }
}

// The toast window exists from an earlier message; then a form opens, is clicked, and an error
// comes: the error lies above the form in every frame, the one of the click included.
TEST(Bild, FehlermeldungLiegtUeberDemOffenenFormular) {
    Programm p("token", "http://127.0.0.1:9");
    p.a->sitzung->beende();
    p.geladen();
    // Dear ImGui keeps a window's place in the drawing order while it is hidden, whereas a new
    // window starts at the front by itself. The early message and the emptied list therefore
    // produce the harder case: a toast window that exists, is hidden and is older than the form.
    app::melde(p.a->toasts, "Eine frühere Meldung");
    p.bild();
    p.bild();
    {
        // Emptying the list replaces waiting out the six seconds a toast lasts.
        std::lock_guard l(p.a->toasts->sperre);
        p.a->toasts->liste.clear();
    }
    p.bild();
    p.a->neues_projekt = NeuesProjekt{};
    p.bild();
    p.bild();
    ASSERT_TRUE(Kopflos::fenster_aktiv("###neues_projekt"));
    app::melde_fehler(p.a->toasts, "Projekt anlegen fehlgeschlagen");
    // Its place among the draw lists of the frame: later ones are drawn over earlier ones.
    auto rang = [](const char* name) {
        const ImGuiWindow* w = ImGui::FindWindowByName(name);
        const ImDrawData* d = ImGui::GetDrawData();
        for (int i = 0; w && d && i < d->CmdListsCount; ++i)
            if (d->CmdLists[i] == w->DrawList) return i;
        // A window that was not drawn ranks below every drawn one, so a missing toast window fails
        // the comparison with the form.
        return -1;
    };
    p.bild();
    p.bild();
    ASSERT_TRUE(Kopflos::zeigt("Projekt anlegen fehlgeschlagen")) << Kopflos::text();
    EXPECT_GT(rang("toasts"), rang("###neues_projekt"));
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiWindow* form = ImGui::FindWindowByName("###neues_projekt");
    // The pointer goes to the middle of the form, 8 pixels below its top edge. It gets a frame of
    // its own before the button goes down, so the form is already hovered when the click comes.
    io.MousePos = ImVec2(form->Pos.x + form->Size.x / 2, form->Pos.y + 8);
    p.bild();
    io.MouseDown[0] = true;
    // A click brings a window to the front in Dear ImGui. The toasts must be raised again within
    // this same frame, or the error would vanish behind the form for one picture.
    p.bild();
    EXPECT_GT(rang("toasts"), rang("###neues_projekt")) << "in the frame of the click";
    io.MouseDown[0] = false;
    p.bild();
    EXPECT_GT(rang("toasts"), rang("###neues_projekt"));
    EXPECT_TRUE(Kopflos::zeigt("Projekt anlegen fehlgeschlagen"));
}

TEST(Bild, DesignVomServerUndDurchsicht) {
    Programm p("token", "http://127.0.0.1:9");
    // The session is ended first so that its threads cannot replace the settings put in below.
    p.a->sitzung->beende();
    ASSERT_EQ(sprache::aktuell(), Sprache::De);
    p.daten([](Datenbestand& d) {
        d.einstellungen = {{"sprache", "pl"}, {"theme", "hell"}, {"durchsicht", 30}};
        d.geladen = true;
    });
    // The counter is shared by the whole process and may already have counted calls from earlier
    // tests, so the checks compare with its value at this point.
    int aufrufe = fenster::HINTERGRUND_AUFRUFE;
    p.bild();
    EXPECT_EQ(sprache::aktuell(), Sprache::Pl);
    EXPECT_EQ(p.a->design.theme, "hell");
    EXPECT_EQ(lokal::lade_design().sprache, "pl") << "the server's appearance is saved locally";
    EXPECT_EQ(fenster::HINTERGRUND_AUFRUFE, aufrufe + 1);
    EXPECT_EQ(fenster::LETZTER_HINTERGRUND, 1);
    EXPECT_EQ(stil::DURCHSICHT, 30);
    EXPECT_EQ(p.a->clear_color()[3], 0.0f) << "a translucent window clears to transparent";
    p.bild();
    EXPECT_EQ(fenster::HINTERGRUND_AUFRUFE, aufrufe + 1) << "the same transparency is not applied twice";

    // The slider's preview wins while it is dragged; back to 0 the backdrop is automatic again.
    stil::DURCHSICHT_VORSCHAU = 0;
    p.bild();
    EXPECT_EQ(fenster::LETZTER_HINTERGRUND, 0);
    EXPECT_EQ(p.a->clear_color()[3], 1.0f);
    // The preview is shared state that outlives the frame, so it is put back before the checks
    // that follow.
    stil::DURCHSICHT_VORSCHAU = 255;

    // Settings without appearance keys (another client saved only its clipboard limit) keep it.
    p.daten([](Datenbestand& d) { d.einstellungen = {{"zwischenablage", {{"max", 50}}}}; });
    // The new settings object has none of the three appearance keys. A missing key has to mean
    // unchanged, not default: the language stays Polish, the theme "hell" and the transparency 30.
    p.bild();
    EXPECT_EQ(p.a->design.theme, "hell");
    EXPECT_EQ(p.a->design.durchsicht, 30);
    EXPECT_EQ(sprache::aktuell(), Sprache::Pl);
    // The language belongs to the whole process, and other tests look for German texts.
    sprache::setze(Sprache::De);
}

TEST(Bild, ZaehlerDerFusszeile) {
    // Project a has two open tasks: 1, and 3, where a missing "fertig" counts as open. Project b
    // is archived, so its open tasks 4 and 5 are left out. The result is 2; with the archive it
    // would be 4.
    json projekte = json::array({
        {{"id", "a"}, {"aufgaben", {{{"id", "1"}, {"fertig", false}}, {{"id", "2"}, {"fertig", true}}, {{"id", "3"}}}}},
        {{"id", "b"}, {"archiviert", true}, {"aufgaben", {{{"id", "4"}}, {{"id", "5"}}, {{"id", "6"}, {"fertig", true}}}}},
    });
    // Entries 1 and 3 count. "Neu" with a capital letter does not, because the status is compared
    // exactly.
    json eingang = json::array({{{"id", "1"}, {"status", "neu"}}, {{"id", "2"}, {"status", "gelesen"}},
                                {{"id", "3"}, {"status", "neu"}}, {{"id", "4"}, {"status", "Neu"}}});
    Datenbestand d;
    // A section arrives wrapped: first "daten", then the key of the list. For the inbox that key
    // is "eintraege" and not the name of the section.
    d.setze_abschnitt("projekte", {{"daten", {{"projekte", projekte}}}});
    d.setze_abschnitt("eingang", {{"daten", {{"eintraege", eingang}}}});
    ASSERT_EQ(d.projekte.size(), 2u);
    EXPECT_EQ(app::offene_aufgaben(d), 2u);
    EXPECT_EQ(app::neu_im_eingang(d), 2u);
}

TEST(Bild, TexteInJederSprache) {
    struct Fall {
        Sprache sprache;
        const char* code;
        std::vector<const char*> anmeldung, tor, banner;
    };
    const Fall faelle[] = {
        {Sprache::En, "en", {"Sign in", "Password", "Your login on your server"}, {"Terminal: unlock", "Login password", "Unlock"},
         {"Server unreachable. I keep trying.", "Loading data …"}},
        {Sprache::Pl, "pl", {"Zaloguj", "Hasło", "Twoje logowanie"}, {"Terminal: odblokuj", "Hasło logowania", "Odblokuj"},
         {"Serwer nieosiągalny. Próbuję dalej.", "Ładowanie danych …"}},
    };
    for (auto& f : faelle) {
        Programm aus;
        // Set after the program is built, so that nothing start-up does to the language can undo
        // the choice.
        sprache::setze(f.sprache);
        aus.bild();
        for (auto* t : f.anmeldung) EXPECT_TRUE(Kopflos::zeigt(t)) << f.code << ": " << t << "\n" << Kopflos::text();

        Programm p("token", "http://127.0.0.1:9");
        p.a->sitzung->beende();
        p.daten([&](Datenbestand& d) {
            // Disconnected and not yet loaded is the one state that shows both banner texts at
            // once. The settings name the same language because a frame takes it over from there.
            d.server_getrennt = true;
            d.einstellungen = {{"sprache", f.code}};
        });
        sprache::setze(f.sprache);
        p.bild();
        for (auto* t : f.banner) EXPECT_TRUE(Kopflos::zeigt(t)) << f.code << ": " << t << "\n" << Kopflos::text();
        // The unlock card takes the place of a page, and pages are not drawn until the data is
        // loaded.
        p.daten([&](Datenbestand& d) { d.geladen = true; });
        p.a->seite = Seite::TERMINAL;
        p.bild();
        p.bild();
        for (auto* t : f.tor) EXPECT_TRUE(Kopflos::zeigt(t)) << f.code << ": " << t << "\n" << Kopflos::text();
    }
    sprache::setze(Sprache::De);
}

TEST(Update, PruefungFolgtDerGespeichertenAdresseUndLaesstEineInstallationInRuhe) {
    TempOrdner ordner;
    // The saved address is read from and written to a folder below APPDATA; pointing it at a
    // temporary one keeps the test away from the real settings.
    Umgebung appdata{"APPDATA", ordner.pfad.string()};
    struct Gesehen {
        std::mutex sperre;
        std::vector<std::string> adressen;
        std::atomic<int> aufmerksamkeit{0};
    };
    auto gesehen = std::make_shared<Gesehen>();
    GuiKontext ctx;
    ctx.z->aufmerksamkeit = [gesehen] { ++gesehen->aufmerksamkeit; };
    Wecker wecker;
    Slot<UpdateStand> slot = app::neuer_slot<UpdateStand>();
    auto anzahl = [&] {
        std::lock_guard l(gesehen->sperre);
        return gesehen->adressen.size();
    };
    auto warte_auf = [&](size_t n) {
        // At most 500 rounds of 10 ms, about five seconds, and it ends as soon as enough passes
        // have asked.
        for (int i = 0; i < 500 && anzahl() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return anzahl() >= n;
    };

    lokal::schreibe_server_adresse("https://erster.example");
    // The thread is detached and may still be running when the test returns, so it captures by
    // value: a reference to a local would dangle. The copies must share their state with the
    // originals, since wecke() and the slot are used from this side too.
    std::thread([=] {
        app::pruefe_updates_faden(wecker, ctx, slot, [gesehen](const std::string& adresse) {
            std::lock_guard l(gesehen->sperre);
            gesehen->adressen.push_back(adresse);
            return std::optional<UpdateStand>(UpdateStand{.art = UpdateStand::Art::Verfuegbar, .version = "0.4.0"});
        });
    }).detach();
    ASSERT_TRUE(warte_auf(1));
    EXPECT_EQ(app::kopie(slot)->art, UpdateStand::Art::Verfuegbar);

    // A login to another server saved its address: the next pass asks that one.
    lokal::schreibe_server_adresse("https://zweiter.example");
    // The installation has to be in the slot before the thread is woken, because the second pass
    // is the one that must find it and keep its hands off.
    app::lege_ab(slot, std::optional<UpdateStand>(UpdateStand{.art = UpdateStand::Art::Laedt, .version = "0.4.0"}));
    wecker.wecke();
    ASSERT_TRUE(warte_auf(2));
    {
        std::lock_guard l(gesehen->sperre);
        EXPECT_EQ(gesehen->adressen, (std::vector<std::string>{"https://erster.example", "https://zweiter.example"}));
    }
    // The address is recorded before the pass has dealt with its answer. The pause gives it time
    // to overwrite the slot, if it were going to.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(app::kopie(slot)->art, UpdateStand::Art::Laedt) << "a running installation is not replaced";
    // Both passes report 0.4.0, so a signal sent on every pass would have counted to 2.
    EXPECT_EQ(gesehen->aufmerksamkeit, 1) << "the same version asks for attention once";
}

// A release withdrawn from the server is no longer offered once a pass finds nothing newer; a
// pass that could not ask keeps the offer, and a running installation is left alone.
TEST(Update, EinZurueckgezogenesUpdateWirdNichtMehrAngeboten) {
    TempOrdner ordner;
    Umgebung appdata{"APPDATA", ordner.pfad.string()};
    lokal::schreibe_server_adresse("https://quellwerk.example");
    using Art = UpdateStand::Art;
    const std::vector<std::optional<UpdateStand>> antworten = {
        UpdateStand{.art = Art::Verfuegbar, .version = "0.4.0"},
        std::nullopt,   // the server could not be asked
        UpdateStand{},  // nothing newer: the release was withdrawn
        UpdateStand{},  // again, while an installation runs
        UpdateStand{},
    };
    struct Gesehen {
        std::mutex sperre;
        std::vector<std::optional<Art>> zu_beginn;  // the slot's state as each pass begins
    };
    auto gesehen = std::make_shared<Gesehen>();
    GuiKontext ctx;
    Wecker wecker;
    Slot<UpdateStand> slot = app::neuer_slot<UpdateStand>();
    std::thread([=] {
        app::pruefe_updates_faden(wecker, ctx, slot, [=](const std::string&) {
            // The state is noted before the answer is given, so entry n shows what pass n-1 left
            // behind. The third entry, for example, is Verfuegbar because the failed second pass
            // kept the offer.
            auto stand = app::kopie(slot);
            std::lock_guard l(gesehen->sperre);
            gesehen->zu_beginn.push_back(stand ? std::optional(stand->art) : std::nullopt);
            // After the push the size is the number of the pass, so pass 1 gets answer 0 and pass
            // 5 gets answer 4. The minimum repeats the last answer for further passes instead of
            // reading past the end.
            return antworten[std::min(gesehen->zu_beginn.size(), antworten.size()) - 1];
        });
    }).detach();
    auto paesse = [&] {
        std::lock_guard l(gesehen->sperre);
        return gesehen->zu_beginn.size();
    };
    auto art = [&] { return app::kopie(slot) ? std::optional(app::kopie(slot)->art) : std::nullopt; };

    ASSERT_TRUE(warte_auf([&] { return art() == Art::Verfuegbar; }));
    // Each wake is followed by a wait for its pass before the next one, so that passes and
    // prepared answers stay matched.
    wecker.wecke();
    ASSERT_TRUE(warte_auf([&] { return paesse() == 2; }));
    wecker.wecke();
    ASSERT_TRUE(warte_auf([&] { return art() == Art::Keins; })) << "the withdrawn release is still offered";
    app::lege_ab(slot, std::optional<UpdateStand>(UpdateStand{.art = Art::Laedt, .version = "0.4.0"}));
    wecker.wecke();
    ASSERT_TRUE(warte_auf([&] { return paesse() == 4; }));
    // The fifth pass is needed as a witness: its opening entry shows that the fourth, which found
    // nothing newer, left the installation in the slot.
    wecker.wecke();
    ASSERT_TRUE(warte_auf([&] { return paesse() == 5; }));
    std::lock_guard l(gesehen->sperre);
    EXPECT_EQ(gesehen->zu_beginn, (std::vector<std::optional<Art>>{std::nullopt, Art::Verfuegbar, Art::Verfuegbar,
                                                                    Art::Laedt, Art::Laedt}))
        << "a failed pass keeps the offer, a running installation stays";
}

TEST(Bild, UpdateInstallierenZeigtLadenNurSolangeDerAuftragLaeuft) {
    Programm p("token", "http://127.0.0.1:9");
    p.a->sitzung->beende();
    p.geladen();
    // A release nobody serves: the installation job fails, and the offer must come back.
    update::Manifest m;
    m.version = "0.4.0";
    m.datei = "http://127.0.0.1:9/MorvaQuellwerk.exe";
    app::lege_ab(p.a->update_info, std::optional<UpdateStand>(UpdateStand{.art = UpdateStand::Art::Verfuegbar,
                                                                          .version = "0.4.0", .manifest = m}));
    p.bild();
    p.bild();
    ASSERT_TRUE(Kopflos::zeigt("Update 0.4.0 installieren")) << Kopflos::text();
    app::starte_update(*p.a);
    ASSERT_TRUE(bilder_bis(p, [&] { return !p.toasts().empty(); })) << "the job reports its end";
    p.bild();
    p.bild();
    // The failed job has to hand the offer back. Left at Laedt, the slot would also be passed over
    // by later checks, as the tests above show, and the update could not be started again.
    EXPECT_EQ(app::kopie(p.a->update_info)->art, UpdateStand::Art::Verfuegbar);
    EXPECT_FALSE(Kopflos::zeigt("Lade Version 0.4.0"));
    EXPECT_TRUE(Kopflos::zeigt("Update 0.4.0 installieren"));
    auto t = p.toasts();
    // The failure is reported once and as an error, with no second message for the offer that came
    // back.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].fehler);
}

TEST(Einrichten, ErsterStartOeffnetDenDialogUndEinErgebnisFuelltDasFormular) {
    {
        // The block ends the first program before the second is built. Kopflos is asked without an
        // instance, so with two alive it would be unclear whose screen is meant.
        Programm p(std::nullopt, "https://quellwerk.example.de");
        EXPECT_EQ(p.a->einrichten.schritt, 0) << "a saved server: closed";
        EXPECT_FALSE(Kopflos::zeigt("Wie willst du die Morva Quellwerk benutzen?"));
    }
    Programm p;
    EXPECT_EQ(p.a->einrichten.schritt, 1);
    p.bild();
    EXPECT_TRUE(Kopflos::zeigt("Wie willst du die Morva Quellwerk benutzen?")) << Kopflos::text();

    // While installing there is no way back.
    p.a->einrichten.schritt = 5;
    p.a->einrichten.autostart = false;
    // The flag alone puts the dialog into its running state; no installation is started.
    p.a->einrichten.laeuft = true;
    p.bild();
    p.bild();
    EXPECT_TRUE(Kopflos::zeigt("Installiere …")) << Kopflos::text();
    EXPECT_FALSE(Kopflos::zeigt("Zurück"));

    // The result arrives while the dialog is closed: the form still gets the address.
    p.a->einrichten.schritt = 0;
    app::lege_ab(p.a->einrichten.auftrag, std::optional<EinrichtenErgebnis>(Eingerichtet{"http://127.0.0.1:4400", {"http://127.0.0.1:4400/einrichtung.html", true}}));
    p.bild();
    EXPECT_EQ(p.a->server_adresse, "http://127.0.0.1:4400");
    EXPECT_FALSE(p.a->einrichten.laeuft);
    // The result was taken in a frame without the dialog, so the reopened step has to show it from
    // the state that was kept.
    p.a->einrichten.schritt = 5;
    p.bild();
    p.bild();
    EXPECT_TRUE(Kopflos::zeigt("Browser noch einmal öffnen")) << Kopflos::text();

    // A failure shows its text above the button, which is enabled again.
    EinrichtenZustand neu;
    neu.schritt = 5;
    neu.laeuft = true;
    // The swap discards the earlier success together with its slot. The failure must be stored
    // after it, so that it lands in the slot the app now reads.
    std::swap(p.a->einrichten, neu);
    app::lege_ab(p.a->einrichten.auftrag, std::optional<EinrichtenErgebnis>(Fehlertext{"config.json"}));
    p.bild();
    p.bild();
    EXPECT_EQ(p.a->einrichten.fehler, "config.json");
    EXPECT_TRUE(Kopflos::zeigt("Installieren")) << Kopflos::text();
    EXPECT_TRUE(Kopflos::zeigt("Zurück"));
}

// A second login never shows or sends the first one's drive, links, credentials or edit buffers.
TEST(Bild, AbmeldungVergisstDateienAnmeldedatenUndEntwuerfe) {
    Programm p("altes-token", "http://127.0.0.1:9");
    p.a->dateien.ordner = "Fotos";
    p.a->dateien.umbenennen = std::pair<std::string, std::string>{"a.jpg", "b.jpg"};
    // Holding the old slots keeps them alive, so a new slot cannot get the same address and the
    // later comparison is meaningful.
    auto alte_liste = p.a->dateien.liste;
    auto alte_freigaben = p.a->dateien.freigaben;
    app::lege_ab(p.a->anmeldedaten.liste,
                 std::optional<AnmeldeListe>(std::make_shared<const std::vector<nlohmann::json>>(std::vector<nlohmann::json>{{{"id", "an-1"}, {"dienst", "Bank"}}})));
    // A revealed credential lies here in plain text, which is why the map must be empty as soon as
    // the logout frame has run.
    p.a->anmeldedaten.gezeigt["an-1"] = {"geheim", std::chrono::steady_clock::now()};
    p.a->anmeldedaten.formular = AnmeldeFormular{"an-1", "Bank"};
    auto altes_abgeholt = p.a->anmeldedaten.abgeholt;
    p.a->zwischenablage.editor = AblageFormular{"", "Entwurf", "snippet", "", "", "", "Text", "z1", {}};
    p.a->abgemeldet.setze();
    p.bild();
    ASSERT_FALSE(p.a->angemeldet);

    EXPECT_EQ(p.a->dateien.ordner, "");
    EXPECT_FALSE(p.a->dateien.umbenennen);
    EXPECT_NE(p.a->dateien.liste, alte_liste) << "a job of the old login writes into its own slot";
    EXPECT_NE(p.a->dateien.freigaben, alte_freigaben);
    EXPECT_FALSE(app::kopie(p.a->anmeldedaten.liste));
    EXPECT_TRUE(p.a->anmeldedaten.gezeigt.empty());
    EXPECT_FALSE(p.a->anmeldedaten.formular);
    // Reset together with the list: if it stayed true, the next login would take the empty list
    // for its own and not fetch one.
    EXPECT_FALSE(p.a->anmeldedaten.geladen);
    EXPECT_NE(p.a->anmeldedaten.abgeholt, altes_abgeholt);
    EXPECT_FALSE(p.a->zwischenablage.editor);
}

namespace {

// A login as the form's send makes it: a client for the address, then the server's reply.
void melde_an(Programm& p, const std::string& adresse) {
    p.a->server_adresse = adresse;
    p.a->api = ApiKlient::neu(adresse, std::nullopt);
    p.a->anmeldung_laeuft->store(true);
    app::lege_ab(p.a->anmelde_ergebnis, std::optional<app::LoginErgebnis>(LoginAntwort{"token", std::nullopt}));
    // The first frame takes the reply and the second starts the loading; the others give a dialog
    // opened by the login time to appear.
    for (int i = 0; i < 4; ++i) p.bild();
}

}

// The bridge offer is decided with the address logged in to: a saved session's at start, or a
// login's. A login to this PC (the first start after a set-up here saved nothing yet) never
// opens it.
TEST(Einrichten, BrueckenangebotFolgtDerAngemeldetenAdresse) {
    struct Fall {
        std::string adresse;
        bool gespeicherte_sitzung;
        bool angebot;
    } faelle[] = {
        {"http://127.0.0.1:4321", false, false},
        {"http://localhost:4321/", false, false},
        {"https://quellwerk.example", false, true},
        {"http://127.0.0.1:4321", true, false},
        {"https://quellwerk.example", true, true},
    };
    // The outcome follows the address alone. Both loopback spellings stay without the offer, the
    // remote server gets it, and it makes no difference whether the session was saved or has just
    // begun.
    for (const auto& f : faelle) {
        std::string wer = f.adresse + (f.gespeicherte_sitzung ? " (saved session)" : " (login)");
        Programm p(f.gespeicherte_sitzung ? std::optional<std::string>("token") : std::nullopt,
                   f.gespeicherte_sitzung ? f.adresse : "");
        if (!f.gespeicherte_sitzung) melde_an(p, f.adresse);
        p.geladen();
        for (int i = 0; i < 4; ++i) p.bild();
        ASSERT_TRUE(p.a->angemeldet) << wer;
        EXPECT_EQ(p.a->bruecken_dialog.offen, f.angebot) << wer;
        EXPECT_EQ(Kopflos::zeigt("Was ist eine Brücke?"), f.angebot) << wer << ": " << Kopflos::text();
    }
}

// "Später" holds for this run: logging in again to the same server keeps the offer closed; a
// login to another server is decided anew.
TEST(Einrichten, BrueckenangebotEinmalJeAdresse) {
    Programm p;
    melde_an(p, "https://quellwerk.example");
    ASSERT_TRUE(p.a->bruecken_dialog.offen);
    p.a->bruecken_dialog.offen = false;  // as "Später" leaves it
    // The logins run one after another in the same program. The first finds the address already
    // asked about, the second is this PC, and the third shows that closing the offer did not
    // switch it off for good. The memory of the address must therefore survive the logout, which
    // clears much else.
    for (const auto& [adresse, angebot] : {std::pair{"https://quellwerk.example", false}, {"http://127.0.0.1:4321", false},
                                           {"https://anderer.example", true}}) {
        p.a->abgemeldet.setze();
        p.bild();
        ASSERT_FALSE(p.a->angemeldet);
        melde_an(p, adresse);
        EXPECT_EQ(p.a->bruecken_dialog.offen, angebot) << adresse;
    }
}

// No browser could be started: the finished page says so and offers the first set-up page to
// open by hand, with a button that copies it; a later attempt that opens it says "Fertig", and
// the page stays there to copy.
TEST(Einrichten, DieAdresseStehtZumKopierenDaMitUndOhneBrowser) {
    Programm p;
    const std::string seite = "http://127.0.0.1:4400/einrichtung.html";
    p.a->einrichten.schritt = 5;
    app::lege_ab(p.a->einrichten.auftrag,
                 std::optional<EinrichtenErgebnis>(Eingerichtet{"http://127.0.0.1:4400", {seite, false}}));
    for (int i = 0; i < 3; ++i) p.bild();
    EXPECT_EQ(p.a->server_adresse, "http://127.0.0.1:4400");
    EXPECT_TRUE(Kopflos::zeigt("Fertig, aber der Browser ließ sich nicht öffnen.")) << Kopflos::text();
    EXPECT_FALSE(Kopflos::zeigt("Fertig. Lege im Browser"));
    EXPECT_TRUE(Kopflos::zeigt(seite));

    // The position comes from the frame just drawn, so the click below hits the button wherever
    // the layout has put it.
    auto ort = Kopflos::finde("Kopieren");
    ASSERT_TRUE(ort);
    // Emptied first, so that the text found later can have come from the button alone.
    ImGui::SetClipboardText("");
    ImGuiIO& io = ImGui::GetIO();
    // One click takes three frames: hover, press, release. A Dear ImGui button acts on the release
    // by default, so a press alone would copy nothing.
    for (bool unten : {false, true, false}) {
        io.MousePos = *ort;
        io.MouseDown[0] = unten;
        p.bild();
    }
    io.MousePos = {-100, -100};
    EXPECT_STREQ(ImGui::GetClipboardText(), seite.c_str());

    // A started handler is no proof that a browser showed the page (the one of Windows always
    // starts): the address stays there to copy.
    app::lege_ab(p.a->einrichten.browser_auftrag, std::optional(einrichten::Browserseite{seite, true}));
    for (int i = 0; i < 3; ++i) p.bild();
    // The later attempt reports through a slot of its own, so the headline changes without another
    // installation, while the address from the first result remains.
    EXPECT_TRUE(Kopflos::zeigt("Fertig. Lege im Browser Name und Passwort fest")) << Kopflos::text();
    EXPECT_TRUE(Kopflos::zeigt("Falls der Browser nichts zeigt, öffne diese Adresse:"));
    EXPECT_TRUE(Kopflos::zeigt(seite));
    EXPECT_TRUE(Kopflos::finde("Kopieren"));
}

#ifndef _WIN32
// This PC's server did not come up with the program (only an older node on the search path):
// the set-up dialog says why when it is opened.
TEST(Einrichten, StartfehlerDesServersImDialog) {
    namespace fs = std::filesystem;
    TempOrdner ordner;
    Umgebung appdata{"APPDATA", (ordner.pfad / "roaming").string()};
    Umgebung localappdata{"LOCALAPPDATA", (ordner.pfad / "lokal").string()};
    fs::path alt = ordner.pfad / "alt" / "node";
    fs::create_directories(alt.parent_path());
    std::ofstream(alt) << "#!/bin/sh\nprintf '2012\\n%s\\n' \"$0\"\n";
    // Without the execute permission the script would not count as a program on the search path.
    fs::permissions(alt, fs::perms::owner_all);
    // The search path consists of this one folder, so a node installed on the test machine cannot
    // be found. The script still runs, since its shell is named by an absolute path.
    Umgebung pfad{"PATH", alt.parent_path().string()};
    fs::create_directories(bruecke::baue_pfad("server"));
    // The port is the one in the address saved next, so that the saved server and the one set up
    // on this PC are the same.
    std::ofstream(bruecke::baue_pfad("server") / "config.json") << R"({"port": 9})";
    lokal::schreibe_server_adresse("http://127.0.0.1:9");
    lokal::schreibe_design(Design{.sprache = "de"});
    Kopflos bildschirm;
    // The app is built directly because folders, search path and saved address must be in place
    // before it starts: the attempt to start the server belongs to the program start.
    auto a = App::neu(Start{});
    auto bild = [&] { bildschirm.bild([&] { a->update(); }); };
    const auto ordner_lokal = bruecke::hol_lokalen_ordner();
    // The attempt runs beside the test, so its error is polled for, at most 300 times 20 ms, about
    // six seconds. Drawing begins once the error is on record.
    for (int i = 0; i < 300 && !einrichten::lies_startfehler(ordner_lokal, einrichten::Dienst::Server); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(einrichten::lies_startfehler(ordner_lokal, einrichten::Dienst::Server));

    bild();
    // A recorded error does not open the dialog by itself; it waits there until the user goes to
    // the set-up.
    EXPECT_EQ(a->einrichten.schritt, 0) << "a saved server: the dialog waits to be opened";
    a->einrichten.schritt = 1;  // "Neu hier? Einrichten"
    for (int i = 0; i < 3; ++i) bild();
    EXPECT_TRUE(Kopflos::zeigt("Der Server dieses PCs startete beim Programmstart nicht: Node.js konnte nicht geladen "
                               "werden: Für dieses System lädt die App kein Node.js; bitte Node.js 22 installieren."))
        << Kopflos::text();
}
#endif
