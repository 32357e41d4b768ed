/*
 * Draws the title bar with ImGui and reports the clicks as a Titelwunsch, carrying out none of
 * them. zeige opens the bar window and zeige_titelleiste fills it: the brand and search field from
 * the left, then the window buttons, the new-project button and the clock from the right edge
 * inwards, and last the strip under them all. The one value kept between frames is the measured
 * width of the new-project button, which the next frame needs before it can place that button.
 */
#include "schale/titelleiste.h"

#include <cfloat>
#include <ctime>

#include <imgui.h>
#include <imgui_internal.h>

#include "format.h"
#include "bausteine.h"
#include "schale/leiste.h"
#include "sprache.h"
#include "stil.h"

namespace titelleiste {

std::string uhrzeit_jetzt() {
    const std::tm lokal = format::ortszeit(std::time(nullptr));
    // Five characters and the terminator fit; strftime would leave the buffer unspecified if they
    // did not.
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &lokal);
    return text;
}

namespace {

constexpr float HOEHE = rahmen::STREIFEN_HOEHE;
constexpr stil::Farbe SCHLIESSEN_ROT = stil::rgb(0xC42B1C);

ImVec2 textmass(ImFont* schrift, float groesse, const char* text) {
    // FLT_MAX and a wrap width of 0 measure the text as one unbroken line, at the given size
    // rather than that of the current font.
    return schrift->CalcTextSizeA(groesse, FLT_MAX, 0.0f, text);
}

const char* hover_text(rahmen::Fensterknopf art) {
    switch (art) {
    case rahmen::Fensterknopf::Schliessen: return "Schließen";
    case rahmen::Fensterknopf::Maximieren: return "Maximieren";
    case rahmen::Fensterknopf::Wiederherstellen: return "Wiederherstellen";
    case rahmen::Fensterknopf::Minimieren: return "Minimieren";
    }
    return "";
}

// Logo and product name from `x` on, centred on `mitte`; gives the x after them.
float zeige_marke(float x, float mitte, const stil::Farben& f) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* anzeige = stil::schrift(stil::Familie::Anzeige, 13);
    const ImVec2 a(x, mitte - 11), b(x + 22, mitte + 11);
    dl->AddRectFilled(a, b, f.signal.u32(), 3.0f);
    // The first letter of the name's second word.
    const char* buchstabe = "Q";
    const ImVec2 m = textmass(anzeige, 13, buchstabe);
    // The square is 22 wide, so its middle is x + 11; half the measured letter is taken off in
    // both directions to centre it.
    dl->AddText(anzeige, 13, ImVec2(x + 11 - m.x * 0.5f, mitte - m.y * 0.5f), f.auf_signal.u32(), buchstabe);
    x += 22 + 2;
    const char* name = "Morva Quellwerk";
    const ImVec2 n = textmass(anzeige, 13, name);
    dl->AddText(anzeige, 13, ImVec2(x, mitte - n.y * 0.5f), f.text.u32(), name);
    return x + n.x;
}

bool zeige_suchfeld(float x, float mitte, const stil::Farben& f) {
    ImGui::SetCursorScreenPos(ImVec2(x, mitte - 13));
    // ImGui does not show what follows "##" but hashes the whole label into the id. The suffix is
    // added after translating, so the lookup gets the plain text; the id still changes with the
    // language.
    const std::string text = sprache::uebersetze("Suchen oder Befehl …    Strg K") + "##titelsuche";
    ImGui::PushFont(stil::schrift(stil::Familie::Proportional, stil::GROESSE_KLEIN));
    ImGui::PushStyleColor(ImGuiCol_Text, f.text_leise.vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
    const bool geklickt = ImGui::Button(text.c_str(), ImVec2(260, 26));
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    return geklickt;
}

// The primary button is right-aligned by the width it had in the frame before.
float neues_projekt_breite = 130;

}

bool fensterknopf(rahmen::Fensterknopf art, float hoehe) {
    const stil::Farben f = stil::farben();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // The buttons share one label, so the kind is what keeps their ids apart. Maximise and restore
    // are different kinds, so the id changes when the window switches between them.
    ImGui::PushID(static_cast<int>(art));
    bool geklickt = ImGui::InvisibleButton("##fensterknopf", ImVec2(rahmen::KNOPF_BREITE, hoehe));
    ImGui::PopID();
    bool ueber = ImGui::IsItemHovered();
    const ImVec2 q(p.x + rahmen::KNOPF_BREITE, p.y + hoehe);
    // The window buttons stand for the system's frame, which no dialog inside the window blocks:
    // under a modal dialog, which takes every other window's input, they read the pointer themselves.
    if (ImGui::GetTopMostPopupModal()) {
        const ImGuiIO& io = ImGui::GetIO();
        // The false turns off clipping to the current window's clip rectangle, so the button's
        // full area counts.
        ueber = ImGui::IsMouseHoveringRect(p, q, false);
        // A click needs the release over the button and the press inside the same rectangle. A
        // press that began in the dialog and is let go here therefore does nothing.
        geklickt = ueber && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && ImRect(p, q).Contains(io.MouseClickedPos[0]);
    }
    const bool schliessen = art == rahmen::Fensterknopf::Schliessen;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (ueber) dl->AddRectFilled(p, q, (schliessen ? SCHLIESSEN_ROT : f.erhoben).u32(), 0.0f);
    const ImU32 farbe = !ueber ? f.text_zweit.u32() : schliessen ? IM_COL32_WHITE : f.text.u32();
    const ImVec2 c((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f);
    auto linie = [&](float x1, float y1, float x2, float y2) {
        dl->AddLine(ImVec2(c.x + x1, c.y + y1), ImVec2(c.x + x2, c.y + y2), farbe, 1.2f);
    };
    // ImGui strokes a rectangle on its edge; half the stroke inwards keeps it inside.
    auto kasten = [&](float x1, float y1, float x2, float y2) {
        dl->AddRect(ImVec2(c.x + x1 + 0.6f, c.y + y1 + 0.6f), ImVec2(c.x + x2 - 0.6f, c.y + y2 - 0.6f), farbe, 0.0f, 0,
                    1.2f);
    };
    switch (art) {
    case rahmen::Fensterknopf::Minimieren: linie(-5, 0.5f, 5, 0.5f); break;
    case rahmen::Fensterknopf::Maximieren: kasten(-5, -5, 5, 5); break;
    case rahmen::Fensterknopf::Wiederherstellen:
        // The box is the front window, 8 by 8 and shifted to the lower left; the two lines are the
        // top and right edges of the one behind it.
        kasten(-5, -2, 3, 6);
        linie(-2, -5, 5, -5);
        linie(5, -5, 5, 2);
        break;
    case rahmen::Fensterknopf::Schliessen:
        linie(-5, -5, 5, 5);
        linie(-5, 5, 5, -5);
        break;
    }
    bausteine::tooltip(hover_text(art));
    return geklickt;
}

Titelwunsch zeige_titelleiste(const Titeldaten& d) {
    Titelwunsch w;
    const stil::Farben f = stil::farben();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float breite = ImGui::GetContentRegionAvail().x;
    const float mitte = start.y + HOEHE * 0.5f;

    // Left group.
    const float x = zeige_marke(start.x + 12, mitte, f);
    if (d.angemeldet && zeige_suchfeld(x + 14, mitte, f)) w.palette_oeffnen = true;

    // Right group, placed from the right edge inwards: close, maximise or restore, minimise.
    float r = start.x + breite;
    if (d.rahmenlos) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        const rahmen::Fensterknopf knoepfe[] = {
            rahmen::Fensterknopf::Schliessen,
            d.maximiert ? rahmen::Fensterknopf::Wiederherstellen : rahmen::Fensterknopf::Maximieren,
            rahmen::Fensterknopf::Minimieren,
        };
        for (rahmen::Fensterknopf k : knoepfe) {
            // r is the left edge of what was placed last. With the right edge at 1000 the buttons
            // start at 954, 908 and 862, the same order and width rahmen::treffe counts from the
            // right.
            r -= rahmen::KNOPF_BREITE;
            ImGui::SetCursorScreenPos(ImVec2(r, start.y));
            if (!fensterknopf(k, HOEHE)) continue;
            // Maximise and restore both end in the last branch, since the wish is only to switch
            // over.
            if (k == rahmen::Fensterknopf::Schliessen) w.schliessen = true;
            else if (k == rahmen::Fensterknopf::Minimieren) w.minimieren = true;
            else w.maximieren_umschalten = true;
        }
        ImGui::PopStyleVar();
    }
    if (d.angemeldet) {
        r -= 14 + neues_projekt_breite;
        ImGui::SetCursorScreenPos(ImVec2(r, mitte - ImGui::GetFrameHeight() * 0.5f));
        const bausteine::Antwort a = bausteine::hauptknopf("+ Neues Projekt");
        if (a.geklickt) w.neues_projekt = true;
        // The first frame places the button by the preset 130. If the label changes its width, the
        // button sits off by the difference for one frame; an empty rectangle leaves the last good
        // width in place.
        if (a.max.x > a.min.x) neues_projekt_breite = a.max.x - a.min.x;
        const stil::Stiltext uhr = stil::punktschrift(uhrzeit_jetzt(), 22);
        const ImVec2 m = stil::textgroesse(uhr);
        r -= 12 + m.x;
        ImGui::SetCursorScreenPos(ImVec2(r, mitte - m.y * 0.5f));
        stil::zeige(uhr);
    }

    // The free strip comes last, so every widget above takes its own clicks first.
    ImGui::SetCursorScreenPos(start);
    // The strip spans the whole bar, widgets included. ImGui lets the first item that claims the
    // pointer keep the hover, so submitted earlier the strip would take it from the buttons, and
    // titel_frei would be true over them.
    ImGui::InvisibleButton("##titelstreifen", ImVec2(breite, HOEHE));
    w.titel_frei = ImGui::IsItemHovered();
    return w;
}

Titelwunsch zeige(const Titeldaten& d) {
    Titelwunsch w;
    // leiste::ende runs whatever beginne returned; when the content is skipped, the wish keeps its
    // defaults and asks for nothing.
    if (leiste::beginne("titel", 0, HOEHE, ImVec2(0, 0))) w = zeige_titelleiste(d);
    leiste::ende();
    return w;
}

}
