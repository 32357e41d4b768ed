// The Dateien, Anmeldedaten and Zwischenablage pages against the built-in server (TestServer):
// transfers, links, credentials and the history's move into the Ablage, with their reloads.
#include <fstream>
#include <random>

#include <gtest/gtest.h>
#include <imgui.h>

#include "buehne.h"
#include "hilfen.h"
#include "plattform/zwischenablage.h"
#include "seiten/anmeldedaten.h"
#include "seiten/dateien.h"
#include "seiten/zwischenablage.h"
#include "seiten_fixture.h"
#include "sprache.h"

using nlohmann::json;
namespace fs = std::filesystem;
namespace d = seiten::dateien;

namespace {

// ---------------------------------------------------------------- against the built-in server

struct MitServer : ::testing::Test {
    // Members are built in the order they stand here: profil reads the path of heim and must come
    // after it.
    seiten_fixture::Umgebung u{false, false};
    TempOrdner heim;
    // Downloads go to the "Downloads" folder below USERPROFILE; pointing it at a temporary folder
    // keeps the tests out of the real one.
    Umgebung profil{"USERPROFILE", heim.pfad.string()};
    // The server's storage on disk. Tests write to it directly to set the scene and look into it
    // to see what a request really did; they create the folder themselves before they write.
    fs::path drive() { return u.server.daten.pfad / "drive"; }
    void SetUp() override {
        // The tests find buttons and messages by their German text, so the language has to be set
        // before a page is drawn.
        sprache::setze(Sprache::De);
        ASSERT_TRUE(u.fehler.empty()) << u.fehler;
    }
    std::vector<std::string> namen(const std::string& ordner) {
        // The names come from the server's own listing, in its order. An error answer makes
        // std::get throw, which fails the test.
        auto r = u.api.hol_json("/api/dateien?pfad=" + kodiere_url(ordner));
        std::vector<std::string> aus;
        for (const auto& e : d::eintraege(std::get<json>(r))) aus.push_back(e["name"]);
        return aus;
    }
    // The Dateien page on a stage over a drive that holds Bericht.pdf, once the file shows.
    void zeige_dateien(Buehne& b, DateienZustand& z) {
        fs::create_directories(drive());
        std::ofstream(drive() / "Bericht.pdf") << "pdf";
        b.api = u.api;
        // The stage calls this lambda long after the function has returned. It refers to the
        // caller's z, which must live as long as the page is drawn.
        b.seite = [&](SeitenKontext& k) { seiten::dateien::zeige(k, z); };
        ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Bericht.pdf"); })) << Kopflos::text();
    }
    // The vault unlocked and the store loaded, for a stage that shows what is stored.
    void entsperre_und_lade(Buehne& b) {
        // Each unlock asks for the next code instead of reusing one.
        auto e = u.api.sende_json("/api/entsperren", json{{"passwort", u.zugang.passwort}, {"code", u.zugang.naechster_code()}});
        ASSERT_TRUE(std::holds_alternative<json>(e)) << std::get<ApiFehler>(e).text();
        // Loading comes after the unlock, and the stage then gets the same store, so it shows the
        // loaded data from its first frame.
        ASSERT_EQ(app::lade_alles(u.api, u.bestand), std::nullopt);
        b.api = u.api;
        b.bestand = u.bestand;
    }
    // Waits for the stage's first error toast: the server refused or could not be reached.
    static bool warte_auf_fehler(Buehne& b) {
        return b.warte_bis([&] {
            // An error toast that is already in the list counts too. Whoever waits a second time
            // on the same stage has to empty the list first.
            for (const auto& t : b.meldungen())
                if (t.fehler) return true;
            return false;
        });
    }
    // Searches the fixture's own toasts, for tests that call the transfer functions without a
    // stage. A stage has a list of its own, which b.meldet reads.
    bool meldet(std::string_view teil) {
        // The list is shared with the code that reports, so it is read only under its lock.
        std::lock_guard l(u.toasts->sperre);
        for (const auto& t : u.toasts->liste)
            if (t.text.find(teil) != std::string::npos) return true;
        return false;
    }
};

TEST_F(MitServer, HochUndHerunterladenVonZweihundertMegabyte) {
    fs::path quelle = heim.pfad / "gross.bin";
    {
        std::ofstream aus(quelle, std::ios::binary);
        // A fixed seed gives the same bytes in each run, and random content makes a swapped or
        // repeated block show up in the comparison.
        std::mt19937_64 zufall(7);
        // 131072 words of 8 bytes make 1048576 bytes; written 200 times, that is 209715200.
        std::vector<uint64_t> block(1 << 17);  // 1 MiB
        for (int i = 0; i < 200; ++i) {
            for (auto& w : block) w = zufall();
            aus.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
        }
    }
    auto status = app::neuer_slot<std::string>();
    // The call runs on the test's own thread and returns when the upload is over, so the checks
    // need no waiting. The target folder "Gross" is not created beforehand.
    d::lade_hoch(u.api, u.ctx, u.toasts, status, "Gross", {quelle});
    // The empty text means that the upload has ended; a slot without a value would mean that
    // nothing was ever reported.
    EXPECT_EQ(app::kopie(status), std::optional<std::string>(""));
    EXPECT_TRUE(meldet("Hochgeladen: gross.bin"));
    fs::create_directories(heim.pfad / "Downloads");
    EXPECT_EQ(herunterladen::lade_in_downloads(u.api, "/api/dateien/laden?pfad=" + kodiere_url("Gross/gross.bin"), "gross.bin",
                                              u.toasts),
              std::nullopt);
    fs::path ziel = heim.pfad / "Downloads" / "gross.bin";
    // The sizes go first, because a cut-off transfer is easier to read from two numbers than from
    // a failed comparison of the contents.
    ASSERT_EQ(fs::file_size(ziel), fs::file_size(quelle));
    std::ifstream a(quelle, std::ios::binary), b(ziel, std::ios::binary);
    // The empty braces are end-of-stream iterators. Both files are read piece by piece, and a
    // difference in length counts as unequal.
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));
    EXPECT_TRUE(meldet("Gespeichert: "));
}

TEST_F(MitServer, SendenLegtDatiertenOrdnerUndSiebenTageLinkAn) {
    fs::path eins = heim.pfad / "eins.txt", zwei = heim.pfad / "zwei.jpg";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // upload reads it.
    std::ofstream(eins) << "EINS";
    std::ofstream(zwei) << "ZWEI";
    auto status = app::neuer_slot<std::string>();
    auto freigaben = std::make_shared<d::LadeSlotInhalt>();
    ImGuiContext* c = ImGui::CreateContext();
    // One point in time serves both the call and the expected folder name. With two readings the
    // test would fail whenever the minute changes between them.
    auto jetzt = std::chrono::system_clock::now();
    d::sende_per_link(u.api, u.ctx, u.toasts, status, freigaben, 7, {eins, zwei}, jetzt);
    std::string ordner = d::sende_ordner(jetzt);
    EXPECT_EQ(namen(ordner), (std::vector<std::string>{"eins.txt", "zwei.jpg"}));
    EXPECT_TRUE(meldet("Link kopiert, 7 Tage gültig"));
    // With no stage drawing frames, the test itself has to call wende_an before it reads the
    // clipboard.
    zwischenablage::wende_an(std::chrono::steady_clock::now());
    std::string link = zwischenablage::lies_system();
    // The context is destroyed before the next ASSERT, since a failing one leaves the test and
    // would let the context live on into the next.
    ImGui::DestroyContext(c);
    ASSERT_TRUE(link.starts_with(u.api.basis + "/t/")) << link;
    ASSERT_TRUE(std::holds_alternative<d::Daten>(freigaben->stand));
    const auto& liste = std::get<d::Daten>(freigaben->stand);
    // Two files give one link, because the dated folder is shared and not each file.
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0]["ordner"], true);
    // The public page, without a login.
    ApiKlient oeffentlich = ApiKlient::neu(u.api.basis, std::nullopt);
    fs::path geladen = heim.pfad / "geladen.txt";
    auto r = oeffentlich.lade_herunter(link.substr(u.api.basis.size()) + "?datei=zwei.jpg", geladen);
    // The text after << is built only when the check fails; on success r holds no ApiFehler, and
    // std::get would throw.
    ASSERT_TRUE(std::holds_alternative<uint64_t>(r)) << std::get<ApiFehler>(r).text();
    std::ifstream gelesen(geladen);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(gelesen), {}), "ZWEI");
}

// Names the server sends land in Downloads under free, harmless names; nothing is overwritten.
TEST_F(MitServer, DownloadNamenBleibenInDownloads) {
    fs::create_directories(drive());
    std::ofstream(drive() / "x.txt") << "x";
    fs::create_directories(heim.pfad / "Downloads");
    std::ofstream(heim.pfad / "Downloads" / "x.txt") << "alt";
    // One stored file is fetched under four names: two with steps up the tree, a device name
    // reserved on Windows and one that ends in a point.
    for (const char* name : {"..\\..\\x.txt", "CON", "a.", "../x.txt"})
        EXPECT_EQ(herunterladen::lade_in_downloads(u.api, "/api/dateien/laden?pfad=x.txt", name, u.toasts), std::nullopt) << name;
    std::vector<std::string> da;
    for (const auto& e : fs::directory_iterator(heim.pfad / "Downloads")) da.push_back(e.path().filename().string());
    std::sort(da.begin(), da.end());
    // The old "x.txt" and four downloads. A name that left the folder or replaced another file
    // would bring the count below five.
    EXPECT_EQ(da.size(), 5u);
    for (const auto& n : da) EXPECT_TRUE(n != "CON" && !n.ends_with(".") && n.find('\\') == std::string::npos) << n;
    std::ifstream alt(heim.pfad / "Downloads" / "x.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(alt), {}), "alt");
    // Two levels above Downloads is where "..\..\x.txt" would end up if it were followed as a
    // path.
    EXPECT_FALSE(fs::exists(heim.pfad.parent_path() / "x.txt"));
}

TEST_F(MitServer, OrdnerListeUndFehler) {
    fs::create_directories(drive() / "Fotos");
    std::ofstream(drive() / "Fotos" / "a.jpg") << "a";
    auto slot = std::make_shared<d::ListenInhalt>();
    // The slot has to be told about the folder first: lade_ordner hands in its answer with this
    // number, and an answer with another one is refused.
    uint64_t nr = d::beginne_laden(*slot, "Fotos");
    EXPECT_EQ(d::lade_ordner(u.api, slot, "Fotos", nr), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<d::Daten>(*slot->stand));
    EXPECT_EQ(std::get<d::Daten>(*slot->stand).at(0)["name"], "a.jpg");
    nr = d::beginne_laden(*slot, "Fehlt");
    auto f = d::lade_ordner(u.api, slot, "Fehlt", nr);
    // A missing folder comes back as an error that names it, not as an empty listing.
    ASSERT_TRUE(f);
    EXPECT_NE(f->text().find("Fehlt"), std::string::npos);
}

TEST_F(MitServer, AnmeldedatenSpeichernPasswortLoeschen) {
    auto liste = app::neuer_slot<AnmeldeListe>();
    // Before the unlock the same call fails with its own kind of error, so a page can tell a
    // locked vault from a broken connection.
    auto f = seiten::anmeldedaten::lade_liste(u.api, liste);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->art, ApiFehler::Art::Gesperrt);
    auto e = u.api.sende_json("/api/entsperren", json{{"passwort", u.zugang.passwort}, {"code", u.zugang.naechster_code()}});
    ASSERT_TRUE(std::holds_alternative<json>(e)) << std::get<ApiFehler>(e).text();
    // An empty id asks for a new entry; the server gives it an id, which is read from the list
    // further down.
    ASSERT_TRUE(std::holds_alternative<json>(u.api.sende_json(
        "/api/anmeldedaten/speichern",
        json{{"id", ""}, {"dienst", "Bank"}, {"url", ""}, {"benutzer", "ich"}, {"passwort", "pw-9"}, {"notiz", ""}})));
    EXPECT_EQ(seiten::anmeldedaten::lade_liste(u.api, liste), std::nullopt);
    // Turns a slot that was never filled into a null pointer, so that the next line can check both
    // cases at once.
    auto l = app::kopie(liste).value_or(nullptr);
    ASSERT_TRUE(l && l->size() == 1);
    // The list says only that there is a password. The password itself has to be asked for by id.
    EXPECT_EQ((*l)[0]["hatPasswort"], true);
    EXPECT_FALSE((*l)[0].contains("passwort"));
    std::string id = (*l)[0]["id"];
    auto pw = u.api.sende_json("/api/anmeldedaten/passwort", json{{"id", id}});
    EXPECT_EQ(std::get<json>(pw)["passwort"], "pw-9");
    // The answer is not looked at, because the empty list after the reload shows whether the
    // delete worked.
    u.api.sende_json("/api/anmeldedaten/loeschen", json{{"id", id}});
    EXPECT_EQ(seiten::anmeldedaten::lade_liste(u.api, liste), std::nullopt);
    EXPECT_TRUE((*app::kopie(liste))->empty());
}

// The page as a user drives it: a new folder, into it and back, a link, a rename and a delete,
// each followed by the reload that shows it.
TEST_F(MitServer, SeiteLegtAnTeiltBenenntUmUndLoescht) {
    Buehne b;
    DateienZustand z;
    ASSERT_NO_FATAL_FAILURE(zeige_dateien(b, z));
    EXPECT_TRUE(b.zeigt("Links")) << "no active links yet";

    ASSERT_TRUE(b.klicke("Neuer Ordner"));
    // No click on the field comes first: the dialog has to take the keyboard when it opens. The
    // blanks typed around the name must not reach the disk.
    b.tippe("  Projekte ");
    ASSERT_TRUE(b.klicke("Anlegen"));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("▸ Projekte"); })) << Kopflos::text();
    EXPECT_TRUE(fs::is_directory(drive() / "Projekte"));
    // The input is emptied after success, so the next new folder does not start with the old name.
    EXPECT_EQ(z.neuer_ordner, "");

    ASSERT_TRUE(b.klicke("▸ Projekte"));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Dieser Ordner ist leer."); })) << Kopflos::text();
    EXPECT_EQ(z.ordner, "Projekte");
    ASSERT_TRUE(b.klicke("← eine Ebene hoch"));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Bericht.pdf"); }));

    // Row order: Projekte (folder) first, then Bericht.pdf; its "Teilen" is the second one.
    ASSERT_TRUE(b.klicke("Teilen", 2));
    ASSERT_TRUE(b.warte_bis([&] { return b.meldet("Link kopiert, 7 Tage gültig"); }));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Links (1)"); })) << Kopflos::text();

    // Positions count from 0: the folder Projekte is row 0, Bericht.pdf is row 1.
    ASSERT_TRUE(b.klicke("Umbenennen", 1));
    ASSERT_TRUE(z.umbenennen);
    // The second half of the pair is the name being edited. It is set directly here, as typing
    // into the field has its own test.
    z.umbenennen->second = "Bericht 2025.pdf";
    ASSERT_TRUE(b.klicke("OK"));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Bericht 2025.pdf"); })) << Kopflos::text();
    EXPECT_TRUE(fs::exists(drive() / "Bericht 2025.pdf"));

    ASSERT_TRUE(b.klicke("Löschen", 1));  // 0 is the hint line above the table
    // A folder is deleted only after a second click, on a button that says its contents go too.
    ASSERT_TRUE(b.klicke("Ordner samt Inhalt löschen"));
    ASSERT_TRUE(b.warte_bis([&] { return !b.zeigt("▸ Projekte"); })) << Kopflos::text();
    EXPECT_FALSE(fs::exists(drive() / "Projekte"));
}

// A name with a backslash is a plain name where only "/" separates paths: such a file can be
// downloaded, renamed and deleted like any other.
TEST_F(MitServer, NamenMitRueckstrichLassenSichLadenUmbenennenUndLoeschen) {
    fs::create_directories(drive() / "Alt\\Neu");
    std::ofstream(drive() / "Alt\\Neu" / "c\\d.txt") << "cd";
    std::ofstream(drive() / "a\\b.txt") << "ab";
    fs::create_directories(heim.pfad / "Downloads");
    for (const char* pfad : {"a\\b.txt", "Alt\\Neu/c\\d.txt"}) {
        // Both helpers split at "/" alone: "Alt\Neu/c\d.txt" gives the folder "Alt\Neu" and the
        // name "c\d.txt".
        std::string ordner = d::eine_ebene_hoch(pfad), name = d::segmente(pfad).back();
        auto namen_dort = namen(ordner);
        EXPECT_NE(std::find(namen_dort.begin(), namen_dort.end(), name), namen_dort.end()) << pfad;
        EXPECT_EQ(herunterladen::lade_in_downloads(u.api, "/api/dateien/laden?pfad=" + kodiere_url(pfad), name, u.toasts), std::nullopt)
            << pfad;
        auto um = d::umbenennen_body(ordner, name, "neu.txt");
        ASSERT_TRUE(um);
        auto r = u.api.sende_json("/api/dateien/umbenennen", *um);
        ASSERT_TRUE(std::holds_alternative<json>(r)) << pfad << ": " << std::get<ApiFehler>(r).text();
        EXPECT_TRUE(fs::exists(drive() / d::voller_pfad(ordner, "neu.txt")));
        // Renaming back must fail: an existing name with a backslash is accepted as the source,
        // but not as a new name.
        auto zurueck = u.api.sende_json("/api/dateien/umbenennen", json{{"von", d::voller_pfad(ordner, "neu.txt")}, {"nach", pfad}});
        EXPECT_TRUE(std::holds_alternative<ApiFehler>(zurueck)) << "a new name stays one safe part";
        auto weg = u.api.sende_json("/api/dateien/loeschen", json{{"pfad", d::voller_pfad(ordner, "neu.txt")}, {"ordner", false}});
        ASSERT_TRUE(std::holds_alternative<json>(weg)) << std::get<ApiFehler>(weg).text();
    }
    // The folder is removed under its name with the backslash. If that were split into two levels,
    // "Alt\Neu" would not be found.
    auto weg = u.api.sende_json("/api/dateien/loeschen", json{{"pfad", "Alt\\Neu"}, {"ordner", true}});
    ASSERT_TRUE(std::holds_alternative<json>(weg)) << std::get<ApiFehler>(weg).text();
    // Nothing may remain, neither the renamed files nor a stray folder "Alt" made by a wrong
    // split.
    EXPECT_TRUE(fs::is_empty(drive()));
    // On the way into Downloads the backslash becomes an underscore, so "a\b.txt" is stored as
    // "a_b.txt".
    std::ifstream geladen(heim.pfad / "Downloads" / "a_b.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(geladen), {}), "ab");
}

// The rename field opens with the keyboard: what is typed next lands in the name.
TEST_F(MitServer, UmbenennenFeldNimmtDieTastatur) {
    Buehne b;
    DateienZustand z;
    ASSERT_NO_FATAL_FAILURE(zeige_dateien(b, z));
    ASSERT_TRUE(b.klicke("Umbenennen"));
    ASSERT_TRUE(z.umbenennen);
    // The field asks for the keyboard in the frame it appears and has it a frame later.
    ASSERT_TRUE(b.warte_bis([] { return ImGui::GetActiveID() != 0; }));
    b.tippe("x");
    // It does not matter whether the "x" replaces a selected name or is added to it; what counts
    // is that the key press reached the field.
    EXPECT_NE(z.umbenennen->second, "Bericht.pdf");
    EXPECT_NE(z.umbenennen->second.find('x'), std::string::npos) << z.umbenennen->second;
}

// While a save runs, the form's fields take nothing: it would be lost when the form closes on the
// server's confirmation.
TEST_F(MitServer, FormularfelderNehmenWaehrendDesSpeichernsNichtsAn) {
    Buehne b;
    ASSERT_NO_FATAL_FAILURE(entsperre_und_lade(b));
    AnmeldedatenZustand anmelde;
    ZwischenablageZustand ablage;
    // Tab 1 is the Ablage, tab 0 the history.
    ablage.reiter = 1;
    struct Fall {
        const char* name;
        std::function<void(SeitenKontext&)> seite;
        const char* oeffnen;
        const char* feldname;
        // The Sendung comes back as a copy, but its stand is a pointer shared with the form, so
        // beginne() and store() on the copy act on the form itself. It may be called only while
        // the form is open.
        std::function<seiten::Sendung()> sendung;
        std::function<std::string()> wert;
    };
    const Fall faelle[] = {
        {"Anmeldedaten", [&](SeitenKontext& k) { seiten::anmeldedaten::zeige(k, anmelde); }, "+ Neuer Eintrag", "Dienst (Pflichtfeld)",
         [&] { return anmelde.formular->sendung; }, [&] { return anmelde.formular ? anmelde.formular->dienst : "(zu)"; }},
        {"Ablage", [&](SeitenKontext& k) { seiten::zwischenablage::zeige(k, ablage); }, "+ Neu", "Titel (leer = erste Zeile)",
         [&] { return ablage.editor->sendung; }, [&] { return ablage.editor ? ablage.editor->titel : "(zu)"; }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        b.seite = f.seite;
        ASSERT_TRUE(b.warte_bis([&] { return b.zeigt(f.oeffnen); })) << Kopflos::text();
        ASSERT_TRUE(b.klicke(f.oeffnen));
        // The label is found by its text, and the offset moves the click down from it into the
        // input field.
        ASSERT_TRUE(b.klicke(f.feldname, 0, ImVec2(8, 26)));
        b.tippe("ab");
        ASSERT_EQ(f.wert(), "ab");
        // Marks a save as running without sending anything, so the state holds until the test ends
        // it and does not depend on how fast a server answers.
        f.sendung().beginne();
        ASSERT_TRUE(b.klicke(f.feldname, 0, ImVec2(8, 26)));
        b.tippe("cd");
        EXPECT_EQ(f.wert(), "ab");
        // Ends the pretended save, so that the form is cancelled from its resting state.
        f.sendung().stand->store(seiten::SendeStand::Ruht);
        ASSERT_TRUE(b.klicke("Abbrechen"));
    }
}

// A failed save keeps the dialog open with everything typed; the server's yes closes it.
TEST_F(MitServer, FormulareBleibenOffenBisDerServerSpeichert) {
    Buehne b;
    ASSERT_NO_FATAL_FAILURE(entsperre_und_lade(b));
    AnmeldedatenZustand anmelde;
    ZwischenablageZustand ablage;
    ablage.reiter = 1;
    // A case brings its page and four functions: fuelle opens and fills the form, offen and
    // behalten watch it, and gespeichert looks for the result in the reloaded data.
    struct Fall {
        const char* name;
        std::function<void(SeitenKontext&)> seite;
        std::function<void()> fuelle;
        std::function<bool()> offen;
        std::function<bool()> behalten;
        std::function<bool()> gespeichert;
    };
    const Fall faelle[] = {
        {"Anmeldedaten", [&](SeitenKontext& k) { seiten::anmeldedaten::zeige(k, anmelde); },
         [&] {
             // A failing ASSERT in here leaves only the lambda, not the test; the loop goes on
             // with its next step.
             ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("+ Neuer Eintrag"); })) << Kopflos::text();
             ASSERT_TRUE(b.klicke("+ Neuer Eintrag"));
             ASSERT_TRUE(anmelde.formular);
             anmelde.formular->dienst = "Bank";
             anmelde.formular->passwort = "pw-3";
             anmelde.formular->notiz = "Getippt";
         },
         [&] { return anmelde.formular.has_value(); },
         [&] { return anmelde.formular && anmelde.formular->dienst == "Bank" && anmelde.formular->passwort == "pw-3" &&
                      anmelde.formular->notiz == "Getippt"; },
         [&] {
             // The slot may still be empty, or hold a null pointer, so both are ruled out before
             // the list is read.
             auto l = app::kopie(anmelde.liste).value_or(nullptr);
             return l && l->size() == 1 && (*l)[0]["dienst"] == "Bank";
         }},
        {"Ablage", [&](SeitenKontext& k) { seiten::zwischenablage::zeige(k, ablage); },
         [&] {
             ASSERT_TRUE(b.klicke("+ Neu"));
             ASSERT_TRUE(ablage.editor);
             ablage.editor->titel = "Befehl";
             ablage.editor->inhalt = "echo hallo";
         },
         [&] { return ablage.editor.has_value(); },
         [&] { return ablage.editor && ablage.editor->titel == "Befehl" && ablage.editor->inhalt == "echo hallo"; },
         [&] {
             // The store is read through b.lies, which hands it to the function, and only the
             // result comes out.
             return b.lies([](Datenbestand& d) { return d.ablage.eintraege.size() == 1 && d.ablage.eintraege[0].inhalt == "echo hallo"; });
         }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        b.seite = f.seite;
        f.fuelle();
        // With the server stopped, the save fails because nothing answers, and not because the
        // input is wrong.
        u.server.stoppe();
        ASSERT_TRUE(b.klicke("Speichern"));
        ASSERT_TRUE(warte_auf_fehler(b));
        // A few more frames after the error, so that a form closing late would still be noticed.
        for (int i = 0; i < 5; ++i) b.bild();
        EXPECT_TRUE(f.offen());
        EXPECT_TRUE(f.behalten());
        // The client is used again unchanged, so the server has to come back at the same address.
        ASSERT_TRUE(u.server.starte()) << u.server.fehler;
        // A restarted server starts with its vault locked.
        auto e = u.api.sende_json("/api/entsperren", json{{"passwort", u.zugang.passwort}, {"code", u.zugang.naechster_code()}});
        ASSERT_TRUE(std::holds_alternative<json>(e)) << std::get<ApiFehler>(e).text();
        {
            // The toast of the failed save has to go: warte_auf_fehler takes any error in the
            // list, and the next case would be satisfied by this one before its own save had
            // failed.
            std::lock_guard l(b.toasts->sperre);
            b.toasts->liste.clear();
        }
        // The second save is sent from the same form without typing anything again.
        ASSERT_TRUE(b.klicke("Speichern"));
        ASSERT_TRUE(b.warte_bis([&] { return !f.offen(); })) << Kopflos::text();
        // There is no waiting here: when the form closes, the reloaded data must already hold the
        // new entry.
        EXPECT_TRUE(f.gespeichert());
    }
}

// "In die Ablage": the history entry goes only once "ablage.neu" has succeeded.
TEST_F(MitServer, InDieAblageLoeschtDenVerlaufErstNachDemSpeichern) {
    // The file is changed only while the server is stopped, so the two never write it at the same
    // time, and the start then loads the new entries.
    u.server.stoppe();
    fs::path datei = u.server.daten.pfad / "store.json";
    json store = json::parse(std::ifstream(datei));
    // "z1" is the newer by one hour and so stands at the top of the history; button 0 belongs to
    // it.
    store["abschnitte"]["zwischenablage"]["eintraege"] = json::array({
        {{"id", "z1"}, {"art", "link"}, {"inhalt", "https://example.org/a"}, {"erstellt", "2025-01-01T10:00:00Z"},
         {"zuletzt", "2025-01-01T10:00:00Z"}, {"anzahl", 1}, {"gepinnt", false}},
        {{"id", "z2"}, {"art", "text"}, {"inhalt", "echo hallo"}, {"erstellt", "2025-01-01T09:00:00Z"},
         {"zuletzt", "2025-01-01T09:00:00Z"}, {"anzahl", 1}, {"gepinnt", false}}});
    // The stream is closed at the end of the statement, before the server starts and reads the
    // file.
    std::ofstream(datei) << store.dump();
    ASSERT_TRUE(u.server.starte()) << u.server.fehler;
    ASSERT_EQ(app::lade_alles(u.api, u.bestand), std::nullopt);

    Buehne b;
    b.api = u.api;
    b.bestand = u.bestand;
    ZwischenablageZustand z;
    b.seite = [&](SeitenKontext& k) { seiten::zwischenablage::zeige(k, z); };
    auto verlauf_ids = [&] {
        return b.lies([](Datenbestand& d) {
            std::vector<std::string> ids;
            for (const auto& e : d.zwischenablage) ids.push_back(e.id);
            return ids;
        });
    };
    // The click stores nothing yet: it fills the editor from the entry and switches to the Ablage
    // tab.
    ASSERT_TRUE(b.klicke("In die Ablage", 0));
    ASSERT_TRUE(z.editor);
    EXPECT_EQ(z.editor->art, "link");
    EXPECT_EQ(z.reiter, 1);
    // A kind the server refuses: nothing is stored, so the history keeps its entry.
    z.editor->art = "falsch";
    ASSERT_TRUE(b.klicke("Speichern"));
    ASSERT_TRUE(warte_auf_fehler(b));
    // Ten further frames give a wrongly sent delete, or a late success message, time to show.
    for (int i = 0; i < 10; ++i) b.bild();
    EXPECT_EQ(verlauf_ids(), (std::vector<std::string>{"z1", "z2"}));
    EXPECT_FALSE(b.meldet("In der Ablage gespeichert"));
    // The refused editor stays open with what it holds, until it is closed.
    ASSERT_TRUE(z.editor);
    EXPECT_EQ(z.editor->art, "falsch");
    ASSERT_TRUE(b.klicke("Abbrechen"));
    ASSERT_FALSE(z.editor);

    // The button is on the history tab, so the page has to go back there. The new editor takes its
    // kind from the entry again, not the refused one.
    z.reiter = 0;
    ASSERT_TRUE(b.klicke("In die Ablage", 0));
    ASSERT_TRUE(b.klicke("Speichern"));
    // The removal is the last step of the chain, so waiting for it covers the save as well. "z2"
    // was not moved and has to stay.
    ASSERT_TRUE(b.warte_bis([&] { return verlauf_ids() == std::vector<std::string>{"z2"}; }));
    EXPECT_TRUE(b.meldet("In der Ablage gespeichert"));
    auto ablage = b.lies([](Datenbestand& d) { return d.ablage.eintraege; });
    ASSERT_EQ(ablage.size(), 1u);
    EXPECT_EQ(ablage[0].inhalt, "https://example.org/a");
    EXPECT_EQ(ablage[0].art, "link");
}

// The page behind an open vault: a revealed password, and a copied one that carries the secret mark.
TEST_F(MitServer, AnmeldedatenSeiteZeigtUndKopiertDasPasswort) {
    auto e = u.api.sende_json("/api/entsperren", json{{"passwort", u.zugang.passwort}, {"code", u.zugang.naechster_code()}});
    ASSERT_TRUE(std::holds_alternative<json>(e)) << std::get<ApiFehler>(e).text();
    // The answer is not checked here; if the save failed, the wait for "Bank" below would run out.
    u.api.sende_json("/api/anmeldedaten/speichern",
                     json{{"id", ""}, {"dienst", "Bank"}, {"url", "https://bank.example"}, {"benutzer", "ich"}, {"passwort", "pw-7"}, {"notiz", ""}});
    Buehne b;
    b.api = u.api;
    AnmeldedatenZustand z;
    b.seite = [&](SeitenKontext& k) { seiten::anmeldedaten::zeige(k, z); };
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Bank"); })) << Kopflos::text();
    EXPECT_TRUE(b.zeigt("Anmeldedaten (1/1)"));
    EXPECT_FALSE(b.zeigt("pw-7"));
    ASSERT_TRUE(b.klicke("Anzeigen"));
    // The password is not part of the list and has to come from the server first, so it appears
    // some frames after the click.
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("pw-7"); })) << Kopflos::text();
    ASSERT_TRUE(b.klicke("Verbergen"));
    // One more frame, so that the text being searched was drawn after the click.
    b.bild();
    EXPECT_FALSE(b.zeigt("pw-7")) << Kopflos::text();

    // The counter runs on through the whole process, so only its difference means anything.
    uint64_t markiert = zwischenablage::geheim_markiert();
    ASSERT_TRUE(b.klicke("Kopieren", 1));  // 0 copies the user name
    ASSERT_TRUE(b.warte_bis([&] {
        // The copied password arrives from the server at some later time, so each round applies
        // what is pending before it looks at the clipboard.
        zwischenablage::wende_an(std::chrono::steady_clock::now());
        return zwischenablage::lies_system() == "pw-7";
    }));
    EXPECT_EQ(zwischenablage::geheim_markiert(), markiert + 1);
    // Wipes the password right away, without the thirty seconds, so that it is not left for a
    // later test.
    zwischenablage::vergiss_geheimes();
    EXPECT_EQ(zwischenablage::lies_system(), "");
}

}
