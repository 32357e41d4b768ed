/*
 * Draws texts, links, rows and columns partly through ImGui's window internals. Placement works
 * across two frames: gemessen draws a group and stores its width in the window's storage, and in
 * the next frame Fluss and rechtsbuendig read that width to decide where the group goes. A changed
 * width or a request for the keyboard raises one shared flag, which nimm_folgebild hands out and
 * clears. Both column layouts go through in_spalten, which narrows the window's work area for each
 * cell and puts it back afterwards.
 */
#include "seiten/zeichnen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "bausteine.h"

namespace seiten::zeichnen {

namespace {

ImVec2 miss(ImFont* f, std::string_view t) {
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0, t.data(), t.data() + t.size());
}

// A measured width that changed moves items in the next frame, and a focus asked for arrives
// in it: that frame is due at once.
bool FOLGEBILD = false;

// An id that was never measured gives 0, so a group's first frame is laid out as if it took no
// room.
float gemerkte_breite(ImGuiID id) { return ImGui::GetStateStorage()->GetFloat(id, 0.0f); }
void merke_breite(ImGuiID id, float b) {
    ImGuiStorage* s = ImGui::GetStateStorage();
    if (std::abs(s->GetFloat(id, 0.0f) - b) > 0.5f) FOLGEBILD = true;
    s->SetFloat(id, b);
}

// The hash takes in the current id stack, so the same text used in two scopes keeps two separate
// widths.
ImGuiID id_von(std::string_view t) { return ImGui::GetID(t.data(), t.data() + t.size()); }

// Draws `inhalt` as one group and keeps its width for the layout of the next frame.
void gemessen(ImGuiID schluessel, const std::function<void()>& inhalt) {
    ImGui::PushID(schluessel);
    ImGui::BeginGroup();
    // A measured group keeps its texts on one line: wrapped at the column's edge it would be
    // measured narrow and keep that width.
    ImGui::PushTextWrapPos(-1.0f);
    inhalt();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImGui::PopID();
    // After EndGroup the group itself is the last item, so this is the width of the whole content.
    merke_breite(schluessel, ImGui::GetItemRectSize().x);
}

}

void einzeilig(std::string_view text, stil::Familie familie, float groesse, stil::Farbe farbe, float breite) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    ImFont* f = stil::schrift(familie, groesse);
    if (breite < 0) breite = ImGui::GetContentRegionAvail().x;
    breite = std::max(breite, 1.0f);
    ImVec2 gross = miss(f, text);
    ImVec2 pos = w->DC.CursorPos;
    // The box is as wide as the text needs, at most `breite`: a text of 120 in a width of 200
    // takes 120, one of 300 takes 200.
    ImRect bb(pos, ImVec2(pos.x + std::min(gross.x, breite), pos.y + f->FontSize));
    // The size is reported before the clipping test, so a text scrolled out of sight still takes
    // up its line.
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, 0)) return;
    ImGui::PushFont(f);
    ImGui::PushStyleColor(ImGuiCol_Text, farbe.vec4());
    float rand = gross.x <= breite ? pos.x + breite + 2 : pos.x + breite;
    ImGui::RenderTextEllipsis(w->DrawList, bb.Min, ImVec2(rand, bb.Max.y), rand, rand, text.data(), text.data() + text.size(), &gross);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    if (gross.x > breite && ImGui::IsItemHovered()) bausteine::tooltip_roh(text);
}

void umbrochen(std::string_view text, stil::Farbe farbe, stil::Familie familie, float groesse) {
    ImGui::PushFont(stil::schrift(familie, groesse));
    ImGui::PushStyleColor(ImGuiCol_Text, farbe.vec4());
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

bool link(std::string_view text, stil::Familie familie, float groesse, float hoechstens) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return false;
    ImFont* f = stil::schrift(familie, groesse);
    // The text is also the ImGui id: two links with the same text in one window need different ids
    // pushed around them.
    ImGuiID id = w->GetID(text.data(), text.data() + text.size());
    ImVec2 gross = miss(f, text);
    float breite = hoechstens < 0 ? gross.x : std::min(gross.x, std::max(1.0f, hoechstens));
    ImRect bb(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + breite, w->DC.CursorPos.y + f->FontSize));
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool darueber = false, gehalten = false;
    bool geklickt = ImGui::ButtonBehavior(bb, id, &darueber, &gehalten);
    stil::Farbe farbe = stil::farben().signal_text;
    ImGui::PushFont(f);
    ImGui::PushStyleColor(ImGuiCol_Text, farbe.vec4());
    // The clip edge leaves the last glyph its overhang beyond the advance width.
    float rand = gross.x <= breite ? bb.Max.x + 2 : bb.Max.x;
    ImGui::RenderTextEllipsis(w->DrawList, bb.Min, ImVec2(rand, bb.Max.y), rand, rand, text.data(), text.data() + text.size(), &gross);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    if (darueber) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        w->DrawList->AddLine(ImVec2(bb.Min.x, bb.Max.y), bb.Max, farbe.u32(), 1.0f);
    }
    return geklickt;
}

// The right edge is read once, here, so the object has to be created where the row starts and anew
// in each frame.
Fluss::Fluss() {
    links = ImGui::GetCursorScreenPos().x;
    rechts = links + ImGui::GetContentRegionAvail().x;
}

void Fluss::element(std::string_view id, const std::function<void()>& inhalt) {
    ImGuiID schluessel = id_von(id);
    float breite = gemerkte_breite(schluessel);
    if (!erstes) {
        // The last item must still be the previous element's group, so nothing else may be drawn
        // between two elements. ImGui has already moved to a new line, and SameLine takes that
        // back when the element fits: with the previous one ending at 300, a spacing of 8 and an
        // edge at 400, a width of 90 stays (398) and one of 95 wraps (403).
        float x = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
        if (x + breite <= rechts) ImGui::SameLine();
    }
    erstes = false;
    gemessen(schluessel, inhalt);
}

void rechtsbuendig(std::string_view id, const std::function<void()>& inhalt, float oben) {
    ImGuiID schluessel = id_von(id);
    float breite = gemerkte_breite(schluessel);
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    float rechts = w->WorkRect.Max.x;
    // On the current line when it still fits there, else flush right on a line of its own.
    ImGui::SameLine();
    if (ImGui::GetCursorScreenPos().x + breite > rechts + 0.5f) ImGui::NewLine();
    // The group never starts left of the cursor, so one wider than the line runs over the right
    // edge instead of over what stands before it. With the edge at 800 and a width of 120 it
    // starts at 680.
    float x = std::max(ImGui::GetCursorScreenPos().x, rechts - breite);
    ImGui::SetCursorScreenPos(ImVec2(x, oben >= 0 ? oben : ImGui::GetCursorScreenPos().y));
    gemessen(schluessel, inhalt);
}

namespace {

// Columns at the given left edges and widths; `zelle(i)` draws column i narrowed to its width.
void in_spalten(int n, const std::function<std::pair<float, float>(int, float, float)>& lage,
                const std::function<void(int)>& zelle) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems || n <= 0) return;
    ImVec2 start = w->DC.CursorPos;
    float gesamt = ImGui::GetContentRegionAvail().x;
    float unten = start.y;
    // Both rectangles are saved because their right edges are moved for each cell; without the
    // restore after the loop, everything drawn later would end at the last column's edge.
    ImRect work = w->WorkRect, region = w->ContentRegionRect;
    for (int i = 0; i < n; ++i) {
        auto [links, b] = lage(i, start.x, gesamt);
        w->WorkRect.Max.x = w->ContentRegionRect.Max.x = links + b;
        ImGui::SetCursorScreenPos(ImVec2(links, start.y));
        ImGui::PushID(i);
        ImGui::BeginGroup();
        // The wrap position counts from the window's left edge, not the screen's: for a window at
        // 100, unscrolled, a column from 300 to 500 wraps at 400.
        ImGui::PushTextWrapPos(links + b - w->Pos.x + w->Scroll.x);
        zelle(i);
        ImGui::PopTextWrapPos();
        ImGui::EndGroup();
        ImGui::PopID();
        unten = std::max(unten, ImGui::GetItemRectMax().y);
    }
    w->WorkRect = work;
    w->ContentRegionRect = region;
    // The cells moved the cursor about. One dummy over the full width and the greatest height
    // makes the row a single item, and the layout goes on below it.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(gesamt, unten - start.y));
}

}

void spalten(int n, float abstand, const std::function<void(int)>& zelle) {
    // 1000 wide with three columns and a gap of 10 gives floor(980 / 3) = 326, with left edges at
    // 0, 336 and 672; the last column gets 328. The max avoids a division by zero, and in_spalten
    // then draws nothing for n = 0.
    float breite = std::floor((ImGui::GetContentRegionAvail().x - abstand * float(n - 1)) / float(std::max(n, 1)));
    in_spalten(n, [&](int i, float x0, float gesamt) {
        float links = x0 + float(i) * (breite + abstand);
        // The last column takes what rounding left over, so the row ends flush.
        return std::pair{links, i + 1 == n ? x0 + gesamt - links : breite};
    }, zelle);
}

void zweispaltig(float links_breite, float abstand, const std::function<void()>& links, const std::function<void()>& rechts) {
    in_spalten(2, [&](int i, float x0, float gesamt) {
        // In 900 a left column of 200 with a gap of 12 leaves 688 for the right one. In 150 the
        // left one shrinks to 150 and the right one gets width 0, though its content is still
        // called.
        float b = std::min(links_breite, gesamt);
        return i == 0 ? std::pair{x0, b} : std::pair{x0 + b + abstand, std::max(0.0f, gesamt - b - abstand)};
    }, [&](int i) { i == 0 ? links() : rechts(); });
}

bool klickrahmen(std::string_view id, const flaeche::Rahmen& r, float breite, const std::function<void()>& inhalt) {
    ImGui::PushID(id.data(), id.data() + id.size());
    flaeche::zeige(r, breite, inhalt);
    ImGui::PopID();
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // The frame reacts as a whole, but not where a widget inside it took the click.
    bool darueber = ImGui::IsMouseHoveringRect(a, b) && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (darueber) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The click counts on the press, not on the release.
    return darueber && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered();
}

bool mehrzeilig(const char* id, std::string& text, std::string_view hinweis, float breite, int zeilen, int flags) {
    float hoehe = ImGui::GetTextLineHeight() * float(std::max(zeilen, 1)) + ImGui::GetStyle().FramePadding.y * 2;
    // Taken before the field is drawn, because the field moves the cursor and the placeholder is
    // painted over it afterwards.
    ImVec2 pos = ImGui::GetCursorScreenPos();
    bool geaendert = ImGui::InputTextMultiline(id, &text, ImVec2(breite, hoehe), flags);
    // IsItemActive refers to the field just drawn, so no item may come in between. The placeholder
    // goes as soon as the field is active, before the first letter.
    if (text.empty() && !ImGui::IsItemActive() && !hinweis.empty()) {
        const ImGuiStyle& s = ImGui::GetStyle();
        ImVec2 p(pos.x + s.FramePadding.x, pos.y + s.FramePadding.y);
        ImVec4 clip(pos.x, pos.y, pos.x + breite - s.FramePadding.x, pos.y + hoehe);
        ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), p, stil::farben().text_leise.u32(),
                                            hinweis.data(), hinweis.data() + hinweis.size(), breite - 2 * s.FramePadding.x, &clip);
    }
    return geaendert;
}

// Reading clears the flag, so a single caller per frame should ask; a second one would get false.
bool nimm_folgebild() { return std::exchange(FOLGEBILD, false); }

void nimm_tastatur() {
    // This applies to the next item submitted, so the call belongs directly before the field.
    ImGui::SetKeyboardFocusHere();
    FOLGEBILD = true;
}

void leere_feld(std::string& text, const char* id) {
    text.clear();
    // While active, the field edits its own copy and writes it back each frame.
    if (ImGuiInputTextState* s = ImGui::GetInputTextState(ImGui::GetID(id))) s->ClearText();
}

}
