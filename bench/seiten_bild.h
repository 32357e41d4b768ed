#pragma once
// A headless frame of one page, as the window draws it: an ImGui context with the program's
// fonts and theme, an empty store behind its lock and the handles a page context holds. The
// page benchmarks of bench_seiten share it.
#include <atomic>
#include <memory>
#include <optional>

#include <imgui.h>

#include "api.h"
#include "datenbestand.h"
#include "kontext.h"
#include "sprache.h"
#include "stil.h"
#include "tresor.h"

namespace seitenbild {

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
        // As the OpenGL backend: a draw list may pass 65,536 vertices.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        sprache::setze(Sprache::De);
        stil::setze_design("dunkel", "orange");
        stil::lade_schriften("tafel");
    }
    Bild(const Bild&) = delete;
    Bild& operator=(const Bild&) = delete;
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

}
