// Frames of the program over a store of 10,000 projects, inbox and change-log entries, signed in
// to a server that is not this PC: whole frames (App::update: title bar, page bar, footer, the
// page, the windows above it) of the Einstellungen page with every card open and of the window with the palette open, and the
// palette's own step with a search; each steady, after a data change and after a reload, and
// the palette's step and the whole window while its search is typed. In English, the program's
// first language, or in the one QW_BENCH_SPRACHE names.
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
        json einstellungen{{"sprache", sprache::code(seitenbild::sprache())}, {"theme", "dunkel"}, {"akzent", "orange"}, {"schrift", "tafel"}, {"durchsicht", 0},
                           {"vpsClaude", "pcAus"},
                           {"zwischenablage", {{"aktiv", true}, {"max", 250}, {"ausgeschlosseneApps", {"KeePass.exe", "1Password.exe"}}}},
                           {"limits", {{"claude", {{"tag", 400000}, {"woche", nullptr}}}, {"codex", {{"tag", nullptr}, {"woche", 1000000}}}}},
                           {"pfade", {{"projekte", {"D:/Code", "C:/Users/Morva/Documents/GitHub"}}, {"obsidian", "D:/Notizen"}}}};
        json a = json::parse(antwort());
        a["einstellungen"] = {{"daten", einstellungen}};
        return als_antwort(a);
    }();
    return text;
}

Neuladung lies_neu() {
    Neuladung n = std::get<Neuladung>(direktleser::lies_alles(alles()));
    leite_ab(n);  // as the loader does it, before the lock
    return n;
}

// The gated cards' replies, as their loads leave them: thirty devices and keys, forty backups.
void fuelle_karten(EinstellungenZustand& z) {
    json sitzungen = json::array();
    for (int i = 0; i < 30; ++i)
        sitzungen.push_back({{"id", "s" + std::to_string(i)}, {"name", "Gerät " + std::to_string(i)}, {"art", i % 3 ? "app" : "schluessel"},
                             {"zuletzt", "2026-05-01T10:00:00Z"}, {"ablauf", i % 2 ? "2026-06-01T10:00:00Z" : ""}, {"dauerhaft", i == 0}});
    app::lege_ab(z.zugang.slot, std::optional(json{{"lokal", false}, {"ich", "s0"}, {"sitzungen", sitzungen}}));
    app::lege_ab(z.sicherheit.slot, std::optional(json{{"fern", false}, {"hello", true}, {"dauerhaft", true}, {"appStunden", 24},
                                                        {"ntfy", "https://ntfy.sh/ein-langer-zufallsname"}}));
    json liste = json::array();
    for (int i = 0; i < 40; ++i)
        liste.push_back({{"name", "sicherung-2026-05-" + std::to_string(10 + i % 20) + "-" + std::to_string(i) + ".zip"},
                         {"zeit", "2026-05-01T10:00:00Z"}, {"groesse", 123456 + i}});
    app::lege_ab(z.sicherungen.slot, std::optional(json{{"ordner", "/srv/quellwerk/sicherungen"}, {"liste", liste}}));
}

// The program in settings folders of its own, logged in (its loader and event threads are not
// started: the store is filled here), drawn headless.
struct Programm {
    std::filesystem::path ordner = std::filesystem::temp_directory_path() / ("qw-bench-schale-" + std::to_string(::getpid()));
    Kopflos bildschirm;
    std::unique_ptr<App> a;

    Programm() {
        std::filesystem::create_directories(ordner);
        ::setenv("APPDATA", (ordner / "roaming").c_str(), 1);
        ::setenv("LOCALAPPDATA", (ordner / "lokal").c_str(), 1);
        lokal::schreibe_design(Design{.sprache = std::string(sprache::code(seitenbild::sprache()))});
        a = App::neu(Start{});
        // Another loopback address with nothing behind it: a server that is not this PC, and no request leaves the machine.
        a->api = ApiKlient::neu("http://127.0.0.2:9", "bench-token-bench-token-bench");
        a->angemeldet = true;
        a->laden_gestartet = true;
        a->bruecken_dialog.offen = false;
        a->tresor->entsperrt = true;
        a->tresor->dauerhaft = true;
        Neuladung n = lies_neu();
        a->datenbestand.schreibe([&](Datenbestand& d) {
            d.tausche_ein(n);
            d.geladen = true;
            d.bruecke = json{{"verbunden", true}, {"lokal", false}, {"name", "PC"}, {"seit", "2026-05-01T10:00:00Z"}};
        });
        fuelle_karten(a->einstellungen);
        for (int i = 0; i < 10; ++i) bild();  // fonts of every size, measured widths
    }
    ~Programm() {
        a.reset();  // before the toolkit's context goes
        std::error_code f;
        std::filesystem::remove_all(ordner, f);
    }

    // A whole frame, or with `nur_palette` the palette's step alone (what it adds to any page's frame).
    bool nur_palette = false;
    void bild() {
        bildschirm.bild([&] {
            if (nur_palette) schale::palette_schritt(*a, SEITEN, a->palette, palette::lies_tasten());
            else a->update();
        });
        a->ctx.nimm_wartezeit(10);
    }
    static constexpr uint64_t SEITEN[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    // One character into the focused field, as the backend hands it over, and its frame.
    void tippe(char c) {
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
        bild();
    }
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
