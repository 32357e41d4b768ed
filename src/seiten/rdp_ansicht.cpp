// The remote-desktop view: layer 0 and the cursor as textures, scaled into the area, the size
// negotiation, and pointer, wheel, keyboard and clipboard into the session.
#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "fernsteuerung/guacamole.h"
#include "fernsteuerung/textur.h"
#include "seiten/rdp.h"
#include "sprache.h"
#include "stil.h"

namespace rdp {

namespace {

// GLFW's key codes, which the GLFW backend uses as ImGui's key indices on both systems.
constexpr int TASTE_A = 65, TASTE_0 = 48, TASTE_F1 = 290;

bool gedrueckt(int t) { return t >= 0 && ImGui::IsKeyPressed(t, true); }
bool losgelassen(int t) { return t >= 0 && ImGui::IsKeyReleased(t); }
int index(ImGuiKey k) { return ImGui::GetKeyIndex(k); }

void utf8_dazu(std::string& s, uint32_t c) {
    if (c < 0x80) s += char(c);
    else if (c < 0x800) s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
    else if (c < 0x10000) s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
    else
        s += char(0xF0 | (c >> 18)), s += char(0x80 | ((c >> 12) & 0x3F)), s += char(0x80 | ((c >> 6) & 0x3F)),
            s += char(0x80 | (c & 0x3F));
}

// ImGui's keyboard state of this frame as the input rules' events.
Tastaturrahmen lies_tastatur(bool fokus) {
    ImGuiIO& io = ImGui::GetIO();
    Tastaturrahmen r;
    r.fokus = fokus;
    r.shift = io.KeyShift, r.strg = io.KeyCtrl, r.alt = io.KeyAlt;
    if (!fokus) return r;
    const bool kurz = io.KeyCtrl && !io.KeyAlt && !io.KeyShift;
    const bool kopieren = kurz && gedrueckt(TASTE_A + 'C' - 'A');
    const bool ausschneiden = kurz && gedrueckt(TASTE_A + 'X' - 'A');
    const bool einfuegen = kurz && gedrueckt(TASTE_A + 'V' - 'A');
    if (kopieren) r.ereignisse.push_back({Ereignis::Art::Kopieren});
    if (ausschneiden) r.ereignisse.push_back({Ereignis::Art::Ausschneiden});
    if (einfuegen) {
        const char* c = ImGui::GetClipboardText();
        r.ereignisse.push_back({Ereignis::Art::Einfuegen, c ? c : ""});
    }
    std::string text;
    for (ImWchar c : io.InputQueueCharacters) utf8_dazu(text, c);
    if (!text.empty()) r.ereignisse.push_back({Ereignis::Art::Text, text});
    struct Benannt {
        int index;
        Taste taste;
    };
    const Benannt benannte[] = {
        {index(ImGuiKey_DownArrow), Taste::Unten}, {index(ImGuiKey_LeftArrow), Taste::Links},
        {index(ImGuiKey_RightArrow), Taste::Rechts}, {index(ImGuiKey_UpArrow), Taste::Oben},
        {index(ImGuiKey_Escape), Taste::Escape}, {index(ImGuiKey_Tab), Taste::Tab},
        {index(ImGuiKey_Backspace), Taste::Ruecktaste}, {index(ImGuiKey_Enter), Taste::Enter},
        {index(ImGuiKey_KeyPadEnter), Taste::Enter}, {index(ImGuiKey_Insert), Taste::Einfg},
        {index(ImGuiKey_Delete), Taste::Entf}, {index(ImGuiKey_Home), Taste::Pos1}, {index(ImGuiKey_End), Taste::Ende},
        {index(ImGuiKey_PageUp), Taste::BildAuf}, {index(ImGuiKey_PageDown), Taste::BildAb},
    };
    auto taste = [&](int i, Taste t, std::string name = {}) {
        if (gedrueckt(i)) r.ereignisse.push_back({Ereignis::Art::Taste, {}, t, name, true});
        else if (losgelassen(i)) r.ereignisse.push_back({Ereignis::Art::Taste, {}, t, name, false});
    };
    for (const auto& b : benannte) taste(b.index, b.taste);
    for (int i = 0; i < 12; ++i) taste(TASTE_F1 + i, Taste(int(Taste::F1) + i));
    for (char b = 'A'; b <= 'Z'; ++b) {
        if ((kopieren && b == 'C') || (ausschneiden && b == 'X') || (einfuegen && b == 'V')) continue;
        if (gedrueckt(TASTE_A + (b - 'A'))) r.ereignisse.push_back({Ereignis::Art::Taste, {}, Taste::Andere, std::string(1, b)});
    }
    for (char z = '0'; z <= '9'; ++z)
        if (gedrueckt(TASTE_0 + (z - '0'))) r.ereignisse.push_back({Ereignis::Art::Taste, {}, Taste::Andere, std::string(1, z)});
    return r;
}

}  // namespace

void zeige(RdpSitzung& s, float abstand) {
    const ImVec2 verfuegbar = ImGui::GetContentRegionAvail();
    const float w_flaeche = verfuegbar.x, h_flaeche = std::max(verfuegbar.y - abstand, 200.0f);
    if (s.fokus_anfordern && s.textur) ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("rdp_ansicht", ImVec2(w_flaeche, h_flaeche), false,
                      ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    const ImVec2 links_oben = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("flaeche", ImVec2(w_flaeche, h_flaeche));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 rechts_unten(links_oben.x + w_flaeche, links_oben.y + h_flaeche);
    dl->AddRectFilled(links_oben, rechts_unten, IM_COL32(0, 0, 0, 255));

    uint64_t w = 0, h = 0;
    bool hat_cursor = false;
    int32_t hx = 0, hy = 0;
    {
        std::lock_guard l(s.anzeige->sperre);
        Anzeige& a = s.anzeige->a;
        auto e = a.ebenen.find(0);
        if (a.geaendert) {
            if (e != a.ebenen.end() && e->second.breite > 0 && e->second.hoehe > 0) {
                const Ebene& eb = e->second;
                if (!s.textur || s.textur->breite != eb.breite || s.textur->hoehe != eb.hoehe) {
                    s.textur = textur::neu(eb.rgba.data(), eb.breite, eb.hoehe, true);
                } else if (a.schmutzig) {
                    // Only the changed part of layer 0 is uploaded.
                    const Rechteck& r = *a.schmutzig;
                    textur::ersetze(*s.textur, eb.rgba.data(), uint64_t(r.x), uint64_t(r.y), uint64_t(r.breite),
                                    uint64_t(r.hoehe));
                }
            }
            a.geaendert = false;
            a.schmutzig.reset();
        }
        if (a.cursor && a.cursor_breite > 0 && a.cursor_hoehe > 0 && (!s.cursor_textur || s.cursor_stand != a.cursor_version)) {
            s.cursor_textur = textur::neu(a.cursor->data(), a.cursor_breite, a.cursor_hoehe, false);
            s.cursor_stand = a.cursor_version;
        }
        if (e != a.ebenen.end()) w = e->second.breite, h = e->second.hoehe;
        if (a.cursor) hat_cursor = true, hx = a.hotspot_x, hy = a.hotspot_y;
    }

    if (!s.textur || w == 0 || h == 0) {
        const stil::Stiltext t{sprache::uebersetze("Warte auf den Desktop …"), stil::Familie::Proportional, 14,
                               stil::farben().text_zweit};
        const ImVec2 g = stil::textgroesse(t);
        ImGui::SetCursorScreenPos(ImVec2(links_oben.x + (w_flaeche - g.x) / 2, links_oben.y + (h_flaeche - g.y) / 2));
        stil::zeige(t);
        ImGui::EndChild();
        return;
    }

    // Placement: never enlarged, centred horizontally, at the top.
    const float skala = std::min({w_flaeche / float(w), h_flaeche / float(h), 1.0f});
    const float bw = float(w) * skala, bh = float(h) * skala;
    const ImVec2 bild_lo(links_oben.x + (w_flaeche - bw) / 2, links_oben.y);
    const ImVec2 bild_ru(bild_lo.x + bw, bild_lo.y + bh);
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(s.textur->id)), bild_lo, bild_ru);

    // Size negotiation: a new size goes out once the area kept it for more than 400 ms.
    auto gewuenscht = wunschgroesse(w_flaeche, h_flaeche);
    const auto jetzt = std::chrono::steady_clock::now();
    if (std::abs(int64_t(gewuenscht.first) - int64_t(s.breite)) >= 25 ||
        std::abs(int64_t(gewuenscht.second) - int64_t(s.hoehe)) >= 25) {
        if (s.groesse_wunsch && s.groesse_wunsch->breite == gewuenscht.first && s.groesse_wunsch->hoehe == gewuenscht.second) {
            if (jetzt - s.groesse_wunsch->seit > std::chrono::milliseconds(400)) {
                s.sende(guacamole::baue_anweisung({"size", std::to_string(gewuenscht.first), std::to_string(gewuenscht.second)}));
                s.breite = gewuenscht.first, s.hoehe = gewuenscht.second;
                s.groesse_wunsch.reset();
            } else {
                s.ctx.neu_zeichnen_nach(0.45);
            }
        } else {
            s.groesse_wunsch = GroessenWunsch{jetzt, gewuenscht.first, gewuenscht.second};
            s.ctx.neu_zeichnen_nach(0.45);
        }
    } else {
        s.groesse_wunsch.reset();
    }

    // Focus.
    if (s.fokus_anfordern) s.fokus_anfordern = false;
    if (ImGui::IsItemActivated()) ImGui::SetWindowFocus();
    const bool fokus = ImGui::IsWindowFocused();

    // Pointer.
    ImGuiIO& io = ImGui::GetIO();
    const bool bekannt = ImGui::IsMousePosValid();
    const bool auf_bild = bekannt && io.MousePos.x >= bild_lo.x && io.MousePos.x <= bild_ru.x && io.MousePos.y >= bild_lo.y &&
                          io.MousePos.y <= bild_ru.y && ImGui::IsWindowHovered();
    const bool zieht = ImGui::IsItemActive();
    int32_t mx = s.maus_x, my = s.maus_y;
    uint8_t maske = s.maus_knoepfe;
    if (bekannt && (auf_bild || zieht)) {
        mx = int32_t(std::clamp<int64_t>(std::llround((io.MousePos.x - bild_lo.x) / skala), 0, int64_t(w) - 1));
        my = int32_t(std::clamp<int64_t>(std::llround((io.MousePos.y - bild_lo.y) / skala), 0, int64_t(h) - 1));
        maske = uint8_t((io.MouseDown[0] ? 1 : 0) | (io.MouseDown[2] ? 2 : 0) | (io.MouseDown[1] ? 4 : 0));
        if (mx != s.maus_x || my != s.maus_y || maske != s.maus_knoepfe) {
            s.maus_x = mx, s.maus_y = my, s.maus_knoepfe = maske;
            s.sende(guacamole::baue_anweisung({"mouse", std::to_string(mx), std::to_string(my), std::to_string(maske)}));
        }
    }
    if (auf_bild) {
        for (auto& a : rad(io.MouseWheel * 40.0f, mx, my, maske)) s.sende(std::move(a));
        if (hat_cursor && s.cursor_textur) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_None);
            const ImVec2 lo(io.MousePos.x - float(hx) * skala, io.MousePos.y - float(hy) * skala);
            dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(s.cursor_textur->id)), lo,
                         ImVec2(lo.x + float(s.cursor_textur->breite) * skala, lo.y + float(s.cursor_textur->hoehe) * skala));
        }
    }

    // Keyboard.
    for (auto& a : tastatur(s.tasten, lies_tastatur(fokus), s.strom_zaehler)) s.sende(std::move(a));

    const stil::Farben f = stil::farben();
    dl->AddRect(links_oben, rechts_unten, (fokus ? f.signal : f.rahmen).u32(), 0, 0, 1.0f);
    ImGui::EndChild();
}

}  // namespace rdp
