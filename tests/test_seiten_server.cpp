// The projects and inbox pages end to end: drawn headless, clicked and typed into, against a
// canned server that writes down every request body (the exact bodies and the reloads that
// follow) and against the built-in server seeded with realistic data (what the server then
// holds, and what the page shows after the reload).
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "attrappe.h"
#include "bausteine.h"
#include "bildtext.h"
#include "buehne.h"
#include "dateiablage.h"
#include "seiten/anmeldedaten.h"
#include "seiten/bewerbungen.h"
#include "seiten/chats.h"
#include "seiten/eingang.h"
#include "seiten/fristen.h"
#include "seiten/laeufe.h"
#include "seiten/projekte.h"
#include "seiten/uebersicht.h"
#include "seiten/zeichnen.h"
#include "seiten/zwischenablage.h"
#include "seiten_fixture.h"
#include "sprache.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {


// ---------------------------------------------------------------- canned server: exact bodies

struct MitAttrappe : ::testing::Test {
    // Before the server, which may still wait on them while it goes.
    std::mutex halte_sperre;
    std::condition_variable halte_bedingung;
    bool halten = false;
    Attrappe server;
    Buehne b;
    seiten_fixture::Zeit jetzt = std::chrono::system_clock::now();

    void SetUp() override {
        b.api = ApiKlient::neu(server.server.adresse(), std::string("token"));
        server.setze("/api/aktion", http(200, R"({"ergebnis":null})"));
        auto leer = [](const char* liste) { return http(200, json{{"daten", {{liste, json::array()}}}}.dump()); };
        server.setze("/api/daten/projekte", http(200, json{{"daten", {{"projekte", seiten_fixture::projekte(jetzt)}}}}.dump()));
        server.setze("/api/daten/eingang", http(200, json{{"daten", {{"eintraege", seiten_fixture::eingang(jetzt)}}}}.dump()));
        server.setze("/api/daten/verlauf", leer("eintraege"));
        server.setze("/api/daten/chats", http(200, json{{"daten", {{"eintraege", seiten_fixture::chats(jetzt)}}}}.dump()));
        b.lies([&](Datenbestand& d) {
            d.setze_abschnitt("projekte", {{"daten", {{"projekte", seiten_fixture::projekte(jetzt)}}}});
            d.setze_abschnitt("eingang", {{"daten", {{"eintraege", seiten_fixture::eingang(jetzt)}}}});
            d.setze_abschnitt("verlauf", {{"daten", {{"eintraege", seiten_fixture::verlauf(jetzt)}}}});
            d.setze_abschnitt("chats", {{"daten", {{"eintraege", seiten_fixture::chats(jetzt)}}}});
            return 0;
        });
    }

    // The POST bodies and reloads after the mark, once `n` reloads have come in.
    std::vector<std::string> pfade_nach(size_t ab) {
        auto p = server.gefragt();
        return std::vector<std::string>(p.begin() + long(std::min(ab, p.size())), p.end());
    }
    json koerper(size_t i) {
        std::lock_guard l(server.sperre);
        return json::parse(server.koerper.at(i));
    }
    // The replies to the paths `bei` picks wait while `halten` holds (lass_los(false) sets it).
    void halte(std::function<bool(const std::string&)> bei) {
        server.vor_antwort = [this, bei = std::move(bei)](const std::string& pfad) {
            if (!bei(pfad)) return;
            std::unique_lock l(halte_sperre);
            halte_bedingung.wait(l, [&] { return !halten; });
        };
    }
    void lass_los(bool los) {
        std::lock_guard l(halte_sperre);
        halten = !los;
        halte_bedingung.notify_all();
    }
    // Waits for the action and its reloads; gives the action's body.
    json aktion_nach(size_t ab, std::vector<std::string> erwartet) {
        EXPECT_TRUE(b.warte_bis([&] { return pfade_nach(ab).size() >= erwartet.size(); })) << "no request";
        EXPECT_EQ(pfade_nach(ab), erwartet);
        return pfade_nach(ab).empty() ? json() : koerper(ab);
    }
};

TEST_F(MitAttrappe, EingangAktionenSchickenGenauDieseKoerper) {
    EingangZustand z;
    b.seite = [&](SeitenKontext& k) { seiten::eingang::zeige(k, z); };
    const std::vector<std::string> neu_laden{"/api/aktion", "/api/daten/eingang", "/api/daten/verlauf"};

    // The newest open entry is e14 ("gelesen").
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Erledigt", 1));  // 0 is the filter chip "Erledigt (4)"
    EXPECT_EQ(aktion_nach(ab, neu_laden),
              (json{{"typ", "eingang.update"}, {"daten", {{"id", "e14"}, {"status", "erledigt"}}}, {"wer", "ich"}}));

    z.filter = EingangFilter::Erledigt;
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Wieder öffnen"));
    EXPECT_EQ(aktion_nach(ab, neu_laden)["daten"], (json{{"id", "e11"}, {"status", "neu"}}));

    // Löschen asks first; "Nein" sends nothing, "Wirklich löschen" sends once.
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Löschen"));
    EXPECT_EQ(z.loeschen_id, "e11");
    ASSERT_TRUE(b.klicke("Nein"));
    EXPECT_FALSE(z.loeschen_id);
    ASSERT_TRUE(b.klicke("Löschen", 1));
    EXPECT_EQ(z.loeschen_id, "e9");
    ASSERT_TRUE(b.klicke("Wirklich löschen"));
    EXPECT_EQ(aktion_nach(ab, neu_laden)["daten"], (json{{"id", "e9"}}));
}

TEST_F(MitAttrappe, ComposerSchicktGetrimmtUndBehaeltDenEntwurfBisZurBestaetigung) {
    EingangZustand z;
    b.seite = [&](SeitenKontext& k) { seiten::eingang::zeige(k, z); };
    z.entwurf.text = "  Zeile 1\nZeile 2  ";
    z.entwurf.art = "bug";
    z.entwurf.anhaenge->pfade = {"anhaenge/datei-aaaaaa-a.png"};
    // A slow server: the draft must still be there while the request runs.
    server.setze("/api/aktion", http(500, R"({"fehler":"Platte voll"})"));
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("In den Eingang"));
    ASSERT_TRUE(b.warte_bis([&] { return b.meldet("Platte voll"); }));
    EXPECT_EQ(z.entwurf.text, "  Zeile 1\nZeile 2  ") << "a refused entry keeps what was typed";
    EXPECT_EQ(z.entwurf.anhaenge->pfade, std::vector<std::string>{"anhaenge/datei-aaaaaa-a.png"});
    EXPECT_EQ(pfade_nach(ab), std::vector<std::string>{"/api/aktion"}) << "nothing is reloaded after a refusal";

    server.setze("/api/aktion", http(200, R"({"ergebnis":{"id":"e99"}})"));
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("In den Eingang"));
    json body = aktion_nach(ab, {"/api/aktion", "/api/daten/eingang", "/api/daten/verlauf"});
    EXPECT_EQ(body, (json{{"typ", "eingang.neu"},
                          {"daten", {{"text", "Zeile 1\nZeile 2"}, {"art", "bug"}, {"wichtigkeit", "mittel"}, {"projekt", nullptr},
                                     {"anhaenge", {"anhaenge/datei-aaaaaa-a.png"}}}},
                          {"wer", "ich"}}));
    ASSERT_TRUE(b.warte_bis([&] { return z.entwurf.text.empty(); }));
    EXPECT_TRUE(z.entwurf.anhaenge->pfade.empty());
    EXPECT_EQ(z.entwurf.art, "bug") << "kind, importance and project stay for the next entry";
    EXPECT_TRUE(b.meldet("Im Eingang gespeichert"));
}

TEST_F(MitAttrappe, ComposerWartetAufAlleUploadsUndMeldetFehlendenPfad) {
    EingangEntwurf e;
    b.seite = [&](SeitenKontext& k) { seiten::eingang::zeige_neu_feld(k, e, 2, "Kurz reinschreiben, Enter speichert …"); };
    TempOrdner t;
    std::vector<fs::path> dateien;
    for (const char* n : {"eins.txt", "zwei ohne pfad.txt", "drei.txt"}) {
        dateien.push_back(t.pfad / n);
        std::ofstream(dateien.back()) << n;
    }
    server.setze("/api/anhang/roh?name=eins.txt", http(200, R"({"pfad":"anhaenge/datei-111111-eins.txt"})"));
    server.setze("/api/anhang/roh?name=zwei%20ohne%20pfad.txt", http(200, R"({"ok":true})"));
    server.setze("/api/anhang/roh?name=drei.txt", http(200, R"({"pfad":"anhaenge/datei-333333-drei.txt"})"));
    e.text = "Mit Anhängen";
    {
        // An upload still running (a dialog open, a file on its way) blocks sending.
        std::lock_guard l(e.anhaenge->sperre);
        e.anhaenge->laufend = 1;
    }
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("In den Eingang"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    b.bild();
    EXPECT_TRUE(pfade_nach(ab).empty()) << "sent while an upload was running";
    {
        std::lock_guard l(e.anhaenge->sperre);
        e.anhaenge->laufend = 0;
    }
    dateiablage::lege_ab(dateien);
    ASSERT_TRUE(b.warte_bis([&] {
        std::lock_guard l(e.anhaenge->sperre);
        return e.anhaenge->laufend == 0 && e.anhaenge->pfade.size() == 2;
    }));
    EXPECT_EQ(e.anhaenge->pfade, (std::vector<std::string>{"anhaenge/datei-111111-eins.txt", "anhaenge/datei-333333-drei.txt"}));
    EXPECT_TRUE(b.meldet("zwei ohne pfad.txt: Der Server hat keinen Pfad für den Anhang geschickt."));
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("In den Eingang"));
    EXPECT_EQ(aktion_nach(ab, {"/api/aktion", "/api/daten/eingang", "/api/daten/verlauf"})["daten"]["anhaenge"],
              (json{"anhaenge/datei-111111-eins.txt", "anhaenge/datei-333333-drei.txt"}));
}

// Every composer while its send is on its way: the field takes no input and shows it (the button
// says "Sendet …"), keeps what was sent until the server took it, and then, empty and still
// holding the keyboard, takes what is typed next.
TEST_F(MitAttrappe, VerfasserNimmtWaehrendDesSendensNichtsAnUndSagtEs) {
    halte([](const std::string& pfad) { return pfad == "/api/aktion" || pfad.starts_with("/api/chat/"); });
    server.setze("/api/chat/neu", http(200, R"({"id":"c9"})"));
    server.setze("/api/chat/weiter", http(200, R"({"id":"c1"})"));
    EingangZustand eingang;
    EingangEntwurf schnell;
    ChatsZustand chats;
    struct Verfasser {
        const char* name;
        std::function<void(SeitenKontext&)> seite;
        const char* hinweis;
        std::string& text;
        const char* pfad;
    };
    Verfasser alle[] = {
        {"Eingang", [&](SeitenKontext& k) { seiten::eingang::zeige(k, eingang); }, "Was soll Claude machen? Enter speichert",
         eingang.entwurf.text, "/api/aktion"},
        {"Übersicht", [&](SeitenKontext& k) { seiten::uebersicht::zeige(k, schnell); }, "Kurz reinschreiben, Enter speichert",
         schnell.text, "/api/aktion"},
        {"Neuer Chat", [&](SeitenKontext& k) { seiten::chats::zeige(k, chats); }, "Was soll Claude am PC machen?", chats.neu,
         "/api/chat/neu"},
        {"Weiterschreiben", [&](SeitenKontext& k) { seiten::chats::zeige(k, chats); }, "Weiterschreiben …", chats.weiter,
         "/api/chat/weiter"},
    };
    for (Verfasser& v : alle) {
        SCOPED_TRACE(v.name);
        b.seite = v.seite;
        lass_los(false);
        ASSERT_TRUE(b.klicke(v.hinweis));
        b.tippe("Erste Nachricht");
        size_t ab = server.gefragt().size();
        b.enter();
        ASSERT_TRUE(b.warte_bis([&] { return !pfade_nach(ab).empty(); }));
        EXPECT_EQ(pfade_nach(ab).front(), v.pfad);
        b.tippe(" und mehr");
        EXPECT_EQ(v.text, "Erste Nachricht") << "typed into a text that is being sent";
        EXPECT_TRUE(b.zeigt("Sendet …")) << "nothing shows that the field waits";
        EXPECT_TRUE(b.zeigt("Erste Nachricht"));
        lass_los(true);
        ASSERT_TRUE(b.warte_bis([&] { return v.text.empty() && !b.zeigt("Sendet …"); }));
        b.tippe("Zweite");
        EXPECT_EQ(v.text, "Zweite") << "what is typed after the send went elsewhere";
        v.text.clear();
        b.klicke_auf(ImVec2(1300, 5));
    }
}

// A form whose save is on its way: the save lands whatever the form does, so "Abbrechen" and the
// title bar's close button are greyed out or gone while the button says it saves (they closed the
// form, and the entry came anyway); the server's yes closes it.
TEST_F(MitAttrappe, FormularLaesstSichWaehrendDesSpeichernsNichtAbbrechen) {
    halte([](const std::string& pfad) {
        return pfad == "/api/aktion" || pfad == "/api/anmeldedaten/speichern" || pfad == "/api/projekt-anlegen";
    });
    server.setze("/api/anmeldedaten", http(200, R"({"eintraege":[]})"));
    server.setze("/api/anmeldedaten/speichern", http(200, R"({"id":"a1"})"));
    server.setze("/api/projekt-anlegen", http(200, R"({"projekt":{"id":"p-neu","name":"Lötstation"}})"));
    b.tresor->entsperrt = true;  // the credentials lie behind the vault
    AnmeldedatenZustand anmelde;
    ZwischenablageZustand ablage;
    ablage.reiter = 1;
    BewerbungenZustand bewerbungen = BewerbungenZustand::neu();
    FristenZustand fristen;
    std::optional<NeuesProjekt> projekt;
    struct Fall {
        const char* name;
        std::function<void(SeitenKontext&)> seite;
        std::function<void()> oeffne;  // a form with what its save needs
        std::function<bool()> offen;
        const char* fenster;
        const char* knopf;
        const char* laeuft;
        const char* pfad;
    };
    const Fall faelle[] = {
        {"Anmeldedaten", [&](SeitenKontext& k) { seiten::anmeldedaten::zeige(k, anmelde); },
         [&] { anmelde.formular = AnmeldeFormular{.dienst = "Bank", .passwort = "geheim"}; }, [&] { return anmelde.formular.has_value(); },
         "###anmeldeformular", "Speichern", "Speichert …", "/api/anmeldedaten/speichern"},
        {"Ablage", [&](SeitenKontext& k) { seiten::zwischenablage::zeige(k, ablage); },
         [&] { ablage.editor = AblageFormular{.art = "text", .inhalt = "echo hallo"}; }, [&] { return ablage.editor.has_value(); },
         "###ablage_editor", "Speichern", "Speichert …", "/api/aktion"},
        {"Bewerbung", [&](SeitenKontext& k) { seiten::bewerbungen::zeige(k, bewerbungen); },
         [&] {
             bewerbungen.formular = BewerbungFormular{};
             bewerbungen.formular->felder["firma"] = "Bäckerei Nowak";
         },
         [&] { return bewerbungen.formular.has_value(); }, "###bewerbung_formular", "Speichern", "Speichert …", "/api/aktion"},
        {"Frist", [&](SeitenKontext& k) { seiten::fristen::zeige(k, fristen); },
         [&] { fristen.formular = FristFormular{.name = "TÜV", .datum = "2027-03-01"}; }, [&] { return fristen.formular.has_value(); },
         "###frist_formular", "Speichern", "Speichert …", "/api/aktion"},
        {"Neues Projekt", [&](SeitenKontext& k) {
             if (projekt && seiten::projekte::zeige_neu_dialog(k, *projekt)) projekt.reset();
         },
         [&] { projekt = NeuesProjekt{.name = "Lötstation"}; }, [&] { return projekt.has_value(); }, "###neues_projekt", "Anlegen",
         "Lege an …", "/api/projekt-anlegen"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        lass_los(false);
        b.seite = f.seite;
        f.oeffne();
        ASSERT_TRUE(b.warte_bis([&] { return b.zeigt(f.knopf); })) << Kopflos::text();
        const size_t ab = server.gefragt().size();
        ASSERT_TRUE(b.klicke(f.knopf));
        ASSERT_TRUE(b.warte_bis([&] { return !pfade_nach(ab).empty(); }));
        EXPECT_EQ(pfade_nach(ab).front(), f.pfad);
        EXPECT_TRUE(b.zeigt(f.laeuft));
        ASSERT_TRUE(b.klicke("Abbrechen"));
        EXPECT_TRUE(f.offen()) << "Abbrechen closed the form of a save that lands";
        const ImGuiWindow* fenster = ImGui::FindWindowByName(f.fenster);
        ASSERT_TRUE(fenster);
        EXPECT_FALSE(fenster->HasCloseButton);
        lass_los(true);
        EXPECT_TRUE(b.warte_bis([&] { return !f.offen(); })) << "the server's yes closes the form";
        // The window is back to how it opens: with its close button.
        f.oeffne();
        for (int i = 0; i < 2; ++i) b.bild();
        EXPECT_TRUE(ImGui::FindWindowByName(f.fenster)->HasCloseButton);
        ASSERT_TRUE(b.klicke("Abbrechen"));
        EXPECT_FALSE(f.offen());
    }
}

TEST_F(MitAttrappe, ProjektAktionenSchickenGenauDieseKoerper) {
    ProjekteZustand z;
    std::optional<std::string> offen = "p1";
    b.seite = [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, offen); };
    const std::vector<std::string> neu_laden{"/api/aktion", "/api/daten/projekte", "/api/daten/verlauf"};
    b.bild();

    // A field sends when it loses the focus, and only when it changed.
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Quellwerk Desktop", 1, ImVec2(400, 0)));  // into the Name field, right of the text
    b.tippe(" 2");
    b.klicke_auf(ImVec2(1300, 5));
    EXPECT_EQ(aktion_nach(ab, neu_laden), (json{{"typ", "projekt.update"}, {"daten", {{"id", "p1"}, {"name", "Quellwerk Desktop 2"}}}, {"wer", "ich"}}));
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("cpp, imgui, client", 0, ImVec2(500, 0)));
    b.tippe(" , ,neu ,");
    b.enter();
    EXPECT_EQ(aktion_nach(ab, neu_laden)["daten"], (json{{"id", "p1"}, {"tags", {"cpp", "imgui", "client", "neu"}}}));
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Eingang-Seite fertig zeichnen", 0, ImVec2(400, 0)));
    b.klicke_auf(ImVec2(1300, 5));
    b.bild();
    EXPECT_TRUE(pfade_nach(ab).empty()) << "an unchanged field sent something";

    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("archiviert"));
    EXPECT_EQ(aktion_nach(ab, neu_laden)["daten"], (json{{"id", "p1"}, {"archiviert", true}}));

    // New task: trimmed text, owner and due date, the row emptied once the server took it.
    z.neue_aufgabe["p1"].text = "  Lötkolben holen ";
    z.neue_aufgabe["p1"].faellig = " 2026-12-24 ";
    z.neue_aufgabe_wer = "claude";
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Hinzufügen"));
    EXPECT_EQ(aktion_nach(ab, neu_laden)["daten"],
              (json{{"projekt", "p1"}, {"text", "Lötkolben holen"}, {"wer_macht", "claude"}, {"faellig", "2026-12-24"}}));
    ASSERT_TRUE(b.warte_bis([&] { return z.neue_aufgabe["p1"].text.empty(); }));
    EXPECT_EQ(z.neue_aufgabe_wer, "claude");

    // A due date that is no calendar day: a toast, nothing sent, the row kept.
    z.neue_aufgabe["p1"].text = "x";
    z.neue_aufgabe["p1"].faellig = "2026-02-30";
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Hinzufügen"));
    EXPECT_TRUE(b.meldet("Fälligkeit bitte als JJJJ-MM-TT eingeben"));
    EXPECT_TRUE(pfade_nach(ab).empty());
    EXPECT_EQ(z.neue_aufgabe["p1"].faellig, "2026-02-30");

    // Ticking a task; deleting one takes two clicks.
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Ersten Entwurf bauen", 0, ImVec2(-24, 0)));
    EXPECT_EQ(aktion_nach(ab, neu_laden)["daten"], (json{{"id", "p1-a2"}, {"fertig", true}}));
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Löschen"));
    ASSERT_TRUE(b.klicke("Wirklich löschen"));
    EXPECT_EQ(aktion_nach(ab, neu_laden)["daten"], (json{{"id", "p1-a1"}}));

    // Notes: Bearbeiten, then Speichern sends the text as typed.
    z.reiter = 2;
    ASSERT_TRUE(b.klicke("Bearbeiten"));
    ASSERT_TRUE(z.notizen_entwurf.contains("p1"));
    z.notizen_entwurf["p1"].text = "  neue Notiz\n";
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Speichern"));
    EXPECT_EQ(aktion_nach(ab, neu_laden)["daten"], (json{{"id", "p1"}, {"notizen", "  neue Notiz\n"}}));
    ASSERT_TRUE(b.warte_bis([&] { return !z.notizen_entwurf.contains("p1"); })) << "the editor closes after the save";
}

TEST_F(MitAttrappe, EntwuerfeGehoerenZuIhremProjekt) {
    ProjekteZustand z;
    std::optional<std::string> offen = "p1";
    b.seite = [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, offen); };
    z.neue_aufgabe["p1"].text = "Nur für Quellwerk";
    z.reiter = 0;
    b.bild();
    b.bild();
    EXPECT_TRUE(b.zeigt("Nur für Quellwerk"));
    offen = "p2";
    b.bild();
    b.bild();
    EXPECT_FALSE(b.zeigt("Nur für Quellwerk")) << "a typed task showed on another project";
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Hinzufügen"));
    b.bild();
    EXPECT_TRUE(pfade_nach(ab).empty()) << "the other project's row is empty, so nothing is sent";

    z.reiter = 2;
    offen = "p1";
    ASSERT_TRUE(b.klicke("Bearbeiten"));
    z.notizen_entwurf["p1"].text = "Entwurf von Quellwerk";
    offen = "p2";
    b.bild();
    b.bild();
    EXPECT_FALSE(b.zeigt("Entwurf von Quellwerk"));
    EXPECT_TRUE(b.zeigt("Bearbeiten")) << "p2 opens with its own notes, read-only";
    offen = "p1";
    b.bild();
    b.bild();
    EXPECT_TRUE(b.zeigt("Entwurf von Quellwerk")) << "p1's draft is still there";
}

// A field, the new-task row and the two multi-line editors being typed into while another
// project opens (a job's navigation, a palette jump): nothing typed for p1 is shown or sent for p2.
TEST_F(MitAttrappe, EinFeldImEditierenGehoertZuSeinemProjekt) {
    ProjekteZustand z;
    std::optional<std::string> offen = "p1";
    b.seite = [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, offen); };
    b.bild();
    size_t ab = server.gefragt().size();
    auto wechsle = [&](const char* nach) {
        offen = nach;
        for (int i = 0; i < 3; ++i) b.bild();
    };

    ASSERT_TRUE(b.klicke("Quellwerk Desktop", 1, ImVec2(400, 0)));  // the Name field
    b.tippe(" für p1");
    wechsle("p2");
    EXPECT_FALSE(b.zeigt("Quellwerk Desktop für p1"));
    EXPECT_EQ(z.felder.count("p2:name"), 1u);
    EXPECT_EQ(z.felder["p2:name"], "Werkbank 3D-Druck");
    b.klicke_auf(ImVec2(1300, 5));

    wechsle("p1");
    ASSERT_TRUE(b.klicke("Der Windows-Client der Kommandozentrale", 0, ImVec2(500, 0)));  // Beschreibung
    b.tippe(" für p1");
    wechsle("p2");
    b.klicke_auf(ImVec2(1300, 5));
    b.bild();
    EXPECT_TRUE(pfade_nach(ab).empty()) << "a field typed for p1 sent something once p2 was open";

    wechsle("p1");
    ASSERT_TRUE(b.klicke("Neue Aufgabe …"));
    b.tippe("Nur für p1");
    wechsle("p2");
    b.enter();
    b.bild();
    EXPECT_TRUE(pfade_nach(ab).empty()) << "the new-task row sent p1's text for p2";
    EXPECT_TRUE(z.neue_aufgabe["p2"].text.empty());

    // Both notes editors open; typing into p1's never reaches p2's draft.
    z.reiter = 2;
    z.notizen_entwurf["p2"].text = "Notiz von p2";
    wechsle("p1");
    ASSERT_TRUE(b.klicke("Bearbeiten"));
    ASSERT_TRUE(b.klicke("# Quellwerk", 0, ImVec2(0, 0)));
    b.tippe("p1: ");
    wechsle("p2");
    b.tippe("!");
    EXPECT_EQ(z.notizen_entwurf["p2"].text, "Notiz von p2");
    EXPECT_FALSE(b.zeigt("p1: "));
    b.klicke_auf(ImVec2(1300, 5));
    b.bild();
    EXPECT_TRUE(pfade_nach(ab).empty());
}

// A refused update keeps the typed text in the field, with the error toast, until the stored
// value changes; the text is then the stored one again.
TEST_F(MitAttrappe, AbgelehnteFeldaenderungBleibtImFeld) {
    ProjekteZustand z;
    std::optional<std::string> offen = "p1";
    b.seite = [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, offen); };
    server.setze("/api/aktion", http(503, R"({"fehler":"Server schläft"})"));
    b.bild();
    ASSERT_TRUE(b.klicke("Eingang-Seite fertig zeichnen", 0, ImVec2(400, 0)));
    b.tippe(" und prüfen");
    b.klicke_auf(ImVec2(1300, 5));
    ASSERT_TRUE(b.warte_bis([&] { return b.meldet("Server schläft"); }));
    for (int i = 0; i < 5; ++i) b.bild();
    EXPECT_TRUE(b.zeigt("Eingang-Seite fertig zeichnen und prüfen")) << "the refused text went from the field";

    // Stored elsewhere meanwhile: the field follows the record again.
    json projekte = seiten_fixture::projekte(jetzt);
    projekte[0]["naechster"] = "Woanders geändert";
    b.lies([&](Datenbestand& d) { return d.setze_abschnitt("projekte", {{"daten", {{"projekte", projekte}}}}), 0; });
    for (int i = 0; i < 3; ++i) b.bild();
    EXPECT_TRUE(b.zeigt("Woanders geändert"));
    EXPECT_FALSE(b.zeigt("und prüfen"));
}

// One row of the table: name, chips, numbers and small texts on one baseline; the figures end
// at their column's right edge; the columns reach the card's right edge.
TEST_F(MitAttrappe, TabelleZeileAufEinerGrundlinie) {
    ProjekteZustand z;
    z.ansicht = seiten::projekte::Ansicht::Tabelle;
    z.sortierung = seiten::projekte::Sortierung::Name;
    std::optional<std::string> offen;
    b.seite = [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, offen); };
    for (int i = 0; i < 5; ++i) b.bild();
    const auto glyphen = Kopflos::glyphen();
    std::string text;
    std::vector<size_t> index;  // glyph of each byte
    for (size_t i = 0; i < glyphen.size(); ++i) {
        text += glyphen[i].zeichen;
        index.insert(index.end(), glyphen[i].zeichen.size(), i);
    }
    auto letzte_glyphe = [&](std::string_view s) -> std::optional<Kopflos::Glyphe> {
        size_t p = text.find(s);
        if (p == std::string::npos) return std::nullopt;
        return glyphen[index[p + s.size() - 1]];
    };
    // "Alter Laptop als NAS": Fertig, 100 %, –, Niedrig, server, linux, its date, 1 open task.
    auto name = letzte_glyphe("AlterLaptopalsNAS");
    ASSERT_TRUE(name);
    float y = name->mitte.y;
    float tiefste = -1e9f, hoechste = 1e9f;
    std::string gesehen;
    for (const auto& g : glyphen) {
        if (std::abs(g.mitte.y - y) > 10 || g.zeichen.size() != 1) continue;
        if (!std::isdigit(static_cast<unsigned char>(g.zeichen[0])) && !std::isupper(static_cast<unsigned char>(g.zeichen[0]))) continue;
        gesehen += g.zeichen;
        tiefste = std::max(tiefste, g.max.y);
        hoechste = std::min(hoechste, g.max.y);
    }
    EXPECT_GE(gesehen.size(), 15u) << gesehen;  // name, chips, progress, date and count
    EXPECT_LE(tiefste - hoechste, 1.0f) << "the cells of one row stand on different baselines: " << gesehen;

    // "100 %" and "5 %" end at the same x; the last column ends near the card's right edge.
    float links = 1e9f, rechts = -1e9f;
    for (const auto& g : glyphen)
        if (g.zeichen == "%") {
            links = std::min(links, g.max.x);
            rechts = std::max(rechts, g.max.x);
        }
    EXPECT_LE(rechts - links, 1.0f) << "the progress figures are not right-aligned";
    auto kopf = letzte_glyphe("OffenTokens");
    ASSERT_TRUE(kopf);
    EXPECT_GT(kopf->max.x, 1250.0f) << "the grid ends short of the card";
}

// Rows laid out for the first time (data that just arrived) place their right-hand chips from
// widths measured in that frame: the frame after it is asked for at once, and then settles.
TEST_F(MitAttrappe, NeueZeilenVerlangenIhrFolgebild) {
    EingangEntwurf e;
    b.seite = [&](SeitenKontext& k) { seiten::uebersicht::zeige(k, e); };
    (void)seiten::zeichnen::nimm_folgebild();
    b.bild();
    EXPECT_TRUE(seiten::zeichnen::nimm_folgebild()) << "the first layout waits for the next input";
    b.bild();
    EXPECT_TRUE(b.zeigt("Gerade dran"));
    EXPECT_TRUE(b.zeigt("Läuft"));
    b.bild();
    EXPECT_FALSE(seiten::zeichnen::nimm_folgebild()) << "a settled page keeps asking for frames";

    // Every page of these settles: none keeps the window drawing without input.
    EingangZustand eingang;
    ProjekteZustand projekte;
    ChatsZustand chats;
    std::optional<std::string> offen = "p2";
    const std::vector<std::function<void(SeitenKontext&)>> seiten = {
        [&](SeitenKontext& k) { seiten::eingang::zeige(k, eingang); },
        [&](SeitenKontext& k) { seiten::projekte::zeige(k, projekte, offen); },
        [&](SeitenKontext& k) { seiten::chats::zeige(k, chats); },
    };
    for (size_t i = 0; i < seiten.size(); ++i) {
        b.seite = seiten[i];
        for (int n = 0; n < 6; ++n) b.bild();
        (void)seiten::zeichnen::nimm_folgebild();
        b.bild();
        EXPECT_FALSE(seiten::zeichnen::nimm_folgebild()) << "page " << i;
    }
}

// A shortcut taking the focus while the detail stays on screen (the palette opens over it):
// the edit goes out once, and the field shows it until the reload.
TEST_F(MitAttrappe, KuerzelGibtDasFeldEinmalAb) {
    ProjekteZustand z;
    std::optional<std::string> offen = "p1";
    bool kuerzel = false;
    b.seite = [&](SeitenKontext& k) {
        if (std::exchange(kuerzel, false)) seiten::projekte::gib_feld_ab(k, z);
        seiten::projekte::zeige(k, z, offen);
    };
    b.bild();
    ASSERT_TRUE(b.klicke("Eingang-Seite fertig zeichnen", 0, ImVec2(400, 0)));
    b.tippe(" heute");
    size_t ab = server.gefragt().size();
    kuerzel = true;
    b.bild();
    EXPECT_EQ(aktion_nach(ab, {"/api/aktion", "/api/daten/projekte", "/api/daten/verlauf"})["daten"],
              (json{{"id", "p1"}, {"naechster", "Eingang-Seite fertig zeichnen heute"}}));
    for (int i = 0; i < 10; ++i) b.bild();
    auto pfade = pfade_nach(ab);
    EXPECT_EQ(std::count(pfade.begin(), pfade.end(), std::string("/api/aktion")), 1);
}

// Enter in both chat composers: one request each, and the focused field is empty once the
// server took it, so a second Enter sends nothing.
TEST_F(MitAttrappe, ChatEnterZweimalSchicktEinmal) {
    ChatsZustand z;
    b.seite = [&](SeitenKontext& k) { seiten::chats::zeige(k, z); };
    server.setze("/api/chat/neu", http(200, R"({"id":"c9"})"));
    server.setze("/api/chat/weiter", http(200, R"({"id":"c1"})"));
    auto zweimal_enter = [&](const char* hinweis, std::string& text, const char* pfad) {
        ASSERT_TRUE(b.klicke(hinweis));
        b.tippe("Einmal bitte");
        size_t ab = server.gefragt().size();
        b.enter();
        ASSERT_TRUE(b.warte_bis([&] { return text.empty(); }));
        b.enter();
        for (int i = 0; i < 10; ++i) b.bild();
        b.tippe("x");
        EXPECT_EQ(text, "x") << "the sent text came back into " << pfad;
        auto pfade = pfade_nach(ab);
        EXPECT_EQ(std::count(pfade.begin(), pfade.end(), std::string(pfad)), 1) << pfad;
        b.klicke_auf(ImVec2(1300, 5));
        text.clear();
    };
    zweimal_enter("Was soll Claude am PC machen?", z.neu, "/api/chat/neu");
    zweimal_enter("Weiterschreiben …", z.weiter, "/api/chat/weiter");
}

// The Verlauf tab's entries wrap to different heights: every entry in sight is drawn, also when
// the newest one is several lines high and the others one line.
TEST_F(MitAttrappe, VerlaufZeigtAlleEintraegeImBlick) {
    ProjekteZustand z;
    z.reiter = 3;
    std::optional<std::string> offen = "p1";
    b.seite = [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, offen); };
    json eintraege = json::array();
    for (int i = 0; i < 200; ++i) {
        std::string text = "Eintrag " + std::to_string(i);
        if (i == 199)
            for (int z = 0; z < 12; ++z) text += " und noch ein langer Satz, damit der neueste Eintrag über mehrere Zeilen umbricht";
        eintraege.push_back({{"id", "v" + std::to_string(i)}, {"zeit", seiten_fixture::vor(jetzt, 200.0 - i)}, {"wer", "claude"},
                             {"text", text}, {"projekt", "p1"}, {"art", "projekt"}, {"daten", nullptr}});
    }
    b.lies([&](Datenbestand& d) { return d.setze_abschnitt("verlauf", {{"daten", {{"eintraege", eintraege}}}}), 0; });
    for (int i = 0; i < 5; ++i) b.bild();
    ASSERT_TRUE(b.zeigt("Eintrag 199"));
    // Newest first: the rows below the long one down to the window's foot.
    for (int i = 198; i >= 188; --i) EXPECT_TRUE(b.zeigt("Eintrag " + std::to_string(i) + "Claude")) << i;
}

TEST_F(MitAttrappe, KanbanSchicktDenGewaehltenStatus) {
    ProjekteZustand z;
    z.ansicht = seiten::projekte::Ansicht::Kanban;
    z.suche = "Portfolio";  // one card: status "idee"
    b.seite = [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, std::nullopt); };
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Idee", 1));  // 0 is the column head "Idee  1", 1 the card's choice box
    ASSERT_TRUE(b.klicke("Fertig", -1));  // the last one drawn is the popup's entry
    EXPECT_EQ(aktion_nach(ab, {"/api/aktion", "/api/daten/projekte", "/api/daten/verlauf"})["daten"],
              (json{{"id", "p6"}, {"status", "fertig"}}));
}

TEST_F(MitAttrappe, NeuesProjektBleibtOffenBisAngelegtUndOeffnetEs) {
    std::optional<NeuesProjekt> form = NeuesProjekt{};
    b.seite = [&](SeitenKontext& k) {
        if (form && seiten::projekte::zeige_neu_dialog(k, *form)) form.reset();
    };
    form->name = "   ";
    ASSERT_TRUE(b.klicke("Anlegen"));
    EXPECT_TRUE(b.meldet("Name fehlt"));
    ASSERT_TRUE(form);

    server.setze("/api/projekt-anlegen", http(400, R"({"fehler":"Feld \"status\" hat einen unbekannten Wert"})"));
    form->name = "  Lötstation ";
    form->tags = "a, b,,c ,";
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Anlegen"));
    ASSERT_TRUE(b.warte_bis([&] { return b.meldet("unbekannten Wert"); }));
    ASSERT_TRUE(form) << "a refused project keeps its window and entries";
    EXPECT_EQ(form->name, "  Lötstation ");
    EXPECT_EQ(pfade_nach(ab), std::vector<std::string>{"/api/projekt-anlegen"});

    server.setze("/api/projekt-anlegen",
                 http(200, R"({"projekt":{"id":"p-neu","name":"Lötstation"},"hinweise":["Git-Repo angelegt (Zweig main).",5]})"));
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Anlegen"));
    ASSERT_TRUE(b.warte_bis([&] { return !form; }));
    EXPECT_EQ(pfade_nach(ab), (std::vector<std::string>{"/api/projekt-anlegen", "/api/daten/projekte", "/api/daten/verlauf"}));
    EXPECT_EQ(koerper(ab), (json{{"felder", {{"name", "Lötstation"}, {"beschreibung", ""}, {"ordner", nullptr}, {"status", "idee"},
                                             {"prioritaet", "mittel"}, {"tags", {"a", "b", "c"}}, {"obsidian", nullptr}, {"naechster", ""}}},
                                 {"obsidianAnlegen", false}, {"gitAnlegen", false}}));
    EXPECT_TRUE(b.meldet("Git-Repo angelegt (Zweig main)."));
    EXPECT_TRUE(b.meldet("Projekt „Lötstation“ angelegt"));
    EXPECT_EQ(app::kopie(b.navigation_geteilt), Navigation::zu_projekt("p-neu"));
}

TEST_F(MitAttrappe, ChatsSchickenGetrimmtUndLoeschenMitFrage) {
    ChatsZustand z;
    b.seite = [&](SeitenKontext& k) { seiten::chats::zeige(k, z); };
    server.setze("/api/chat/neu", http(200, R"({"id":"c9"})"));
    server.setze("/api/chat/weiter", http(200, R"({"id":"c1"})"));
    z.neu = "  Mach das Licht aus \n";
    size_t ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Neuer Chat", 1));  // 0 is the card's title
    ASSERT_TRUE(b.warte_bis([&] { return pfade_nach(ab).size() >= 2; }));
    EXPECT_EQ(pfade_nach(ab), (std::vector<std::string>{"/api/chat/neu", "/api/daten/chats"}));
    EXPECT_EQ(koerper(ab), (json{{"text", "Mach das Licht aus"}}));
    ASSERT_TRUE(b.warte_bis([&] { return z.neu.empty(); }));

    z.weiter = " und die Heizung ";
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Senden"));
    ASSERT_TRUE(b.warte_bis([&] { return pfade_nach(ab).size() >= 2; }));
    EXPECT_EQ(koerper(ab), (json{{"id", "c1"}, {"text", "und die Heizung"}}));

    // The running chat with the number id 7: its composer is disabled, its id goes out as text.
    ASSERT_TRUE(b.klicke("Windows-Updates installieren"));
    EXPECT_EQ(z.ausgewaehlt, "7");
    ab = server.gefragt().size();
    ASSERT_TRUE(b.klicke("Löschen"));
    ASSERT_TRUE(b.klicke("Wirklich löschen"));
    EXPECT_EQ(aktion_nach(ab, {"/api/aktion", "/api/daten/chats", "/api/daten/verlauf"}),
              (json{{"typ", "chat.loeschen"}, {"daten", {{"id", "7"}}}, {"wer", "ich"}}));
    EXPECT_FALSE(z.ausgewaehlt);
}

TEST_F(MitAttrappe, OffenerLogAbschnittGehoertZuSeinemLauf) {
    LaeufeZustand l;
    l.pausiert = true;  // the runs below stand as set, no load replaces them
    auto lauf = [](const char* quelle, const char* id, const char* zeile) {
        return json{{"id", id}, {"name", id}, {"quelle", quelle}, {"art", "prozess"}, {"status", "läuft"}, {"zeilen", {zeile}}};
    };
    auto setze = [&](json laeufe) {
        std::lock_guard g(l.daten->sperre);
        l.daten->wert = std::make_shared<const json>(json{{"quellen", json::array()}, {"laeufe", std::move(laeufe)}});
    };
    setze({lauf("PC", "a", "Zeile von A"), lauf("PC", "b", "Zeile von B"), lauf("Server", "a", "Zeile vom Server")});
    b.seite = [&](SeitenKontext& k) { seiten::laeufe::zeige(k, l); };
    ASSERT_TRUE(b.klicke("Letzte Logzeilen (1)", 0));
    ASSERT_TRUE(b.zeigt("Zeile von A"));
    EXPECT_FALSE(b.zeigt("Zeile von B"));
    // The server sends another order: the same run stays open, no other opens.
    setze({lauf("Server", "a", "Zeile vom Server"), lauf("PC", "b", "Zeile von B"), lauf("PC", "a", "Zeile von A")});
    for (int i = 0; i < 3; ++i) b.bild();
    EXPECT_TRUE(b.zeigt("Zeile von A")) << Kopflos::text();
    EXPECT_FALSE(b.zeigt("Zeile von B"));
    EXPECT_FALSE(b.zeigt("Zeile vom Server"));
}

TEST_F(MitAttrappe, EinSpaeteOrdnerlisteErsetztKeineNeuere) {
    server.setze("/api/dateien?pfad=alt", http(200, R"({"eintraege":[{"name":"alt.txt"}]})"));
    auto platz = std::make_shared<DateienPlatz>();
    platz->anfrage = 2;  // a newer listing has been started since
    platz->stand.wert = DateienStand::Laedt{};
    seiten::projekte::lade_dateien(b.api, b.ctx, "alt", platz, 1);
    EXPECT_TRUE(std::holds_alternative<DateienStand::Laedt>(platz->stand.wert));
    seiten::projekte::lade_dateien(b.api, b.ctx, "alt", platz, 2);
    ASSERT_TRUE(std::holds_alternative<DateienStand::Liste>(platz->stand.wert));
    EXPECT_EQ(std::get<DateienStand::Liste>(platz->stand.wert).eintraege.size(), 1u);
}

// ---------------------------------------------------------------- the built-in server

struct MitServer : ::testing::Test {
    void TearDown() override {
        if (HasFailure())
            for (const auto& t : b.meldungen()) std::fprintf(stderr, "toast: %s\n", t.text.c_str());
    }
    seiten_fixture::Umgebung u;
    Buehne b;
    TempOrdner heim;
    Umgebung profil{"USERPROFILE", heim.pfad.string()};

    void SetUp() override {
        ASSERT_EQ(u.fehler, "");
        b.api = u.api;
        b.bestand = u.bestand;
        fs::create_directories(heim.pfad / "Downloads");
    }
    // A section's list as the server holds it now (a copy, safe to loop over).
    json liste(const std::string& name, const char* schluessel = "eintraege") {
        auto r = u.api.hol_json("/api/daten/" + name);
        if (!std::holds_alternative<json>(r)) return json::array();
        json daten = std::get<json>(r)["daten"];
        return daten.is_object() && daten.contains(schluessel) ? daten[schluessel] : json::array();
    }
    std::string inhalt(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(MitServer, EingangNeuMitAbgelegterDateiUndDanachDerEintragImBestand) {
    EingangZustand z;
    b.seite = [&](SeitenKontext& k) { seiten::eingang::zeige(k, z); };
    fs::path datei = heim.pfad / "Skizze 1.png";
    std::ofstream(datei, std::ios::binary) << std::string("\x89PNG\r\n", 6);
    dateiablage::lege_ab({datei});
    ASSERT_TRUE(b.warte_bis([&] {
        std::lock_guard l(z.entwurf.anhaenge->sperre);
        return !z.entwurf.anhaenge->pfade.empty() && z.entwurf.anhaenge->laufend == 0;
    }));
    z.entwurf.text = "  Bitte die Skizze umsetzen ";
    z.entwurf.projekt = "p1";
    ASSERT_TRUE(b.klicke("In den Eingang"));
    ASSERT_TRUE(b.warte_bis([&] { return z.entwurf.text.empty(); }));
    auto eintraege = liste("eingang");
    const json& neu = eintraege.back();
    EXPECT_EQ(neu["text"], "Bitte die Skizze umsetzen");
    EXPECT_EQ(neu["projekt"], "p1");
    ASSERT_EQ(neu["anhaenge"].size(), 1u);
    EXPECT_EQ(seiten::eingang::anhang_name(neu["anhaenge"][0].get<std::string>()), "Skizze 1.png");
    // The reload that follows has put it into the store, and the page shows it on top.
    EXPECT_TRUE(b.lies([](Datenbestand& d) { return d.eingang.back().text == "Bitte die Skizze umsetzen"; }));
    b.bild();
    EXPECT_TRUE(b.zeigt("Bitte die Skizze umsetzen"));

    // Saving its attachment twice never overwrites: Skizze 1.png, then Skizze 1 (2).png.
    auto gespeichert = [&] {
        size_t n = 0;
        for (const auto& t : b.meldungen()) n += t.text.starts_with("Gespeichert: ") ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(b.klicke("Anhang: Skizze 1.png", -1));
    ASSERT_TRUE(b.klicke("Anhang: Skizze 1.png", -1));
    ASSERT_TRUE(b.warte_bis([&] { return gespeichert() == 2; }));
    EXPECT_EQ(inhalt(heim.pfad / "Downloads" / "Skizze 1.png"), std::string("\x89PNG\r\n", 6));
    EXPECT_EQ(inhalt(heim.pfad / "Downloads" / "Skizze 1 (2).png"), std::string("\x89PNG\r\n", 6));
}

// A field edit the server could not take (it is gone) stays in the field and is marked as not
// saved after its toast, while the record still holds the old value; saved once the server is
// back, or with the stored value taken back, the mark goes.
TEST_F(MitServer, NichtGespeichertesFeldBleibtMarkiert) {
    ProjekteZustand z;
    std::optional<std::string> offen = "p1";
    b.seite = [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, offen); };
    auto naechster = [&] { return b.lies([](Datenbestand& d) { return d.projekte.front().naechster; }); };
    const std::string gespeichert = naechster();
    for (int i = 0; i < 4; ++i) b.bild();
    EXPECT_FALSE(b.zeigt("Nicht gespeichert"));
    u.server.stoppe();
    ASSERT_TRUE(b.klicke(gespeichert, 0, ImVec2(400, 0)));
    b.tippe(" und prüfen");
    b.klicke_auf(ImVec2(1300, 5));
    ASSERT_TRUE(b.warte_bis([&] { return b.meldet("Server nicht erreichbar"); }));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Nicht gespeichert"); })) << "nothing says the edit is not stored";
    EXPECT_TRUE(b.zeigt(gespeichert + " und prüfen"));
    EXPECT_EQ(naechster(), gespeichert);
    // The toasts are long gone: the mark stays as long as the edit is not stored.
    {
        std::lock_guard l(b.toasts->sperre);
        b.toasts->liste.clear();
    }
    for (int i = 0; i < 5; ++i) b.bild();
    EXPECT_TRUE(b.zeigt("Nicht gespeichert"));

    // The server back: leaving the field sends the text again, and once stored the mark goes.
    ASSERT_TRUE(u.server.starte());
    ASSERT_TRUE(b.klicke(gespeichert + " und prüfen"));
    b.klicke_auf(ImVec2(1300, 5));
    ASSERT_TRUE(b.warte_bis([&] { return naechster() == gespeichert + " und prüfen" && !b.zeigt("Nicht gespeichert"); }));

    // Refused again, then the stored value typed back: nothing to store, so no mark.
    u.server.stoppe();
    ASSERT_TRUE(b.klicke(gespeichert + " und prüfen", 0, ImVec2(400, 0)));
    b.tippe("!");
    b.klicke_auf(ImVec2(1300, 5));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Nicht gespeichert"); }));
    ASSERT_TRUE(b.klicke(gespeichert + " und prüfen!", 0, ImVec2(400, 0)));
    b.bild([](ImGuiIO& io) { io.KeysDown[259] = true; });  // Backspace
    b.bild();
    b.klicke_auf(ImVec2(1300, 5));
    for (int i = 0; i < 4; ++i) b.bild();
    EXPECT_FALSE(b.zeigt("Nicht gespeichert"));
    EXPECT_TRUE(b.zeigt(gespeichert + " und prüfen"));
}

TEST_F(MitServer, ErledigtUndLoeschenLandenAufDemServer) {
    EingangZustand z;
    b.seite = [&](SeitenKontext& k) { seiten::eingang::zeige(k, z); };
    ASSERT_TRUE(b.klicke("Erledigt", 1));
    auto status_von = [&](const std::string& id) {
        for (const auto& e : liste("eingang"))
            if (e["id"] == id) return e["status"].get<std::string>();
        return std::string("weg");
    };
    ASSERT_TRUE(b.warte_bis([&] { return status_von("e14") == "erledigt"; }));
    ASSERT_TRUE(b.warte_bis([&] {
        return b.lies([](Datenbestand& d) { return d.eingang.back().status == "erledigt"; });
    })) << "the section was not reloaded";
    z.filter = EingangFilter::Alle;
    ASSERT_TRUE(b.klicke("Löschen"));
    ASSERT_TRUE(b.klicke("Wirklich löschen"));
    ASSERT_TRUE(b.warte_bis([&] { return status_von("e14") == "weg"; }));
}

TEST_F(MitServer, ProjektdateienDurchblaetternUndLaden) {
    ProjekteZustand z;
    z.reiter = 1;
    std::optional<std::string> offen = "p2";
    b.seite = [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, offen); };
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Stückliste.csv"); }));
    ASSERT_TRUE(b.klicke("▸ Bilder"));
    EXPECT_EQ(z.dateien_pfad, "Bilder");
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("▸ 2024"); }));
    ASSERT_TRUE(b.klicke("▸ 2024"));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("werkbank.jpg"); }));
    EXPECT_TRUE(b.warte_bis([&] { return b.zeigt("2,3 MB"); })) << Kopflos::text();
    ASSERT_TRUE(b.klicke("Herunterladen"));
    ASSERT_TRUE(b.warte_bis([&] { return b.meldet("Gespeichert: "); })) << b.meldungen().size();
    EXPECT_EQ(fs::file_size(heim.pfad / "Downloads" / "werkbank.jpg"), 2400000u);
    EXPECT_TRUE(b.meldet("(2,3 MB)"));
    // The path bar leads back; another project starts in its own drive folder, not in "Bilder/2024".
    ASSERT_TRUE(b.klicke("Bilder", 0));
    EXPECT_EQ(z.dateien_pfad, "Bilder");
    u.api.aktion("projekt.update", {{"id", "p3"}, {"dateien", "Claude/3D-Druck"}});
    app::lade_abschnitt(u.api, u.bestand, "projekte");
    offen = "p3";
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("▸ Werkbank"); }));
    EXPECT_EQ(z.dateien_pfad, "");
}

TEST_F(MitServer, LaeufeUndChatsVomServer) {
    LaeufeZustand l;
    b.seite = [&](SeitenKontext& k) { seiten::laeufe::zeige(k, l); };
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("claude  ·  PC · Prozess"); }));
    EXPECT_TRUE(b.zeigt("Build: error C2065"));
    EXPECT_TRUE(b.zeigt("1 Std. 12 Min. 0 Sek. · PID 4711"));

    ChatsZustand c;
    b.seite = [&](SeitenKontext& k) { seiten::chats::zeige(k, c); };
    c.neu = "Räum den Desktop auf";
    ASSERT_TRUE(b.klicke("Neuer Chat", 1));
    // Without a chat command the server answers with a clear error in the chat.
    ASSERT_TRUE(b.warte_bis([&] {
        for (const auto& chat : liste("chats"))
            if (chat["titel"] == "Räum den Desktop auf" && chat["status"] == "fehler") return true;
        return false;
    }));
    app::lade_abschnitt(u.api, u.bestand, "chats");
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Kein Chat-Befehl eingerichtet"); }));
}

TEST_F(MitServer, UebersichtUndProjektlisteZeigenDieDaten) {
    EingangEntwurf e;
    b.seite = [&](SeitenKontext& k) { seiten::uebersicht::zeige(k, e); };
    b.bild();
    b.bild();
    EXPECT_TRUE(b.zeigt("Gerade dran"));
    EXPECT_TRUE(b.zeigt("Quellwerk Desktop"));
    EXPECT_TRUE(b.zeigt("Claude: Tageslimit zu"));
    ProjekteZustand z;
    b.seite = [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, std::nullopt); };
    b.bild();
    EXPECT_TRUE(b.zeigt("30 von 32"));
    z.suche = "LÖTSTATION";
    b.bild();
    EXPECT_TRUE(b.zeigt("Kein Projekt passt zu den Filtern."));
}

// Changes made by another client reach this one by the event stream: "Letzte Änderungen" on the
// Übersicht and the project's "Verlauf" show each of them, with no change of this client's own
// in between (before, only a change of its own reloaded the change log).
TEST_F(MitServer, AenderungenEinesAnderenClientsStehenImVerlauf) {
    EingangEntwurf entwurf;
    ProjekteZustand z;
    z.reiter = 3;
    auto uebersicht = [&](SeitenKontext& s) { seiten::uebersicht::zeige(s, entwurf); };
    auto verlauf = [&](SeitenKontext& s) { seiten::projekte::zeige(s, z, std::string("p1")); };
    b.seite = uebersicht;
    auto strom = b.hoere_ereignisse();
    ASSERT_TRUE(strom) << "no event stream";
    auto k = angemeldeter_klient(u.server, u.zugang);
    ASSERT_TRUE(std::holds_alternative<ApiKlient>(k)) << std::get<std::string>(k);
    const ApiKlient& anderer = std::get<ApiKlient>(k);
    for (int i = 1; i <= 4; ++i) {
        const std::string aufgabe = "Fremde Aufgabe " + std::to_string(i);
        ASSERT_TRUE(std::holds_alternative<json>(anderer.aktion("aufgabe.neu", {{"projekt", "p1"}, {"text", aufgabe}})));
        const std::string eintrag = "Aufgabe „" + aufgabe + "“ angelegt";
        b.seite = uebersicht;
        EXPECT_TRUE(b.warte_bis([&] { return b.zeigt(eintrag); })) << "Letzte Änderungen: " << eintrag;
        b.seite = verlauf;
        b.bild();
        EXPECT_TRUE(b.zeigt(eintrag)) << "Verlauf: " << eintrag;
    }
    // The change log's own event is no second change toast.
    for (const Toast& t : b.meldungen()) EXPECT_EQ(t.text.find("verlauf.json"), std::string::npos) << t.text;
}

}
