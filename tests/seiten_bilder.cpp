// Draws the projects and inbox pages against the built-in server seeded with realistic data,
// takes a picture of each and exits. Used under Xvfb to look at the pages as a user would.
//
//   seiten_bilder AUSGABEORDNER [--sprache de|en|pl] [--schema dunkel|hell|…]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "app.h"
#include "bausteine.h"
#include "seiten/anmeldedaten.h"
#include "seiten/bewerbungen.h"
#include "seiten/besucher.h"
#include "seiten/dateien.h"
#include "seiten/zwischenablage.h"
#include "seiten/chats.h"
#include "seiten/eingang.h"
#include "seiten/fristen.h"
#include "seiten/laeufe.h"
#include "seiten/projekte.h"
#include "seiten/statistik.h"
#include "seiten/tokens_seite.h"
#include "seiten/rdp.h"
#include "seiten/uebersicht.h"
#include "seiten_fixture.h"
#include "seiten/einstellungen.h"
#include "seiten/waechter.h"
#include "tresor.h"
#include "sprache.h"
#include "stil.h"
#include "testfenster.h"
#include "bildtext.h"

using nlohmann::json;

namespace {

// One object serves the whole run, so whatever a scene sets stays in force for the scenes after
// it. Some scenes build on that by setting nothing themselves, others first undo what an earlier
// one left behind. Moving or removing a scene can therefore change the pictures that follow it.
struct Zustaende {
    EingangEntwurf uebersicht;
    ProjekteZustand projekte;
    EingangZustand eingang;
    LaeufeZustand laeufe;
    ChatsZustand chats;
    TokensSeite tokens;
    StatistikSeite statistik;
    BesucherSeite besucher;
    // While this is set, panel draws the new-project dialog on top of whichever page is showing,
    // so a scene that opens it needs a later one to reset it.
    std::optional<NeuesProjekt> neues_projekt;
    BewerbungenZustand bewerbungen;
    FristenZustand fristen;
    EinstellungenZustand einstellungen;
    WaechterZustand waechter;
    DateienZustand dateien;
    AnmeldedatenZustand anmeldedaten;
    ZwischenablageZustand zwischenablage;
    RdpSeite rdp;
    terminal::Empfaenger rdp_empfaenger;  // the session's channel end: nothing is sent anywhere
};

// Drive files, share links, credentials and clipboard entries as a user would have them.
void saee_ablagen(seiten_fixture::Umgebung& u) {
    namespace fs = std::filesystem;
    // The files go straight into the server's data folder without an upload. The share requests
    // below name their paths relative to this folder.
    fs::path drive = u.server.daten.pfad / "drive";
    fs::create_directories(drive / "Fotos" / "2024");
    fs::create_directories(drive / "Rechnungen");
    // The content is filler; what counts is the length. 734003, 2621440 and 3984588 bytes are
    // about 0.7, 2.5 and 3.8 MiB. Each temporary stream closes at the end of its statement, so the
    // file is complete before the requests below are sent.
    std::ofstream(drive / "Bericht Q3.pdf") << std::string(734003, 'x');
    std::ofstream(drive / "Notizen.md") << "# Notizen";
    std::ofstream(drive / "Fotos" / "Hafen.jpg") << std::string(2621440, 'x');
    std::ofstream(drive / "Fotos" / "Leuchtturm.jpg") << std::string(3984588, 'x');
    u.api.sende_json("/api/freigaben", {{"pfad", "Bericht Q3.pdf"}, {"tage", 7}});
    u.api.sende_json("/api/freigaben", {{"pfad", "Fotos"}, {"tage", 30}});
    // Unlocks with a code not spent before, since the server refuses a second use; naechster_code
    // may wait for the next 30-second step to find one. It runs ahead of the credential saves that
    // follow.
    u.api.sende_json("/api/entsperren", {{"passwort", u.zugang.passwort}, {"code", u.zugang.naechster_code()}});
    for (auto [dienst, url, benutzer, notiz] : {std::tuple{"Sparkasse", "https://www.sparkasse.de", "morva.k", "Online-Banking"},
                                                {"Hetzner", "https://console.hetzner.cloud", "morva@example.org", ""},
                                                {"Router", "192.168.178.1", "", "Fritzbox im Flur"}})
        u.api.sende_json("/api/anmeldedaten/speichern", {{"id", ""}, {"dienst", dienst}, {"url", url}, {"benutzer", benutzer},
                                                         {"passwort", "Geheim-123"}, {"notiz", notiz}});
    // From here on the entries are written directly into the client's store, so the lock is held
    // until the function returns. The requests to the server are finished by then and do not run
    // under it.
    auto l = u.bestand.sperre();
    auto& d = u.bestand.geteilt->daten;
    // Ages count back from the fixture's fixed moment u.jetzt, not from the clock at the time of
    // the call: zeit(95) is one hour and 35 minutes before it.
    auto zeit = [&](int minuten) { return seiten_fixture::rfc3339(u.jetzt - std::chrono::minutes(minuten)); };
    // Builds one clipboard entry; vor is its age in minutes and n its count. The app is assigned
    // only for a non-empty name, otherwise the entry keeps its default.
    auto ze = [&](std::string id, std::string art, std::string inhalt, int vor, bool gepinnt, std::string app, uint32_t n) {
        ZwischenEintrag e;
        e.id = id, e.art = art, e.inhalt = inhalt, e.zuletzt = zeit(vor), e.gepinnt = gepinnt, e.anzahl = n;
        if (!app.empty()) e.app = app;
        return e;
    };
    // The id "z2" and its link appear again in the form of the "ablage-editor" scene, so the two
    // places have to change together.
    d.zwischenablage = {ze("z1", "text", "ssh morva@quellwerk.example -p 2222", 3, true, "WindowsTerminal.exe", 4),
                        ze("z2", "link", "https://github.com/ocornut/imgui/issues/7000", 12, false, "firefox.exe", 1),
                        ze("z3", "bild", "", 40, false, "Snipping Tool", 1),
                        ze("z4", "text", "Sehr geehrte Damen und Herren,\nanbei die Unterlagen.", 95, false, "", 2)};
    auto ae = [&](std::string id, std::string titel, std::string art, std::string inhalt, std::optional<std::string> ordner,
                  std::vector<std::string> tags, int vor) {
        AblageEintrag e;
        e.id = id, e.titel = titel, e.art = art, e.inhalt = inhalt, e.ordner = ordner, e.tags = tags, e.aktualisiert = zeit(vor);
        return e;
    };
    // Entries refer to a folder by its name, so the names used below have to be in this list. The
    // third entry has no folder, which puts that case into the picture as well.
    d.ablage.ordner = {"Shell", "Mails"};
    d.ablage.eintraege = {ae("a1", "Logs ansehen", "befehl", "journalctl -u quellwerk -f", "Shell", {"server", "log"}, 5),
                          ae("a2", "Absage höflich", "snippet", "Vielen Dank für Ihr Angebot.\nLeider muss ich absagen.", "Mails", {}, 60),
                          ae("a3", "ImGui Wiki", "link", "https://github.com/ocornut/imgui/wiki", std::nullopt, {"doku"}, 300)};
}

// A session as the connection thread leaves it: a small desktop drawn, the given state.
void rdp_sitzung(Zustaende& z, Verbindungszustand zustand, std::string meldung) {
    RdpSitzung s;
    auto [sender, empfaenger] = terminal::neuer_kanal();
    s.sender = std::move(sender);
    // The receiving end moves into z because a local one would be destroyed when this function
    // returns, while the session keeps its sender. A later call replaces the receiver along with
    // the session.
    z.rdp_empfaenger = std::move(empfaenger);
    s.bezeichnung = sprache::uebersetze("Server-Desktop");
    s.fokus_anfordern = false;
    {
        // The display and the status have a mutex each. The blocks end one lock before the other
        // is taken, and both are released before the session is moved into z.
        std::lock_guard l(s.anzeige->sperre);
        Anzeige& a = s.anzeige->a;
        // Feeds one Guacamole instruction to the display, given as its name followed by its
        // arguments, all as text, the form in which the protocol carries them.
        auto tu = [&](std::vector<std::string> t) { a.verarbeite(t); };
        tu({"size", "0", "1024", "640"});
        // A rect only adds to the current path of its layer; the cfill after it fills that path
        // with a colour, so the two belong together in this order. The numbers are layer, x, y,
        // width and height.
        tu({"rect", "0", "0", "0", "1024", "640"});
        tu({"cfill", "12", "0", "32", "64", "96", "255"});
        // A strip along the bottom edge: it starts at y 610 and is 30 high, which ends exactly at
        // the display height of 640.
        tu({"rect", "0", "0", "610", "1024", "30"});
        tu({"cfill", "12", "0", "20", "24", "30", "255"});
        tu({"rect", "0", "120", "90", "420", "260"});
        tu({"cfill", "12", "0", "220", "220", "220", "255"});
        // Has the same corner and width as the 420 by 260 area before it but is only 24 high.
        // Drawn later, it covers the top of that area like a title bar; in the reverse order it
        // would vanish beneath it.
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

// One picture. vorbereiten runs once before the scene's first frame and may be null, in which case
// the scene shows the state it inherits; zeichnen runs in every frame. The name becomes the file
// name of the picture, so two scenes with one name would overwrite each other.
struct Szene {
    std::string name;
    // The German source text; panel translates it when drawing, so the scene lists are the same
    // for every language.
    std::string titel;
    std::function<void(Zustaende&)> vorbereiten;
    std::function<void(SeitenKontext&, Zustaende&)> zeichnen;
    bool nach_unten = false;  // the picture shows the end of the page
    float rollen = 0;         // else scrolled down this far
    std::optional<seiten::besucher::Punkt> zeiger;  // the pointer rests on this map point
};


// The central panel as the window shows it: the page title, then the page in a scroll area.
void panel(seiten_fixture::Umgebung& u, Zustaende& z, const Szene& s) {
    ImGuiViewport* v = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(v->Pos);
    ImGui::SetNextWindowSize(v->Size);
    // One colour and three style variables are pushed from here on; the pops at the end of the
    // function must match these counts, or ImGui's style stacks go out of step from frame to
    // frame.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, stil::farben().hintergrund.u32());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 14));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    stil::Stiltext titel{sprache::uebersetze(s.titel), stil::Familie::Anzeige, 22, std::nullopt};
    stil::zeige(titel);
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::BeginChild("seite", ImVec2(0, 0), false);
    // The child window has the same ID in every scene, and ImGui keeps its scroll position under
    // that ID. The name of the last scene tells when another one begins.
    static std::string letzte;
    if (letzte != s.name) ImGui::SetScrollY(0);
    letzte = s.name;
    {
        // Held while the page draws, because the context refers to the store's data directly.
        // Preparations that lock the store themselves run before the frame, outside this function.
        auto sperre = u.bestand.sperre();
        SeitenKontext k = u.kontext(u.bestand.geteilt->daten);
        s.zeichnen(k, z);
        // ImGui applies the new position when the window next begins, and the maximum comes from
        // content measured earlier. The end of a page is therefore reached only after several
        // frames, which the loop in main provides.
        if (s.nach_unten) ImGui::SetScrollY(ImGui::GetScrollMaxY());
        else ImGui::SetScrollY(s.rollen);
        // The dialog returns true once it is finished with, and only then is its state dropped. It
        // uses the same context as the page and so has to stay inside the lock.
        if (z.neues_projekt && seiten::projekte::zeige_neu_dialog(k, *z.neues_projekt)) z.neues_projekt.reset();
    }
    ImGui::EndChild();
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    app::zeige_toasts(u.toasts, u.ctx);
}

// Puts the pointer on a map point. The map is 460 high in every region at this window width; its
// lower left corner is found from the hint line drawn below it.
void zeige_auf(Testfenster& tf, const BesucherSeite& b, seiten::besucher::Punkt p) {
    std::string text;
    std::vector<ImVec2> orte;
    for (const auto& g : Kopflos::glyphen()) {
        text += g.zeichen;
        // Stores the glyph's centre once per byte, so that a byte offset found in text can index
        // orte directly. A two-byte "Ü", for example, takes two equal places; with one place per
        // glyph, every position after it would be off.
        orte.insert(orte.end(), g.zeichen.size(), g.mitte);
    }
    // Blanks are not drawn, so they are taken out of the search text too. The first seven bytes of
    // the translated hint are enough to find the line; in German that is "Orange:".
    auto stelle = text.find(Kopflos::ohne_leerzeichen(sprache::uebersetze("Orange: in den letzten 5 Minuten da.").substr(0, 7)));
    // As long as the hint has not been drawn, the pointer stays where it is; main calls this again
    // after each frame of the scene.
    if (stelle == std::string::npos) return;
    const auto& r = seiten::besucher::AUSSCHNITTE[b.ausschnitt];
    // Pixels per degree of latitude. A region spanning 10 degrees, for example, would give 46.
    float s = 460 / (r.lat_max - r.lat_min);
    // Steps from the centre of the hint's first glyph to the lower left corner of the map: 15 up
    // and 4 to the left. A change to the layout below the map has to be followed here.
    float unten = orte[stelle].y - 15, links = orte[stelle].x - 4;
    // A point holds latitude first and longitude second, as in {52.52, 13.405}, while platziere
    // takes the longitude first, hence the swap. The upper edge lies 460 above the lower one.
    auto [x, y] = seiten::besucher::platziere(r, s, links, unten - 460, p.second, p.first);
    glfwSetCursorPos(tf.fenster, x, y);
}

}

// Seeds the server and the store, collects the scenes into one list and draws them in order with a
// single state. Exit code 2 means a missing argument. 1 means that the fixture or the window could
// not be set up, that a picture could not be saved, or that a font size had to be added late.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seiten_bilder AUSGABEORDNER [--sprache L] [--schema S]\n");
        return 2;
    }
    std::string ordner = argv[1];
    std::string sprachcode = "de", schema = "dunkel";
    // Options are read as pairs of name and value. A name at the very end without a value is
    // ignored: with only "--sprache" after the folder, argc is 3, the loop does not run and German
    // stays.
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sprache") == 0) sprachcode = argv[i + 1];
        if (std::strcmp(argv[i], "--schema") == 0) schema = argv[i + 1];
    }
    // Scenes below capture this by reference, so it has to outlive the lists that hold them.
    seiten_fixture::Umgebung u;
    if (!u.fehler.empty()) {
        std::fprintf(stderr, "seiten_bilder: %s\n", u.fehler.c_str());
        return 1;
    }
    saee_ablagen(u);
    // The width matters beyond the look of the pictures: zeige_auf relies on the map being 460
    // high at this width.
    Testfenster tf(1344, 821, "Seiten");
    if (!tf.fenster) return 1;
    sprache::setze(sprache::aus_code(sprachcode));
    stil::setze_design(schema, "orange");
    stil::lade_schriften("tafel");
    bausteine::setze_eigenen_namen("Morva");

    // Makes a draw function for one project and one tab. The tab is set again in every frame, so a
    // detail scene does not depend on the tab an earlier one left.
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
             // The search is cleared by the next scene, while the card view and the sorting by
             // name stay and also shape the list behind the dialog in "neues-projekt".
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
             // Opens the dialog that panel draws over the list; the "eingang" scene closes it
             // again.
             z.neues_projekt.emplace();
             z.neues_projekt->name = "Lötstation";
             z.neues_projekt->tags = "hardware, werkstatt";
         },
         liste},
        {"eingang", "Eingang",
         [](Zustaende& z) {
             z.neues_projekt.reset();
             // The draft text and its attachment stay in the state and so appear in the inbox
             // scenes that follow as well.
             z.eingang.entwurf.text = "Bitte die Kanban-Spalten breiter machen";
             z.eingang.entwurf.anhaenge->pfade = {"anhaenge/datei-abc123-Skizze.png"};
         },
         [](SeitenKontext& k, Zustaende& z) { seiten::eingang::zeige(k, z.eingang); }},
        {"eingang-alle", "Eingang", [](Zustaende& z) { z.eingang.filter = EingangFilter::Alle; z.eingang.loeschen_id = "e9"; },
         [](SeitenKontext& k, Zustaende& z) { seiten::eingang::zeige(k, z.eingang); }},
        {"eingang-gerollt", "Eingang", [](Zustaende& z) { z.eingang.loeschen_id.reset(); },
         [](SeitenKontext& k, Zustaende& z) { seiten::eingang::zeige(k, z.eingang); }, false, 900},
        // The entry's send on its way: the field waits, greyed out.
        {"eingang-sendet", "Eingang", [](Zustaende& z) { z.eingang.filter = EingangFilter::Offen; z.eingang.entwurf.sendung.beginne(); },
         [](SeitenKontext& k, Zustaende& z) { seiten::eingang::zeige(k, z.eingang); }},
        // A field edit the server refused, after its toast has gone.
        {"detail-nicht-gespeichert", "Projekt",
         [](Zustaende& z) {
             // The key is the project's id and the field's name joined by a colon, so two fields
             // of one project can each have an entry.
             z.projekte.feld_sendungen["p1:naechster"] = FeldSendung{"Eingang-Seite fertig zeichnen und prüfen", "Eingang-Seite fertig zeichnen", {}};
             z.projekte.feld_sendungen["p1:beschreibung"] = FeldSendung{"Der Windows-Client in C++", "Der Windows-Client der Kommandozentrale in C++ und Dear ImGui.", {}};
         },
         detail("p1", 0)},
        {"laeufe", "Läufe", nullptr, [](SeitenKontext& k, Zustaende& z) { seiten::laeufe::zeige(k, z.laeufe); }},
        {"chats", "Chats", nullptr, [](SeitenKontext& k, Zustaende& z) { seiten::chats::zeige(k, z.chats); }},
        // The server ends chats left running at its start, so this one runs only in the store.
        {"chats-laeuft", "Chats", [&u](Zustaende& z) {
             // The page's selection is a text, but the id in the chat's JSON is a number, which is
             // why the loop below compares with 7 and not with "7"; a JSON number never equals a
             // string.
             z.chats.ausgewaehlt = "7";
             auto l = u.bestand.sperre();
             for (auto& c : u.bestand.geteilt->daten.chats)
                 if (c["id"] == 7) c["status"] = "läuft";
         },
         [](SeitenKontext& k, Zustaende& z) { seiten::chats::zeige(k, z.chats); }},
        // A new chat's send on its way.
        {"chats-sendet", "Chats",
         [](Zustaende& z) {
             // The send is begun but no request goes out, so nothing arrives to end it and the
             // waiting state holds through all frames of the scene.
             z.chats.neu = "Räum bitte den Desktop auf";
             z.chats.neu_sendung.beginne();
         },
         [](SeitenKontext& k, Zustaende& z) { seiten::chats::zeige(k, z.chats); }},
    };

    auto bw = [](SeitenKontext& k, Zustaende& z) { seiten::bewerbungen::zeige(k, z.bewerbungen); };
    // The page at a body width of 980: the narrowest that still splits.
    auto bw_980 = [](SeitenKontext& k, Zustaende& z) {
        // Card margins and the child's own padding and scroll bar around a body of 980.
        ImGui::BeginChild("schmal", ImVec2(980 + 56 + ImGui::GetStyle().ScrollbarSize, 0));
        seiten::bewerbungen::zeige(k, z.bewerbungen);
        ImGui::EndChild();
    };
    // Below 980 the detail stands alone; scrolled to its end.
    auto bw_detail_unten = [](SeitenKontext& k, Zustaende& z) {
        // The width of 900 lies below the splitting width. The scroll call below acts on this
        // inner child; panel positions the outer scroll area separately after the page is drawn.
        ImGui::BeginChild("schmal", ImVec2(900, 0));
        seiten::bewerbungen::zeige(k, z.bewerbungen);
        ImGui::SetScrollY(ImGui::GetScrollMaxY());
        ImGui::EndChild();
    };
    auto fr = [](SeitenKontext& k, Zustaende& z) { seiten::fristen::zeige(k, z.fristen); };
    std::vector<Szene> bewerbungsszenen = {
        {"bewerbungen-liste", "Bewerbungen", nullptr, bw},
        {"bewerbungen-pipeline", "Bewerbungen", [](Zustaende& z) { z.bewerbungen.pipeline = true; }, bw},
        {"bewerbungen-geteilt", "Bewerbungen", [](Zustaende& z) { z.bewerbungen.pipeline = false; z.bewerbungen.ausgewaehlt = "b5"; }, bw},
        {"bewerbungen-geteilt-980", "Bewerbungen", nullptr, bw_980},
        {"bewerbungen-mail", "Bewerbungen", [](Zustaende& z) { z.bewerbungen.ausgewaehlt = "b2"; z.bewerbungen.absender.clear(); }, bw},
        {"bewerbungen-detail-unten", "Bewerbungen", [](Zustaende& z) { z.bewerbungen.ausgewaehlt = "b5"; }, bw_detail_unten},
        // A Termin and a note the server refused, after their toasts have gone.
        {"bewerbungen-nicht-gespeichert", "Bewerbungen",
         [](Zustaende& z) {
             // Keys join the application's id and the field. The id must be that of the
             // application on show: "b5" is still selected from the scene before.
             z.bewerbungen.ausstehend["b5:termin"] = Ausstehend{"2026-07-01T09:30", {}};
             z.bewerbungen.ausstehend["b5:notiz"] = Ausstehend{"Rückruf am Montag", {}};
         },
         bw_detail_unten},
        {"bewerbungen-formular", "Bewerbungen",
         [&u](Zustaende& z) {
             // The form is filled from the stored entry under the lock and kept in z. The lock
             // ends with this lambda, before panel takes it for drawing.
             auto l = u.bestand.sperre();
             for (const auto& b : u.bestand.geteilt->daten.bewerbungen)
                 if (b["id"] == "b2") z.bewerbungen.formular = seiten::bewerbungen::bearbeiten_formular(b);
         },
         bw},
        {"bewerbungen-reiter", "Bewerbungen",
         [](Zustaende& z) {
             // Closes the form and the selection left by earlier scenes, then opens several states
             // of the tab bar at once: a new name being typed, a pending deletion and the full
             // list.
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
             // The id of the tab being renamed, together with the text in its input field.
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
        // Every "Jetzt dran" entry, scrolled into the list and to the end of the page.
        {"bewerbungen-jetzt-mitte", "Bewerbungen",
         [](Zustaende& z) {
             // Undoes the pipeline view and the search of the scene before, so the list is not
             // filtered. The next scene has no preparation and shows the same state from its end;
             // "fristen" then switches the long list off.
             z.bewerbungen.pipeline = false;
             z.bewerbungen.suche.clear();
             z.bewerbungen.jetzt_alle = true;
         },
         bw, false, 2500},
        {"bewerbungen-jetzt-ende", "Bewerbungen", nullptr, bw, true},
        {"fristen", "Fristen & Abos", [](Zustaende& z) { z.bewerbungen.jetzt_alle = false; }, fr},
        {"fristen-unten", "Fristen & Abos", nullptr, fr, true},
        {"fristen-formular", "Fristen & Abos",
         [&u](Zustaende& z) {
             auto l = u.bestand.sperre();
             // Takes the first deadline as the one being edited, so the seeded data must contain
             // at least one: front() on an empty list is undefined.
             z.fristen.formular = seiten::fristen::formular_aus(u.bestand.geteilt->daten.fristen.front());
         },
         fr},
    };
    auto es = [](SeitenKontext& k, Zustaende& z) { seiten::einstellungen::zeige(k, z.einstellungen); };
    auto es_mitte = [](SeitenKontext& k, Zustaende& z) {
        seiten::einstellungen::zeige(k, z.einstellungen);
        ImGui::SetScrollY(ImGui::GetScrollMaxY() * 0.55f);
    };
    // Drawn only when QW_NUR_EINSTELLUNGEN is set, since they expect the server prepared in that
    // branch. The first scene closes the client's gate and the second opens it for the rest.
    std::vector<Szene> einstellungsszenen = {
        {"einstellungen-gesperrt", "Einstellungen", [&u](Zustaende&) { u.tresor->entsperrt = false; }, es},
        // The server's unlock stays; only the client's gate opens again.
        {"einstellungen-oben", "Einstellungen",
         [&u](Zustaende& z) {
             u.tresor->entsperrt = true;
             app::lege_ab(z.einstellungen.neuer_schluessel, std::optional<std::string>("kX3v9QpL2mWnR7tYbZ1cD4fG6hJ8sA0eUiOoP5qVwE"));
         },
         es},
        {"einstellungen-mitte", "Einstellungen", nullptr, es_mitte},
        {"einstellungen-unten", "Einstellungen", nullptr, es, true},
        {"waechter", "Wächter", nullptr, [](SeitenKontext& k, Zustaende& z) { seiten::waechter::zeige(k, z.waechter); }},
    };
    if (std::getenv("QW_NUR_EINSTELLUNGEN")) {
        // A server that does not count as this PC, with a few findings, sessions and backups.
        u.server.zusatz.push_back("TW_MODUS=domain");
        // Extra environment entries reach the server only when it starts, hence the restart. It
        // comes back on the same port, so the address held by u.api remains valid.
        u.server.stoppe();
        u.server.starte();
        app::lade_alles(u.api, u.bestand);
        // Takes a new code, because the one spent while seeding would be refused.
        json body{{"passwort", u.zugang.passwort}, {"code", u.zugang.naechster_code()}};
        tresor::entsperre_faden(u.api, *u.tresor, body, u.bestand);
        u.api.sende_json("/api/zugang/schluessel", {{"name", "PC-Brücke"}});
        u.api.sende_json("/api/zugang/schluessel", {{"name", "Backup-Skript"}});
        u.api.sende_json("/api/sichern", json::object());
        u.api.sende_json("/api/sicherheit", {{"ntfy", "https://ntfy.sh/quellwerk-7f3a9c2e81d4"}});
        for (const char* pfad : {"/api/daten/eingang?datei=../../etc/passwd", "/api/daten/eingang?q=1'%20OR%20'1'='1",
                                 "/api/daten/eingang?q=%3Cscript%3Ealert(1)%3C/script%3E", "/api/daten/eingang?datei=../.env"})
            u.api.hol_json(pfad);
        // A separate client without a login token makes the five failed logins, so u.api keeps its
        // own login for the scenes.
        ApiKlient fremd = ApiKlient::neu(u.server.adresse(), std::nullopt);
        for (int i = 0; i < 5; ++i) fremd.melde_an("falsch", "000000", false);
        // Replaces the pages gathered so far with the settings scenes. The token, visitor and
        // remote desktop scenes are appended further down regardless.
        szenen.clear();
        bewerbungsszenen.clear();
        szenen = einstellungsszenen;
    }
    auto da = [](SeitenKontext& k, Zustaende& z) { seiten::dateien::zeige(k, z.dateien); };
    auto an = [](SeitenKontext& k, Zustaende& z) { seiten::anmeldedaten::zeige(k, z.anmeldedaten); };
    auto zw = [](SeitenKontext& k, Zustaende& z) { seiten::zwischenablage::zeige(k, z.zwischenablage); };
    std::vector<Szene> ablageszenen = {
        {"dateien", "Dateien", [](Zustaende& z) { z.dateien.links_zeigen = true; }, da},
        {"dateien-ordner", "Dateien", [](Zustaende& z) { z.dateien.ordner = "Fotos"; z.dateien.links_zeigen = false; }, da},
        {"dateien-umbenennen", "Dateien", [](Zustaende& z) {
             // Renaming holds a bare file name of the open folder and its new name, while the
             // deletion holds the path from the top of the drive. Both files lie in "Fotos", the
             // folder the scene before opened.
             z.dateien.umbenennen = std::pair<std::string, std::string>{"Hafen.jpg", "Hafen Abend.jpg"};
             z.dateien.loeschen_bestaetigen = "Fotos/Leuchtturm.jpg";
         }, da},
        {"anmeldedaten", "Anmeldedaten", nullptr, an},
        {"anmeldedaten-formular", "Anmeldedaten", [](Zustaende& z) {
             z.anmeldedaten.formular = AnmeldeFormular{"", "GitHub", "https://github.com", "morva", "", "", std::nullopt, false, false};
         }, an},
        {"zwischenablage", "Zwischenablage & Ablage", [](Zustaende& z) { z.anmeldedaten.formular.reset(); }, zw},
        {"ablage", "Zwischenablage & Ablage", [](Zustaende& z) { z.zwischenablage.reiter = 1; }, zw},
        {"ablage-editor", "Zwischenablage & Ablage", [](Zustaende& z) {
             z.zwischenablage.editor = AblageFormular{"", "", "link", "", "", "", "https://github.com/ocornut/imgui/issues/7000", "z2", {}};
         }, zw},
    };
    if (std::getenv("QW_NUR_ABLAGEN")) {
        szenen.clear();
        bewerbungsszenen.clear();
    }
    // The switches empty lists before they are joined, so their place decides what remains: scenes
    // added after a clear are still drawn.
    if (std::getenv("QW_NUR_BEWERBUNGEN")) szenen.clear();
    if (!std::getenv("QW_NUR_EINSTELLUNGEN")) szenen.insert(szenen.end(), ablageszenen.begin(), ablageszenen.end());
    szenen.insert(szenen.end(), bewerbungsszenen.begin(), bewerbungsszenen.end());
    auto tokens = [](SeitenKontext& k, Zustaende& z) { seiten::tokens::zeige(k, z.tokens); };
    auto statistik = [](SeitenKontext& k, Zustaende& z) { seiten::statistik::zeige(k, z.statistik); };
    auto besucher = [](SeitenKontext& k, Zustaende& z) { seiten::besucher::zeige(k, z.besucher); };
    // Runs only for the "tokens" scene; the later token scenes and the statistics scenes use the
    // data it leaves in the store and in z. They have to come after it.
    auto jahr = [&u](Zustaende& z) {
        auto l = u.bestand.sperre();
        // As the token load stores them: with their rows.
        nlohmann::json jahr_tokens = seiten_fixture::token_jahr(u.jetzt);
        auto ableitung = seiten::projekte::leite_tokens_ab(jahr_tokens);
        u.bestand.geteilt->daten.tausche_tokens(jahr_tokens, ableitung);
        u.bestand.geteilt->daten.einstellungen["preise"] = {
            {"claude-opus", {{"input", 15}, {"output", 75}, {"cacheWrite", 18.75}, {"cacheRead", 1.5}, {"waehrung", "USD"}}},
            {"claude-sonnet", {{"input", 3}, {"output", 15}, {"cacheWrite", 3.75}, {"cacheRead", 0.3}, {"waehrung", "USD"}}},
            {"gpt-6", {{"input", 1.25}, {"output", 10}, {"cacheRead", 0.125}, {"waehrung", "USD"}}}};
        // Done tasks over the last weeks and logged progress, for the Statistiken charts.
        int n = 0;
        for (auto& p : u.bestand.geteilt->daten.projekte)
            for (auto& a : p.aufgaben)
                if (a.fertig) a.erledigt = seiten_fixture::vor(u.jetzt, 24.0 * double((n++ * 5) % 80) + 3);
        n = 0;
        for (auto& v : u.bestand.geteilt->daten.verlauf)
            if (v.projekt && n++ % 2 == 0) v.daten = {{"fortschritt", double((n * 17) % 100)}};
        // Changed in place: the pages' derivations follow the sections' numbers.
        u.bestand.geteilt->daten.geaendert(abschnitt_nummer("projekte"));
        u.bestand.geteilt->daten.geaendert(abschnitt_nummer("verlauf"));
        // Lies an hour ahead, so an age reckoned from it stays negative for the run and the data
        // placed below does not look stale.
        z.statistik.geladen_um = std::chrono::steady_clock::now() + std::chrono::hours(1);
        app::lege_ab(z.statistik.daten, std::optional(std::make_shared<const nlohmann::json>(seiten_fixture::statistik_antwort(u.jetzt))));
    };
    // Written straight into the server's data folder; the temporary stream closes with this
    // statement, so the log is complete before the first scene is drawn.
    std::ofstream(u.server.daten.pfad / "besucher.jsonl") << seiten_fixture::besucher_log(u.jetzt);
    // Makes the preparation for one map region. zeige_auf reads the same index, so the map shown
    // and the position worked out for the pointer use the same region.
    auto karte = [](size_t ausschnitt) {
        return [ausschnitt](Zustaende& z) {
            z.besucher.ausschnitt = ausschnitt;
            z.besucher.ort = seiten::besucher::Punkt{52.52, 13.405};
        };
    };
    szenen.insert(szenen.end(), {
        {"tokens", "Tokens", jahr, tokens},
        {"tokens-mitte", "Tokens", nullptr, tokens, false, 700},
        {"tokens-kosten", "Tokens", nullptr, tokens, false, 1450},
        {"tokens-ende", "Tokens", nullptr, tokens, true},
        {"tokens-30-codex", "Tokens", [](Zustaende& z) { z.tokens.zeitraum = Zeitraum::DreissigTage; z.tokens.ki = "codex"; }, tokens},
        {"statistik", "Statistiken", nullptr, statistik},
        {"statistik-ende", "Statistiken", nullptr, statistik, true},
        {"besucher", "Besucher", nullptr, besucher},
        {"besucher-liste", "Besucher", [](Zustaende& z) { z.besucher.ort.reset(); }, besucher, false, 640},
        {"besucher-ende", "Besucher", [](Zustaende& z) { z.besucher.ort.reset(); }, besucher, true},
        {"karte-welt", "Besucher", karte(0), besucher, false, 0, seiten::besucher::Punkt{40.713, -74.006}},
        {"karte-europa", "Besucher", karte(1), besucher, false, 0, seiten::besucher::Punkt{52.52, 13.405}},
        {"karte-deutschland", "Besucher", karte(2), besucher, false, 0, seiten::besucher::Punkt{48.137, 11.575}},
    });
    auto rdp = [](SeitenKontext& k, Zustaende& z) { seiten::rdp::zeige(k, z.rdp); };
    // Makes a preparation that puts the page into the state without a session and with the given
    // server status; nullopt stands for no answer yet. The value is captured by copy because the
    // returned function outlives this call.
    auto rdp_status = [](std::optional<nlohmann::json> j) {
        return [j](Zustaende& z) {
            z.rdp.sitzung.reset();
            // A query time an hour ahead keeps the last query from looking old, so the status
            // given here can stand while the pictures are taken.
            z.rdp.status_abgefragt = std::chrono::steady_clock::now() + std::chrono::hours(1);
            app::lege_ab(z.rdp.status, j);
        };
    };
    std::vector<Szene> rdpszenen = {
        {"rdp-pruefen", "Remote-Desktop", rdp_status(std::nullopt), rdp},
        {"rdp-teils", "Remote-Desktop", rdp_status(nlohmann::json{{"guacd", true}, {"pc", true}, {"vps", false}}), rdp},
        {"rdp-ohne-guacd", "Remote-Desktop",
         [&](Zustaende& z) {
             // Builds the preparation and runs it at once on z, then adds the message to the
             // result.
             rdp_status(nlohmann::json{{"guacd", false}, {"pc", true}, {"vps", true}})(z);
             z.rdp.meldung = sprache::uebersetze("Getrennt: " + sprache::uebersetze("Verbindung beendet"));
         },
         rdp},
        {"rdp-sitzung", "Remote-Desktop", [](Zustaende& z) { rdp_sitzung(z, Verbindungszustand::Verbunden, ""); }, rdp},
        {"rdp-senden", "Remote-Desktop",
         [](Zustaende& z) {
             // Needs the connected session that the scene before left in z; this one only opens
             // the text field on top of it.
             z.rdp.zwischenablage_offen = true;
             z.rdp.sende_text = "Hallo Desktop";
         },
         rdp},
        {"rdp-anmeldung", "Remote-Desktop",
         [](Zustaende& z) {
             z.rdp.zwischenablage_offen = false;
             rdp_sitzung(z, Verbindungszustand::Verbunden, "");
             // The display belongs to the mutex beside it, so it is locked even for this single
             // change. The new session is already in z at this point, and the lock must be the one
             // it holds.
             std::lock_guard l(z.rdp.sitzung->anzeige->sperre);
             z.rdp.sitzung->anzeige->a.benoetigt = std::vector<std::string>{"username", "password", "domain"};
         },
         rdp},
        {"rdp-getrennt", "Remote-Desktop",
         [](Zustaende& z) { rdp_sitzung(z, Verbindungszustand::Getrennt, "Tresor gesperrt"); }, rdp},
    };
    // Alone, or after all the others.
    if (std::getenv("QW_NUR_RDP")) szenen.clear();
    szenen.insert(szenen.end(), rdpszenen.begin(), rdpszenen.end());

    Zustaende z;
    int fehler = 0;
    for (const auto& s : szenen) {
        // Runs outside the frame and before panel locks the store, since some preparations take
        // that lock themselves.
        if (s.vorbereiten) s.vorbereiten(z);
        // Enough frames for sizes built on demand, measured widths and the background loads.
        for (int bild = 0; bild < 24; ++bild) {
            tf.bild([&] { panel(u, z, s); });
            // The pointer is moved after the frame has been drawn, so the page reacts to it from
            // the next frame on. Repeating it keeps the position right while the layout is still
            // settling.
            if (s.zeiger) zeige_auf(tf, z.besucher, *s.zeiger);
            // Saved in the last frame and before the buffers are swapped, because the content of
            // the back buffer is undefined after a swap. A failed save is remembered, but the
            // remaining scenes are still drawn.
            if (bild == 23 && !tf.speichere_png(ordner + "/" + s.name + ".png")) fehler = 1;
            glfwSwapBuffers(tf.fenster);
            // The first four frames wait longer to give background loads time: 4 * 60 + 20 * 10 =
            // 440 ms of waiting per scene, besides the drawing.
            std::this_thread::sleep_for(std::chrono::milliseconds(bild < 4 ? 60 : 10));
        }
        std::printf("%s\n", s.name.c_str());
    }
    // A size missing from the atlas's first build costs a rebuild in the frame that shows it.
    for (auto [familie, groesse] : stil::nachgereichte_groessen()) {
        std::fprintf(stderr, "size not in the first atlas: %s %.1f\n", stil::FAMILIENNAMEN[int(familie)].data(), groesse);
        fehler = 1;
    }
    return fehler;
}
