#pragma once
// A built font atlas on disk: the alpha texture, every font's glyph table and metrics, and what
// ImGui keeps beside them (custom rects for the mouse cursors, the white pixel, the UVs of the
// baked lines). Reading one back costs milliseconds where a FreeType build costs a good part of
// the start. A file of another key, or short, damaged or foreign, is refused as a whole.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <sodium.h>

namespace atlascache {

// A digest of everything that shapes an atlas (font bytes or file stamps, sizes, ranges, settings).
using Schluessel = std::array<unsigned char, 32>;

// Feeds the parts of a key in order; the key is the digest over all of them.
struct Schluesselbau {
    Schluesselbau();
    void nimm(std::string_view teil);
    void nimm_zahl(int64_t zahl);
    Schluessel fertig();

  private:
    crypto_generichash_state zustand;
};

// One font of the atlas with the family index and size the program asks for it by.
struct Schrift {
    int familie = 0;
    float groesse = 0;
    ImFont* font = nullptr;
};

// The bytes of a cache file for a built atlas and its fonts.
std::string verpacke(const Schluessel& schluessel, ImFontAtlas& atlas, const std::vector<Schrift>& schriften);

// Puts the atlas of the bytes into `atlas` (cleared first) and returns its fonts; nullopt, with the
// atlas left empty, when the bytes are not a whole, undamaged file of this key.
std::optional<std::vector<Schrift>> entpacke(std::string_view bytes, const Schluessel& schluessel, ImFontAtlas& atlas);

// Writes under a name of its own beside the file and renames it into place, so a reader (another
// instance starting) sees the old file or the new one, never half of one. Best effort.
void schreibe(const std::filesystem::path& pfad, std::string_view bytes);

}
