// The Bewerbungen and Fristen & Abos pages end to end: drawn headless, clicked and typed into,
// against a canned server that writes down every request body (the exact bodies, the reloads
// that follow, refused saves) and against the built-in server seeded with realistic data.
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>
#include <imgui.h>

#include "attrappe.h"
#include "auftrag.h"
#include "format.h"
#include "buehne.h"
#include "lokal.h"
#include "seiten/bewerbungen.h"
#include "seiten/fristen.h"
#include "seiten/gemeinsam.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The exact order of requests after an accepted action on an application: the action itself, its
// section, then the log. aktion_nach compares whole lists, so a reload that is dropped, added or
// moved fails the tests.
const std::vector<std::string> BEWERBUNG_NEU_LADEN{"/api/aktion", "/api/daten/bewerbungen", "/api/daten/verlauf"};
const std::vector<std::string> FRIST_NEU_LADEN{"/api/aktion", "/api/daten/fristen", "/api/daten/verlauf"};

// Draws a page on a headless stage against a server with fixed answers. A test changes the state
// or clicks, remembers how many requests there were before, and then reads from that position on
// what was sent. The server stores nothing: a reload brings back the same records whatever the
// action was.
struct MitAttrappe : ::testing::Test {
    Attrappe server;
    Buehne b;
    TempOrdner profil;
    // Has to stand before z: BewerbungenZustand::neu() reads the sender's name from a file below
    // APPDATA, and members are initialised in the order of declaration. Set later, the tests would
    // pick up the real profile.
    Umgebung appdata{"APPDATA", profil.pfad.string()};
    seiten_fixture::Zeit jetzt = std::chrono::system_clock::now();
    json bewerbungen = {{"eintraege", seiten_fixture::bewerbungen(jetzt, 40)}, {"reiter", seiten_fixture::bewerbungs_reiter()}};
    json fristen = {{"eintraege", seiten_fixture::fristen(jetzt)}};
    BewerbungenZustand z = BewerbungenZustand::neu();
    FristenZustand fz;

    void SetUp() override {
        b.api = ApiKlient::neu(server.server.adresse(), std::string("token"));
        antworte(http(200, R"({"ergebnis":null})"));
        server.setze("/api/daten/bewerbungen", http(200, json{{"daten", bewerbungen}}.dump()));
        server.setze("/api/daten/fristen", http(200, json{{"daten", fristen}}.dump()));
        server.setze("/api/daten/verlauf", http(200, R"({"daten":{"eintraege":[]}})"));
        // The store gets the same bodies that the server hands out, so the first frame already has
        // records and a reload after an action leaves the ids the tests look for in place.
        b.lies([&](Datenbestand& d) {
            d.setze_abschnitt("bewerbungen", {{"daten", bewerbungen}});
            d.setze_abschnitt("fristen", {{"daten", fristen}});
            return 0;
        });
        b.seite = [&](SeitenKontext& k) { seiten::bewerbungen::zeige(k, z); };
    }
    // The answer stays in force for every later action until it is replaced, so a test that wants
    // one refusal has to set the good answer again afterwards.
    void antworte(std::string antwort) { server.setze("/api/aktion", std::move(antwort)); }
    // Only the detail view of one application, looked up anew every frame (a reload replaces the records).
    void nur_detail(std::string id) {
        // The id is captured by value because the page function is kept in b.seite and runs in
        // later frames, when the parameter is long gone.
        b.seite = [this, id](SeitenKontext& k) {
            for (const auto& e : k.daten.bewerbungen)
                if (e["id"] == id) seiten::bewerbungen::zeige_karte(k, z, e, format::iso_datum(std::chrono::system_clock::now()));
        };
    }

    // The paths requested since position "ab", which is the number of requests counted before the
    // step under test. A position beyond the end is cut to the size and gives an empty list.
    std::vector<std::string> pfade_nach(size_t ab) {
        auto p = server.gefragt();
        return std::vector<std::string>(p.begin() + long(std::min(ab, p.size())), p.end());
    }
    // Waits until as many requests have come as are expected, compares them in order and returns
    // the body of the first. With ab = 5 and three paths it waits for 8 requests, compares numbers
    // 5 to 7 and parses body 5. A request that comes in after the comparison is not seen, so
    // "exactly once" needs its own count. Without any request the result is a null value and the
    // test has already failed.
    json aktion_nach(size_t ab, const std::vector<std::string>& erwartet) {
        EXPECT_TRUE(b.warte_bis([&] { return pfade_nach(ab).size() >= erwartet.size(); })) << "no request";
        EXPECT_EQ(pfade_nach(ab), erwartet);
        std::lock_guard l(server.sperre);
        return ab < server.koerper.size() ? json::parse(server.koerper[ab]) : json();
    }
    // Clicks into the text field whose hint (or neighbouring label) is drawn, then types.
    bool tippe_in(std::string_view sichtbar, std::string_view text, ImVec2 versatz = {}) {
        // The offset is added to the place of the drawn text: with ImVec2(250, 0) a label is found
        // and the click lands 250 to its right, in the field. If the text is not drawn, nothing is
        // typed.
        if (!b.klicke(sichtbar, 0, versatz)) return false;
        b.tippe(text);
        return true;
    }
    // Takes the focus from a field, which is what makes an inline field check and send its text.
    // The fixed point has to stay free of anything clickable.
    void klicke_daneben() { b.klicke_auf(ImVec2(1330, 1390)); }
};

// The window and its text belong to the state until the server has confirmed: a refusal changes
// neither, an accepted save closes the window and selects the id from the answer.
TEST_F(MitAttrappe, NeueBewerbungOeffnetIhrDetailErstNachDerBestaetigung) {
    ASSERT_TRUE(b.klicke("Neue Bewerbung"));
    ASSERT_TRUE(z.formular.has_value());
    EXPECT_EQ(z.formular->felder["art"], "Praktikum");
    ASSERT_TRUE(tippe_in("Firma (Pflichtfeld)", "  Werft Neu ", ImVec2(250, 0)));

    // A refused save keeps the window and everything typed.
    antworte(http(400, R"({"fehler":"Bewerbung abgelehnt"})"));
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Speichern"));
    ASSERT_TRUE(b.warte_bis([&] { return b.meldet("Bewerbung abgelehnt"); }));
    // Further frames after the refusal, so that a late reaction which closes the window or resets
    // its fields would show.
    for (int i = 0; i < 3; ++i) b.bild();
    ASSERT_TRUE(z.formular.has_value());
    EXPECT_EQ(z.formular->felder["firma"], "  Werft Neu ");
    // A refused action is not followed by a reload, so the action is the only request.
    EXPECT_EQ(pfade_nach(ab), std::vector<std::string>{"/api/aktion"});

    antworte(http(200, R"({"ergebnis":{"id":"b99"}})"));
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Speichern"));
    json gesendet = aktion_nach(ab, BEWERBUNG_NEU_LADEN);
    EXPECT_EQ(gesendet["typ"], "bewerbung.neu");
    // The expected body is built from an untouched new form, so every default is compared as well.
    // The company goes out with its spaces as typed, and "nr" is missing because a new application
    // gets its number from the server.
    json erwartet = seiten::bewerbungen::neues_formular(nullptr).felder;
    erwartet["firma"] = "  Werft Neu ";
    erwartet.erase("nr");
    EXPECT_EQ(gesendet["daten"], erwartet);
    ASSERT_TRUE(b.warte_bis([&] { return z.ausgewaehlt == "b99" && !z.formular; }));
}

TEST_F(MitAttrappe, FormularPrueftVorDemSenden) {
    // Forms are put straight into the state here; the next frame draws them as if they had been
    // opened by a click.
    z.formular = seiten::bewerbungen::bearbeiten_formular(bewerbungen["eintraege"][3]);
    z.formular->felder["gesendet"] = "1.2.2026";
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Speichern"));
    EXPECT_TRUE(b.meldet("„gesendet“ bitte als JJJJ-MM-TT eingeben"));
    // The wrong date is still in the form, so the missing company has to be reported even when
    // another field is wrong too.
    z.formular->felder["firma"] = "   ";
    ASSERT_TRUE(b.klicke("Speichern"));
    EXPECT_TRUE(b.meldet("Die Firma fehlt"));
    EXPECT_TRUE(pfade_nach(ab).empty());

    // An unchanged edit form still sends every key, "nr" as a number and a deleted tab as none.
    z.formular = seiten::bewerbungen::bearbeiten_formular(bewerbungen["eintraege"][6]);  // "reiter" r9: no such tab
    ASSERT_TRUE(b.klicke("Speichern"));
    json d = aktion_nach(ab, BEWERBUNG_NEU_LADEN)["daten"];
    // The ids count from b1, so index 6 of the list is b7 with number 7.
    EXPECT_EQ(d["id"], "b7");
    EXPECT_EQ(d["nr"], 7);
    EXPECT_EQ(d["reiter"], "");
    // Pins the full set of keys: a field added to the form or taken out of it has to change this
    // number.
    EXPECT_EQ(d.size(), 20u);
}

// Covers both ways a tab reaches the server: a new one is selected only once its id has come back,
// and moving takes along the whole view without a tab.
TEST_F(MitAttrappe, ReiterAnlegenWaehltIhnUndVerschiebenSchicktAlleOhneReiter) {
    antworte(http(200, R"({"ergebnis":{"id":"r7"}})"));
    ASSERT_TRUE(b.klicke("+ Reiter"));
    // The name field has the keyboard as soon as it opens: after the two frames the program
    // draws after any input, typing goes into it.
    b.bild();
    b.bild();
    b.tippe(" Minijobs ");
    ASSERT_TRUE(z.neuer_reiter);
    EXPECT_EQ(*z.neuer_reiter, " Minijobs ");
    size_t ab = server.gefragt().size();
    b.enter();
    // The whole body is compared. The name is sent without the outer spaces, although the state
    // held them until Enter.
    EXPECT_EQ(aktion_nach(ab, BEWERBUNG_NEU_LADEN), (json{{"typ", "bewerbung.reiter.neu"}, {"daten", {{"name", "Minijobs"}}}, {"wer", "ich"}}));
    ASSERT_TRUE(b.warte_bis([&] { return z.reiter == "r7"; }));
    EXPECT_FALSE(z.neuer_reiter);

    antworte(http(200, R"({"ergebnis":null})"));
    // The view "-" holds the applications without a tab. Those pointing to the deleted r9 belong
    // to it too, which is why the loop below collects "" as well as "r9", in the order of the
    // list.
    z.reiter = "-";
    z.verschieben_nach = "r2";
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Verschieben"));
    json ids = json::array();
    for (const auto& e : bewerbungen["eintraege"])
        if (e["reiter"] == "" || e["reiter"] == "r9") ids.push_back(e["id"]);
    EXPECT_EQ(aktion_nach(ab, BEWERBUNG_NEU_LADEN)["daten"], (json{{"ids", ids}, {"reiter", "r2"}}));
    // After the move the page follows the applications to their new tab, and the chosen target is
    // emptied so that it does not apply to the next view.
    EXPECT_EQ(z.reiter, "r2");
    EXPECT_EQ(z.verschieben_nach, "");
}

// Inline fields have no save button: leaving one checks and sends it. A date in the wrong form is
// stopped before any request, and what was typed stays in the field in both kinds of refusal.
TEST_F(MitAttrappe, InlineDatumWirdGeprueftUndEinAbgelehnterTextBleibt) {
    nur_detail("b2");
    ASSERT_TRUE(tippe_in("JJJJ-MM-TT", "3.3.2026"));  // the "Antwort" field of the Fristen grid
    size_t ab = server.gefragt().size();
    klicke_daneben();
    EXPECT_TRUE(b.meldet("„antwort“ bitte als JJJJ-MM-TT eingeben"));
    EXPECT_TRUE(pfade_nach(ab).empty());
    b.bild();
    EXPECT_TRUE(b.zeigt("3.3.2026"));

    // A text the server refuses stays shown; leaving the field again sends it once more.
    antworte(http(400, R"({"fehler":"Server will nicht"})"));
    ASSERT_TRUE(tippe_in("z. B. 22.02.–05.03.2027", "Sommer"));
    klicke_daneben();
    // An inline edit sends the id and the one changed field, not the whole record. "ab" is still
    // the earlier position, since the refused date sent nothing.
    EXPECT_EQ(aktion_nach(ab, {"/api/aktion"})["daten"], (json{{"id", "b2"}, {"zeitraum", "Sommer"}}));
    ASSERT_TRUE(b.warte_bis([&] { return b.meldet("Server will nicht"); }));
    for (int i = 0; i < 4; ++i) b.bild();
    EXPECT_TRUE(b.zeigt("Sommer"));
    antworte(http(200, R"({"ergebnis":null})"));
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Sommer"));
    klicke_daneben();
    EXPECT_EQ(aktion_nach(ab, BEWERBUNG_NEU_LADEN)["daten"], (json{{"id", "b2"}, {"zeitraum", "Sommer"}}));
}

// A shortcut (before the page is drawn) or a window that opens by itself (after it, taking the
// focus) takes the keyboard from a detail field in a way the field cannot see: its edit goes out
// exactly once, first, and the field shows it.
TEST_F(MitAttrappe, FeldGibtSeineEingabeAbWennIhmDerFokusGenommenWird) {
    // One way of losing the focus. "name" only labels a failure; "feld" is the key under which the
    // text has to arrive in the body.
    struct Fall {
        const char* name;
        const char* hinweis;  // of the field
        const char* feld;
        const char* text;
        bool danach;  // after the page, with a window that takes the focus
    };
    const Fall faelle[] = {
        {"Kürzel, Termin", "JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM", "termin", "2026-08-01", false},
        {"Fenster, Termin", "JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM", "termin", "2026-08-02T10:00", true},
        {"Kürzel, Notiz", "Notiz schreiben …", "notiz", "Mappe nachreichen", false},
        {"Fenster, Zeitraum", "z. B. 22.02.–05.03.2027", "zeitraum", "Herbst", true},
    };
    for (const Fall& f : faelle) {
        // A fresh state for each round, so that an edit left over from the round before can
        // neither be sent nor hide a missing one.
        z = BewerbungenZustand::neu();
        bool nehmen = false, fenster = false;
        // "nehmen" works for a single frame, because std::exchange resets it as it is read, while
        // "fenster" keeps the foreign window open from then on. The function refers to variables
        // of this round, so no frame may be drawn with it after the round has ended.
        b.seite = [&](SeitenKontext& k) {
            if (!f.danach && std::exchange(nehmen, false)) seiten::gib_eingabe_ab(k);
            for (const auto& e : k.daten.bewerbungen)
                if (e["id"] == "b2") seiten::bewerbungen::zeige_karte(k, z, e, format::iso_datum(std::chrono::system_clock::now()));
            if (f.danach && std::exchange(nehmen, false)) {
                seiten::gib_eingabe_ab(k);
                fenster = true;
            }
            if (fenster) {
                // Asked for in every frame, so the foreign window keeps the focus and the field
                // cannot get it back.
                ImGui::SetNextWindowFocus();
                ImGui::Begin("###fremd");
                ImGui::End();
            }
        };
        b.bild();
        ASSERT_TRUE(tippe_in(f.hinweis, f.text)) << f.name;
        size_t ab = server.gefragt().size();
        nehmen = true;
        b.bild();
        EXPECT_EQ(aktion_nach(ab, BEWERBUNG_NEU_LADEN)["daten"], (json{{"id", "b2"}, {f.feld, f.text}})) << f.name;
        // aktion_nach has seen the first send and its reloads. These frames give a field that
        // still believes it holds an unsent edit the chance to send it again; only the action path
        // is counted.
        for (int i = 0; i < 10; ++i) b.bild();
        auto pfade = pfade_nach(ab);
        EXPECT_EQ(std::count(pfade.begin(), pfade.end(), std::string("/api/aktion")), 1) << f.name << ": sent exactly once";
    }
}

TEST_F(MitAttrappe, EreignisBehaeltSeinenTextBisZurBestaetigung) {
    nur_detail("b2");
    ASSERT_TRUE(tippe_in("Was ist passiert?", "  Anruf von Frau Schmidt "));
    antworte(http(400, R"({"fehler":"nein"})"));
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Eintragen"));
    // The text is sent trimmed while the state keeps it as typed. The empty date is left out of
    // the body altogether; "datum" only appears once one is entered, as in the second attempt.
    EXPECT_EQ(aktion_nach(ab, {"/api/aktion"})["daten"], (json{{"id", "b2"}, {"art", "Notiz"}, {"text", "Anruf von Frau Schmidt"}}));
    ASSERT_TRUE(b.warte_bis([&] { return b.meldet("nein"); }));
    b.bild();
    EXPECT_EQ(z.ereignis_text, "  Anruf von Frau Schmidt ");

    antworte(http(200, R"({"ergebnis":null})"));
    z.ereignis_datum = "2026-03-01";
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Eintragen"));
    EXPECT_EQ(aktion_nach(ab, BEWERBUNG_NEU_LADEN)["daten"]["datum"], "2026-03-01");
    // Text and date are emptied together, and only on the confirmation, hence the wait.
    ASSERT_TRUE(b.warte_bis([&] { return z.ereignis_text.empty() && z.ereignis_datum.empty(); }));

    // Quick buttons send the German text.
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Eingangsbestätigung erhalten"));
    EXPECT_EQ(aktion_nach(ab, BEWERBUNG_NEU_LADEN)["daten"],
              (json{{"id", "b2"}, {"art", "Bestätigung"}, {"text", "Eingangsbestätigung erhalten"}}));
}

// The sender's name goes into a file below APPDATA, which the fixture points at a temporary
// folder, and is read again by each new state.
TEST_F(MitAttrappe, MerkenSchreibtAbsenderUndDieMailBrauchtIhn) {
    nur_detail("b2");  // follow up today, with an address
    z.absender.clear();
    ASSERT_TRUE(b.klicke("Nachfrage-Mail schreiben"));
    EXPECT_TRUE(b.meldet("Trag unten zuerst deinen Namen"));
    ASSERT_TRUE(tippe_in("Dein Name für die Unterschrift der Mail", "  Mia Morva "));
    ASSERT_TRUE(b.klicke("Merken"));
    EXPECT_EQ(z.absender, "Mia Morva");
    std::ifstream datei(profil.pfad / "MorvaQuellwerk" / "absender.txt");
    // The file holds the trimmed name and nothing else, not even a line break.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(datei)), {}), "Mia Morva");
    for (int i = 0; i < 3; ++i) b.bild();
    // With a name stored, the page no longer offers the field and its button.
    EXPECT_FALSE(b.zeigt("Merken"));
    EXPECT_EQ(BewerbungenZustand::neu().absender, "Mia Morva");
}

TEST_F(MitAttrappe, DetailAktionen) {
    // Selected by hand because nur_detail draws the card without the list. Otherwise the check at
    // the end, that deleting clears the selection, would hold from the start.
    z.ausgewaehlt = "b5";
    nur_detail("b5");  // "Gespräch"
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Gespräch"));
    for (int i = 0; i < 3; ++i) b.bild();
    EXPECT_TRUE(pfade_nach(ab).empty()) << "the selected status sends nothing";
    ASSERT_TRUE(b.klicke("Zusage"));
    EXPECT_EQ(aktion_nach(ab, BEWERBUNG_NEU_LADEN)["daten"], (json{{"id", "b5"}, {"status", "Zusage"}}));
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("★ Wunschfirma"));
    EXPECT_EQ(aktion_nach(ab, BEWERBUNG_NEU_LADEN)["daten"], (json{{"id", "b5"}, {"favorit", true}}));
    ab = server.gefragt().size();
    // Deleting takes two clicks: the first only brings up the confirmation and sends nothing, the
    // second sends the id.
    ASSERT_TRUE(b.klicke("Löschen"));
    EXPECT_TRUE(pfade_nach(ab).empty());
    ASSERT_TRUE(b.klicke("Wirklich löschen"));
    EXPECT_EQ(aktion_nach(ab, BEWERBUNG_NEU_LADEN)["daten"], (json{{"id", "b5"}}));
    EXPECT_FALSE(z.ausgewaehlt);
}

TEST_F(MitAttrappe, FristFormularPrueftUndSendetGenauDiesenKoerper) {
    b.seite = [&](SeitenKontext& k) { seiten::fristen::zeige(k, fz); };
    ASSERT_TRUE(b.klicke("Neue Frist"));
    ASSERT_TRUE(fz.formular);
    fz.formular->name = " Zeitung ";
    fz.formular->datum = "2026-04-01";
    fz.formular->monate = "1";
    size_t ab = server.gefragt().size();
    // Each row has one thing wrong. "inf" and "nan" are here because common number parsers accept
    // them; "1.299,00" shows that a thousands dot is not removed. 366 is a whole number, yet above
    // the range allowed for a reminder.
    struct Fall {
        std::string betrag, erinnerung, meldung;
    } faelle[] = {{"inf", "", "Der Betrag muss eine Zahl sein"},
                  {"nan", "", "Der Betrag muss eine Zahl sein"},
                  {"-1", "", "Der Betrag muss eine Zahl sein"},
                  {"1.299,00", "", "Der Betrag muss eine Zahl sein"},
                  {"13,99", "366", "Die Erinnerung muss eine ganze Zahl sein"},
                  {"13,99", "-", "Die Erinnerung muss eine ganze Zahl sein"},
                  {"13,99", "2.5", "Die Erinnerung muss eine ganze Zahl sein"}};
    // The toasts are cleared before each row: several rows expect the same message, and one left
    // from the row before would pass the check.
    for (const auto& f : faelle) {
        { std::lock_guard l(b.toasts->sperre); b.toasts->liste.clear(); }
        fz.formular->betrag = f.betrag;
        fz.formular->erinnerung = f.erinnerung;
        ASSERT_TRUE(b.klicke("Speichern"));
        EXPECT_TRUE(b.meldet(f.meldung)) << f.betrag << " " << f.erinnerung;
    }
    EXPECT_TRUE(pfade_nach(ab).empty());
    // The amount loses its spaces and its comma becomes a dot, so " 13,99 " goes out as the text
    // "13.99". The reminder is only trimmed and keeps its plus sign, while the months become a
    // number.
    fz.formular->betrag = " 13,99 ";
    fz.formular->erinnerung = " +3 ";
    ASSERT_TRUE(b.klicke("Speichern"));
    EXPECT_EQ(aktion_nach(ab, FRIST_NEU_LADEN),
              (json{{"typ", "frist.neu"},
                    {"daten", {{"name", "Zeitung"}, {"datum", "2026-04-01"}, {"art", ""}, {"monate", 1}, {"betrag", "13.99"}, {"erinnerung", "+3"}, {"notiz", ""}}},
                    {"wer", "ich"}}));
    ASSERT_TRUE(b.warte_bis([&] { return !fz.formular; }));
}

TEST_F(MitAttrappe, FristZeilenAktionen) {
    b.seite = [&](SeitenKontext& k) { seiten::fristen::zeige(k, fz); };
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Erledigt", 0));  // the first one-off row's button
    json d = aktion_nach(ab, FRIST_NEU_LADEN)["daten"];
    // Exactly two keys, the id and "fertig", the latter as a real boolean and not as text.
    EXPECT_EQ(d.size(), 2u);
    EXPECT_TRUE(d["fertig"].is_boolean());
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Bearbeiten"));
    ASSERT_TRUE(fz.formular);
    EXPECT_FALSE(fz.formular->id.empty());
    // Closes the form without saving, so that the buttons of the rows can be clicked again.
    fz.formular.reset();
    ASSERT_TRUE(b.klicke("Löschen"));
    EXPECT_TRUE(pfade_nach(ab).empty());
    ASSERT_TRUE(b.klicke("Wirklich löschen"));
    EXPECT_EQ(aktion_nach(ab, FRIST_NEU_LADEN)["typ"], "frist.loeschen");
}

// ---------------------------------------------------------------- the built-in server

struct MitServer : ::testing::Test {
    // The seeded server environment, not the type of "appdata" below, which sets an environment
    // variable. Declared first and so destroyed last, after the stage that works with its client
    // and store.
    seiten_fixture::Umgebung u;
    Buehne b;
    TempOrdner profil;
    Umgebung appdata{"APPDATA", profil.pfad.string()};
    BewerbungenZustand z = BewerbungenZustand::neu();
    FristenZustand fz;

    void SetUp() override {
        // A server that did not start ends SetUp here, and gtest then skips the test body.
        ASSERT_EQ(u.fehler, "");
        b.api = u.api;
        b.bestand = u.bestand;
        b.seite = [&](SeitenKontext& k) { seiten::bewerbungen::zeige(k, z); };
    }
    // Most tests wait for a state; when that wait runs out, the toasts often tell which refusal
    // was behind it.
    void TearDown() override {
        if (HasFailure())
            for (const auto& t : b.meldungen()) std::fprintf(stderr, "toast: %s\n", t.text.c_str());
    }
    // Asks the server itself and not the store the page draws from, so it shows what was saved. A
    // failed request marks the test as failed and gives a null value.
    json abschnitt(const std::string& name) {
        auto r = u.api.hol_json("/api/daten/" + name);
        if (auto* f = std::get_if<ApiFehler>(&r)) ADD_FAILURE() << f->text();
        return std::holds_alternative<json>(r) ? std::get<json>(r)["daten"] : json();
    }
    // The result points into "liste", or is null when the id is missing. Callers therefore keep
    // the list in a variable for as long as they use the pointer.
    const json* finde(const json& liste, std::string_view id) {
        for (const auto& e : liste)
            if (e["id"] == id) return &e;
        return nullptr;
    }
};

// A Termin the server could not take (it is gone) stays in its field marked as not saved, also
// after its toast; stored once the server is back, the mark goes.
TEST_F(MitServer, NichtGespeicherterTerminBleibtMarkiert) {
    z.ausgewaehlt = "b1";
    for (int i = 0; i < 4; ++i) b.bild();
    EXPECT_FALSE(b.zeigt("Nicht gespeichert"));
    // With the server stopped the save fails for lack of a connection, not through a refusal.
    u.server.stoppe();
    ASSERT_TRUE(b.klicke("JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM"));
    b.tippe("2026-07-01T09:30");
    b.klicke_auf(ImVec2(1330, 1390));
    ASSERT_TRUE(b.warte_bis([&] { return b.meldet("Server nicht erreichbar"); }));
    {
        // With the toasts gone, the text found next can only come from the field itself.
        std::lock_guard l(b.toasts->sperre);
        b.toasts->liste.clear();
    }
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Nicht gespeichert"); })) << "nothing says the Termin is not stored";
    EXPECT_TRUE(b.zeigt("2026-07-01T09:30"));
    ASSERT_TRUE(u.server.starte());
    // The text is not changed: entering the field and leaving it again is enough to send an
    // unsaved edit once more.
    ASSERT_TRUE(b.klicke("2026-07-01T09:30"));
    b.klicke_auf(ImVec2(1330, 1390));
    ASSERT_TRUE(b.warte_bis([&] { return !b.zeigt("Nicht gespeichert"); }));
    EXPECT_EQ((*finde(abschnitt("bewerbungen")["eintraege"], "b1"))["termin"], "2026-07-01T09:30");
}

TEST_F(MitServer, NeueBewerbungImReiterLandetAufDemServerUndOeffnetSich) {
    // The open tab decides the default kind: here "Ausbildung", whereas the form opened without
    // choosing a tab starts with "Praktikum".
    z.reiter = "r2";  // "Ausbildung 2027"
    ASSERT_TRUE(b.klicke("Neue Bewerbung"));
    ASSERT_TRUE(z.formular);
    EXPECT_EQ(z.formular->felder["art"], "Ausbildung");
    z.formular->felder["firma"] = "Werft Neu";
    z.formular->felder["gesendet"] = "2026-03-01";
    ASSERT_TRUE(b.klicke("Speichern"));
    ASSERT_TRUE(b.warte_bis([&] { return z.ausgewaehlt.has_value() && !z.formular; }));
    json alle = abschnitt("bewerbungen")["eintraege"];
    const json* neu = finde(alle, *z.ausgewaehlt);
    ASSERT_TRUE(neu);
    EXPECT_EQ((*neu)["firma"], "Werft Neu");
    EXPECT_EQ((*neu)["reiter"], "r2");
    // The store is seeded with 320 applications, so the server gives the next number, 321.
    EXPECT_EQ((*neu)["nr"], 321);
    EXPECT_TRUE(b.warte_bis([&] { return b.zeigt("Nr 321"); }));
}

TEST_F(MitServer, ReiterUmbenennenUndLoeschenLassenDieBewerbungen) {
    z.reiter = "r3";
    ASSERT_TRUE(b.klicke("Umbenennen"));
    ASSERT_TRUE(z.reiter_umbenennen);
    z.reiter_umbenennen->second = " Ferien 2026 ";
    ASSERT_TRUE(b.klicke("Speichern"));
    // Waits for the reload to reach the store. r3 is the third tab, hence index 2; the server or
    // the page has removed the outer spaces.
    ASSERT_TRUE(b.warte_bis([&] { return b.lies([](Datenbestand& d) { return d.bewerbungen_reiter[2]["name"] == "Ferien 2026"; }); }));
    // Counted on the server before the deletion, because the confirmation names this number and
    // the tab cannot be counted afterwards.
    size_t im_reiter = 0;
    json alle = abschnitt("bewerbungen")["eintraege"];
    for (const auto& e : alle) im_reiter += e["reiter"] == "r3";
    ASSERT_TRUE(b.klicke("Löschen"));
    EXPECT_TRUE(b.zeigt("Die " + std::to_string(im_reiter) + " Bewerbungen bleiben erhalten"));
    ASSERT_TRUE(b.klicke("Reiter wirklich löschen"));
    // The deleted tab cannot stay selected, so the view falls back to "*".
    EXPECT_EQ(z.reiter, "*");
    ASSERT_TRUE(b.warte_bis([&] { return b.lies([](Datenbestand& d) { return d.bewerbungen_reiter.size() == 2; }); }));
    json bw = abschnitt("bewerbungen");
    EXPECT_EQ(bw["eintraege"].size(), 320u);
    for (const auto& e : bw["eintraege"]) EXPECT_NE(e["reiter"], "r3");
}

TEST_F(MitServer, NachgefragtRuecktNachfassenUndEreignisLoeschen) {
    b.seite = [&](SeitenKontext& k) {
        for (const auto& e : k.daten.bewerbungen)
            if (e["id"] == "b2") seiten::bewerbungen::zeige_karte(k, z, e, format::iso_datum(std::chrono::system_clock::now()));
    };
    // Counts in the store the page draws from; index 1 is b2. The waits below therefore end only
    // after the reload, not as soon as the server has answered.
    auto anzahl = [&] { return b.lies([](Datenbestand& d) { return d.bewerbungen[1]["ereignisse"].size(); }); };
    size_t vorher = anzahl();
    ASSERT_TRUE(b.klicke("Nachgefragt", 0));
    ASSERT_TRUE(b.warte_bis([&] { return anzahl() == vorher + 1; }));
    json alle = abschnitt("bewerbungen")["eintraege"];
    json b2 = *finde(alle, "b2");
    EXPECT_EQ(b2["ereignisse"].back()["art"], "Nachgefragt");
    // The follow-up date moves to 14 days from today: entered on 2026-03-01, it becomes
    // 2026-03-15.
    EXPECT_EQ(bewerbungen_modell::tage_zwischen(format::iso_datum(std::chrono::system_clock::now()), b2["nachfassen"].get<std::string>()), 14);
    // Newest first: the "×" of the event just entered.
    ASSERT_TRUE(b.klicke("×", 0));
    ASSERT_TRUE(b.warte_bis([&] { return anzahl() == vorher; }));
    json nachher = abschnitt("bewerbungen")["eintraege"][1]["ereignisse"];
    for (const auto& e : nachher) EXPECT_NE(e["art"], "Nachgefragt");
}

TEST_F(MitServer, FristenSeiteMitVierGruppenUndErledigtAuchBeiBruchMonaten) {
    // Older data may hold a fraction of months: such a deadline is a one-off, also for the server.
    u.server.stoppe();
    fs::path datei = u.server.daten.pfad / "store.json";
    json store = json::parse(std::ifstream(datei));
    store["abschnitte"]["fristen"]["eintraege"][0]["monate"] = 1.5;
    std::string name = store["abschnitte"]["fristen"]["eintraege"][0]["name"];
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the server starts and reads it.
    std::ofstream(datei) << store.dump();
    ASSERT_TRUE(u.server.starte()) << u.server.fehler;
    // The store still holds the section from before the edit, and the page draws from the store,
    // so it has to be loaded again.
    app::lade_abschnitt(u.api, u.bestand, "fristen");

    b.seite = [&](SeitenKontext& k) { seiten::fristen::zeige(k, fz); };
    for (int i = 0; i < 4; ++i) b.bild();
    for (const char* gruppe : {"Überfällig", "Bald fällig", "Später", "Erledigt"}) EXPECT_TRUE(b.zeigt(gruppe)) << gruppe;
    EXPECT_TRUE(b.zeigt("Fixkosten"));
    EXPECT_TRUE(b.zeigt("Als Nächstes:"));

    // Sent without the page: the call returns the server's answer directly, either the JSON or the
    // error.
    auto r = app::sende_aktion_faden(u.api, u.bestand, "frist.fertig", {{"id", "f1"}, {"fertig", true}});
    ASSERT_TRUE(std::holds_alternative<json>(r)) << std::get<ApiFehler>(r).text();
    EXPECT_EQ(abschnitt("fristen")["eintraege"][0]["fertig"], true) << name;
    // A deadline that rolls on is refused.
    r = app::sende_aktion_faden(u.api, u.bestand, "frist.fertig", {{"id", "f2"}, {"fertig", true}});
    EXPECT_TRUE(std::holds_alternative<ApiFehler>(r));
}

}
