#pragma once
// The whole program drawn headless, as the window draws it: settings folders of its own, logged
// in to a server that is not this PC, its loader and event threads not started (the benchmark
// fills the store). The whole-window benchmarks of bench_seiten share it.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "app.h"
#include "bildtext.h"
#include "datenbestand.h"
#include "lokal.h"
#include "schale/palette.h"
#include "schale/schale.h"

namespace programmbild {

// The settings of a heavy user in language `sprache`: every card has something to show.
inline nlohmann::json einstellungen(const std::string& sprache) {
    using nlohmann::json;
    return {{"sprache", sprache}, {"theme", "dunkel"}, {"akzent", "orange"}, {"schrift", "tafel"}, {"durchsicht", 0},
            {"vpsClaude", "pcAus"},
            {"zwischenablage", {{"aktiv", true}, {"max", 250}, {"ausgeschlosseneApps", {"KeePass.exe", "1Password.exe"}}}},
            {"limits", {{"claude", {{"tag", 400000}, {"woche", nullptr}}}, {"codex", {{"tag", nullptr}, {"woche", 1000000}}}}},
            {"pfade", {{"projekte", {"D:/Code", "C:/Users/Morva/Documents/GitHub"}}, {"obsidian", "D:/Notizen"}}}};
}

// The gated settings cards' replies, as their loads leave them: thirty devices and keys, forty backups.
inline void fuelle_karten(EinstellungenZustand& z) {
    using nlohmann::json;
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

// `daten` is swapped into the store as a full load; `sprache` is the language the local
// settings start in (the store's settings may name another); `richte_ein` goes before the first frame.
struct Programm {
    std::filesystem::path ordner;
    Kopflos bildschirm;
    std::unique_ptr<App> a;

    Programm(Neuladung daten, const std::string& sprache, const std::function<void(App&)>& richte_ein = nullptr) {
        static std::atomic<int> zaehler{0};
        ordner = std::filesystem::temp_directory_path() /
                 ("qw-bench-programm-" + std::to_string(::getpid()) + "-" + std::to_string(zaehler++));
        std::filesystem::create_directories(ordner);
        ::setenv("APPDATA", (ordner / "roaming").c_str(), 1);
        ::setenv("LOCALAPPDATA", (ordner / "lokal").c_str(), 1);
        lokal::schreibe_design(Design{.sprache = sprache});
        a = App::neu(Start{});
        // Another loopback address with nothing behind it: a server that is not this PC, and no request leaves the machine.
        a->api = ApiKlient::neu("http://127.0.0.2:9", "bench-token-bench-token-bench");
        a->angemeldet = true;
        a->laden_gestartet = true;
        a->bruecken_dialog.offen = false;
        a->tresor->entsperrt = true;
        a->tresor->dauerhaft = true;
        a->datenbestand.schreibe([&](Datenbestand& d) {
            d.tausche_ein(daten);
            d.geladen = true;
            d.bruecke = nlohmann::json{{"verbunden", true}, {"lokal", false}, {"name", "PC"}, {"seit", "2026-05-01T10:00:00Z"}};
        });
        fuelle_karten(a->einstellungen);
        if (richte_ein) richte_ein(*a);
        for (int i = 0; i < 10; ++i) bild();  // fonts of every size, measured widths
    }
    ~Programm() {
        a.reset();  // before the toolkit's context goes
        std::error_code f;
        std::filesystem::remove_all(ordner, f);
    }
    Programm(const Programm&) = delete;
    Programm& operator=(const Programm&) = delete;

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

}
