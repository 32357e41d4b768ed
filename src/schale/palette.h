#pragma once
// The command palette: one search window over the pages, the current projects and three
// commands. The rules (entries, filter, selection, keys, outcome) are plain functions; the
// window body draws from their results.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kontext.h"

struct Projekt;
struct Datenbestand;

// The open palette; App holds it as an optional (absent = closed).
struct Befehlspalette {
    std::string suche;   // as typed
    size_t auswahl = 0;  // highlighted match, 0-based
};

struct Palettenaktion {
    enum class Art : uint8_t { Gehe, NeuesProjekt, Sperren, Abmelden };
    Art art = Art::Gehe;
    Navigation ziel;  // only for Gehe
    bool operator==(const Palettenaktion&) const = default;
};

struct Palettenbefehl {
    std::string text;  // as shown, already translated
    Palettenaktion aktion;
};

// The keys of one frame that drive the palette (any modifiers).
struct Palettentasten {
    bool runter = false;
    bool hoch = false;
    bool enter = false;
    bool escape = false;
};

// What the frame ends with: close the palette, and maybe carry out one action.
struct Palettenausgang {
    bool schliessen = false;
    std::optional<Palettenaktion> aktion;
};

namespace palette {

// More matches than this are never shown nor reachable.
inline constexpr size_t HOECHSTENS = 10;

// "Gehe zu: {}" for every visible page, in the order given.
std::vector<Palettenbefehl> baue_seitenbefehle(std::span<const uint64_t> sichtbare);

// Page commands, then every project not archived in stored order ("Projekt: name"), then
// "Neues Projekt anlegen", "Terminal, Remote-Desktop & Co. sperren" and "Abmelden".
std::vector<Palettenbefehl> baue_befehle(std::span<const uint64_t> sichtbare, std::span<const Projekt> projekte);

// filtere(baue_befehle(sichtbare, d.projekte), suche) for the store as it is (UI thread only):
// the projects are searched through their names lower-cased beside the records, so neither a
// frame nor a reload lower-cases ten thousand names here, and only as far as the matches shown
// need; a search that grows looks only among the places the shorter one matched.
// The matches are kept until the search, the projects' section number, the language or the
// pages change (a frame that changes none of them only compares), and stay valid until the next call.
const std::vector<Palettenbefehl>& treffer_fuer(std::span<const uint64_t> sichtbare, const Datenbestand& d,
                                                std::string_view suche);

// Whether `nadel` occurs in the text `vorne` followed by `hinten`.
bool enthaelt(std::string_view vorne, std::string_view hinten, std::string_view nadel);

// The first HOECHSTENS commands whose text contains the search text, ignoring case over all of
// Unicode. The search text is not trimmed: a leading blank must match a blank.
std::vector<Palettenbefehl> filtere(std::span<const Palettenbefehl> befehle, std::string_view suche);

// Clamps the selection to the matches and applies the arrow keys and Enter, in that order.
// Gives the index Enter chose, if any.
std::optional<size_t> wende_tasten_an(Befehlspalette& p, size_t treffer, const Palettentasten& t);

// After the window: Escape closes without running anything; a chosen index closes and runs
// its match when it still lies within the matches; otherwise the palette stays open.
Palettenausgang schliesse_ab(bool escape, std::optional<size_t> gewaehlt, std::span<const Palettenbefehl> treffer);

// Reads the palette keys from this frame's input, leaving them there.
Palettentasten lies_tasten();

// The window body: the search field (keeps the keyboard focus; a changed text moves the
// selection back to the first match), the matches and "Nichts gefunden.". Gives a clicked match.
std::optional<size_t> zeige_befehlspalette(Befehlspalette& p, std::span<const Palettenbefehl> treffer);

// The palette window at the top centre of the main viewport, with its body.
std::optional<size_t> zeige_fenster(Befehlspalette& p, std::span<const Palettenbefehl> treffer);

}
