#include "app.h"

#include "plattform/zwischenablage.h"

#include <algorithm>
#include <thread>

#include <imgui.h>
#include <imgui_internal.h>

#include "schale/anmeldung.h"
#include "bausteine.h"
#include "bruecke.h"
#include "einrichten/pc_bruecke.h"
#include "einrichten/server.h"
#include "ereignisse.h"
#include "plattform/fenster.h"
#include "flaeche.h"
#include "schale/rahmen.h"
#include "seite.h"
#include "seiten/eingang.h"
#include "seiten/mod.h"
#include "seiten/projekte_regeln.h"
#include "seiten/zeichnen.h"
#include "schale/gleise.h"
#include "schale/schale.h"
#include "schale/update_dialog.h"
#include "sprache.h"

namespace {

constexpr ImGuiWindowFlags PANEL = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// A full-width panel below `oben` down to the bottom of the window.
bool beginne_panel(const char* id, float oben, float hoehe, ImVec2 innen, stil::Farbe fuellung,
                   ImGuiWindowFlags mehr = 0) {
    const ImGuiViewport* v = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(v->Pos.x, v->Pos.y + oben));
    ImGui::SetNextWindowSize(ImVec2(v->Size.x, hoehe));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, innen);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fuellung.vec4());
    bool offen = ImGui::Begin(id, nullptr, PANEL | mehr);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    return offen;
}

void setze_sprache(const Design& d) { sprache::setze(sprache::aus_code(d.sprache)); }

}

std::unique_ptr<App> App::neu(Start start) {
    auto a = std::make_unique<App>();
    a->ctx = start.ctx;
    a->fenster = start.fenster;

    a->design = lokal::lade_design();
    setze_sprache(a->design);
    stil::lade_schriften(a->design.schrift);
    stil::setze_design(a->design);

    update::entferne_alte_version();
    bruecke::aktualisiere_dateibaeume();
    bruecke::starte_im_hintergrund();
    a->server_adresse = lokal::lade_server_adresse();
    std::optional<std::string> token = lokal::lade_sitzung();
    // The saved server is this PC's: bring it up unless it answers already.
    if (auto adresse = einrichten::lokaler_start(a->server_adresse, bruecke::baue_pfad("server")))
        std::thread([adresse = *adresse] { einrichten::starte_server(adresse, bruecke::baue_pfad("server")); }).detach();
    a->einrichten.schritt = a->server_adresse.empty() ? 1 : 0;

    a->api = ApiKlient::neu(a->server_adresse, token);
    // Without a session the offer waits for the login and the address it goes to.
    if (token) schale::entscheide_angebot(a->bruecken_dialog, a->api.basis);
    a->datenbestand = BestandHandle::neu();
    a->abgemeldet = Abmeldung{}.fuer(a->datenbestand.sitzung);
    a->angemeldet = token.has_value();

    app::lege_ab(a->update_info, std::optional<UpdateStand>(UpdateStand{}));
    app::im_hintergrund(a->ctx, [w = a->update_wecker, ctx = a->ctx, slot = a->update_info,
                                 pruefe = std::move(start.pruefe_update)] {
        app::pruefe_updates_faden(w, ctx, slot, pruefe);
    });
    return a;
}

std::array<float, 4> App::clear_color() const {
    if (fenster_durchsicht != 0) return {0, 0, 0, 0};
    stil::Farbe h = stil::farben().hintergrund;
    return {h.r / 255.0f, h.g / 255.0f, h.b / 255.0f, h.a / 255.0f};
}

void App::richte_fenster_ein() {
    erstes_bild_erledigt = true;
    rahmenlos = fenster::mache_rahmenlos(fenster);
}

void App::gleiche_design_ab() {
    std::optional<Design> neu;
    {
        auto l = datenbestand.sperre();
        const Datenbestand& d = datenbestand.geteilt->daten;
        if (!d.geladen) return;
        neu = Design::aus_json(d.einstellungen, design);
    }
    if (*neu == design) return;
    Design alt = std::exchange(design, *neu);
    lokal::schreibe_design(design);
    if (alt.theme != design.theme || alt.akzent != design.akzent) stil::setze_design(design);
    if (alt.schrift != design.schrift) stil::lade_schriften(design.schrift);
    if (alt.sprache != design.sprache) setze_sprache(design);
    if (alt.durchsicht != design.durchsicht) stil::DURCHSICHT_VORSCHAU = 255;
}

void App::setze_hintergrund() {
    uint8_t vorschau = stil::DURCHSICHT_VORSCHAU.load();
    uint8_t v = vorschau < 71 ? vorschau : design.durchsicht;
    if (v == fenster_durchsicht) return;
    fenster::setze_hintergrund(fenster, v != 0);
    fenster_durchsicht = v;
    stil::DURCHSICHT = std::min<uint8_t>(v, 70);
    stil::setze_design(design);
}

void App::nimm_anmeldung() {
    auto ergebnis = app::nimm(anmelde_ergebnis);
    if (!ergebnis) return;
    anmeldung_laeuft->store(false);
    if (auto* text = std::get_if<std::string>(&*ergebnis)) {
        app::melde_fehler(toasts, *text);
        return;
    }
    auto& antwort = std::get<LoginAntwort>(*ergebnis);
    schale::entscheide_angebot(bruecken_dialog, api.basis);
    if (antwort.bruecke_schluessel) bruecken_dialog.setze_schluessel(*antwort.bruecke_schluessel);
    lokal::schreibe_server_adresse(server_adresse);
    lokal::schreibe_sitzung(antwort.token);
    api.setze_token(antwort.token);
    angemeldet = true;
    passwort.clear();
    code.clear();
    // This frame still shows the login screen; the logged-in window needs one more.
    ctx.neu_zeichnen();
}

bool App::fuehre_abmeldung_aus() {
    // A request raised by a thread of an earlier login names that login and is dropped here.
    uint64_t wunsch = abgemeldet.wunsch->exchange(0);
    if (wunsch != datenbestand.sitzung) return false;
    app::im_hintergrund(ctx, [api = api, token = api.lies_token(), toasts = toasts] { app::melde_ab_faden(api, token, toasts); });
    lokal::loesche_sitzung();
    angemeldet = false;
    laden_gestartet = false;
    if (sitzung) sitzung->beende();
    sitzung.reset();
    datenbestand = datenbestand.leere();
    abgemeldet = abgemeldet.fuer(datenbestand.sitzung);
    // The server keeps its vault per login: the next one starts locked, not with this one's unlock.
    tresor->entsperrt = false;
    tresor->dauerhaft = false;
    tresor->verfuegbar = true;
    tresor->zwei_faktor = true;
    // Nothing of this login's settings cards or findings may show in the next one; fresh slots
    // also leave the late replies of its jobs with nobody to read them.
    einstellungen = EinstellungenZustand{};
    waechter = WaechterZustand{};
    stil::DURCHSICHT_VORSCHAU = 255;
    // Nothing of this login is shown to or sent for the next: fresh states with fresh slots, so a
    // job still running writes into the old ones.
    dateien = DateienZustand{};
    zwischenablage = ZwischenablageZustand{};
    anmeldedaten = AnmeldedatenZustand{};
    zwischenablage::vergiss_geheimes();
    ctx.neu_zeichnen();  // the login screen comes with the next frame
    return true;
}

void App::starte_sitzung() {
    laden_gestartet = true;
    sitzung = std::make_shared<Sitzung>(datenbestand.sitzung);
    app::im_hintergrund(ctx, [api = api, d = datenbestand, ab = abgemeldet, ctx = ctx, s = sitzung] {
        app::lade_daten_faden(api, d, ab, ctx, s);
    });
    ereignisse::hoere_ereignisse({api, api, datenbestand, toasts, abgemeldet, tokens_laden, ctx, update_wecker, sitzung});
    tresor::starte_statuspruefung(api, tresor, ctx, sitzung);
}

void App::wende_navigation_an() {
    // A job's request wins over one made on the UI thread in the same frame.
    if (auto n = app::nimm(navigation_geteilt)) navigation = std::move(*n);
    if (!navigation) return;
    Navigation n = std::move(*navigation);
    navigation.reset();
    if (n.art == Navigation::Art::Projekt) {
        seite = Seite::PROJEKTE;
        offenes_projekt = std::move(n.projekt);
        projekt_von_oben = true;
    } else {
        seite = Seite::begrenze(n.seite);
        offenes_projekt.reset();
    }
    // The bars above were drawn for the old page; draw once more for the new one.
    ctx.neu_zeichnen();
}

SeitenKontext App::kontext(Datenbestand& daten) {
    return SeitenKontext{daten, api, ctx, datenbestand, toasts, tresor, abgemeldet, tokens_laden,
                         entsperren, navigation, navigation_geteilt};
}

namespace {

void zeige_hauptbereich(App& a, const std::vector<uint64_t>& sichtbar, bool getrennt, bool geladen) {
    gleise::zeige_seitenkopf(a.seite, a.offenes_projekt, sichtbar);
    ImGui::Dummy(ImVec2(0, 8));
    if (getrennt) {
        bausteine::fehlerhinweis("Server nicht erreichbar. Ich versuche es weiter.");
        ImGui::Dummy(ImVec2(0, 8));
    }
    {
        auto l = a.datenbestand.sperre();
        geladen = geladen || a.datenbestand.geteilt->daten.geladen;
    }
    if (!geladen) {
        stil::zeige(stil::klein(sprache::uebersetze("Lade Daten …")));
        return;
    }
    auto l = a.datenbestand.sperre();
    SeitenKontext k = a.kontext(a.datenbestand.geteilt->daten);
    // Each page keeps its own scroll offset, the project list apart from the detail.
    ImGui::PushID(int(a.seite * 2 + (a.offenes_projekt ? 1 : 0)));
    if (std::exchange(a.projekt_von_oben, false)) ImGui::SetNextWindowScroll(ImVec2(-1, 0));
    ImGui::BeginChild("##seite", ImVec2(0, 0), false);
    seiten::zeige(a.seite, a.offenes_projekt, k, a);
    ImGui::EndChild();
    ImGui::PopID();
}

}

void App::update() {
    if (!erstes_bild_erledigt) richte_fenster_ein();
    if (double rest = zwischenablage::wende_an(std::chrono::steady_clock::now()); rest >= 0) ctx.neu_zeichnen_nach(rest);
    if (angemeldet) gleiche_design_ab();
    seiten::einstellungen::vergiss_bei_sperre(einstellungen, *tresor);
    setze_hintergrund();
    stil::Farben f = stil::farben();
    const ImGuiViewport* v = ImGui::GetMainViewport();
    const float oben = rahmen::STREIFEN_HOEHE;

    schale::zeige_titelleiste(*this, palette);

    if (!angemeldet) {
        nimm_anmeldung();
        if (beginne_panel("##anmeldung", oben, v->Size.y - oben, ImVec2(0, 0), f.hintergrund))
            anmeldung::zeige(*this);
        ImGui::End();
        schale::zeige_update_dialog(*this);
        app::zeige_toasts(toasts, ctx);
        return;
    }
    if (fuehre_abmeldung_aus()) return;
    if (!laden_gestartet) starte_sitzung();

    bool geladen, getrennt;
    std::vector<uint64_t> sichtbar;
    {
        auto l = datenbestand.sperre();
        const Datenbestand& d = datenbestand.geteilt->daten;
        geladen = d.geladen;
        getrennt = d.server_getrennt;
    }
    {
        auto l = datenbestand.sperre();
        sichtbar = Seite::sichtbare(datenbestand.geteilt->daten.module);
    }
    ctx.neu_zeichnen_nach(10);
    const schale::Mitte mitte = schale::zeige_leisten(*this, sichtbar, palette);
    wende_navigation_an();

    if (beginne_panel("##haupt", mitte.oben, mitte.unten - mitte.oben, ImVec2(24, 14), f.hintergrund))
        zeige_hauptbereich(*this, sichtbar, getrennt, geladen);
    ImGui::End();

    if (neues_projekt) {
        auto l = datenbestand.sperre();
        SeitenKontext k = kontext(datenbestand.geteilt->daten);
        if (seiten::projekte::zeige_neu_dialog(k, *neues_projekt)) neues_projekt.reset();
    }
    schale::zeige_fenster(*this, sichtbar, palette);
    // The update dialog and the bridge offer open by themselves and take the keyboard without
    // the field being edited seeing it go: the edit is handed in first.
    if (schale::dialog_oeffnet_sich(*this)) schale::gib_eingabe_ab(*this);
    schale::zeige_update_dialog(*this);
    schale::zeige_brueckendialog(bruecken_dialog, {api, ctx, datenbestand, toasts, tresor, abgemeldet, tokens_laden});

    app::zeige_toasts(toasts, ctx);
    // A page or dialog asked to go elsewhere during this frame: apply it without waiting for input.
    if (navigation) ctx.neu_zeichnen();
    // New data laid out for the first time settles in the next frame, not with the next input.
    if (seiten::zeichnen::nimm_folgebild()) ctx.neu_zeichnen_nach(0);
}

namespace app {

void pruefe_updates_faden(Wecker wecker, GuiKontext ctx, Slot<UpdateStand> slot, UpdatePruefung pruefe) {
    std::string angekuendigt;
    uint64_t gesehen = 0;
    for (;;) {
        std::string adresse = lokal::lade_server_adresse();
        if (pruefe && !adresse.empty()) {
            auto neu = pruefe(adresse);
            if (neu && neu->art != UpdateStand::Art::Verfuegbar) {
                // Nothing newer any more: a withdrawn release is no longer offered.
                bool weg = false;
                {
                    std::lock_guard l(slot->sperre);
                    if (slot->wert && slot->wert->art == UpdateStand::Art::Verfuegbar) {
                        slot->wert = UpdateStand{};
                        weg = true;
                    }
                }
                if (weg) ctx.neu_zeichnen();
            } else if (neu) {
                if (neu->version != angekuendigt) {
                    angekuendigt = neu->version;
                    ctx.bitte_um_aufmerksamkeit();
                }
                {
                    std::lock_guard l(slot->sperre);
                    // An installation that runs is not replaced by an offer.
                    if (!slot->wert || slot->wert->art != UpdateStand::Art::Laedt) {
                        slot->wert = std::move(*neu);
                    }
                }
                ctx.neu_zeichnen();
            }
        }
        wecker.warte(gesehen, std::chrono::seconds(120));
    }
}

void starte_update(App& a) {
    update::Manifest m;
    {
        std::lock_guard l(a.update_info->sperre);
        auto& stand = a.update_info->wert;
        if (!stand || stand->art != UpdateStand::Art::Verfuegbar) return;
        stand->art = UpdateStand::Art::Laedt;
        m = stand->manifest;
    }
    starte_update_installation(a.ctx, std::move(m), a.toasts, a.update_info);
}

void starte_update_installation(const GuiKontext& ctx, update::Manifest m, Toasts toasts, Slot<UpdateStand> slot) {
    im_hintergrund(ctx, [ctx, m = std::move(m), toasts, slot] {
        std::string fehler = update::installiere_update(m);
        // Only a failure comes back; the texts are German templates filled in, translated whole.
        melde_fehler(toasts, sprache::uebersetze(fehler));
        UpdateStand wieder{UpdateStand::Art::Verfuegbar, m.version, m.hinweis, m.datei, m};
        lege_ab(slot, std::optional<UpdateStand>(std::move(wieder)));
        ctx.neu_zeichnen();
    });
}

std::optional<UpdateStand> suche_update(const std::string& adresse) {
    auto p = update::pruefe_update(adresse);
    // An unreachable server or a refused manifest tells nothing: the offer stays as it is.
    if (std::holds_alternative<std::string>(p)) return std::nullopt;
    auto* m = std::get_if<update::Manifest>(&p);
    if (!m) return UpdateStand{};
    return UpdateStand{UpdateStand::Art::Verfuegbar, m->version, m->hinweis, m->datei, *m};
}

uint64_t offene_aufgaben(const Datenbestand& d) { return seiten::projekte::abgeleitet(d).basis->projekte->zahlen.offene; }

uint64_t neu_im_eingang(const Datenbestand& d) { return seiten::eingang::abgeleitet(d).zahl.neu; }

void zeige_toasts(const Toasts& toasts, const GuiKontext& ctx) {
    stil::Farben f = stil::farben();
    std::lock_guard l(toasts->sperre);
    entferne_abgelaufene(toasts->liste, std::chrono::steady_clock::now());
    if (toasts->liste.empty()) return;
    const ImGuiViewport* v = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(v->Pos.x + v->Size.x - 16, v->Pos.y + v->Size.y - 44), ImGuiCond_Always,
                            ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // In the toolkit's tooltip layer, which is drawn above every window: an error must not hide
    // under the form it is about, and a click that brings a form forward must not cover it either.
    ImGui::Begin("toasts", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_Tooltip);
    // That layer measures a window that comes back unseen for one frame: that frame follows at once.
    const bool verborgen = ImGui::GetCurrentWindow()->Hidden;
    float hoechstens = std::max(420.0f, v->Size.x - 80);
    for (const Toast& t : toasts->liste) {
        float breite = std::clamp(ImGui::CalcTextSize(t.text.c_str()).x, 420.0f, hoechstens);
        flaeche::zeige({f.knopfgrund, t.fehler ? f.fehler : f.rahmen_stark, 4, ImVec2(12, 8)}, breite, [&] {
            ImGui::PushStyleColor(ImGuiCol_Text, (t.fehler ? f.fehler : f.text).vec4());
            ImGui::TextWrapped("%s", t.text.c_str());
            ImGui::PopStyleColor();
        });
    }
    ImGui::End();
    ImGui::PopStyleVar();
    ctx.neu_zeichnen_nach(verborgen ? 0 : 0.5);
}

}
