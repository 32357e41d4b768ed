// Reading an "/api/alles" reply with 10,000 projects, tasks, inbox and change-log entries into
// the store (the direct reader, the parsed-value reader it replaced, and simdjson's own ondemand
// walk over the same bytes as the reference), the heap a load needs, and headless frames of the
// Übersicht, the Projekte table, the Kanban board and the palette over it: steady, after one new
// change-log entry and after a full reload.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include <imgui.h>

#include "api.h"
#include "datenbestand.h"
#include "direktleser.h"
#include "kontext.h"
#include "schale/palette.h"
#include "seiten/bewerbungen.h"
#include "seiten/eingang.h"
#include "seiten/fristen.h"
#include "seiten/projekte.h"
#include "seiten/uebersicht.h"
#include "sprache.h"
#include "stil.h"
#include "tresor.h"

// Heap in use and its peak, counted at every allocation of the program.
std::atomic<int64_t> heap_jetzt{0}, heap_spitze{0};
// Adds `n` bytes to the running total, negative when memory is freed, and raises the peak if the
// new total exceeds it. `fetch_add` returns the old value, hence the `+ n` to get this thread's
// own new total.
void zaehle(int64_t n) {
    int64_t jetzt = heap_jetzt.fetch_add(n, std::memory_order_relaxed) + n;
    int64_t s = heap_spitze.load(std::memory_order_relaxed);
    // A failed exchange reloads `s` with the current peak, so the loop ends as soon as another
    // thread has stored a value at least as high. A free lowers the total and leaves the peak as
    // it is.
    while (jetzt > s && !heap_spitze.compare_exchange_weak(s, jetzt, std::memory_order_relaxed)) {}
}
void* operator new(size_t n) {
    // `malloc(0)` may return null, but `operator new` must return a usable pointer even for zero
    // bytes, so at least one byte is requested.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    // Counts the block's usable size, not `n`: `operator delete` can ask the allocator for the
    // same figure again, so both sides balance without storing a size. A request for 20 bytes may
    // thus count as 24.
    zaehle(int64_t(malloc_usable_size(p)));
    return p;
}
// Forwards to the single-object form, which does the counting; counting here as well would book
// the block twice.
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    void* p = std::malloc(n ? n : 1);
    // A failed allocation is handed back as null and leaves the counters untouched.
    if (p) zaehle(int64_t(malloc_usable_size(p)));
    return p;
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept {
    if (!p) return;
    // The size has to be read before `free`, because the block may not be queried afterwards.
    zaehle(-int64_t(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
// The size passed in is ignored: what was added was the usable size, so that is what must be
// subtracted.
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

using nlohmann::json;

// Records per section of the reply, and token rows in `Bild`. Record `i` of the inbox, the change
// log and the token rows refers to project `p<i>`, so each reference finds its project.
constexpr int N = 10000;

// Builds the reply from the index alone, so each run reads the same bytes. The remainders spread
// the cases: i = 34 gives status "fertig", priority "mittel", tag "tag34", an archived project and
// an open task.
std::string alles_antwort() {
    const char* status[] = {"idee", "läuft", "pausiert", "wartet", "fertig"};
    const char* prio[] = {"hoch", "mittel", "niedrig"};
    json projekte = json::array(), eingang = json::array(), verlauf = json::array();
    for (int i = 0; i < N; ++i) {
        std::string id = "p" + std::to_string(i);
        json aufgaben = json::array({{{"id", id + "-a"}, {"text", "Aufgabe " + std::to_string(i)}, {"fertig", i % 3 == 0},
                                      {"erstellt", "2026-05-01T10:00:00Z"}, {"faellig", "2026-06-01"}}});
        // The day runs from 01 to 28, valid in any month. The zero is added while `i % 28` is
        // below 9: 8 becomes "09", 9 becomes "10".
        projekte.push_back({{"id", id}, {"name", "Projekt Nummer " + std::to_string(i)}, {"beschreibung", "Eine Beschreibung mit Umlauten: äöü"},
                            {"status", status[i % 5]}, {"prioritaet", prio[i % 3]}, {"fortschritt", double(i % 101)},
                            {"naechster", "Nächster Schritt " + std::to_string(i)}, {"tags", {"tag" + std::to_string(i % 40), "web"}},
                            {"archiviert", i % 17 == 0}, {"erstellt", "2026-01-01T00:00:00Z"},
                            {"aktualisiert", "2026-05-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + "T12:00:00Z"},
                            {"notizen", ""}, {"aufgaben", aufgaben}});
        eingang.push_back({{"id", "e" + std::to_string(i)}, {"text", "Eingang " + std::to_string(i)}, {"erstellt", "2026-05-02T10:00:00Z"},
                           {"wer", "ich"}, {"art", "aufgabe"}, {"wichtigkeit", "mittel"}, {"status", i % 4 ? "neu" : "erledigt"},
                           {"anhaenge", json::array()}, {"projekt", id}});
        verlauf.push_back({{"id", "v" + std::to_string(i)}, {"zeit", "2026-05-03T10:00:00Z"}, {"wer", "claude"}, {"text", "Änderung"},
                           {"projekt", id}, {"art", "projekt"}, {"daten", nullptr}});
    }
    // Each section sits in an envelope with its content under "daten"; "konfig" alone has its
    // fields directly inside.
    json alles{{"projekte", {{"daten", {{"projekte", projekte}}}}}, {"eingang", {{"daten", {{"eintraege", eingang}}}}},
               {"verlauf", {{"daten", {{"eintraege", verlauf}}}}}, {"einstellungen", {{"daten", json::object()}}},
               {"konfig", {{"name", "Morva"}, {"module", json::object()}}}};
    return alles.dump();
}

const std::string& antwort() {
    // Built once, on the first call. The read benchmarks call this before their timed loop, so
    // making the text is not part of their times.
    static const std::string a = alles_antwort();
    return a;
}

// The old way: nlohmann's tree of the whole reply, then the records from it.
Neuladung lies_alt(const std::string& text) { return lies_alles_ein(std::get<json>(api::lies_json(text))); }
// `std::get` throws if the result holds another alternative, so a reply that can't be read ends
// the run instead of yielding the time of an error path.
Neuladung lies_neu(const std::string& text) { return std::get<Neuladung>(direktleser::lies_alles(text)); }

// What app::lade_alles does with the reply, without the network.
void lies_in(Datenbestand& d, const std::string& text) {
    // `n` is a named object because `tausche_ein` exchanges with it; what the store held before is
    // freed when `n` goes out of scope.
    Neuladung n = lies_neu(text);
    d.tausche_ein(n);
}

// The reader is a template argument, so both ways of reading run through exactly the same loop and
// differ in that one call. The time includes creating and destroying the store and the
// `Neuladung`.
template <Neuladung (*LIES)(const std::string&)>
void BM_AllesLesen(benchmark::State& state) {
    const std::string& text = antwort();
    for (auto _ : state) {
        Datenbestand d;
        Neuladung n = LIES(text);
        d.tausche_ein(n);
        benchmark::DoNotOptimize(d.projekte.data());
    }
    // Total bytes over all iterations, from which the library derives a throughput that can be
    // compared with the simdjson walk.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_AllesLesen<lies_alt>)->Name("AllesLesen/nlohmann_alt")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllesLesen<lies_neu>)->Name("AllesLesen/direkt")->Unit(benchmark::kMillisecond);

// The reference: simdjson's ondemand parser touching every value of the same bytes.
size_t gehe(simdjson::ondemand::value v) {
    // Walks a value recursively and returns a sum that depends on each key and value, so the
    // compiler can't drop a read as unused. `value_unsafe` skips the error check throughout: the
    // input must be valid JSON.
    switch (v.type().value_unsafe()) {
    case simdjson::ondemand::json_type::object: {
        size_t n = 0;
        for (auto f : v.get_object().value_unsafe()) {
            auto feld = f.value_unsafe();
            // The ondemand parser moves forward through the text, so a field's key and value are
            // consumed while the iteration stands on that field and can't be revisited later.
            n += feld.unescaped_key().value_unsafe().size() + gehe(feld.value());
        }
        return n;
    }
    case simdjson::ondemand::json_type::array: {
        size_t n = 0;
        for (auto e : v.get_array().value_unsafe()) n += gehe(e.value_unsafe());
        return n;
    }
    case simdjson::ondemand::json_type::string: return v.get_string().value_unsafe().size();
    // The conversion fits because the only numbers in this reply are the progress values from 0 to
    // 100.
    case simdjson::ondemand::json_type::number: return size_t(v.get_double().value_unsafe());
    case simdjson::ondemand::json_type::boolean: return v.get_bool().value_unsafe();
    case simdjson::ondemand::json_type::null: return v.is_null().value_unsafe();
    }
    // Reached only for a type outside the six cases above.
    return 0;
}

void BM_AllesLesen_simdjson_ondemand(benchmark::State& state) {
    // Copies the reply into a buffer with the padding simdjson requires, since its kernels read
    // blocks that may extend past the end of the text. The copy is made outside the timed loop.
    simdjson::padded_string text(antwort());
    // One parser for all iterations: its internal buffers are reused, so after the first pass the
    // walk needs no new ones of this size.
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        auto doc = parser.iterate(text).value_unsafe();
        benchmark::DoNotOptimize(gehe(doc.get_value().value_unsafe()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(antwort().size()));
#define QW_TEXT_2(x) #x
// Two steps are needed: `#` applied directly would yield the macro's name, while the outer macro
// expands its argument first and so yields the implementation's name.
#define QW_TEXT(x) QW_TEXT_2(x)
    state.SetLabel(QW_TEXT(SIMDJSON_BUILTIN_IMPLEMENTATION));  // the kernels compiled into this walk
}
BENCHMARK(BM_AllesLesen_simdjson_ondemand)->Name("AllesLesen/simdjson_ondemand_alle_felder")->Unit(benchmark::kMillisecond);

// As the program does it: the read and swap-in on a thread, the replaced data freed after the
// lock. "frisch": a new thread per load (as before); "lader": one long-lived thread.
void BM_AllesLesen_Faden(benchmark::State& state) {
    // Argument 1 starts a new thread for each load, 0 hands the load to `lader`. That thread
    // exists in both cases and just sleeps in the first.
    const bool frisch = state.range(0) == 1;
    const std::string& text = antwort();
    BestandHandle bestand = BestandHandle::neu();
    std::mutex m;
    std::condition_variable cv;
    std::function<void()> auftrag;
    bool ende = false;
    std::thread lader([&] {
        std::unique_lock l(m);
        for (;;) {
            // One condition variable serves both directions: a job for this thread and its
            // completion for the waiting one. The predicates tell them apart and absorb spurious
            // wake-ups.
            cv.wait(l, [&] { return auftrag || ende; });
            if (ende) return;
            auftrag();
            // An empty `auftrag` is the sign that the job is done. It is cleared under `m`, so the
            // waiting side sees the finished `s` along with it.
            auftrag = nullptr;
            cv.notify_all();
        }
    });
    // Times the load from inside the thread that performs it, so starting or waking that thread is
    // not counted. Clearing `n` after `schreibe` frees the replaced records outside the lock but
    // still within the measured time.
    auto lade = [&] {
        auto t0 = std::chrono::steady_clock::now();
        Neuladung n = lies_neu(text);
        bestand.schreibe([&](Datenbestand& d) { d.tausche_ein(n); });
        n = Neuladung{};
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (auto _ : state) {
        double s = 0;
        if (frisch) {
            std::thread([&] { s = lade(); }).join();
        } else {
            std::unique_lock l(m);
            auftrag = [&] { s = lade(); };
            cv.notify_all();
            // The job refers to the local `s`, so this wait also keeps `s` alive until the job has
            // written it.
            cv.wait(l, [&] { return !auftrag; });
        }
        state.SetIterationTime(s);
    }
    {
        // `ende` is set under the mutex so the change can't fall between the loader's check of its
        // predicate and its going to sleep, which would lose the wake-up and block `join` forever.
        std::lock_guard l(m);
        ende = true;
    }
    cv.notify_all();
    lader.join();
}
BENCHMARK(BM_AllesLesen_Faden)->Name("AllesLesen/direkt_frischer_faden")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllesLesen_Faden)->Name("AllesLesen/direkt_lader_faden")->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// Heap during and after one load, in multiples of the reply's size.
template <Neuladung (*LIES)(const std::string&)>
void BM_Heap(benchmark::State& state) {
    const std::string& text = antwort();
    double spitze = 0, danach = 0;
    for (auto _ : state) {
        Datenbestand d;
        int64_t vorher = heap_jetzt.load();
        // Resets the peak to the current level; otherwise the higher peak from building the reply
        // would remain and hide that of the load.
        heap_spitze = vorher;
        {
            Neuladung n = LIES(text);
            d.tausche_ein(n);
        }
        // Read after the inner block, when `n` is gone: the peak covers reading and swapping
        // together, while `danach` below is what the filled store alone keeps.
        spitze = double(heap_spitze.load() - vorher);
        danach = double(heap_jetzt.load() - vorher);
    }
    // The counters show the last iteration, since each one overwrites both values. With a reply of
    // 10 MB and a peak of 25 MB, `spitze_x_antwort` would be 2.5.
    state.counters["spitze_MB"] = spitze / 1e6;
    state.counters["danach_MB"] = danach / 1e6;
    state.counters["spitze_x_antwort"] = spitze / double(text.size());
    state.counters["antwort_MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_Heap<lies_alt>)->Name("Heap/nlohmann_alt")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Heap<lies_neu>)->Name("Heap/direkt")->Iterations(3)->Unit(benchmark::kMillisecond);

// Everything a page needs to draw a frame without a window or a GPU: its own ImGui context, a
// filled store and the objects handed to `SeitenKontext`. They live as long as the `Bild`, so
// state carries over from frame to frame.
struct Bild {
    ImGuiContext* ctx;
    BestandHandle bestand = BestandHandle::neu();
    ApiKlient api = ApiKlient::neu("http://127.0.0.1:9", std::nullopt);
    GuiKontext gui;
    Toasts toasts = std::make_shared<ToastListe>();
    std::shared_ptr<TresorStatus> tresor = std::make_shared<TresorStatus>();
    Abmeldung abgemeldet;
    std::shared_ptr<std::atomic<bool>> tokens_laden = std::make_shared<std::atomic<bool>>(true);
    Slot<Navigation> navigation_geteilt = app::neuer_slot<Navigation>();
    EntsperrFormular entsperren;
    std::optional<Navigation> navigation;

    Bild() {
        // ImGui makes a new context current only if none is, so two `Bild` objects must not exist
        // at once: the second would set up and draw into the first one's context.
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // No settings file is read or written, so an earlier run can't influence window state.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1344, 821);
        // ImGui needs a positive time step; a fixed one advances animations equally in each frame,
        // whatever the real frame time.
        io.DeltaTime = 1.0f / 60;
        sprache::setze(Sprache::De);
        stil::setze_design("dunkel", "orange");
        stil::lade_schriften("tafel");
        // Held to the end of the constructor, so it covers the token rows as well as the reply.
        auto l = bestand.sperre();
        lies_in(bestand.geteilt->daten, antwort());
        // Token rows for the figures and the weekly chart, as the token load leaves them.
        json zeilen = json::array();
        // The days cycle through 01 to 07, so one digit after the "0" is enough; even rows belong
        // to "codex", odd ones to "claude".
        for (int i = 0; i < N; ++i)
            zeilen.push_back(json::array({"2026-05-0" + std::to_string(1 + i % 7), 10, i % 2 ? "claude" : "codex", "m", "p" + std::to_string(i), 1000, 200, 0, 5000, 1}));
        bestand.geteilt->daten.setze_tokens(json{{"zeilen", zeilen}});
    }
    ~Bild() { ImGui::DestroyContext(ctx); }

    template <class F>
    void zeichne(F&& seite) {
        // Comes before `NewFrame`, because the font atlas must not change while a frame is being
        // built.
        stil::schriften_vor_dem_bild();
        ImGuiIO& io = ImGui::GetIO();
        unsigned char* pixel;
        int b, h;
        // Called for its side effect: it builds the atlas if necessary, which a rendering backend
        // would otherwise do and `NewFrame` relies on. The pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixel, &b, &h);
        // Any non-zero value will do as the texture, since no renderer ever looks it up.
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("seite", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        {
            // The lock covers just the page's own code and is released before `End` and `Render`,
            // which work on ImGui's data alone.
            auto l = bestand.sperre();
            SeitenKontext k{bestand.geteilt->daten, api, gui, bestand, toasts, tresor, abgemeldet, tokens_laden, entsperren, navigation, navigation_geteilt};
            seite(k);
        }
        ImGui::End();
        // Produces the draw lists but sends them nowhere: a frame's time is CPU work without
        // drawing.
        ImGui::Render();
    }
};

// What happens before a measured frame: nothing (steady), one new change-log entry, or a full
// reload of every section (new records, equal content).
enum class Vorher { Nichts, NeuerVerlauf, Neuladen };

// Sets up a fresh `Bild`, lets `vorbereiten` add further data under the lock, warms up and then
// times one frame per iteration. The page's own state belongs to the caller and survives from the
// warm-up into the measured frames.
template <class F>
void ein_bild(benchmark::State& state, F&& seite, const std::function<void(Datenbestand&)>& vorbereiten = nullptr) {
    Bild b;
    if (vorbereiten) {
        auto l = b.bestand.sperre();
        vorbereiten(b.bestand.geteilt->daten);
    }
    for (int i = 0; i < 8; ++i) b.zeichne(seite);  // fonts of every size, measured widths
    // The argument is cast directly, so the enumerators' order must match the 0, 1, 2 that
    // `BILDER` passes.
    const Vorher vorher = Vorher(state.range(0));
    // Declared outside the loop, like `verlauf`, to hold the replaced records past the measured
    // frame; they are freed on the next assignment, while timing is paused.
    Neuladung neu;
    std::vector<VerlaufEintrag> verlauf;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (vorher == Vorher::NeuerVerlauf) {
            // Ends with this block, before `zeichne` takes the same lock for the page.
            auto l = b.bestand.sperre();
            auto& d = b.bestand.geteilt->daten;
            // The longer list is prepared as a copy and then swapped in, so the change log grows
            // by one entry with each iteration.
            verlauf = d.verlauf;
            VerlaufEintrag e;
            e.id = "neu" + std::to_string(n);
            // The seconds stay between 10 and 59 and repeat after 50 entries; the id stays unique.
            // `n` is raised here, so the first entry is "neu0" but belongs to project "p1".
            e.zeit = "2026-06-01T10:00:" + std::to_string(10 + n++ % 50) + "Z";
            e.projekt = "p" + std::to_string(n % N);
            e.text = "Neu";
            verlauf.push_back(std::move(e));
            std::swap(d.verlauf, verlauf);
            // Marks the section as changed, as swapping the vector directly doesn't tell the store
            // anything. Without it, a page that keeps derived data by section number would go on
            // showing the old list.
            d.geaendert(abschnitt_nummer("verlauf"));
        } else if (vorher == Vorher::Neuladen) {
            neu = lies_neu(antwort());
            b.bestand.schreibe([&](Datenbestand& d) { d.tausche_ein(neu); });
        }
        state.ResumeTiming();
        b.zeichne(seite);
    }
}

// Registers three runs per page, shown as `vorher:0` to `vorher:2`, in the order of `Vorher`.
#define BILDER(BM) BENCHMARK(BM)->ArgName("vorher")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)

void BM_Uebersicht(benchmark::State& state) {
    EingangEntwurf e;
    ein_bild(state, [&](SeitenKontext& k) { seiten::uebersicht::zeige(k, e); });
}
BILDER(BM_Uebersicht);

void BM_ProjekteTabelle(benchmark::State& state) {
    ProjekteZustand z;
    z.ansicht = seiten::projekte::Ansicht::Tabelle;
    ein_bild(state, [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, std::nullopt); });
}
BILDER(BM_ProjekteTabelle);

void BM_ProjekteKanban(benchmark::State& state) {
    ProjekteZustand z;
    z.ansicht = seiten::projekte::Ansicht::Kanban;
    ein_bild(state, [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, std::nullopt); });
}
BILDER(BM_ProjekteKanban);

void BM_Palette(benchmark::State& state) {
    Befehlspalette p;
    const uint64_t seiten[] = {1, 2, 3, 4, 5};
    ein_bild(state, [&](SeitenKontext& k) {
        // Collecting and filtering the commands is part of the measured frame, because both happen
        // anew in each one. The chosen command is discarded, so nothing is executed.
        auto treffer = palette::filtere(palette::befehle_fuer(seiten, k.daten), p.suche);
        (void)palette::zeige_fenster(p, treffer);
    });
}
BILDER(BM_Palette);

// ---- Bewerbungen over 2,000 applications, Fristen over 500 deadlines ----

void bewerbungen_laden(Datenbestand& d) {
    // "Offen" appears twice, so a quarter of the applications, 500 of 2,000, are open and each
    // other status has 250.
    const char* stati[] = {"Offen", "Offen", "Rückfrage", "Gespräch", "Zusage", "Absage", "Geplant", "Zurückgezogen"};
    const char* reiter[] = {"r1", "r2", "", "r3"};
    json eintraege = json::array();
    for (int i = 0; i < 2000; ++i) {
        // Months run from 01 to 05 and days from 10 to 19, so each date is valid: i = 13 gives
        // "2026-04-13".
        std::string tag = "2026-0" + std::to_string(1 + i % 5) + "-1" + std::to_string(i % 10);
        json ev = json::array({{{"id", "e" + std::to_string(i)}, {"datum", tag}, {"art", "Gesendet"}, {"text", "Per Mail"}},
                               {{"id", "f" + std::to_string(i)}, {"datum", tag}, {"art", i % 3 ? "Notiz" : "Bestätigung"}, {"text", "Anruf"}}});
        // An appointment is set where `i % 8` is 3, which is exactly the status "Gespräch". Tabs
        // follow `i % 4`, so 500 applications have an empty tab.
        eintraege.push_back({{"id", "b" + std::to_string(i)}, {"nr", i}, {"firma", "Firma Nummer " + std::to_string(i) + " GmbH"},
                             {"ansprechpartner", "Frau Anna Schmidt"}, {"ort", "24103 Kiel"}, {"email", "a@b.de"}, {"gesendet", tag},
                             {"status", stati[i % 8]}, {"art", "Praktikum"}, {"reiter", reiter[i % 4]}, {"nachfassen", i % 7 ? "" : "2026-05-20"},
                             {"termin", i % 8 == 3 ? "2026-06-01T10:00" : ""}, {"notiz", "Zeile eins\nZeile zwei"}, {"ereignisse", ev}});
    }
    // The ids must match those in `reiter` above, or applications would point to tabs that don't
    // exist.
    json reiter_liste = json::array({{{"id", "r1"}, {"name", "Praktikum"}}, {{"id", "r2"}, {"name", "Ausbildung"}}, {{"id", "r3"}, {"name", "Ferienjob"}}});
    d.setze_abschnitt("bewerbungen", {{"daten", {{"eintraege", eintraege}, {"reiter", reiter_liste}}}});
    json fristen = json::array();
    const int monate[] = {0, 1, 3, 6, 12, 24};
    // Record 10, for example, is due on "2024-02-15", repeats every 12 months, has no amount and
    // is not done.
    for (int i = 0; i < 500; ++i)
        fristen.push_back({{"id", "f" + std::to_string(i)}, {"name", "Frist " + std::to_string(i)}, {"datum", "2024-0" + std::to_string(1 + i % 9) + "-15"},
                           {"art", "Abo"}, {"monate", monate[i % 6]}, {"betrag", i % 2 ? json(9.99) : json(nullptr)}, {"erinnerung", nullptr},
                           {"notiz", "Notiz"}, {"fertig", i % 11 == 0}});
    d.setze_abschnitt("fristen", {{"daten", {{"eintraege", fristen}}}});
}

void BM_BewerbungenListe(benchmark::State& state) {
    BewerbungenZustand z;
    z.statusfilter = "alle";
    ein_bild(state, [&](SeitenKontext& k) { seiten::bewerbungen::zeige(k, z); }, bewerbungen_laden);
}
// The argument is required although there is one variant: `ein_bild` reads `range(0)`. Zero means
// nothing changes between frames.
BENCHMARK(BM_BewerbungenListe)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_BewerbungenPipeline(benchmark::State& state) {
    BewerbungenZustand z;
    z.pipeline = true;
    ein_bild(state, [&](SeitenKontext& k) { seiten::bewerbungen::zeige(k, z); }, bewerbungen_laden);
}
BENCHMARK(BM_BewerbungenPipeline)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_BewerbungenGeteilt(benchmark::State& state) {
    BewerbungenZustand z;
    // Must be an id that `bewerbungen_laden` creates; this one is an open application in tab "r1".
    z.ausgewaehlt = "b8";
    ein_bild(state, [&](SeitenKontext& k) { seiten::bewerbungen::zeige(k, z); }, bewerbungen_laden);
}
BENCHMARK(BM_BewerbungenGeteilt)->Arg(0)->Unit(benchmark::kMillisecond);

// The frame after a change: every frame types into the search and picks another application.
void BM_BewerbungenNachAenderung(benchmark::State& state) {
    BewerbungenZustand z;
    int n = 0;
    ein_bild(state, [&](SeitenKontext& k) {
        // `n` also counts the eight warm-up frames, so the first measured frame has an empty
        // search and selects "b8". After "b1999" the selection starts again at "b0".
        z.suche = n % 2 ? "kiel" : "";
        z.ausgewaehlt = "b" + std::to_string(n++ % 2000);
        seiten::bewerbungen::zeige(k, z);
    }, bewerbungen_laden);
}
BENCHMARK(BM_BewerbungenNachAenderung)->Arg(0)->Unit(benchmark::kMillisecond);

// The frame after a reload of the section: every kept fact is derived again.
void BM_BewerbungenNachNeuLaden(benchmark::State& state) {
    BewerbungenZustand z;
    ein_bild(state, [&](SeitenKontext& k) {
        // Runs inside the page callback, so under the lock `zeichne` holds. The records stay the
        // same; just the section is marked, which leaves parsing and swapping out of the time.
        k.daten.geaendert(abschnitt_nummer("bewerbungen"));
        seiten::bewerbungen::zeige(k, z);
    }, bewerbungen_laden);
}
BENCHMARK(BM_BewerbungenNachNeuLaden)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Fristen(benchmark::State& state) {
    FristenZustand z;
    // `bewerbungen_laden` serves here too because it fills the "fristen" section as well.
    ein_bild(state, [&](SeitenKontext& k) { seiten::fristen::zeige(k, z); }, bewerbungen_laden);
}
BENCHMARK(BM_Fristen)->Arg(0)->Unit(benchmark::kMillisecond);

}

// Defines `main` for the program. Benchmarks register themselves during static initialisation, so
// those of other source files linked in run too, as long as none of these files defines a `main`
// of its own.
BENCHMARK_MAIN();
