/*
 * Applies parsed Guacamole instructions to an in-memory model of the remote desktop and builds the
 * replies the peer expects. Control enters at `verarbeite`, which picks a branch by opcode. A
 * picture travels through three instructions: "img" opens a stream, "blob" appends decoded base64
 * to it, and "end" takes the stream out, decodes it and composites it onto its layer. Drawing on
 * layer 0 also grows `schmutzig` and raises `sichtbar`, which tell a view what to upload and
 * whether to repaint. Nothing here takes a lock, so threads sharing an `Anzeige` must serialise
 * their calls.
 */
#include "fernsteuerung/anzeige.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <sodium.h>
#include <webp/decode.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "text.h"

using guacamole::lies_zahl;

namespace anzeige {

// The format comes from the leading bytes alone; the stream's mimetype is not consulted. In a WebP
// file bytes 4 to 7 hold the RIFF length, so the second tag is compared at offset 8.
std::optional<Bild> dekodiere_bild(std::string_view daten) {
    const auto* p = reinterpret_cast<const unsigned char*>(daten.data());
    const size_t n = daten.size();
    Bild b;
    if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0) {
        int w = 0, h = 0;
        if (!WebPGetInfo(p, n, &w, &h) || w <= 0 || h <= 0) return std::nullopt;
        if (uint64_t(w) > GROESSTE_SEITE || uint64_t(h) > GROESSTE_SEITE) return std::nullopt;
        b.breite = uint64_t(w), b.hoehe = uint64_t(h);
        // With both sides at most 8192 this is at most 8192 * 8192 * 4 bytes = 256 MiB, and the
        // row stride w * 4 below fits an int.
        b.rgba.resize(b.breite * b.hoehe * 4);
        if (!WebPDecodeRGBAInto(p, n, b.rgba.data(), b.rgba.size(), w * 4)) return std::nullopt;
        return b;
    }
    const bool png = n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0;
    const bool jpeg = n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF;
    if (!png && !jpeg) return std::nullopt;
    // stb takes the length as an int; a larger size would be narrowed by the casts below.
    if (n > size_t(INT32_MAX)) return std::nullopt;
    int w = 0, h = 0, k = 0;
    if (!stbi_info_from_memory(p, int(n), &w, &h, &k) || w <= 0 || h <= 0) return std::nullopt;
    if (uint64_t(w) > GROESSTE_SEITE || uint64_t(h) > GROESSTE_SEITE) return std::nullopt;
    // The final 4 asks stb for RGBA whatever the file holds, so the copy below can count four
    // bytes per pixel; `k` only receives the file's own channel count.
    unsigned char* px = stbi_load_from_memory(p, int(n), &w, &h, &k, 4);
    if (!px) return std::nullopt;
    b.breite = uint64_t(w), b.hoehe = uint64_t(h);
    b.rgba.assign(px, px + b.breite * b.hoehe * 4);
    stbi_image_free(px);
    return b;
}

// Four characters carry at most three bytes, so the buffer is an upper bound that is trimmed at
// the end: "TWE=" reserves 3 bytes and yields 2.
std::optional<std::string> aus_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string aus(text.size() / 4 * 3, '\0');
    size_t laenge = 0;
    const char* ende = nullptr;
    // Because `ende` is passed, sodium reports where it stopped instead of failing on leftover
    // characters. Comparing it with the end of the text is what rejects trailing garbage.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(aus.data()), aus.size(), text.data(), text.size(), nullptr,
                          &laenge, &ende, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        ende != text.data() + text.size())
        return std::nullopt;
    aus.resize(laenge);
    return aus;
}

std::string als_base64(std::string_view bytes) {
    std::string aus(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(aus.data(), aus.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    aus.resize(aus.size() - 1);  // the terminating NUL
    return aus;
}


}  // namespace anzeige

namespace {

// std::clamp is undefined when lo > hi, so callers must pass an upper bound that is not negative.
int64_t klemme(int64_t v, int64_t lo, int64_t hi) { return std::clamp(v, lo, hi); }

// Puts one straight-alpha source pixel over a destination pixel. Mask 12 copies all four bytes,
// alpha included, so it can also make a pixel transparent; every other mask blends.
void mische(uint8_t* d, const uint8_t* s, int32_t maske) {
    if (maske == 12) {
        std::memcpy(d, s, 4);
        return;
    }
    const uint32_t sa = s[3];
    if (sa == 0) return;
    if (sa == 255) {
        std::memcpy(d, s, 4);
        return;
    }
    // `k` is the destination's share, still scaled by 255. Source value 200 at alpha 128 over an
    // opaque 100: k = 127 * 255 = 32385, oa = 128 + 127 = 255, result (25600 + 12700) / 255 = 150.
    // `sa` is at least 1 here, so `oa` cannot be zero.
    const uint32_t k = (255 - sa) * d[3];
    const uint32_t oa = sa + k / 255;
    for (int c = 0; c < 3; ++c) d[c] = uint8_t(std::min<uint32_t>((s[c] * sa + (k * d[c]) / 255) / oa, 255));
    d[3] = uint8_t(std::min<uint32_t>(oa, 255));
}

uint64_t ebenen_bytes(const Anzeige& a) {
    uint64_t n = 0;
    for (const auto& [i, e] : a.ebenen) n += e.rgba.size();
    return n;
}

uint64_t strom_bytes(const Anzeige& a) {
    uint64_t n = 0;
    for (const auto& [i, s] : a.stroeme) n += s.daten.size();
    return n;
}

// Grows `r` to the bounding box of both, which may cover untouched pixels: {0, 0, 10, 10} and {20,
// 5, 10, 10} give {0, 0, 30, 15}. Empty rectangles are ignored so that they cannot stretch the
// box.
void vereinige(std::optional<Rechteck>& r, Rechteck neu) {
    if (neu.breite <= 0 || neu.hoehe <= 0) return;
    if (!r) {
        r = neu;
        return;
    }
    int64_t l = std::min(r->x, neu.x), o = std::min(r->y, neu.y);
    int64_t re = std::max(r->x + r->breite, neu.x + neu.breite), u = std::max(r->y + r->hoehe, neu.y + neu.hoehe);
    *r = {l, o, re - l, u - o};
}

// Layer 0's changed region, clipped to the layer.
void markiere(Anzeige& a, int32_t ebene, int64_t x, int64_t y, int64_t b, int64_t h) {
    if (ebene != 0) return;
    auto it = a.ebenen.find(0);
    if (it == a.ebenen.end()) return;
    // Both corners are clamped, not the size: x = -5 with b = 10 becomes 0 to 5. A region wholly
    // outside collapses to zero width or height, and then neither `schmutzig` nor `sichtbar`
    // changes.
    int64_t x0 = klemme(x, 0, int64_t(it->second.breite)), y0 = klemme(y, 0, int64_t(it->second.hoehe));
    int64_t x1 = klemme(x + b, 0, int64_t(it->second.breite)), y1 = klemme(y + h, 0, int64_t(it->second.hoehe));
    vereinige(a.schmutzig, {x0, y0, x1 - x0, y1 - y0});
    if (x1 > x0 && y1 > y0) ++a.sichtbar;
}

// The index is parsed and printed again, so the reply carries the number the stream is filed
// under, not the peer's own spelling of it.
std::string ack(std::string_view index) {
    return guacamole::baue_anweisung({"ack", std::to_string(lies_zahl(index)), "OK", "0"});
}

// A missing argument reads as empty text, so the branches of `verarbeite` need no length check of
// their own. The view points into the instruction and must not outlive it.
std::string_view arg(const guacamole::Anweisung& a, size_t i) { return i < a.size() ? std::string_view(a[i]) : ""; }
int32_t zahl(const guacamole::Anweisung& a, size_t i) { return lies_zahl(arg(a, i)); }

// "reset" and "clip" need a well-formed signed 32-bit index.
std::optional<int32_t> strenge_zahl(std::string_view t) {
    std::string_view z = t;
    if (!z.empty() && (z[0] == '+' || z[0] == '-')) z.remove_prefix(1);
    // At most ten digits keeps std::stoll from overflowing; the range check after it then refuses
    // values such as 2147483648.
    if (z.empty() || z.size() > 10) return std::nullopt;
    for (char c : z)
        if (c < '0' || c > '9') return std::nullopt;
    int64_t v = std::stoll(std::string(t));
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return int32_t(v);
}

}  // namespace

// Starts fully transparent. The product is not checked here, so callers must bound the sides
// first, as "size" does with 8192.
Ebene Ebene::neu(uint64_t breite, uint64_t hoehe) {
    Ebene e;
    e.breite = breite, e.hoehe = hoehe;
    e.rgba.assign(breite * hoehe * 4, 0);
    return e;
}

// Keeps the overlapping top left part and leaves new area transparent: 100 x 50 resized to 80 x 60
// keeps 80 x 50. Rows are copied one by one because the stride changes with the width.
void Ebene::setze_groesse(uint64_t b, uint64_t h) {
    std::vector<uint8_t> neu(b * h * 4, 0);
    const uint64_t zeilen = std::min(hoehe, h), spalten = std::min(breite, b);
    for (uint64_t y = 0; spalten > 0 && y < zeilen; ++y)
        std::memcpy(neu.data() + y * b * 4, rgba.data() + y * breite * 4, spalten * 4);
    // The fields change only after the copy, which still needs the old width as the source stride.
    breite = b, hoehe = h, rgba = std::move(neu);
}

// The result always has b x h pixels, and whatever lies outside the layer stays transparent. With
// x = -2, b = 5 on a layer 10 wide, layer columns 0 to 2 land in result columns 2 to 4.
std::vector<uint8_t> Ebene::kopiere_rechteck(int64_t x, int64_t y, uint64_t b, uint64_t h) const {
    std::vector<uint8_t> aus(b * h * 4, 0);
    const int64_t x0 = klemme(x, 0, int64_t(breite)), x1 = klemme(x + int64_t(b), 0, int64_t(breite));
    const int64_t y0 = klemme(y, 0, int64_t(hoehe)), y1 = klemme(y + int64_t(h), 0, int64_t(hoehe));
    // Needed before the copy: for a rectangle right of the layer x0 - x would be negative and wrap
    // as unsigned.
    if (x1 <= x0) return aus;
    for (int64_t yy = y0; yy < y1; ++yy)
        std::memcpy(aus.data() + (uint64_t(yy - y) * b + uint64_t(x0 - x)) * 4, rgba.data() + (uint64_t(yy) * breite + uint64_t(x0)) * 4,
                    uint64_t(x1 - x0) * 4);
    return aus;
}

void Ebene::fuelle_rechteck(int64_t x, int64_t y, int64_t b, int64_t h, const uint8_t farbe[4], int32_t maske) {
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + b, int64_t(breite));
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + h, int64_t(hoehe));
    if (x1 <= x0 || y1 <= y0) return;
    // Blending a fully transparent colour changes nothing, so the loop is skipped; under mask 12
    // the same colour erases and must run.
    if (maske != 12 && farbe[3] == 0) return;
    for (int64_t yy = y0; yy < y1; ++yy) {
        uint8_t* zeile = rgba.data() + uint64_t(yy) * breite * 4;
        for (int64_t xx = x0; xx < x1; ++xx) mische(zeile + xx * 4, farbe, maske);
    }
}

void Ebene::zeichne_rgba(int64_t x, int64_t y, uint64_t b, uint64_t h, const uint8_t* pixel, int32_t maske) {
    // Only the part inside the layer is visited: the rest would be dropped pixel by pixel.
    const int64_t i0 = klemme(-x, 0, int64_t(b)), i1 = klemme(int64_t(breite) - x, 0, int64_t(b));
    // `i` and `j` count in the source picture. With x = -3, b = 10 and a layer 5 wide, i runs from
    // 3 to 7 and lands in layer columns 0 to 4.
    const int64_t j0 = klemme(-y, 0, int64_t(h)), j1 = klemme(int64_t(hoehe) - y, 0, int64_t(h));
    if (i1 <= i0) return;
    for (int64_t j = j0; j < j1; ++j) {
        const uint8_t* quelle = pixel + (uint64_t(j) * b) * 4;
        uint8_t* ziel = rgba.data() + (uint64_t(y + j) * breite + uint64_t(x)) * 4;
        if (maske == 12) {
            std::memcpy(ziel + i0 * 4, quelle + i0 * 4, uint64_t(i1 - i0) * 4);
            continue;
        }
        for (int64_t i = i0; i < i1; ++i) mische(ziel + i * 4, quelle + i * 4, maske);
    }
}

// An unknown stream gets no reply. A known one is acknowledged even when the blob is left out,
// which happens as a whole if it was invalid base64 or would push this stream or all streams
// together past their limit.
std::vector<std::string> Anzeige::haenge_an(std::string_view index, const std::optional<std::string>& bytes) {
    auto it = stroeme.find(lies_zahl(index));
    if (it == stroeme.end()) return {};
    if (bytes && it->second.daten.size() + bytes->size() <= anzeige::STROM_HOECHSTENS &&
        strom_bytes(*this) + bytes->size() <= anzeige::STROEME_HOECHSTENS)
        it->second.daten += *bytes;
    return {ack(index)};
}

// Takes the stream out of the map in any case, which frees its index. Only an image is handed
// back; clipboard text is finished here, and a clipboard stream of another type is discarded.
std::optional<Strom> Anzeige::beende_strom(int32_t index) {
    auto it = stroeme.find(index);
    if (it == stroeme.end()) return std::nullopt;
    Strom s = std::move(it->second);
    stroeme.erase(it);
    if (s.art == Strom::Art::Bild) return s;
    if (s.mimetype.starts_with("text/plain")) {
        std::string text = text::ersetze_ungueltiges(s.daten);
        // Characters are counted after invalid bytes were replaced. Text over the limit leaves the
        // previous clipboard in place.
        if (guacamole::zaehle_zeichen(text) <= anzeige::ZWISCHENABLAGE_ZEICHEN) zwischenablage = std::move(text), ++sichtbar;
    }
    return std::nullopt;
}

void Anzeige::zeichne(const Strom& s, const Bild& b) { zeichne(s, b, 0, b.hoehe); }

void Anzeige::zeichne(const Strom& s, const Bild& b, uint64_t von, uint64_t zeilen) {
    // The layer is looked up on every call, since it may have been disposed or resized between two
    // bands of the same picture.
    auto it = ebenen.find(s.ebene);
    if (it == ebenen.end() || von >= b.hoehe) return;
    // Cuts the last band to what is left: height 100, von = 90, zeilen = 20 draws 10 rows.
    zeilen = std::min(zeilen, b.hoehe - von);
    const int64_t y = s.y + int64_t(von);
    it->second.zeichne_rgba(s.x, y, b.breite, zeilen, b.rgba.data() + von * b.breite * 4, s.maske);
    markiere(*this, s.ebene, s.x, y, int64_t(b.breite), int64_t(zeilen));
    geaendert = true;
}

void Anzeige::zeichne_bild(const Strom& s) {
    // Checked before decoding, so a picture for a layer that is gone costs no decoding work.
    if (!ebenen.contains(s.ebene)) return;
    if (auto b = anzeige::dekodiere_bild(s.daten)) zeichne(s, *b);
}

std::vector<std::string> Anzeige::verarbeite(const guacamole::Anweisung& a) {
    // The opcodes handled below have 3 ("img", "end") to 10 ("disconnect") characters; other
    // lengths are dropped without the comparisons.
    if (a.empty() || a[0].size() < 3 || a[0].size() > 10) return {};
    const std::string& op = a[0];
    // The timestamp goes back as received, without being parsed.
    if (op == "sync") return {guacamole::baue_anweisung({"sync", a.size() > 1 ? a[1] : "0"})};
    if (op == "size") {
        const int32_t i = zahl(a, 1);
        // Clamped while still signed: a negative size would turn into a huge unsigned one.
        const uint64_t b = uint64_t(klemme(zahl(a, 2), 0, 8192)), h = uint64_t(klemme(zahl(a, 3), 0, 8192));
        auto it = ebenen.find(i);
        // The layer's old bytes are deducted because the resize replaces them. One layer of 8192 x
        // 8192 takes 256 MiB, so two fill the budget, yet either can still be set to its own size
        // again.
        const uint64_t alt = it == ebenen.end() ? 0 : it->second.rgba.size();
        // All layers together stay within their budget; a size past it is ignored.
        if (ebenen_bytes(*this) - alt + b * h * 4 > anzeige::EBENEN_HOECHSTENS) return {};
        if (it == ebenen.end()) ebenen.emplace(i, Ebene::neu(b, h));
        else it->second.setze_groesse(b, h);
        // Replaces the dirty region instead of joining it: the whole layer needs uploading, and
        // the old region may reach beyond a layer that shrank.
        if (i == 0) schmutzig = Rechteck{0, 0, int64_t(b), int64_t(h)}, ++sichtbar;
        geaendert = true;
        return {};
    }
    if (op == "rect") {
        auto it = ebenen.find(zahl(a, 1));
        if (it == ebenen.end()) return {};
        // Several "rect" before one "cfill" merge into their bounding box. It is kept unclipped;
        // `fuelle_rechteck` and `markiere` clip it when it is filled.
        Rechteck r{zahl(a, 2), zahl(a, 3), zahl(a, 4), zahl(a, 5)};
        auto& p = it->second.rechteck;
        if (!p) p = r;
        else {
            int64_t l = std::min(p->x, r.x), o = std::min(p->y, r.y);
            int64_t re = std::max(p->x + p->breite, r.x + r.breite), u = std::max(p->y + p->hoehe, r.y + r.hoehe);
            *p = {l, o, re - l, u - o};
        }
        return {};
    }
    if (op == "cfill") {
        const int32_t i = zahl(a, 2);
        auto it = ebenen.find(i);
        if (it == ebenen.end()) return {};
        const uint8_t farbe[4] = {uint8_t(klemme(zahl(a, 3), 0, 255)), uint8_t(klemme(zahl(a, 4), 0, 255)),
                                  uint8_t(klemme(zahl(a, 5), 0, 255)), uint8_t(klemme(zahl(a, 6), 0, 255))};
        // Takes the pending rectangle away as it reads it, so a second "cfill" without a new
        // "rect" fills nothing.
        if (auto r = std::exchange(it->second.rechteck, std::nullopt)) {
            it->second.fuelle_rechteck(r->x, r->y, r->breite, r->hoehe, farbe, zahl(a, 1));
            markiere(*this, i, r->x, r->y, r->breite, r->hoehe);
        }
        geaendert = true;
        return {};
    }
    if (op == "copy") {
        auto q = ebenen.find(zahl(a, 1));
        const int32_t zi = zahl(a, 7);
        auto z = ebenen.find(zi);
        if (q == ebenen.end() || z == ebenen.end()) return {};
        // Negative sizes become 0, which keeps the clamps below within valid bounds.
        int64_t sx = zahl(a, 2), sy = zahl(a, 3), b = std::max(zahl(a, 4), 0), h = std::max(zahl(a, 5), 0);
        int64_t dx = zahl(a, 8), dy = zahl(a, 9);
        // Only the part that lands inside the destination is read: the rest would be dropped.
        const int64_t i0 = klemme(-dx, 0, b), i1 = klemme(int64_t(z->second.breite) - dx, 0, b);
        const int64_t j0 = klemme(-dy, 0, h), j1 = klemme(int64_t(z->second.hoehe) - dy, 0, h);
        if (i1 > i0 && j1 > j0) {
            // The block is a copy of its own, so source and destination may be the same layer and
            // may overlap.
            auto block = q->second.kopiere_rechteck(sx + i0, sy + j0, uint64_t(i1 - i0), uint64_t(j1 - j0));
            z->second.zeichne_rgba(dx + i0, dy + j0, uint64_t(i1 - i0), uint64_t(j1 - j0), block.data(), zahl(a, 6));
            markiere(*this, zi, dx + i0, dy + j0, i1 - i0, j1 - j0);
        }
        geaendert = true;
        return {};
    }
    if (op == "cursor") {
        auto q = ebenen.find(zahl(a, 3));
        if (q == ebenen.end()) return {};
        // A cursor image larger than any real pointer is cut to 512 x 512.
        const uint64_t b = uint64_t(klemme(zahl(a, 6), 0, int64_t(anzeige::CURSOR_SEITE)));
        const uint64_t h = uint64_t(klemme(zahl(a, 7), 0, int64_t(anzeige::CURSOR_SEITE)));
        // A snapshot: later drawing on the source layer does not alter the cursor.
        // `cursor_version` tells a holder of the old image that it was replaced.
        cursor = q->second.kopiere_rechteck(zahl(a, 4), zahl(a, 5), b, h);
        hotspot_x = zahl(a, 1), hotspot_y = zahl(a, 2);
        cursor_breite = b, cursor_hoehe = h;
        ++cursor_version;
        ++sichtbar;
        return {};
    }
    if (op == "dispose") {
        // Layer 0 is the visible screen and stays.
        if (const int32_t i = zahl(a, 1); i != 0) ebenen.erase(i);
        return {};
    }
    if (op == "img" || op == "clipboard") {
        const int32_t i = zahl(a, 1);
        // The count limits new indices only; an index already open may be opened again, which
        // replaces its stream and the data gathered so far.
        if (!stroeme.contains(i) && stroeme.size() >= anzeige::STROEME_ANZAHL) return {};
        Strom s;
        if (op == "img") {
            s.art = Strom::Art::Bild;
            s.maske = zahl(a, 2), s.ebene = zahl(a, 3), s.mimetype = std::string(arg(a, 4));
            s.x = zahl(a, 5), s.y = zahl(a, 6);
        } else {
            s.art = Strom::Art::Zwischenablage;
            s.mimetype = std::string(arg(a, 2));
        }
        stroeme[i] = std::move(s);
        return {ack(arg(a, 1))};
    }
    if (op == "blob") {
        // Checked first so that base64 for an unknown stream is not decoded.
        if (!stroeme.contains(zahl(a, 1))) return {};
        return haenge_an(arg(a, 1), anzeige::aus_base64(arg(a, 2)));
    }
    if (op == "end") {
        if (auto s = beende_strom(zahl(a, 1))) zeichne_bild(*s);
        return {};
    }
    if (op == "required") {
        benoetigt = std::vector<std::string>(a.begin() + 1, a.end());
        ++sichtbar;
        return {};
    }
    if (op == "error") {
        fehler = a.size() > 1 ? a[1] : std::string("Fehler im Remote-Desktop");
        // Only flags the end; layers and open streams stay as they are.
        beendet = true;
        ++sichtbar;
        return {};
    }
    if (op == "disconnect") {
        beendet = true;
        ++sichtbar;
        return {};
    }
    if (op == "reset" || op == "clip") {
        if (a.size() < 2) return {};
        // Of both instructions only the dropping of the pending rectangle is carried out; a
        // malformed index changes nothing.
        if (auto i = strenge_zahl(a[1])) {
            auto it = ebenen.find(*i);
            if (it != ebenen.end()) it->second.rechteck.reset();
        }
        return {};
    }
    return {};
}
