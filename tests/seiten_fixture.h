/*
 * Free functions each turn one reference time into a JSON section, and Umgebung writes these
 * sections into the test server's store and reads them back through a client. Varied values come
 * from index arithmetic and not from a random generator, so the same reference time gives the same
 * data. Sections refer to each other by ids built from row positions, such as "p2" for the second
 * project, so moving a row changes what other tables point to. Umgebung sets up access and logs in
 * first, then seeds while the server is stopped, and loads the store last. A set-up step that
 * fails leaves its message in fehler.
 */
#pragma once
// The built-in server seeded with realistic data for the projects and inbox pages (a few dozen
// projects with tasks, inbox entries with attachments, change log, chats, a drive folder, PC
// runs) and a logged-in client with its store, for end-to-end tests and the screenshots.
// Header-only: tests/ compiles each test file with hilfen.cpp alone.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "auftrag.h"
#include "datenbestand.h"
#include "format.h"
#include "hilfen.h"
#include "kontext.h"
#include "tresor.h"

namespace seiten_fixture {

using nlohmann::json;
using Zeit = std::chrono::system_clock::time_point;

// Formats in UTC, because gmtime_r fills tm and the literal Z in the pattern promises UTC.
// Fractions of a second are lost in the conversion to time_t. The result has 20 characters for
// four-digit years, which fits the buffer with its terminator.
inline std::string rfc3339(Zeit t) {
    std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char puffer[32];
    std::strftime(puffer, sizeof puffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return puffer;
}
// Counts back from jetzt: a larger value is further in the past. Fractions work down to whole
// seconds, so 0.05 hours becomes 180 seconds.
inline std::string vor(Zeit jetzt, double stunden) {
    return rfc3339(jetzt - std::chrono::seconds(static_cast<long long>(stunden * 3600)));
}
// The sign runs the other way from vor: positive days lie in the future, negative ones in the
// past, so tag(jetzt, -3) is three days ago.
inline std::string tag(Zeit jetzt, int tage) { return format::iso_datum(jetzt + std::chrono::hours(24 * tage)); }

// One row of the project table. fortschritt is a percentage from 0 to 100, and an empty naechster
// stands for a project with no next step. The pointers refer to string literals, so nothing has to
// be freed.
struct ProjektVorlage {
    const char* name;
    const char* beschreibung;
    const char* status;
    const char* prioritaet;
    double fortschritt;
    const char* naechster;
    std::vector<std::string> tags;
};

// Built once on the first call and shared by reference afterwards. The row index fixes the project
// id (index 0 is "p1"), and eingang, token_daten and lege_dateien_an name projects by that id. A
// row inserted in the middle therefore shifts those references, and one appended at the end
// changes which rows count as archived.
inline const std::vector<ProjektVorlage>& vorlagen() {
    static const std::vector<ProjektVorlage> v = {
        {"Quellwerk Desktop", "Der Windows-Client der Kommandozentrale in C++ und Dear ImGui.", "läuft", "hoch", 72, "Eingang-Seite fertig zeichnen", {"cpp", "imgui", "client"}},
        {"Werkbank 3D-Druck", "Halterungen und Gehäuse für die Werkbank, gedruckt in PETG.", "läuft", "mittel", 45, "Kabelkanal neu konstruieren", {"3d-druck", "hardware"}},
        {"Homelab Backup", "Nächtliche Sicherung der VPS-Daten nach Hause, verschlüsselt.", "wartet", "hoch", 60, "Auf neue Festplatte warten", {"server", "backup"}},
        {"Bewerbungsmappe 2026", "Lebenslauf, Anschreiben und Zeugnisse aktuell halten.", "läuft", "hoch", 35, "Anschreiben für Praktikum überarbeiten", {"schule", "bewerbung"}},
        {"Wetterstation", "ESP32 mit BME280 auf dem Balkon, Werte an den Server.", "pausiert", "niedrig", 20, "", {"esp32", "hardware", "sensor"}},
        {"Portfolio-Webseite", "Statische Seite mit Projekten, gebaut mit Astro.", "idee", "mittel", 5, "Design-Skizzen sammeln", {"web"}},
        {"Vokabeltrainer", "Kleine App für Englisch- und Polnisch-Vokabeln mit Spaced Repetition.", "läuft", "mittel", 55, "Import aus CSV", {"app", "schule"}},
        {"Discord-Bot", "Bot für den Klassenserver: Hausaufgaben-Erinnerungen.", "fertig", "niedrig", 100, "", {"bot", "web"}},
        {"Fahrrad-Tracker", "GPS-Logger am Rad, Auswertung der Strecken.", "idee", "niedrig", 0, "", {"hardware", "gps"}},
        {"Mathe-Nachhilfe", "Übungsblätter und Lösungen für die 8. Klasse.", "läuft", "mittel", 40, "Blatt 4 Bruchrechnung", {"schule"}},
        {"Smart-Home Licht", "Zigbee-Lampen über Home Assistant steuern.", "wartet", "mittel", 30, "Neuen Koordinator bestellen", {"smarthome", "hardware"}},
        {"Schülerzeitung Layout", "Satz der Ausgabe mit Scribus, Vorlagen pflegen.", "fertig", "mittel", 100, "", {"schule", "design"}},
        {"Rust lernen", "Das Buch durcharbeiten, kleine Übungsprojekte.", "pausiert", "niedrig", 25, "Kapitel 8: Collections", {"rust", "lernen"}},
        {"Modellbahn Steuerung", "DCC-Steuerung mit Arduino und eigenem Stellpult.", "idee", "niedrig", 10, "", {"arduino", "hardware"}},
        {"Klimaanlage Serverraum", "Temperaturwarnung per ntfy, wenn es zu warm wird.", "läuft", "hoch", 80, "Schwellwerte testen", {"server", "sensor"}},
        {"Übersetzungen Polnisch", "Sprachtabelle der App ins Polnische bringen.", "läuft", "mittel", 65, "Restliche 40 Texte", {"client", "sprache"}},
        {"Garten-Bewässerung", "Magnetventile und Bodenfeuchte-Sensoren, gesteuert vom Pi.", "idee", "mittel", 0, "Teileliste machen", {"hardware", "garten"}},
        {"Kalender-Sync", "Schulkalender automatisch in den eigenen Kalender.", "fertig", "niedrig", 100, "", {"web", "schule"}},
        {"Spiel-Jam Juni", "Kleines Spiel in Godot für den Game-Jam.", "idee", "mittel", 0, "Thema abwarten", {"godot", "spiel"}},
        {"Ładowarka USB-C", "Eigene Ladeplatine mit USB-C PD, Layout in KiCad.", "läuft", "niedrig", 15, "Schaltplan prüfen lassen", {"hardware", "kicad"}},
        {"Foto-Archiv", "Alte Familienfotos scannen und verschlagworten.", "pausiert", "niedrig", 50, "", {"fotos"}},
        {"Ferienjob Planung", "Bewerbungen für den Sommer-Ferienjob.", "wartet", "hoch", 50, "Rückmeldung Bäckerei abwarten", {"bewerbung"}},
        {"Linux-Dotfiles", "Konfiguration für Shell, Editor und Fenstermanager.", "läuft", "niedrig", 85, "Neovim-Plugins aufräumen", {"linux"}},
        {"Referat Energiewende", "Präsentation für Erdkunde, 15 Minuten.", "fertig", "hoch", 100, "", {"schule"}},
        {"Notiz-App Sync", "Obsidian-Vault zwischen PC und Handy synchronisieren.", "idee", "niedrig", 0, "", {"obsidian"}},
        {"Robotik-AG Greifer", "Greifarm für den Wettbewerbsroboter.", "läuft", "hoch", 30, "Servo-Halterung drucken", {"robotik", "3d-druck"}},
        {"Alter Laptop als NAS", "Debian, Samba und Festplatten-Spindown.", "fertig", "niedrig", 100, "", {"server", "linux"}},
        {"Zeichen-Tablet Treiber", "Tasten des Tablets unter Linux belegen.", "idee", "niedrig", 0, "", {"linux"}},
        {"Taschengeld-Tabelle", "Einnahmen und Ausgaben im Blick behalten.", "pausiert", "niedrig", 40, "", {"finanzen"}},
        {"Schach-Engine", "Eine kleine Schach-Engine in C mit Alpha-Beta-Suche.", "läuft", "mittel", 22, "Zuggenerator testen", {"c", "spiel"}},
        {"Archiv: Minecraft-Server", "Alter Server für die Klasse.", "fertig", "niedrig", 100, "", {"server", "spiel"}},
        {"Archiv: Blog 2024", "Altes Blog, nur noch zum Nachlesen.", "fertig", "niedrig", 100, "", {"web"}},
    };
    return v;
}

// Expands the templates into full project objects with tasks, dates and optional folders.
// Everything that is not in the template is derived from the row index i.
inline json projekte(Zeit jetzt) {
    json liste = json::array();
    const auto& v = vorlagen();
    for (size_t i = 0; i < v.size(); ++i) {
        const auto& t = v[i];
        std::string id = "p" + std::to_string(i + 1);
        json aufgaben = json::array();
        // The first term equals i % 6, and projects strictly between 0 and 100 percent get two
        // more, so n runs from 0 to 7. Row 5 at 5 percent gets 5 + 2 = 7 tasks, while row 18 at 0
        // percent gets none, which covers the empty task list.
        size_t n = (i * 7) % 6 + (t.fortschritt > 0 && t.fortschritt < 100 ? 2 : 0);
        static const char* texte[] = {"Anforderungen aufschreiben", "Ersten Entwurf bauen", "Tests schreiben", "Mit Papa besprechen",
                                      "Teile bestellen", "Dokumentation ergänzen", "Fehler beim Start beheben", "Aufräumen"};
        for (size_t a = 0; a < n; ++a) {
            // Starting the text at i + a varies the tasks between neighbouring projects, and since
            // n stays below 8 no text repeats within one project. The first, fourth and seventh
            // tasks are done.
            json aufgabe{{"id", id + "-a" + std::to_string(a + 1)}, {"text", texte[(i + a) % 8]}, {"fertig", a % 3 == 0},
                         {"erstellt", vor(jetzt, 24.0 * double(20 - a))}};
            // Only odd tasks have a due date: a = 1 gives yesterday and is still open, so it is
            // overdue, a = 3 gives tomorrow and a = 5 gives three days ahead.
            if (a % 2 == 1) aufgabe["faellig"] = tag(jetzt, int(a) - 2);
            // Tasks 1 and 5 go to claude, 2 and 6 to ich, and 0, 3 and 4 have no "wer" key at all,
            // so readers must cope with its absence.
            if (a % 4 == 1) aufgabe["wer"] = "claude";
            if (a % 4 == 2) aufgabe["wer"] = "ich";
            aufgaben.push_back(aufgabe);
        }
        // The index arithmetic is unsigned: v.size() - 2 needs at least two rows, and 120 - i * 3
        // needs i to stay at 40 or below or it wraps to a huge number. With 32 rows the last
        // project is created 93 days after the first, 27 days ago. The update age grows with the
        // square of i, from 2.5 hours for row 0 to 25 hours for row 3, so recent changes lie close
        // together.
        json p{{"id", id}, {"name", t.name}, {"beschreibung", t.beschreibung}, {"status", t.status}, {"prioritaet", t.prioritaet},
               {"fortschritt", t.fortschritt}, {"naechster", t.naechster}, {"tags", t.tags}, {"archiviert", i >= v.size() - 2},
               {"erstellt", vor(jetzt, 24.0 * double(120 - i * 3))}, {"aktualisiert", vor(jetzt, 2.5 * double(i * i + 1))},
               {"notizen", i == 0 ? "# Quellwerk\n\nDie Seiten zeichnen nur, die Regeln liegen daneben.\n\n- Eingang: Entwurf bleibt bei Fehlern\n- Projekte: Filter, Suche, vier Sortierungen\n" : ""},
               {"aufgaben", aufgaben}};
        // Every third project has a local folder, and the two path styles alternate: row 0 gets
        // the backslash form ending in projekt-1, row 3 gets D:/Code/projekt-4.
        if (i % 3 == 0) p["ordner"] = std::string(i % 2 ? "D:/Code/" : "C:\\Users\\Morva\\Documents\\GitHub\\") + "projekt-" + std::to_string(i + 1);
        // Relative to the drive directory. It must match the path that lege_dateien_an creates,
        // otherwise p2 points to a folder that does not exist.
        if (i == 1) p["dateien"] = "Claude/3D-Druck/Werkbank";
        liste.push_back(p);
    }
    return liste;
}

// Builds the inbox entries from a local table, oldest first. lege_dateien_an calls this again to
// learn which attachment files to write, so each path listed here gets a file on disk.
inline json eingang(Zeit jetzt) {
    // A null projekt or ergebnis means that the entry has none and the key is left out. anhaenge
    // holds paths relative to the data directory, already starting with "anhaenge/".
    struct E {
        const char* text;
        const char* art;
        const char* wichtigkeit;
        const char* status;
        const char* wer;
        const char* projekt;
        std::vector<std::string> anhaenge;
        const char* ergebnis;
    };
    const std::vector<E> v = {
        {"Kannst du die Filterleiste der Projektliste so bauen, dass sie auf schmalen Fenstern umbricht?", "aufgabe", "hoch", "neu", "ich", "p1", {}, nullptr},
        {"Idee: Die Wetterstation könnte auch die Luftqualität messen (SGP30).", "idee", "niedrig", "neu", "ich", "p5", {"anhaenge/datei-3fa2c1-Sensor Datenblatt.pdf"}, nullptr},
        {"Beim Start der App erscheint kurz ein weißes Fenster. Foto anbei.", "bug", "hoch", "gelesen", "ich", "p1", {"anhaenge/datei-a1b2c3-Startbild.png", "anhaenge/datei-0f0e0d-log.txt"}, nullptr},
        {"Welche Festplatte passt am besten für das Backup?", "frage", "mittel", "erledigt", "ich", "p3", {}, "Eine 4-TB-CMR-Platte (WD Red Plus) reicht für drei Jahre; SMR vermeiden."},
        {"Bitte die Stückliste für den Kabelkanal aus dem CAD-Modell ziehen.", "aufgabe", "mittel", "verschoben", "claude", "p2", {"anhaenge/datei-77aa11-Kabelkanal.step"}, "Als Aufgabe im Projekt angelegt."},
        {"Übersetzung der Fehlermeldungen ins Polnische prüfen.", "aufgabe", "mittel", "neu", "ich", "p16", {}, nullptr},
        {"Mathe-Blatt 4: Lösungen zum Abgleich erstellen.", "aufgabe", "niedrig", "gelesen", "ich", "p10", {"anhaenge/datei-5c5c5c-Blatt 4.pdf"}, nullptr},
        {"Schwellwert für die Serverraum-Warnung auf 28 °C setzen?", "frage", "hoch", "neu", "ich", "p15", {}, nullptr},
        {"Logdatei vom Absturz gestern Abend.", "bug", "mittel", "erledigt", "ich", nullptr, {"anhaenge/datei-9b9b9b-absturz.log"}, "Ursache: leere Sprachtabelle beim ersten Start. Behoben."},
        {"Dotfiles: zsh-Startzeit messen und verkürzen.", "aufgabe", "niedrig", "neu", "codex", "p23", {}, nullptr},
        {"Eine Frage zum Ferienjob-Anschreiben: du oder Sie?", "frage", "mittel", "erledigt", "ich", "p22", {}, "Sie – bei Bewerbungen immer förmlich."},
        {"Neuer Status „wartet“ für Projekte, die auf Teile warten.", "idee", "mittel", "umgebaut", "ich", nullptr, {}, nullptr},
        {"Robotik-Greifer: Servo zittert unter Last, Video anbei.", "bug", "hoch", "neu", "ich", "p26", {"anhaenge/datei-c0ffee-greifer.mp4"}, nullptr},
        {"Schach-Engine: Perft-Tests für die Startstellung ergänzen.", "aufgabe", "mittel", "gelesen", "claude", "p30", {}, nullptr},
    };
    json liste = json::array();
    for (size_t i = 0; i < v.size(); ++i) {
        const E& e = v[i];
        // The age is 3 hours times the square of the distance from the end: with 14 rows the first
        // entry is 3 * 196 = 588 hours old and the last 3 hours. The list thus runs from old to
        // new with the newest entries closest together.
        json j{{"id", "e" + std::to_string(i + 1)}, {"text", e.text}, {"erstellt", vor(jetzt, 3.0 * double(v.size() - i) * double(v.size() - i))},
               {"wer", e.wer}, {"art", e.art}, {"wichtigkeit", e.wichtigkeit}, {"status", e.status}, {"anhaenge", e.anhaenge}};
        // The null check is required, since a null char pointer must not be turned into a JSON
        // string.
        if (e.projekt) j["projekt"] = e.projekt;
        // The result refers back to the entry's own project. The ninth entry has a result but no
        // project, so it gets ergebnis without ergebnisProjekt.
        if (e.ergebnis) {
            j["ergebnis"] = e.ergebnis;
            if (e.projekt) j["ergebnisProjekt"] = e.projekt;
        }
        liste.push_back(j);
    }
    return liste;
}

// Writes 60 change log entries, cycling through five actors and five texts and stepping five
// projects further each time.
inline json verlauf(Zeit jetzt) {
    const char* wer[] = {"ich", "claude", "codex", "ich", "antigravity"};
    const char* was[] = {"Projekt „{}“ geändert", "Aufgabe „Tests schreiben“ erledigt", "Neu im Eingang: „Logdatei“",
                         "Aufgabe „Teile bestellen“ angelegt", "Notizen von „{}“ bearbeitet"};
    json liste = json::array();
    const auto& v = vorlagen();
    // Counts down so that the oldest entry comes first: i = 59 is about 1392 hours old, i = 0 only
    // 3 minutes. The ids follow i, so they fall from v59 to v0 along the list.
    for (int i = 59; i >= 0; --i) {
        size_t p = size_t(i * 5) % v.size();
        std::string text = was[i % 5];
        // Only two of the five texts contain the placeholder; the others stay as they are. The 2
        // is the length of "{}".
        if (auto pos = text.find("{}"); pos != std::string::npos) text.replace(pos, 2, v[p].name);
        json e{{"id", "v" + std::to_string(i)}, {"zeit", vor(jetzt, 0.4 * double(i) * double(i) + 0.05)}, {"wer", wer[i % 5]},
               {"text", text}, {"art", "projekt"}, {"daten", nullptr}};
        // Entries with i % 7 == 3 carry no project key, even where the text names a project.
        if (i % 7 != 3) e["projekt"] = "p" + std::to_string(p + 1);
        // Has to come after the line above, which has already set "p11" for i = 2. The replacement
        // id matches no project, so a lookup for this entry finds nothing.
        if (i == 2) e["projekt"] = "p-geloescht";
        liste.push_back(e);
    }
    return liste;
}

// The entries differ in shape on purpose of coverage: one id is the number 7 while the others are
// strings, one message carries a fehler flag, and the last chat has a plain string where the
// others have a message array. Code that reads chats can therefore not assume one type for these
// fields.
inline json chats(Zeit jetzt) {
    return json::array({
        {{"id", "c1"}, {"titel", "Räum den Downloads-Ordner auf"}, {"status", "fertig"}, {"erstellt", vor(jetzt, 5)}, {"aktualisiert", vor(jetzt, 4.8)},
         {"nachrichten", json::array({
             {{"wer", "ich"}, {"zeit", vor(jetzt, 5)}, {"text", "Räum den Downloads-Ordner auf: alles älter als 30 Tage in ein Archiv."}},
             {{"wer", "claude"}, {"zeit", vor(jetzt, 4.9)}, {"text", "Erledigt. 214 Dateien (3,1 GB) liegen jetzt in Downloads/Archiv-2026-05. Installer habe ich gelöscht, PDFs behalten."}},
             {{"wer", "ich"}, {"zeit", vor(jetzt, 4.85)}, {"text", "Danke! Kannst du die PDFs noch nach Fach sortieren?"}},
             {{"wer", "claude"}, {"zeit", vor(jetzt, 4.8)}, {"text", "Ja: Mathe 23, Deutsch 11, Englisch 9, Sonstiges 17. Ordner heißen wie die Fächer."}},
         })}},
        {{"id", 7}, {"titel", "Windows-Updates installieren"}, {"status", "läuft"}, {"erstellt", vor(jetzt, 0.2)}, {"aktualisiert", vor(jetzt, 0.1)},
         {"nachrichten", json::array({{{"wer", "ich"}, {"zeit", vor(jetzt, 0.2)}, {"text", "Installier bitte die ausstehenden Windows-Updates und starte nicht neu."}}})}},
        {{"id", "c3"}, {"titel", "Drucker geht nicht"}, {"status", "fehler"}, {"erstellt", vor(jetzt, 30)}, {"aktualisiert", vor(jetzt, 29)},
         {"nachrichten", json::array({
             {{"wer", "ich"}, {"zeit", vor(jetzt, 30)}, {"text", "Der Drucker im Flur druckt nichts mehr."}},
             {{"wer", "claude"}, {"zeit", vor(jetzt, 29)}, {"text", "Der Druckerdienst antwortet nicht (Spooler-Fehler 0x00000709).", }, {"fehler", true}},
         })}},
        {{"id", "c4"}, {"titel", "Screenshots der Woche sammeln"}, {"status", "fertig"}, {"erstellt", vor(jetzt, 70)}, {"aktualisiert", vor(jetzt, 69)},
         {"nachrichten", "kaputt"}},
    });
}

// Token rows of the last fortnight for the three tools and a few projects, plus rtk savings.
inline json token_daten(Zeit jetzt) {
    json zeilen = json::array();
    const char* kis[] = {"claude", "codex", "antigravity"};
    const char* modelle[] = {"claude-sonnet-4", "gpt-5-codex", "gemini-2.5-pro"};
    for (int d = 13; d >= 0; --d)
        for (int k = 0; k < 3; ++k)
            for (int p = 1; p <= 6; ++p) {
                // Each tool has its own base level, the sine moves it between 40 and 160 percent,
                // and dividing by p makes p1 the heaviest project. For claude and p1 the value
                // thus stays between 36000 and 144000.
                double basis = (k == 0 ? 90000 : k == 1 ? 40000 : 15000) * (1.0 + 0.6 * std::sin(d * 0.9 + p + k)) / double(p);
                // Leaves gaps in the series. Six consecutive values of p hit a multiple of five
                // once or twice, so each tool loses one or two projects a day but never the whole
                // day. Today claude lacks p5 and codex lacks p4.
                if ((d + p + k) % 5 == 0) continue;
                // Rows are positional arrays without keys, so the column order is part of the
                // format. The four amounts are floating-point shares of basis: a basis of 90000
                // gives 27000, 9000, 18000 and 126000.
                zeilen.push_back(json::array({tag(jetzt, -d), 10 + p, kis[k], modelle[k], "p" + std::to_string(p), basis * 0.3, basis * 0.1,
                                              basis * 0.2, basis * 1.4, 12}));
            }
    json rtk = json::array();
    // One object per day for the last week, oldest first, falling from 12000 + 6 * 3100 = 30600
    // six days ago to 12000 today.
    for (int d = 6; d >= 0; --d) rtk.push_back({{"tag", tag(jetzt, -d)}, {"gespart", 12000 + d * 3100}});
    // quellen reports a state for rtk and claude only, so the other two tools have rows but no
    // source entry.
    return {{"zeilen", zeilen}, {"rtk", rtk}, {"quellen", {{"rtk", {{"ok", true}}}, {"claude", {{"ok", true}}}}}};
}

// Three runs with different sets of fields. fehler is null in the first, an object in the second
// and absent in the third, which also has no pid or kommando and an empty line list. laufzeit is
// in seconds: the first run began 1.2 hours ago, which is 4320 seconds.
inline json laeufe_pc(Zeit jetzt) {
    return {
        {"stand", vor(jetzt, 0.02)},
        {"hinweise", {"Codex-Sitzungen aus ~/.codex/sessions", "Claude-Logs aus %APPDATA%\\Claude"}},
        {"laeufe", json::array({
            {{"id", "4711"}, {"name", "claude"}, {"art", "prozess"}, {"status", "läuft"}, {"pid", 4711}, {"start", vor(jetzt, 1.2)}, {"laufzeit", 4320.5},
             {"kommando", "claude --dangerously-skip-permissions -p \"Eingang abarbeiten\""}, {"datei", ""}, {"hinweis", "Arbeitet den Eingang ab"},
             {"fehler", nullptr}, {"zeilen", {"Lese Eingang: 5 neue Einträge", "Bearbeite e1: Filterleiste", "Baue Projekt …"}}},
            {{"id", "codex-0519"}, {"name", "codex"}, {"art", "auftrag"}, {"status", "beendet"}, {"pid", 0}, {"start", vor(jetzt, 20)}, {"laufzeit", 1865},
             {"kommando", "codex exec --full-auto"}, {"datei", "C:\\Users\\Morva\\.codex\\sessions\\2026-05-19.jsonl"}, {"hinweis", ""},
             {"fehler", {{"kategorie", "Build"}, {"zeile", "error C2065: 'kontext': nicht deklarierter Bezeichner"}}},
             {"zeilen", {"cmake --build build", "[41/97] Building CXX object", "error C2065: 'kontext': nicht deklarierter Bezeichner"}}},
            {{"id", "agy-3"}, {"name", "antigravity"}, {"art", "log"}, {"status", "fertig"}, {"start", vor(jetzt, 50)}, {"laufzeit", 59.9},
             {"datei", "antigravity/logs/2026-05-18.log"}, {"zeilen", json::array()}},
        })},
    };
}

// Creates the drive folder of project p2, the stored attachments and the PC runs file.
inline void lege_dateien_an(const std::filesystem::path& daten, Zeit jetzt) {
    namespace fs = std::filesystem;
    // The part below drive is the "dateien" value of p2 in projekte; change both together.
    fs::path drive = daten / "drive" / "Claude" / "3D-Druck" / "Werkbank";
    fs::create_directories(drive / "Bilder" / "2024");
    fs::create_directories(drive / "STL");
    // Opening an ofstream does not create parent directories, and a failed open throws nothing by
    // default, so each target directory is created before its first write. Binary mode keeps the
    // byte counts exact on every platform.
    auto schreibe = [](const fs::path& p, std::string inhalt) { std::ofstream(p, std::ios::binary) << inhalt; };
    schreibe(drive / "Stückliste.csv", "Teil;Anzahl\nM3-Schraube;40\nPETG-Rolle;2\n");
    schreibe(drive / "Notizen zum Druck.md", "# Druck\n\n0,2 mm Schicht, 240 °C.\n");
    // Filler bytes give the listing realistic sizes: 150000 bytes here and 2400000 for the
    // picture. The contents are not a valid model or image.
    schreibe(drive / "STL" / "halter.stl", std::string(150000, 's'));
    schreibe(drive / "Bilder" / "2024" / "werkbank.jpg", std::string(2400000, 'j'));
    fs::create_directories(daten / "anhaenge");
    // Reading e["anhaenge"] from a const object requires the key to exist, so eingang has to set
    // it even for entries without attachments. The paths already contain the directory name and
    // are joined directly to daten.
    for (const auto& e : eingang(jetzt))
        for (const auto& a : e["anhaenge"]) schreibe(daten / a.get<std::string>(), "Anhang " + a.get<std::string>());
    schreibe(daten / "laeufe-pc.json", laeufe_pc(jetzt).dump());
}

// A few hundred applications across three tabs (and some without one), with events, every
// status and next step, and the tabs they belong to.
inline json bewerbungs_reiter() {
    // These ids are what the "reiter" field in bewerbungen refers to.
    return json::array({{{"id", "r1"}, {"name", "Praktikum 2026"}}, {{"id", "r2"}, {"name", "Ausbildung 2027"}},
                        {{"id", "r3"}, {"name", "Ferienjob Sommer"}}});
}

// Walks through the tables below with a separate modulus for each, so the combinations keep
// changing across the list. Each modulus must equal the length of its table: a larger one would
// read past the end, a smaller one would leave rows unused.
inline json bewerbungen(Zeit jetzt, int anzahl = 320) {
    static const char* firmen[] = {"Stadtwerke Kiel", "Bäckerei Lindner", "Nordlicht Software GmbH", "Autohaus Petersen", "Zahnarztpraxis Dr. Özdemir",
                                   "Hafen Logistik AG", "Buchhandlung Seitenweise", "Elektro Brandt", "Kita Sonnenschein", "Tischlerei Holzwurm",
                                   "Apotheke am Markt", "Fahrradladen Speiche", "Rathaus Eckernförde", "Werft Jensen & Söhne", "Café Kranich",
                                   "Ökohof Wiesengrund", "Tierarztpraxis Möller", "Druckerei Schwarz", "Zoo Neumünster", "Ärztehaus Süd"};
    static const char* personen[] = {"Frau Anna Schmidt", "Herr Dr. Max Muster", "Frau Petra Łukasik", "Herr Jens Hansen", "", "Frau Dr. Lea Wolff",
                                     "Herr Tim Ohlsen", ""};
    static const char* orte[] = {"24103 Kiel", "24340 Eckernförde", "24534 Neumünster", "24937 Flensburg", "", "23552 Lübeck"};
    static const char* bereiche[] = {"Verwaltung", "IT", "Verkauf", "Werkstatt", "Pflege", "Küche", "Lager", ""};
    static const char* stati[] = {"Offen", "Offen", "Offen", "Rückfrage", "Gespräch", "Zusage", "Absage", "Absage", "Geplant", "Zurückgezogen", "Offen"};
    // The empty string means no tab, and "r9" is an id that bewerbungs_reiter does not define.
    // This table and arten both have seven entries and share i % 7, so tab and kind change
    // together.
    static const char* reiter[] = {"r1", "r2", "r3", "r1", "", "r2", "r9"};
    static const char* arten[] = {"Praktikum", "Ausbildung", "Ferienjob", "Praktikum", "Minijob", "Ausbildung", "Sonstiges"};
    json liste = json::array();
    for (int i = 0; i < anzahl; ++i) {
        std::string status = stati[i % 11];
        std::string firma = firmen[i % 20];
        // Keeps company names unique once the table repeats: entry 20 becomes "Stadtwerke Kiel 2"
        // and entry 319 "Ärztehaus Süd 16".
        if (i >= 20) firma += " " + std::to_string(i / 20 + 1);
        // Since 7 and 45 share no factor, every age from 0 to 44 days turns up once in 45
        // consecutive entries, without following the list order. Entry 10 gives 70 % 45 = 25.
        int vor_tagen = (i * 7) % 45;
        // The different moduli leave different fields empty, so incomplete records occur in many
        // combinations. A planned application has no sending date. Creation lies two days before
        // sending: entry 1 is sent 7 days ago and created 9 days ago.
        json b{{"id", "b" + std::to_string(i + 1)}, {"nr", i + 1}, {"firma", firma}, {"bereich", bereiche[i % 8]},
               {"ansprechpartner", personen[i % 8]}, {"strasse", i % 3 ? "Hafenstraße " + std::to_string(i % 40 + 1) : ""},
               {"ort", orte[i % 6]}, {"email", i % 4 ? "bewerbung" + std::to_string(i) + "@" + std::string(i % 2 ? "firma.de" : "beispiel.org") : ""},
               {"gesendet", status == "Geplant" ? "" : tag(jetzt, -vor_tagen)}, {"status", status},
               {"notiz", i % 5 == 0 ? "Anschreiben mit Fotos geschickt.\nZweite Zeile der Notiz." : ""}, {"art", arten[i % 7]},
               {"zeitraum", i % 3 == 0 ? "22.02.–05.03.2027" : ""}, {"telefon", i % 2 ? "0431 " + std::to_string(100000 + i * 37) : ""},
               {"webseite", i % 3 == 1 ? "https://www.firma" + std::to_string(i) + ".de/jobs/" : ""}, {"antwort", ""}, {"termin", ""},
               {"nachfassen", ""}, {"reiter", reiter[i % 7]}, {"favorit", i % 9 == 0}, {"erstellt", vor(jetzt, 24.0 * (vor_tagen + 2))},
               {"ereignisse", json::array()}};
        // Appointments range from yesterday to two days ahead, and only odd entries carry a time.
        // Entry 4 gets yesterday as a bare date, entry 15 the day after tomorrow at 14:30, so
        // readers must accept both forms.
        if (status == "Gespräch") b["termin"] = tag(jetzt, i % 4 - 1) + (i % 2 ? "T14:30" : "");
        // Halving the age puts the answer no earlier than the sending date: entry 6 was sent 42
        // days ago and answered 21 days ago.
        if (status == "Absage" || status == "Zusage") b["antwort"] = tag(jetzt, -(vor_tagen / 2));
        if (status == "Offen" && i % 6 == 1) b["nachfassen"] = tag(jetzt, i % 3 - 1);
        auto& ev = b["ereignisse"];
        // The number and letter keep event ids unique across all applications. Entry 3 shows how
        // the conditions combine: sent 21 days ago (a), a query yesterday (c) and an undeliverable
        // mail today (d), but no confirmation, since 3 % 4 is not 1.
        if (status != "Geplant") ev.push_back({{"id", "ev" + std::to_string(i) + "a"}, {"datum", tag(jetzt, -vor_tagen)}, {"art", "Gesendet"}, {"text", "Per Mail geschickt"}});
        if (i % 4 == 1) ev.push_back({{"id", "ev" + std::to_string(i) + "b"}, {"datum", tag(jetzt, -vor_tagen + 2)}, {"art", "Bestätigung"}, {"text", "Eingangsbestätigung erhalten"}});
        if (status == "Rückfrage") ev.push_back({{"id", "ev" + std::to_string(i) + "c"}, {"datum", tag(jetzt, -1)}, {"art", "Status"}, {"text", "Status: Offen → Rückfrage"}});
        if (i % 29 == 3) ev.push_back({{"id", "ev" + std::to_string(i) + "d"}, {"datum", tag(jetzt, 0)}, {"art", "Notiz"}, {"text", "Mail unzustellbar: Postfach voll"}});
        liste.push_back(b);
    }
    return liste;
}

// A few dozen deadlines of every rhythm and kind, some overdue, some done.
inline json fristen(Zeit jetzt, int anzahl = 36) {
    static const char* namen[] = {"Streaming-Abo", "TÜV Roller", "Handyvertrag", "Domain morva.de", "Zahnarzttermin", "Haftpflicht",
                                  "Cloud-Speicher", "Bahncard", "Musik-Abo", "Server VPS", "Führerschein Theorie", "Zeitschrift"};
    static const char* arten[] = {"Abo", "Fahrzeug", "Vertrag", "Server & Domain", "Termin", "Vertrag", "Abo", "Sonstiges", "Abo", "Server & Domain", "Termin", ""};
    // The four tables of this function are parallel and share the index n, so a new deadline needs
    // a value in each of them and a new modulus. 0 months marks a one-off deadline.
    static const int monate[] = {1, 24, 12, 12, 0, 12, 1, 12, 1, 3, 0, 6};
    static const double betraege[] = {13.99, 0, 25, 12, 0, 48.5, 2.99, 59.9, 10.99, 30, 0, 24};
    json liste = json::array();
    for (int i = 0; i < anzahl; ++i) {
        int n = i % 12;
        // Dates spread from 30 days ago to at most 59 days ahead: entry 0 gives -30, entry 5 gives
        // 65 - 30 = 35. The explicit json(...) on both sides of the conditionals is needed because
        // a number and nullptr have no common type. An amount of 0 in the table becomes null.
        json f{{"id", "f" + std::to_string(i + 1)}, {"name", std::string(namen[n]) + (i >= 12 ? " " + std::to_string(i / 12 + 1) : "")},
               {"datum", tag(jetzt, (i * 13) % 90 - 30)}, {"art", arten[n]}, {"monate", monate[n]},
               {"betrag", betraege[n] > 0 ? json(betraege[n]) : json(nullptr)}, {"erinnerung", i % 4 == 0 ? json(14) : json(nullptr)},
               {"notiz", i % 5 == 0 ? "Kündigungsfrist 3 Monate\nKundennummer 4711" : ""}, {"fertig", false}, {"erledigt", nullptr},
               {"erstellt", vor(jetzt, 400)}, {"aktualisiert", vor(jetzt, 30)}};
        // Only one-off deadlines are marked as done, and only in the first two rounds of the
        // table. With 36 entries that is 4, 10, 16 and 22, while 28 and 34 stay open.
        if (monate[n] == 0 && i < 24) {
            f["fertig"] = true;
            f["erledigt"] = tag(jetzt, -3);
        }
        liste.push_back(f);
    }
    return liste;
}

// The handles a page context is built from, as App holds them.
struct Griffe {
    ApiKlient api;
    BestandHandle bestand = BestandHandle::neu();
    Toasts toasts = std::make_shared<ToastListe>();
    std::shared_ptr<TresorStatus> tresor = std::make_shared<TresorStatus>();
    Abmeldung abgemeldet;
    // Shared through the pointer, so each holder of a copy sees the same flag. It starts as false,
    // meaning that no token load is running.
    std::shared_ptr<std::atomic<bool>> tokens_laden = std::make_shared<std::atomic<bool>>(false);
    Slot<Navigation> navigation_geteilt = app::neuer_slot<Navigation>();
    GuiKontext ctx;
    EntsperrFormular entsperren;
    std::optional<Navigation> navigation;

    // Everything except daten comes from this object's own members. The braces fill SeitenKontext
    // by position, so this order has to follow its declaration.
    SeitenKontext kontext(Datenbestand& daten) {
        return SeitenKontext{daten, api, ctx, bestand, toasts, tresor, abgemeldet, tokens_laden, entsperren, navigation, navigation_geteilt};
    }
};

// A logged-in client against the built-in server seeded with the data above, its store loaded.
struct Umgebung : Griffe {
    // Taken once and passed to each generator, so relative ages agree between the sections and the
    // files.
    Zeit jetzt = std::chrono::system_clock::now();
    TestServer server;
    Zugang zugang;
    std::string fehler;  // why the set-up failed

    // `mit_tokens`: the store holds token rows as the Tokens loader would have put them.
    explicit Umgebung(bool mit_daten = true, bool mit_tokens = true) {
        if (!server.laeuft()) {
            fehler = server.fehler;
            return;
        }
        // Fills zugang, which the login below needs, so it cannot be moved after it.
        if (auto f = richte_ein(server, zugang)) {
            fehler = *f;
            return;
        }
        auto k = angemeldeter_klient(server, zugang);
        // The result holds either an error text or the client; once the text is ruled out,
        // std::get cannot fail.
        if (auto* f = std::get_if<std::string>(&k)) {
            fehler = *f;
            return;
        }
        api = std::get<ApiKlient>(k);
        // Must run before lade_alles, which otherwise would load the store without the seeded
        // sections. The client obtained before the restart is used again afterwards.
        if (mit_daten) saee();
        if (auto f = app::lade_alles(api, bestand)) {
            fehler = "lade_alles: " + f->text();
            return;
        }
        // Token rows go straight into the local store and not through the server, so they do not
        // depend on mit_daten. The named lock l holds until the end of the block and covers the
        // assignment.
        if (mit_tokens) {
            auto l = bestand.sperre();
            bestand.geteilt->daten.tokens = token_daten(jetzt);
        }
    }

    // Stops the server, writes the sections into its store file and the files beside it, starts it again.
    void saee() {
        namespace fs = std::filesystem;
        // The store file is read and rewritten between stoppe and starte, so the server is not
        // working with it while it changes.
        server.stoppe();
        fs::path datei = server.daten.pfad / "store.json";
        // Parsing throws if the file is missing or empty, so the server must have written its
        // store before this is called.
        json store = json::parse(std::ifstream(datei));
        // A reference into store, so the assignments below change the document itself. Missing
        // keys are created on access, and whatever is not assigned here is written back unchanged.
        auto& a = store["abschnitte"];
        a["projekte"]["projekte"] = projekte(jetzt);
        a["eingang"]["eintraege"] = eingang(jetzt);
        a["verlauf"]["eintraege"] = verlauf(jetzt);
        a["chats"]["eintraege"] = chats(jetzt);
        a["bewerbungen"]["eintraege"] = bewerbungen(jetzt);
        a["bewerbungen"]["reiter"] = bewerbungs_reiter();
        a["fristen"]["eintraege"] = fristen(jetzt);
        // One tool has only a daily limit and the other only a weekly one, with null for the
        // absent one; antigravity gets no entry here.
        a["einstellungen"]["limits"]["claude"] = {{"tag", 400000}, {"woche", nullptr}};
        a["einstellungen"]["limits"]["codex"] = {{"tag", nullptr}, {"woche", 1000000}};
        // The temporary stream is closed at the end of this statement, so the content is written
        // out before the server starts again.
        std::ofstream(datei) << store.dump();
        lege_dateien_an(server.daten.pfad, jetzt);
        if (!server.starte()) fehler = server.fehler;
    }
};

}
