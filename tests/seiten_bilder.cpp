// Draws the projects and inbox pages against the built-in server seeded with realistic data,
// takes a picture of each and exits. Used under Xvfb to look at the pages as a user would.
//
//   seiten_bilder AUSGABEORDNER [--sprache de|en|pl] [--schema dunkel|hell|…]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "app.h"
#include "bausteine.h"
#include "seiten/bewerbungen.h"
#include "seiten/chats.h"
#include "seiten/eingang.h"
#include "seiten/fristen.h"
#include "seiten/laeufe.h"
#include "seiten/projekte.h"
#include "seiten/rdp.h"
#include "seiten/uebersicht.h"
#include "seiten_fixture.h"
#include "sprache.h"
#include "stil.h"
#include "testfenster.h"

namespace {

struct Zustaende {
    EingangEntwurf uebersicht;
    ProjekteZustand projekte;
    EingangZustand eingang;
    LaeufeZustand laeufe;
    ChatsZustand chats;
    std::optional<NeuesProjekt> neues_projekt;
    BewerbungenZustand bewerbungen;
    FristenZustand fristen;
    RdpSeite rdp;
    terminal::Empfaenger rdp_empfaenger;  // the session's channel end: nothing is sent anywhere
};

// A session as the connection thread leaves it: a small desktop drawn, the given state.
void rdp_sitzung(Zustaende& z, Verbindungszustand zustand, std::string meldung) {
    RdpSitzung s;
    auto [sender, empfaenger] = terminal::neuer_kanal();
    s.sender = std::move(sender);
    z.rdp_empfaenger = std::move(empfaenger);
    s.bezeichnung = sprache::uebersetze("Server-Desktop");
    s.fokus_anfordern = false;
    {
        std::lock_guard l(s.anzeige->sperre);
        Anzeige& a = s.anzeige->a;
        auto tu = [&](std::vector<std::string> t) { a.verarbeite(t); };
        tu({"size", "0", "1024", "640"});
        tu({"rect", "0", "0", "0", "1024", "640"});
        tu({"cfill", "12", "0", "32", "64", "96", "255"});
        tu({"rect", "0", "0", "610", "1024", "30"});
        tu({"cfill", "12", "0", "20", "24", "30", "255"});
        tu({"rect", "0", "120", "90", "420", "260"});
        tu({"cfill", "12", "0", "220", "220", "220", "255"});
        tu({"rect", "0", "120", "90", "420", "24"});
        tu({"cfill", "12", "0", "40", "90", "200", "255"});
        tu({"rect", "0", "140", "140", "120", "10"});
        tu({"cfill", "12", "0", "0", "0", "0", "255"});
    }
    {
        std::lock_guard l(s.status->sperre);
        s.status->zustand = zustand;
        s.status->meldung = std::move(meldung);
    }
    z.rdp.sitzung = std::move(s);
}

struct Szene {
    std::string name;
    std::string titel;
    std::function<void(Zustaende&)> vorbereiten;
    std::function<void(SeitenKontext&, Zustaende&)> zeichnen;
    bool nach_unten = false;  // the picture shows the end of the page
};


// The central panel as the window shows it: the page title, then the page in a scroll area.
void panel(seiten_fixture::Umgebung& u, Zustaende& z, const Szene& s) {
    ImGuiViewport* v = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(v->Pos);
    ImGui::SetNextWindowSize(v->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, stil::farben().hintergrund.u32());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 14));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    stil::Stiltext titel{sprache::uebersetze(s.titel), stil::Familie::Anzeige, 22, std::nullopt};
    stil::zeige(titel);
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::BeginChild("seite", ImVec2(0, 0), false);
    static std::string letzte;
    if (letzte != s.name) ImGui::SetScrollY(0);
    letzte = s.name;
    {
        auto sperre = u.bestand.sperre();
        SeitenKontext k = u.kontext(u.bestand.geteilt->daten);
        s.zeichnen(k, z);
        if (s.nach_unten) ImGui::SetScrollY(ImGui::GetScrollMaxY());
        if (z.neues_projekt && seiten::projekte::zeige_neu_dialog(k, *z.neues_projekt)) z.neues_projekt.reset();
    }
    ImGui::EndChild();
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    app::zeige_toasts(u.toasts, u.ctx);
}

}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seiten_bilder AUSGABEORDNER [--sprache L] [--schema S]\n");
        return 2;
    }
    std::string ordner = argv[1];
    std::string sprachcode = "de", schema = "dunkel";
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sprache") == 0) sprachcode = argv[i + 1];
        if (std::strcmp(argv[i], "--schema") == 0) schema = argv[i + 1];
    }
    seiten_fixture::Umgebung u;
    if (!u.fehler.empty()) {
        std::fprintf(stderr, "seiten_bilder: %s\n", u.fehler.c_str());
        return 1;
    }
    Testfenster tf(1344, 821, "Seiten");
    if (!tf.fenster) return 1;
    sprache::setze(sprache::aus_code(sprachcode));
    stil::setze_design(schema, "orange");
    stil::lade_schriften("tafel");
    bausteine::setze_eigenen_namen("Morva");

    auto detail = [](const char* id, uint8_t reiter) {
        return [id, reiter](SeitenKontext& k, Zustaende& z) {
            z.projekte.reiter = reiter;
            seiten::projekte::zeige(k, z.projekte, std::string(id));
        };
    };
    auto liste = [](SeitenKontext& k, Zustaende& z) { seiten::projekte::zeige(k, z.projekte, std::nullopt); };
    std::vector<Szene> szenen = {
        {"uebersicht", "Übersicht", nullptr, [](SeitenKontext& k, Zustaende& z) { seiten::uebersicht::zeige(k, z.uebersicht); }},
        {"projekte-karten", "Projekte", [](Zustaende& z) { z.projekte.ansicht = seiten::projekte::Ansicht::Karten; }, liste},
        {"projekte-tabelle", "Projekte", [](Zustaende& z) { z.projekte.ansicht = seiten::projekte::Ansicht::Tabelle; }, liste},
        {"projekte-kanban", "Projekte", [](Zustaende& z) { z.projekte.ansicht = seiten::projekte::Ansicht::Kanban; }, liste},
        {"projekte-filter", "Projekte",
         [](Zustaende& z) {
             z.projekte.ansicht = seiten::projekte::Ansicht::Karten;
             z.projekte.suche = "HARDWARE";
             z.projekte.sortierung = seiten::projekte::Sortierung::Name;
         },
         liste},
        {"detail-kopf", "Projekt", [](Zustaende& z) { z.projekte.suche.clear(); }, detail("p1", 0)},
        {"detail-aufgaben", "Projekt", nullptr, detail("p1", 0), true},
        {"detail-dateien", "Projekt", nullptr, detail("p2", 1), true},
        {"detail-notizen", "Projekt", nullptr, detail("p1", 2), true},
        {"detail-notizen-bearbeiten", "Projekt",
         [](Zustaende& z) { z.projekte.notizen_entwurf["p1"].text = "# Quellwerk\n\nEntwurf, noch nicht gespeichert."; }, detail("p1", 2), true},
        {"detail-verlauf", "Projekt", nullptr, detail("p1", 3), true},
        {"detail-tokens", "Projekt", nullptr, detail("p1", 4), true},
        {"detail-unbekannt", "Projekt", nullptr, detail("gibt-es-nicht", 0)},
        {"neues-projekt", "Projekte",
         [](Zustaende& z) {
             z.neues_projekt.emplace();
             z.neues_projekt->name = "Lötstation";
             z.neues_projekt->tags = "hardware, werkstatt";
         },
         liste},
        {"eingang", "Eingang",
         [](Zustaende& z) {
             z.neues_projekt.reset();
             z.eingang.entwurf.text = "Bitte die Kanban-Spalten breiter machen";
             z.eingang.entwurf.anhaenge->pfade = {"anhaenge/datei-abc123-Skizze.png"};
         },
         [](SeitenKontext& k, Zustaende& z) { seiten::eingang::zeige(k, z.eingang); }},
        {"eingang-alle", "Eingang", [](Zustaende& z) { z.eingang.filter = EingangFilter::Alle; z.eingang.loeschen_id = "e9"; },
         [](SeitenKontext& k, Zustaende& z) { seiten::eingang::zeige(k, z.eingang); }},
        {"laeufe", "Läufe", nullptr, [](SeitenKontext& k, Zustaende& z) { seiten::laeufe::zeige(k, z.laeufe); }},
        {"chats", "Chats", nullptr, [](SeitenKontext& k, Zustaende& z) { seiten::chats::zeige(k, z.chats); }},
        // The server ends chats left running at its start, so this one runs only in the store.
        {"chats-laeuft", "Chats", [&u](Zustaende& z) {
             z.chats.ausgewaehlt = "7";
             auto l = u.bestand.sperre();
             for (auto& c : u.bestand.geteilt->daten.chats)
                 if (c["id"] == 7) c["status"] = "läuft";
         },
         [](SeitenKontext& k, Zustaende& z) { seiten::chats::zeige(k, z.chats); }},
    };

    auto bw = [](SeitenKontext& k, Zustaende& z) { seiten::bewerbungen::zeige(k, z.bewerbungen); };
    // The page at a body width of 980: the narrowest that still splits.
    auto bw_980 = [](SeitenKontext& k, Zustaende& z) {
        ImGui::BeginChild("schmal", ImVec2(980 + 28, 0));
        seiten::bewerbungen::zeige(k, z.bewerbungen);
        ImGui::EndChild();
    };
    auto fr = [](SeitenKontext& k, Zustaende& z) { seiten::fristen::zeige(k, z.fristen); };
    std::vector<Szene> bewerbungsszenen = {
        {"bewerbungen-liste", "Bewerbungen", nullptr, bw},
        {"bewerbungen-pipeline", "Bewerbungen", [](Zustaende& z) { z.bewerbungen.pipeline = true; }, bw},
        {"bewerbungen-geteilt", "Bewerbungen", [](Zustaende& z) { z.bewerbungen.pipeline = false; z.bewerbungen.ausgewaehlt = "b5"; }, bw},
        {"bewerbungen-geteilt-980", "Bewerbungen", nullptr, bw_980},
        {"bewerbungen-mail", "Bewerbungen", [](Zustaende& z) { z.bewerbungen.ausgewaehlt = "b2"; z.bewerbungen.absender.clear(); }, bw},
        // Below 980 the detail stands alone; here scrolled to its end.
        {"bewerbungen-detail-unten", "Bewerbungen", [](Zustaende& z) { z.bewerbungen.ausgewaehlt = "b5"; },
         [](SeitenKontext& k, Zustaende& z) {
             ImGui::BeginChild("schmal", ImVec2(900, 0));
             seiten::bewerbungen::zeige(k, z.bewerbungen);
             ImGui::SetScrollY(ImGui::GetScrollMaxY());
             ImGui::EndChild();
         }},
        {"bewerbungen-formular", "Bewerbungen",
         [&u](Zustaende& z) {
             auto l = u.bestand.sperre();
             for (const auto& b : u.bestand.geteilt->daten.bewerbungen)
                 if (b["id"] == "b2") z.bewerbungen.formular = seiten::bewerbungen::bearbeiten_formular(b);
         },
         bw},
        {"bewerbungen-reiter", "Bewerbungen",
         [](Zustaende& z) {
             z.bewerbungen.formular.reset();
             z.bewerbungen.ausgewaehlt.reset();
             z.bewerbungen.reiter = "r1";
             z.bewerbungen.neuer_reiter = "Minijobs";
             z.bewerbungen.reiter_loeschen = "r1";
             z.bewerbungen.jetzt_alle = true;
         },
         bw},
        {"bewerbungen-umbenennen", "Bewerbungen",
         [](Zustaende& z) {
             z.bewerbungen.neuer_reiter.reset();
             z.bewerbungen.reiter_umbenennen = std::pair<std::string, std::string>{"r1", "Praktikum 2026/27"};
             z.bewerbungen.jetzt_alle = false;
         },
         bw},
        {"bewerbungen-ohne-reiter", "Bewerbungen",
         [](Zustaende& z) {
             z.bewerbungen.reiter_umbenennen.reset();
             z.bewerbungen.reiter = "-";
             z.bewerbungen.verschieben_nach = "r2";
         },
         bw},
        {"bewerbungen-pipeline-suche", "Bewerbungen",
         [](Zustaende& z) {
             z.bewerbungen.reiter = "*";
             z.bewerbungen.pipeline = true;
             z.bewerbungen.suche = "KIEL";
         },
         bw},
        {"fristen", "Fristen & Abos", nullptr, fr},
        {"fristen-unten", "Fristen & Abos", nullptr, fr, true},
        {"fristen-formular", "Fristen & Abos",
         [&u](Zustaende& z) {
             auto l = u.bestand.sperre();
             z.fristen.formular = seiten::fristen::formular_aus(u.bestand.geteilt->daten.fristen.front());
         },
         fr},
    };
    auto rdp = [](SeitenKontext& k, Zustaende& z) { seiten::rdp::zeige(k, z.rdp); };
    auto rdp_status = [](std::optional<nlohmann::json> j) {
        return [j](Zustaende& z) {
            z.rdp.sitzung.reset();
            z.rdp.status_abgefragt = std::chrono::steady_clock::now() + std::chrono::hours(1);
            app::lege_ab(z.rdp.status, j);
        };
    };
    std::vector<Szene> rdpszenen = {
        {"rdp-pruefen", "Remote-Desktop", rdp_status(std::nullopt), rdp},
        {"rdp-teils", "Remote-Desktop", rdp_status(nlohmann::json{{"guacd", true}, {"pc", true}, {"vps", false}}), rdp},
        {"rdp-ohne-guacd", "Remote-Desktop",
         [&](Zustaende& z) {
             rdp_status(nlohmann::json{{"guacd", false}, {"pc", true}, {"vps", true}})(z);
             z.rdp.meldung = sprache::uebersetze("Getrennt: " + sprache::uebersetze("Verbindung beendet"));
         },
         rdp},
        {"rdp-sitzung", "Remote-Desktop", [](Zustaende& z) { rdp_sitzung(z, Verbindungszustand::Verbunden, ""); }, rdp},
        {"rdp-senden", "Remote-Desktop",
         [](Zustaende& z) {
             z.rdp.zwischenablage_offen = true;
             z.rdp.sende_text = "Hallo Desktop";
         },
         rdp},
        {"rdp-anmeldung", "Remote-Desktop",
         [](Zustaende& z) {
             z.rdp.zwischenablage_offen = false;
             rdp_sitzung(z, Verbindungszustand::Verbunden, "");
             std::lock_guard l(z.rdp.sitzung->anzeige->sperre);
             z.rdp.sitzung->anzeige->a.benoetigt = std::vector<std::string>{"username", "password", "domain"};
         },
         rdp},
        {"rdp-getrennt", "Remote-Desktop",
         [](Zustaende& z) { rdp_sitzung(z, Verbindungszustand::Getrennt, "Tresor gesperrt"); }, rdp},
    };
    if (std::getenv("QW_NUR_RDP")) szenen.clear();
    if (std::getenv("QW_NUR_BEWERBUNGEN")) szenen.clear();
    if (!std::getenv("QW_NUR_RDP")) szenen.insert(szenen.end(), bewerbungsszenen.begin(), bewerbungsszenen.end());
    szenen.insert(szenen.end(), rdpszenen.begin(), rdpszenen.end());

    Zustaende z;
    int fehler = 0;
    for (const auto& s : szenen) {
        if (s.vorbereiten) s.vorbereiten(z);
        // Enough frames for sizes built on demand, measured widths and the background loads.
        for (int bild = 0; bild < 24; ++bild) {
            tf.bild([&] { panel(u, z, s); });
            if (bild == 23 && !tf.speichere_png(ordner + "/" + s.name + ".png")) fehler = 1;
            glfwSwapBuffers(tf.fenster);
            std::this_thread::sleep_for(std::chrono::milliseconds(bild < 4 ? 60 : 10));
        }
        std::printf("%s\n", s.name.c_str());
    }
    return fehler;
}
