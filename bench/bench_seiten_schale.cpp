// Frames of the program over a store of 10,000 projects, inbox and change-log entries, signed in
// to a server that is not this PC: whole frames (App::update: title bar, page bar, footer, the
// page, the windows above it) of the Einstellungen page with every card open and of the window
// with the palette open, and the palette's own step with a search; each steady, after a data
// change and after a reload, and the palette's step and the whole window while its search is
// typed. In English, the program's first language, or in the one QW_BENCH_SPRACHE names.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <imgui.h>

#include "app.h"
#include "bench_daten.h"
#include "bildtext.h"
#include "datenbestand.h"
#include "direktleser.h"
#include "programm_bild.h"
#include "lokal.h"
#include "schale/schale.h"
#include "seite.h"
#include "seiten_bild.h"
#include "stil.h"

namespace {

using nlohmann::json;

constexpr int PROJEKTE = 10000;

// The "/api/alles" reply: bench_seiten's 10,000 projects, inbox and change-log entries, and the
// settings; the other sections empty.
const std::string& alles() {
    static const std::string text = [] {
        json a = json::parse(antwort());
        a["einstellungen"] = {{"daten", programmbild::einstellungen(std::string(sprache::code(seitenbild::sprache())))}};
        return als_antwort(a);
    }();
    return text;
}

Neuladung lies_neu() {
    Neuladung n = std::get<Neuladung>(direktleser::lies_alles(alles()));
    leite_ab(n);  // as the loader does it, before the lock
    return n;
}

struct Programm : programmbild::Programm {
    Programm() : programmbild::Programm(lies_neu(), std::string(sprache::code(seitenbild::sprache()))) {}
};

// What happens before a measured frame: nothing, a changed section (the settings for the
// Einstellungen page, the projects with one renamed for the palette), or a reload of all.
enum class Vorher { Nichts, Aenderung, Neuladen };

void aendere(Programm& p, bool projekte, int n) {
    Neuladung neu;
    p.a->datenbestand.schreibe([&](Datenbestand& d) {
        if (projekte) {
            neu.teil.projekte = d.projekte;
            neu.teil.projekte[size_t(n % PROJEKTE)].name = "Umbenannt " + std::to_string(n);
        } else {
            neu.teil.einstellungen = d.einstellungen;
            neu.teil.einstellungen["limits"]["claude"]["tag"] = 400000 + n;
        }
    });
    neu.abschnitte.set(abschnitt_nummer(projekte ? "projekte" : "einstellungen"));
    p.a->datenbestand.schreibe([&](Datenbestand& d) { d.tausche_ein(neu); });
}

void miss(benchmark::State& state, Programm& p, bool projekte) {
    const Vorher vorher = Vorher(state.range(0));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // On a thread of its own, as the jobs and the loader do it: what is replaced is freed there too.
        std::thread([&] {
            if (vorher == Vorher::Aenderung) aendere(p, projekte, ++n);
            if (vorher == Vorher::Neuladen) {
                Neuladung neu = lies_neu();
                p.a->datenbestand.schreibe([&](Datenbestand& d) { d.tausche_ein(neu); });
            }
        }).join();
        state.ResumeTiming();
        p.bild();
    }
}

constexpr const char* SUCHE = "nummer 4711";

void BM_Einstellungen(benchmark::State& state) {
    Programm p;
    p.a->seite = Seite::EINSTELLUNGEN;
    for (int i = 0; i < 10; ++i) p.bild();
    miss(state, p, false);
}
BENCHMARK(BM_Einstellungen)->ArgName("vorher")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The palette's step with the search typed (bench_seiten's page benchmarks give the page under it).
void BM_PaletteSuche(benchmark::State& state) {
    Programm p;
    p.nur_palette = true;
    p.a->palette = Befehlspalette{};
    for (int i = 0; i < 3; ++i) p.bild();
    for (const char* c = SUCHE; *c; ++c) p.tippe(*c);
    miss(state, p, true);
}
BENCHMARK(BM_PaletteSuche)->ArgName("vorher")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Each measured frame takes one more typed character; a finished search starts again in a
// newly opened palette. The palette's step alone, or (fenster:1) the whole window over the
// Übersicht.
void BM_PaletteTippen(benchmark::State& state) {
    Programm p;
    p.nur_palette = state.range(0) == 0;
    const std::string suche = SUCHE;
    size_t i = suche.size();
    for (auto _ : state) {
        if (i == suche.size()) {
            state.PauseTiming();
            p.a->palette = Befehlspalette{};
            for (int k = 0; k < 3; ++k) p.bild();
            i = 0;
            state.ResumeTiming();
        }
        p.tippe(suche[i++]);
    }
}
BENCHMARK(BM_PaletteTippen)->ArgName("fenster")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole window with the palette open over the Übersicht, after a change of the projects.
void BM_PaletteImFenster(benchmark::State& state) {
    Programm p;
    p.a->palette = Befehlspalette{};
    for (int i = 0; i < 3; ++i) p.bild();
    for (const char* c = SUCHE; *c; ++c) p.tippe(*c);
    miss(state, p, true);
}
BENCHMARK(BM_PaletteImFenster)->ArgName("vorher")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}
