#pragma once
// ImGui without a window for tests: frames drawn into a full-screen window, a simulated mouse,
// and the drawn text read back from the draw lists (glyph texture positions map back to
// characters). Header-only so every test program can use it.
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "stil.h"

struct ImguiProbe {
    ImGuiContext* kontext = nullptr;
    ImVec2 maus{-100, -100};
    bool gedrueckt = false;

    explicit ImguiProbe(ImVec2 groesse = {1200, 800}, const char* schema = "dunkel") {
        kontext = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = groesse;
        io.DeltaTime = 1.0f / 60;
        stil::setze_design(schema, "orange");
        stil::lade_schriften("tafel");
        textur();
    }
    ~ImguiProbe() { ImGui::DestroyContext(kontext); }
    ImguiProbe(const ImguiProbe&) = delete;
    ImguiProbe& operator=(const ImguiProbe&) = delete;

    void textur() {
        unsigned char* pixel = nullptr;
        int b = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixel, &b, &h);
        ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t(1)));
    }

    // One frame: `f` draws inside a window that covers the display.
    void bild(const std::function<void()>& f) {
        if (stil::schriften_vor_dem_bild()) textur();
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = maus;
        io.MouseDown[0] = gedrueckt;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        f();
        ImGui::End();
        ImGui::Render();
    }

    // Hover, press and release at p: three frames; a click registers in the last one.
    void klicke(ImVec2 p, const std::function<void()>& f) {
        maus = p;
        gedrueckt = false;
        bild(f);
        gedrueckt = true;
        bild(f);
        gedrueckt = false;
        bild(f);
    }

    static ImVec2 mitte(ImVec2 a, ImVec2 b) { return ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2); }

    // The characters drawn in the last frame, in drawing order, as UTF-8 (blanks are not drawn).
    std::string text() const {
        std::map<std::pair<float, float>, ImWchar> zeichen;
        for (ImFont* f : ImGui::GetIO().Fonts->Fonts)
            for (const ImFontGlyph& g : f->Glyphs)
                if (g.Visible) zeichen[{g.U0, g.V0}] = ImWchar(g.Codepoint);
        std::string aus;
        ImDrawData* d = ImGui::GetDrawData();
        for (int l = 0; d && l < d->CmdListsCount; ++l)
            for (const ImDrawVert& v : d->CmdLists[l]->VtxBuffer) {
                auto it = zeichen.find({v.uv.x, v.uv.y});
                if (it == zeichen.end()) continue;
                char utf8[5] = {};
                ImTextCharToUtf8(utf8, it->second);
                aus += utf8;
            }
        return aus;
    }

    // Whether any shape of the last frame was filled or outlined in the colour.
    bool hat_farbe(ImU32 farbe) const {
        ImDrawData* d = ImGui::GetDrawData();
        for (int l = 0; d && l < d->CmdListsCount; ++l)
            for (const ImDrawVert& v : d->CmdLists[l]->VtxBuffer)
                if (v.col == farbe) return true;
        return false;
    }
};
