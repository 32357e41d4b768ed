// The bridge offer and the update dialog in headless frames: their steps, the masked key, the
// clipboard text, "Später" and "Nicht mehr fragen", and the update offer's life cycle.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app.h"
#include "bildtext.h"
#include "hilfen.h"
#include "lokal.h"
#include "plattform/zwischenablage.h"
#include "schale/brueckendialog.h"
#include "schale/update_dialog.h"
#include "sprache_gesetzt.h"

using schale::BrueckenDialog;

namespace {

const std::string SCHLUESSEL = "geheimer-brueckenschluessel-0123456789";

// Taken under their lock: a job thread may be pushing one meanwhile.
std::vector<Toast> toasts_von(const Toasts& t) {
    std::lock_guard l(t->sperre);
    return t->liste;
}

// Members are built in the order they are declared, so the temporary folder exists before its path
// goes into the two Umgebung entries, and it is removed only after they are gone. Keep the folder
// first. The dialog's notes then start out absent in each test.
struct Fixture : ::testing::Test {
    TempOrdner t;
    Umgebung roaming{"APPDATA", t.pfad.string()};
    Umgebung lokal{"LOCALAPPDATA", t.pfad.string()};
    SpracheGesetzt deutsch{Sprache::De};
    ImguiProbe p;
    BrueckenDialog d;
    // The vault state and the toast list are held through shared pointers, so a test can change or
    // read them through g between frames and the dialog sees the same objects.
    app::Griffe g{ApiKlient::neu("https://quellwerk.example", "token"), GuiKontext{}, BestandHandle::neu(),
                  std::make_shared<ToastListe>(), std::make_shared<TresorStatus>(), Abmeldung{},
                  std::make_shared<std::atomic<bool>>(false)};

    // A window that sizes itself needs a frame or two before it shows.
    void bild() {
        // The qualified call picks Kopflos's own frame function, even where ImguiProbe declares
        // one of the same name.
        for (int i = 0; i < 3; ++i) p.Kopflos::bild([&] { schale::zeige_brueckendialog(d, g); });
    }
    // Clicks the n-th place where the text is drawn; -1 picks the last. The result is false only
    // when the text was not found, so true proves that the label was on screen, not that the
    // button was enabled or did anything.
    bool klicke(std::string_view text, int n = 0) {
        bild();
        auto ort = Kopflos::finde(text, n);
        if (!ort) return false;
        // Three frames, with the button up, down and up again: ImGui needs the pointer over the
        // item first and reports a button as clicked on release. Setting only the pressed state
        // would trigger nothing.
        for (bool unten : {false, true, false}) {
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = *ort;
            io.MouseDown[0] = unten;
            p.Kopflos::bild([&] { schale::zeige_brueckendialog(d, g); });
        }
        // The pointer leaves the window, so that frames drawn later hover nothing and show no
        // hover state.
        ImGui::GetIO().MousePos = {-100, -100};
        return true;
    }
};

}

TEST_F(Fixture, SchluesselschrittJeNachTresor) {
    d.offen = true;
    // Locked but available: the dialog must ask for the unlock before it offers to create a key.
    g.tresor->entsperrt = false;
    bild();
    EXPECT_TRUE(Kopflos::zeigt("Was ist eine Brücke?"));
    EXPECT_TRUE(Kopflos::zeigt("Für den Schlüssel einmal entsperren"));
    EXPECT_TRUE(Kopflos::zeigt("Entsperren"));
    EXPECT_FALSE(Kopflos::zeigt("Schlüssel erzeugen"));
    // Empty fields: "Entsperren" does nothing, so no job and no toast.
    ASSERT_TRUE(klicke("Entsperren"));
    // A job started by mistake would report from its own thread. Without this wait the check for
    // an empty toast list could pass before the toast arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(toasts_von(g.toasts).empty());

    // With no vault available there is nothing to unlock, so the key step comes straight away,
    // although entsperrt is still false.
    g.tresor->verfuegbar = false;
    bild();
    EXPECT_TRUE(Kopflos::zeigt("Schlüssel erzeugen"));
    EXPECT_FALSE(Kopflos::zeigt("Login-Passwort"));
    d.laeuft->store(true);
    ASSERT_TRUE(klicke("Schlüssel erzeugen"));
    EXPECT_TRUE(d.laeuft->load()) << "disabled while the key job runs: nothing started";
}

TEST_F(Fixture, VonHandVerdecktDenSchluesselBisZumAnzeigen) {
    d.offen = true;
    // Putting the key in place directly takes the dialog past the key step without a job or a
    // server.
    app::lege_ab(d.schluessel, std::optional<std::string>(SCHLUESSEL));
    bild();
    EXPECT_TRUE(Kopflos::zeigt("Jetzt einrichten"));
    EXPECT_TRUE(Kopflos::zeigt("Sie startet bei jeder Windows-Anmeldung mit."));
    ASSERT_TRUE(klicke("Von Hand"));
    bild();
    EXPECT_TRUE(Kopflos::zeigt("TW_SERVER=https://quellwerk.example"));
    EXPECT_TRUE(Kopflos::zeigt("TW_SCHLUESSEL=****"));
    EXPECT_FALSE(Kopflos::zeigt(SCHLUESSEL));
    // Read before the copy and compared as a difference, so marks left by earlier tests do not
    // matter.
    const uint64_t geheim = zwischenablage::geheim_markiert();
    ASSERT_TRUE(klicke("Kopieren"));
    zwischenablage::wende_an(std::chrono::steady_clock::now());  // as the shell does in the next frame
    // The clipboard gets the full key while the window still shows it masked; "Anzeigen" is
    // clicked only afterwards.
    EXPECT_STREQ(ImGui::GetClipboardText(), ("TW_SERVER=https://quellwerk.example\nTW_SCHLUESSEL=" + SCHLUESSEL + "\n").c_str());
    EXPECT_EQ(zwischenablage::geheim_markiert(), geheim + 1);  // the key in it is a secret
    ASSERT_TRUE(klicke("Anzeigen"));
    bild();
    EXPECT_TRUE(Kopflos::zeigt(SCHLUESSEL));

    // While the set-up runs: "Richte ein …", and "Jetzt einrichten" starts nothing.
    d.laeuft->store(true);
    ASSERT_TRUE(klicke("Jetzt einrichten"));
    EXPECT_TRUE(Kopflos::zeigt("Richte ein …"));
    EXPECT_FALSE(app::kopie(d.ergebnis));

    // "Später" forgets the key: opened again, the dialog starts at the key step.
    d.laeuft->store(false);
    ASSERT_TRUE(klicke("Später"));
    EXPECT_FALSE(d.offen);
    EXPECT_FALSE(app::kopie(d.schluessel));
    // "Später" leaves no note, unlike "Nicht mehr fragen", so the offer can come back.
    EXPECT_FALSE(lokal::pruefe_bruecke_vermerk());
    // A global flag, not a member of the dialog: the next drawn frame picks it up and opens the
    // dialog.
    schale::BRUECKENDIALOG_ZEIGEN = true;
    bild();
    EXPECT_TRUE(d.offen);
    EXPECT_FALSE(Kopflos::zeigt("Jetzt einrichten"));
    EXPECT_FALSE(Kopflos::zeigt(SCHLUESSEL));
}

TEST_F(Fixture, FehlerFertigUndNichtMehrFragen) {
    d.offen = true;
    app::lege_ab(d.schluessel, std::optional<std::string>(SCHLUESSEL));
    // A result that carries a text is a failure. The text is shown and the set-up button stays, so
    // the user can try again with the same key.
    app::lege_ab(d.ergebnis, std::optional<schale::BrueckenErgebnis>(schale::BrueckenErgebnis{std::string("Der Server nimmt den Schlüssel nicht an.")}));
    bild();
    EXPECT_TRUE(Kopflos::zeigt("Der Server nimmt den Schlüssel nicht an."));
    EXPECT_TRUE(Kopflos::zeigt("Jetzt einrichten"));

    // A result without a text means success, and the set-up button goes away.
    app::lege_ab(d.ergebnis, std::optional<schale::BrueckenErgebnis>(schale::BrueckenErgebnis{}));
    bild();
    EXPECT_TRUE(Kopflos::zeigt("Fertig: Die Brücke läuft."));
    EXPECT_FALSE(Kopflos::zeigt("Jetzt einrichten"));
    ASSERT_TRUE(klicke("Fertig", -1));  // the button, after the hint that starts with the same word
    EXPECT_FALSE(d.offen);
    // Finishing writes the same note as "Nicht mehr fragen", so a completed set-up is not offered
    // again either.
    EXPECT_TRUE(lokal::pruefe_bruecke_vermerk());

    // Switched off: a later login's key is kept but opens nothing.
    BrueckenDialog neu = BrueckenDialog::neu("https://quellwerk.example");
    EXPECT_FALSE(neu.offen);
    neu.setze_schluessel(SCHLUESSEL);
    EXPECT_FALSE(neu.offen);
}

TEST_F(Fixture, AngebotBeimStart) {
    // Holds only while no note exists, which the fixture's fresh folder ensures.
    EXPECT_TRUE(BrueckenDialog::neu("https://quellwerk.example").offen);
    // The loopback host by name, as IPv4 and as IPv6: a server on the same machine gets no offer
    // at the start.
    for (const char* lokal : {"http://localhost:4321", "http://127.0.0.1:4321", "http://[::1]:4321"})
        EXPECT_FALSE(BrueckenDialog::neu(lokal).offen) << lokal;
    BrueckenDialog d2 = BrueckenDialog::neu("http://127.0.0.1:4321");
    d2.setze_schluessel(SCHLUESSEL);
    EXPECT_TRUE(d2.offen) << "a login's key opens it";
    EXPECT_FALSE(d2.sofort) << "and waits for \"Jetzt einrichten\"";
    d.offen = true;
    ASSERT_TRUE(klicke("Nicht mehr fragen"));
    EXPECT_FALSE(d.offen);
    EXPECT_TRUE(lokal::pruefe_bruecke_vermerk());
    // The same server address opened the dialog at the top of this test; only the note makes the
    // difference.
    EXPECT_FALSE(BrueckenDialog::neu("https://quellwerk.example").offen) << "not offered at the next start";
}

namespace {

struct UpdateFixture : ::testing::Test {
    SpracheGesetzt deutsch{Sprache::De};
    ImguiProbe p;
    App a;

    void biete(std::string version, std::string hinweis = "") {
        // The download address points at the local machine and is meant to fail, so the install
        // test gets its error without a real server.
        update::Manifest m{version, "http://127.0.0.1:1/gibtsnicht", "00", "", 0, hinweis};
        app::lege_ab(a.update_info, std::optional<UpdateStand>(UpdateStand{UpdateStand::Art::Verfuegbar, version, hinweis, m.datei, m}));
    }
    void bild() {
        for (int i = 0; i < 3; ++i) p.Kopflos::bild([&] { schale::zeige_update_dialog(a); });
    }
    bool klicke(std::string_view text) {
        bild();
        auto ort = Kopflos::finde(text);
        if (!ort) return false;
        // Here each mouse state is held for the three frames of bild(). It is still one click,
        // since there is one press and one release.
        for (bool unten : {false, true, false}) {
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = *ort;
            io.MouseDown[0] = unten;
            bild();
        }
        ImGui::GetIO().MousePos = {-100, -100};
        return true;
    }
};

}

TEST_F(UpdateFixture, AngebotSpaeterUndInstallation) {
    bild();
    EXPECT_FALSE(Kopflos::fenster_mit("update")) << "nothing available";
    biete("0.3.20");
    bild();
    // The installed version in this text is not set by the fixture, so the expectation must follow
    // when the app's own version changes.
    EXPECT_TRUE(Kopflos::zeigt("Version 0.3.20 ist da (du hast 0.3.19)."));
    EXPECT_TRUE(Kopflos::zeigt("Die App startet dabei neu."));
    EXPECT_TRUE(Kopflos::zeigt("Jetzt installieren"));

    ASSERT_TRUE(klicke("Später"));
    bild();
    // The postponed version is remembered, not a plain yes or no: 0.3.20 stays hidden, while
    // 0.3.21 is offered again.
    EXPECT_EQ(a.update_spaeter, "0.3.20");
    EXPECT_FALSE(Kopflos::zeigt("Jetzt installieren"));
    biete("0.3.21", "Schneller beim Start");
    bild();
    EXPECT_TRUE(Kopflos::zeigt("Version 0.3.21 ist da"));
    EXPECT_TRUE(Kopflos::zeigt("Schneller beim Start"));

    // The install job fails (nothing to download): one error toast, the same update offered again.
    ASSERT_TRUE(klicke("Jetzt installieren"));
    ASSERT_TRUE(warte_auf([&] { return !toasts_von(a.toasts).empty(); }));
    // Gives a second toast time to arrive, which the count of one below would then catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto toasts = toasts_von(a.toasts);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(toasts[0].fehler);
    EXPECT_TRUE(toasts[0].text.starts_with("Download fehlgeschlagen: ")) << toasts[0].text;
    auto stand = app::kopie(a.update_info);
    EXPECT_EQ(stand->art, UpdateStand::Art::Verfuegbar);
    EXPECT_EQ(stand->version, "0.3.21");

    // Another state between the frames: a click starts nothing.
    app::lege_ab(a.update_info, std::optional<UpdateStand>(UpdateStand{UpdateStand::Art::Laedt, "0.3.21"}));
    // Called directly rather than through the dialog, because the state can change after the
    // button was drawn. The check for Verfuegbar therefore has to hold inside starte_update, and
    // Laedt must stay as it is.
    app::starte_update(a);
    EXPECT_EQ(app::kopie(a.update_info)->art, UpdateStand::Art::Laedt);
}
