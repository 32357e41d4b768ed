#pragma once
// A headless frame of one page, as the window draws it: the tests' headless ImGui context with
// the program's fonts and theme, and the handles of a page context over an empty store behind
// its lock. The page benchmarks of bench_seiten share it.
#include <cstdlib>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "api.h"
#include "bildtext.h"
#include "datenbestand.h"
#include "kontext.h"
#include "seitengriffe.h"
#include "sprache.h"
#include "stil.h"

namespace seitenbild {

// The language the frames are drawn in: the program's default, English, or the one that
// QW_BENCH_SPRACHE names ("de", "pl"), so the two can be compared in one run.
inline Sprache sprache() {
    const char* wahl = std::getenv("QW_BENCH_SPRACHE");
    return sprache::aus_code(wahl ? std::string_view(wahl) : std::string_view("en"));
}

struct Bild : seiten_fixture::Griffe {
    Kopflos fenster;

    Bild() {
        api = ApiKlient::neu("http://127.0.0.1:9", std::nullopt);
        *tokens_laden = true;  // the token data is the benchmark's own: no load starts
        // As the OpenGL backend: a draw list may pass 65,536 vertices.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        sprache::setze(sprache());
        stil::setze_design("dunkel", "orange");
        stil::lade_schriften("tafel");
    }
    Bild(const Bild&) = delete;
    Bild& operator=(const Bild&) = delete;

    template <class F>
    void zeichne(F&& seite) {
        fenster.bild([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("seite", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            {
                auto l = bestand.sperre();
                SeitenKontext k = kontext(bestand.geteilt->daten);
                seite(k);
            }
            ImGui::End();
        });
    }
};

}
