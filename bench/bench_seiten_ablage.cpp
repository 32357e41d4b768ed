// Headless frames of the Dateien, Zwischenablage, Ablage, Anmeldedaten, Wächter, Besucher,
// Läufe and Chats pages over the most a user keeps on each (within the server's caps): steady,
// right after a data change (one record differs) and right after a reload (the same content
// in new records). New data is read and swapped in between the frames, as the loaders do it
// off the UI thread; only the frame that meets it is measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_daten.h"
#include "seiten/anmeldedaten.h"
#include "seiten/besucher.h"
#include "seiten/chats.h"
#include "seiten/dateien.h"
#include "seiten/laeufe.h"
#include "seiten/waechter.h"
#include "seiten/zwischenablage.h"
#include "seiten_bild.h"

namespace benchdaten {

using nlohmann::json;

std::string nr(int i, int breite = 4) {
    std::string s = std::to_string(i);
    return std::string(size_t(std::max(0, breite - int(s.size()))), '0') + s;
}

std::string zeit(int i) { return "2026-05-" + nr(1 + i % 28, 2) + "T" + nr(i % 24, 2) + ":" + nr(i % 60, 2) + ":00Z"; }

json dateiliste(int aenderung) {
    json e = json::array();
    for (int i = 0; i < 2000; ++i) {
        bool ordner = i < 120;
        json d{{"name", (ordner ? "Ordner " : "Bericht Nummer ") + nr(i) + (ordner ? "" : (i % 3 ? ".pdf" : ".jpg"))},
               {"ordner", ordner}, {"geaendert", zeit(i)}};
        if (!ordner) d["groesse"] = double(i) * 7919.0 + (i == 500 ? aenderung : 0);
        e.push_back(std::move(d));
    }
    return e;
}

// The listing slot as a finished load leaves it.
void setze_liste(DateienZustand& z, const json& eintraege) {
    std::lock_guard l(z.liste->sperre);
    z.liste->stand = std::make_shared<const seiten::dateien::Ladestand>(seiten::dateien::eintraege(json{{"eintraege", eintraege}}));
}

std::vector<ZwischenEintrag> verlauf(int aenderung) {
    const char* apps[] = {"chrome.exe", "Code.exe", "explorer.exe", "WindowsTerminal.exe"};
    std::vector<ZwischenEintrag> v;
    for (int i = 0; i < 500; ++i) {
        ZwischenEintrag e;
        e.id = "z" + nr(i);
        e.art = i % 9 == 0 ? "link" : i % 23 == 0 ? "bild" : "text";
        if (e.art == "link") e.inhalt = "https://example.org/artikel/" + nr(i) + "?quelle=zwischenablage";
        else if (e.art == "text") {
            e.inhalt = "Kopierter Text Nummer " + nr(i) + " mit Umlauten: äöü ß.";
            for (int z = 0; z < i % 4; ++z) e.inhalt += "\nZeile " + std::to_string(z + 2) + " des kopierten Texts, etwas länger, damit sie umbricht, wenn das Fenster schmal ist.";
        }
        e.app = apps[i % 4];
        e.erstellt = zeit(i);
        e.zuletzt = zeit(i + (i == 7 ? aenderung : 0));
        e.anzahl = uint32_t(1 + i % 5);
        e.gepinnt = i % 31 == 0;
        v.push_back(std::move(e));
    }
    return v;
}

Ablage ablage(int aenderung) {
    Ablage a;
    for (int o = 0; o < 12; ++o) a.ordner.push_back("Ordner " + std::to_string(o));
    const char* arten[] = {"snippet", "link", "prompt", "befehl"};
    for (int i = 0; i < 1000; ++i) {
        AblageEintrag e;
        e.id = "a" + nr(i);
        e.titel = "Eintrag " + nr(i) + (i == 3 ? " " + std::to_string(aenderung) : "");
        e.art = arten[i % 4];
        if (e.art == "link") {
            e.inhalt = "https://example.org/doku/" + nr(i);
        } else {
            e.inhalt = "echo \"Schritt 1 von " + nr(i) + "\"";
            for (int z = 0; z < i % 10; ++z) e.inhalt += "\nZeile " + std::to_string(z + 2) + ": npm run build -- --mode produktion --ziel ordner/" + nr(i);
        }
        if (i % 3) e.ordner = a.ordner[size_t(i % 12)];
        e.tags = {"tag" + std::to_string(i % 7), "werkzeug"};
        if (e.art == "befehl") e.sprache = "bash";
        e.erstellt = zeit(i);
        e.aktualisiert = zeit(i * 7);
        a.eintraege.push_back(std::move(e));
    }
    return a;
}

std::vector<json> anmeldedaten(int aenderung) {
    std::vector<json> v;
    for (int i = 0; i < 300; ++i) {
        json e{{"id", "c" + nr(i)}, {"dienst", "Dienst " + nr((i * 37) % 300) + (i == 11 ? std::to_string(aenderung) : "")},
               {"benutzer", i % 5 ? "morva" + std::to_string(i) + "@example.org" : ""}, {"hatPasswort", i % 7 != 0},
               {"url", i % 2 ? "https://dienst" + std::to_string(i) + ".example.org/anmelden" : ""},
               {"notiz", i % 3 == 0 ? "Zweiter Faktor über die App, Wiederherstellungscodes im Tresor." : ""}};
        v.push_back(std::move(e));
    }
    return v;
}

void setze_anmeldedaten(AnmeldedatenZustand& z, std::vector<json> liste) {
    app::lege_ab(z.liste, std::optional(std::make_shared<const std::vector<json>>(std::move(liste))));
}

json funde(int aenderung) {
    const char* arten[] = {"login", "scanner", "scraping", "portscan"};
    json e = json::array();
    for (int i = 0; i < 500; ++i)
        e.push_back({{"art", arten[i % 4]}, {"ip", "203.0." + std::to_string(i / 250) + "." + std::to_string(i % 250)}, {"zeit", zeit(i)},
                     {"zuletzt", zeit(i + (i % 3))}, {"n", 1 + i % 40 + (i == 2 ? aenderung : 0)},
                     {"detail", "GET /wp-login.php?versuch=" + nr(i) + " – Anfrage von einem bekannten Scanner, Kennung im Kopf."}});
    return {{"eintraege", e}, {"portscan", true}};
}

json besucher(int aenderung) {
    json besuche = json::array(), punkte = json::array();
    for (int i = 0; i < 5000; ++i)
        besuche.push_back({{"ip", "198.51." + std::to_string(i / 250) + "." + std::to_string(i % 250)}, {"agent", "Mozilla/5.0 Nummer " + nr(i)},
                           {"zeit", zeit(i)}, {"ort", "Berlin"}, {"land", "DE"}, {"lat", 52.52}, {"lon", 13.4},
                           {"aufrufe", 3 + (i == 9 ? aenderung : 0)}, {"geraet", "Desktop"}, {"system", "Windows"}, {"browser", "Firefox"},
                           {"weg", json::array({{{"pfad", "/blog"}, {"zeit", zeit(i)}}, {{"pfad", "/shop"}, {"zeit", zeit(i + 1)}}})}});
    for (int i = 0; i < 300; ++i) punkte.push_back({{"lat", -50 + i % 100}, {"lon", -170 + i}, {"personen", i % 20}, {"jetzt", i % 7 == 0 ? 1 : 0}});
    return {{"besucher", besuche}, {"punkte", punkte}, {"seiten", {"blog", "shop"}}, {"jetzt", 3},
            {"heute", {{"personen", 120}, {"aufrufe", 400}}}, {"woche", {{"personen", 900}, {"aufrufe", 3000}}},
            {"monat", {{"personen", 5000}, {"aufrufe", 15000}}},
            {"top", {{"land", {{{"name", "DE"}, {"n", 4000}}, {{"name", "PL"}, {"n", 1000}}}}}}};
}

json laeufe(int aenderung) {
    json quellen = json::array(), liste = json::array();
    for (const char* q : {"PC", "VPS"}) {
        quellen.push_back({{"quelle", q}, {"stand", zeit(1)}, {"veraltet", false},
                           {"hinweise", {"Prozesse über die PC-Brücke erfasst.", "Logs nur mit erkannten Diagnosen."}}});
        for (int i = 0; i < 50; ++i) {
            json zeilen = json::array();
            for (int z = 0; z < 40; ++z) zeilen.push_back("[" + zeit(z) + "] Schritt " + std::to_string(z) + ": Werkzeug lief, Ergebnis geprüft");
            liste.push_back({{"id", std::string(q) + nr(i)}, {"quelle", q}, {"name", i % 2 ? "codex" : "claude"}, {"art", i % 3 ? "prozess" : "log"},
                             {"status", i % 5 ? "läuft" : "beendet"}, {"start", zeit(i)}, {"laufzeit", 3600.0 + i + (i == 4 ? aenderung : 0)},
                             {"pid", 1000 + i}, {"kommando", "claude --print \"Aufgabe " + nr(i) + "\""},
                             {"datei", "C:/Users/Morva/.claude/projects/sitzung-" + nr(i) + ".jsonl"}, {"zeilen", zeilen}});
        }
    }
    return {{"quellen", quellen}, {"laeufe", liste}};
}

void setze_laeufe(LaeufeZustand& z, json daten) {
    std::lock_guard l(z.daten->sperre);
    z.daten->wert = std::make_shared<const json>(std::move(daten));
}

std::vector<json> chats(int aenderung) {
    std::vector<json> v;
    for (int c = 0; c < 300; ++c) {
        json nachrichten = json::array();
        int n = c == 0 ? 200 : 20;
        for (int i = 0; i < n; ++i) {
            std::string text = i % 2 ? "Erledigt: die Datei ist angelegt und die Tests laufen durch." : "Bitte leg die Datei an und lass die Tests laufen.";
            for (int z = 0; z < i % 4; ++z) text += "\nNoch eine Zeile der Antwort mit etwas mehr Text, damit sie in der Spalte umbricht.";
            nachrichten.push_back({{"wer", i % 2 ? "claude" : "ich"}, {"zeit", zeit(i)}, {"text", text}});
        }
        v.push_back({{"id", "chat" + nr(c)}, {"titel", "Chat über Aufgabe " + nr(c) + (c == 5 ? " " + std::to_string(aenderung) : "")},
                     {"status", c % 9 ? "fertig" : "fehler"}, {"aktualisiert", zeit(c)}, {"nachrichten", nachrichten}});
    }
    return v;
}

}

namespace {

using namespace benchdaten;
using Uhr = std::chrono::steady_clock;

enum class Vorher { Nichts, Aenderung, Neuladen };

// Frames over `seite` with the data `lege(0)` puts in place; before each measured one,
// `lege(n)` puts new data in place on a thread of its own, as a load does it: what it makes and
// frees is not the UI thread's heap work. `n` is the change's number after a data change (one
// record differs), 0 after a reload (the same content in new records).
template <class F>
void bilder(benchmark::State& state, seitenbild::Bild& b, F&& seite, const std::function<void(int)>& lege) {
    lege(0);
    for (int i = 0; i < 8; ++i) b.zeichne(seite);  // fonts of every size, measured widths
    const Vorher vorher = Vorher(state.range(0));
    int n = 0;
    for (auto _ : state) {
        if (vorher != Vorher::Nichts) {
            state.PauseTiming();
            std::thread([&] { lege(vorher == Vorher::Aenderung ? ++n : 0); }).join();
            state.ResumeTiming();
        }
        b.zeichne(seite);
    }
}

// A section replaced as a reload does: the new records made apart, swapped in under the lock
// with a new section number, what they replace freed after it.
template <class T>
void tausche(seitenbild::Bild& b, std::string_view abschnitt, T& feld_von(Datenbestand&), T neu) {
    b.bestand.schreibe([&](Datenbestand& d) {
        std::swap(feld_von(d), neu);
        d.geaendert(abschnitt_nummer(abschnitt));
    });
}

#define BILDER(BM) BENCHMARK(BM)->ArgName("vorher")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)

// ---- Dateien: a folder of 2,000 entries ----

void BM_Dateien(benchmark::State& state) {
    seitenbild::Bild b;
    DateienZustand z;
    z.geladen_fuer = z.ordner;  // the listing is there: no load starts
    z.links_geladen = true;
    bilder(state, b, [&](SeitenKontext& k) { seiten::dateien::zeige(k, z); },
           [&](int n) { setze_liste(z, dateiliste(n)); });
}
BILDER(BM_Dateien);

// ---- Zwischenablage and Ablage: 500 copies, 1,000 snippets ----

std::vector<ZwischenEintrag>& verlauf_von(Datenbestand& d) { return d.zwischenablage; }
Ablage& ablage_von(Datenbestand& d) { return d.ablage; }

void BM_Zwischenablage(benchmark::State& state) {
    seitenbild::Bild b;
    ZwischenablageZustand z;
    bilder(state, b, [&](SeitenKontext& k) { seiten::zwischenablage::zeige(k, z); },
           [&](int n) { tausche(b, "zwischenablage", verlauf_von, verlauf(n)); });
}
BILDER(BM_Zwischenablage);

void BM_Ablage(benchmark::State& state) {
    seitenbild::Bild b;
    ZwischenablageZustand z;
    z.reiter = 1;
    bilder(state, b, [&](SeitenKontext& k) { seiten::zwischenablage::zeige(k, z); },
           [&](int n) { tausche(b, "ablage", ablage_von, ablage(n)); });
}
BILDER(BM_Ablage);

// ---- Anmeldedaten: 300 credentials ----

void BM_Anmeldedaten(benchmark::State& state) {
    seitenbild::Bild b;
    AnmeldedatenZustand z;
    z.geladen = true;  // the list is there: no load starts
    bilder(state, b, [&](SeitenKontext& k) { seiten::anmeldedaten::zeige(k, z); },
           [&](int n) { setze_anmeldedaten(z, anmeldedaten(n)); });
}
BILDER(BM_Anmeldedaten);

// ---- Wächter: 500 findings, the watcher's cap ----

void BM_Waechter(benchmark::State& state) {
    seitenbild::Bild b;
    WaechterZustand z;
    z.geladen_um = Uhr::now() + std::chrono::hours(1);  // no load starts
    bilder(state, b, [&](SeitenKontext& k) { seiten::waechter::zeige(k, z); },
           [&](int n) { app::lege_ab(z.funde, std::optional(std::make_shared<const json>(funde(n)))); });
}
BILDER(BM_Waechter);

// ---- Besucher: 5,000 visits of 30 days ----

void BM_BesucherSeite(benchmark::State& state) {
    seitenbild::Bild b;
    BesucherSeite z;
    z.geladen_um = Uhr::now() + std::chrono::hours(1);  // no load starts
    bilder(state, b, [&](SeitenKontext& k) { seiten::besucher::zeige(k, z); },
           [&](int n) { app::lege_ab(z.daten, std::optional(seiten::besucher::lies_stand(besucher(n)))); });
}
BILDER(BM_BesucherSeite);

// ---- Läufe: 50 runs with 40 log lines on each of PC and VPS ----

void BM_Laeufe(benchmark::State& state) {
    seitenbild::Bild b;
    LaeufeZustand z;
    z.geladen_um = Uhr::now() + std::chrono::hours(1);  // no load starts
    bilder(state, b, [&](SeitenKontext& k) { seiten::laeufe::zeige(k, z); },
           [&](int n) { setze_laeufe(z, laeufe(n)); });
}
BILDER(BM_Laeufe);

// ---- Chats: 300 chats, the one shown with 200 messages ----

std::vector<json>& chats_von(Datenbestand& d) { return d.chats; }

void BM_Chats(benchmark::State& state) {
    seitenbild::Bild b;
    ChatsZustand z;
    bilder(state, b, [&](SeitenKontext& k) { seiten::chats::zeige(k, z); },
           [&](int n) { tausche(b, "chats", chats_von, chats(n)); });
}
BILDER(BM_Chats);

}
