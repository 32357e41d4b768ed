/*
 * Lays out one row of items at the bottom edge and turns a click on one into a Fusswirkung for the
 * caller. The state in Fussdaten becomes two lists of items, which fussbild translates, measures
 * and keeps until something they depend on changes. zeige first takes the height from these
 * measurements and then draws from the same ones, so window and content agree on whether a scroll
 * bar is needed. The kept measurements are a static without a lock, so the calls belong on one
 * thread.
 */
#include "schale/fuss.h"

#include <cfloat>
#include <optional>

#include <imgui.h>

#include "bausteine.h"
#include "format.h"
#include "schale/leiste.h"
#include "sprache.h"
#include "stil.h"
#include "version.h"

namespace fuss {

namespace {

// The detour over double is exact up to 2^53, far above the counts shown here.
std::string zahl(uint64_t n) { return format::ganzzahl(static_cast<double>(n)); }

}

// Server state and task count are there in each case, the rest only when it applies: connected, 3
// tasks, nothing new, vault locked and no update gives two items. The texts are put together in
// German and translated when measured.
std::vector<Fussposten> linke_posten(const Fussdaten& d) {
    std::vector<Fussposten> aus;
    if (d.server_getrennt) aus.push_back({Fussposten::Punkt::Fehler, "Server getrennt", Fusswirkung::Keine, {}});
    else aus.push_back({Fussposten::Punkt::Gut, "Server verbunden", Fusswirkung::Keine, {}});
    aus.push_back({Fussposten::Punkt::Keiner, zahl(d.offene_aufgaben) + " offene Aufgaben", Fusswirkung::Keine, {}});
    if (d.neu_im_eingang > 0)
        aus.push_back({Fussposten::Punkt::Keiner, zahl(d.neu_im_eingang) + " neu im Eingang", Fusswirkung::ZumEingang, {}});
    // A locked or unavailable vault gets no item, because this one exists to lock it.
    if (d.tresor_verfuegbar && d.tresor_entsperrt)
        aus.push_back({Fussposten::Punkt::Keiner,
                       d.tresor_dauerhaft ? "Dauerhaft entsperrt · jetzt sperren" : "Entsperrt · jetzt sperren",
                       Fusswirkung::Sperren,
                       "Terminal, Remote-Desktop, Anmeldedaten, Zugang und Sicherungen sofort sperren (danach "
                       "wieder Passwort und 2FA-Code)"});
    if (d.update == Fussdaten::Update::Verfuegbar)
        aus.push_back({Fussposten::Punkt::Keiner, "Update " + d.update_version + " installieren",
                       Fusswirkung::UpdateStarten, {}});
    else if (d.update == Fussdaten::Update::Laedt)
        aus.push_back({Fussposten::Punkt::Keiner, "Lade Version " + d.update_version + " …", Fusswirkung::Keine, {}});
    return aus;
}

std::vector<Fussposten> rechte_posten() {
    return {
        {Fussposten::Punkt::Keiner, "Tastenkürzel  ?", Fusswirkung::Tastenkuerzel, {}},
        {Fussposten::Punkt::Keiner, "Version " + std::string(PROGRAMM_VERSION), Fusswirkung::Keine, {}},
        {Fussposten::Punkt::Keiner, "Abmelden", Fusswirkung::Abmelden, {}},
    };
}

namespace {

constexpr float HOEHE = 26;
constexpr float GROESSE = 12;

// Text, size and width belong together: the text is already translated, and drawing uses the size
// to centre it.
struct Gemessen {
    std::string text;
    ImVec2 mass;
    float breite = 0;
};

// The margins must match zeichne_knopf. A text 80 wide gives 100 without a dot, 10 on each side;
// with a dot it gives 116, where the text runs from 24 to 104 and leaves 12.
Gemessen miss(bool mit_punkt, std::string_view text) {
    Gemessen g;
    g.text = sprache::uebersetze(text);
    g.mass = stil::schrift(stil::Familie::Proportional, GROESSE)->CalcTextSizeA(GROESSE, FLT_MAX, 0.0f, g.text.c_str());
    g.breite = g.mass.x + 20 + (mit_punkt ? 16 : 0);
    return g;
}

// `posten` and `gemessen` run in parallel: the entry at one index describes the same item in both,
// and zeige_gruppe relies on it.
struct Gruppe {
    std::vector<Fussposten> posten;
    std::vector<Gemessen> gemessen;
    float textbreite = 0;  // of the items, without the spacing between them

    explicit Gruppe(std::vector<Fussposten> p) : posten(std::move(p)) {
        for (const Fussposten& x : posten) {
            gemessen.push_back(miss(x.punkt != Fussposten::Punkt::Keiner, x.text));
            textbreite += gemessen.back().breite;
        }
    }
    float breite() const {
        // Without this an empty group would compute size() - 1 on an unsigned zero and get a huge
        // width. Three items of 100 with a spacing of 8 give 316.
        if (posten.empty()) return 0;
        return textbreite + ImGui::GetStyle().ItemSpacing.x * static_cast<float>(posten.size() - 1);
    }
};

// The footer's items translated and measured, made again only when what it shows, the language
// or the fonts change: the footer is laid out in every frame.
struct Fussbild {
    Fussdaten daten;
    Sprache sprache = Sprache::De;
    uint64_t schriften = 0;
    Gruppe links, rechts;
};

// The reference points into the static and holds until a call with another state rebuilds it.
// Within one frame hoehe and zeige_fusszeile pass the same data, so the second call finds the
// first one's work.
const Fussbild& fussbild(const Fussdaten& d) {
    static std::optional<Fussbild> bild;
    const Sprache s = sprache::aktuell();
    const uint64_t schriften = stil::schriften_stand();
    if (!bild || !(bild->daten == d) || bild->sprache != s || bild->schriften != schriften)
        bild.emplace(Fussbild{d, s, schriften, Gruppe(linke_posten(d)), Gruppe(rechte_posten())});
    return *bild;
}

std::optional<stil::Farbe> punktfarbe(Fussposten::Punkt p, const stil::Farben& f) {
    switch (p) {
    case Fussposten::Punkt::Gut: return f.gut;
    case Fussposten::Punkt::Fehler: return f.fehler;
    case Fussposten::Punkt::Keiner: break;
    }
    return std::nullopt;
}

// An invisible button takes the space and the clicks, and the look is painted over it. `geklickt`
// is also set for items that are not clickable, so both callers check `klickbar` themselves.
void zeichne_knopf(std::optional<stil::Farbe> punkt, const Gemessen& g, bool klickbar, bool& geklickt) {
    const stil::Farben f = stil::farben();
    // Taken before the button, which moves the cursor on.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // The text is part of the id because both groups count from 0: the first item on the left and
    // the first on the right would otherwise share one.
    ImGui::PushID(g.text.c_str());
    geklickt = ImGui::InvisibleButton("##posten", ImVec2(g.breite, HOEHE));
    ImGui::PopID();
    const bool ueber = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (klickbar && ueber) dl->AddRectFilled(p, ImVec2(p.x + g.breite, p.y + HOEHE), f.erhoben.u32(), 0.0f);
    const float mitte = p.y + HOEHE * 0.5f;
    float x = p.x + 10;
    if (punkt) {
        dl->AddCircleFilled(ImVec2(p.x + 13, mitte), 3.5f, punkt->u32(), 16);
        x = p.x + 24;
    }
    dl->AddText(stil::schrift(stil::Familie::Proportional, GROESSE), GROESSE, ImVec2(x, mitte - g.mass.y * 0.5f),
                (klickbar ? f.warnung : f.text_zweit).u32(), g.text.c_str());
}

Fusswirkung zeige_gruppe(const Gruppe& gruppe, bool erste_in_zeile) {
    const stil::Farben f = stil::farben();
    Fusswirkung wirkung = Fusswirkung::Keine;
    for (size_t i = 0; i < gruppe.posten.size(); ++i) {
        const Fussposten& p = gruppe.posten[i];
        if (i > 0 || !erste_in_zeile) ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        const bool klickbar = p.wirkung != Fusswirkung::Keine;
        bool geklickt = false;
        zeichne_knopf(punktfarbe(p.punkt, f), gruppe.gemessen[i], klickbar, geklickt);
        if (geklickt && klickbar) wirkung = p.wirkung;
        ImGui::PopID();
        // Painting adds no item of its own, so the button is still the last item here and the hint
        // belongs to it.
        if (!p.hinweis.empty()) bausteine::tooltip(p.hinweis);
    }
    return wirkung;
}

// An exact fit counts as fitting.
bool passt(const Fussbild& b, float platz) {
    return b.links.breite() + ImGui::GetStyle().ItemSpacing.x + b.rechts.breite() <= platz;
}

// The 8 on each side is the padding zeige gives the window; the two must change together. At a
// viewport width of 1000 there is room for 984: groups that need 984 give a height of 26, and 985
// adds the scroll bar.
float hoehe_fuer(const Fussbild& b) {
    const float platz = ImGui::GetMainViewport()->Size.x - 2 * 8;
    return HOEHE + (passt(b, platz) ? 0.0f : ImGui::GetStyle().ScrollbarSize);
}

}

// Measures in every call, as it stands outside the footer's kept measurements. Its id comes from
// the text alone, so two with the same text in one window need an id of their own around them.
bool leistenknopf(std::optional<stil::Farbe> punkt, std::string_view text, bool klickbar) {
    bool geklickt = false;
    zeichne_knopf(punkt, miss(punkt.has_value(), text), klickbar, geklickt);
    return klickbar && geklickt;
}

Fusswirkung zeige_fusszeile(const Fussdaten& d) {
    const Fussbild& b = fussbild(d);
    Fusswirkung wirkung = zeige_gruppe(b.links, true);
    // The right group sits at the right edge while both fit; otherwise it follows the left
    // group and the row scrolls.
    const float ziel = ImGui::GetWindowContentRegionMax().x - b.rechts.breite();
    ImGui::SameLine();
    // The cursor is moved to the right but not back: with a target of 684 it goes from 500 to 684,
    // while from 700 it stays and the right group follows directly.
    if (ImGui::GetCursorPosX() < ziel) ImGui::SetCursorPosX(ziel);
    if (Fusswirkung w = zeige_gruppe(b.rechts, true); w != Fusswirkung::Keine) wirkung = w;
    return wirkung;
}

float hoehe(const Fussdaten& d) { return hoehe_fuer(fussbild(d)); }

// The height has to be known before the window begins, since its top is the viewport's height
// minus it. The child inside does the horizontal scrolling, and its clear background lets the
// bar's own show through.
Fusswirkung zeige(const Fussdaten& d) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float h = hoehe(d);
    Fusswirkung wirkung = Fusswirkung::Keine;
    if (leiste::beginne("fuss", vp->Size.y - h, h, ImVec2(8, 0))) {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        ImGui::BeginChild("fuss", ImVec2(0, h), false, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNav);
        wirkung = zeige_fusszeile(d);
        ImGui::EndChild();
        ImGui::PopStyleColor();
    }
    // Called whether or not the window was drawn.
    leiste::ende();
    return wirkung;
}

}
