// How long a reply holds the store's lock: every frame draws under it, so the next frame waits
// that long. A section reply of the projects or the change log alone at 10,000 records (what each
// change event reloads), and the whole "/api/alles" reply, each read and swapped in as the loader
// does it; the figure is the time between taking the lock and giving it back. And the heap and the
// time of a whole load as the loader does it, the first and a reload.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api.h"
#include "auftrag.h"
#include "bench_daten.h"
#include "datenbestand.h"
#include "direktleser.h"

namespace {

using Uhr = std::chrono::steady_clock;

// One section of the whole reply as the server sends "/api/daten/<name>", with hol_text's spare bytes.
std::string abschnitt_antwort(const char* name) {
    return als_antwort(nlohmann::json::parse(antwort())[name]);
}

// The reply as it arrives from hol_text: allocated once, with its spare bytes.
std::string angekommen() {
    std::string t;
    t.reserve(antwort().size() + api::TEXT_POLSTER);
    t.assign(antwort());
    return t;
}

BestandHandle voller_bestand() {
    BestandHandle b = BestandHandle::neu();
    Neuladung n = std::get<Neuladung>(direktleser::lies_alles(antwort()));
    b.ersetze([&](const Datenbestand& d) { leite_ab(n, &d); }, [&](Datenbestand& d) { d.tausche_ein(n); });
    return b;
}

// Read before the lock, derived before it with the store's other section, swapped in under it:
// the time under the lock.
double unter_der_sperre(const BestandHandle& b, Neuladung& neu) {
    Uhr::time_point an, ab;
    b.ersetze([&](const Datenbestand& d) { leite_ab(neu, &d); }, [&](Datenbestand& d) {
        an = Uhr::now();
        d.tausche_ein(neu);
        ab = Uhr::now();
    });
    return std::chrono::duration<double>(ab - an).count();
}

void mit_laengster(benchmark::internal::Benchmark* b) {
    // A fixed count: the time under the lock is far too short to fill the usual minimum.
    b->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    });
}

void BM_SperreAbschnitt(benchmark::State& state) {
    const char* name = state.range(0) == 0 ? "projekte" : "verlauf";
    const std::string text = abschnitt_antwort(name);
    BestandHandle b = voller_bestand();
    double laengste = 0;
    for (auto _ : state) {
        auto gelesen = direktleser::lies_abschnitt(name, text);
        Neuladung neu = std::get<Neuladung>(std::move(gelesen));
        double s = unter_der_sperre(b, neu);
        laengste = std::max(laengste, s);
        state.SetIterationTime(s);
    }
    state.counters["laengste_us"] = laengste * 1e6;
    state.SetLabel(name);
}
BENCHMARK(BM_SperreAbschnitt)->Name("Sperre/abschnitt_projekte")->Arg(0)->Apply(mit_laengster);
BENCHMARK(BM_SperreAbschnitt)->Name("Sperre/abschnitt_verlauf")->Arg(1)->Apply(mit_laengster);

// A reload goes a section at a time: the figure is the longest of its swaps.
void BM_SperreAlles(benchmark::State& state) {
    BestandHandle b = voller_bestand();
    double laengste = 0;
    for (auto _ : state) {
        double s = 0;
        (void)direktleser::lies_alles_einzeln(angekommen(), [&](Neuladung& teil) {
            s = std::max(s, unter_der_sperre(b, teil));
            return true;
        });
        laengste = std::max(laengste, s);
        state.SetIterationTime(s);
    }
    state.counters["laengste_us"] = laengste * 1e6;
}
BENCHMARK(BM_SperreAlles)->Name("Sperre/alles")->Apply(mit_laengster);

// Heap during and after a whole load as the loader does it, from the reply's arrival on, in
// multiples of the reply's size: into an empty store (the first load) and into one that holds the
// same data already (a reload). The reply text, the store and the data replaced all count.
void BM_HeapLaden(benchmark::State& state) {
    const bool neuladung = state.range(0) == 1;
    const double groesse = double(antwort().size());
    double spitze = 0, danach = 0, vorher_x = 0;
    heap_zaehlen = true;
    // One load first, so that what the reader keeps per thread is from a counted allocation.
    (void)app::speichere_alles(BestandHandle::neu(), angekommen(), 0, std::nullopt);
    for (auto _ : state) {
        const int64_t null = heap_jetzt.load();
        BestandHandle b = BestandHandle::neu();
        if (neuladung) (void)app::speichere_alles(b, angekommen(), 0, std::nullopt);
        const int64_t vorher = heap_jetzt.load();
        heap_spitze = vorher;
        (void)app::speichere_alles(b, angekommen(), 0, std::nullopt);
        spitze = double(heap_spitze.load() - null);
        danach = double(heap_jetzt.load() - null);
        vorher_x = double(vorher - null) / groesse;
    }
    heap_zaehlen = false;
    state.counters["vorher_x_antwort"] = vorher_x;
    state.counters["spitze_x_antwort"] = spitze / groesse;
    state.counters["danach_x_antwort"] = danach / groesse;
    state.counters["antwort_MB"] = groesse / 1e6;
}
BENCHMARK(BM_HeapLaden)->Name("Heap/erste_ladung")->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapLaden)->Name("Heap/neuladung")->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The time of the same loads, from the reply's arrival until the loader returns.
void BM_Laden(benchmark::State& state) {
    const bool neuladung = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        BestandHandle b = BestandHandle::neu();
        if (neuladung) (void)app::speichere_alles(b, angekommen(), 0, std::nullopt);
        std::string text = angekommen();
        state.ResumeTiming();
        (void)app::speichere_alles(b, std::move(text), 0, std::nullopt);
        state.PauseTiming();
        b = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Laden)->Name("Laden/erste_ladung")->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Laden)->Name("Laden/neuladung")->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}
