#include "schale/schale.h"

#include <cfloat>

#include <imgui.h>
#include <imgui_internal.h>

#include "app.h"
#include "eingabefolge.h"
#include "plattform/fenster.h"
#include "schale/fuss.h"
#include "schale/gleise.h"
#include "schale/kuerzel.h"
#include "seite.h"
#include "schale/rahmen.h"
#include "schale/titelleiste.h"
#include "schale/update_dialog.h"
#include "seiten/gemeinsam.h"
#include "tresor.h"

namespace schale {

namespace {

// A press that began on a resize border, until the button is released.
bool rand_gedrueckt = false;

// The widgets must not see the pointer while it is on a resize border or resizes: the border
// lies over the window buttons, and releasing a corner drag over "close" would close.
void verberge_zeiger_am_rand(const App& a) {
    ImGuiIO& io = ImGui::GetIO();
    if (!io.MouseDown[ImGuiMouseButton_Left]) rand_gedrueckt = false;
    if (!a.rahmenlos) return;
    const rahmen::Rechteck fenster{0, 0, static_cast<int>(io.DisplaySize.x), static_cast<int>(io.DisplaySize.y)};
    const bool am_rand = ImGui::IsMousePosValid() &&
                         rahmen::rand_bei(fenster, static_cast<int>(io.MousePos.x), static_cast<int>(io.MousePos.y),
                                          96, fenster::ist_maximiert(a.fenster)) != rahmen::Rand::Keiner;
    if (am_rand && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) rand_gedrueckt = true;
    if (am_rand || rand_gedrueckt) io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

Fussdaten fussdaten(const App& a) {
    Fussdaten d;
    {
        auto sperre = a.datenbestand.sperre();
        const Datenbestand& b = a.datenbestand.geteilt->daten;
        d.server_getrennt = b.server_getrennt;
        d.offene_aufgaben = app::offene_aufgaben(b);
        d.neu_im_eingang = app::neu_im_eingang(b);
    }
    d.tresor_verfuegbar = a.tresor->verfuegbar.load();
    d.tresor_entsperrt = a.tresor->entsperrt.load();
    d.tresor_dauerhaft = a.tresor->dauerhaft.load();
    // Copied out, so the slot's lock is not held while drawing.
    if (std::optional<UpdateStand> u = app::kopie(a.update_info)) {
        d.update_version = u->version;
        if (u->art == UpdateStand::Art::Verfuegbar) d.update = Fussdaten::Update::Verfuegbar;
        else if (u->art == UpdateStand::Art::Laedt) d.update = Fussdaten::Update::Laedt;
    }
    return d;
}

void sperre_tresor(const App& a) { tresor::sperre(a.ctx, a.api, a.tresor, a.toasts); }

void fuehre_aus(App& a, Fusswirkung w) {
    switch (w) {
    case Fusswirkung::ZumEingang: a.navigation = Navigation::zu_seite(Seite::EINGANG); break;
    case Fusswirkung::Sperren: sperre_tresor(a); break;
    case Fusswirkung::UpdateStarten: app::starte_update(a); break;
    case Fusswirkung::Tastenkuerzel: a.tastenkuerzel_offen = !a.tastenkuerzel_offen; break;
    case Fusswirkung::Abmelden: a.abgemeldet.setze(); break;
    case Fusswirkung::Keine: break;
    }
}

void fuehre_aus(App& a, const Palettenaktion& p) {
    switch (p.art) {
    case Palettenaktion::Art::Gehe: a.navigation = p.ziel; break;
    case Palettenaktion::Art::NeuesProjekt: a.neues_projekt = NeuesProjekt{}; break;
    case Palettenaktion::Art::Sperren: sperre_tresor(a); break;
    case Palettenaktion::Art::Abmelden: a.abgemeldet.setze(); break;
    }
}

}

void zeige_titelleiste(App& a, std::optional<Befehlspalette>& palette) {
    verberge_zeiger_am_rand(a);
    const Titeldaten d{a.angemeldet, a.rahmenlos, fenster::ist_maximiert(a.fenster)};
    const Titelwunsch w = titelleiste::zeige(d);
    if (w.palette_oeffnen) palette = Befehlspalette{};
    if (w.neues_projekt) a.neues_projekt = NeuesProjekt{};
    if (w.minimieren) fenster::minimiere(a.fenster);
    if (w.maximieren_umschalten) fenster::maximiere_oder_stelle_her(a.fenster);
    if (w.schliessen) fenster::schliesse(a.fenster);
    fenster::fuehre_rahmen(a.fenster, w.titel_frei);
}

Mitte zeige_leisten(App& a, std::span<const uint64_t> sichtbar, std::optional<Befehlspalette>& palette) {
    if (kuerzel::gelten_auf(a.seite)) {
        const Kuerzelwirkung k = kuerzel::werte_aus(kuerzel::lies_tasten(), sichtbar);
        if (k.navigation) a.navigation = k.navigation;
        if (k.neues_projekt) a.neues_projekt = NeuesProjekt{};
        if (k.palette_oeffnen) palette = Befehlspalette{};
        // The shortcut takes the focus from a field being edited: that is leaving the field.
        if (k.navigation || k.neues_projekt || k.palette_oeffnen) gib_eingabe_ab(a);
    }

    const Fussdaten d = fussdaten(a);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const bool breit = vp->Size.x >= gleise::BREIT_AB;
    Mitte m;
    m.oben = rahmen::STREIFEN_HOEHE + gleise::zeige(rahmen::STREIFEN_HOEHE, a.navigation, a.seite, sichtbar,
                                                    d.neu_im_eingang, breit);
    fuehre_aus(a, fuss::zeige(d));
    m.unten = vp->Size.y - fuss::hoehe(d);

    // "?" also works on the terminal and the remote desktop, but never while typing, there or in a field.
    const bool belegt = ImGui::GetIO().WantTextInput || eingabefolge::tastatur_gehalten();
    if (kuerzel::liste_umschalten(kuerzel::fragezeichen_gedrueckt(), belegt)) a.tastenkuerzel_offen = !a.tastenkuerzel_offen;
    // Escape closes the list wherever it is open, also over a terminal or remote view that holds
    // the keyboard: here, before the page, which then does not get that Escape as well.
    if (a.tastenkuerzel_offen && kuerzel::escape_gedrueckt()) {
        a.tastenkuerzel_offen = false;
        eingabefolge::verwirf_taste(ImGui::GetKeyIndex(ImGuiKey_Escape));
    }
    return m;
}

void gib_eingabe_ab(App& a) {
    auto l = a.datenbestand.sperre();
    SeitenKontext sk = a.kontext(a.datenbestand.geteilt->daten);
    seiten::gib_eingabe_ab(sk);
}

namespace {
// Not drawn in the frame before: it opens now, and a window that opens takes the focus.
bool erscheint(const char* name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    return !w || !w->WasActive;
}
}

bool dialog_oeffnet_sich(const App& a) {
    if (update_dialog_offen(a) && erscheint("###update")) return true;
    const bool bruecke = a.bruecken_dialog.offen || BRUECKENDIALOG_ZEIGEN.load();
    return bruecke && erscheint("###bruecke");
}

void palette_schritt(App& a, std::span<const uint64_t> sichtbar, std::optional<Befehlspalette>& palette,
                     const Palettentasten& tasten) {
    if (!palette) return;
    const std::vector<Palettenbefehl>* gefunden = nullptr;
    {
        // A frame whose search and projects stay holds the lock for a comparison only.
        auto sperre = a.datenbestand.sperre();
        gefunden = &palette::treffer_fuer(sichtbar, a.datenbestand.geteilt->daten, palette->suche);
    }
    const std::vector<Palettenbefehl>& treffer = *gefunden;
    std::optional<size_t> gewaehlt = palette::wende_tasten_an(*palette, treffer.size(), tasten);
    if (std::optional<size_t> geklickt = palette::zeige_fenster(*palette, treffer)) gewaehlt = geklickt;
    const Palettenausgang aus = palette::schliesse_ab(tasten.escape, gewaehlt, treffer);
    if (!aus.schliessen) return;
    palette.reset();
    if (aus.aktion) fuehre_aus(a, *aus.aktion);
}

void zeige_fenster(App& a, std::span<const uint64_t> sichtbar, std::optional<Befehlspalette>& palette) {
    kuerzel::zeige_tastenkuerzel(a.tastenkuerzel_offen);
    if (palette) palette_schritt(a, sichtbar, palette, palette::lies_tasten());
}

}
