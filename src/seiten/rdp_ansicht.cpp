// The remote-desktop view: layer 0 and the cursor as textures, scaled into the area, the size
// negotiation, and pointer, wheel, keyboard and clipboard into the session.
#include <algorithm>
#include <cmath>
#include <utility>

#include <imgui.h>

#include "eingabefolge.h"
#include "fernsteuerung/guacamole.h"
#include "fernsteuerung/textur.h"
#include "seiten/rdp.h"
#include "sprache.h"
#include "stil.h"
#include "terminal/bildschirm.h"

namespace rdp {

namespace {

Ereignis taste_ereignis(Taste t, bool gedrueckt, std::string name = {}) {
    Ereignis e;
    e.art = Ereignis::Art::Taste;
    e.taste = t;
    e.name = std::move(name);
    e.gedrueckt = gedrueckt;
    return e;
}

Ereignis befehl(Ereignis::Art art, std::string text = {}) {
    Ereignis e;
    e.art = art;
    e.text = std::move(text);
    return e;
}

// Turns a key code of the input queue into a named key, or Keine for one that has no name here,
// which lets lies_tastatur go on to letters.
Taste benannt(int k) {
    struct Abbildung {
        ImGuiKey_ key;
        Taste taste;
    };
    static constexpr Abbildung BENANNT[] = {
        {ImGuiKey_DownArrow, Taste::Unten}, {ImGuiKey_LeftArrow, Taste::Links}, {ImGuiKey_RightArrow, Taste::Rechts},
        {ImGuiKey_UpArrow, Taste::Oben},    {ImGuiKey_Escape, Taste::Escape},   {ImGuiKey_Tab, Taste::Tab},
        {ImGuiKey_Backspace, Taste::Ruecktaste}, {ImGuiKey_Enter, Taste::Enter}, {ImGuiKey_KeyPadEnter, Taste::Enter},
        {ImGuiKey_Insert, Taste::Einfg},    {ImGuiKey_Delete, Taste::Entf},     {ImGuiKey_Home, Taste::Pos1},
        {ImGuiKey_End, Taste::Ende},        {ImGuiKey_PageUp, Taste::BildAuf},  {ImGuiKey_PageDown, Taste::BildAb},
    };
    // The test for k >= 0 keeps a negative code from matching a key whose index is negative too.
    for (const auto& a : BENANNT)
        if (k >= 0 && k == ImGui::GetKeyIndex(a.key)) return a.taste;
    // Relies on the function keys following each other in Taste: f = 0 is F1 and f = 4 is F5.
    if (int f = eingabefolge::funktionstaste(k); f >= 0) return Taste(int(Taste::F1) + f);
    return Taste::Keine;
}

// This frame's keyboard in the order it was typed, as the input rules' events.
Tastaturrahmen lies_tastatur(bool fokus) {
    Tastaturrahmen r;
    r.fokus = fokus;
    // The modifiers as they stood before this frame's events. gehalten starts from them and
    // follows each change, so a modifier event arises only where the state really differs.
    const eingabefolge::Modifikatoren vorher = eingabefolge::vorher();
    r.shift = vorher.umschalt, r.strg = vorher.strg, r.alt = vorher.alt;
    // Without focus the caller still gets the modifiers and fokus = false, but none of the events.
    if (!fokus) return r;
    eingabefolge::Modifikatoren gehalten = vorher;
    for (const eingabefolge::Ereignis& e : eingabefolge::dieses_bild()) {
        if (e.art == eingabefolge::Ereignis::Art::Zeichen) {
            std::string t;
            terminal::utf8_anhaengen(t, char32_t(e.zeichen));
            r.ereignisse.push_back(befehl(Ereignis::Art::Text, std::move(t)));
            continue;
        }
        if (eingabefolge::ist_modifikator(e.taste)) {
            // Either side counts: Shift let go on the left while held on the right stays held.
            if (e.gehalten.umschalt != gehalten.umschalt) r.ereignisse.push_back(taste_ereignis(Taste::Umschalt, e.gehalten.umschalt));
            if (e.gehalten.strg != gehalten.strg) r.ereignisse.push_back(taste_ereignis(Taste::Strg, e.gehalten.strg));
            if (e.gehalten.alt != gehalten.alt) r.ereignisse.push_back(taste_ereignis(Taste::Alt, e.gehalten.alt));
            gehalten = e.gehalten;
            continue;
        }
        // Everything except a release counts as a press, including a repeat of a held key.
        const bool druck = e.aktion != eingabefolge::Ereignis::Aktion::Loslassen;
        // Ctrl alone: with Shift or Alt held as well, C, X and V are passed on as ordinary
        // letters.
        const bool kurz = e.mods.strg && !e.mods.alt && !e.mods.umschalt;
        const char b = eingabefolge::buchstabe(e);
        if (druck && kurz && b == 'C') {
            r.ereignisse.push_back(befehl(Ereignis::Art::Kopieren));
        } else if (druck && kurz && b == 'X') {
            r.ereignisse.push_back(befehl(Ereignis::Art::Ausschneiden));
        } else if (druck && kurz && b == 'V') {
            // ImGui may return null here, and building a std::string from null is undefined.
            const char* c = ImGui::GetClipboardText();
            r.ereignisse.push_back(befehl(Ereignis::Art::Einfuegen, c ? c : ""));
        } else if (Taste t = benannt(e.taste); t != Taste::Keine) {
            r.ereignisse.push_back(taste_ereignis(t, druck));
        } else if (b && druck) {
            // Letters are reported on press only, whereas named keys above are reported on press
            // and release.
            r.ereignisse.push_back(taste_ereignis(Taste::Andere, true, std::string(1, b)));
        }
    }
    return r;
}

}  // namespace

// Each frame first brings the textures up to date under the display lock, then paints from what
// was copied out, negotiates the size and finally sends keyboard before pointer input. The item
// calls further down refer to the invisible button, so no other ImGui item may come between it and
// them.
void zeige(RdpSitzung& s, float abstand) {
    const ImVec2 verfuegbar = ImGui::GetContentRegionAvail();
    const float w_flaeche = verfuegbar.x, h_flaeche = std::max(verfuegbar.y - abstand, 200.0f);
    // Has to precede BeginChild, since it applies to the next window begun. Without a texture the
    // request waits: the function then returns early, before the flag is cleared.
    if (s.fokus_anfordern && s.textur) ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("rdp_ansicht", ImVec2(w_flaeche, h_flaeche), false,
                      ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    const ImVec2 links_oben = ImGui::GetCursorScreenPos();
    // Covers the whole area, including the margins beside the picture, so a click there gives
    // focus as well and a drag stays with the view when it leaves the picture.
    ImGui::InvisibleButton("flaeche", ImVec2(w_flaeche, h_flaeche));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 rechts_unten(links_oben.x + w_flaeche, links_oben.y + h_flaeche);
    dl->AddRectFilled(links_oben, rechts_unten, IM_COL32(0, 0, 0, 255));

    uint64_t w = 0, h = 0;
    bool hat_cursor = false, weiter_hochladen = false;
    int32_t hx = 0, hy = 0;
    {
        std::lock_guard l(s.anzeige->sperre);
        Anzeige& a = s.anzeige->a;
        auto e = a.ebenen.find(0);
        const bool ebene_da = e != a.ebenen.end() && e->second.breite > 0 && e->second.hoehe > 0;
        if (a.geaendert && ebene_da) {
            const Ebene& eb = e->second;
            // A texture still being filled is the one to compare with; otherwise each change
            // during the upload would start it over.
            const Textur* t = s.werdend ? s.werdend.get() : s.textur.get();
            if (!t || t->breite != eb.breite || t->hoehe != eb.hoehe) {
                // A new size: a new texture, filled strip by strip like any change while the old
                // one is still shown.
                s.werdend = textur::neu(nullptr, eb.breite, eb.hoehe, true);
                // The whole layer is now due, which includes whatever was marked as changed
                // before, so those marks can go.
                s.hochladen = Rechteck{0, 0, int64_t(eb.breite), int64_t(eb.hoehe)};
                a.schmutzig.reset();
            }
        }
        a.geaendert = false;
        if (!ebene_da) {
            // No area to upload into: what was marked goes, a later size marks the whole layer.
            s.hochladen.reset();
            a.schmutzig.reset();
        } else if (!s.hochladen) s.hochladen = std::exchange(a.schmutzig, std::nullopt);
        // Uploads go into the texture being built, if there is one, and otherwise straight into
        // the visible one.
        if (Textur* ziel = s.werdend ? s.werdend.get() : s.textur.get(); s.hochladen && ziel) {
            // Only the changed part of layer 0, and only as much of it as fits into one frame.
            const Streifen st = naechster_streifen(*s.hochladen);
            // The data pointer is that of the whole layer, with the strip given by its
            // coordinates. It points into the shared layer, so the lock must still be held here.
            textur::ersetze(*ziel, e->second.rgba.data(), uint64_t(st.jetzt.x), uint64_t(st.jetzt.y),
                            uint64_t(st.jetzt.breite), uint64_t(st.jetzt.hoehe));
            s.hochladen = st.rest;
            // The new texture takes over only when no strip is left; until then the old picture
            // stays visible instead of a half-filled one.
            if (!s.hochladen && s.werdend) s.textur = std::exchange(s.werdend, nullptr);
        }
        // Changes that arrive during an upload wait in a.schmutzig until s.hochladen is empty, so
        // they too need another frame.
        weiter_hochladen = s.hochladen || a.schmutzig;
        // The version number spares a new texture in every frame: the cursor is uploaded again
        // only when it has changed.
        if (a.cursor && a.cursor_breite > 0 && a.cursor_hoehe > 0 && (!s.cursor_textur || s.cursor_stand != a.cursor_version)) {
            s.cursor_textur = textur::neu(a.cursor->data(), a.cursor_breite, a.cursor_hoehe, false);
            s.cursor_stand = a.cursor_version;
        }
        // Size and hotspot are copied out so that painting and input below work without the lock.
        if (e != a.ebenen.end()) w = e->second.breite, h = e->second.hoehe;
        if (a.cursor) hat_cursor = true, hx = a.hotspot_x, hy = a.hotspot_y;
    }
    // The rest of an upload goes on in the next frame, without waiting for input.
    if (weiter_hochladen) s.ctx.neu_zeichnen();

    if (!s.textur || w == 0 || h == 0) {
        const stil::Stiltext t{sprache::uebersetze("Warte auf den Desktop …"), stil::Familie::Proportional, 14,
                               stil::farben().text_zweit};
        const ImVec2 g = stil::textgroesse(t);
        ImGui::SetCursorScreenPos(ImVec2(links_oben.x + (w_flaeche - g.x) / 2, links_oben.y + (h_flaeche - g.y) / 2));
        stil::zeige(t);
        // EndChild is due on this path too, because BeginChild has already been called.
        ImGui::EndChild();
        return;
    }

    // Placement: never enlarged, centred horizontally, at the top.
    const float skala = std::min({w_flaeche / float(w), h_flaeche / float(h), 1.0f});
    // A layer of 1920 x 1080 in an area of 960 x 900 gets the scale 0.5 and is drawn 960 x 540.
    // One of 800 x 600 in 1600 x 900 keeps its size, with 400 points free on either side.
    const float bw = float(w) * skala, bh = float(h) * skala;
    const ImVec2 bild_lo(links_oben.x + (w_flaeche - bw) / 2, links_oben.y);
    const ImVec2 bild_ru(bild_lo.x + bw, bild_lo.y + bh);
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(s.textur->id)), bild_lo, bild_ru);

    // Size negotiation: a new size goes out once the area kept it for more than 400 ms.
    auto gewuenscht = wunschgroesse(w_flaeche, h_flaeche);
    const auto jetzt = std::chrono::steady_clock::now();
    // Differences below 25 in both directions are ignored: with a session width of 1280, a wish
    // for 1300 changes nothing, one for 1310 does. The conversion to a signed type comes first
    // because an unsigned difference would wrap around.
    if (std::abs(int64_t(gewuenscht.first) - int64_t(s.breite)) >= 25 ||
        std::abs(int64_t(gewuenscht.second) - int64_t(s.hoehe)) >= 25) {
        // The waiting time runs only while the wish stays exactly the same; each other size starts
        // it afresh, so dragging a window edge does not send a stream of sizes.
        if (s.groesse_wunsch && s.groesse_wunsch->breite == gewuenscht.first && s.groesse_wunsch->hoehe == gewuenscht.second) {
            if (jetzt - s.groesse_wunsch->seit > std::chrono::milliseconds(400)) {
                s.sende(guacamole::baue_anweisung({"size", std::to_string(gewuenscht.first), std::to_string(gewuenscht.second)}));
                // Noting the size as the current one ends the difference, so the instruction is
                // not sent again in the next frame.
                s.breite = gewuenscht.first, s.hoehe = gewuenscht.second;
                s.groesse_wunsch.reset();
            } else {
                // Slightly longer than the 400 ms, so that the frame it causes finds the time
                // elapsed even if nobody touches anything.
                s.ctx.neu_zeichnen_nach(0.45);
            }
        } else {
            s.groesse_wunsch = GroessenWunsch{jetzt, gewuenscht.first, gewuenscht.second};
            s.ctx.neu_zeichnen_nach(0.45);
        }
    } else {
        // The area is close to the session size again, so a pending wish is dropped.
        s.groesse_wunsch.reset();
    }

    // Focus.
    if (s.fokus_anfordern) s.fokus_anfordern = false;
    if (ImGui::IsItemActivated()) ImGui::SetWindowFocus();
    const bool fokus = ImGui::IsWindowFocused();
    if (fokus) eingabefolge::halte_tastatur();

    // The keyboard before the pointer: Ctrl pressed in this frame is known when the click goes out.
    const Tastaturrahmen tasten = lies_tastatur(fokus);
    // s.tasten carries the key state from frame to frame. The instructions have to go out in the
    // order returned.
    for (auto& a : tastatur(s.tasten, tasten, s.strom_zaehler)) s.sende(std::move(a));
    const bool getippt = tippt(tasten);

    // Pointer.
    ImGuiIO& io = ImGui::GetIO();
    const bool bekannt = ImGui::IsMousePosValid();
    const bool auf_bild = bekannt && io.MousePos.x >= bild_lo.x && io.MousePos.x <= bild_ru.x && io.MousePos.y >= bild_lo.y &&
                          io.MousePos.y <= bild_ru.y && ImGui::IsWindowHovered();
    // Active means the press began in this area and is still held, wherever the pointer is now.
    const bool zieht = ImGui::IsItemActive();
    int32_t mx = s.maus_x, my = s.maus_y;
    uint8_t maske = s.maus_knoepfe;
    if (bekannt && (auf_bild || zieht)) {
        // Undoes placement and scale: at a scale of 0.5, 100 points right of the picture's edge is
        // x = 200. The clamp is needed for drags outside and for the right edge itself, where a
        // width of 1920 would give 1920 instead of 1919.
        mx = int32_t(std::clamp<int64_t>(std::llround((io.MousePos.x - bild_lo.x) / skala), 0, int64_t(w) - 1));
        my = int32_t(std::clamp<int64_t>(std::llround((io.MousePos.y - bild_lo.y) / skala), 0, int64_t(h) - 1));
        // ImGui numbers the right button 1 and the middle one 2, while the mask wants the middle
        // as 2 and the right as 4. Left and right together make 1 + 4 = 5.
        maske = uint8_t((io.MouseDown[0] ? 1 : 0) | (io.MouseDown[2] ? 2 : 0) | (io.MouseDown[1] ? 4 : 0));
        if (mx != s.maus_x || my != s.maus_y || maske != s.maus_knoepfe) {
            // Key instructions go ahead of the mouse only when a button changes; mere movement
            // does without them.
            if (maske != s.maus_knoepfe)
                for (auto& a : vor_der_maus(s.tasten, getippt)) s.sende(std::move(a));
            s.maus_x = mx, s.maus_y = my, s.maus_knoepfe = maske;
            s.sende(guacamole::baue_anweisung({"mouse", std::to_string(mx), std::to_string(my), std::to_string(maske)}));
        }
    }
    if (auf_bild) {
        // The wheel counts only over the picture, even during a drag. One notch of 1.0 is passed
        // to rad as 40, together with the position and buttons just determined.
        if (std::vector<std::string> schritte = rad(io.MouseWheel * 40.0f, mx, my, maske); !schritte.empty()) {
            for (auto& a : vor_der_maus(s.tasten, getippt)) s.sende(std::move(a));
            for (auto& a : schritte) s.sende(std::move(a));
        }
        if (hat_cursor && s.cursor_textur) {
            // The local pointer is hidden because the desktop's own is painted instead, shifted so
            // that its hotspot lies under the mouse: a hotspot of (4, 4) at scale 0.5 moves it 2
            // points left and up.
            ImGui::SetMouseCursor(ImGuiMouseCursor_None);
            const ImVec2 lo(io.MousePos.x - float(hx) * skala, io.MousePos.y - float(hy) * skala);
            dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(s.cursor_textur->id)), lo,
                         ImVec2(lo.x + float(s.cursor_textur->breite) * skala, lo.y + float(s.cursor_textur->hoehe) * skala));
        }
    }

    const stil::Farben f = stil::farben();
    dl->AddRect(links_oben, rechts_unten, (fokus ? f.signal : f.rahmen).u32(), 0, 0, 1.0f);
    ImGui::EndChild();
}

}  // namespace rdp
