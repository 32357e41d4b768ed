#pragma once
// The whole program without a window: App in fresh settings folders, drawn frame by frame into a
// headless ImGui context.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "bildtext.h"
#include "hilfen.h"
#include "lokal.h"

// A program start in fresh settings folders, drawn into a headless ImGui context.
struct Programm {
    TempOrdner ordner;
    Umgebung appdata{"APPDATA", (ordner.pfad / "roaming").string()};
    Umgebung localappdata{"LOCALAPPDATA", (ordner.pfad / "lokal").string()};
    Kopflos bildschirm;
    std::unique_ptr<App> a;

    explicit Programm(std::optional<std::string> sitzung = std::nullopt, std::string server = "") {
        if (sitzung) lokal::schreibe_sitzung(*sitzung);
        if (!server.empty()) lokal::schreibe_server_adresse(server);
        lokal::schreibe_design(Design{.sprache = "de"});
        a = App::neu(Start{});
        bild();
    }
    ~Programm() {
        if (a->sitzung) a->sitzung->beende();
    }
    void bild() {
        bildschirm.bild([&] { a->update(); });
    }
    bool sitzungsdatei() const { return std::filesystem::exists(ordner.pfad / "roaming" / "MorvaQuellwerk" / "sitzung.bin"); }
    std::vector<Toast> toasts() {
        std::lock_guard l(a->toasts->sperre);
        return a->toasts->liste;
    }
    template <class F>
    void daten(F&& f) {
        a->datenbestand.schreibe(f);
    }
    // A finished first load; its settings keep the German of the start.
    void geladen() {
        daten([](Datenbestand& d) {
            d.geladen = true;
            d.einstellungen = {{"sprache", "de"}};
        });
    }
};

// Frames until the condition holds, at most `frist`; true when it did.
template <class F>
bool bilder_bis(Programm& p, F&& bedingung, std::chrono::milliseconds frist = std::chrono::seconds(15)) {
    auto ende = std::chrono::steady_clock::now() + frist;
    for (;;) {
        p.bild();
        if (bedingung()) return true;
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
