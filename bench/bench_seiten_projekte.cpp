// Headless frames of the Projekte cards, the project detail (its Aufgaben and Verlauf tabs) and
// the Eingang over the most a user keeps: 10,000 projects, inbox and change-log entries, and
// 10,000 tasks in the open project. Steady, right after a data change (a reply of the section
// the page shows, with one record more or changed) and right after a full reload (the same
// content in new records). Replies are read and swapped in between the frames as the loaders do
// it, off the UI thread; only the frame that meets the new data is measured.
#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api.h"
#include "bench_daten.h"
#include "datenbestand.h"
#include "direktleser.h"
#include "seiten/eingang.h"
#include "seiten/projekte.h"
#include "seiten_bild.h"

namespace {

using nlohmann::json;

constexpr int N = 10000;
const std::string OFFEN = "p7";  // the project the detail shows, with N tasks

std::string tag(int i) { return std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1); }

// Texts of one to four lines at the window's width, so rows differ in height.
std::string satz(int i, const char* anfang) {
    std::string t = std::string(anfang) + " " + std::to_string(i);
    for (int z = 0; z < i % 4; ++z)
        t += ", und dazu noch ein ganzer Satz, der die Zeile füllt, damit der Eintrag umbricht und höher wird als die anderen";
    return t;
}

json alles_wert() {
    const char* status[] = {"idee", "läuft", "pausiert", "wartet", "fertig"};
    const char* prio[] = {"hoch", "mittel", "niedrig"};
    const char* eingang_status[] = {"neu", "gelesen", "erledigt", "verschoben", "neu"};
    const char* arten[] = {"aufgabe", "idee", "bug", "frage"};
    const char* wer[] = {"ich", "claude", "codex"};
    json projekte = json::array(), eingang = json::array(), verlauf = json::array();
    for (int i = 0; i < N; ++i) {
        std::string id = "p" + std::to_string(i);
        json aufgaben = json::array();
        for (int a = 0; a < (id == OFFEN ? N : 1); ++a) {
            json t{{"id", id + "-a" + std::to_string(a)}, {"text", "Aufgabe " + std::to_string(a) + " des Projekts"},
                   {"fertig", a % 3 == 0}, {"erstellt", "2026-05-01T10:00:00Z"}};
            if (a % 2) t["faellig"] = "2026-06-" + tag(a);
            if (a % 5 == 1) t["wer"] = wer[a % 3];
            aufgaben.push_back(std::move(t));
        }
        projekte.push_back({{"id", id}, {"name", "Projekt Nummer " + std::to_string(i)}, {"beschreibung", "Eine Beschreibung mit Umlauten: äöü"},
                            {"status", status[i % 5]}, {"prioritaet", prio[i % 3]}, {"fortschritt", double(i % 101)},
                            {"naechster", i % 6 ? "Nächster Schritt " + std::to_string(i) : ""}, {"tags", {"tag" + std::to_string(i % 40), "web", "c"}},
                            {"archiviert", i % 17 == 0}, {"erstellt", "2026-01-01T00:00:00Z"}, {"aktualisiert", "2026-05-" + tag(i) + "T12:00:00Z"},
                            {"notizen", ""}, {"aufgaben", aufgaben}, {"ordner", "C:\\Code\\projekt-" + std::to_string(i)}});
        json e{{"id", "e" + std::to_string(i)}, {"text", satz(i, "Eingang")}, {"erstellt", "2026-05-" + tag(i) + "T10:00:00Z"},
               {"wer", wer[i % 3]}, {"art", arten[i % 4]}, {"wichtigkeit", prio[i % 3]}, {"status", eingang_status[i % 5]},
               {"anhaenge", i % 7 ? json::array() : json::array({"anhaenge/datei-0a1b2c-Foto " + std::to_string(i) + ".png", "anhaenge/log.txt"})},
               {"projekt", "p" + std::to_string((i * 13) % N)}};
        if (i % 5 == 2) {
            e["ergebnis"] = satz(i + 1, "Erledigt");
            e["ergebnisProjekt"] = "p" + std::to_string(i % N);
        }
        eingang.push_back(std::move(e));
        verlauf.push_back({{"id", "v" + std::to_string(i)}, {"zeit", "2026-05-" + tag(i) + "T10:00:00Z"}, {"wer", wer[i % 3]},
                           {"text", satz(i, "Änderung")}, {"projekt", i % 2 ? "p" + std::to_string(i) : OFFEN}, {"art", "projekt"},
                           {"daten", nullptr}});
    }
    json alles{{"projekte", {{"daten", {{"projekte", projekte}}}}}, {"eingang", {{"daten", {{"eintraege", eingang}}}}},
               {"verlauf", {{"daten", {{"eintraege", verlauf}}}}}, {"einstellungen", {{"daten", json::object()}}},
               {"konfig", {{"name", "Morva"}, {"module", json::object()}}}};
    return alles;
}

const json& alles() {
    static const json a = alles_wert();
    return a;
}

const std::string& antwort() {
    static const std::string a = als_antwort(alles());
    return a;
}

// What app::lade_alles does with the reply: read and derived apart, swapped in under the lock.
void lade_alles(seitenbild::Bild& b) {
    Neuladung neu = std::get<Neuladung>(direktleser::lies_alles(antwort()));
    leite_ab(neu);
    b.bestand.schreibe([&](Datenbestand& d) { d.tausche_ein(neu); });
}

// One section reply, as app::lade_abschnitt reads and swaps it in.
void lade_abschnitt(seitenbild::Bild& b, std::string_view name, const std::string& text, Neuladung& neu) {
    neu = std::get<Neuladung>(direktleser::lies_abschnitt(name, text));
    leite_ab(neu);
    b.bestand.schreibe([&](Datenbestand& d) { d.tausche_ein(neu); });
}

// The reply of one section as the full load has it, and the same with `aendere` applied to its list.
struct Abschnittstexte {
    std::string name, vorher, nachher;
    Abschnittstexte(std::string abschnitt, const char* liste, const std::function<void(json&)>& aendere) : name(std::move(abschnitt)) {
        json a = alles()[name];
        vorher = als_antwort(a);
        aendere(a["daten"][liste]);
        nachher = als_antwort(a);
    }
};

enum class Vorher { Nichts, Aenderung, Neuladen };

// Frames over `seite`. Before each measured one: for a data change the section of `texte` comes
// as a reply, in turn with and without the change, so each differs from what is stored; for a
// reload the whole reply comes again. What they replace is freed before the next one, outside
// the measured frame.
void bilder(benchmark::State& state, Vorher vorher, const Abschnittstexte& texte, const std::function<void(SeitenKontext&)>& seite) {
    seitenbild::Bild b;
    lade_alles(b);
    for (int i = 0; i < 8; ++i) b.zeichne(seite);  // fonts of every size, measured widths
    Neuladung neu;
    int n = 0;
    for (auto _ : state) {
        if (vorher != Vorher::Nichts) {
            state.PauseTiming();
            neu = Neuladung{};
            if (vorher == Vorher::Aenderung) lade_abschnitt(b, texte.name, ++n % 2 ? texte.nachher : texte.vorher, neu);
            else lade_alles(b);
            state.ResumeTiming();
        }
        b.zeichne(seite);
    }
}

// A frame after new data takes a read of the reply before it, many times the frame: a fixed
// number of them keeps a whole run of the program short.
constexpr int NEU_BILDER = 20;
#define BILDER(BM)                                                                           \
    BENCHMARK(BM)->ArgName("vorher")->Arg(0)->Unit(benchmark::kMillisecond);                 \
    BENCHMARK(BM)->ArgName("vorher")->Arg(1)->Arg(2)->Iterations(NEU_BILDER)->Unit(benchmark::kMillisecond)

void BM_Eingang(benchmark::State& state) {
    // A new entry arrives: it is the newest, on top of the list.
    static const Abschnittstexte texte("eingang", "eintraege", [](json& liste) {
        json e = liste[3];
        e["id"] = "neu";
        e["status"] = "neu";
        liste.push_back(std::move(e));
    });
    EingangZustand z;
    bilder(state, Vorher(state.range(0)), texte, [&](SeitenKontext& k) { seiten::eingang::zeige(k, z); });
}
BILDER(BM_Eingang);

void BM_ProjekteKarten(benchmark::State& state) {
    // One project's progress changes.
    static const Abschnittstexte texte("projekte", "projekte", [](json& liste) { liste[31]["fortschritt"] = 99.0; });
    ProjekteZustand z;
    bilder(state, Vorher(state.range(0)), texte, [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, std::nullopt); });
}
BILDER(BM_ProjekteKarten);

// The detail of the project with 10,000 tasks and 5,000 change-log entries, on the tab of the
// first argument (0 Aufgaben, 3 Verlauf); a change ticks one of its tasks or logs a change to it.
void BM_ProjektDetail(benchmark::State& state) {
    static const Abschnittstexte aufgabe("projekte", "projekte", [](json& liste) {
        for (auto& p : liste)
            if (p["id"] == OFFEN) p["aufgaben"][4]["fertig"] = true;
    });
    static const Abschnittstexte verlauf("verlauf", "eintraege", [](json& liste) {
        liste.push_back({{"id", "neu"}, {"zeit", "2026-06-01T10:00:00Z"}, {"wer", "claude"}, {"text", "Neu"}, {"projekt", OFFEN},
                         {"art", "projekt"}, {"daten", nullptr}});
    });
    ProjekteZustand z;
    z.reiter = uint8_t(state.range(0));
    const std::optional<std::string> offen = OFFEN;
    bilder(state, Vorher(state.range(1)), z.reiter == 3 ? verlauf : aufgabe,
           [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, offen); });
}
BENCHMARK(BM_ProjektDetail)->ArgNames({"reiter", "vorher"})->ArgsProduct({{0, 3}, {0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjektDetail)
    ->ArgNames({"reiter", "vorher"})
    ->ArgsProduct({{0, 3}, {1, 2}})
    ->Iterations(NEU_BILDER)
    ->Unit(benchmark::kMillisecond);

}
