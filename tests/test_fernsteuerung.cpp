// The Guacamole codec and the remote display model, without window or socket.
#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "fernsteuerung/anzeige.h"
#include "fernsteuerung/eingabe.h"
#include "fernsteuerung/guacamole.h"
#include "seiten/rdp.h"

using guacamole::Anweisung;

namespace {

// One buffer and what must become of it. rest is what is still in the buffer afterwards: the
// unfinished tail on success, the untouched whole on an error.
struct ParseFall {
    std::string puffer;
    std::vector<Anweisung> erwartet;
    std::string rest;
    std::string fehler;  // empty: none
};

}

TEST(Guacamole, ZerlegtPuffer) {
    // An element is its length, a dot and the text; a comma goes on and a semicolon ends. The
    // length counts characters and not bytes, so "Größe" is 5, and with 4 the "e" stands where a
    // separator belongs. In "3.a,b;" the comma is text. Position 11 in "4.sync,1.5;.1" counts from
    // the start of the buffer, and the error also withholds the complete instruction before it.
    const std::vector<ParseFall> faelle = {
        {"4.sync,13.1700000000000;", {{"sync", "1700000000000"}}, "", ""},
        {"4.size,1.0,4.1024,3.768;4.sy", {{"size", "0", "1024", "768"}}, "4.sy", ""},
        {"4.sync", {}, "4.sync", ""},
        {"4.sync,", {}, "4.sync,", ""},
        {"4.", {}, "4.", ""},
        {"12", {}, "12", ""},
        {"5.Größe;", {{"Größe"}}, "", ""},
        {"4.Größe;", {}, "4.Größe;", "Trennzeichen erwartet, gefunden: 'e'"},
        {"3.a,b;", {{"a,b"}}, "", ""},
        {"0.;", {{""}}, "", ""},
        {"0.,4.ping,1.7;", {{"", "ping", "7"}}, "", ""},
        {"x.abc;", {}, "x.abc;", "Ungültige Anweisung bei Zeichen 0"},
        {"4.sync,1.5;.1", {}, "4.sync,1.5;.1", "Ungültige Anweisung bei Zeichen 11"},
        {"4.syncX;", {}, "4.syncX;", "Trennzeichen erwartet, gefunden: 'X'"},
        {"4.sync'", {}, "4.sync'", "Trennzeichen erwartet, gefunden: '\\''"},
        {"4.sync\n", {}, "4.sync\n", "Trennzeichen erwartet, gefunden: '\\n'"},
        {"99999999999999999999.a;", {}, "99999999999999999999.a;", "Länge zu groß"},
        {"007.abcdefg;", {{"abcdefg"}}, "", ""},
        {"", {}, "", ""},
    };
    for (const auto& f : faelle) {
        // A copy, because lies_anweisungen removes what it has read from the buffer it is given.
        std::string puffer = f.puffer;
        auto r = guacamole::lies_anweisungen(puffer);
        if (f.fehler.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::vector<Anweisung>>(r)) << f.puffer << ": " << std::get<std::string>(r);
            EXPECT_EQ(std::get<std::vector<Anweisung>>(r), f.erwartet) << f.puffer;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(r)) << f.puffer;
            EXPECT_EQ(std::get<std::string>(r), f.fehler) << f.puffer;
        }
        EXPECT_EQ(puffer, f.rest) << f.puffer;
    }
    // The tail left by one read is completed by the next piece: "4.sy" and "nc,1.5;" make one
    // instruction.
    std::string puffer = "4.sy";
    puffer += "nc,1.5;";
    EXPECT_EQ(std::get<std::vector<Anweisung>>(guacamole::lies_anweisungen(puffer)), (std::vector<Anweisung>{{"sync", "5"}}));
}

TEST(Guacamole, LeserSetztUeberRahmenFort) {
    // Every split of a stream of instructions gives the same instructions as the whole.
    const std::string ganz = "4.size,1.0,4.1024,3.768;5.Größe,3.a;b;0.;4.sync,2.17;";
    // The reader keeps the unfinished rest itself. Steps of 1 to 7 bytes cut inside lengths,
    // inside text and inside the two bytes of "ö" and "ß".
    for (size_t schritt = 1; schritt <= 7; ++schritt) {
        guacamole::Leser l;
        std::vector<Anweisung> alle;
        for (size_t i = 0; i < ganz.size(); i += schritt) {
            auto r = l.fuettere(std::string_view(ganz).substr(i, schritt));
            ASSERT_TRUE(std::holds_alternative<std::vector<Anweisung>>(r)) << schritt;
            for (auto& a : std::get<std::vector<Anweisung>>(r)) alle.push_back(a);
        }
        EXPECT_EQ(alle, (std::vector<Anweisung>{{"size", "0", "1024", "768"}, {"Größe", "a;b"}, {""}, {"sync", "17"}}))
            << schritt;
    }
    guacamole::Leser l;
    // The limit applies to what has piled up and not to the length announced: "1000." is accepted,
    // and the 200 bytes after it are too many.
    l.hoechstens = 100;
    EXPECT_TRUE(std::holds_alternative<std::vector<Anweisung>>(l.fuettere("1000.")));
    EXPECT_TRUE(std::holds_alternative<std::string>(l.fuettere(std::string(200, 'a'))));
}

TEST(Guacamole, BautAnweisungenUndZaehltZeichen) {
    EXPECT_EQ(guacamole::baue_anweisung({"size", "1024", "768"}), "4.size,4.1024,3.768;");
    EXPECT_EQ(guacamole::baue_anweisung({"", "ping", "0"}), "0.,4.ping,1.0;");
    // Commas and semicolons in a value need no escaping, since the length says where it ends.
    EXPECT_EQ(guacamole::baue_anweisung({"Größe", "a,b;"}), "5.Größe,4.a,b;;");
    EXPECT_EQ(guacamole::baue_anweisung({}), ";");
    // Seven characters, though eleven bytes in UTF-8.
    EXPECT_EQ(guacamole::zaehle_zeichen("Größe €"), 7u);
    // The number is read with 64 bits and cut down to the lower 32: 4294967297 is 2^32 + 1 and
    // becomes 1, and the largest 64-bit value becomes -1. Anything beyond 64 bits, a blank, or
    // other text around the digits gives 0.
    const std::pair<std::string, int32_t> zahlen[] = {
        {"", 0}, {"-", 0}, {"+", 0}, {" 5", 0}, {"5 ", 0}, {"1.5", 0}, {"0x10", 0}, {"abc", 0}, {"+7", 7}, {"-12", -12},
        {"4294967297", 1}, {"99999999999999999999", 0}, {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX},
        {"-9223372036854775808", 0}, {"9223372036854775807", -1}, {"9223372036854775808", 0},
    };
    for (const auto& [t, w] : zahlen) EXPECT_EQ(guacamole::lies_zahl(t), w) << t;
}

namespace {

// Returns the instructions the display wants sent back to the server.
std::vector<std::string> tu(Anzeige& a, const Anweisung& anweisung) { return a.verarbeite(anweisung); }

// Pixels lie row by row with four bytes each. A missing layer throws through at(), but x and y are
// not checked and must lie inside the layer.
std::array<uint8_t, 4> pixel(const Anzeige& a, int32_t ebene, uint64_t x, uint64_t y) {
    const Ebene& e = a.ebenen.at(ebene);
    const uint8_t* p = e.rgba.data() + (y * e.breite + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Two instructions make a filled rectangle: rect adds to the layer's pending rectangle, and cfill
// paints it and uses it up. Mask "12" replaces what is there, "14" blends over it. The numbers are
// text so that tests can pass extreme values.
void fuelle(Anzeige& a, int32_t ebene, std::string x, std::string y, std::string b, std::string h,
            std::array<std::string, 4> farbe, std::string maske = "12") {
    tu(a, {"rect", std::to_string(ebene), x, y, b, h});
    tu(a, {"cfill", maske, std::to_string(ebene), farbe[0], farbe[1], farbe[2], farbe[3]});
}

// A PNG of w x h in one colour.
std::string png(uint32_t w, uint32_t h, std::array<uint8_t, 4> farbe) {
    std::vector<uint8_t> roh;
    for (uint64_t i = 0; i < uint64_t(w) * h; ++i) roh.insert(roh.end(), farbe.begin(), farbe.end());
    int n = 0;
    // stb hands over a buffer of its own, which is copied into the string and then has to be
    // released with STBIW_FREE.
    unsigned char* p = stbi_write_png_to_mem(roh.data(), int(w * 4), int(w), int(h), 4, &n);
    std::string s(reinterpret_cast<char*>(p), size_t(n));
    STBIW_FREE(p);
    return s;
}

}  // namespace

TEST(Anzeige, GroesseUndEbenen) {
    Anzeige a;
    tu(a, {"size", "0", "1024", "768"});
    ASSERT_TRUE(a.ebenen.contains(0));
    EXPECT_EQ(a.ebenen[0].rgba.size(), 1024u * 768 * 4);
    EXPECT_TRUE(a.geaendert);
    // Sizes are brought into 0 to 8192, so 10000 becomes 8192 and -5 becomes 0.
    tu(a, {"size", "0", "10000", "-5"});
    EXPECT_EQ(a.ebenen[0].breite, 8192u);
    EXPECT_EQ(a.ebenen[0].hoehe, 0u);

    Anzeige b;
    tu(b, {"size", "0", "4", "4"});
    fuelle(b, 0, "0", "0", "4", "4", {"9", "8", "7", "255"});
    // From 4 x 4 to 2 x 6: rows 0 to 3 keep their pixels even though a row is now shorter, and
    // rows 4 and 5 start out transparent.
    tu(b, {"size", "0", "2", "6"});
    EXPECT_EQ(pixel(b, 0, 1, 3), (std::array<uint8_t, 4>{9, 8, 7, 255}));
    EXPECT_EQ(pixel(b, 0, 1, 5), (std::array<uint8_t, 4>{0, 0, 0, 0}));

    tu(b, {"size", "-1", "2", "2"});
    // Layer 0 is the screen itself and cannot be disposed of. "abc" reads as 0 and so has no
    // effect either.
    tu(b, {"dispose", "0"});
    tu(b, {"dispose", "abc"});
    EXPECT_EQ(b.ebenen.size(), 2u);
    tu(b, {"dispose", "-1"});
    EXPECT_FALSE(b.ebenen.contains(-1));
    EXPECT_TRUE(b.ebenen.contains(0));

    // All layers together stay within 512 MiB: a further 8192 x 8192 layer is refused.
    Anzeige c;
    // Each of these takes 8192 x 8192 x 4 bytes, 256 MiB, so two of them reach the limit exactly
    // and are still accepted.
    tu(c, {"size", "1", "8192", "8192"});
    tu(c, {"size", "2", "8192", "8192"});
    tu(c, {"size", "3", "8192", "8192"});
    EXPECT_TRUE(c.ebenen.contains(2));
    EXPECT_FALSE(c.ebenen.contains(3));
}

TEST(Anzeige, RechteckUndFuellung) {
    Anzeige a;
    tu(a, {"size", "0", "40", "40"});
    tu(a, {"rect", "0", "10", "10", "5", "5"});
    tu(a, {"rect", "0", "20", "20", "5", "5"});
    ASSERT_TRUE(a.ebenen[0].rechteck);
    EXPECT_EQ(a.ebenen[0].rechteck->x, 10);
    // Two rectangles join into the box around both: from 10 to 25 is 15 wide, with the gap between
    // them included.
    EXPECT_EQ(a.ebenen[0].rechteck->breite, 15);
    EXPECT_EQ(a.ebenen[0].rechteck->hoehe, 15);
    // clip uses up the pending rectangle, so the cfill after it has nothing to paint and the pixel
    // stays transparent. geaendert is set even so.
    tu(a, {"clip", "0"});
    a.geaendert = false;
    tu(a, {"cfill", "12", "0", "255", "0", "0", "255"});
    EXPECT_TRUE(a.geaendert);
    EXPECT_EQ(pixel(a, 0, 12, 12), (std::array<uint8_t, 4>{0, 0, 0, 0}));

    struct Fall {
        std::string maske;
        std::array<std::string, 4> grund;
        std::array<uint8_t, 4> erwartet;
    };
    // The colour is brought into 0 to 255 first: 300 becomes 255 and -4 becomes 0.
    // Half-transparent red blended over white leaves 255 * 127 / 255 = 127 in green and blue and
    // is opaque again. Over a transparent ground, blending and replacing give the same result.
    const Fall faelle[] = {
        {"14", {"255", "255", "255", "255"}, {255, 127, 127, 255}},
        {"14", {"0", "0", "0", "0"}, {255, 0, 0, 128}},
        {"12", {"255", "255", "255", "255"}, {255, 0, 0, 128}},
        {"12", {"0", "0", "0", "0"}, {255, 0, 0, 128}},
    };
    for (const auto& f : faelle) {
        Anzeige b;
        tu(b, {"size", "0", "2", "2"});
        fuelle(b, 0, "0", "0", "2", "2", f.grund);
        fuelle(b, 0, "0", "0", "2", "2", {"300", "0", "-4", "128"}, f.maske);
        EXPECT_EQ(pixel(b, 0, 1, 1), f.erwartet) << f.maske;
    }
}

TEST(Anzeige, GrenzwerteBleibenInDerEbene) {
    // The ends of the 32-bit range: a sum of position and size would overflow unless it is worked
    // out with more bits.
    const std::string gross = "2147483647", klein = "-2147483648";
    Anzeige a;
    tu(a, {"size", "0", "8", "8"});
    tu(a, {"size", "-1", "4", "4"});
    fuelle(a, -1, "0", "0", "4", "4", {"1", "2", "3", "255"});
    fuelle(a, 0, "0", "0", gross, gross, {"5", "5", "5", "255"});
    // -2^31 + (2^31 - 1) ends at -1: nothing is covered.
    fuelle(a, 0, klein, klein, gross, gross, {"6", "6", "6", "255"});
    EXPECT_EQ(pixel(a, 0, 0, 0), (std::array<uint8_t, 4>{5, 5, 5, 255}));
    EXPECT_EQ(pixel(a, 0, 7, 7), (std::array<uint8_t, 4>{5, 5, 5, 255}));
    // A start far outside and a negative size both cover nothing, so the 5 stays.
    fuelle(a, 0, gross, gross, gross, gross, {"9", "9", "9", "255"});
    fuelle(a, 0, "5", "5", klein, klein, {"9", "9", "9", "255"});
    EXPECT_EQ(pixel(a, 0, 7, 7), (std::array<uint8_t, 4>{5, 5, 5, 255}));
    // Neither rectangle touches the layer, but the box around both spans it completely, so the
    // fill reaches each pixel.
    tu(a, {"rect", "0", gross, gross, gross, gross});
    tu(a, {"rect", "0", klein, klein, "1", "1"});
    tu(a, {"cfill", "12", "0", "7", "7", "7", "255"});
    EXPECT_EQ(pixel(a, 0, 3, 3), (std::array<uint8_t, 4>{7, 7, 7, 255}));
    // Extreme sources, targets and sizes for copies and cursors. What counts afterwards is that
    // the layer has kept its size and the cursor its limit, not which colours came out.
    for (const auto& [x, y, b] : {std::tuple{gross, gross, gross}, {klein, klein, gross}, {"0", "0", gross}, {klein, "0", "4"}}) {
        tu(a, {"copy", "-1", x, y, b, b, "14", "0", "2", "2"});
        tu(a, {"copy", "-1", "0", "0", b, b, "12", "0", x, y});
        tu(a, {"cursor", "0", "0", "-1", x, y, b, b});
    }
    EXPECT_EQ(a.ebenen[0].rgba.size(), 8u * 8 * 4);
    EXPECT_LE(a.cursor_breite, 512u);
    EXPECT_EQ(a.cursor->size(), a.cursor_breite * a.cursor_hoehe * 4);
}

TEST(Anzeige, KopieUndCursor) {
    Anzeige a;
    tu(a, {"size", "0", "6", "6"});
    tu(a, {"size", "-1", "2", "2"});
    fuelle(a, 0, "0", "0", "6", "6", {"200", "200", "200", "255"});
    fuelle(a, -1, "0", "0", "2", "2", {"1", "2", "3", "255"});
    // A 4 x 4 copy from a 2 x 2 buffer: beyond it the source is transparent black.
    tu(a, {"copy", "-1", "0", "0", "4", "4", "14", "0", "0", "0"});
    // Mask "14" blends, so the transparent part of the source leaves the 200 standing at (3, 3).
    // The same copy with "12" writes the transparency itself.
    EXPECT_EQ(pixel(a, 0, 1, 1), (std::array<uint8_t, 4>{1, 2, 3, 255}));
    EXPECT_EQ(pixel(a, 0, 3, 3), (std::array<uint8_t, 4>{200, 200, 200, 255}));
    tu(a, {"copy", "-1", "0", "0", "4", "4", "12", "0", "0", "0"});
    EXPECT_EQ(pixel(a, 0, 3, 3), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    // Overlapping copy within one layer reads from a snapshot.
    tu(a, {"copy", "0", "0", "0", "2", "2", "12", "0", "1", "1"});
    // (2, 2) was made transparent by the copy before and now takes its colour from (1, 1), which
    // is source and target at once.
    EXPECT_EQ(pixel(a, 0, 2, 2), (std::array<uint8_t, 4>{1, 2, 3, 255}));

    // The arguments are the hotspot, the source layer and the rectangle within it. cursor_version
    // goes up with a new cursor, so a user of the picture can tell that it has changed.
    tu(a, {"cursor", "1", "2", "-1", "0", "0", "2", "2"});
    EXPECT_EQ(a.cursor_version, 1u);
    EXPECT_EQ(a.hotspot_y, 2);
    EXPECT_EQ(a.cursor_breite, 2u);
    // A cursor is limited to 512 pixels a side, however large the request.
    tu(a, {"cursor", "0", "0", "-1", "0", "0", "100000", "100000"});
    EXPECT_EQ(a.cursor_breite, 512u);
    EXPECT_EQ(a.cursor->size(), 512u * 512 * 4);
}

TEST(Anzeige, StroemeUndAntworten) {
    Anzeige a;
    tu(a, {"size", "0", "40", "40"});
    EXPECT_EQ(tu(a, {"img", "3", "14", "0", "image/png", "10", "20"}), std::vector<std::string>{"3.ack,1.3,2.OK,1.0;"});
    // The picture is sent in two blobs. The cut after 8 characters falls on a group of four, so
    // each part is valid base64 by itself and the first yields 6 bytes.
    const std::string bild = anzeige::als_base64(png(4, 2, {10, 20, 30, 255}));
    EXPECT_EQ(tu(a, {"blob", "3", bild.substr(0, 8)}).size(), 1u);
    EXPECT_EQ(tu(a, {"blob", "3", bild.substr(8)}).size(), 1u);
    // A blob that is not base64 is still acknowledged and does not spoil the picture. One for a
    // stream that is not open gets no answer.
    EXPECT_EQ(tu(a, {"blob", "3", "@@@@"}).size(), 1u);
    EXPECT_TRUE(tu(a, {"blob", "9", "AAAA"}).empty());
    a.geaendert = false;
    // Drawing happens only when the stream ends. The 4 x 2 picture at (10, 20) reaches to (13,
    // 21), and (14, 21) is the first pixel beyond it.
    tu(a, {"end", "3"});
    EXPECT_TRUE(a.geaendert);
    EXPECT_EQ(pixel(a, 0, 13, 21), (std::array<uint8_t, 4>{10, 20, 30, 255}));
    EXPECT_EQ(pixel(a, 0, 14, 21), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    // The stream number is read as a number, so "007" is acknowledged as 7.
    EXPECT_EQ(tu(a, {"img", "007", "14", "0", "image/png", "0", "0"}), std::vector<std::string>{"3.ack,1.7,2.OK,1.0;"});

    tu(a, {"clipboard", "4", "text/plain;charset=utf-8"});
    tu(a, {"blob", "4", anzeige::als_base64("Grüß dich")});
    tu(a, {"end", "4"});
    EXPECT_EQ(a.zwischenablage, "Grüß dich");
    // Emptied, so that the HTML stream below can be seen to leave it empty.
    a.zwischenablage.reset();
    tu(a, {"clipboard", "5", "text/html"});
    tu(a, {"blob", "5", anzeige::als_base64("<b>x</b>")});
    tu(a, {"end", "5"});
    EXPECT_FALSE(a.zwischenablage);

    // At most 64 streams are open at once.
    for (int i = 100; i < 200; ++i) tu(a, {"clipboard", std::to_string(i), "text/plain"});
    EXPECT_LE(a.stroeme.size(), 64u);
}

TEST(Anzeige, SitzungsAnweisungen) {
    Anzeige a;
    // A sync is answered with the same timestamp, or with 0 if it has none. An internal ping and
    // names that merely resemble sync get no answer.
    EXPECT_EQ(tu(a, {"sync", "123"}), std::vector<std::string>{"4.sync,3.123;"});
    EXPECT_EQ(tu(a, {"sync"}), std::vector<std::string>{"4.sync,1.0;"});
    EXPECT_TRUE(tu(a, {"", "ping", "5"}).empty());
    EXPECT_TRUE(tu(a, {"sy", "1"}).empty());
    EXPECT_TRUE(tu(a, {"syncsyncsync", "1"}).empty());
    tu(a, {"required"});
    ASSERT_TRUE(a.benoetigt);
    // Present but empty differs from absent: the server asked for something without naming it.
    EXPECT_TRUE(a.benoetigt->empty());
    tu(a, {"required", "username", "password"});
    EXPECT_EQ(*a.benoetigt, (std::vector<std::string>{"username", "password"}));
    EXPECT_FALSE(a.beendet);
    tu(a, {"error"});
    // An error without a text gets a default message, and it ends the session.
    EXPECT_EQ(a.fehler, "Fehler im Remote-Desktop");
    EXPECT_TRUE(a.beendet);
}

TEST(Anzeige, BildformateUndGrenzen) {
    auto b = anzeige::dekodiere_bild(png(3, 2, {1, 2, 3, 4}));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->breite, 3u);
    // Index 5 is the last pixel of 3 x 2, and + 3 picks its alpha, which comes through unchanged.
    EXPECT_EQ(b->rgba[4 * 5 + 3], 4);
    EXPECT_FALSE(anzeige::dekodiere_bild("GIF89a"));
    EXPECT_FALSE(anzeige::dekodiere_bild(""));
    // The header of a 9000 x 1 picture is refused before any decoding.
    EXPECT_FALSE(anzeige::dekodiere_bild(png(9000, 1, {0, 0, 0, 0})));
    EXPECT_EQ(anzeige::als_base64(""), "");
    EXPECT_EQ(anzeige::aus_base64("aGk="), "hi");
    // Base64 without its padding is refused, and so is a foreign character.
    EXPECT_FALSE(anzeige::aus_base64("aGk"));
    EXPECT_FALSE(anzeige::aus_base64("a!k="));
}

namespace {

std::string k(uint32_t sym, bool d) { return rdp::taste(sym, d); }

// Runs one frame with a stream counter that is thrown away, which suits cases that paste nothing.
// What is held down lives in s and carries over to the next frame.
std::vector<std::string> frame(rdp::Tastenstand& s, rdp::Tastaturrahmen r) {
    uint32_t z = 0;
    return rdp::tastatur(s, r, z);
}

using E = rdp::Ereignis;

}  // namespace

TEST(RdpEingabe, TastenUndModifikatoren) {
    struct Fall {
        const char* name;
        // One entry is one frame of the interface: focus, Shift, Ctrl, Alt, then the events in it.
        // A modifier missing in the next frame counts as released.
        std::vector<rdp::Tastaturrahmen> rahmen;
        std::vector<std::string> erwartet;
    };
    // Key codes are X11 keysyms: "ä" is its code point 0xe4, while "€" is 0x1000000 + 0x20ac.
    // Modifiers go out before the key they act on. Shift+A arrives as text and as a key but is
    // sent once, and Ctrl+A sends the small letter. For AltGr the held Ctrl and Alt are kept back,
    // so that "@" arrives without them.
    const Fall faelle[] = {
        {"typed umlaut and euro, control characters skipped",
         {{true, false, false, false, {{E::Art::Text, "ä€\t"}}}},
         {k(0xe4, true), k(0xe4, false), k(0x10020ac, true), k(0x10020ac, false)}},
        {"Shift+A",
         {{true, true, false, false, {{E::Art::Text, "A"}, {E::Art::Taste, {}, rdp::Taste::Andere, "A"}}},
          {true, false, false, false, {}}},
         {k(0xffe1, true), k(0x41, true), k(0x41, false), k(0xffe1, false)}},
        {"Ctrl+A",
         {{true, false, true, false, {{E::Art::Taste, {}, rdp::Taste::Andere, "A"}}}, {true, false, false, false, {}}},
         {k(0xffe3, true), k(0x61, true), k(0x61, false), k(0xffe3, false)}},
        {"Ctrl+C copies on the desktop",
         {{true, false, true, false, {{E::Art::Kopieren}}}, {true, false, false, false, {}}},
         {k(0xffe3, true), k(0x63, true), k(0x63, false), k(0xffe3, false)}},
        // AltGr on Windows: Ctrl and Alt held, then the key that types "@".
        {"AltGr+Q as Ctrl+Alt",
         {{true, false, true, true, {}},
          {true, false, true, true, {{E::Art::Taste, {}, rdp::Taste::Andere, "Q"}, {E::Art::Text, "@"}}},
          {true, false, false, false, {}}},
         {k(0x40, true), k(0x40, false)}},
        {"AltGr+Q on X11 (Alt only)",
         {{true, false, false, true, {{E::Art::Taste, {}, rdp::Taste::Andere, "Q"}, {E::Art::Text, "@"}}},
          {true, false, false, false, {}}},
         {k(0x40, true), k(0x40, false)}},
        {"held Delete repeats, one release",
         {{true, false, false, false, {{E::Art::Taste, {}, rdp::Taste::Entf, "", true}}},
          {true, false, false, false, {{E::Art::Taste, {}, rdp::Taste::Entf, "", true}}},
          {true, false, false, false, {{E::Art::Taste, {}, rdp::Taste::Entf, "", false}}}},
         {k(0xffff, true), k(0xffff, true), k(0xffff, false)}},
        {"losing focus releases Shift and held keys",
         {{true, true, false, false, {{E::Art::Taste, {}, rdp::Taste::Oben, "", true}}}, {false, true, false, false, {}}},
         {k(0xffe1, true), k(0xff52, true), k(0xffe1, false), k(0xff52, false)}},
        {"F12 and Tab",
         {{true, false, false, false, {{E::Art::Taste, {}, rdp::Taste::F12, "", true}, {E::Art::Taste, {}, rdp::Taste::Tab, "", true}}}},
         {k(0xffc9, true), k(0xff09, true)}},
    };
    for (const auto& f : faelle) {
        // New for each case, so no key held in one case leaks into the next.
        rdp::Tastenstand s;
        std::vector<std::string> alle;
        for (const auto& r : f.rahmen)
            for (auto& a : frame(s, r)) alle.push_back(a);
        EXPECT_EQ(alle, f.erwartet) << f.name;
    }
}

TEST(RdpEingabe, EinfuegenRadUndGroesse) {
    rdp::Tastenstand s;
    uint32_t z = 0;
    // The clipboard stream has to come before the V key, or the remote side would paste its old
    // content. Its number is 1, as the counter started at 0. Ctrl is still held in this frame and
    // so is not released.
    auto aus = rdp::tastatur(s, {true, false, true, false, {{E::Art::Einfuegen, "Hallo"}}}, z);
    EXPECT_EQ(aus, (std::vector<std::string>{k(0xffe3, true), "9.clipboard,1.1,10.text/plain;", "4.blob,1.1,8.SGFsbG8=;",
                                             "3.end,1.1;", k(0x76, true), k(0x76, false)}));
    // Long streams are cut into blobs below the peer's 8,192 characters.
    auto lang = rdp::strom_anweisungen(7, {"argv", "text/plain", "password"}, std::string(20000, 'x'));
    // 20,000 bytes become 26,668 base64 characters, which need four blobs; with the opening and
    // the end that makes six.
    EXPECT_EQ(lang.size(), 6u);
    for (const auto& a : lang) EXPECT_LT(a.size(), 8192u);
    // Empty text still sends one empty blob, so the stream keeps its usual form.
    EXPECT_EQ(rdp::strom_anweisungen(1, {"clipboard", "text/plain"}, ""),
              (std::vector<std::string>{"9.clipboard,1.1,10.text/plain;", "4.blob,1.1,0.;", "3.end,1.1;"}));

    EXPECT_TRUE(rdp::rad(19, 5, 6, 0).empty());
    // Up to 19 nothing is sent, from 20 on a wheel step. A step is a press and a release of the
    // wheel bit: 9 is 8 plus the left button already held, and the release goes back to 1.
    EXPECT_EQ(rdp::rad(20, 5, 6, 1), (std::vector<std::string>{"5.mouse,1.5,1.6,1.9;", "5.mouse,1.5,1.6,1.1;"}));
    // Twelve instructions are six steps.
    EXPECT_EQ(rdp::rad(-1000, 5, 6, 0).size(), 12u);

    EXPECT_EQ(rdp::wunschgroesse(1001.6f, 700.4f), (std::pair<uint32_t, uint32_t>{1002, 700}));
    // The width is rounded and then made even: 1001.4 becomes 1001 and then 1000, while 1001.6
    // becomes 1002. Below, 5000 is held to 3840 and a height of 100 is raised to 240.
    EXPECT_EQ(rdp::wunschgroesse(1001.4f, 100).first, 1000u);
    EXPECT_EQ(rdp::wunschgroesse(5000, 100), (std::pair<uint32_t, uint32_t>{3840, 240}));
}

TEST(RdpSeite, ZieleUndStartgroesse) {
    using seiten::rdp::ZIELE;
    // No status has been fetched yet, which reads differently from a status that says no.
    const std::optional<nlohmann::json> keine;
    EXPECT_FALSE(seiten::rdp::bereit(keine, "pc"));
    EXPECT_EQ(seiten::rdp::statuszeile(keine, ZIELE[0]), "Status wird geprüft …");
    const std::optional<nlohmann::json> teils = nlohmann::json{{"guacd", true}, {"pc", true}, {"vps", false}};
    EXPECT_TRUE(seiten::rdp::bereit(teils, "pc"));
    EXPECT_EQ(seiten::rdp::statuszeile(teils, ZIELE[0]), "Erreichbar");
    EXPECT_FALSE(seiten::rdp::bereit(teils, "vps"));
    EXPECT_EQ(seiten::rdp::statuszeile(teils, ZIELE[1]), "Server-Desktop aus oder xrdp nicht an");
    // Without guacd no target can be reached, so its message comes before the state of the target
    // itself.
    const std::optional<nlohmann::json> aus = nlohmann::json{{"guacd", false}, {"pc", true}, {"vps", true}};
    EXPECT_EQ(seiten::rdp::statuszeile(aus, ZIELE[0]), "guacd läuft nicht");
    // Only the boolean true counts as ready; the number 1 does not.
    const std::optional<nlohmann::json> eins = nlohmann::json{{"guacd", true}, {"pc", 1}};
    EXPECT_FALSE(seiten::rdp::bereit(eins, "pc"));
    // An answer that is not an object is treated like one in which guacd is missing.
    EXPECT_EQ(seiten::rdp::statuszeile(std::optional<nlohmann::json>(nlohmann::json::array()), ZIELE[1]), "guacd läuft nicht");
    // 40 is taken off the height, and then 800 x 500 is the least: 900 becomes 860, while 700 x
    // 400 ends at both lower limits.
    EXPECT_EQ(seiten::rdp::startgroesse(1200, 900), (std::pair<uint32_t, uint32_t>{1200, 860}));
    EXPECT_EQ(seiten::rdp::startgroesse(700, 400), (std::pair<uint32_t, uint32_t>{800, 500}));
}

// A change larger than one frame's upload is cut into strips of whole rows from its top; a
// picture composited in bands ends up as composited whole.
TEST(RdpEingabe, StreifenUndBaender) {
    struct Fall {
        Rechteck r;
        uint64_t bytes;
        Rechteck jetzt;
        std::optional<Rechteck> rest;
    };
    // A row of 1920 pixels has 7,680 bytes, so 2 MiB hold 273 whole rows and 807 are left,
    // starting at y 273. In the last case 100 x 10 x 4 is exactly the budget, and nothing is left
    // over.
    const Fall faelle[] = {
        {{0, 0, 1920, 1080}, 2 * 1024 * 1024, {0, 0, 1920, 273}, Rechteck{0, 273, 1920, 807}},
        {{10, 20, 64, 64}, 2 * 1024 * 1024, {10, 20, 64, 64}, std::nullopt},
        // A row wider than the budget still goes, one row a frame.
        {{0, 5, 4000, 3}, 1000, {0, 5, 4000, 1}, Rechteck{0, 6, 4000, 2}},
        {{0, 0, 100, 10}, 4000, {0, 0, 100, 10}, std::nullopt},
    };
    auto gleich = [](const Rechteck& a, const Rechteck& b) {
        return a.x == b.x && a.y == b.y && a.breite == b.breite && a.hoehe == b.hoehe;
    };
    for (const auto& f : faelle) {
        const rdp::Streifen s = rdp::naechster_streifen(f.r, f.bytes);
        EXPECT_TRUE(gleich(s.jetzt, f.jetzt)) << f.r.breite << "x" << f.r.hoehe;
        ASSERT_EQ(s.rest.has_value(), f.rest.has_value()) << f.r.breite << "x" << f.r.hoehe;
        if (f.rest) EXPECT_TRUE(gleich(*s.rest, *f.rest)) << f.r.breite << "x" << f.r.hoehe;
    }

    Bild b;
    b.breite = 50, b.hoehe = 40;
    // The pattern repeats every 251 bytes and a row has 200, so neighbouring rows differ and a
    // band taken from the wrong row would show.
    for (int i = 0; i < 50 * 40 * 4; ++i) b.rgba.push_back(uint8_t(i % 251));
    Anzeige ganz, baender;
    for (Anzeige* a : {&ganz, &baender}) a->verarbeite({"size", "0", "64", "64"});
    Strom s;
    // Mask 14 blends, so a row drawn twice where bands meet would come out different from one
    // drawn once.
    s.maske = 14, s.x = 7, s.y = 9;
    ganz.zeichne(s, b);
    // Forty rows in bands of seven leave five for the last one, so zeichne has to stop at the end
    // of the picture by itself.
    for (uint64_t von = 0; von < b.hoehe; von += 7) baender.zeichne(s, b, von, 7);
    EXPECT_EQ(baender.ebenen[0].rgba, ganz.ebenen[0].rgba);
    ASSERT_TRUE(baender.schmutzig);
    // The dirty areas of the bands must add up to the same rectangle as one drawing of the whole,
    // or part of the picture would not be uploaded.
    EXPECT_TRUE(gleich(*baender.schmutzig, *ganz.schmutzig));
}
