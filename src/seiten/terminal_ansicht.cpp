// The terminal view: sizes the grid to its area, tells the model and the server, paints the
// screen in runs, shows the cursor and the selection, scrolls back with the wheel and types the
// keyboard and the clipboard into the session.
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <imgui.h>

#include "seiten/terminal.h"
#include "eingabefolge.h"
#include "stil.h"
#include "terminal/eingabe.h"

namespace terminal {
namespace {

ImU32 als_u32(const Rgb& c) { return IM_COL32(c.r, c.g, c.b, 255); }
Rgb als_rgb(const stil::Farbe& f) { return {f.r, f.g, f.b}; }

// What neighbouring cells must share to be drawn as one run of text. The fill is not part of it,
// because fills are painted cell by cell.
struct Stil {
    ImU32 farbe = 0;
    bool fett = false;
    bool unterstrichen = false;
    bool operator==(const Stil&) const = default;
};

// Leaves out the control characters and DEL (127). Enter, Tab and Backspace reach the session
// through their key events, so taking their characters too would send them twice.
bool druckbar(uint32_t c) { return c >= 32 && c != 127; }

// fuellung counts only when hat_fuellung is set; otherwise the view's own background shows
// through.
struct Zellfarben {
    ImU32 text = 0;
    ImU32 fuellung = 0;
    bool hat_fuellung = false;
};

// Turns a cell's colours and attributes into what is painted. INVERS swaps the two colours, with
// the defaults standing in for unset ones: a red text colour without a background becomes text in
// tief on a red fill. An inverse cell therefore has a fill in every case, a normal one only with a
// background of its own.
Zellfarben loese_zellfarben(const Zelle& zelle, const Rgb& text_std, const Rgb& tief) {
    auto vg = loese_farbe(zelle.vg);
    auto hg = loese_farbe(zelle.hg);
    Rgb text_farbe, fuellung;
    Zellfarben aus;
    if (zelle.attr & INVERS) {
        text_farbe = hg.value_or(tief);
        fuellung = vg.value_or(text_std);
        aus.hat_fuellung = true;
    } else {
        text_farbe = vg.value_or(text_std);
        aus.hat_fuellung = hg.has_value();
        if (hg) fuellung = *hg;
    }
    // Dimming comes after the swap and touches the text alone: a channel of 200 becomes 120, the
    // fill keeps its strength.
    if (zelle.attr & BLASS) text_farbe = {skaliere(text_farbe.r, 0.6), skaliere(text_farbe.g, 0.6), skaliere(text_farbe.b, 0.6)};
    aus.text = als_u32(text_farbe);
    if (aus.hat_fuellung) aus.fuellung = als_u32(fuellung);
    return aus;
}

// The key of an event as the sequence rules name it.
Taste welche(int k, char b) {
    struct Abbildung {
        ImGuiKey_ key;
        Taste taste;
    };
    static constexpr Abbildung BENANNT[] = {
        {ImGuiKey_UpArrow, Taste::Hoch},       {ImGuiKey_DownArrow, Taste::Runter}, {ImGuiKey_RightArrow, Taste::Rechts},
        {ImGuiKey_LeftArrow, Taste::Links},    {ImGuiKey_Home, Taste::Pos1},        {ImGuiKey_End, Taste::Ende},
        {ImGuiKey_PageUp, Taste::BildHoch},    {ImGuiKey_PageDown, Taste::BildRunter}, {ImGuiKey_Insert, Taste::Einfg},
        {ImGuiKey_Delete, Taste::Entf},        {ImGuiKey_Escape, Taste::Escape},    {ImGuiKey_Tab, Taste::Tab},
        {ImGuiKey_Backspace, Taste::Ruecktaste}, {ImGuiKey_Enter, Taste::Eingabe}, {ImGuiKey_KeyPadEnter, Taste::Eingabe},
        {ImGuiKey_Space, Taste::Leertaste},
    };
    // The check for k >= 0 keeps an unknown key, reported as a negative code, from matching a
    // named key that has no index either.
    for (const auto& a : BENANNT)
        if (k >= 0 && k == ImGui::GetKeyIndex(a.key)) return a.taste;
    // funktionstaste counts from 0, so 4 gives F5. This relies on the F keys standing in sequence
    // in the enum.
    if (int f = eingabefolge::funktionstaste(k); f >= 0) return static_cast<Taste>(static_cast<int>(Taste::F1) + f);
    if (b >= 'A' && b <= 'Z') return Taste::Buchstabe;
    return Taste::Sonstige;
}

// The keyboard and clipboard of one frame while the view has the focus, in the order typed:
// with keys between two frames a few milliseconds apart, an Enter must not overtake the letters
// before it.
void tastatur(TerminalSitzung& s) {
    // Both modes are read once and hold for this frame's events. The lock is not kept, because the
    // helpers below take it themselves.
    bool app_cursor, klammer;
    {
        std::lock_guard l(s.parser->sperre);
        app_cursor = s.parser->emu.modi.anwendungs_cursor;
        klammer = s.parser->emu.modi.klammer_einfuegen;
    }
    // Takes the model's lock, so it must not be called with that lock held, and it needs a
    // selection to be set.
    auto auswahl_text = [&]() -> std::string {
        std::lock_guard l(s.parser->sperre);
        return ::terminal::auswahl_text(*s.auswahl, s.parser->emu.aktiv());
    };
    // Typed characters in a row go out as one message.
    std::string getippt;
    // Sends the collected characters before t, which keeps the typed order: for "ls" and Enter in
    // one frame, "ls" goes out first and the carriage return after it. Anything sent past this
    // helper could overtake the letters.
    auto sende = [&](std::string_view t) {
        if (!getippt.empty()) sende_text(s.sender, std::exchange(getippt, {}));
        if (!t.empty()) sende_text(s.sender, t);
    };
    const int insert = ImGui::GetKeyIndex(ImGuiKey_Insert), entf = ImGui::GetKeyIndex(ImGuiKey_Delete);
    const std::span<const eingabefolge::Ereignis> folge = eingabefolge::dieses_bild();
    // Set by characters and encoded keys, not by the clipboard shortcuts, so copying or pasting
    // does not jump back to the live screen.
    bool tippt = false;
    for (size_t i = 0; i < folge.size(); ++i) {
        const eingabefolge::Ereignis& e = folge[i];
        if (e.art == eingabefolge::Ereignis::Art::Zeichen) {
            if (druckbar(e.zeichen)) {
                utf8_anhaengen(getippt, static_cast<char32_t>(e.zeichen));
                tippt = true;
            }
            continue;
        }
        // Presses and repeats go on, so a key held down keeps typing.
        if (e.aktion == eingabefolge::Ereignis::Aktion::Loslassen) continue;
        const bool strg = e.mods.strg, umsch = e.mods.umschalt, alt = e.mods.alt;
        // AltGr is Ctrl+Alt on Windows: its key typed the character that follows, nothing else.
        if (strg && alt && i + 1 < folge.size() && folge[i + 1].art == eingabefolge::Ereignis::Art::Zeichen &&
            druckbar(folge[i + 1].zeichen))
            continue;
        const int k = e.taste;
        const char b = eingabefolge::buchstabe(e);
        // The clipboard shortcuts are commands, not keys.
        if ((strg && !umsch && b == 'C') || (strg && k == insert)) {
            // Ctrl+C has two meanings: with a selection that contains text it copies, otherwise it
            // sends the interrupt character. A selection of blanks counts as none, so it does not
            // swallow the interrupt.
            std::string t = s.auswahl ? auswahl_text() : std::string();
            if (!ist_leer(t)) {
                ImGui::SetClipboardText(t.c_str());
                s.auswahl.reset();  // so the next Ctrl+C interrupts again
            } else {
                sende("\x03");
            }
        } else if ((strg && !umsch && b == 'X') || (umsch && !strg && k == entf)) {
            sende("\x18");
        } else if ((strg && !umsch && b == 'V') || (umsch && !strg && k == insert)) {
            // ImGui returns null when the clipboard offers no text.
            const char* c = ImGui::GetClipboardText();
            std::string t = c ? c : "";
            // Drops the carriage return of each Windows line end, so "a\r\nb" becomes "a\nb" and a
            // line break does not arrive as two.
            for (size_t p; (p = t.find("\r\n")) != std::string::npos;) t.erase(p, 1);
            if (!t.empty()) sende(einfuegetext(t, klammer));
        } else if (strg && umsch && b == 'C') {
            // Unlike plain Ctrl+C this keeps the selection and sends nothing to the session, even
            // when nothing is selected.
            if (s.auswahl) ImGui::SetClipboardText(auswahl_text().c_str());
        } else if (auto f = kodiere_taste({welche(k, b), b, alt, strg, umsch}, app_cursor)) {
            // Reached only after the shortcuts above have declined the key. A key without a
            // sequence sends nothing; the text it types comes as a character event.
            sende(*f);
            tippt = true;
        }
    }
    // Flushes the characters still waiting when the frame's last event was a letter.
    sende({});
    // Nothing else in this frame types what the terminal took.
    ImGui::GetIO().InputQueueCharacters.resize(0);
    if (tippt) {
        s.auswahl.reset();  // typing ends a selection
        std::lock_guard l(s.parser->sperre);
        s.parser->emu.aktiv().versatz = 0;  // and returns to the live screen
    }
}

}  // namespace

// One frame of the view, in an order the steps rely on. The grid size comes first, because hit
// testing and painting both use it; selection, wheel and keyboard follow; painting is last and so
// shows their effect at once. The connection thread shares the model, so each step locks it for
// its own stretch, and no stretch may call a helper that locks again.
void zeige(TerminalSitzung& s, float reserve) {
    stil::Farben f = stil::farben();
    ImFont* mono = stil::schrift(stil::Familie::Mono, 14);
    ImFont* mono_fett = stil::schrift(stil::Familie::MonoFett, 14);
    ImVec2 m = mono->CalcTextSizeA(14, FLT_MAX, 0, "M");
    const float cw = m.x;
    // Rounding up gives rows a whole-number height, so they meet without gaps: a text height of
    // 14.3 gives 16.
    const float ch = std::ceil(m.y + 1);

    float w = ImGui::GetContentRegionAvail().x;
    float h = ansichtshoehe(ImGui::GetContentRegionAvail().y, reserve);
    // Must come before BeginChild, since it applies to the next window begun. The flag is cleared
    // below, so one request moves the focus once.
    if (s.fokus_anfordern) ImGui::SetNextWindowFocus();
    // Without padding the child's cursor starts at its corner, which the hit test and the painting
    // take as their origin. Only BeginChild reads the value, so it is popped straight after.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // NoNavInputs leaves the arrow keys to the terminal instead of ImGui's navigation, and
    // NoScrollWithMouse leaves the wheel to the scrollback code below.
    ImGui::BeginChild("terminal_ansicht", ImVec2(w, h), false,
                      ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    s.fokus_anfordern = false;
    ImVec2 oben_links = ImGui::GetCursorScreenPos();
    // One invisible item covers the area. ImGui keeps it active while the mouse button is held, so
    // a drag goes on when the pointer leaves the view.
    ImGui::InvisibleButton("flaeche", ImVec2(w, h));
    bool ueber = ImGui::IsItemHovered();
    if (ImGui::IsItemActivated()) ImGui::SetWindowFocus();
    bool fokus = ImGui::IsWindowFocused();
    s.hat_fokus = fokus;
    // The text is inset by 8 and 6. The hit test subtracts this origin and the painting adds it,
    // so both must use the same point.
    const ImVec2 ursprung(oben_links.x + 8, oben_links.y + 6);

    // Grid size: the model and the server hear of each change once.
    Raster r = rastergroesse(w, h, cw, ch);
    if (r.spalten != s.spalten || r.zeilen != s.zeilen) {
        s.spalten = static_cast<uint16_t>(r.spalten);
        s.zeilen = static_cast<uint16_t>(r.zeilen);
        {
            std::lock_guard l(s.parser->sperre);
            // The model takes rows first, while the message below takes columns first.
            s.parser->emu.groesse(r.zeilen, r.spalten);
        }
        s.sender.sende({Terminaleingabe::Groesse{s.spalten, s.zeilen}});
    }

    // Selection by dragging, held in content coordinates.
    ImGuiIO& io = ImGui::GetIO();
    // Maps a screen position to a cell and then to its content row, which stays with the text
    // while the screen scrolls. It locks the model itself, so callers must not hold the lock.
    auto punkt_unter = [&](ImVec2 p) {
        auto [z, sp] = zelle_unter(p.x - ursprung.x, p.y - ursprung.y, cw, ch, r);
        std::lock_guard l(s.parser->sperre);
        return Punkt{s.parser->emu.aktiv().inhalt_zeile(z), sp};
    };
    bool alternativ;
    {
        std::lock_guard l(s.parser->sperre);
        alternativ = s.parser->emu.modi.alternativ;
    }
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        if (!s.zieht) {
            s.zieht = true;
            // ImGui reports a drag only after the pointer has moved a little, so the start is
            // taken from where the button went down, not from the current position.
            Punkt p = punkt_unter(io.MouseClickedPos[0]);
            // The selection remembers which of the two screens it was made on, and painting shows
            // it only there.
            s.auswahl = Auswahl{p, p, alternativ};
        }
        if (s.auswahl) s.auswahl->ende = punkt_unter(io.MousePos);
    } else if (ImGui::IsItemDeactivated()) {
        // Releasing after a drag copies the text and leaves the selection visible; a click without
        // a drag clears it. Blank text does not overwrite the clipboard.
        if (s.zieht && s.auswahl) {
            std::string t;
            {
                std::lock_guard l(s.parser->sperre);
                t = auswahl_text(*s.auswahl, s.parser->emu.aktiv());
            }
            if (!ist_leer(t)) ImGui::SetClipboardText(t.c_str());
        } else {
            s.auswahl.reset();
        }
        s.zieht = false;
    }

    // Scrolling back.
    if (ueber && std::fabs(io.MouseWheel * ch) > 0.5f) {
        std::lock_guard l(s.parser->sperre);
        Bildschirm& b = s.parser->emu.aktiv();
        // One wheel step moves three rows. The offset counts back from the live screen at 0, so
        // from 2 one step down gives -1 and is held at 0, and upward it ends at the stored row
        // count.
        long neu = std::lround(b.versatz + io.MouseWheel * 3);
        b.versatz = static_cast<int>(std::clamp<long>(neu, 0, static_cast<long>(b.rueck_anzahl)));
    }

    if (fokus) {
        eingabefolge::halte_tastatur();
        tastatur(s);
    }

    // Painting.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 unten_rechts(oben_links.x + w, oben_links.y + h);
    dl->AddRectFilled(oben_links, unten_rechts, f.tief.u32(), 3);
    dl->AddRect(oben_links, unten_rechts, (fokus ? f.signal : f.rahmen).u32(), 3, 0, 1);
    dl->PushClipRect(oben_links, unten_rechts, true);

    const Rgb text_std = als_rgb(f.text), tief = als_rgb(f.tief);
    // A cell's colours, resolved once for each combination in a row of equal cells.
    Zellfarben zuletzt;
    std::optional<Zelle> letzte;
    // Compares only what loese_zellfarben uses; bold and underline do not change a colour. The
    // result refers to zuletzt, which the next call may overwrite, so the loop is done with one
    // cell's colours before it asks for the next.
    auto farben = [&](const Zelle& z) -> const Zellfarben& {
        constexpr uint16_t FARBATTRIBUTE = INVERS | BLASS;
        if (letzte && z.vg == letzte->vg && z.hg == letzte->hg && (z.attr & FARBATTRIBUTE) == (letzte->attr & FARBATTRIBUTE))
            return zuletzt;
        letzte = z;
        zuletzt = loese_zellfarben(z, text_std, tief);
        return zuletzt;
    };
    const ImU32 cursor_fuellung = f.signal.u32(), auf_signal = f.auf_signal.u32();
    const ImU32 auswahl_farbe = stil::mal(f.signal, 0.45f).u32();
    bool cursor_sichtbar = false;
    {
        // Held for the whole painting, because the row pointers lead into the model and the
        // connection thread must not change it meanwhile.
        std::lock_guard l(s.parser->sperre);
        const Emulator& e = s.parser->emu;
        const Bildschirm& b = e.aktiv();
        // The cursor position belongs to the live screen, so it is hidden while scrolled back.
        cursor_sichtbar = !e.modi.cursor_versteckt && b.versatz == 0;
        // Two phases a second: at 3.2 s floor(6.4) = 6 is even and the cursor shows, at 3.6 s it
        // is 7 and hidden. Without focus it stays on, so no timed redraw is needed.
        bool blink_an = !fokus || static_cast<int64_t>(std::floor(2 * ImGui::GetTime())) % 2 == 0;
        bool auswahl_hier = s.auswahl && s.auswahl->alternativ == e.modi.alternativ;
        // Keeps its memory from row to row and frame to frame, which saves an allocation per row.
        static thread_local std::string lauf;
        for (int z = 0; z < r.zeilen; ++z) {
            const Zeile* zl = b.sichtbar(z);
            if (!zl) continue;
            float y = ursprung.y + z * ch;
            int64_t inhalt = b.inhalt_zeile(z);
            lauf.clear();
            int lauf_start = 0;
            Stil lauf_stil;
            // Draws the collected run and empties it. A run of spaces is skipped, as the fills are
            // already painted. Fills go into the draw list at once and text when its run closes,
            // so the letters lie on top.
            auto schliesse = [&] {
                if (lauf.empty()) return;
                bool leer = lauf.find_first_not_of(' ') == std::string::npos;
                if (!leer) {
                    ImFont* font = lauf_stil.fett ? mono_fett : mono;
                    ImVec2 pos(ursprung.x + lauf_start * cw, y);
                    dl->AddText(font, 14, pos, lauf_stil.farbe, lauf.data(), lauf.data() + lauf.size());
                    if (lauf_stil.unterstrichen) {
                        ImVec2 g = font->CalcTextSizeA(14, FLT_MAX, 0, lauf.data(), lauf.data() + lauf.size());
                        dl->AddLine(ImVec2(pos.x, pos.y + g.y - 1), ImVec2(pos.x + g.x, pos.y + g.y - 1), lauf_stil.farbe, 1);
                    }
                }
                lauf.clear();
            };
            // A row may hold fewer cells than the grid has columns, so the smaller count bounds
            // the loop.
            const int sp_max = std::min<int>(r.spalten, static_cast<int>(zl->zellen.size()));
            // Cells past the row's written length are empty: only the cursor and the selection
            // can show there, which the row's tail below paints without a cell loop.
            const int geschrieben = std::min<int>(sp_max, zl->laenge);
            for (int c = 0; c < geschrieben; ++c) {
                const Zelle& zelle = zl->zellen[static_cast<size_t>(c)];
                // The second half of a wide character; the cell before it has painted both
                // columns.
                if (zelle.attr & BREIT_REST) continue;
                float x = ursprung.x + c * cw;
                const Zellfarben& zf = farben(zelle);
                ImU32 text_u32 = zf.text;
                float breite = (zelle.attr & BREIT) ? 2 * cw : cw;
                ImVec2 a(x, y), o(x + breite, y + ch);
                // The cursor wins over the selection, and the selection over the cell's own fill.
                // The changed text colour also makes the cursor's cell a run of its own.
                if (cursor_sichtbar && blink_an && z == e.cz && c == e.cs) {
                    dl->AddRectFilled(a, o, cursor_fuellung);
                    text_u32 = auf_signal;
                } else if (auswahl_hier && enthaelt(*s.auswahl, {inhalt, c})) {
                    dl->AddRectFilled(a, o, auswahl_farbe);
                } else if (zf.hat_fuellung) {
                    dl->AddRectFilled(a, o, zf.fuellung);
                }
                Stil st{text_u32, (zelle.attr & FETT) != 0, (zelle.attr & UNTERSTRICHEN) != 0};
                // A wide glyph need not measure exactly two cells in the font, so it is drawn
                // alone at its own column and cannot push later text off the grid. One at column 4
                // covers 4 and 5, and text goes on at 6.
                if (zelle.attr & BREIT) {
                    schliesse();
                    std::string t;
                    utf8_anhaengen(t, zelle.zeichen);
                    dl->AddText(st.fett ? mono_fett : mono, 14, a, st.farbe, t.data(), t.data() + t.size());
                    lauf_start = c + 2;
                    continue;
                }
                if (lauf.empty() || !(st == lauf_stil)) {
                    schliesse();
                    lauf_start = c;
                    lauf_stil = st;
                }
                // An unwritten cell adds a space: a run is placed by its first column alone, so
                // each cell in it must contribute one character.
                if (zelle.zeichen < 0x80) lauf += zelle.zeichen ? static_cast<char>(zelle.zeichen) : ' ';
                else utf8_anhaengen(lauf, zelle.zeichen);
            }
            if (geschrieben < sp_max) {
                auto fuelle = [&](int von, int bis, ImU32 farbe) {
                    dl->AddRectFilled(ImVec2(ursprung.x + von * cw, y), ImVec2(ursprung.x + bis * cw, y + ch), farbe);
                };
                if (auswahl_hier) {
                    auto [von, bis] = geordnet(*s.auswahl);
                    if (von.zeile <= inhalt && inhalt <= bis.zeile) {
                        // The range is half open, hence the + 1 on the inclusive end. With 10
                        // written cells of 80 and a selection from column 3 of one row to column
                        // 20 of the next, the first row fills 10 to 80 and the second 10 to 21.
                        const int a = std::max(geschrieben, von.zeile == inhalt ? von.spalte : 0);
                        const int o = std::min(sp_max, bis.zeile == inhalt ? bis.spalte + 1 : sp_max);
                        if (a < o) fuelle(a, o, auswahl_farbe);
                    }
                }
                // Painted after the selection, so the cursor wins here as it does in the loop.
                if (cursor_sichtbar && blink_an && z == e.cz && e.cs >= geschrieben && e.cs < sp_max) fuelle(e.cs, e.cs + 1, cursor_fuellung);
            }
            // Runs close on a change of style or a wide character, so the row's last one is still
            // open here.
            schliesse();
        }
    }
    dl->PopClipRect();
    ImGui::EndChild();
    // The page reads this after the call and requests the next blink frame, so an unfocused or
    // scrolled-back view causes no timed redraws.
    s.blinkt = fokus && cursor_sichtbar;
}

}  // namespace terminal
