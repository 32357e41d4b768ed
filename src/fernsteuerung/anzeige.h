#pragma once
// The client-side model of the remote screen: Guacamole layers with their pixels, the open input
// streams, the remote cursor, the desktop's clipboard text, the requested login parameters and
// the end of the session. Pure: no thread, no I/O; the session holds it behind one mutex.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fernsteuerung/guacamole.h"

struct Rechteck {
    int64_t x = 0, y = 0, breite = 0, hoehe = 0;
};

struct Ebene {
    std::vector<uint8_t> rgba;  // breite x hoehe x 4, straight alpha, no row padding
    uint64_t breite = 0;
    uint64_t hoehe = 0;
    std::optional<Rechteck> rechteck;  // pending "rect", consumed by "cfill"

    static Ebene neu(uint64_t breite, uint64_t hoehe);
    void setze_groesse(uint64_t breite, uint64_t hoehe);
    std::vector<uint8_t> kopiere_rechteck(int64_t x, int64_t y, uint64_t breite, uint64_t hoehe) const;
    void fuelle_rechteck(int64_t x, int64_t y, int64_t breite, int64_t hoehe, const uint8_t farbe[4], int32_t maske);
    void zeichne_rgba(int64_t x, int64_t y, uint64_t breite, uint64_t hoehe, const uint8_t* pixel, int32_t maske);
};

struct Strom {
    enum class Art : uint8_t { Bild, Zwischenablage } art = Art::Bild;
    std::string mimetype;
    std::string daten;
    int32_t ebene = 0, maske = 0, x = 0, y = 0;
};

// A decoded picture, 8-bit RGBA.
struct Bild {
    std::vector<uint8_t> rgba;
    uint64_t breite = 0, hoehe = 0;
};

namespace anzeige {
inline constexpr uint64_t GROESSTE_SEITE = 8192;
inline constexpr uint64_t STROM_HOECHSTENS = 64ull * 1024 * 1024;
inline constexpr uint64_t STROEME_HOECHSTENS = 128ull * 1024 * 1024;  // all open streams together
inline constexpr size_t STROEME_ANZAHL = 64;
inline constexpr uint64_t EBENEN_HOECHSTENS = 512ull * 1024 * 1024;   // pixel bytes of all layers
inline constexpr uint64_t CURSOR_SEITE = 512;
inline constexpr uint64_t ZWISCHENABLAGE_ZEICHEN = 100000;
// Bytes of a picture composited under the lock at a time.
inline constexpr uint64_t BAND_BYTES = 256 * 1024;

// PNG, JPEG or WebP, told by the leading bytes; none when unknown, broken or larger than
// 8192 x 8192 (refused from the header, before any pixel is decoded).
std::optional<Bild> dekodiere_bild(std::string_view daten);
// Standard base64 with canonical padding; none when invalid.
std::optional<std::string> aus_base64(std::string_view text);
std::string als_base64(std::string_view bytes);
}  // namespace anzeige

struct Anzeige {
    std::optional<std::vector<uint8_t>> cursor;
    int32_t hotspot_x = 0, hotspot_y = 0;
    uint64_t cursor_breite = 0, cursor_hoehe = 0;
    uint64_t cursor_version = 0;
    std::optional<std::string> zwischenablage;
    std::optional<std::vector<std::string>> benoetigt;
    std::optional<std::string> fehler;
    std::map<int32_t, Ebene> ebenen;
    std::map<int32_t, Strom> stroeme;
    bool geaendert = false;
    bool beendet = false;
    // Counts what the page shows changing (layer 0, the cursor, the desktop's clipboard, a login
    // request, the end): only then does a frame need drawing. A "sync" or a keep-alive alone is none.
    uint64_t sichtbar = 0;
    // Part of layer 0 changed since the view's last upload (layer coordinates, clipped).
    std::optional<Rechteck> schmutzig;

    // Applies one instruction; the encoded replies (at most one).
    std::vector<std::string> verarbeite(const guacamole::Anweisung& anweisung);
    void zeichne_bild(const Strom& strom);

    // The steps of "blob" and "end" apart, so that the session decodes base64 and pictures
    // without holding the lock: `haenge_an` takes already decoded bytes (none: invalid base64),
    // `beende_strom` hands back an ended image stream for decoding, and `zeichne` composites it.
    std::vector<std::string> haenge_an(std::string_view index, const std::optional<std::string>& bytes);
    std::optional<Strom> beende_strom(int32_t index);
    void zeichne(const Strom& strom, const Bild& bild);
    // Rows `von` .. `von + zeilen` of the picture only: a large picture goes in bands, each under
    // the lock on its own, so the view never waits for a whole one.
    void zeichne(const Strom& strom, const Bild& bild, uint64_t von, uint64_t zeilen);

};
