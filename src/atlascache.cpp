/*
 * Turns a built ImGui font atlas (texture, custom rects, fonts and glyphs) into one byte string
 * and rebuilds an atlas from it without rasterising again. Schluesselbau hashes whatever the
 * caller feeds it into a key; verpacke stores that key in the header, and entpacke accepts only
 * bytes carrying the same one. The payload has no field tags, so verpacke and lies_atlas must name
 * the same fields with the same types in the same order. Numbers are raw memory in the machine's
 * own byte order.
 */
#include "atlascache.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>
#include <type_traits>

#include "lokal.h"

namespace atlascache {

namespace {

// Magic, key, payload length, payload digest.
constexpr std::string_view MAGIE{"QWATLAS\x01", 8};
// 8 + 32 + 8 + 32 = 80 bytes: the key starts at 8, the length at 40, the digest at 48 and the
// payload at 80. entpacke uses these offsets.
constexpr size_t KOPF = MAGIE.size() + 32 + 8 + 32;
constexpr int GROESSTE_SEITE = 16384;

// Callers name the type where the width must be fixed, as in zahl<int32_t>(b); otherwise it
// follows the argument and the reader has to match it.
struct Schreiber {
    std::string aus;
    template <class T>
    void zahl(T wert) {
        static_assert(std::is_arithmetic_v<T>);
        aus.append(reinterpret_cast<const char*>(&wert), sizeof wert);
    }
};

// Failure sticks: once gut is false, zahl and stueck return zero or empty and pos stands still. A
// caller can therefore read a run of fields and test gut once, but must do so before relying on a
// value.
struct Leser {
    std::string_view ein;
    size_t pos = 0;
    bool gut = true;
    template <class T>
    T zahl() {
        static_assert(std::is_arithmetic_v<T>);
        T wert{};
        // pos never passes the end, so the subtraction cannot wrap; adding pos and the size
        // instead could overflow for a huge request.
        if (!gut || ein.size() - pos < sizeof wert) {
            gut = false;
            return wert;
        }
        std::memcpy(&wert, ein.data() + pos, sizeof wert);
        pos += sizeof wert;
        return wert;
    }
    // A float that is a number; NaN and infinities mark a damaged file.
    float endlich() {
        float f = zahl<float>();
        if (!std::isfinite(f)) gut = false;
        return f;
    }
    std::string_view stueck(size_t n) {
        if (!gut || ein.size() - pos < n) {
            gut = false;
            return {};
        }
        std::string_view s = ein.substr(pos, n);
        pos += n;
        return s;
    }
};

Schluessel pruefsumme(std::string_view daten) {
    Schluessel s{};
    crypto_generichash(s.data(), s.size(), reinterpret_cast<const unsigned char*>(daten.data()), daten.size(), nullptr, 0);
    return s;
}

}

Schluesselbau::Schluesselbau() {
    // sodium_init returns 1 when the library is already set up, so building several keys is fine;
    // only a negative result is fatal.
    if (sodium_init() < 0) std::abort();
    crypto_generichash_init(&zustand, nullptr, 0, 32);
}

void Schluesselbau::nimm(std::string_view teil) {
    // The length first, so "ab"+"c" and "a"+"bc" give different keys.
    nimm_zahl(int64_t(teil.size()));
    crypto_generichash_update(&zustand, reinterpret_cast<const unsigned char*>(teil.data()), teil.size());
}

// Order counts: the same numbers fed in another sequence give a different key.
void Schluesselbau::nimm_zahl(int64_t zahl) {
    crypto_generichash_update(&zustand, reinterpret_cast<const unsigned char*>(&zahl), sizeof zahl);
}

// Ends the hash: the object takes no more parts afterwards and gives its key once.
Schluessel Schluesselbau::fertig() {
    Schluessel s{};
    crypto_generichash_final(&zustand, s.data(), s.size());
    return s;
}

std::string verpacke(const Schluessel& schluessel, ImFontAtlas& atlas, const std::vector<Schrift>& schriften) {
    unsigned char* pixel = nullptr;
    int b = 0, h = 0;
    // ImGui builds the atlas here if that has not happened yet, so this has to precede the
    // counting of glyphs and rects.
    atlas.GetTexDataAsAlpha8(&pixel, &b, &h);
    Schreiber w;
    size_t glyphen = 0;
    for (const Schrift& s : schriften) glyphen += size_t(s.font->Glyphs.Size);
    // A glyph takes exactly 40 bytes: 4 for the packed word and nine floats of 4. The rest is an
    // estimate; too small a guess only costs a reallocation.
    w.aus.reserve(1024 + size_t(atlas.CustomRects.Size) * 32 + schriften.size() * 64 + glyphen * 40 + size_t(b) * size_t(h));
    w.zahl<int32_t>(b);
    w.zahl<int32_t>(h);
    w.zahl<int32_t>(atlas.TexGlyphPadding);
    w.zahl<int32_t>(atlas.Flags);
    w.zahl(atlas.TexUvScale.x);
    w.zahl(atlas.TexUvScale.y);
    w.zahl(atlas.TexUvWhitePixel.x);
    w.zahl(atlas.TexUvWhitePixel.y);
    for (const ImVec4& l : atlas.TexUvLines) {
        w.zahl(l.x);
        w.zahl(l.y);
        w.zahl(l.z);
        w.zahl(l.w);
    }
    w.zahl<int32_t>(atlas.PackIdMouseCursors);
    w.zahl<int32_t>(atlas.PackIdLines);
    w.zahl<uint32_t>(uint32_t(atlas.CustomRects.Size));
    for (const ImFontAtlasCustomRect& r : atlas.CustomRects) {
        w.zahl(r.Width);
        w.zahl(r.Height);
        w.zahl(r.X);
        w.zahl(r.Y);
        w.zahl(r.GlyphID);
        w.zahl(r.GlyphAdvanceX);
        w.zahl(r.GlyphOffset.x);
        w.zahl(r.GlyphOffset.y);
        // Glyphs of our own in custom rects are not used: those rects carry no font.
        w.zahl<int32_t>(-1);
    }
    w.zahl<uint32_t>(uint32_t(schriften.size()));
    for (const Schrift& s : schriften) {
        const ImFont& f = *s.font;
        w.zahl<int32_t>(s.familie);
        w.zahl(s.groesse);
        w.zahl(f.FontSize);
        w.zahl(f.Scale);
        w.zahl(f.Ascent);
        w.zahl(f.Descent);
        w.zahl<uint16_t>(f.FallbackChar);
        w.zahl<uint16_t>(f.EllipsisChar);
        w.zahl<uint16_t>(f.DotChar);
        w.zahl<int32_t>(f.MetricsTotalSurface);
        w.zahl<uint32_t>(uint32_t(f.Glyphs.Size));
        for (const ImFontGlyph& g : f.Glyphs) {
            // Colour flag in bit 0, visibility in bit 1, codepoint above: a visible, uncoloured
            // 'A' (65) gives 2 + 260 = 262, and 262 >> 2 is 65 again.
            w.zahl<uint32_t>(g.Colored | g.Visible << 1 | g.Codepoint << 2);
            for (float v : {g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1}) w.zahl(v);
        }
    }
    // The pixels carry no length of their own; the reader derives it from width times height.
    w.aus.append(reinterpret_cast<const char*>(pixel), size_t(b) * size_t(h));

    std::string kopf;
    kopf.append(MAGIE);
    kopf.append(reinterpret_cast<const char*>(schluessel.data()), schluessel.size());
    uint64_t laenge = w.aus.size();
    kopf.append(reinterpret_cast<const char*>(&laenge), sizeof laenge);
    Schluessel summe = pruefsumme(w.aus);
    kopf.append(reinterpret_cast<const char*>(summe.data()), summe.size());
    // Length and digest cover the payload alone, so both are taken before the header goes in
    // front.
    w.aus.insert(0, kopf);
    // A member is not moved implicitly on return; without std::move the whole texture would be
    // copied.
    return std::move(w.aus);
}

namespace {

// On false the atlas may be half filled; entpacke clears it.
bool lies_atlas(Leser& r, ImFontAtlas& atlas, std::vector<Schrift>& schriften) {
    const int b = r.zahl<int32_t>(), h = r.zahl<int32_t>();
    if (!r.gut || b <= 0 || h <= 0 || b > GROESSTE_SEITE || h > GROESSTE_SEITE) return false;
    atlas.TexWidth = b;
    atlas.TexHeight = h;
    atlas.TexGlyphPadding = r.zahl<int32_t>();
    atlas.Flags = r.zahl<int32_t>();
    // Braces guarantee evaluation from left to right, so x is read before y; a call with
    // parentheses would not.
    atlas.TexUvScale = {r.endlich(), r.endlich()};
    atlas.TexUvWhitePixel = {r.endlich(), r.endlich()};
    for (ImVec4& l : atlas.TexUvLines) l = {r.endlich(), r.endlich(), r.endlich(), r.endlich()};
    atlas.PackIdMouseCursors = r.zahl<int32_t>();
    atlas.PackIdLines = r.zahl<int32_t>();
    const uint32_t rechtecke = r.zahl<uint32_t>();
    if (!r.gut || rechtecke > 4096) return false;
    for (uint32_t i = 0; i < rechtecke && r.gut; ++i) {
        ImFontAtlasCustomRect q;
        q.Width = r.zahl<unsigned short>();
        q.Height = r.zahl<unsigned short>();
        q.X = r.zahl<unsigned short>();
        q.Y = r.zahl<unsigned short>();
        q.GlyphID = r.zahl<unsigned int>();
        q.GlyphAdvanceX = r.endlich();
        q.GlyphOffset = {r.endlich(), r.endlich()};
        if (r.zahl<int32_t>() != -1) return false;
        // The unsigned shorts are added as int and cannot wrap. In a texture 1024 wide, X 1000
        // with width 30 ends at 1030 and is refused.
        if (q.X + q.Width > b || q.Y + q.Height > h) return false;
        atlas.CustomRects.push_back(q);
    }
    // These ids index CustomRects; -1 stands for no rect.
    auto rechteck_gilt = [&](int id) { return id >= -1 && id < atlas.CustomRects.Size; };
    if (!r.gut || !rechteck_gilt(atlas.PackIdMouseCursors) || !rechteck_gilt(atlas.PackIdLines)) return false;

    const uint32_t anzahl = r.zahl<uint32_t>();
    if (!r.gut || anzahl == 0 || anzahl > 1024) return false;
    for (uint32_t i = 0; i < anzahl && r.gut; ++i) {
        Schrift s;
        s.familie = r.zahl<int32_t>();
        s.groesse = r.endlich();
        ImFont* f = IM_NEW(ImFont);
        atlas.Fonts.push_back(f);   // the atlas owns it from here, also on a failure below
        s.font = f;
        f->ContainerAtlas = &atlas;
        f->FontSize = r.endlich();
        f->Scale = r.endlich();
        f->Ascent = r.endlich();
        f->Descent = r.endlich();
        f->FallbackChar = r.zahl<uint16_t>();
        f->EllipsisChar = r.zahl<uint16_t>();
        f->DotChar = r.zahl<uint16_t>();
        f->MetricsTotalSurface = r.zahl<int32_t>();
        const uint32_t glyphen = r.zahl<uint32_t>();
        // ImGui reserves index 0xFFFF for "no glyph", so a font must stay below that count. The
        // limit also bounds the resize that follows.
        if (!r.gut || s.familie < 0 || !(s.groesse > 0) || !(f->FontSize > 0) || glyphen == 0 || glyphen >= 0xFFFF)
            return false;
        f->Glyphs.resize(int(glyphen));
        for (ImFontGlyph& g : f->Glyphs) {
            const uint32_t kopf = r.zahl<uint32_t>();
            g.Colored = kopf & 1;
            g.Visible = (kopf >> 1) & 1;
            g.Codepoint = kopf >> 2;
            for (float* v : {&g.AdvanceX, &g.X0, &g.Y0, &g.X1, &g.Y1, &g.U0, &g.V0, &g.U1, &g.V1}) *v = r.endlich();
            // The lookup table grows to the highest codepoint, so a damaged one could demand a
            // huge allocation.
            if (g.Codepoint > IM_UNICODE_CODEPOINT_MAX) return false;
        }
        if (!r.gut) return false;
        schriften.push_back(s);
    }
    std::string_view pixel = r.stueck(size_t(b) * size_t(h));
    // Leftover bytes mean the layout was read differently from how it was written.
    if (!r.gut || r.pos != r.ein.size()) return false;
    // The atlas frees its pixels with ImGui's allocator, so they must come from it.
    atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(pixel.size()));
    std::memcpy(atlas.TexPixelsAlpha8, pixel.data(), pixel.size());
    // Lookup tables are not stored; they are derived from the glyphs, which must be complete by
    // now.
    for (ImFont* f : atlas.Fonts) f->BuildLookupTable();
    // Without this flag ImGui regards the atlas as not built.
    atlas.TexReady = true;
    return true;
}

}

// The atlas is emptied even when the bytes are refused, so its earlier fonts are gone and the
// caller must build afresh on nullopt. The returned fonts belong to the atlas and live only as
// long as it keeps them.
std::optional<std::vector<Schrift>> entpacke(std::string_view bytes, const Schluessel& schluessel, ImFontAtlas& atlas) {
    atlas.Clear();
    if (bytes.size() < KOPF || bytes.substr(0, MAGIE.size()) != MAGIE) return std::nullopt;
    if (std::memcmp(bytes.data() + MAGIE.size(), schluessel.data(), schluessel.size()) != 0) return std::nullopt;
    uint64_t laenge = 0;
    std::memcpy(&laenge, bytes.data() + MAGIE.size() + 32, sizeof laenge);
    // The size check above keeps this subtraction from wrapping: 1080 bytes must announce a
    // payload of 1000.
    if (laenge != bytes.size() - KOPF) return std::nullopt;
    std::string_view inhalt = bytes.substr(KOPF);
    if (pruefsumme(inhalt) != [&] {
            Schluessel s{};
            std::memcpy(s.data(), bytes.data() + MAGIE.size() + 40, s.size());
            return s;
        }())
        return std::nullopt;
    Leser r{inhalt};
    std::vector<Schrift> schriften;
    if (!lies_atlas(r, atlas, schriften)) {
        atlas.Clear();
        return std::nullopt;
    }
    return schriften;
}

void schreibe(const std::filesystem::path& pfad, std::string_view bytes) {
    std::error_code ec;
    // An error here is ignored and the write is attempted regardless.
    std::filesystem::create_directories(pfad.parent_path(), ec);
    lokal::schreibe_ganz(pfad, bytes);
}

}
