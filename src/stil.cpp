/*
 * Computes the colour theme and puts it into the ImGui style, builds the font atlas for a font
 * choice, and draws short styled texts. Colours go from the tables through berechne_thema into
 * FARBEN, where readers take copies under its lock. Fonts go from the choice through
 * plane_schriften and baue_in into the one Schriftsatz, which schrift searches. A size schrift
 * does not find is noted there and built by the next schriften_vor_dem_bild, which has to run
 * between frames. A set prepared by baue_schriften_vorab is collected by the next build.
 */
#include "stil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include "atlascache.h"
#include "eingebettet.h"
#include "lokal.h"
#include "plattform/systemschriften.h"

namespace stil {

// ---- Colours ----

ImU32 Farbe::u32() const {
    // The channels are stored multiplied by alpha, while ImGui takes them plain, so each is
    // divided by alpha again: 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. Adding a / 2
    // rounds to nearest, the cap catches a channel larger than its alpha, and alpha 0 is answered
    // first because it would divide by zero.
    if (a == 0) return IM_COL32(0, 0, 0, 0);
    auto gerade = [this](uint8_t c) { return std::min(255, (c * 255 + a / 2) / a); };
    return IM_COL32(gerade(r), gerade(g), gerade(b), a);
}

ImVec4 Farbe::vec4() const {
    return ImGui::ColorConvertU32ToFloat4(u32());
}

// Alpha is scaled along with the colour channels, which for premultiplied values means fading. A
// channel of 255 times 0.45 gives 114.75 + 0.5 = 115.25, cut to 115. The clamp keeps the value in
// byte range before the cast.
Farbe mal(Farbe f, float faktor) {
    auto k = [faktor](uint8_t c) {
        float v = std::clamp(float(c) * faktor + 0.5f, 0.0f, 255.0f);
        return uint8_t(v);
    };
    return {k(f.r), k(f.g), k(f.b), k(f.a)};
}

namespace {

// One base palette. hell also decides which column of the signal table and which ImGui defaults go
// with it.
struct Schema {
    std::string_view schluessel;
    bool hell;
    Farben basis;   // signal fields are filled from the signal table
};

constexpr Farbe O{};   // placeholder for the signal fields

// The colours are given by position, so they must follow the field order of Farben; swapping two
// fields there would swap colours here without an error. The first row doubles as the fallback of
// schema_fuer.
const std::array<Schema, 4> SCHEMATA{{
    {"dunkel", false,
     {rgb(0x131517), rgb(0x0D0F10), rgb(0x181B1E), rgb(0x1F2327), rgb(0x272C31), rgb(0x2A2F34),
      rgb(0x3B4248), rgb(0xE7E9EB), rgb(0xA4AAB0), rgb(0x868D94), O, O, O, rgb(0x4CC38A),
      rgb(0xFFB224), rgb(0xF2556F)}},
    {"schwarz", false,
     {rgb(0x000000), rgb(0x000000), rgb(0x0A0A0A), rgb(0x131313), rgb(0x1E1E1E), rgb(0x222222),
      rgb(0x363636), rgb(0xFFFFFF), rgb(0xA4AAB0), rgb(0x868D94), O, O, O, rgb(0x4CC38A),
      rgb(0xFFB224), rgb(0xF2556F)}},
    {"hell", true,
     {rgb(0xE9EBEE), rgb(0xDCDFE3), rgb(0xF6F7F8), rgb(0xECEEF0), rgb(0xE0E3E6), rgb(0xCFD3D8),
      rgb(0xB4BAC1), rgb(0x15181B), rgb(0x444B53), rgb(0x5D656E), O, O, O, rgb(0x1A7F52),
      rgb(0x8F5500), rgb(0xBF2748)}},
    {"weiss", true,
     {rgb(0xFFFFFF), rgb(0xF5F5F5), rgb(0xFFFFFF), rgb(0xF2F2F2), rgb(0xE8E8E8), rgb(0xDDDDDD),
      rgb(0xBBBBBB), rgb(0x000000), rgb(0x333333), rgb(0x5C5C5C), O, O, O, rgb(0x1A7F52),
      rgb(0x8F5500), rgb(0xBF2748)}},
}};

struct Signal {
    std::string_view schluessel;
    // [dark, light] each
    Farbe signal[2], signal_text[2], auf_signal[2];
};

// In each pair the first colour is for dark schemes and the second for light ones; berechne_thema
// picks by index. The first row is the fallback for unknown accents.
const std::array<Signal, 5> SIGNALE{{
    {"orange", {rgb(0xFF4A1C), rgb(0xC93A10)}, {rgb(0xFF6A3D), rgb(0xA92F0C)},
     {rgb(0x170A05), rgb(0xFFFFFF)}},
    {"blau", {rgb(0x4C9DFF), rgb(0x1C5ECC)}, {rgb(0x77B4FF), rgb(0x154AA3)},
     {rgb(0x04101F), rgb(0xFFFFFF)}},
    {"gruen", {rgb(0x34D17F), rgb(0x12774A)}, {rgb(0x62DD9C), rgb(0x0D5E3A)},
     {rgb(0x03150B), rgb(0xFFFFFF)}},
    {"violett", {rgb(0xA98BFF), rgb(0x6A3FD0)}, {rgb(0xBDA6FF), rgb(0x5430AD)},
     {rgb(0x120A24), rgb(0xFFFFFF)}},
    {"pink", {rgb(0xFF5FA2), rgb(0xBD1D66)}, {rgb(0xFF85B8), rgb(0x981651)},
     {rgb(0x220712), rgb(0xFFFFFF)}},
}};

// An unknown key falls back to the first row, so callers get a usable scheme for any string. The
// reference points into the constant table and stays valid.
const Schema& schema_fuer(std::string_view theme) {
    for (const Schema& s : SCHEMATA)
        if (s.schluessel == theme) return s;
    return SCHEMATA[0];
}

const Signal& signal_fuer(std::string_view akzent) {
    for (const Signal& s : SIGNALE)
        if (s.schluessel == akzent) return s;
    return SIGNALE[0];
}

}

// Shares the fallback of schema_fuer, so an unknown theme counts as dark.
bool ist_hell(std::string_view theme) {
    return schema_fuer(theme).hell;
}

// Works on its arguments and the tables alone and changes no shared state. durchsicht is a
// percentage held to 0..70. At 50, d is 0.5, so hintergrund keeps 0.5 of its opacity, tief and
// flaeche 1 - 0.35 = 0.65, and knopfgrund 0.75; at 90 it counts as 70 and hintergrund keeps 0.3.
Thema berechne_thema(std::string_view theme, std::string_view akzent, int durchsicht) {
    const Schema& s = schema_fuer(theme);
    const Signal& sig = signal_fuer(akzent);
    int v = s.hell ? 1 : 0;
    float d = float(std::clamp(durchsicht, 0, 70)) / 100.0f;

    Thema t;
    t.hell = s.hell;
    t.farben = s.basis;
    t.farben.hintergrund = mal(s.basis.hintergrund, 1.0f - d);
    t.farben.tief = mal(s.basis.tief, 1.0f - 0.7f * d);
    t.farben.flaeche = mal(s.basis.flaeche, 1.0f - 0.7f * d);
    t.farben.knopfgrund = mal(s.basis.knopfgrund, 1.0f - 0.5f * d);
    t.farben.signal = sig.signal[v];
    t.farben.signal_text = sig.signal_text[v];
    t.farben.auf_signal = sig.auf_signal[v];
    // Taken from the unfaded base, so windows and popups do not become more transparent with
    // durchsicht.
    t.fenster = s.basis.flaeche;
    t.auswahl = mal(sig.signal[v], 0.45f);
    t.auswahl.a = 115;
    return t;
}

// Returns a copy made under the shared lock, so the caller gets colours of one theme even while
// setze_design writes another.
Farben farben() {
    std::shared_lock lese(FARBEN.sperre);
    return FARBEN.thema.farben;
}

Farbe fensterfuellung() {
    std::shared_lock lese(FARBEN.sperre);
    return FARBEN.thema.fenster;
}

// Touches sizes, spacing and rounding but no colours, so it can run before or after
// setze_imgui_farben.
void setze_stil(ImGuiStyle& s) {
    s.ItemSpacing = ImVec2(8, 6);
    s.ItemInnerSpacing = ImVec2(6, 6);
    s.FramePadding = ImVec2(10, 7);
    s.WindowPadding = ImVec2(14, 14);
    s.WindowRounding = 4;
    s.ChildRounding = 4;
    s.PopupRounding = 3;
    s.FrameRounding = 3;
    s.GrabRounding = 3;
    s.TabRounding = 3;
    s.ScrollbarRounding = 3;
    s.WindowBorderSize = 1;
    s.PopupBorderSize = 1;
    s.ChildBorderSize = 1;
    s.FrameBorderSize = 1;
    s.TabBorderSize = 0;
    s.ScrollbarSize = 12;
    s.GrabMinSize = 12;
    s.IndentSpacing = 18;
}

namespace {

// ImGui's own light or dark set is loaded first, so a colour index not assigned below still has a
// value that suits the scheme. It must stay first, because it overwrites all colours.
void setze_imgui_farben(ImGuiStyle& s, const Thema& t) {
    if (t.hell) ImGui::StyleColorsLight(&s);
    else ImGui::StyleColorsDark(&s);
    const Farben& f = t.farben;
    auto setze = [&s](ImGuiCol c, Farbe farbe) { s.Colors[c] = farbe.vec4(); };
    Farbe leer{};

    setze(ImGuiCol_Text, f.text);
    setze(ImGuiCol_TextDisabled, f.text_leise);
    setze(ImGuiCol_WindowBg, t.fenster);
    setze(ImGuiCol_ChildBg, leer);
    setze(ImGuiCol_PopupBg, t.fenster);
    setze(ImGuiCol_Border, f.rahmen_stark);
    setze(ImGuiCol_BorderShadow, leer);
    setze(ImGuiCol_FrameBg, f.tief);
    setze(ImGuiCol_FrameBgHovered, f.erhoben);
    setze(ImGuiCol_FrameBgActive, f.erhoben);
    setze(ImGuiCol_TitleBg, f.tief);
    setze(ImGuiCol_TitleBgActive, f.knopfgrund);
    setze(ImGuiCol_TitleBgCollapsed, f.tief);
    setze(ImGuiCol_MenuBarBg, f.flaeche);
    setze(ImGuiCol_ScrollbarBg, leer);
    setze(ImGuiCol_ScrollbarGrab, f.rahmen_stark);
    setze(ImGuiCol_ScrollbarGrabHovered, f.text_leise);
    setze(ImGuiCol_ScrollbarGrabActive, f.text_zweit);
    setze(ImGuiCol_CheckMark, f.signal_text);
    setze(ImGuiCol_SliderGrab, f.signal);
    setze(ImGuiCol_SliderGrabActive, f.signal_text);
    setze(ImGuiCol_Button, f.knopfgrund);
    setze(ImGuiCol_ButtonHovered, f.erhoben);
    setze(ImGuiCol_ButtonActive, f.erhoben);
    setze(ImGuiCol_Header, t.auswahl);
    setze(ImGuiCol_HeaderHovered, f.erhoben);
    setze(ImGuiCol_HeaderActive, f.erhoben);
    setze(ImGuiCol_Separator, f.rahmen);
    setze(ImGuiCol_SeparatorHovered, f.text_leise);
    setze(ImGuiCol_SeparatorActive, f.signal);
    setze(ImGuiCol_ResizeGrip, leer);
    setze(ImGuiCol_ResizeGripHovered, f.text_leise);
    setze(ImGuiCol_ResizeGripActive, f.signal);
    setze(ImGuiCol_Tab, f.knopfgrund);
    setze(ImGuiCol_TabHovered, f.erhoben);
    setze(ImGuiCol_TabActive, f.erhoben);
    setze(ImGuiCol_TabUnfocused, f.knopfgrund);
    setze(ImGuiCol_TabUnfocusedActive, f.erhoben);
    setze(ImGuiCol_PlotHistogram, f.signal);
    setze(ImGuiCol_PlotHistogramHovered, f.signal_text);
    setze(ImGuiCol_TableHeaderBg, f.knopfgrund);
    setze(ImGuiCol_TableBorderStrong, f.rahmen_stark);
    setze(ImGuiCol_TableBorderLight, f.rahmen);
    setze(ImGuiCol_TableRowBg, leer);
    setze(ImGuiCol_TableRowBgAlt, mal(f.erhoben, 0.35f));
    setze(ImGuiCol_TextSelectedBg, t.auswahl);
    setze(ImGuiCol_DragDropTarget, f.signal);
    setze(ImGuiCol_NavHighlight, f.signal_text);
}

}

// Computes the theme before taking the lock, so readers wait only for the copy. DURCHSICHT is read
// once per call; a new value reaches this theme only through another call.
void setze_design(std::string_view theme, std::string_view akzent) {
    Thema t = berechne_thema(theme, akzent, DURCHSICHT.load(std::memory_order_relaxed));
    HELL.store(t.hell, std::memory_order_relaxed);
    {
        std::unique_lock schreibe(FARBEN.sperre);
        FARBEN.thema = t;
    }
    // Without an ImGui context only the shared colours change. A context created later gets its
    // style from a further call, not from this one.
    if (ImGui::GetCurrentContext()) {
        ImGuiStyle& s = ImGui::GetStyle();
        setze_imgui_farben(s, t);
        setze_stil(s);
    }
}

void setze_design(const Design& d) {
    setze_design(d.theme, d.akzent);
}

// Known names have fixed colours that do not depend on the accent, one for dark and one for light
// schemes. Other names get the quiet text colour of the current theme.
Farbe agent_farbe(std::string_view wer) {
    struct Eintrag {
        std::string_view wer;
        Farbe dunkel, hell;
    };
    static constexpr std::array<Eintrag, 5> AGENTEN{{
        {"ich", rgb(0xC79BF0), rgb(0x8040B8)},
        {"rtk", rgb(0xD6C35C), rgb(0x7F7000)},
        {"codex", rgb(0x4FD1B0), rgb(0x0B7F64)},
        {"claude", rgb(0xD2926B), rgb(0xA65A33)},
        {"antigravity", rgb(0x5EA8FF), rgb(0x2766C4)},
    }};
    for (const Eintrag& e : AGENTEN)
        if (e.wer == wer) return HELL.load(std::memory_order_relaxed) ? e.hell : e.dunkel;
    return farben().text_leise;
}

// The two fixed values repeat the last colour of the dark and light schemes above, so a change in
// SCHEMATA does not reach this place. Anything other than "hoch" and "niedrig" gets the secondary
// text colour.
Farbe prioritaet_farbe(std::string_view prioritaet) {
    if (prioritaet == "hoch") return HELL.load(std::memory_order_relaxed) ? rgb(0xBF2748) : rgb(0xF2556F);
    if (prioritaet == "niedrig") return farben().text_leise;
    return farben().text_zweit;
}

// ---- Fonts ----

namespace {

struct Eingebaut {
    std::string_view name;
    std::string_view pfad;
};

// The names are the keys plane_schriften puts into the family lists. A name that differs between
// the two places is skipped by baue_in without a message.
constexpr std::array<Eingebaut, 6> EINGEBAUT{{
    {"Geist", "schriften/Geist-Regular.ttf"},
    {"GeistFett", "schriften/Geist-SemiBold.ttf"},
    {"GeistMono", "schriften/GeistMono-Regular.ttf"},
    {"GeistMonoFett", "schriften/GeistMono-SemiBold.ttf"},
    {"Unbounded", "schriften/Unbounded-Bold.ttf"},
    {"Doto", "schriften/Doto-Black.ttf"},
}};

// May put a name into a list that already holds it further back; baue_in uses the first occurrence
// and skips the second.
void vorn_einfuegen(std::vector<std::string>& liste, std::string name) {
    liste.insert(liste.begin(), std::move(name));
}

}

// Decides which fonts each family is merged from, in order of preference. File access is left to
// lesbar, which is asked once per candidate; sammle uses these calls to build the cache key and to
// read the files. With the system fonts present and no special choice, Proportional becomes Geist,
// WinUI, STANDARDSCHRIFT, Symbole.
Schriftplan plane_schriften(std::string_view wahl,
                            const std::function<bool(std::string_view datei)>& lesbar) {
    Schriftplan plan;
    auto lies = [&](std::string_view name, std::string_view datei) {
        if (!lesbar(datei)) return false;
        plan.systemschriften.emplace_back(name);
        return true;
    };

    bool ui = lies("WinUI", "segoeui.ttf");
    bool ui_fett = lies("WinUIFett", "seguisb.ttf");
    bool mono = lies("WinMono", "consola.ttf");
    bool mono_fett = lies("WinMonoFett", "consolab.ttf");
    // A missing bold file is replaced by the regular one of the same family; without either, the
    // entry stays empty and liste leaves it out.
    std::optional<std::string> fett_system = ui_fett ? "WinUIFett" : ui ? std::optional<std::string>("WinUI") : std::nullopt;
    std::optional<std::string> fett_mono = mono_fett ? "WinMonoFett" : mono ? std::optional<std::string>("WinMono") : std::nullopt;

    std::vector<std::string> p, m;
    if (ui) p.push_back("WinUI");
    p.emplace_back(STANDARDSCHRIFT);
    if (mono) m.push_back("WinMono");
    m.emplace_back(STANDARDSCHRIFT);

    auto liste = [](std::initializer_list<std::optional<std::string>> vorn, const std::vector<std::string>& rest) {
        std::vector<std::string> l;
        for (const auto& n : vorn)
            if (n) l.push_back(*n);
        l.insert(l.end(), rest.begin(), rest.end());
        return l;
    };
    auto& fam = plan.familien;
    fam[int(Familie::Proportional)] = liste({"Geist"}, p);
    fam[int(Familie::Mono)] = liste({"GeistMono"}, m);
    fam[int(Familie::Fett)] = liste({"GeistFett", fett_system}, p);
    fam[int(Familie::Anzeige)] = liste({"Unbounded", "GeistFett", fett_system}, p);
    fam[int(Familie::MonoFett)] = liste({"GeistMonoFett", fett_mono}, m);
    fam[int(Familie::Punkt)] = liste({"Doto", "GeistMono"}, m);

    // The chosen pair goes in front of the normal lists and replaces nothing, so characters the
    // chosen font lacks still come from the fonts behind it. Any other choice leaves the lists as
    // they are.
    std::optional<std::pair<std::string, std::string>> paar;
    if (wahl == "mono") {
        paar = {"GeistMono", "GeistMonoFett"};
    } else if (wahl == "serif") {
        // Both files are asked for before deciding. If one is missing the choice has no effect, so
        // regular and bold text never come from unrelated fonts.
        bool a = lies("Georgia", "georgia.ttf");
        bool b = lies("GeorgiaFett", "georgiab.ttf");
        if (a && b) paar = {"Georgia", "GeorgiaFett"};
    } else if (wahl == "verdana") {
        bool a = lies("Verdana", "verdana.ttf");
        bool b = lies("VerdanaFett", "verdanab.ttf");
        if (a && b) paar = {"Verdana", "VerdanaFett"};
    } else if (wahl == "system" && ui) {
        // The dereference relies on ui being true: fett_system then holds at least "WinUI".
        paar = {"WinUI", *fett_system};
    }
    if (paar) {
        vorn_einfuegen(fam[int(Familie::Proportional)], paar->first);
        vorn_einfuegen(fam[int(Familie::Fett)], paar->second);
        vorn_einfuegen(fam[int(Familie::Anzeige)], paar->second);
    }

    // Goes to the end of every list because merging keeps the first glyph found for a character,
    // so this font fills gaps only.
    if (lies("Symbole", "seguisym.ttf"))
        for (auto& l : fam) l.push_back("Symbole");
    return plan;
}

namespace {

// Latin-1 and Latin Extended-A (Polish), General Punctuation ("–", "…", "·"), currency, arrows,
// and of the symbol blocks the signs a UI uses ("−", "≤", "⌘", "⏎", "●", "▲", "★", "⚠", "✓", "✕").
// Every glyph costs time at each atlas build, so the symbol blocks are not taken whole.
#define QW_SYMBOLE                                                                                       \
    0x2000, 0x206F, 0x20A0, 0x20BF, 0x2116, 0x2116, 0x2122, 0x2122, 0x2190, 0x21FF, 0x2212, 0x221E,      \
        0x2248, 0x2248, 0x2260, 0x2265, 0x2303, 0x2304, 0x2318, 0x2318, 0x2325, 0x232B, 0x23CE, 0x23CF,  \
        0x23E9, 0x23FA
// The list is cut in two here so that BEREICHE_MONO can put 0x2500 to 0x259F between the halves
// without overlapping the 0x25A0 that follows.
#define QW_SYMBOLE_2                                                                                     \
    0x25A0, 0x25FF, 0x2600, 0x2606, 0x2610, 0x2612, 0x2639, 0x263A, 0x2660, 0x2667, 0x26A0, 0x26A1,      \
        0x26AA, 0x26AB, 0x26D4, 0x26D4, 0x2713, 0x2718, 0x271A, 0x271A, 0x2726, 0x272A, 0x2731, 0x2734,  \
        0x2753, 0x2757, 0x2764, 0x2764, 0x2795, 0x2797, 0x27A1, 0x27A1, 0x27F5, 0x27F7, 0x2B05, 0x2B07,  \
        0xFFFD, 0xFFFD
// Pairs of first and last code point, both included, ended by a zero. The atlas keeps a pointer to
// the list and no copy, so these arrays need static lifetime.
const ImWchar BEREICHE[] = {0x0020, 0x017F, QW_SYMBOLE, QW_SYMBOLE_2, 0};
// Monospace text also shows the terminal's box drawing and block elements.
const ImWchar BEREICHE_MONO[] = {0x0020, 0x017F, QW_SYMBOLE, 0x2500, 0x259F, QW_SYMBOLE_2, 0};
#undef QW_SYMBOLE
#undef QW_SYMBOLE_2
// Large sizes show figures and headings: letters, punctuation and arrows are enough there.
const ImWchar BEREICHE_GROSS[] = {0x0020, 0x017F, 0x2000, 0x206F, 0x20AC, 0x20AC, 0x2190, 0x2199, 0x2212, 0x2212,
                                  0xFFFD, 0xFFFD, 0};
// Sizes from here on use the short range list: Anzeige at 22 does, Anzeige at 13 does not. The
// value is part of the cache key.
constexpr float GROSS_AB = 20;
// ProggyClean has its ellipsis at U+0085; leaving out the C1 range keeps it from replacing "…".
const ImWchar BEREICHE_PROGGY[] = {0x0020, 0x007E, 0x00A0, 0x00FF, 0};

// Every size the pages, the shell and the building blocks draw with, so the atlas is built once
// before the first frame; a size not listed is built when first asked for.
const std::array<std::set<float>, FAMILIEN>& startgroessen() {
    // The sizes must lie on the half-point grid of runde_groesse. One between two steps would be
    // built but never matched exactly by schrift.
    static const std::array<std::set<float>, FAMILIEN> g = [] {
        std::array<std::set<float>, FAMILIEN> n;
        n[int(Familie::Proportional)] = {10, 11.5f, GROESSE_KLEIN, 12.5f, 13, GROESSE_TEXT};
        n[int(Familie::Mono)] = {10, 10.5f, 11, 11.5f, 12, 12.5f, GROESSE_MONO, 14};
        n[int(Familie::Fett)] = {13, 13.5f, GROESSE_TEXT, 14.5f, GROESSE_UEBERSCHRIFT, 16, 17};
        n[int(Familie::Anzeige)] = {13, 22};
        n[int(Familie::MonoFett)] = {13, 14};
        n[int(Familie::Punkt)] = {15, 22, 28, 30};
        return n;
    }();
    return g;
}

// State of the fonts in use. A difference between groessen and gebaut is what triggers a rebuild
// for new sizes.
struct Schriftsatz {
    std::string wahl = "tafel";
    bool wahl_offen = false;        // a choice waiting for the next build
    bool geaendert = false;         // the atlas changed since schriften_vor_dem_bild last said so
    uint64_t stand = 0;             // counts the atlases installed
    std::array<std::set<float>, FAMILIEN> groessen;     // sizes to build
    std::array<std::set<float>, FAMILIEN> gebaut;       // sizes in the atlas
    std::array<std::vector<std::pair<float, ImFont*>>, FAMILIEN> fonts;   // sizes built
    std::map<std::string, std::string> systemdaten;     // bytes of the system fonts being used
    ImFontAtlas* atlas = nullptr;   // the atlas the fonts live in
};

// No lock guards this state, so it belongs to the UI thread. baue_in does not touch it, which lets
// that function run on another thread.
Schriftsatz& satz() {
    static Schriftsatz s = [] {
        Schriftsatz n;
        n.groessen = startgroessen();
        return n;
    }();
    return s;
}

// Rounds to half points, so that nearly equal requests share one font and sizes can be compared
// exactly: 12.3 becomes round(24.6) / 2 = 12.5. The negated test also catches NaN, which would
// pass a plain g <= 0 check.
float runde_groesse(float g) {
    if (!(g > 0)) g = GROESSE_TEXT;
    return std::clamp(std::round(g * 2.0f) / 2.0f, 4.0f, 200.0f);
}

// Inside a frame the atlas is locked and fonts may be on ImGui's stack, so builds are put off
// until this is false.
bool im_bild() {
    ImGuiContext* k = ImGui::GetCurrentContext();
    return k && k->WithinFrameScope;
}

// A font set built into an atlas of its own: on the UI thread, or ahead of the window on a
// thread of its own (the atlas needs no ImGui context until it is installed).
struct Gebaut {
    std::string wahl;
    ImFontAtlas* atlas = nullptr;
    std::filesystem::path cacheordner;   // empty: no atlas cache
    std::array<std::set<float>, FAMILIEN> groessen;   // asked for; a cached atlas may bring more
    std::array<std::vector<std::pair<float, ImFont*>>, FAMILIEN> fonts;
    // Must be handed on together with the atlas; dropping it earlier would leave the font data
    // pointers dangling.
    std::map<std::string, std::string> systemdaten;  // the atlas points into these bytes
};

// AddFontFromMemoryTTF without its copy of the file: the atlas takes a copy of every font file
// for every size it is added in (tens of megabytes over all sizes, a good part of the build).
// The bytes outlive the atlas here (built in, or kept in Gebaut::systemdaten beside it).
ImFont* fuege_hinzu(ImFontAtlas* atlas, std::string_view daten, const ImFontConfig& vorlage) {
    // A merged source adds no font of its own. It goes into the font added last, so all sources of
    // one size must be added directly after each other.
    if (!vorlage.MergeMode) atlas->Fonts.push_back(IM_NEW(ImFont));
    atlas->ConfigData.push_back(vorlage);
    ImFontConfig& cfg = atlas->ConfigData.back();
    // FontData is not const in ImGui. With FontDataOwnedByAtlas false the atlas does not free
    // these bytes either.
    cfg.FontData = const_cast<char*>(daten.data());
    cfg.FontDataSize = int(daten.size());
    cfg.FontDataOwnedByAtlas = false;
    if (!cfg.DstFont) cfg.DstFont = atlas->Fonts.back();
    if (cfg.DstFont->EllipsisChar == ImWchar(-1)) cfg.DstFont->EllipsisChar = vorlage.EllipsisChar;
    // Pixels made before this source was added no longer fit and are dropped; Build makes new
    // ones.
    atlas->ClearTexData();
    return cfg.DstFont;
}

// Counts real builds; an atlas taken from the cache does not add to it.
std::atomic<int> BAUTEN{0};

// The folder has a lock of its own, and atlasordner gives out a copy, so a build keeps the folder
// it started with.
struct Cacheordner {
    std::mutex sperre;
    std::filesystem::path pfad;
};
Cacheordner& cacheordner() {
    static Cacheordner c;
    return c;
}
std::filesystem::path atlasordner() {
    Cacheordner& c = cacheordner();
    std::lock_guard l(c.sperre);
    return c.pfad;
}

// The font files of a choice, the plan made from them and the key of the atlas they give. With
// `lesen` the system fonts are read (for a build); without, only their path, size and time are
// taken (enough to find a cached atlas).
struct Quellen {
    Schriftplan plan;
    std::map<std::string, std::string> daten;   // Windows file name -> bytes, when read
    atlascache::Schluessel schluessel{};
};

// Everything that shapes the atlas is fed into the key in a fixed order. Reading the files adds
// nothing to it, so a lookup without reading gives the same key as a build that read the same
// files.
Quellen sammle(std::string_view wahl, bool lesen) {
    Quellen q;
    atlascache::Schluesselbau k;
    // Raise the number whenever the build below changes in a way the parts here do not show.
    k.nimm("atlas 1, oversampling 1, freetype, no power-of-two height");
    // The library version and the glyph size are included so that an atlas stored under another
    // ImGui or glyph layout is not taken over.
    k.nimm_zahl(IMGUI_VERSION_NUM);
    k.nimm_zahl(sizeof(ImFontGlyph));
    k.nimm(wahl);
    q.plan = plane_schriften(wahl, [&](std::string_view datei) {
        // The name goes in before the file is looked up, so a missing file leaves a trace too. If
        // the font is installed later, its path, size and time join the key and the old atlas no
        // longer matches.
        k.nimm(datei);
        auto pfad = systemschriften::finde(datei);
        std::error_code fehler;
        uintmax_t groesse = pfad ? std::filesystem::file_size(*pfad, fehler) : 0;
        // A missing, unreadable or empty file counts as not there, and plane_schriften moves on to
        // its fallback.
        if (!pfad || fehler || groesse == 0) return false;
        auto zeit = std::filesystem::last_write_time(*pfad, fehler);
        if (fehler) return false;
        if (lesen) {
            auto inhalt = systemschriften::lies(datei);
            if (!inhalt) return false;
            q.daten[std::string(datei)] = std::move(*inhalt);
        }
        // The path is taken as UTF-8 bytes, which avoids a conversion to the local code page that
        // could fail on some characters.
        const std::u8string name = pfad->u8string();
        k.nimm({reinterpret_cast<const char*>(name.data()), name.size()});
        k.nimm_zahl(int64_t(groesse));
        k.nimm_zahl(int64_t(zeit.time_since_epoch().count()));
        return true;
    });
    // The length goes before the names, so moving a name from the end of one family to the start
    // of the next changes the key.
    for (const auto& familie : q.plan.familien) {
        k.nimm_zahl(int64_t(familie.size()));
        for (const std::string& name : familie) k.nimm(name);
    }
    for (const Eingebaut& e : EINGEBAUT) {
        k.nimm(e.name);
        k.nimm(eingebettet::finde(e.pfad).value_or(""));
    }
    // The loop stops at the list's zero without feeding it, so one is fed afterwards to mark where
    // a list ends.
    for (const ImWchar* bereich : {BEREICHE, BEREICHE_MONO, BEREICHE_GROSS, BEREICHE_PROGGY}) {
        for (; *bereich; ++bereich) k.nimm_zahl(*bereich);
        k.nimm_zahl(0);
    }
    k.nimm_zahl(int64_t(GROSS_AB * 2));
    q.schluessel = k.fertig();
    return q;
}

// One file per choice, "serif" giving schriftatlas-serif.bin. The choice becomes part of a file
// name, so baue_in allows only plain letters and digits before it uses the cache.
std::filesystem::path cachedatei(const std::filesystem::path& ordner, std::string_view wahl) {
    return ordner / ("schriftatlas-" + std::string(wahl) + ".bin");
}

// Brings the atlas back to an empty state with the build settings in place. These settings are
// named in the key text of sammle, which has to change when they do.
void richte_atlas_ein(ImFontAtlas* atlas) {
    atlas->Clear();
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
}

// The cached atlas of the choice when it holds every size asked for (it may hold more: sizes a
// former run added later).
bool lade_aus_cache(Gebaut& g, const atlascache::Schluessel& schluessel) {
    // The checks sit in a lambda so that every failure leaves through the same point below, where
    // an atlas that may already be partly filled is emptied again.
    bool ok = [&] {
        auto bytes = lokal::inhalt(lokal::lies_datei(cachedatei(g.cacheordner, g.wahl)));
        if (!bytes) return false;
        auto schriften = atlascache::entpacke(*bytes, schluessel, *g.atlas);
        if (!schriften) return false;
        std::array<std::vector<std::pair<float, ImFont*>>, FAMILIEN> fonts;
        std::array<std::set<float>, FAMILIEN> groessen;
        for (const atlascache::Schrift& s : *schriften) {
            // A family outside the table or a size listed twice makes the whole cached set
            // unusable.
            if (s.familie >= FAMILIEN || !groessen[s.familie].insert(s.groesse).second) return false;
            fonts[s.familie].emplace_back(s.groesse, s.font);
        }
        // std::includes needs sorted ranges, which sets provide. Asked for 13 and 14, a cache with
        // 13, 14 and 22 is accepted; asked for 12.5 as well, it is refused and the atlas is built
        // anew.
        for (int fi = 0; fi < FAMILIEN; ++fi)
            if (!std::includes(groessen[fi].begin(), groessen[fi].end(), g.groessen[fi].begin(), g.groessen[fi].end()))
                return false;
        // g changes only after all checks have passed. Its sizes become those of the cache, so
        // installiere learns of the additional ones.
        g.fonts = std::move(fonts);
        g.groessen = std::move(groessen);
        return true;
    }();
    if (!ok) richte_atlas_ein(g.atlas);
    return ok;
}

// Fills g.atlas and g.fonts for the wanted sizes, from the cache if possible and otherwise by a
// full build that then renews the cache file. It uses g and constant tables rather than the
// Schriftsatz and needs no ImGui context.
void baue_in(Gebaut& g) {
    ImFontAtlas* atlas = g.atlas;
    richte_atlas_ein(atlas);
    for (auto& f : g.fonts) f.clear();
    // "tafel" passes this test; a choice with a dot, slash or capital letter is built without the
    // cache.
    const bool mit_cache = !g.cacheordner.empty() && std::all_of(g.wahl.begin(), g.wahl.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    // This first collection does not read the system fonts, so a cache hit skips both the reading
    // and the build. g.systemdaten then stays empty.
    if (mit_cache && lade_aus_cache(g, sammle(g.wahl, false).schluessel)) return;

    Quellen quellen = sammle(g.wahl, true);
    const Schriftplan& plan = quellen.plan;
    // Name -> bytes, for the built-in fonts and the system fonts that were read.
    std::map<std::string, std::string_view> quelle;
    for (const Eingebaut& e : EINGEBAUT)
        if (auto b = eingebettet::finde(e.pfad)) quelle[std::string(e.name)] = *b;
    static const std::map<std::string, std::string_view> DATEI_VON{
        {"WinUI", "segoeui.ttf"}, {"WinUIFett", "seguisb.ttf"}, {"WinMono", "consola.ttf"},
        {"WinMonoFett", "consolab.ttf"}, {"Georgia", "georgia.ttf"}, {"GeorgiaFett", "georgiab.ttf"},
        {"Verdana", "verdana.ttf"}, {"VerdanaFett", "verdanab.ttf"}, {"Symbole", "seguisym.ttf"}};
    for (const std::string& name : plan.systemschriften)
        quelle[name] = quellen.daten[std::string(DATEI_VON.at(name))];

    for (int fi = 0; fi < FAMILIEN; ++fi) {
        // Punkt belongs here because its fallback fonts are monospaced. It decides on the range
        // list with box drawing characters.
        const bool mono = fi == int(Familie::Mono) || fi == int(Familie::MonoFett) || fi == int(Familie::Punkt);
        // Each size of a family becomes one ImFont into which all fonts of the family list are
        // merged. Fett at 13 starts with GeistFett and takes what is missing from the system
        // fonts, then from STANDARDSCHRIFT and Symbole.
        for (float groesse : g.groessen[fi]) {
            ImFont* font = nullptr;
            std::set<std::string> schon;
            for (const std::string& name : plan.familien[fi]) {
                if (!schon.insert(name).second) continue;   // a name twice adds nothing new
                ImFontConfig cfg;
                cfg.SizePixels = groesse;
                // The first source that can be used creates the font and later ones merge into it.
                // This also holds when the first name of the list has no data and is skipped.
                cfg.MergeMode = font != nullptr;
                cfg.FontDataOwnedByAtlas = false;
                cfg.OversampleH = cfg.OversampleV = 1;
                snprintf(cfg.Name, sizeof cfg.Name, "%s %.1f", FAMILIENNAMEN[fi].data(), groesse);
                ImFont* neu = nullptr;
                if (name == STANDARDSCHRIFT) {
                    cfg.GlyphRanges = BEREICHE_PROGGY;
                    neu = atlas->AddFontDefault(&cfg);
                } else {
                    auto q = quelle.find(name);
                    // A font without data is passed over, so the next name in the list takes its
                    // place.
                    if (q == quelle.end() || q->second.empty()) continue;
                    cfg.GlyphRanges = groesse >= GROSS_AB ? BEREICHE_GROSS : mono ? BEREICHE_MONO : BEREICHE;
                    neu = fuege_hinzu(atlas, q->second, cfg);
                }
                if (!font) font = neu;
            }
            if (font) g.fonts[fi].emplace_back(groesse, font);
        }
    }
    atlas->Build();
    ++BAUTEN;
    // Done after Build, because glyphs can be looked up only then. Fonts without U+2026 keep the
    // ellipsis they had.
    for (ImFont* f : atlas->Fonts)
        if (f->FindGlyphNoFallback(0x2026)) f->EllipsisChar = 0x2026;
    // The key comes from the collection whose bytes were used for this build. The family, size and
    // font of each entry are stored so that lade_aus_cache can restore the same lists.
    if (mit_cache) {
        std::vector<atlascache::Schrift> schriften;
        for (int fi = 0; fi < FAMILIEN; ++fi)
            for (const auto& [groesse, font] : g.fonts[fi]) schriften.push_back({fi, groesse, font});
        atlascache::schreibe(cachedatei(g.cacheordner, g.wahl), atlascache::verpacke(quellen.schluessel, *atlas, schriften));
    }
    // Moving the map leaves its strings where they are, so the pointers fuege_hinzu put into the
    // atlas stay valid. A copy would break them.
    g.systemdaten = std::move(quellen.daten);
}

// Takes over a finished set. io.Fonts must already be the atlas the set was built in, and an ImGui
// context must exist.
void installiere(Gebaut&& g) {
    Schriftsatz& s = satz();
    ImGuiIO& io = ImGui::GetIO();
    s.fonts = std::move(g.fonts);
    // Merged into the wanted sizes, so the additional sizes of a cached atlas are asked for again
    // in the next build and do not get lost.
    for (int fi = 0; fi < FAMILIEN; ++fi) s.groessen[fi].insert(g.groessen[fi].begin(), g.groessen[fi].end());
    // Includes sizes for which no font could be made; otherwise groessen_fehlen would stay true
    // and cause a rebuild before every frame.
    s.gebaut = s.groessen;
    s.systemdaten = std::move(g.systemdaten);
    s.atlas = io.Fonts;
    // The previous default font went with the old contents of the atlas. s.fonts has to be filled
    // before this call, since schrift searches it.
    io.FontDefault = schrift(Familie::Proportional, GROESSE_TEXT);
    s.wahl_offen = false;
    s.geaendert = true;
    ++s.stand;
}

// The set built ahead of the window, taken by the first build of the same choice.
struct Vorab {
    std::mutex sperre;
    // Empty when no build is running or waiting to be collected.
    std::optional<std::future<Gebaut>> bau;
    std::string wahl;
};
Vorab& vorab() {
    static Vorab v;
    return v;
}

// Uses the set prepared ahead if it fits, and otherwise builds into the current atlas. Either way,
// font pointers handed out earlier become invalid, so it must not run while a frame is being
// drawn.
void baue_schriften() {
    Schriftsatz& s = satz();
    ImGuiIO& io = ImGui::GetIO();
    {
        Vorab& v = vorab();
        std::unique_lock l(v.sperre);
        if (v.bau) {
            // Waits for the thread if it is still working. get empties the future, so the optional
            // is reset and later builds take the normal path.
            Gebaut g = v.bau->get();
            v.bau.reset();
            l.unlock();
            bool alle = true;
            // Sizes may have been asked for since the early build began; the prepared set is used
            // only if it has them all.
            for (int fi = 0; fi < FAMILIEN; ++fi)
                alle = alle && std::includes(g.groessen[fi].begin(), g.groessen[fi].end(), s.groessen[fi].begin(),
                                             s.groessen[fi].end());
            // A locked atlas is in use by a running frame and cannot be swapped for another.
            if (g.wahl == s.wahl && alle && !io.Fonts->Locked) {
                if (io.Fonts != g.atlas) {
                    // The old atlas is freed before the pointer is replaced. The prepared one
                    // becomes the context's atlas, and g only passes on its fonts and bytes.
                    IM_DELETE(io.Fonts);
                    io.Fonts = g.atlas;
                }
                installiere(std::move(g));
                return;
            }
            // A prepared set that does not fit is thrown away with its atlas, and the build below
            // starts over.
            if (g.atlas != io.Fonts) IM_DELETE(g.atlas);
        }
    }
    Gebaut g;
    g.wahl = s.wahl;
    g.atlas = io.Fonts;
    g.groessen = s.groessen;
    g.cacheordner = atlasordner();
    baue_in(g);
    installiere(std::move(g));
}

bool groessen_fehlen() {
    const Schriftsatz& s = satz();
    return s.groessen != s.gebaut;
}

}

void setze_atlasordner(const std::filesystem::path& ordner) {
    Cacheordner& c = cacheordner();
    std::lock_guard l(c.sperre);
    c.pfad = ordner;
}

int atlas_bauten() { return BAUTEN.load(); }

// Tells which sizes startgroessen lacks. Anzeige starts with 13 and 22, so a request for 18
// appears here as Anzeige and 18; sizes brought in by a cached atlas appear too.
std::vector<std::pair<Familie, float>> nachgereichte_groessen() {
    std::vector<std::pair<Familie, float>> n;
    const Schriftsatz& s = satz();
    for (int fi = 0; fi < FAMILIEN; ++fi)
        for (float g : s.groessen[fi])
            if (!startgroessen()[fi].count(g)) n.emplace_back(Familie(fi), g);
    return n;
}

// Starts one build at a time; while a result waits to be collected, further calls do nothing, even
// with another choice. Sizes and cache folder are copied before the thread starts, so
// setze_atlasordner has to come first to have an effect.
void baue_schriften_vorab(std::string_view wahl) {
    Vorab& v = vorab();
    std::lock_guard l(v.sperre);
    if (v.bau) return;
    Gebaut g;
    g.wahl = std::string(wahl);
    g.groessen = satz().groessen;
    g.cacheordner = atlasordner();
    g.atlas = IM_NEW(ImFontAtlas)();
    // launch::async forces a thread of its own; the default policy could put the work off until
    // get. The lambda is mutable because baue_in changes the captured set, which is then moved
    // out.
    v.bau = std::async(std::launch::async, [g = std::move(g)]() mutable {
        baue_in(g);
        return std::move(g);
    });
}

// Only waits. The result stays in the future until baue_schriften collects it.
void warte_auf_vorab() {
    Vorab& v = vorab();
    std::lock_guard l(v.sperre);
    if (v.bau) v.bau->wait();
}

// Within a frame the choice is merely noted, and schriften_vor_dem_bild carries it out before the
// next one. Outside a frame the build runs at once and needs a context.
void lade_schriften(std::string_view wahl) {
    Schriftsatz& s = satz();
    s.wahl = std::string(wahl);
    s.wahl_offen = true;
    if (!im_bild()) baue_schriften();
}

// To be called outside a frame. It rebuilds for a new choice, a foreign atlas or missing sizes,
// and reports a change once: the flag is cleared on reading, so a second call without a new build
// gives false.
bool schriften_vor_dem_bild() {
    Schriftsatz& s = satz();
    // A new context (a test, a second window) brings its own empty atlas.
    bool fremder_atlas = s.atlas != ImGui::GetIO().Fonts;
    if (s.wahl_offen || fremder_atlas || groessen_fehlen()) baue_schriften();
    bool g = s.geaendert;
    s.geaendert = false;
    return g;
}

uint64_t schriften_stand() { return satz().stand; }

// Gives the exact size if it is built, and otherwise the nearest one of the family until the next
// build. Callers should ask again each frame, since a rebuild replaces the fonts.
ImFont* schrift(Familie f, float groesse) {
    Schriftsatz& s = satz();
    float g = runde_groesse(groesse);
    auto& liste = s.fonts[int(f)];
    ImFont* naechste = nullptr;
    float abstand = 1e9f;
    for (const auto& [gg, font] : liste) {
        if (gg == g) return font;
        // With two sizes equally far away the earlier one in the list wins, because the comparison
        // is strict.
        if (std::abs(gg - g) < abstand) {
            abstand = std::abs(gg - g);
            naechste = font;
        }
    }
    // This entry makes groessen differ from gebaut, so the next schriften_vor_dem_bild builds the
    // size.
    s.groessen[int(f)].insert(g);
    if (naechste) return naechste;
    // This family has no size yet: any font of the set stands in for one frame.
    for (const auto& l : s.fonts)
        if (!l.empty()) return l.front().second;
    return ImGui::GetCurrentContext() ? ImGui::GetFont() : nullptr;
}

// Finds family and size by comparing pointers. A font from elsewhere counts as Proportional at its
// own size, and null as Proportional at GROESSE_TEXT.
std::pair<Familie, float> art_von(const ImFont* f) {
    const Schriftsatz& s = satz();
    for (int fi = 0; fi < FAMILIEN; ++fi)
        for (const auto& [g, font] : s.fonts[fi])
            if (font == f) return {Familie(fi), g};
    return {Familie::Proportional, f ? f->FontSize : GROESSE_TEXT};
}

// ---- Text styles ----

Stiltext klein(std::string_view text) {
    // An empty family or colour and a size of 0 mean that the surrounding text's value is kept.
    // The colour is read now, so a Stiltext kept across a theme change still has the old one.
    return {std::string(text), std::nullopt, GROESSE_KLEIN, farben().text_leise};
}

Stiltext fett(std::string_view text) {
    return {std::string(text), Familie::Fett, 0, std::nullopt};
}

Stiltext gedaempft(std::string_view text) {
    return {std::string(text), std::nullopt, 0, farben().text_zweit};
}

Stiltext punktschrift(std::string_view text, float groesse) {
    return {std::string(text), Familie::Punkt, groesse, farben().warnung};
}

// Starts from the family and size of the current font and replaces only what the style sets, so
// fett inside 12 point text gives the bold family at 12.
ImFont* schrift_fuer(const Stiltext& t) {
    auto [familie, groesse] = art_von(ImGui::GetFont());
    if (t.familie) familie = *t.familie;
    if (t.groesse > 0) groesse = t.groesse;
    // With nothing to change the current font is returned as it is. Going through schrift could
    // round its size or replace a font this set does not know.
    if (!t.familie && t.groesse <= 0) return ImGui::GetFont();
    return schrift(familie, groesse);
}

// Measures in the font zeige would use and without a wrap width, so the result does not describe
// text drawn with zeige_umbrochen.
ImVec2 textgroesse(const Stiltext& t) {
    ImFont* f = schrift_fuer(t);
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0, t.text.data(), t.text.data() + t.text.size());
}

namespace {
// Font and colour are pushed only when they differ from the surroundings, and the same conditions
// guard the pops; changing one side alone would unbalance ImGui's stacks.
void zeige_so(const Stiltext& t, bool umbrechen) {
    ImFont* f = schrift_fuer(t);
    bool andere = f != ImGui::GetFont();
    if (andere) ImGui::PushFont(f);
    if (t.farbe) ImGui::PushStyleColor(ImGuiCol_Text, t.farbe->u32());
    // The text goes in as an argument of "%s", so a percent sign in it is shown and not read as a
    // format.
    if (umbrechen) ImGui::TextWrapped("%s", t.text.c_str());
    else ImGui::TextUnformatted(t.text.data(), t.text.data() + t.text.size());
    if (t.farbe) ImGui::PopStyleColor();
    if (andere) ImGui::PopFont();
}
}

void zeige(const Stiltext& t) { zeige_so(t, false); }
void zeige_umbrochen(const Stiltext& t) { zeige_so(t, true); }

}
