#pragma once
// The theme: colour schemes and signal colours, window transparency, fonts and text styles.
//
// Colours are RGBA with the colour channels premultiplied by alpha. ImGui blends with straight
// alpha, so a colour is handed to ImGui through Farbe::u32() / Farbe::vec4(), which undo the
// premultiplication.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

struct Design;

namespace stil {

struct Farbe {
    uint8_t r = 0, g = 0, b = 0, a = 0;

    // Straight-alpha colour for ImGui.
    ImU32 u32() const;
    ImVec4 vec4() const;
    bool operator==(const Farbe&) const = default;
};

// An opaque colour from 0xRRGGBB.
constexpr Farbe rgb(uint32_t hex) {
    return {uint8_t(hex >> 16), uint8_t(hex >> 8), uint8_t(hex), 255};
}

// All four channels times f, rounded and held within 0..255: fades towards transparent.
Farbe mal(Farbe f, float faktor);

struct Farben {
    Farbe hintergrund;   // page background, made transparent by the window transparency
    Farbe tief;          // text inputs and code
    Farbe flaeche;       // cards and non-interactive widgets
    Farbe knopfgrund;    // buttons at rest
    Farbe erhoben;       // hovered, pressed and open widgets
    Farbe rahmen;        // card borders and separators
    Farbe rahmen_stark;  // borders of widgets and windows
    Farbe text;
    Farbe text_zweit;    // labels
    Farbe text_leise;    // muted text
    Farbe signal;        // primary and selected buttons
    Farbe signal_text;   // links, selection border
    Farbe auf_signal;    // text on a signal fill
    Farbe gut;
    Farbe warnung;
    Farbe fehler;
    bool operator==(const Farben&) const = default;
};

// Everything setze_design derives from one scheme, signal colour and transparency.
struct Thema {
    Farben farben;
    Farbe fenster;   // fill of floating windows and popups: the scheme's surface, always opaque
    Farbe auswahl;   // selection fill: the signal colour at 45 %
    bool hell = false;
};

// Pure: the theme for a scheme text, a signal-colour text and a transparency in percent
// (above 70 counts as 70). Unknown texts fall back to "dunkel" and "orange".
Thema berechne_thema(std::string_view theme, std::string_view akzent, int durchsicht);
bool ist_hell(std::string_view theme);

// The one palette of the process; written only by setze_design, read through farben().
struct GeteiltePalette {
    mutable std::shared_mutex sperre;
    Thema thema;
};
inline GeteiltePalette FARBEN;

// True while a light scheme is in force; read without a lock.
inline std::atomic<bool> HELL{false};
// The window transparency in percent (0..70) that the next setze_design uses.
inline std::atomic<uint8_t> DURCHSICHT{0};
// A transparency preview of the appearance card (0..70), 255 while there is none.
inline std::atomic<uint8_t> DURCHSICHT_VORSCHAU{255};

// Applies scheme and signal colour with DURCHSICHT: writes the palette and ImGui's style
// (colours, rounding, spacing). UI thread, outside or inside a frame.
void setze_design(std::string_view theme, std::string_view akzent);
void setze_design(const Design& d);

// A copy of the current palette, taken under the read lock.
Farben farben();
// The opaque fill of floating windows. ImGuiCol_WindowBg holds it; full-window panels push
// farben().hintergrund themselves.
Farbe fensterfuellung();

// ImGui's spacing and sizes of this program: item spacing 8 x 6, frame padding 10 x 7 (so a
// 14 px widget is 28 high), window padding 14, rounding 3 for widgets and 4 for windows.
void setze_stil(ImGuiStyle& s);

Farbe agent_farbe(std::string_view wer);
Farbe prioritaet_farbe(std::string_view prioritaet);

struct Option {
    std::string_view schluessel;
    std::string_view name;   // German, translated where drawn
    Farbe muster{};          // swatch of a signal colour
};

inline constexpr std::array<Option, 4> FARBSCHEMATA{{
    {"dunkel", "Dunkel"}, {"schwarz", "Schwarz"}, {"hell", "Hell"}, {"weiss", "Weiß"}}};
inline constexpr std::array<Option, 5> SIGNALFARBEN{{
    {"orange", "Orange", rgb(0xFF4A1C)},
    {"blau", "Blau", rgb(0x3D8BFF)},
    {"gruen", "Grün", rgb(0x22B56B)},
    {"violett", "Violett", rgb(0x9A6BFF)},
    {"pink", "Pink", rgb(0xF0468F)}}};
inline constexpr std::array<Option, 5> SCHRIFTARTEN{{
    {"tafel", "Tafel"}, {"system", "System"}, {"verdana", "Verdana"}, {"serif", "Serifen"},
    {"mono", "Schreibmaschine"}}};
inline constexpr std::array<Option, 3> SPRACHEN{{
    {"de", "Deutsch"}, {"en", "English"}, {"pl", "Polski"}}};

// ---- Fonts ----

enum class Familie : uint8_t { Proportional, Mono, Fett, Anzeige, MonoFett, Punkt };
inline constexpr int FAMILIEN = 6;
inline constexpr std::array<std::string_view, FAMILIEN> FAMILIENNAMEN{
    "Proportional", "Monospace", "Fett", "Anzeige", "MonoFett", "Punkt"};

// Sizes of the text styles.
inline constexpr float GROESSE_KLEIN = 12;
inline constexpr float GROESSE_TEXT = 14;
inline constexpr float GROESSE_MONO = 13;
inline constexpr float GROESSE_UEBERSCHRIFT = 15;

// The toolkit's own fallback font (ImGui's built-in ProggyClean), last in P and M.
inline constexpr std::string_view STANDARDSCHRIFT = "ProggyClean";

struct Schriftplan {
    // Names of the system fonts that were read and registered, in reading order.
    std::vector<std::string> systemschriften;
    // Font names of each family in lookup order: a glyph missing in one comes from the next.
    std::array<std::vector<std::string>, FAMILIEN> familien;
};

// Pure: the families for a font choice, given which system font files can be read (asked
// with the Windows file name, such as "segoeui.ttf", in reading order).
Schriftplan plane_schriften(std::string_view wahl,
                            const std::function<bool(std::string_view datei)>& lesbar);

// The folder of the atlas cache: a built atlas is stored there, one file per font choice, and the
// next build of the same fonts reads it instead of building. Empty (the default): no cache.
void setze_atlasordner(const std::filesystem::path& ordner);
// FreeType builds of an atlas in this process (reads from the cache do not count).
int atlas_bauten();
// Sizes in the atlas beyond those it is first built with: each was asked for while drawing and
// cost a build of its own (or came with a cached atlas that a former run built with them).
std::vector<std::pair<Familie, float>> nachgereichte_groessen();

// Starts building the font set of a choice on a thread of its own, before there is a window or
// an ImGui context; the first build of that choice (lade_schriften) takes it instead.
void baue_schriften_vorab(std::string_view wahl);
// Waits for that build. Call before ImGui::CreateContext(): ImGui's allocator counts into the
// current context, which the build thread must not meet.
void warte_auf_vorab();
// Builds the whole font set for a font choice and installs it in the current ImGui context.
// Inside a frame the rebuild waits for schriften_vor_dem_bild().
void lade_schriften(std::string_view wahl);

// Call before every ImGui::NewFrame(): builds what is pending (a new font choice, sizes asked
// for in the last frame). True when the atlas changed since the last call; then re-create the
// renderer's font texture (the program's one-byte texture, or the backend's RGBA one).
bool schriften_vor_dem_bild();
// A new number whenever another atlas is installed: what was measured with the fonts before is
// measured again.
uint64_t schriften_stand();

// The font of a family at a size (rounded to half points). A size not in the atlas yet is
// built before the next frame; until then the nearest size of the family stands in.
ImFont* schrift(Familie f, float groesse);
// Family and size of a font made by schrift(); Proportional at its own size for others.
std::pair<Familie, float> art_von(const ImFont* f);

// ---- Text styles ----

// A styled label: what is not set is taken from the place where it is drawn.
struct Stiltext {
    std::string text;
    std::optional<Familie> familie;
    float groesse = 0;
    std::optional<Farbe> farbe;
};

Stiltext klein(std::string_view text);        // 12, text_leise
Stiltext fett(std::string_view text);         // family "Fett"
Stiltext gedaempft(std::string_view text);    // text_zweit
Stiltext punktschrift(std::string_view text, float groesse);   // family "Punkt", warnung

// The font the styled text is drawn in at the current place.
ImFont* schrift_fuer(const Stiltext& t);
ImVec2 textgroesse(const Stiltext& t);
// Draws the text as one label (no wrapping), shown exactly as given.
void zeige(const Stiltext& t);
// The same, wrapped at the current wrap position.
void zeige_umbrochen(const Stiltext& t);

}
