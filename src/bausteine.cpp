/*
 * Draws the program's shared ImGui widgets: cards, columns, buttons, hints, progress bars, stat
 * tiles, choice boxes and two-step confirmations. The hand-drawn ones follow one path: measure the
 * text, reserve the space with ItemSize and ItemAdd, ask ButtonBehavior where clicks count, then
 * paint into the window's draw list. Containers narrow the work area around a callback, read the
 * size of the group it left behind and submit the whole as one item. State kept between calls is
 * small: the layout flag, the card depth with its splitters, measured head sizes in ImGui's
 * storage, and the user's own name, which has a lock because the loader thread writes it.
 */
#include "bausteine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include <imgui_internal.h>

#include "plattform/oeffnen.h"
#include "sprache.h"

namespace bausteine {

using stil::Familie;
using stil::Farbe;

namespace {

constexpr float KARTE_RAND = 15;      // inner margin 14 plus the 1 px border
constexpr float KARTE_RADIUS = 4;
constexpr float KNOPF_PADDING_X = 10;
constexpr float KNOPF_PADDING_Y = 5;
constexpr float KNOPF_RADIUS = 3;

// Set by karte_kopf when a head's measured size differs from the stored one, cleared by
// layout_geaendert. It has no lock, so both belong on the thread that draws.
bool LAYOUT_GEAENDERT = false;

// Where an item of height h starts: centred on the line when taller items stand before it on
// the same line (ImGui itself aligns the tops).
ImVec2 zeilenplatz(ImGuiWindow* w, float h) {
    // CurrLineSize is the height the current line has reached so far. With a line of 30 and h = 20
    // the item starts 5 lower; on a fresh line, or beside lower items, it starts at the cursor.
    ImVec2 p = w->DC.CursorPos;
    if (w->DC.CurrLineSize.y > h) p.y += std::floor((w->DC.CurrLineSize.y - h) / 2);
    return p;
}

// Measures at the font's own size, the same size schreibe draws with, so the measured box fits the
// drawn text. An `umbruch` of 0 means no wrapping.
ImVec2 miss(ImFont* f, std::string_view t, float umbruch = 0) {
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, umbruch, t.data(), t.data() + t.size());
}

void schreibe(ImDrawList* dl, ImFont* f, ImVec2 p, Farbe farbe, std::string_view t, float umbruch = 0,
              const ImVec4* clip = nullptr) {
    dl->AddText(f, f->FontSize, p, farbe.u32(), t.data(), t.data() + t.size(), umbruch, clip);
}

// Narrows the window's work area to [links, links + breite] while `f` draws, so widths,
// wrapping and GetContentRegionAvail() inside follow the narrower area.
void im_bereich(float links, float breite, const std::function<void()>& f) {
    // The two right edges are changed by hand and ImGui does not restore them, so both old values
    // are kept here and put back below.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    float work_vorher = w->WorkRect.Max.x;
    float inhalt_vorher = w->ContentRegionRect.Max.x;
    float rechts = links + std::max(0.0f, breite);
    // Must come before BeginGroup: the group takes the cursor's x as its left edge, and every new
    // line inside returns to it.
    ImGui::SetCursorScreenPos(ImVec2(links, w->DC.CursorPos.y));
    ImGui::BeginGroup();
    w->WorkRect.Max.x = rechts;
    w->ContentRegionRect.Max.x = rechts;
    ImGui::PushItemWidth(std::floor(breite * 0.65f));
    // Clips sideways only, cut with the clip rectangle already in force; the height stays open
    // because it is not known until `f` has drawn.
    ImGui::PushClipRect(ImVec2(links, -FLT_MAX), ImVec2(rechts, FLT_MAX), true);
    f();
    ImGui::PopClipRect();
    ImGui::PopItemWidth();
    w->WorkRect.Max.x = work_vorher;
    w->ContentRegionRect.Max.x = inhalt_vorher;
    // Makes the whole area the last item. rahmen_um and spalten read its lower edge with
    // GetItemRectMax right after this function, so nothing may submit an item in between.
    ImGui::EndGroup();
}

// Splitters for nested cards: each level draws its background behind its content.
ImDrawListSplitter& splitter(int tiefe) {
    // Held by pointer because an outer card keeps a reference to its splitter while an inner card
    // makes the pool grow; the splitters themselves must not move then. The pool outlives the
    // frame, so its buffers are used again.
    static std::vector<std::unique_ptr<ImDrawListSplitter>> pool;
    while (int(pool.size()) <= tiefe) pool.push_back(std::make_unique<ImDrawListSplitter>());
    return *pool[tiefe];
}
// How many frames are open right now, and so the index of the next splitter. It is back at 0 once
// the outermost card is done.
int KARTEN_TIEFE = 0;

// Draws a filled, bordered box around content whose height is known only afterwards. The content
// goes to channel 1 first, the background to channel 0 once the lower edge is known, and the merge
// puts channel 0 underneath. With `innen` 15, a start at y = 100 and content ending at 180, the
// box ends at 195 and takes up 95.
void rahmen_um(float radius, Farbe fuellung, Farbe rand, float innen, const std::function<void()>& inhalt) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    ImVec2 start = w->DC.CursorPos;
    // At least both margins wide, so the width handed to im_bereich does not go negative in a very
    // narrow window.
    float breite = std::max(2 * innen, ImGui::GetContentRegionAvail().x);
    ImDrawList* dl = w->DrawList;
    ImDrawListSplitter& sp = splitter(KARTEN_TIEFE++);
    sp.Split(dl, 2);
    sp.SetCurrentChannel(dl, 1);
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + innen));
    im_bereich(start.x + innen, breite - 2 * innen, inhalt);
    float unten = std::max(ImGui::GetItemRectMax().y, start.y + innen);
    ImVec2 ende(start.x + breite, unten + innen);
    sp.SetCurrentChannel(dl, 0);
    dl->AddRectFilled(start, ende, fuellung.u32(), radius);
    dl->AddRect(start, ende, rand.u32(), radius, 0, 1.0f);
    sp.Merge(dl);
    --KARTEN_TIEFE;
    // The content has moved the cursor, so it goes back to the corner and one Dummy claims the
    // whole box. Later items then start below the border, and an enclosing card or column measures
    // this one at full size.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(breite, ende.y - start.y));
}

void karte_zeichnen(std::string_view id, std::optional<std::string_view> titel, const Zeichnung* kopf,
                    const Zeichnung& inhalt) {
    stil::Farben f = stil::farben();
    // The card's widgets live under its heading, without the digits: a count in the heading
    // ("Anmeldedaten (3/10)") changes while the user types into the card's search field, and
    // must not take the field's focus away.
    std::string kennung;
    // "Anmeldedaten (3/10)" gives "Anmeldedaten (/)". Headings that differ only in their digits
    // therefore share an ID, and such cards need an ID scope of their own when they stand side by
    // side.
    for (char c : id)
        if (c < '0' || c > '9') kennung += c;
    ImGui::PushID(kennung.data(), kennung.data() + kennung.size());
    rahmen_um(KARTE_RADIUS, f.flaeche, f.rahmen, KARTE_RAND, [&] {
        if (titel) karte_kopf(*titel, kopf);
        inhalt();
    });
    ImGui::PopID();
}

// Colours that override the usual ones. An empty entry leaves the choice to the button's state
// (hovered, pressed, idle); a set one holds in every state.
struct Knopfaussehen {
    std::optional<Farbe> fuellung, rand, text;
};

// The common body of all framed buttons; `text` is shown as it comes, so callers translate first.
// The text is also the ID: two buttons with the same text in one window need different PushID
// scopes. A skipped or clipped button returns a default Antwort without looking at the mouse.
Antwort zeichne_knopf(std::string_view text, ImFont* font, float min_hoehe, const Knopfaussehen& a) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return {};
    ImGuiID id = w->GetID(text.data(), text.data() + text.size());
    ImVec2 ts = miss(font, text);
    // The minimum height gives way to taller text: with a minimum of 22, text 14 high needs 14 + 2
    // * 5 = 24 and gets it.
    ImVec2 groesse(ts.x + 2 * KNOPF_PADDING_X, std::max(min_hoehe, ts.y + 2 * KNOPF_PADDING_Y));
    ImVec2 p = zeilenplatz(w, groesse.y);
    ImRect bb(p, ImVec2(p.x + groesse.x, p.y + groesse.y));
    float text_oben = std::floor((groesse.y - ts.y) / 2);
    // ItemSize counts from the cursor, not from `p`, so the shift from zeilenplatz is added to
    // both height and baseline. A button 20 high, centred 5 down in a line of 30, reports 25;
    // without the shift the line could end above the button's lower edge.
    ImGui::ItemSize(ImVec2(groesse.x, groesse.y + p.y - w->DC.CursorPos.y), text_oben + p.y - w->DC.CursorPos.y);
    if (!ImGui::ItemAdd(bb, id)) return {};
    Antwort r;
    r.geklickt = ImGui::ButtonBehavior(bb, id, &r.darueber, &r.gedrueckt);
    r.min = bb.Min;
    r.max = bb.Max;

    stil::Farben f = stil::farben();
    // Held down and still under the mouse. When the mouse is dragged off, the border falls back to
    // the idle colour while the fill stays raised, because `gedrueckt` alone is enough for that.
    bool aktiv = r.gedrueckt && r.darueber;
    Farbe fuellung = a.fuellung ? *a.fuellung : (r.darueber || r.gedrueckt) ? f.erhoben : f.knopfgrund;
    Farbe rand = a.rand ? *a.rand : aktiv ? f.signal : r.darueber ? f.text_leise : f.rahmen_stark;
    Farbe schrift = a.text ? *a.text : f.text;
    // Inside BeginDisabled ImGui lowers the style's alpha; our own drawing must follow it, or a
    // disabled button looks clickable.
    if (float alpha = ImGui::GetStyle().Alpha; alpha < 1) {
        fuellung = stil::mal(fuellung, alpha);
        rand = stil::mal(rand, alpha);
        schrift = stil::mal(schrift, alpha);
    }
    ImGui::RenderNavHighlight(bb, id);
    w->DrawList->AddRectFilled(bb.Min, bb.Max, fuellung.u32(), KNOPF_RADIUS);
    w->DrawList->AddRect(bb.Min, bb.Max, rand.u32(), KNOPF_RADIUS, 0, 1.0f);
    schreibe(w->DrawList, font, ImVec2(bb.Min.x + KNOPF_PADDING_X, bb.Min.y + text_oben), schrift, text);
    return r;
}

// The user's own name, set by the loader thread: never destroyed, as a load may still run while
// the program ends.
struct EigenerName {
    // Taken shared by agent_name, which copies the name out, and exclusively by
    // setze_eigenen_namen.
    std::shared_mutex sperre;
    std::string name;
};
// The initialisation of a local static is thread-safe, so it does not matter whether the drawing
// or the loader thread gets here first.
EigenerName& eigener_name() {
    static auto* n = new EigenerName;
    return *n;
}

// Draws a combo box over `optionen` and writes the chosen key into `wert`. The result is true only
// when the value differs from before, so picking the selected entry again reports no change.
bool auswahl_zeichnen(std::string_view id, std::string& wert, std::span<const Auswahleintrag> optionen,
                      bool uebersetzt) {
    // A copy, because `wert` may be overwritten inside the loop while later entries are still
    // compared with the old choice.
    const std::string vorher = wert;
    auto zeige = [uebersetzt](std::string_view name) {
        return uebersetzt ? sprache::uebersetze(name) : std::string(name);
    };
    // Stays when `wert` matches no option, so an unknown key shows a dash and is not altered until
    // the user picks something.
    std::string anzeige = "–";
    for (const Auswahleintrag& o : optionen)
        if (o.schluessel == vorher) {
            anzeige = zeige(o.name);
            break;
        }
    std::string kennung = "##" + std::string(id);
    if (ImGui::BeginCombo(kennung.c_str(), anzeige.c_str())) {
        for (size_t i = 0; i < optionen.size(); ++i) {
            const Auswahleintrag& o = optionen[i];
            // All entries have the same empty label; the index is what gives each its own ID.
            ImGui::PushID(int(i));
            bool gewaehlt = o.schluessel == vorher;
            std::string name = zeige(o.name);
            // An empty label keeps "##" in a name from being read as an id mark.
            float breite = miss(ImGui::GetFont(), name).x;
            // The name's width is declared for layout, so the popup can grow to the longest name,
            // while the flag lets the clickable row span the full available width.
            if (ImGui::Selectable("", gewaehlt, ImGuiSelectableFlags_SpanAvailWidth, ImVec2(breite, 0))) wert = std::string(o.schluessel);
            // Must directly follow the Selectable, whose rectangle it reads. Text put straight
            // into the draw list is no item, so SetItemDefaultFocus below still refers to the
            // Selectable.
            schreibe(ImGui::GetWindowDrawList(), ImGui::GetFont(), ImGui::GetItemRectMin(),
                     stil::farben().text, name);
            if (gewaehlt) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return wert != vorher;
}

// substr stops at the end of `t`, so a text shorter than the prefix simply compares unequal. The
// comparison is case-sensitive.
bool beginnt_mit(std::string_view t, std::string_view p) {
    return t.substr(0, p.size()) == p;
}

}

// ---- Cards ----

void karte(std::string_view titel, const Zeichnung& inhalt) {
    // The untranslated title is the ID and only the heading is translated, so the card's widgets
    // keep their IDs when the language changes.
    karte_zeichnen(titel, sprache::uebersetze(titel), nullptr, inhalt);
}

void karte(std::string_view titel, const Zeichnung& kopf, const Zeichnung& inhalt) {
    karte_zeichnen(titel, sprache::uebersetze(titel), &kopf, inhalt);
}

// For headings that must not go through the translation; the text serves as heading and ID alike.
void karte_roh(std::string_view titel, const Zeichnung& inhalt) {
    karte_zeichnen(titel, titel, nullptr, inhalt);
}

void karte_roh(std::string_view titel, const Zeichnung& kopf, const Zeichnung& inhalt) {
    karte_zeichnen(titel, titel, &kopf, inhalt);
}

// Every card without a title has this same ID, so equal labels in two of them need a PushID around
// one of the cards.
void karte_ohne_titel(const Zeichnung& inhalt) {
    karte_zeichnen("##karte", std::nullopt, nullptr, inhalt);
}

// Draws the heading line, with optional elements flush right. Their width is known only after
// drawing, so the size measured in one frame places them in the next. If they turn out 120 wide,
// the first frame shows them 16 after the title and the second starts them at `rechts` - 120.
void karte_kopf(std::string_view titel, const Zeichnung* kopf) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    ImFont* font = stil::schrift(Familie::Fett, stil::GROESSE_UEBERSCHRIFT);
    float zeile = std::max(ImGui::GetFrameHeight(), font->FontSize);
    ImVec2 p = w->DC.CursorPos;
    float rechts = w->WorkRect.Max.x;
    ImVec2 ts = miss(font, titel);

    float kopf_breite = 0;
    if (kopf) {
        ImGuiStorage* ablage = ImGui::GetStateStorage();
        // Hashed inside the card's PushID, so each heading keeps its own measurements in the
        // window's storage.
        ImGuiID kb = w->GetID("##kopf_breite"), kh = w->GetID("##kopf_hoehe");
        // A width of -1 means not measured yet; the height then defaults to the line's, which
        // makes the vertical shift 0.
        float breite = ablage->GetFloat(kb, -1), hoehe = ablage->GetFloat(kh, zeile);
        // Before the first measurement the elements stand after the title, one frame long.
        float x = breite < 0 ? p.x + ts.x + 16 : rechts - breite;
        ImGui::SetCursorScreenPos(ImVec2(x, p.y + std::floor((zeile - hoehe) / 2)));
        ImGui::BeginGroup();
        (*kopf)();
        ImGui::EndGroup();
        ImVec2 g = ImGui::GetItemRectSize();
        // Also catches a later change, such as a longer button text: that frame still uses the old
        // place, the next one the new. Once the size is steady the flag is no longer raised.
        if (g.x != breite || g.y != hoehe) {
            ablage->SetFloat(kb, g.x);
            ablage->SetFloat(kh, g.y);
            LAYOUT_GEAENDERT = true;
        }
        kopf_breite = g.x;
    }
    // The title gives way to the head elements rather than running under them.
    ImVec4 clip(p.x, p.y, kopf ? rechts - kopf_breite - 8 : rechts, p.y + zeile);
    // Cuts the title off 8 before the head elements: with `rechts` at 500 and a head 120 wide, at
    // 372.
    schreibe(w->DrawList, font, ImVec2(p.x, p.y + std::floor((zeile - ts.y) / 2)), stil::farben().text, titel,
             0, &clip);
    // The head elements have moved the cursor, so the line is claimed afresh from its left edge,
    // at full width and a fixed height whatever was drawn in it.
    ImGui::SetCursorScreenPos(p);
    ImGui::ItemSize(ImVec2(rechts - p.x, zeile));
    w->DC.CursorPos.y += 6;
}

// Reading clears the flag, so one place per frame should ask; a second call gets false unless
// another heading changed in between.
bool layout_geaendert() {
    bool g = LAYOUT_GEAENDERT;
    LAYOUT_GEAENDERT = false;
    return g;
}

// Places the callbacks side by side in equal widths. For 1000 wide, three columns and a gap of 10,
// each gets floor(980 / 3) = 326; the last starts at 672 and takes the remaining 328.
void spalten(std::initializer_list<Zeichnung> spalten, float abstand) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems || spalten.size() == 0) return;
    ImVec2 start = w->DC.CursorPos;
    float gesamt = ImGui::GetContentRegionAvail().x;
    float n = float(spalten.size());
    float breite = std::floor((gesamt - abstand * (n - 1)) / n);
    float unten = start.y;
    int i = 0;
    for (const Zeichnung& s : spalten) {
        // Keeps equal labels in different columns apart.
        ImGui::PushID(i);
        float links = start.x + float(i) * (breite + abstand);
        ImGui::SetCursorScreenPos(ImVec2(links, start.y));
        // The last column takes what rounding left over, so the row ends flush.
        float b = i + 1 == int(spalten.size()) ? start.x + gesamt - links : breite;
        im_bereich(links, b, s);
        // The row becomes as high as its tallest column; the Dummy below claims that height for
        // whatever follows.
        unten = std::max(unten, ImGui::GetItemRectMax().y);
        ImGui::PopID();
        ++i;
    }
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(gesamt, unten - start.y));
}

// ---- Buttons ----

Antwort knopf(std::string_view text) {
    std::string t = sprache::uebersetze(text);
    return zeichne_knopf(t, stil::schrift(Familie::Proportional, stil::GROESSE_TEXT), ImGui::GetFrameHeight(), {});
}

Antwort knopf_klein(std::string_view text) {
    std::string t = sprache::uebersetze(text);
    return zeichne_knopf(t, stil::schrift(Familie::Proportional, stil::GROESSE_KLEIN), 22, {});
}

namespace {
// Expects text that is already translated. All three colours are set, so hovering and pressing do
// not change the look; only the lowered alpha of a disabled block does.
Antwort haupt(std::string_view t) {
    stil::Farben f = stil::farben();
    return zeichne_knopf(t, stil::schrift(Familie::Fett, stil::GROESSE_TEXT), ImGui::GetFrameHeight(),
                         {f.signal, f.signal, f.auf_signal});
}
}

Antwort hauptknopf(std::string_view text) {
    return haupt(sprache::uebersetze(text));
}

// Unlike the other buttons it does not translate, so the caller passes the display text. Both
// looks use the same text and thus the same ID, which survives the switch.
Antwort umschalter(bool ausgewaehlt, std::string_view text) {
    if (ausgewaehlt) return haupt(text);
    return zeichne_knopf(text, stil::schrift(Familie::Proportional, stil::GROESSE_TEXT), ImGui::GetFrameHeight(), {});
}

Antwort link(std::string_view text) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return {};
    std::string t = sprache::uebersetze(text);
    ImGuiID id = w->GetID(t.data(), t.data() + t.size());
    ImFont* font = ImGui::GetFont();
    ImVec2 ts = miss(font, t);
    // On a line with buttons the link sits on their text line, as ImGui's own text does.
    ImVec2 p(w->DC.CursorPos.x, w->DC.CursorPos.y + w->DC.CurrLineTextBaseOffset);
    ImRect bb(p, ImVec2(p.x + ts.x, p.y + ts.y));
    // With a baseline of 0 ItemSize adds the line's text offset to the height itself, which
    // matches the shift already in `p`.
    ImGui::ItemSize(ts, 0);
    if (!ImGui::ItemAdd(bb, id)) return {};
    Antwort r;
    r.geklickt = ImGui::ButtonBehavior(bb, id, &r.darueber, &r.gedrueckt);
    r.min = bb.Min;
    r.max = bb.Max;
    Farbe farbe = stil::farben().signal_text;
    schreibe(w->DrawList, font, bb.Min, farbe, t);
    if (r.darueber) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        w->DrawList->AddLine(ImVec2(bb.Min.x, bb.Max.y - 1), ImVec2(bb.Max.x, bb.Max.y - 1), farbe.u32(), 1.0f);
    }
    return r;
}

// ---- Hints, labels, lines ----

void hinweisfeld(std::string_view text, Farbe farbe) {
    // Shows `text` as given; warnhinweis and fehlerhinweis translate before they call it.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    constexpr float RAND_X = 13, RAND_Y = 9;   // margins 12 and 8 plus the border
    ImFont* font = stil::schrift(Familie::Proportional, stil::GROESSE_TEXT);
    // Keeps `innen` at 1 or more: 2 * 13 + 1 = 27. A wrap width of 0 would switch wrapping off
    // instead of making it narrow.
    float breite = std::max(2 * RAND_X + 1, ImGui::GetContentRegionAvail().x);
    float innen = breite - 2 * RAND_X;
    ImVec2 ts = miss(font, text, innen);
    ts.y = std::max(ts.y, font->FontSize);
    ImRect bb(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + breite, w->DC.CursorPos.y + ts.y + 2 * RAND_Y));
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, 0)) return;
    w->DrawList->AddRectFilled(bb.Min, bb.Max, stil::mal(farbe, 0.12f).u32(), 4);
    w->DrawList->AddRect(bb.Min, bb.Max, stil::mal(farbe, 0.6f).u32(), 4, 0, 1.0f);
    // Wraps at the same width the text was measured with; another value would break the lines
    // elsewhere and the box would no longer fit.
    schreibe(w->DrawList, font, ImVec2(bb.Min.x + RAND_X, bb.Min.y + RAND_Y), stil::farben().text, text, innen);
}

void warnhinweis(std::string_view text) {
    hinweisfeld(sprache::uebersetze(text), stil::farben().warnung);
}

void fehlerhinweis(std::string_view text) {
    hinweisfeld(sprache::uebersetze(text), stil::farben().fehler);
}

void abstand(float h) {
    // ImGui adds the item spacing after the Dummy, so it is taken off here. With a spacing of 4,
    // abstand(10) makes a Dummy of 6 and a gap of 10; an `h` below the spacing still leaves the
    // spacing.
    ImGui::Dummy(ImVec2(0, std::max(0.0f, h - ImGui::GetStyle().ItemSpacing.y)));
}

void leerhinweis(std::string_view text) {
    abstand(8);
    ImGui::PushFont(stil::schrift(Familie::Proportional, stil::GROESSE_KLEIN));
    ImGui::PushStyleColor(ImGuiCol_Text, stil::farben().text_leise.u32());
    std::string t = sprache::uebersetze(text);
    // Position 0 wraps at the right edge of the work area, which im_bereich has narrowed inside
    // cards and columns.
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    abstand(8);
}

void feldname(std::string_view text) {
    stil::zeige(stil::klein(sprache::uebersetze(text)));
}

void trennlinie() {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    ImRect bb(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + ImGui::GetContentRegionAvail().x, w->DC.CursorPos.y + 1));
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, 0)) return;
    w->DrawList->AddRectFilled(bb.Min, bb.Max, stil::farben().rahmen.u32());
}

void text(std::string_view t) {
    text_roh(sprache::uebersetze(t));
}

void text_roh(std::string_view t) {
    // Unformatted, so a "%" in the text is printed and not read as a format.
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
}

void tooltip(std::string_view t) {
    tooltip_roh(sprache::uebersetze(t));
}

void tooltip_roh(std::string_view t) {
    // Refers to the last submitted item, so the call belongs directly after the widget it
    // explains.
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35);
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// ---- Progress bar, status mark, agents ----

Segmente fortschritt_segmente(double prozent, float breite) {
    // Segments are 5 wide with gaps of 2, so n of them need 7n - 2, and the count is floor((breite
    // + 2) / 7). A width of 100 gives 14 segments, which cover 96.
    Segmente s;
    double n = std::floor((double(breite) + 2) / 7);
    // At least one segment, also for a width that is tiny, negative or not finite. The cap keeps
    // the conversion to int in range.
    s.anzahl = n >= 1 && std::isfinite(n) ? int(std::min(n, 100000.0)) : 1;
    // NaN is caught first because clamp would let it through, and converting it to int is
    // undefined.
    double p = std::isnan(prozent) ? 0 : std::clamp(prozent, 0.0, 100.0);
    // Of 14 segments, 25 percent is 3.5 and fills 4. Rounding also means that 1 percent shows an
    // empty bar and 97 percent a full one.
    double k = std::round(s.anzahl * p / 100);   // halves away from zero
    s.gefuellt = std::clamp(int(k), 0, s.anzahl);
    return s;
}

void fortschrittsbalken(double prozent, float breite, Farbe farbe) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    ImVec2 p = w->DC.CursorPos;
    ImRect bb(p, ImVec2(p.x + std::max(0.0f, breite), p.y + 10));
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, 0)) return;
    Segmente s = fortschritt_segmente(prozent, breite);
    Farbe leer = stil::farben().rahmen;
    for (int i = 0; i < s.anzahl; ++i) {
        float x = p.x + 7.0f * float(i);
        w->DrawList->AddRectFilled(ImVec2(x, p.y), ImVec2(x + 5, p.y + 10), (i < s.gefuellt ? farbe : leer).u32());
    }
}

void marke(std::string_view text, Farbe farbe) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    std::string t = sprache::uebersetze(text);
    ImFont* font = stil::schrift(Familie::Proportional, stil::GROESSE_KLEIN);
    ImVec2 ts = miss(font, t);
    ImVec2 p = zeilenplatz(w, 20);
    // The shift from centring in the line; it goes into height and baseline below for the same
    // reason as in zeichne_knopf.
    float unten = p.y - w->DC.CursorPos.y;
    // The 22 beside the text are 16 on the left, which hold the dot centred at 9, and 6 on the
    // right.
    ImRect bb(p, ImVec2(p.x + ts.x + 22, p.y + 20));
    ImGui::ItemSize(ImVec2(bb.GetWidth(), 20 + unten), unten + std::floor((20 - ImGui::GetFontSize()) / 2));
    if (!ImGui::ItemAdd(bb, 0)) return;
    float mitte = (bb.Min.y + bb.Max.y) / 2;
    w->DrawList->AddRect(bb.Min, bb.Max, stil::mal(farbe, 0.5f).u32(), 2, 0, 1.0f);
    w->DrawList->AddCircleFilled(ImVec2(bb.Min.x + 9, mitte), 3, farbe.u32());
    schreibe(w->DrawList, font, ImVec2(bb.Min.x + 16, std::floor(mitte - ts.y / 2)), farbe, t);
}

// Turns an agent's key into its display name. An unknown key is shown as it is, an empty one as a
// dash, and "ich" as the user's name or "Ich" while none is set.
std::string agent_name(std::string_view wer) {
    if (wer.empty()) return "–";
    if (wer == "ich") {
        EigenerName& n = eigener_name();
        std::shared_lock lese(n.sperre);
        return n.name.empty() ? "Ich" : n.name;
    }
    if (wer == "codex") return "Codex";
    if (wer == "claude") return "Claude";
    if (wer == "antigravity") return "Antigravity";
    return std::string(wer);
}

void setze_eigenen_namen(std::string_view name) {
    EigenerName& n = eigener_name();
    // speichere_alles calls this while it swaps a load into the store, so the lock is held just
    // for the assignment. An empty name brings agent_name back to "Ich".
    std::unique_lock schreibe(n.sperre);
    n.name = std::string(name);
}

void agent_punkt(std::string_view wer) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    ImVec2 p = w->DC.CursorPos;
    ImRect bb(p, ImVec2(p.x + 10, p.y + 14));
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, 0)) return;
    w->DrawList->AddCircleFilled(bb.GetCenter(), 4, stil::agent_farbe(wer).u32());
}

// ---- Stat tile ----

Antwort kennzahl_kachel(float breite, std::string_view titel, const std::optional<Kennwert>& wert,
                        std::string_view unterzeile, std::optional<Farbe> rahmen) {
    // Draws a clickable tile of three rows: title, value with unit, and line below. Everything is
    // measured first, because the size must be known before ItemAdd.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return {};
    constexpr float RAND = 13;   // margin 12 plus the border
    stil::Farben f = stil::farben();
    ImFont* klein = stil::schrift(Familie::Proportional, stil::GROESSE_KLEIN);
    ImFont* punkt = stil::schrift(Familie::Punkt, 30);
    ImFont* einheit_font = stil::schrift(Familie::Proportional, 13);
    std::string titel_t = sprache::uebersetze(titel);
    std::string unter_t = sprache::uebersetze(unterzeile);
    std::string wert_t = wert ? wert->wert : "–";
    std::string einheit_t = wert && !wert->einheit.empty() ? sprache::uebersetze(wert->einheit) : "";
    ImVec2 sp = ImGui::GetStyle().ItemSpacing;

    ImVec2 g1 = miss(klein, titel_t), gw = miss(punkt, wert_t), ge = miss(einheit_font, einheit_t),
           g3 = miss(klein, unter_t);
    float zeile = std::max(gw.y, ge.y);
    float reihe = gw.x + (einheit_t.empty() ? 0 : sp.x + ge.x);
    // `breite` is a minimum: asked for 150 the inside is 124, but a title 140 wide makes it 140
    // and the tile 166. The text is neither wrapped nor cut.
    float innen_b = std::max({breite - 2 * RAND, g1.x, reihe, g3.x});
    float innen_h = g1.y + sp.y + zeile + sp.y + g3.y;

    // Made from the untranslated title, so neither a new value nor another language changes the
    // tile's ID.
    ImGuiID id = w->GetID(titel.data(), titel.data() + titel.size());
    ImVec2 p = w->DC.CursorPos;
    ImRect bb(p, ImVec2(p.x + innen_b + 2 * RAND, p.y + innen_h + 2 * RAND));
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, id)) return {};
    Antwort r;
    r.geklickt = ImGui::ButtonBehavior(bb, id, &r.darueber, &r.gedrueckt);
    r.min = bb.Min;
    r.max = bb.Max;

    ImDrawList* dl = w->DrawList;
    dl->AddRectFilled(bb.Min, bb.Max, f.flaeche.u32(), 4);
    dl->AddRect(bb.Min, bb.Max, (rahmen ? *rahmen : f.rahmen).u32(), 4, 0, 1.0f);
    ImVec2 q(bb.Min.x + RAND, bb.Min.y + RAND);
    schreibe(dl, klein, q, f.text_leise, titel_t);
    float y = q.y + g1.y + sp.y;
    schreibe(dl, punkt, ImVec2(q.x, y + std::floor((zeile - gw.y) / 2)), f.warnung, wert_t);
    if (!einheit_t.empty())
        schreibe(dl, einheit_font, ImVec2(q.x + gw.x + sp.x, y + std::floor((zeile - ge.y) / 2)), f.warnung,
                 einheit_t);
    schreibe(dl, klein, ImVec2(q.x, y + zeile + sp.y), f.text_leise, unter_t);
    return r;
}

// ---- Choice boxes ----

bool auswahl(std::string_view id, std::string& wert, std::span<const Auswahleintrag> optionen) {
    return auswahl_zeichnen(id, wert, optionen, false);
}

bool auswahl_uebersetzt(std::string_view id, std::string& wert, std::span<const Auswahleintrag> optionen) {
    return auswahl_zeichnen(id, wert, optionen, true);
}

// ---- Two-step confirmation ----

bool bestaetigung_schritt(std::optional<std::string>& offen, std::string_view schluessel,
                          Bestaetigungsklick klick) {
    // The decision without any drawing. `offen` holds the key of the one armed question and may be
    // shared by many buttons: arming "b" disarms "a". For "a", Knopf stores the key and returns
    // false, then Frage clears it and returns true; a Frage for a key that is not armed changes
    // nothing.
    bool armiert = offen && *offen == schluessel;
    switch (klick) {
    case Bestaetigungsklick::Keiner:
        return false;
    case Bestaetigungsklick::Knopf:
        offen = std::string(schluessel);
        return false;
    case Bestaetigungsklick::Frage:
        if (!armiert) return false;
        offen.reset();
        return true;
    case Bestaetigungsklick::Nein:
        if (armiert) offen.reset();
        return false;
    }
    return false;
}

bool bestaetigen_knopf(std::optional<std::string>& offen, std::string_view schluessel, std::string_view knopf,
                       std::string_view frage) {
    // The key separates rows whose buttons carry the same text, such as the "Nein" of several
    // questions.
    ImGui::PushID(schluessel.data(), schluessel.data() + schluessel.size());
    Bestaetigungsklick klick = Bestaetigungsklick::Keiner;
    if (!(offen && *offen == schluessel)) {
        if (knopf_klein(knopf)) klick = Bestaetigungsklick::Knopf;
    } else {
        stil::Farben f = stil::farben();
        std::string t = sprache::uebersetze(frage);
        if (zeichne_knopf(t, stil::schrift(Familie::Proportional, stil::GROESSE_KLEIN), 22, {std::nullopt, f.fehler, f.fehler}))
            klick = Bestaetigungsklick::Frage;
        ImGui::SameLine();
        if (knopf_klein("Nein")) klick = Bestaetigungsklick::Nein;
    }
    ImGui::PopID();
    // Applied after drawing, so a click on the button shows the question from the next frame on,
    // and one click cannot both arm and confirm.
    return bestaetigung_schritt(offen, schluessel, klick);
}

// ---- Addresses ----

std::optional<std::string> sichere_adresse(std::string_view adresse, bool mail) {
    // Only these lower-case prefixes pass, and `mail` decides which group counts: a web address is
    // refused as mail and the other way round.
    bool passt = mail ? beginnt_mit(adresse, "mailto:")
                      : beginnt_mit(adresse, "https://") || beginnt_mit(adresse, "http://");
    if (!passt) return std::nullopt;
    std::string aus;
    aus.reserve(adresse.size());
    // Unsigned on purpose: as signed chars the bytes of UTF-8 text from 0x80 up could be negative,
    // count as below 0x20 and have the address refused.
    for (unsigned char c : adresse) {
        // A control character refuses the whole address, while the characters below are escaped:
        // "a b" becomes "a%20b". An existing "%" stays, so an address that is already escaped is
        // not escaped twice.
        if (c < 0x20 || c == 0x7F) return std::nullopt;
        switch (c) {
        case ' ': aus += "%20"; break;
        case '"': aus += "%22"; break;
        case '\'': aus += "%27"; break;
        case '`': aus += "%60"; break;
        case '<': aus += "%3C"; break;
        case '>': aus += "%3E"; break;
        default: aus += char(c);
        }
    }
    return aus;
}

void oeffne_link(std::string_view adresse) {
    // A refused address opens nothing and reports nothing.
    if (auto a = sichere_adresse(adresse, false)) oeffnen::starte_handler(*a);
}

void oeffne_mail(std::string_view adresse) {
    if (auto a = sichere_adresse(adresse, true)) oeffnen::starte_handler(*a);
}

}
