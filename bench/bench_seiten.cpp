// Reading an "/api/alles" reply with 10,000 projects, tasks and inbox entries into the store,
// and one headless frame of the Übersicht, the Projekte table and the Kanban board over it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <string>

#include <imgui.h>

#include "api.h"
#include "datenbestand.h"
#include "kontext.h"
#include "seiten/bewerbungen.h"
#include "seiten/eingang.h"
#include "seiten/fristen.h"
#include "seiten/projekte.h"
#include "seiten/uebersicht.h"
#include "sprache.h"
#include "stil.h"
#include "tresor.h"

namespace {

using nlohmann::json;

constexpr int N = 10000;

std::string alles_antwort() {
    const char* status[] = {"idee", "läuft", "pausiert", "wartet", "fertig"};
    const char* prio[] = {"hoch", "mittel", "niedrig"};
    json projekte = json::array(), eingang = json::array(), verlauf = json::array();
    for (int i = 0; i < N; ++i) {
        std::string id = "p" + std::to_string(i);
        json aufgaben = json::array({{{"id", id + "-a"}, {"text", "Aufgabe " + std::to_string(i)}, {"fertig", i % 3 == 0},
                                      {"erstellt", "2026-05-01T10:00:00Z"}, {"faellig", "2026-06-01"}}});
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
    json alles{{"projekte", {{"daten", {{"projekte", projekte}}}}}, {"eingang", {{"daten", {{"eintraege", eingang}}}}},
               {"verlauf", {{"daten", {{"eintraege", verlauf}}}}}, {"einstellungen", {{"daten", json::object()}}},
               {"konfig", {{"name", "Morva"}, {"module", json::object()}}}};
    return alles.dump();
}

const std::string& antwort() {
    static const std::string a = alles_antwort();
    return a;
}

// What app::lade_alles does with the reply, without the network.
void lies_in(Datenbestand& d, const std::string& text) {
    auto wert = api::lies_json(text);
    const json& j = std::get<json>(wert);
    for (auto name : ABSCHNITTE)
        if (auto it = j.find(std::string(name)); it != j.end()) d.setze_abschnitt(name, *it);
}

void BM_AllesLesen(benchmark::State& state) {
    const std::string& text = antwort();
    for (auto _ : state) {
        Datenbestand d;
        lies_in(d, text);
        benchmark::DoNotOptimize(d.projekte.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_AllesLesen)->Unit(benchmark::kMillisecond);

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
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1344, 821);
        io.DeltaTime = 1.0f / 60;
        sprache::setze(Sprache::De);
        stil::setze_design("dunkel", "orange");
        stil::lade_schriften("tafel");
        auto l = bestand.sperre();
        lies_in(bestand.geteilt->daten, antwort());
        // Token rows for the figures and the weekly chart, as the token load leaves them.
        json zeilen = json::array();
        for (int i = 0; i < N; ++i)
            zeilen.push_back(json::array({"2026-05-0" + std::to_string(1 + i % 7), 10, i % 2 ? "claude" : "codex", "m", "p" + std::to_string(i), 1000, 200, 0, 5000, 1}));
        bestand.geteilt->daten.tokens = json{{"zeilen", zeilen}};
    }
    ~Bild() { ImGui::DestroyContext(ctx); }

    template <class F>
    void zeichne(F&& seite) {
        stil::schriften_vor_dem_bild();
        ImGuiIO& io = ImGui::GetIO();
        unsigned char* pixel;
        int b, h;
        io.Fonts->GetTexDataAsRGBA32(&pixel, &b, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("seite", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        {
            auto l = bestand.sperre();
            SeitenKontext k{bestand.geteilt->daten, api, gui, bestand, toasts, tresor, abgemeldet, tokens_laden, entsperren, navigation, navigation_geteilt};
            seite(k);
        }
        ImGui::End();
        ImGui::Render();
    }
};

template <class F>
void ein_bild(benchmark::State& state, F&& seite, const std::function<void(Datenbestand&)>& vorbereiten = nullptr) {
    Bild b;
    if (vorbereiten) {
        auto l = b.bestand.sperre();
        vorbereiten(b.bestand.geteilt->daten);
    }
    for (int i = 0; i < 8; ++i) b.zeichne(seite);  // fonts of every size, measured widths
    for (auto _ : state) b.zeichne(seite);
}

void BM_Uebersicht(benchmark::State& state) {
    EingangEntwurf e;
    ein_bild(state, [&](SeitenKontext& k) { seiten::uebersicht::zeige(k, e); });
}
BENCHMARK(BM_Uebersicht)->Unit(benchmark::kMillisecond);

void BM_ProjekteTabelle(benchmark::State& state) {
    ProjekteZustand z;
    z.ansicht = seiten::projekte::Ansicht::Tabelle;
    ein_bild(state, [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, std::nullopt); });
}
BENCHMARK(BM_ProjekteTabelle)->Unit(benchmark::kMillisecond);

void BM_ProjekteKanban(benchmark::State& state) {
    ProjekteZustand z;
    z.ansicht = seiten::projekte::Ansicht::Kanban;
    ein_bild(state, [&](SeitenKontext& k) { seiten::projekte::zeige(k, z, std::nullopt); });
}
BENCHMARK(BM_ProjekteKanban)->Unit(benchmark::kMillisecond);

// ---- Bewerbungen over 2,000 applications, Fristen over 500 deadlines ----

void bewerbungen_laden(Datenbestand& d) {
    const char* stati[] = {"Offen", "Offen", "Rückfrage", "Gespräch", "Zusage", "Absage", "Geplant", "Zurückgezogen"};
    const char* reiter[] = {"r1", "r2", "", "r3"};
    json eintraege = json::array();
    for (int i = 0; i < 2000; ++i) {
        std::string tag = "2026-0" + std::to_string(1 + i % 5) + "-1" + std::to_string(i % 10);
        json ev = json::array({{{"id", "e" + std::to_string(i)}, {"datum", tag}, {"art", "Gesendet"}, {"text", "Per Mail"}},
                               {{"id", "f" + std::to_string(i)}, {"datum", tag}, {"art", i % 3 ? "Notiz" : "Bestätigung"}, {"text", "Anruf"}}});
        eintraege.push_back({{"id", "b" + std::to_string(i)}, {"nr", i}, {"firma", "Firma Nummer " + std::to_string(i) + " GmbH"},
                             {"ansprechpartner", "Frau Anna Schmidt"}, {"ort", "24103 Kiel"}, {"email", "a@b.de"}, {"gesendet", tag},
                             {"status", stati[i % 8]}, {"art", "Praktikum"}, {"reiter", reiter[i % 4]}, {"nachfassen", i % 7 ? "" : "2026-05-20"},
                             {"termin", i % 8 == 3 ? "2026-06-01T10:00" : ""}, {"notiz", "Zeile eins\nZeile zwei"}, {"ereignisse", ev}});
    }
    json reiter_liste = json::array({{{"id", "r1"}, {"name", "Praktikum"}}, {{"id", "r2"}, {"name", "Ausbildung"}}, {{"id", "r3"}, {"name", "Ferienjob"}}});
    d.setze_abschnitt("bewerbungen", {{"daten", {{"eintraege", eintraege}, {"reiter", reiter_liste}}}});
    json fristen = json::array();
    const int monate[] = {0, 1, 3, 6, 12, 24};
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
BENCHMARK(BM_BewerbungenListe)->Unit(benchmark::kMillisecond);

void BM_BewerbungenPipeline(benchmark::State& state) {
    BewerbungenZustand z;
    z.pipeline = true;
    ein_bild(state, [&](SeitenKontext& k) { seiten::bewerbungen::zeige(k, z); }, bewerbungen_laden);
}
BENCHMARK(BM_BewerbungenPipeline)->Unit(benchmark::kMillisecond);

void BM_BewerbungenGeteilt(benchmark::State& state) {
    BewerbungenZustand z;
    z.ausgewaehlt = "b8";
    ein_bild(state, [&](SeitenKontext& k) { seiten::bewerbungen::zeige(k, z); }, bewerbungen_laden);
}
BENCHMARK(BM_BewerbungenGeteilt)->Unit(benchmark::kMillisecond);

// The frame after a change: every frame types into the search and picks another application.
void BM_BewerbungenNachAenderung(benchmark::State& state) {
    BewerbungenZustand z;
    int n = 0;
    ein_bild(state, [&](SeitenKontext& k) {
        z.suche = n % 2 ? "kiel" : "";
        z.ausgewaehlt = "b" + std::to_string(n++ % 2000);
        seiten::bewerbungen::zeige(k, z);
    }, bewerbungen_laden);
}
BENCHMARK(BM_BewerbungenNachAenderung)->Unit(benchmark::kMillisecond);

// The frame after a reload of the section: every kept fact is derived again.
void BM_BewerbungenNachNeuLaden(benchmark::State& state) {
    BewerbungenZustand z;
    ein_bild(state, [&](SeitenKontext& k) {
        ++k.daten.stand;
        seiten::bewerbungen::zeige(k, z);
    }, bewerbungen_laden);
}
BENCHMARK(BM_BewerbungenNachNeuLaden)->Unit(benchmark::kMillisecond);

void BM_Fristen(benchmark::State& state) {
    FristenZustand z;
    ein_bild(state, [&](SeitenKontext& k) { seiten::fristen::zeige(k, z); }, bewerbungen_laden);
}
BENCHMARK(BM_Fristen)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
