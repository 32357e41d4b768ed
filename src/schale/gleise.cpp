/*
 * Draws the page tabs with the settings gear beside them, and the heading of the open page. The
 * visible pages become a list of Reiter, which reihenbild translates, measures and keeps until
 * tabs, language or fonts change. zeige needs the row's width first, to know whether the bar must
 * be taller by a scroll bar, and zeige_seitenleiste then draws from the same measurements. A click
 * changes no page here: it is written into `navigation` for the caller. The kept measurements are
 * a static without a lock, so the calls belong on one thread.
 */
#include "schale/gleise.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <optional>

#include <imgui.h>

#include "bausteine.h"
#include "schale/leiste.h"
#include "seite.h"
#include "sprache.h"
#include "stil.h"

namespace gleise {

// The order of the pages is kept. Settings are left out because the gear leads there, so they take
// up no tab number.
std::vector<uint64_t> reiterseiten(std::span<const uint64_t> sichtbare) {
    std::vector<uint64_t> aus;
    for (uint64_t s : sichtbare)
        if (s != Seite::EINSTELLUNGEN) aus.push_back(s);
    return aus;
}

// Numbers follow the position after that filtering: if settings stand second of three visible
// pages, the tabs are still 1 and 2. In the narrow form just the current tab has a label, and the
// others show their number. The inbox alone carries a count.
std::vector<Reiter> reiter(std::span<const uint64_t> sichtbare, uint64_t seite, uint64_t neu_im_eingang, bool breit) {
    std::vector<Reiter> aus;
    uint64_t nummer = 0;
    for (uint64_t s : reiterseiten(sichtbare)) {
        Reiter r;
        r.seite = s;
        r.nummer = ++nummer;
        r.aktuell = s == seite;
        r.anzahl = s == Seite::EINGANG ? neu_im_eingang : 0;
        if (r.aktuell || breit) r.label = Seite::kurztitel(s);
        aus.push_back(r);
    }
    return aus;
}

// The tenth tab is reached with the digit 0: 3 gives " (Strg+3)", 10 gives " (Strg+0)", while 0
// and 11 give an empty text because no single digit is left for them.
std::string kuerzel_hinweis(uint64_t nummer) {
    if (nummer == 0 || nummer > 10) return {};
    return " (Strg+" + std::to_string(nummer % 10) + ")";
}

// Counts in the unfiltered list, settings included, unlike the numbers in reiter. In {2, 7, 9}
// page 7 gives 2. A page that is not in the list, such as 5, gives its own value back.
uint64_t kopf_position(uint64_t seite, std::span<const uint64_t> sichtbare) {
    auto it = std::find(sichtbare.begin(), sichtbare.end(), seite);
    if (it == sichtbare.end()) return seite;
    return static_cast<uint64_t>(it - sichtbare.begin()) + 1;
}

namespace {

constexpr float REITER_HOEHE = 34;
constexpr float ZAHNRAD_BREITE = 40;

// An empty text counts as no size at all; measuring it would still give the height of a line.
ImVec2 textmass(stil::Familie familie, float groesse, const std::string& text) {
    if (text.empty()) return ImVec2(0, 0);
    return stil::schrift(familie, groesse)->CalcTextSizeA(groesse, FLT_MAX, 0.0f, text.c_str());
}

// The sizes hold for the fonts used in miss. Drawing with another family or size would shift the
// text and break the width.
struct Reitertexte {
    std::string nummer;
    std::string label;
    ImVec2 nummer_mass;
    ImVec2 label_mass;
    float breite = 0;
};

// Adds up what zeichne_reiter places: 10 before the number, 8 between number and label, 12 after
// it and 26 for a badge. A number 9 wide with a label of 50 gives 89, or 115 with a badge; without
// a label, 39 remain.
Reitertexte miss(uint64_t nummer, std::string_view label, bool aktuell, uint64_t anzahl) {
    Reitertexte t;
    t.nummer = std::to_string(nummer);
    if (!label.empty()) t.label = sprache::uebersetze(label);
    t.nummer_mass = textmass(stil::Familie::Punkt, 15, t.nummer);
    // The current tab's label is bold and thus measured in the bold font, so a change of page
    // changes widths as well.
    t.label_mass = textmass(aktuell ? stil::Familie::Fett : stil::Familie::Proportional, 13, t.label);
    t.breite = t.nummer_mass.x + 10 + 8 + t.label_mass.x + 12 + (anzahl > 0 ? 26 : 0);
    return t;
}

// Paints straight into the window's draw list: `pos` is the upper left corner, and the layout
// cursor does not move.
void text_bei(stil::Familie familie, float groesse, ImVec2 pos, ImU32 farbe, const std::string& text) {
    ImGui::GetWindowDrawList()->AddText(stil::schrift(familie, groesse), groesse, pos, farbe, text.c_str());
}

}

namespace {

// Takes its id from the caller, because the button's name is the same for each tab; both callers
// push the tab's number first.
void zeichne_reiter(const Reitertexte& t, bool aktuell, uint64_t anzahl, bool& geklickt) {
    const stil::Farben f = stil::farben();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    geklickt = ImGui::InvisibleButton("##reiter", ImVec2(t.breite, REITER_HOEHE));
    // Has to come right after the button, as it asks about the last item.
    const bool ueber = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + t.breite, p.y + REITER_HOEHE);
    if (aktuell) dl->AddRectFilled(p, q, f.signal.u32(), 3.0f);
    else if (ueber) dl->AddRectFilled(p, q, f.erhoben.u32(), 3.0f);
    const float mitte = p.y + REITER_HOEHE * 0.5f;
    text_bei(stil::Familie::Punkt, 15, ImVec2(p.x + 10, mitte - t.nummer_mass.y * 0.5f),
             (aktuell ? f.auf_signal : f.warnung).u32(), t.nummer);
    if (!t.label.empty())
        text_bei(aktuell ? stil::Familie::Fett : stil::Familie::Proportional, 13,
                 ImVec2(p.x + 10 + t.nummer_mass.x + 8, mitte - t.label_mass.y * 0.5f),
                 (aktuell ? f.auf_signal : f.text_zweit).u32(), t.label);
    // The badge sits in the 26 that miss added: in a tab 115 wide its centre is at 99 and it
    // covers 90 to 108, clear of a label that ends at 77. On the current tab its two colours are
    // swapped, since the tab itself is filled with the signal colour.
    if (anzahl > 0) {
        const ImVec2 c(q.x - 16, mitte);
        dl->AddCircleFilled(c, 9.0f, (aktuell ? f.auf_signal : f.signal).u32(), 24);
        // A count above the limit shows the limit itself, without a plus sign, so the text still
        // fits the circle.
        const std::string zahl = std::to_string(std::min(anzahl, ABZEICHEN_HOECHSTENS));
        const ImVec2 m = textmass(stil::Familie::Mono, 11, zahl);
        text_bei(stil::Familie::Mono, 11, ImVec2(c.x - m.x * 0.5f, c.y - m.y * 0.5f),
                 (aktuell ? f.signal : f.auf_signal).u32(), zahl);
    }
}

}

// A single entry outside the kept row, so it is measured in every call. Two entries with the same
// number in one window would share an id.
bool nav_eintrag(uint64_t nummer, std::string_view label, bool aktuell, uint64_t anzahl) {
    bool geklickt = false;
    ImGui::PushID(static_cast<int>(nummer));
    zeichne_reiter(miss(nummer, label, aktuell, anzahl), aktuell, anzahl, geklickt);
    ImGui::PopID();
    return geklickt;
}

// The icon is painted from lines and circles and needs no glyph in a font. Its width is fixed,
// which lets the row subtract it before anything is drawn.
bool zahnrad(bool gewaehlt) {
    const stil::Farben f = stil::farben();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool geklickt = ImGui::InvisibleButton("##zahnrad", ImVec2(ZAHNRAD_BREITE, REITER_HOEHE));
    const bool ueber = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + ZAHNRAD_BREITE, p.y + REITER_HOEHE);
    stil::Farbe icon = f.text_zweit;
    if (gewaehlt) {
        dl->AddRectFilled(p, q, f.signal.u32(), 3.0f);
        icon = f.auf_signal;
    } else if (ueber) {
        dl->AddRectFilled(p, q, f.erhoben.u32(), 3.0f);
    }
    const ImVec2 c((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f);
    dl->AddCircle(c, 5.5f, icon.u32(), 24, 1.8f);
    dl->AddCircleFilled(c, 1.8f, icon.u32(), 12);
    for (int i = 0; i < 8; ++i) {
        // Eight teeth, 45 degrees apart, each from 6.5 to 9.5 off the centre. For i = 2 the angle
        // is a quarter turn and the tooth points straight down, because y grows downwards on
        // screen.
        const float w = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> * 0.125f;
        const ImVec2 r(std::cos(w), std::sin(w));
        dl->AddLine(ImVec2(c.x + 6.5f * r.x, c.y + 6.5f * r.y), ImVec2(c.x + 9.5f * r.x, c.y + 9.5f * r.y), icon.u32(),
                    2.6f);
    }
    return geklickt;
}

namespace {

// The tabs translated and measured, made again only when the tabs, the language or the fonts
// change: the row is laid out in every frame.
struct Reihenbild {
    // The tabs as they were when measured: both the key for the comparison and the source for
    // drawing. `texte` has one entry per tab at the same index.
    std::vector<Reiter> reihe;
    Sprache sprache = Sprache::De;
    uint64_t schriften = 0;
    std::vector<Reitertexte> texte;
    float textbreite = 0;  // of the tabs, without the spacing between them

    // Tab row width in points, spacing included.
    float breite() const {
        // Guards the unsigned size() - 1 below, which would wrap around for a row without tabs.
        if (reihe.empty()) return 0;
        return textbreite + ImGui::GetStyle().ItemSpacing.x * static_cast<float>(reihe.size() - 1);
    }
};

// The list is built anew at each call and compared as a whole, so a new count, label or current
// tab triggers measuring. The reference holds until a call with other tabs; zeige and
// zeige_seitenleiste pass the same ones in a frame.
const Reihenbild& reihenbild(std::vector<Reiter> reihe) {
    static std::optional<Reihenbild> bild;
    const Sprache s = sprache::aktuell();
    const uint64_t schriften = stil::schriften_stand();
    if (bild && bild->reihe == reihe && bild->sprache == s && bild->schriften == schriften) return *bild;
    bild.emplace(Reihenbild{std::move(reihe), s, schriften, {}, 0});
    // Runs over the stored tabs, since the parameter was moved from in the line above.
    for (const Reiter& r : bild->reihe) {
        bild->texte.push_back(miss(r.nummer, r.label, r.aktuell, r.anzahl));
        bild->textbreite += bild->texte.back().breite;
    }
    return *bild;
}

// `navigation` is left alone without a click, so a wish set elsewhere earlier in the frame
// survives.
void zeige_reiter(std::optional<Navigation>& navigation, const Reihenbild& bild) {
    for (size_t i = 0; i < bild.reihe.size(); ++i) {
        const Reiter& r = bild.reihe[i];
        if (i > 0) ImGui::SameLine();
        bool geklickt = false;
        ImGui::PushID(static_cast<int>(r.nummer));
        zeichne_reiter(bild.texte[i], r.aktuell, r.anzahl, geklickt);
        ImGui::PopID();
        if (geklickt) navigation = Navigation::zu_seite(r.seite);
        // Asked per tab before the text is put together, so the translation is done for the
        // hovered tab alone. Tabs after the tenth show their title without a shortcut.
        if (ImGui::IsItemHovered()) {
            const std::string hinweis = kuerzel_hinweis(r.nummer);
            std::string text = sprache::uebersetze(Seite::titel(r.seite));
            if (!hinweis.empty()) text += sprache::uebersetze(hinweis);
            bausteine::tooltip_roh(text);
        }
    }
}

void zeige_zahnrad(std::optional<Navigation>& navigation, uint64_t seite) {
    if (zahnrad(seite == Seite::EINSTELLUNGEN)) navigation = Navigation::zu_seite(Seite::EINSTELLUNGEN);
    bausteine::tooltip_roh(sprache::uebersetze("Einstellungen") + sprache::uebersetze(" (Strg+,)"));
}

}

void zeige_seitenleiste(std::optional<Navigation>& navigation, uint64_t seite, std::span<const uint64_t> sichtbare,
                        uint64_t neu_im_eingang, bool breit) {
    const Reihenbild& bild = reihenbild(reiter(sichtbare, seite, neu_im_eingang, breit));
    const ImGuiStyle& st = ImGui::GetStyle();
    // Kept at 1 or more because the toolkit reads a child width of zero or below as "the remaining
    // space", which would push the gear out of a very narrow window. With 600 available and a
    // spacing of 8, the row gets 552.
    const float platz = std::max(ImGui::GetContentRegionAvail().x - ZAHNRAD_BREITE - st.ItemSpacing.x, 1.0f);
    const bool laeuft_ueber = bild.breite() > platz;
    const float hoehe = REITER_HOEHE + (laeuft_ueber ? st.ScrollbarSize : 0.0f);
    const float oben = ImGui::GetCursorPosY();
    // Clear background and no padding: the row shows the bar behind it, and its whole height is
    // left for the tabs.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // The toolkit keeps the row's scroll offset under this id.
    ImGui::BeginChild("gleise", ImVec2(platz, hoehe), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNav);
    zeige_reiter(navigation, bild);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::SameLine();
    // Puts the gear level with the tabs even when a scroll bar makes the child beside it taller.
    ImGui::SetCursorPosY(oben);
    zeige_zahnrad(navigation, seite);
}

float zeige(float oben, std::optional<Navigation>& navigation, uint64_t seite, std::span<const uint64_t> sichtbare,
            uint64_t neu_im_eingang, bool breit) {
    // The height follows the row: measured in a first pass with the same fonts.
    const float breite = reihenbild(reiter(sichtbare, seite, neu_im_eingang, breit)).breite();
    const ImGuiStyle& st = ImGui::GetStyle();
    // The 12 and the 4 below are the padding handed to leiste::beginne and must stay equal to it.
    // At a viewport width of 1000 and a spacing of 8, 928 remain for the tabs: a row of 928 gives
    // a height of 42, and a wider one adds the scroll bar.
    const float platz = ImGui::GetMainViewport()->Size.x - 2 * 12 - ZAHNRAD_BREITE - st.ItemSpacing.x;
    const float hoehe = REITER_HOEHE + 2 * 4 + (breite > platz ? st.ScrollbarSize : 0.0f);
    if (leiste::beginne("gleise", oben, hoehe, ImVec2(12, 4)))
        zeige_seitenleiste(navigation, seite, sichtbare, neu_im_eingang, breit);
    leiste::ende();
    // Returned even when the window was not drawn, so the caller can place what comes below the
    // bar.
    return hoehe;
}

// The title stands on the left and the page's position in a frame at the right edge. With a
// project open the title is "Projekt", while the number stays that of the page.
void zeige_seitenkopf(uint64_t seite, const std::optional<std::string>& offenes_projekt,
                      std::span<const uint64_t> sichtbare) {
    const stil::Farben f = stil::farben();
    const std::string titel =
        sprache::uebersetze(offenes_projekt ? std::string_view("Projekt") : Seite::titel(seite));
    const float zeile = ImGui::GetCursorPosY();
    stil::zeige(stil::Stiltext{titel, stil::Familie::Anzeige, 22, std::nullopt});
    // This already includes the spacing below the title, which is why `titelhoehe` takes it off
    // again.
    const float ende_zeile = ImGui::GetCursorPosY();

    const stil::Stiltext nummer = stil::punktschrift(std::to_string(kopf_position(seite, sichtbare)), 22);
    const ImVec2 mass = stil::textgroesse(nummer);
    const ImVec2 rand(10, 2);
    const float breite = mass.x + 2 * rand.x;
    const float hoehe = mass.y + 2 * rand.y;
    const float titelhoehe = ende_zeile - zeile - ImGui::GetStyle().ItemSpacing.y;
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - breite);
    // Centres the box on the title: 26 against 20 moves it down by 3. A box taller than the title
    // starts at the same top and not above it.
    ImGui::SetCursorPosY(zeile + std::max(0.0f, (titelhoehe - hoehe) * 0.5f));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRect(p, ImVec2(p.x + breite, p.y + hoehe), f.rahmen_stark.u32(), 0.0f, 0, 1.0f);
    // The frame was painted without moving the cursor, so the number is placed inside it by hand.
    ImGui::SetCursorScreenPos(ImVec2(p.x + rand.x, p.y + rand.y));
    stil::zeige(nummer);
    // Continues below whichever reaches lower. With a title of 26, a box of 34 and a spacing of 4,
    // that is 38 below the start and not 30, so the content does not run into the box.
    ImGui::SetCursorPosY(std::max(ende_zeile, zeile + hoehe + ImGui::GetStyle().ItemSpacing.y));
}

}
