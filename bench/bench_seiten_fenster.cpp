// Whole frames of the window as the user gets them: the program in its default language
// (English), logged in, one store holding what a heavy user keeps (10,000 projects, inbox and
// change-log entries, 2,000 applications, 500 deadlines, 1,000 snippets, 500 clipboard entries,
// 300 chats, 200,000 token rows) and each page's own data (5,000 visits, 2,000 files in a folder,
// runs, findings, credentials, a year of commits). Each frame is NewFrame, App::update (title
// bar, page bar, footer, the page, the windows above it, the toasts) and Render without a
// rasteriser: the UI thread's share of a frame. Steady, right after a change (a reply of the
// section the page shows with one record changed, or the page's own data) and right after a full
// reload; new data is read and swapped in on a thread of its own, as the loaders do it, and only
// the frame that meets it is measured. Beside the mean, "hoechstens_ms" is the slowest frame.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app.h"
#include "bench_daten.h"
#include "datenbestand.h"
#include "direktleser.h"
#include "programm_bild.h"
#include "seite.h"
#include "seiten/besucher.h"
#include "seiten/dateien.h"
#include "seiten/projekte.h"
#include "seiten/tokens_seite.h"

namespace {

using nlohmann::json;
using namespace benchdaten;
using Uhr = std::chrono::steady_clock;

// The store's sections as one "/api/alles" reply; the snippets and the clipboard are added as
// records (bench_seiten_ablage makes them so).
const json& alles_wert() {
    static const json a = [] {
        json w = json::parse(antwort());
        json einstellungen = programmbild::einstellungen("en");
        einstellungen["preise"] = {{"claude-sonnet", {{"input", 3}, {"output", 15}, {"cacheRead", 0.3}, {"waehrung", "USD"}}},
                                   {"gpt-6", {{"input", 1.25}, {"output", 10}}}};
        w["einstellungen"] = {{"daten", einstellungen}};
        w["bewerbungen"] = {{"daten", bewerbungen_abschnitt()}};
        w["fristen"] = {{"daten", fristen_abschnitt(-1)}};
        w["chats"] = {{"daten", {{"eintraege", chats(0)}}}};
        return w;
    }();
    return a;
}

const std::string& alles_text() {
    static const std::string s = als_antwort(alles_wert());
    return s;
}

// A full load as the loader makes it, before the lock.
Neuladung voll() {
    Neuladung n = std::get<Neuladung>(direktleser::lies_alles(alles_text()));
    n.teil.ablage = ablage(0);
    n.teil.zwischenablage = verlauf(0);
    n.abschnitte.set(abschnitt_nummer("ablage"));
    n.abschnitte.set(abschnitt_nummer("zwischenablage"));
    leite_ab(n);
    return n;
}

// Swaps `neu` in as the loader does: derived with the store's other sections beside the lock,
// swapped under it, what it replaced freed after it.
void tausche(programmbild::Programm& p, Neuladung& neu) {
    p.a->datenbestand.ersetze([&](const Datenbestand& d) { leite_ab(neu, &d); }, [&](Datenbestand& d) { d.tausche_ein(neu); });
}

// One section's reply as the full load has it, and the same with `aendere` applied to its data:
// taken in turn, each differs from what is stored.
struct Abschnittstexte {
    std::string name, vorher, nachher;
    Abschnittstexte(std::string abschnitt, const std::function<void(json&)>& aendere) : name(std::move(abschnitt)) {
        json a = alles_wert()[name];
        vorher = als_antwort(a);
        aendere(a["daten"]);
        nachher = als_antwort(a);
    }
    void kommt(programmbild::Programm& p, int n) const {
        Neuladung neu = std::get<Neuladung>(direktleser::lies_abschnitt(name, n % 2 ? nachher : vorher));
        tausche(p, neu);
    }
};

// Token data as a "tokens" event brings it, read before the lock: two years that differ in one
// row, one in the store and one here, swapped each time.
struct Tokenwechsel {
    json tokens = token_jahr()[1];
    std::shared_ptr<const seiten::projekte::Tokenableitung> ableitung = seiten::projekte::leite_tokens_ab(tokens);
    explicit Tokenwechsel(programmbild::Programm& p) {
        json erste = token_jahr()[0];
        auto a = seiten::projekte::leite_tokens_ab(erste);
        p.a->datenbestand.schreibe([&](Datenbestand& d) { d.tausche_tokens(erste, a); });
    }
    void kommt(programmbild::Programm& p) {
        p.a->datenbestand.schreibe([&](Datenbestand& d) { d.tausche_tokens(tokens, ableitung); });
    }
};

// The program over the store, with the token data.
struct Fenster : programmbild::Programm {
    Tokenwechsel tokens{*this};
    explicit Fenster(const std::function<void(App&)>& richte_ein) : Programm(voll(), "en", richte_ein) {}
};

double faden_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Frames the program draws by itself after one it was asked for (a background result, a layout
// settling), until it has asked for none for `ruhe`: the window would draw them before the next
// change comes.
void lass_ruhen(programmbild::Programm& p, std::chrono::milliseconds ruhe, const std::function<bool()>& fertig) {
    uint64_t gesehen = p.a->ctx.z->anfragen.load();
    auto still = Uhr::now();
    for (int i = 0; i < 2; ++i) p.bild();
    while (Uhr::now() - still < ruhe || (fertig && !fertig())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (uint64_t a = p.a->ctx.z->anfragen.load(); a != gesehen) {
            gesehen = a;
            p.bild();
            still = Uhr::now();
        }
        if (fertig && fertig()) p.bild();
    }
}

enum class Vorher { Nichts, Aenderung, Neuladen };

// The frames of page `seite` with the page's state set by `waehle`. `aendere(p, n)` brings a
// change before a measured frame, `n` counting them from 1; after a reload it is called with 0
// for the page's own data to come again with the same content. `fertig`: what the page
// computes in the background is there.
void fenster(benchmark::State& state, uint64_t seite, const std::function<void(App&)>& waehle,
             const std::function<void(Fenster&, int)>& aendere, const std::function<bool(App&)>& fertig = nullptr) {
    Fenster p([&](App& a) {
        *a.tokens_laden = true;  // the token data is the benchmark's own: no load starts
        a.seite = seite;
        waehle(a);
    });
    aendere(p, 0);
    std::function<bool()> ist_fertig;
    if (fertig) ist_fertig = [&] { return fertig(*p.a); };
    lass_ruhen(p, std::chrono::milliseconds(50), ist_fertig);
    const Vorher vorher = Vorher(state.range(0));
    int n = 0;
    double summe = 0, hoechstens = 0;
    for (auto _ : state) {
        if (vorher != Vorher::Nichts) {
            state.PauseTiming();
            std::thread([&] {
                if (vorher == Vorher::Aenderung) {
                    aendere(p, ++n);
                } else {
                    Neuladung neu = voll();
                    p.a->datenbestand.schreibe([&](Datenbestand& d) { d.tausche_ein(neu); });
                    aendere(p, 0);
                }
            }).join();
            state.ResumeTiming();
        }
        const double an = faden_ms();
        p.bild();
        const double dauer = faden_ms() - an;
        summe += dauer;
        hoechstens = std::max(hoechstens, dauer);
        if (vorher != Vorher::Nichts) {
            state.PauseTiming();
            lass_ruhen(p, std::chrono::milliseconds(5), ist_fertig);
            state.ResumeTiming();
        }
    }
    state.counters["mittel_ms"] = summe / double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["hoechstens_ms"] = hoechstens;
}

// A frame after new data waits for a read of a whole reply before it: a fixed number of them
// keeps a run short.
constexpr int NEU_BILDER = 30;
#define FENSTER(BM)                                                                           \
    BENCHMARK(BM)->ArgName("vorher")->Arg(0)->Unit(benchmark::kMillisecond);                  \
    BENCHMARK(BM)->ArgName("vorher")->Arg(1)->Arg(2)->Iterations(NEU_BILDER)->Unit(benchmark::kMillisecond)

void keine_wahl(App&) {}

// A change of the projects: one project's progress.
const Abschnittstexte& projekte() {
    static const Abschnittstexte t("projekte", [](json& d) { d["projekte"][31]["fortschritt"] = 99.0; });
    return t;
}

void projekt_aendert(Fenster& p, int n) {
    if (n) projekte().kommt(p, n);
}

void BM_FensterUebersicht(benchmark::State& state) { fenster(state, Seite::UEBERSICHT, keine_wahl, projekt_aendert); }
FENSTER(BM_FensterUebersicht);

void BM_FensterProjekte(benchmark::State& state) { fenster(state, Seite::PROJEKTE, keine_wahl, projekt_aendert); }
FENSTER(BM_FensterProjekte);

void BM_FensterProjekteTabelle(benchmark::State& state) {
    fenster(state, Seite::PROJEKTE, [](App& a) { a.projekte.ansicht = seiten::projekte::Ansicht::Tabelle; }, projekt_aendert);
}
FENSTER(BM_FensterProjekteTabelle);

void BM_FensterProjekteKanban(benchmark::State& state) {
    fenster(state, Seite::PROJEKTE, [](App& a) { a.projekte.ansicht = seiten::projekte::Ansicht::Kanban; }, projekt_aendert);
}
FENSTER(BM_FensterProjekteKanban);

void BM_FensterEingang(benchmark::State& state) {
    // A new entry arrives: it is the newest, on top of the list.
    static const Abschnittstexte texte("eingang", [](json& d) {
        json e = d["eintraege"][3];
        e["id"] = "neu";
        e["status"] = "neu";
        d["eintraege"].push_back(std::move(e));
    });
    fenster(state, Seite::EINGANG, keine_wahl, [](Fenster& p, int n) {
        if (n) texte.kommt(p, n);
    });
}
FENSTER(BM_FensterEingang);

void BM_FensterLaeufe(benchmark::State& state) {
    fenster(state, Seite::LAEUFE, [](App& a) { a.laeufe.geladen_um = Uhr::now() + std::chrono::hours(1); },  // no load starts
            [](Fenster& p, int n) { setze_laeufe(p.a->laeufe, laeufe(n)); });
}
FENSTER(BM_FensterLaeufe);

void BM_FensterChats(benchmark::State& state) {
    static const Abschnittstexte texte("chats", [](json& d) { d["eintraege"][5]["titel"] = "Umbenannt"; });
    fenster(state, Seite::CHATS, keine_wahl, [](Fenster& p, int n) {
        if (n) texte.kommt(p, n);
    });
}
FENSTER(BM_FensterChats);

void BM_FensterTerminal(benchmark::State& state) { fenster(state, Seite::TERMINAL, keine_wahl, projekt_aendert); }
FENSTER(BM_FensterTerminal);

void BM_FensterRdp(benchmark::State& state) { fenster(state, Seite::RDP, keine_wahl, projekt_aendert); }
FENSTER(BM_FensterRdp);

// The change is new token data; a reload brings it too.
void tokens_kommen(Fenster& p, int) { p.tokens.kommt(p); }
bool tokens_fertig(App& a) { return seiten::tokens::bereit(a.tokens); }

void BM_FensterTokens(benchmark::State& state) { fenster(state, Seite::TOKENS, keine_wahl, tokens_kommen, tokens_fertig); }
FENSTER(BM_FensterTokens);

void BM_FensterTokensAlles(benchmark::State& state) {
    fenster(state, Seite::TOKENS, [](App& a) { a.tokens.zeitraum = Zeitraum::Alles; }, tokens_kommen, tokens_fertig);
}
FENSTER(BM_FensterTokensAlles);

// The change is one of the projects, as the statistics are drawn from them.
void BM_FensterStatistik(benchmark::State& state) {
    fenster(state, Seite::STATISTIK, [](App& a) {
        a.statistik.geladen_um = Uhr::now() + std::chrono::hours(1);  // no load starts
        app::lege_ab(a.statistik.daten, std::optional(std::make_shared<const json>(statistik_antwort())));
    }, projekt_aendert);
}
FENSTER(BM_FensterStatistik);

void BM_FensterBesucher(benchmark::State& state) {
    fenster(state, Seite::BESUCHER, [](App& a) { a.besucher.geladen_um = Uhr::now() + std::chrono::hours(1); },
            [](Fenster& p, int n) { app::lege_ab(p.a->besucher.daten, std::optional(seiten::besucher::lies_stand(besucher(n)))); });
}
FENSTER(BM_FensterBesucher);

// The change is one application moved on.
const Abschnittstexte& bewerbungen() {
    static const Abschnittstexte t("bewerbungen", [](json& d) { d["eintraege"][5]["status"] = "Zusage"; });
    return t;
}

void bewerbung_aendert(Fenster& p, int n) {
    if (n) bewerbungen().kommt(p, n);
}

void BM_FensterBewerbungen(benchmark::State& state) { fenster(state, Seite::BEWERBUNGEN, keine_wahl, bewerbung_aendert); }
FENSTER(BM_FensterBewerbungen);

void BM_FensterBewerbungenPipeline(benchmark::State& state) {
    fenster(state, Seite::BEWERBUNGEN, [](App& a) { a.bewerbungen.pipeline = true; }, bewerbung_aendert);
}
FENSTER(BM_FensterBewerbungenPipeline);

void BM_FensterFristen(benchmark::State& state) {
    // One deadline done.
    static const Abschnittstexte texte("fristen", [](json& d) { d["eintraege"][1]["fertig"] = true; });
    fenster(state, Seite::FRISTEN, keine_wahl, [](Fenster& p, int n) {
        if (n) texte.kommt(p, n);
    });
}
FENSTER(BM_FensterFristen);

void BM_FensterDateien(benchmark::State& state) {
    fenster(state, Seite::DATEIEN, [](App& a) {
        a.dateien.geladen_fuer = a.dateien.ordner;  // the listing is there: no load starts
        a.dateien.links_geladen = true;
    }, [](Fenster& p, int n) { setze_liste(p.a->dateien, dateiliste(n)); });
}
FENSTER(BM_FensterDateien);

void BM_FensterAnmeldedaten(benchmark::State& state) {
    fenster(state, Seite::ANMELDEDATEN, [](App& a) { a.anmeldedaten.geladen = true; },  // the list is there: no load starts
            [](Fenster& p, int n) { setze_anmeldedaten(p.a->anmeldedaten, anmeldedaten(n)); });
}
FENSTER(BM_FensterAnmeldedaten);

// A section of records, as its reply is read: the clipboard or the snippets.
template <class T>
void records_kommen(programmbild::Programm& p, std::string_view abschnitt, T& feld_von(Datenbestand&), T werte) {
    Neuladung neu;
    feld_von(neu.teil) = std::move(werte);
    neu.abschnitte.set(abschnitt_nummer(abschnitt));
    tausche(p, neu);
}
std::vector<ZwischenEintrag>& verlauf_von(Datenbestand& d) { return d.zwischenablage; }
Ablage& ablage_von(Datenbestand& d) { return d.ablage; }

void BM_FensterZwischenablage(benchmark::State& state) {
    fenster(state, Seite::ZWISCHENABLAGE, keine_wahl, [](Fenster& p, int n) {
        if (n) records_kommen(p, "zwischenablage", verlauf_von, verlauf(n));
    });
}
FENSTER(BM_FensterZwischenablage);

void BM_FensterZwischenablageAblage(benchmark::State& state) {
    fenster(state, Seite::ZWISCHENABLAGE, [](App& a) { a.zwischenablage.reiter = 1; }, [](Fenster& p, int n) {
        if (n) records_kommen(p, "ablage", ablage_von, ablage(n));
    });
}
FENSTER(BM_FensterZwischenablageAblage);

void BM_FensterEinstellungen(benchmark::State& state) {
    static const Abschnittstexte texte("einstellungen", [](json& d) { d["limits"]["claude"]["tag"] = 400001; });
    fenster(state, Seite::EINSTELLUNGEN, keine_wahl, [](Fenster& p, int n) {
        if (n) texte.kommt(p, n);
    });
}
FENSTER(BM_FensterEinstellungen);

void BM_FensterWaechter(benchmark::State& state) {
    fenster(state, Seite::WAECHTER, [](App& a) { a.waechter.geladen_um = Uhr::now() + std::chrono::hours(1); },  // no load starts
            [](Fenster& p, int n) { app::lege_ab(p.a->waechter.funde, std::optional(std::make_shared<const json>(funde(n)))); });
}
FENSTER(BM_FensterWaechter);

}
