#pragma once
// Headless frames for tests: an ImGui context without a renderer, and the text a frame drew,
// read back from the glyph quads of its draw lists (glyph texture positions map back to
// characters). Header-only so every test program can use it.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "eingabefolge.h"
#include "stil.h"

struct Kopflos {
    ImGuiContext* kontext;
    explicit Kopflos(ImVec2 groesse = ImVec2(1344, 821)) {
        kontext = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = groesse;
        io.DeltaTime = 1.0f / 60;
    }
    ~Kopflos() { ImGui::DestroyContext(kontext); }
    Kopflos(const Kopflos&) = delete;
    Kopflos& operator=(const Kopflos&) = delete;

    // One frame around `zeichne`.
    template <class F>
    void bild(F&& zeichne) {
        stil::schriften_vor_dem_bild();
        ImGuiIO& io = ImGui::GetIO();
        unsigned char* pixel;
        int b, h;
        io.Fonts->GetTexDataAsRGBA32(&pixel, &b, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
        ImGui::NewFrame();
        zeichne();
        ImGui::Render();
        eingabefolge::nach_dem_bild();
    }

    // One drawn glyph: its character and the centre of its quad on the screen.
    struct Glyphe {
        std::string zeichen;
        ImVec2 mitte;
        ImVec2 min, max;  // the glyph's quad: its bottom is the baseline for capitals and digits
    };

    // Every glyph of the last frame in drawing order (spaces draw nothing, so they are absent).
    static std::vector<Glyphe> glyphen() {
        std::map<std::pair<float, float>, std::vector<const ImFontGlyph*>> nach_uv;
        for (ImFont* f : ImGui::GetIO().Fonts->Fonts)
            for (const ImFontGlyph& g : f->Glyphs)
                if (g.Visible) nach_uv[{g.U0, g.V0}].push_back(&g);
        std::vector<Glyphe> aus;
        ImDrawData* d = ImGui::GetDrawData();
        if (!d) return aus;
        for (int l = 0; l < d->CmdListsCount; ++l) {
            const ImVector<ImDrawVert>& v = d->CmdLists[l]->VtxBuffer;
            for (int i = 0; i + 2 < v.Size; ++i) {
                auto it = nach_uv.find({v[i].uv.x, v[i].uv.y});
                if (it == nach_uv.end()) continue;
                for (const ImFontGlyph* g : it->second) {
                    if (v[i + 2].uv.x != g->U1 || v[i + 2].uv.y != g->V1) continue;
                    Glyphe neu;
                    ImTextCharToUtf8Append(neu.zeichen, g->Codepoint);
                    neu.mitte = ImVec2((v[i].pos.x + v[i + 2].pos.x) / 2, (v[i].pos.y + v[i + 2].pos.y) / 2);
                    neu.min = v[i].pos;
                    neu.max = v[i + 2].pos;
                    aus.push_back(std::move(neu));
                    i += 3;
                    break;
                }
            }
        }
        return aus;
    }

    // The glyphs of the last frame as one text, without spaces.
    static std::string text() {
        std::string aus;
        for (const Glyphe& g : glyphen()) aus += g.zeichen;
        return aus;
    }

    static void ImTextCharToUtf8Append(std::string& s, unsigned int c) {
        char puffer[5];
        s += ImTextCharToUtf8(puffer, c);
    }

    // The same text without spaces, to compare with.
    static std::string ohne_leerzeichen(std::string_view s) {
        std::string aus;
        for (char c : s)
            if (c != ' ') aus += c;
        return aus;
    }
    static bool zeigt(std::string_view gesucht) { return text().find(ohne_leerzeichen(gesucht)) != std::string::npos; }

    // Where the n-th (or the last, n < 0) occurrence of the text was drawn in the last frame.
    static std::optional<ImVec2> finde(std::string_view gesucht, int n = 0) {
        // One place per byte of the drawn text, so a byte offset of a match gives its place.
        std::string text;
        std::vector<ImVec2> orte;
        for (const Glyphe& g : glyphen()) {
            text += g.zeichen;
            orte.insert(orte.end(), g.zeichen.size(), g.mitte);
        }
        std::string nadel = ohne_leerzeichen(gesucht);
        std::vector<size_t> treffer;
        for (size_t p = text.find(nadel); p != std::string::npos; p = text.find(nadel, p + 1)) treffer.push_back(p);
        if (treffer.empty()) return std::nullopt;
        size_t wahl = n < 0 ? treffer.back() : (size_t(n) < treffer.size() ? treffer[size_t(n)] : std::string::npos);
        if (wahl == std::string::npos) return std::nullopt;
        return orte[wahl];
    }

    // A window (child windows included) whose name holds `teil` took part in the last frame.
    static bool fenster_mit(std::string_view teil) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string_view(w->Name).find(teil) != std::string_view::npos) return true;
        return false;
    }

    // A window of that name took part in the last frame.
    static bool fenster_aktiv(const char* name) {
        ImGuiWindow* w = ImGui::FindWindowByName(name);
        return w && w->Active;
    }
};

// A headless frame with the theme and fonts loaded, drawn into one window that covers the
// display, and a simulated mouse.
struct ImguiProbe : Kopflos {
    ImVec2 maus{-100, -100};
    bool gedrueckt = false;

    explicit ImguiProbe(ImVec2 groesse = {1200, 800}, const char* schema = "dunkel") : Kopflos(groesse) {
        stil::setze_design(schema, "orange");
        stil::lade_schriften("tafel");
    }

    // One frame: `f` draws inside a window that covers the display.
    void bild(const std::function<void()>& f) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = maus;
        io.MouseDown[0] = gedrueckt;
        Kopflos::bild([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            f();
            ImGui::End();
        });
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

    // Whether any shape of the last frame was filled or outlined in the colour.
    static bool hat_farbe(ImU32 farbe) {
        ImDrawData* d = ImGui::GetDrawData();
        for (int l = 0; d && l < d->CmdListsCount; ++l)
            for (const ImDrawVert& v : d->CmdLists[l]->VtxBuffer)
                if (v.col == farbe) return true;
        return false;
    }
};
