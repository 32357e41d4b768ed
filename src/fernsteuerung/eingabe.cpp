/*
 * Turns a frame's keyboard, clipboard and wheel input into encoded Guacamole instructions, in the
 * order they must be sent. `tastatur` walks the events and updates a `Tastenstand`, which has to
 * be carried from frame to frame because it records what the desktop believes is held. Control and
 * Alt first wait there and are sent once a named key, a shortcut, a clipboard action or, through
 * `vor_der_maus`, the mouse needs them. The size and upload helpers at the end are plain
 * arithmetic without state.
 */
#include "fernsteuerung/eingabe.h"

#include <algorithm>
#include <cmath>

#include "fernsteuerung/anzeige.h"
#include "fernsteuerung/guacamole.h"

namespace rdp {

std::optional<uint32_t> keysym(Taste t) {
    switch (t) {
    case Taste::Unten: return 0xff54;
    case Taste::Links: return 0xff51;
    case Taste::Rechts: return 0xff53;
    case Taste::Oben: return 0xff52;
    case Taste::Escape: return 0xff1b;
    case Taste::Tab: return 0xff09;
    case Taste::Ruecktaste: return 0xff08;
    case Taste::Enter: return 0xff0d;
    case Taste::Einfg: return 0xff63;
    case Taste::Entf: return 0xffff;
    case Taste::Pos1: return 0xff50;
    case Taste::Ende: return 0xff57;
    case Taste::BildAuf: return 0xff55;
    case Taste::BildAb: return 0xff56;
    default: break;
    }
    // Relies on F1 to F12 being consecutive in the enum, as their X11 keysyms are: F5 gives 0xffbe
    // + 4 = 0xffc2.
    if (t >= Taste::F1 && t <= Taste::F12) return 0xffbe + uint32_t(t) - uint32_t(Taste::F1);
    return std::nullopt;
}

// X11 keysyms equal the code point for Latin-1 and add 0x1000000 above it: é stays 0xe9, €
// (U+20AC) becomes 0x10020ac.
uint32_t keysym_von(uint32_t c) { return c < 0x100 ? c : 0x1000000 + c; }

std::string taste(uint32_t k, bool gedrueckt) {
    return guacamole::baue_anweisung({"key", std::to_string(k), gedrueckt ? "1" : "0"});
}

// The stream number is inserted right after the opcode, ahead of the other header arguments:
// {"clipboard", "text/plain"} goes out as clipboard, number, text/plain.
std::vector<std::string> strom_anweisungen(uint32_t index, const std::vector<std::string>& kopf, std::string_view daten) {
    constexpr size_t BLOB = 6048;
    const std::string nr = std::to_string(index);
    std::vector<std::string> teile{kopf.empty() ? std::string() : kopf[0], nr};
    if (kopf.size() > 1) teile.insert(teile.end(), kopf.begin() + 1, kopf.end());
    std::vector<std::string> aus{guacamole::baue_anweisung(teile)};
    size_t i = 0;
    // Runs at least once, so empty data still sends one empty blob between opening and end. 10,000
    // bytes go out as 6,048 and 3,952.
    do {
        aus.push_back(guacamole::baue_anweisung({"blob", nr, anzeige::als_base64(daten.substr(i, BLOB))}));
        i += BLOB;
    } while (i < daten.size());
    aus.push_back(guacamole::baue_anweisung({"end", nr}));
    return aus;
}

namespace {

// Code points of a UTF-8 text (invalid bytes are skipped).
std::vector<uint32_t> zeichen(std::string_view s) {
    std::vector<uint32_t> aus;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t l = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        // A sequence cut off at the end of the text stops the loop, so no byte past it is read.
        if (i + l > s.size()) break;
        uint32_t cp = l == 1 ? c : l == 2 ? c & 0x1F : l == 3 ? c & 0x0F : c & 0x07;
        // Each following byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20ac.
        for (size_t j = 1; j < l; ++j) cp = (cp << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
        aus.push_back(cp);
        i += l;
    }
    return aus;
}

// Leaves out control characters; keys such as Enter and Tab go out by keysym instead.
bool druckbar(uint32_t c) { return !(c < 0x20 || (c >= 0x7f && c <= 0x9f)); }

bool druckt(const Ereignis& e) {
    if (e.art != Ereignis::Art::Text) return false;
    for (uint32_t c : zeichen(e.text))
        if (druckbar(c)) return true;
    return false;
}

void sende_wartende(Tastenstand& s, std::vector<std::string>& aus) {
    if (s.strg_wartet) aus.push_back(taste(STRG, true)), s.strg = true, s.strg_wartet = false;
    if (s.alt_wartet) aus.push_back(taste(ALT, true)), s.alt = true, s.alt_wartet = false;
}

// Waiting presses were never sent, so they need no release and simply vanish with the reset.
void loslassen(Tastenstand& s, std::vector<std::string>& aus) {
    if (s.shift) aus.push_back(taste(SHIFT, false));
    if (s.strg) aus.push_back(taste(STRG, false));
    if (s.alt) aus.push_back(taste(ALT, false));
    for (uint32_t k : s.gehalten) aus.push_back(taste(k, false));
    s = {};
}

// Sends only a change, so the frame's starting state and a later event for the same press do not
// send it twice.
void umschalt(Tastenstand& s, bool gehalten, std::vector<std::string>& aus) {
    if (gehalten != s.shift) aus.push_back(taste(SHIFT, gehalten)), s.shift = gehalten;
}

// Control and Alt: presses wait for a key or a click that needs them; releases of what was sent
// go out.
void wartend(bool& gesendet, bool& wartet, uint32_t keysym, bool gehalten, std::vector<std::string>& aus) {
    if (gehalten) {
        if (!gesendet) wartet = true;
        return;
    }
    // A press that was still waiting is forgotten silently: tapping Control alone sends nothing.
    if (gesendet) aus.push_back(taste(keysym, false));
    gesendet = wartet = false;
}

}  // namespace

bool tippt(const Tastaturrahmen& r) { return std::any_of(r.ereignisse.begin(), r.ereignisse.end(), druckt); }

std::vector<std::string> vor_der_maus(Tastenstand& s, bool getippt) {
    std::vector<std::string> aus;
    if (!getippt) sende_wartende(s, aus);
    return aus;
}

std::vector<std::string> tastatur(Tastenstand& s, const Tastaturrahmen& r, uint32_t& strom_zaehler) {
    std::vector<std::string> aus;
    if (!r.fokus) {
        // Losing focus releases everything still held, not only the modifiers.
        loslassen(s, aus);
        return aus;
    }
    // What was held before this frame's events: the view may have just got the focus.
    umschalt(s, r.shift, aus);
    wartend(s.strg, s.strg_wartet, STRG, r.strg, aus);
    wartend(s.alt, s.alt_wartet, ALT, r.alt, aus);

    for (size_t i = 0; i < r.ereignisse.size(); ++i) {
        const Ereignis& e = r.ereignisse[i];
        switch (e.art) {
        case Ereignis::Art::Kopieren:
        case Ereignis::Art::Ausschneiden: {
            // The shortcut arrives as a clipboard event, not as a letter key, so the waiting
            // Control goes out first and c or x is typed after it.
            sende_wartende(s, aus);
            const uint32_t k = e.art == Ereignis::Art::Kopieren ? 0x63 : 0x78;
            aus.push_back(taste(k, true));
            aus.push_back(taste(k, false));
            break;
        }
        case Ereignis::Art::Einfuegen: {
            sende_wartende(s, aus);
            // The clipboard stream precedes the v, so the desktop has the text before it is told
            // to paste. The counter rises first, which gives each paste its own index.
            for (auto& a : strom_anweisungen(++strom_zaehler, {"clipboard", "text/plain"}, e.text)) aus.push_back(std::move(a));
            aus.push_back(taste(0x76, true));
            aus.push_back(taste(0x76, false));
            break;
        }
        case Ereignis::Art::Text:
            for (uint32_t c : zeichen(e.text)) {
                if (!druckbar(c)) continue;
                // Waiting modifiers are deliberately not sent here: with AltGr+Q typing @, only
                // 0x40 goes out, not Ctrl+Alt+@.
                aus.push_back(taste(keysym_von(c), true));
                aus.push_back(taste(keysym_von(c), false));
            }
            break;
        case Ereignis::Art::Taste: {
            if (e.taste == Taste::Umschalt) {
                umschalt(s, e.gedrueckt, aus);
                break;
            }
            if (e.taste == Taste::Strg || e.taste == Taste::Alt) {
                const bool strg = e.taste == Taste::Strg;
                wartend(strg ? s.strg : s.alt, strg ? s.strg_wartet : s.alt_wartet, strg ? STRG : ALT, e.gedrueckt, aus);
                break;
            }
            if (auto k = keysym(e.taste)) {
                sende_wartende(s, aus);
                aus.push_back(taste(*k, e.gedrueckt));
                // Repeats are sent as further presses but kept once in the set, so losing focus
                // releases the key once.
                if (e.gedrueckt) s.gehalten.insert(*k);
                else s.gehalten.erase(*k);
                break;
            }
            // A key that typed the character after it goes out only as that character (AltGr,
            // dead keys).
            if (i + 1 < r.ereignisse.size() && druckt(r.ereignisse[i + 1])) break;
            // Without Control or Alt the key is left alone, since its character comes as a text
            // event. With one of them, a letter or digit is sent as a shortcut.
            const bool mit = s.strg || s.strg_wartet || s.alt || s.alt_wartet;
            if (!e.gedrueckt || !mit || e.name.size() != 1) break;
            const char c = e.name[0];
            const bool ziffer = c >= '0' && c <= '9', buchstabe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (!ziffer && !buchstabe) break;
            sende_wartende(s, aus);
            // Setting bit 0x20 makes the letter lower case, 'A' 0x41 to 'a' 0x61; Shift is
            // reported separately.
            const uint32_t k = uint32_t(buchstabe ? (c | 0x20) : c);
            aus.push_back(taste(k, true));
            // Press and release go out together, which is why the key's own release is ignored
            // above and it does not enter `gehalten`.
            aus.push_back(taste(k, false));
            break;
        }
        }
    }
    return aus;
}

std::pair<uint32_t, uint32_t> wunschgroesse(float w, float h) {
    auto rund = [](float v, int64_t lo, int64_t hi) {
        // Clearing the lowest bit after the clamp stays in range because the lower limits are
        // even: 1366.6 rounds to 1367 and gives 1366.
        return uint32_t(std::clamp<int64_t>(std::llround(double(v)), lo, hi)) & ~1u;
    };
    return {rund(w, 320, 3840), rund(h, 240, 2160)};
}

std::vector<std::string> rad(float dy, int32_t x, int32_t y, uint8_t maske) {
    std::vector<std::string> aus;
    if (std::fabs(dy) < 20) return aus;
    // One step per started 40 points, six at most: 100 points give 3 steps, and less than 20 give
    // none.
    const int n = std::min(int(std::ceil(std::fabs(dy) / 40)), 6);
    const std::string xs = std::to_string(x), ys = std::to_string(y);
    for (int i = 0; i < n; ++i) {
        // A wheel step is a press and release of button bit 8 (up) or 16 (down), added to the held
        // buttons. `maske` must not contain those bits already, or the sum would carry into
        // others.
        aus.push_back(guacamole::baue_anweisung({"mouse", xs, ys, std::to_string(maske + (dy > 0 ? 8 : 16))}));
        aus.push_back(guacamole::baue_anweisung({"mouse", xs, ys, std::to_string(maske)}));
    }
    return aus;
}

Streifen naechster_streifen(const Rechteck& r, uint64_t bytes) {
    const uint64_t zeile = uint64_t(std::max<int64_t>(r.breite, 1)) * 4;
    // At least one row, so repeated calls always finish. At 1920 wide a row is 7,680 bytes and 2
    // MiB hold 273 rows, so 1080 rows take strips of 273, 273, 273 and 261.
    const int64_t zeilen = std::max<int64_t>(1, int64_t(bytes / zeile));
    if (zeilen >= r.hoehe) return {r, std::nullopt};
    return {Rechteck{r.x, r.y, r.breite, zeilen}, Rechteck{r.x, r.y + zeilen, r.breite, r.hoehe - zeilen}};
}

}  // namespace rdp
