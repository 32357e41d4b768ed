// How long a reply holds the store's lock: every frame draws under it, so the next frame waits
// that long. A section reply of the projects or the change log alone at 10,000 records (what each
// change event reloads), and the whole "/api/alles" reply, each read and swapped in as the loader
// does it; the figure is the time between taking the lock and giving it back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api.h"
#include "bench_daten.h"
#include "datenbestand.h"
#include "direktleser.h"

namespace {

using Uhr = std::chrono::steady_clock;

// One section of the whole reply as the server sends "/api/daten/<name>", with hol_text's spare bytes.
std::string abschnitt_antwort(const char* name) {
    return als_antwort(nlohmann::json::parse(antwort())[name]);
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

void BM_SperreAlles(benchmark::State& state) {
    BestandHandle b = voller_bestand();
    double laengste = 0;
    for (auto _ : state) {
        Neuladung neu = std::get<Neuladung>(direktleser::lies_alles(antwort()));
        double s = unter_der_sperre(b, neu);
        laengste = std::max(laengste, s);
        state.SetIterationTime(s);
    }
    state.counters["laengste_us"] = laengste * 1e6;
}
BENCHMARK(BM_SperreAlles)->Name("Sperre/alles")->Apply(mit_laengster);

}
