// The Dateien, Anmeldedaten and Zwischenablage pages: their rules as tables, the clipboard's
// secret wipe with an injected clock, and the transfers, links and credentials against the
// built-in server.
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

// ---------------------------------------------------------------- drive rules

TEST(DateienRegeln, PfadeUndNavigation) {
    EXPECT_EQ(d::voller_pfad("", "a.txt"), "a.txt");
    EXPECT_EQ(d::voller_pfad("Projekte", "Neu"), "Projekte/Neu");
    EXPECT_EQ(d::eine_ebene_hoch("Fotos/2024/Urlaub"), "Fotos/2024");
    EXPECT_EQ(d::eine_ebene_hoch("Fotos"), "");
    EXPECT_EQ(d::segmente(""), std::vector<std::string>{});
    auto teile = d::segmente("Fotos/2024/Urlaub");
    ASSERT_EQ(teile.size(), 3u);
    EXPECT_EQ(d::bis_segment(teile, 0), "Fotos");
    EXPECT_EQ(d::bis_segment(teile, 2), "Fotos/2024/Urlaub");
}

TEST(DateienRegeln, AnlegenUndUmbenennen) {
    EXPECT_EQ(d::neuer_ordner_body("", "   "), std::nullopt);
    EXPECT_EQ(d::neuer_ordner_body("Projekte", " Neu "), (json{{"pfad", "Projekte/Neu"}}));
    EXPECT_EQ(d::neuer_ordner_body("", "Neu"), (json{{"pfad", "Neu"}}));
    EXPECT_EQ(d::umbenennen_body("", "a.txt", "a.txt"), std::nullopt);
    EXPECT_EQ(d::umbenennen_body("", "a.txt", "  "), std::nullopt);
    EXPECT_EQ(d::umbenennen_body("", "a.txt", "b.txt"), (json{{"von", "a.txt"}, {"nach", "b.txt"}}));
    // A trailing blank is a change as typed; the trimmed name makes "nach" equal "von".
    EXPECT_EQ(d::umbenennen_body("X", "a.txt", "a.txt "), (json{{"von", "X/a.txt"}, {"nach", "X/a.txt"}}));
}

TEST(DateienRegeln, SucheGroesseUndLinks) {
    json bericht{{"name", "Bericht.pdf"}, {"groesse", 1536}};
    EXPECT_TRUE(d::passt_suche("", bericht));
    EXPECT_TRUE(d::passt_suche("ber", bericht));
    EXPECT_FALSE(d::passt_suche(" ber", bericht));
    EXPECT_EQ(d::groesse(bericht), 1536.0);
    EXPECT_EQ(d::groesse(json{{"groesse", "12"}}), std::nullopt);
    EXPECT_FALSE(d::ist_ordner(json{{"ordner", "true"}}));
    EXPECT_EQ(d::formatiere_groesse(1048575.0), "1.024 KB");
    EXPECT_EQ(d::formatiere_groesse(std::nullopt), "–");

    EXPECT_EQ(d::gezeigte_tage(0), 7u);
    EXPECT_EQ(d::link_meldung(7), "Link kopiert, 7 Tage gültig");
    EXPECT_EQ(d::link_meldung(1), "Link kopiert, 1 Tag gültig");
    d::Daten links{json{{"abgelaufen", true}}, json{{"abgelaufen", false}}, json(3), json::object()};
    EXPECT_EQ(d::aktive_links(links), 3u);
    EXPECT_EQ(d::abrufe(json{{"downloads", 4}}), 4u);
    EXPECT_EQ(d::abrufe(json{{"downloads", -1}}), 0u);
    EXPECT_EQ(d::abrufe(json::object()), 0u);
    EXPECT_EQ(d::link_von("http://h", json{{"token", "abc"}}), "http://h/t/abc");
    EXPECT_EQ(d::link_von("http://h", json::object()), std::nullopt);
}

TEST(DateienRegeln, SendeOrdnerInOrtszeit) {
    Umgebung tz("TZ", "UTC0");
    tzset();
    // 2025-03-07 09:15:42 UTC
    auto t = std::chrono::system_clock::from_time_t(1741338942);
    EXPECT_EQ(d::sende_ordner(t), "Geteilt/Freigabe 2025-03-07 0915");
}

// A slow listing of another folder, or an older one of the same folder, never replaces the newer.
TEST(DateienRegeln, VeralteteListeFaelltWeg) {
    d::ListenInhalt slot;
    uint64_t fotos = d::beginne_laden(slot, "Fotos");
    uint64_t wurzel = d::beginne_laden(slot, "");
    EXPECT_FALSE(d::nimm_ergebnis(slot, "Fotos", fotos, d::Daten{json{{"name", "x.jpg"}}}));
    EXPECT_TRUE(std::holds_alternative<d::Laedt>(slot.stand));
    uint64_t nachlauf = d::naechste_nummer(slot);
    EXPECT_TRUE(d::nimm_ergebnis(slot, "", nachlauf, d::Daten{json{{"name", "neu"}}}));
    EXPECT_FALSE(d::nimm_ergebnis(slot, "", wurzel, d::Daten{json{{"name", "alt"}}}));
    ASSERT_TRUE(std::holds_alternative<d::Daten>(slot.stand));
    EXPECT_EQ(std::get<d::Daten>(slot.stand)[0]["name"], "neu");
}

// ---------------------------------------------------------------- clipboard

struct MitImGui : ::testing::Test {
    ImGuiContext* c = ImGui::CreateContext();
    ~MitImGui() override { ImGui::DestroyContext(c); }
};

TEST_F(MitImGui, GeheimesWirdNachDreissigSekundenGewischt) {
    using namespace std::chrono_literals;
    auto t0 = std::chrono::steady_clock::time_point(100s);
    uint64_t vorher = zwischenablage::geheim_markiert();
    zwischenablage::setze("pw-1", true);
    EXPECT_NEAR(zwischenablage::wende_an(t0), 30.0, 1e-6);
    EXPECT_EQ(zwischenablage::lies_system(), "pw-1");
    EXPECT_EQ(zwischenablage::geheim_markiert(), vorher + 1);
    zwischenablage::wende_an(t0 + 29s);
    EXPECT_EQ(zwischenablage::lies_system(), "pw-1");
    EXPECT_LT(zwischenablage::wende_an(t0 + 30s), 0);
    EXPECT_EQ(zwischenablage::lies_system(), "");

    // What the user copied since stays; a plain copy carries no mark.
    zwischenablage::setze("pw-2", true);
    zwischenablage::wende_an(t0);
    zwischenablage::schreibe_system("eigener Text", false);
    zwischenablage::wende_an(t0 + 31s);
    EXPECT_EQ(zwischenablage::lies_system(), "eigener Text");
    zwischenablage::setze("link");
    zwischenablage::wende_an(t0);
    EXPECT_EQ(zwischenablage::geheim_markiert(), vorher + 2);

    // A logout wipes the secret at once.
    zwischenablage::setze("pw-3", true);
    zwischenablage::wende_an(t0);
    zwischenablage::vergiss_geheimes();
    EXPECT_EQ(zwischenablage::lies_system(), "");
}

// ---------------------------------------------------------------- credentials rules

TEST(AnmeldedatenRegeln, SucheOrdnungUndFormular) {
    std::vector<json> liste{{{"id", "1"}, {"dienst", "b"}}, {{"id", "2"}, {"dienst", "A"}, {"notiz", "Mein Konto"}},
                            {{"id", "3"}, {"dienst", "a"}, {"url", "https://konto.example"}}};
    auto alle = seiten::anmeldedaten::gefiltert(liste, "");
    ASSERT_EQ(alle.size(), 3u);
    EXPECT_EQ(alle[0]["id"], "2");
    EXPECT_EQ(alle[1]["id"], "3");
    EXPECT_EQ(alle[2]["id"], "1");
    EXPECT_EQ(seiten::anmeldedaten::gefiltert(liste, "KONTO").size(), 2u);
    EXPECT_TRUE(seiten::anmeldedaten::gefiltert(liste, "zzz").empty());

    EXPECT_FALSE(seiten::anmeldedaten::hat_passwort(json{{"hatPasswort", "true"}}));
    EXPECT_TRUE(seiten::anmeldedaten::hat_passwort(json{{"hatPasswort", true}}));

    AnmeldeFormular f;
    f.dienst = "   ";
    EXPECT_EQ(seiten::anmeldedaten::speichern_body(f), std::nullopt);
    f = AnmeldeFormular{"an-1", " Bank ", "u", "b", "", "n"};
    EXPECT_EQ(seiten::anmeldedaten::speichern_body(f),
              (json{{"id", "an-1"}, {"dienst", " Bank "}, {"url", "u"}, {"benutzer", "b"}, {"passwort", ""}, {"notiz", "n"}}));
}

TEST(AnmeldedatenRegeln, GezeigtFuenfzehnSekundenUndNeuerVersuch) {
    using namespace std::chrono_literals;
    AnmeldedatenZustand z;
    auto t0 = AnmeldedatenZustand::Uhr::time_point(1000s);
    seiten::anmeldedaten::aktualisiere_gezeigt(z, {{"a", "geheim"}}, t0);
    seiten::anmeldedaten::aktualisiere_gezeigt(z, {}, t0 + 14s);
    EXPECT_EQ(z.gezeigt.count("a"), 1u);
    seiten::anmeldedaten::aktualisiere_gezeigt(z, {{"b", "x"}}, t0 + 15s);
    EXPECT_EQ(z.gezeigt.count("a"), 0u);
    EXPECT_EQ(z.gezeigt.count("b"), 1u);

    EXPECT_TRUE(seiten::anmeldedaten::laden_faellig(z, t0));
    z.geladen = true;
    EXPECT_FALSE(seiten::anmeldedaten::laden_faellig(z, t0));
    z.naechster_versuch = t0 + 15s;
    EXPECT_FALSE(seiten::anmeldedaten::laden_faellig(z, t0 + 14s));
    EXPECT_TRUE(seiten::anmeldedaten::laden_faellig(z, t0 + 15s));
}

// ---------------------------------------------------------------- clipboard page rules

namespace za = seiten::zwischenablage;

TEST(ZwischenablageRegeln, KuerzenDatenUndEinstellungen) {
    EXPECT_EQ(za::gekuerzt("1\n2\n3\n4\n5\n6\n7", false), "1\n2\n3\n4\n5\n6\n7");
    EXPECT_EQ(za::gekuerzt("1\n2\n3\n4\n5\n6\n7\n8", false), "1\n2\n3\n4\n5\n6\n7");
    EXPECT_EQ(za::zeilen("1\n2\n3\n4\n5\n6\n7\n"), 8u);
    EXPECT_EQ(za::gekuerzt("1\n2\n3\n4\n5\n6\n7\n8", true), "1\n2\n3\n4\n5\n6\n7\n8");

    AblageFormular f{"", "", "snippet", "", "a, b", "", "echo", ""};
    EXPECT_EQ(za::ablage_daten(f), (json{{"titel", ""}, {"inhalt", "echo"}, {"art", "snippet"}, {"ordner", nullptr},
                                         {"tags", "a, b"}, {"sprache", nullptr}}));
    f.id = "ab-1";
    f.ordner = "Shell";
    EXPECT_EQ(za::ablage_daten(f)["ordner"], "Shell");
    EXPECT_EQ(za::ablage_daten(f)["id"], "ab-1");

    EXPECT_EQ(za::ohne_exe("Code.exe"), "Code");
    EXPECT_EQ(za::ohne_exe("a.exe.txt"), "a.exe.txt");
    EXPECT_TRUE(za::waechter_aktiv(json::object()));
    EXPECT_EQ(za::waechter_max(json{{"zwischenablage", {{"max", "12"}}}}), 1000);
    EXPECT_FALSE(za::waechter_aktiv(json{{"zwischenablage", {{"aktiv", false}}}}));
    EXPECT_EQ(za::waechter_max(json{{"zwischenablage", {{"max", 50}}}}), 50);
    EXPECT_EQ(za::pause_patch(json{{"zwischenablage", {{"aktiv", true}, {"max", 50}, {"ausgeschlosseneApps", {"KeePass.exe"}}}}}),
              (json{{"zwischenablage", {{"aktiv", false}, {"max", 50}, {"ausgeschlosseneApps", {"KeePass.exe"}}}}}));
    EXPECT_EQ(za::pause_patch(json::object()), (json{{"zwischenablage", {{"aktiv", false}}}}));
}

TEST(ZwischenablageRegeln, VerlaufFilterUndOrdnung) {
    auto eintrag = [](std::string id, std::string art, std::string zuletzt, bool gepinnt, std::string app = "") {
        ZwischenEintrag e;
        e.id = std::move(id);
        e.art = std::move(art);
        e.inhalt = "Inhalt " + e.id;
        e.zuletzt = std::move(zuletzt);
        e.gepinnt = gepinnt;
        if (!app.empty()) e.app = app;
        return e;
    };
    std::vector<ZwischenEintrag> v{eintrag("t1", "text", "2025-01-01", false, "Code.exe"), eintrag("b1", "bild", "2025-01-03", true),
                                   eintrag("l1", "link", "2025-01-02", false), eintrag("x1", "datei", "2025-01-04", false)};
    auto ids = [](const std::vector<const ZwischenEintrag*>& l) {
        std::vector<std::string> aus;
        for (auto* e : l) aus.push_back(e->id);
        return aus;
    };
    EXPECT_EQ(ids(za::verlauf_ordnung(v, "", "")), (std::vector<std::string>{"b1", "x1", "l1", "t1"}));
    EXPECT_EQ(ids(za::verlauf_ordnung(v, "gepinnt", "")), (std::vector<std::string>{"b1"}));
    EXPECT_EQ(ids(za::verlauf_ordnung(v, "text", "")), (std::vector<std::string>{"t1"}));
    EXPECT_EQ(ids(za::verlauf_ordnung(v, "", "code")), (std::vector<std::string>{"t1"}));
    EXPECT_EQ(ids(za::verlauf_ordnung(v, "", "2025")), (std::vector<std::string>{}));

    auto f = za::aus_verlauf(v[2], std::string("Links"));
    EXPECT_EQ(f.art, "link");
    EXPECT_EQ(f.ordner, "Links");
    EXPECT_EQ(f.aus_verlauf, "l1");
    EXPECT_EQ(za::aus_verlauf(v[0], std::nullopt).art, "snippet");
}

// ---------------------------------------------------------------- against the built-in server

struct MitServer : ::testing::Test {
    seiten_fixture::Umgebung u{false, false};
    TempOrdner heim;
    Umgebung profil{"USERPROFILE", heim.pfad.string()};
    fs::path drive() { return u.server.daten.pfad / "drive"; }
    void SetUp() override {
        sprache::setze(Sprache::De);
        ASSERT_TRUE(u.fehler.empty()) << u.fehler;
    }
    std::vector<std::string> namen(const std::string& ordner) {
        auto r = u.api.hol_json("/api/dateien?pfad=" + kodiere_url(ordner));
        std::vector<std::string> aus;
        for (const auto& e : d::eintraege(std::get<json>(r))) aus.push_back(e["name"]);
        return aus;
    }
    bool meldet(std::string_view teil) {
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
        std::mt19937_64 zufall(7);
        std::vector<uint64_t> block(1 << 17);  // 1 MiB
        for (int i = 0; i < 200; ++i) {
            for (auto& w : block) w = zufall();
            aus.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
        }
    }
    auto status = app::neuer_slot<std::string>();
    d::lade_hoch(u.api, u.ctx, u.toasts, status, "Gross", {quelle});
    EXPECT_EQ(app::kopie(status), std::optional<std::string>(""));
    EXPECT_TRUE(meldet("Hochgeladen: gross.bin"));
    fs::create_directories(heim.pfad / "Downloads");
    EXPECT_EQ(herunterladen::lade_in_downloads(u.api, "/api/dateien/laden?pfad=" + kodiere_url("Gross/gross.bin"), "gross.bin",
                                              u.toasts),
              std::nullopt);
    fs::path ziel = heim.pfad / "Downloads" / "gross.bin";
    ASSERT_EQ(fs::file_size(ziel), fs::file_size(quelle));
    std::ifstream a(quelle, std::ios::binary), b(ziel, std::ios::binary);
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));
    EXPECT_TRUE(meldet("Gespeichert: "));
}

TEST_F(MitServer, SendenLegtDatiertenOrdnerUndSiebenTageLinkAn) {
    fs::path eins = heim.pfad / "eins.txt", zwei = heim.pfad / "zwei.jpg";
    std::ofstream(eins) << "EINS";
    std::ofstream(zwei) << "ZWEI";
    auto status = app::neuer_slot<std::string>();
    auto freigaben = std::make_shared<d::LadeSlotInhalt>();
    ImGuiContext* c = ImGui::CreateContext();
    auto jetzt = std::chrono::system_clock::now();
    d::sende_per_link(u.api, u.ctx, u.toasts, status, freigaben, 7, {eins, zwei}, jetzt);
    std::string ordner = d::sende_ordner(jetzt);
    EXPECT_EQ(namen(ordner), (std::vector<std::string>{"eins.txt", "zwei.jpg"}));
    EXPECT_TRUE(meldet("Link kopiert, 7 Tage gültig"));
    zwischenablage::wende_an(std::chrono::steady_clock::now());
    std::string link = zwischenablage::lies_system();
    ImGui::DestroyContext(c);
    ASSERT_TRUE(link.starts_with(u.api.basis + "/t/")) << link;
    ASSERT_TRUE(std::holds_alternative<d::Daten>(freigaben->stand));
    const auto& liste = std::get<d::Daten>(freigaben->stand);
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0]["ordner"], true);
    // The public page, without a login.
    ApiKlient oeffentlich = ApiKlient::neu(u.api.basis, std::nullopt);
    fs::path geladen = heim.pfad / "geladen.txt";
    auto r = oeffentlich.lade_herunter(link.substr(u.api.basis.size()) + "?datei=zwei.jpg", geladen);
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
    for (const char* name : {"..\\..\\x.txt", "CON", "a.", "../x.txt"})
        EXPECT_EQ(herunterladen::lade_in_downloads(u.api, "/api/dateien/laden?pfad=x.txt", name, u.toasts), std::nullopt) << name;
    std::vector<std::string> da;
    for (const auto& e : fs::directory_iterator(heim.pfad / "Downloads")) da.push_back(e.path().filename().string());
    std::sort(da.begin(), da.end());
    EXPECT_EQ(da.size(), 5u);
    for (const auto& n : da) EXPECT_TRUE(n != "CON" && !n.ends_with(".") && n.find('\\') == std::string::npos) << n;
    std::ifstream alt(heim.pfad / "Downloads" / "x.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(alt), {}), "alt");
    EXPECT_FALSE(fs::exists(heim.pfad.parent_path() / "x.txt"));
}

TEST_F(MitServer, OrdnerListeUndFehler) {
    fs::create_directories(drive() / "Fotos");
    std::ofstream(drive() / "Fotos" / "a.jpg") << "a";
    auto slot = std::make_shared<d::ListenInhalt>();
    uint64_t nr = d::beginne_laden(*slot, "Fotos");
    EXPECT_EQ(d::lade_ordner(u.api, slot, "Fotos", nr), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<d::Daten>(slot->stand));
    EXPECT_EQ(std::get<d::Daten>(slot->stand).at(0)["name"], "a.jpg");
    nr = d::beginne_laden(*slot, "Fehlt");
    auto f = d::lade_ordner(u.api, slot, "Fehlt", nr);
    ASSERT_TRUE(f);
    EXPECT_NE(f->text().find("Fehlt"), std::string::npos);
}

TEST_F(MitServer, AnmeldedatenSpeichernPasswortLoeschen) {
    auto liste = app::neuer_slot<std::vector<json>>();
    auto f = seiten::anmeldedaten::lade_liste(u.api, liste);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->art, ApiFehler::Art::Gesperrt);
    auto e = u.api.sende_json("/api/entsperren", json{{"passwort", u.zugang.passwort}, {"code", u.zugang.naechster_code()}});
    ASSERT_TRUE(std::holds_alternative<json>(e)) << std::get<ApiFehler>(e).text();
    ASSERT_TRUE(std::holds_alternative<json>(u.api.sende_json(
        "/api/anmeldedaten/speichern",
        json{{"id", ""}, {"dienst", "Bank"}, {"url", ""}, {"benutzer", "ich"}, {"passwort", "pw-9"}, {"notiz", ""}})));
    EXPECT_EQ(seiten::anmeldedaten::lade_liste(u.api, liste), std::nullopt);
    auto l = app::kopie(liste);
    ASSERT_TRUE(l && l->size() == 1);
    EXPECT_EQ((*l)[0]["hatPasswort"], true);
    EXPECT_FALSE((*l)[0].contains("passwort"));
    std::string id = (*l)[0]["id"];
    auto pw = u.api.sende_json("/api/anmeldedaten/passwort", json{{"id", id}});
    EXPECT_EQ(std::get<json>(pw)["passwort"], "pw-9");
    u.api.sende_json("/api/anmeldedaten/loeschen", json{{"id", id}});
    EXPECT_EQ(seiten::anmeldedaten::lade_liste(u.api, liste), std::nullopt);
    EXPECT_TRUE(app::kopie(liste)->empty());
}

// The page as a user drives it: a new folder, into it and back, a link, a rename and a delete,
// each followed by the reload that shows it.
TEST_F(MitServer, SeiteLegtAnTeiltBenenntUmUndLoescht) {
    fs::create_directories(drive());
    std::ofstream(drive() / "Bericht.pdf") << "pdf";
    Buehne b;
    b.api = u.api;
    DateienZustand z;
    b.seite = [&](SeitenKontext& k) { seiten::dateien::zeige(k, z); };
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Bericht.pdf"); })) << Kopflos::text();
    EXPECT_TRUE(b.zeigt("Links")) << "no active links yet";

    ASSERT_TRUE(b.klicke("Neuer Ordner"));
    b.tippe("  Projekte ");
    ASSERT_TRUE(b.klicke("Anlegen"));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("▸ Projekte"); })) << Kopflos::text();
    EXPECT_TRUE(fs::is_directory(drive() / "Projekte"));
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

    ASSERT_TRUE(b.klicke("Umbenennen", 1));
    ASSERT_TRUE(z.umbenennen);
    z.umbenennen->second = "Bericht 2025.pdf";
    ASSERT_TRUE(b.klicke("OK"));
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("Bericht 2025.pdf"); })) << Kopflos::text();
    EXPECT_TRUE(fs::exists(drive() / "Bericht 2025.pdf"));

    ASSERT_TRUE(b.klicke("Löschen", 1));  // 0 is the hint line above the table
    ASSERT_TRUE(b.klicke("Ordner samt Inhalt löschen"));
    ASSERT_TRUE(b.warte_bis([&] { return !b.zeigt("▸ Projekte"); })) << Kopflos::text();
    EXPECT_FALSE(fs::exists(drive() / "Projekte"));
}

// "In die Ablage": the history entry goes only once "ablage.neu" has succeeded.
TEST_F(MitServer, InDieAblageLoeschtDenVerlaufErstNachDemSpeichern) {
    u.server.stoppe();
    fs::path datei = u.server.daten.pfad / "store.json";
    json store = json::parse(std::ifstream(datei));
    store["abschnitte"]["zwischenablage"]["eintraege"] = json::array({
        {{"id", "z1"}, {"art", "link"}, {"inhalt", "https://example.org/a"}, {"erstellt", "2025-01-01T10:00:00Z"},
         {"zuletzt", "2025-01-01T10:00:00Z"}, {"anzahl", 1}, {"gepinnt", false}},
        {{"id", "z2"}, {"art", "text"}, {"inhalt", "echo hallo"}, {"erstellt", "2025-01-01T09:00:00Z"},
         {"zuletzt", "2025-01-01T09:00:00Z"}, {"anzahl", 1}, {"gepinnt", false}}});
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
    ASSERT_TRUE(b.klicke("In die Ablage", 0));
    ASSERT_TRUE(z.editor);
    EXPECT_EQ(z.editor->art, "link");
    EXPECT_EQ(z.reiter, 1);
    // A kind the server refuses: nothing is stored, so the history keeps its entry.
    z.editor->art = "falsch";
    ASSERT_TRUE(b.klicke("Speichern"));
    ASSERT_TRUE(b.warte_bis([&] {
        for (const auto& t : b.meldungen())
            if (t.fehler) return true;
        return false;
    }));
    for (int i = 0; i < 10; ++i) b.bild();
    EXPECT_EQ(verlauf_ids(), (std::vector<std::string>{"z1", "z2"}));
    EXPECT_FALSE(b.meldet("In der Ablage gespeichert"));

    z.reiter = 0;
    ASSERT_TRUE(b.klicke("In die Ablage", 0));
    ASSERT_TRUE(b.klicke("Speichern"));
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
    ASSERT_TRUE(b.warte_bis([&] { return b.zeigt("pw-7"); })) << Kopflos::text();
    ASSERT_TRUE(b.klicke("Verbergen"));
    b.bild();
    EXPECT_FALSE(b.zeigt("pw-7")) << Kopflos::text();

    uint64_t markiert = zwischenablage::geheim_markiert();
    ASSERT_TRUE(b.klicke("Kopieren", 1));  // 0 copies the user name
    ASSERT_TRUE(b.warte_bis([&] {
        zwischenablage::wende_an(std::chrono::steady_clock::now());
        return zwischenablage::lies_system() == "pw-7";
    }));
    EXPECT_EQ(zwischenablage::geheim_markiert(), markiert + 1);
    zwischenablage::vergiss_geheimes();
    EXPECT_EQ(zwischenablage::lies_system(), "");
}

}
