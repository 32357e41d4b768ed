// The Einstellungen page: the column of cards, "Diese App", the one patch path, Darstellung,
// Zwischenablage, Token-Limits, Pfade and the bridge and remote-desktop cards. The vault-gated
// cards are in einstellungen_tresor.cpp.
#include "seiten/einstellungen.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "auftrag.h"
#include "bausteine.h"
#include "bruecke.h"
#include "einrichten/pc_bruecke.h"
#include "einrichten/startfehler.h"
#include "format.h"
#include "lokal.h"
#include "schale/brueckendialog.h"
#include "schale/tresor_tor.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "stil.h"
#include "text.h"
#include "update.h"
#include "version.h"

namespace seiten::einstellungen {

namespace {

using nlohmann::json;

// The text must already be translated: it goes to the wrapping drawer as it is, so callers run
// sprache::uebersetze first.
void leise(std::string_view text_uebersetzt) {
    zeichnen::umbrochen(text_uebersetzt, stil::farben().text_leise, stil::Familie::Proportional, 12);
}

// The edit-buffer protocol: taken out, built from the section when none, put back unless a
// confirmed save asks for a rebuild. Before the section has loaded it is rebuilt every frame.
template <class T, class Bau, class Zeichne>
void mit_entwurf(std::optional<T>& platz, const Sendung& sendung, const json& e, Bau bau, Zeichne zeichne) {
    // A confirmed save has to empty the slot before the draft is taken out. The same frame then
    // builds a fresh draft from the section, so the fields show what the server stored and not
    // what was typed. After a failed save the slot is left alone and the typed text survives.
    if (sendung.abschliessen()) platz.reset();
    // While `zeichne` runs the slot is empty and the draft lives on this stack frame. Drawing code
    // must therefore work on the reference it is given; reading the slot through the page state
    // finds nothing.
    std::optional<T> entwurf = std::exchange(platz, std::nullopt);
    if (!entwurf) entwurf = bau(e);
    zeichne(*entwurf);
    // A draft built from a null section holds defaults. Keeping it would leave those defaults in
    // the fields after the real values arrive, so it is dropped and the next frame builds anew.
    if (!e.is_null()) platz = std::move(entwurf);
}

// ---- Diese App ----

void zeige_diese_app(SeitenKontext& k) {
    bausteine::abstand(6);
    bausteine::text_roh(sprache::uebersetze(fuelle("Version {}", {PROGRAMM_VERSION})));
    // The address is filled in before translating, so uebersetze receives the whole sentence with
    // the value in it.
    leise(sprache::uebersetze(fuelle("Server: {}", {k.api.basis})));
    leise(sprache::uebersetze(update::sucht_updates()
                                  ? "Die App prüft beim Start und alle sechs Stunden, ob es eine neuere Version gibt. Dann steht unten „Update … installieren“."
                                  : "Diese Ausgabe der App sucht nicht nach Updates, weil sie ohne Release-Schlüssel gebaut wurde."));
    bausteine::abstand(4);
    // The click just raises a flag on the context. Nothing is torn down here, and the remaining
    // cards of this frame are still drawn with the same context.
    if (bausteine::knopf(sprache::uebersetze("Abmelden"))) k.abgemeldet.setze();
}

// ---- Darstellung ----

template <size_t N>
void zeige_wahlzeile(SeitenKontext& k, std::string_view titel, const char* schluessel, const std::array<stil::Option, N>& optionen,
                     const std::string& wert, bool uebersetzt) {
    // Each row's widths under its own id: rows sharing "titel" would measure each other's and
    // ask for a new frame every frame.
    ImGui::PushID(schluessel);
    zeichnen::Fluss fluss;
    fluss.element("titel", [&] {
        ImGui::AlignTextToFramePadding();
        bausteine::text(titel);
    });
    // There is no draft for these rows: the highlighted option is the one in the section. A click
    // sends a patch, and the highlight moves once the section carries the new value.
    for (const auto& o : optionen)
        fluss.element(o.schluessel, [&] {
            std::string name = uebersetzt ? sprache::uebersetze(o.name) : std::string(o.name);
            // Clicking the option already in force sends nothing. The confirmation is the option's
            // own name, except for the language row, which uses a fixed sentence; speichere
            // translates either one.
            if (bausteine::umschalter(o.schluessel == wert, name) && o.schluessel != wert)
                speichere(k, {{schluessel, o.schluessel}}, std::string(std::string_view(schluessel) == "sprache" ? "Sprache gespeichert" : o.name));
        });
    ImGui::PopID();
    bausteine::abstand(4);
}

// A chip drawn by hand: an invisible button supplies size, hover and click, and the draw list
// paints over its rectangle. It returns true in the frame of the click and leaves saving to the
// caller. Its ImGui id is the option key, so the caller must provide an id scope.
bool farbchip(const stil::Option& o, bool gewaehlt) {
    const auto f = stil::farben();
    const auto& st = ImGui::GetStyle();
    std::string name = sprache::uebersetze(o.name);
    // The chosen chip is set in bold, so the width is measured with the same font that draws the
    // name further down; measuring with the other one would misplace the right edge.
    ImFont* schrift = stil::schrift(gewaehlt ? stil::Familie::Fett : stil::Familie::Proportional, 14);
    ImVec2 t = schrift->CalcTextSizeA(14, FLT_MAX, 0, name.c_str());
    // The extra 16 pixels hold the colour dot: with radius 5 and its centre 5 past the padding it
    // covers 10 pixels, which leaves a gap of 6 before the name.
    ImVec2 groesse(t.x + 2 * st.FramePadding.x + 16, std::max(ImGui::GetFrameHeight(), t.y + 2 * st.FramePadding.y));
    // The corner is read before the button is submitted, because InvisibleButton moves the cursor
    // on and the painting needs the old position.
    ImVec2 p = ImGui::GetCursorScreenPos();
    // InvisibleButton reads the id up to a terminating NUL, so option keys must be NUL-terminated
    // even though just data() is passed.
    bool geklickt = ImGui::InvisibleButton(o.schluessel.data(), groesse);
    bool darueber = ImGui::IsItemHovered();
    auto* dl = ImGui::GetWindowDrawList();
    ImVec2 q(p.x + groesse.x, p.y + groesse.y);
    dl->AddRectFilled(p, q, (gewaehlt ? f.signal : darueber ? f.erhoben : f.knopfgrund).u32(), 3);
    dl->AddRect(p, q, (gewaehlt ? f.signal : darueber ? f.text_leise : f.rahmen_stark).u32(), 3, 0, 1);
    ImVec2 mitte(p.x + st.FramePadding.x + 5, p.y + groesse.y / 2);
    dl->AddCircleFilled(mitte, 5, o.muster.u32());
    // The ring uses the text colour of the signal fill, so the dot keeps an edge even when its own
    // colour matches the chip's background.
    if (gewaehlt) dl->AddCircle(mitte, 5, f.auf_signal.u32(), 0, 1);
    dl->AddText(schrift, 14, ImVec2(p.x + st.FramePadding.x + 16, p.y + (groesse.y - t.y) / 2),
                (gewaehlt ? f.auf_signal : f.text).u32(), name.c_str());
    return geklickt;
}

// Works like zeige_wahlzeile, with colour chips in place of toggles. It needs its own id scope for
// the same reason: its first element is called "titel" too.
void zeige_signalfarbe(SeitenKontext& k, const std::string& wert) {
    ImGui::PushID("akzent");
    zeichnen::Fluss fluss;
    fluss.element("titel", [&] {
        ImGui::AlignTextToFramePadding();
        bausteine::text("Signalfarbe");
    });
    for (const auto& o : stil::SIGNALFARBEN)
        fluss.element(o.schluessel, [&] {
            if (farbchip(o, o.schluessel == wert) && o.schluessel != wert) speichere(k, {{"akzent", o.schluessel}}, std::string(o.name));
        });
    ImGui::PopID();
    bausteine::abstand(4);
}

// Ends a slider change. `v` is the snapped slider value and `server` the one the section held when
// the slider was drawn. If they are equal, draft and preview are dropped without a request. The
// 255 lies outside the slider's range of 0 to 70 and stands for "no preview".
void lege_durchsicht_ab(SeitenKontext& k, EinstellungenZustand& z, uint8_t v, uint8_t server) {
    if (v == server) {
        z.durchsicht_entwurf.reset();
        stil::DURCHSICHT_VORSCHAU = 255;
        return;
    }
    // Draft and preview outlive the request, so the slider and the window do not jump back to the
    // old value while the save runs. zeige drops both when the section reports a different value.
    z.durchsicht_entwurf = v;
    stil::DURCHSICHT_VORSCHAU = v;
    speichere(k, {{"durchsicht", int(v)}}, "Darstellung gespeichert");
}

void zeige_durchsicht(SeitenKontext& k, EinstellungenZustand& z, uint8_t server) {
    ImGui::AlignTextToFramePadding();
    bausteine::text("Durchsicht");
    ImGui::SameLine();
    // A draft takes precedence over the server's value, both during a drag and while its save is
    // on the way.
    int wert = z.durchsicht_entwurf.value_or(server);
    ImGui::SetNextItemWidth(std::min(260.0f, ImGui::GetContentRegionAvail().x));
    bool geaendert = ImGui::SliderInt("##durchsicht", &wert, 0, 70, "%d %%");
    // Snaps to the nearest multiple of five: 12 becomes 14 / 5 * 5 = 10, and 13 becomes 15 / 5 * 5
    // = 15. The clamp is needed because ImGui lets a slider value be typed in, which can leave the
    // range: 90 stays 90 after snapping and is cut to 70. It also keeps the narrowing to uint8_t
    // lossless.
    wert = std::clamp((wert + 2) / 5 * 5, 0, 70);
    auto v = uint8_t(wert);
    if (ImGui::IsItemActive()) {
        // Holding the slider without moving it starts no preview. After the first change the draft
        // exists, so later frames of the same drag keep updating even when the value stands still.
        if (geaendert || z.durchsicht_entwurf) {
            z.durchsicht_entwurf = v;
            stil::DURCHSICHT_VORSCHAU = std::min<uint8_t>(v, 70);
        }
        // Renewed in each frame of the drag with the current value, so what is held is the latest
        // position. `v` and `server` are copied, but `z` is captured by reference and must outlive
        // the held function. The early return below keeps a drag from sending one patch per frame.
        seiten::halte_eingabe([&z, v, server](SeitenKontext& k) { lege_durchsicht_ab(k, z, v, server); });
        return;
    }
    // Stores once on release, unless the held function has already been handed in, which would
    // send the same value twice. A change reported while the slider is not active has no release
    // to wait for and is stored at once.
    if ((ImGui::IsItemDeactivated() && !seiten::eingabe_abgegeben()) || geaendert) lege_durchsicht_ab(k, z, v, server);
}

void zeige_darstellung(SeitenKontext& k, EinstellungenZustand& z, const Design& d) {
    bausteine::abstand(6);
    // Language names are passed as untranslated, so they read the same whichever language the
    // interface is in.
    zeige_wahlzeile(k, "Sprache", "sprache", stil::SPRACHEN, d.sprache, false);
    zeige_wahlzeile(k, "Farbschema", "theme", stil::FARBSCHEMATA, d.theme, true);
    zeige_wahlzeile(k, "Schriftart", "schrift", stil::SCHRIFTARTEN, d.schrift, true);
    zeige_signalfarbe(k, d.akzent);
    zeige_durchsicht(k, z, d.durchsicht);
}

// ---- Zwischenablage, Token-Limits, Pfade ----

// Each card's fields are greyed while its save runs: a confirmed save builds them afresh from
// the server's values, so what was typed meanwhile would be gone. Its save button stays greyed
// while the section is not there (`moeglich`): it would write defaults over the server's values.

void zeige_zwischenablage_karte(SeitenKontext& k, EinstellungenZustand& z, ZwischenablageEntwurf& e, bool moeglich) {
    bausteine::abstand(6);
    formularfelder(z.zwischenablage_sendung, [&] {
        std::string t = sprache::uebersetze("Wächter aktiv (speichert, was du kopierst)");
        ImGui::Checkbox(t.c_str(), &e.aktiv);
        leise(sprache::uebersetze("Höchstens so viele Einträge (gepinnte zählen nicht)"));
        ImGui::SetNextItemWidth(120);
        // The maximum is edited as text, so an empty or half-typed number can stand in the field.
        // It becomes part of a patch when the save button is pressed.
        ImGui::InputText("##max", &e.max);
        leise(sprache::uebersetze("Ausgeschlossene Apps (Programmname, einer pro Zeile)"));
        ImGui::InputTextMultiline("##apps", &e.apps, ImVec2(-1, ImGui::GetTextLineHeight() * 4 + 14));
    });
    if (speicherknopf(z.zwischenablage_sendung, !moeglich))
        speichere(k, zwischenablage_patch(e), "Zwischenablage gespeichert", z.zwischenablage_sendung);
}

void zeige_ki_name(const LimitKi& ki) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    // The draw list does not move the layout cursor, so the Dummy reserves the room for the dot;
    // without it the label would be drawn over the circle.
    ImGui::Dummy(ImVec2(10, 14));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(p.x + 5, p.y + 7), 4, stil::agent_farbe(ki.schluessel).u32());
    ImGui::SameLine();
    bausteine::text_roh(ki.label);
}

// Row i belongs to LIMIT_KIS[i] and edits texte[i], with the daily limit in `first` and the weekly
// one in `second`. Both arrays must keep the same order, or a limit would appear under another
// name.
void zeige_limit_tabelle(LimitTexte& texte) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
    if (ImGui::BeginTable("limits", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::TableNextRow();
        // The first header cell stays empty, since the name column has no heading.
        ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        bausteine::feldname("Tageslimit");
        ImGui::TableNextColumn();
        bausteine::feldname("Wochenlimit");
        std::string hinweis = sprache::uebersetze("kein Limit");
        for (size_t i = 0; i < LIMIT_KIS.size(); ++i) {
            // The fields are called "##tag" and "##woche" in each row; the row index in the id
            // stack keeps them apart.
            ImGui::PushID(int(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            zeige_ki_name(LIMIT_KIS[i]);
            ImGui::TableNextColumn();
            ImGui::SetNextItemWidth(150);
            ImGui::InputTextWithHint("##tag", hinweis.c_str(), &texte[i].first);
            ImGui::TableNextColumn();
            ImGui::SetNextItemWidth(150);
            ImGui::InputTextWithHint("##woche", hinweis.c_str(), &texte[i].second);
            ImGui::PopID();
        }
        // EndTable may be called just when BeginTable returned true, whereas the style variable
        // was pushed before the test and has to be popped in either case.
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void zeige_limits(SeitenKontext& k, EinstellungenZustand& z, LimitTexte& texte, bool moeglich) {
    bausteine::abstand(6);
    leise(sprache::uebersetze("Warnung ab 80 % (gelb) und 100 % (rot). Leer = kein Limit. Woche = Montag bis heute."));
    formularfelder(z.limits_sendung, [&] { zeige_limit_tabelle(texte); });
    if (speicherknopf(z.limits_sendung, !moeglich)) speichere(k, limits_patch(texte), "Limits gespeichert", z.limits_sendung);
}

void zeige_pfade(SeitenKontext& k, EinstellungenZustand& z, PfadTexte& texte, bool moeglich) {
    bausteine::abstand(6);
    formularfelder(z.pfade_sendung, [&] {
        // PFADFELDER[i] describes the field whose text is texte[i], so the order of the two has to
        // match. The index also gives the fields, all named "##pfad", distinct ids.
        for (size_t i = 0; i < PFADE; ++i) {
            const auto& f = PFADFELDER[i];
            std::string titel = sprache::uebersetze(f.titel);
            // Title and hint are translated separately and joined afterwards, so each needs its
            // own translation and the combined line needs none.
            if (!f.hinweis.empty()) titel = fuelle("{}  ·  {}", {titel, sprache::uebersetze(f.hinweis)});
            leise(titel);
            ImGui::PushID(int(i));
            if (f.mehrzeilig) ImGui::InputTextMultiline("##pfad", &texte[i], ImVec2(-1, ImGui::GetTextLineHeight() * 2 + 14));
            else {
                ImGui::SetNextItemWidth(-1);
                ImGui::InputText("##pfad", &texte[i]);
            }
            ImGui::PopID();
        }
    });
    if (speicherknopf(z.pfade_sendung, !moeglich))
        speichere(k, pfade_patch(texte), "Pfade gespeichert – Token-Daten werden neu eingelesen", z.pfade_sendung);
}

// ---- PC-Brücke, VPS-Claude, Remote-Desktop ----

void zeige_bruecke(const json& b) {
    bausteine::abstand(6);
    if (flagge(b, "verbunden")) {
        bausteine::marke("verbunden", stil::farben().gut);
        leise(sprache::uebersetze(fuelle("{} seit {}", {lies_textfeld(b, "name"), format::zeitpunkt(lies_textfeld(b, "seit"))})));
    } else {
        bausteine::marke("nicht verbunden", stil::farben().text_leise);
        leise(sprache::uebersetze("Am PC start.bat starten (Desktop-Verknüpfung „Morva Quellwerk“)."));
    }
    leise(sprache::uebersetze("Die Brücke liefert die Token-Zahlen, die Zwischenablage und Git vom PC."));
    // A recorded start failure is shown in either connection state, and it is looked up in each
    // frame this card is drawn.
    if (auto f = einrichten::lies_startfehler(bruecke::hol_lokalen_ordner(), einrichten::Dienst::Bruecke))
        bausteine::warnhinweis("Die PC-Brücke startete beim Programmstart nicht: " + *f);
    // Raises a shared flag; the dialog itself is not drawn from this card.
    if (bausteine::knopf(sprache::uebersetze("PC-Brücke einrichten"))) schale::BRUECKENDIALOG_ZEIGEN = true;
}

void zeige_vps_claude(SeitenKontext& k, const json& e) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> WAHL{{
        {"aus", "Aus"}, {"pcAus", "Nur wenn der PC aus ist"}, {"immer", "Immer"}}};
    bausteine::abstand(6);
    // A section that is not loaded, or a missing or non-text value, counts as "pcAus", so one
    // choice is highlighted from the start. A text outside the three keys highlights none.
    std::string wert = e.is_object() && e.contains("vpsClaude") && e["vpsClaude"].is_string() ? e["vpsClaude"].get<std::string>() : "pcAus";
    zeichnen::Fluss fluss;
    for (auto [schluessel, name] : WAHL)
        fluss.element(schluessel, [&] {
            if (bausteine::umschalter(schluessel == wert, sprache::uebersetze(name)) && schluessel != wert)
                speichere(k, {{"vpsClaude", schluessel}}, "VPS-Claude umgestellt");
        });
    leise(sprache::uebersetze("Claude auf dem VPS arbeitet neue Eingangs-Punkte ab. Verbraucht dein Claude-Limit."));
}

void zeige_kopierzeile(std::string_view text) {
    zeichnen::umbrochen(text, stil::farben().text, stil::Familie::Mono, 12);
    // Two of these lines can be on the page at once, both with a button "Kopieren". Using the text
    // itself as the id keeps the buttons apart, as long as the texts differ.
    ImGui::PushID(text.data(), text.data() + text.size());
    // The view need not end in a NUL, which SetClipboardText relies on, so a string is made first.
    if (bausteine::knopf_klein(sprache::uebersetze("Kopieren"))) ImGui::SetClipboardText(std::string(text).c_str());
    ImGui::PopID();
}

// Runs the tunnel setup on a background thread. The flag is set before the job starts, so the
// button is greyed from the next frame and a second run cannot be started from it; clearing the
// old result removes the previous message meanwhile.
void starte_rdp(SeitenKontext& k, EinstellungenZustand& z, std::string ziel) {
    z.rdp_laeuft->store(true);
    app::lege_ab(z.rdp_ergebnis, std::optional<RdpErgebnis>());
    // The job captures its own copies of the result and flag handles and the target text, not `z`
    // or `k`, so it does not touch page state directly.
    app::im_hintergrund(k.ctx, [ergebnis = z.rdp_ergebnis, laeuft = z.rdp_laeuft, ziel = std::move(ziel)] {
        auto r = bruecke::richte_rdp_tunnel_ein(bruecke::hol_lokalen_ordner(), ziel);
        // A plain string means success and carries the public key, which the page later turns into
        // a server command; the other alternative carries the error text.
        RdpErgebnis e = std::holds_alternative<std::string>(r) ? RdpErgebnis{true, std::get<std::string>(r)}
                                                               : RdpErgebnis{false, std::get<Fehlertext>(r).text};
        // The result is stored before the flag is cleared, so a frame that finds the button
        // enabled again also finds the outcome.
        app::lege_ab(ergebnis, std::optional(std::move(e)));
        laeuft->store(false);
    });
}

void zeige_fernzugriff_einrichten(SeitenKontext& k, EinstellungenZustand& z) {
    bausteine::abstand(6);
    leise(sprache::uebersetze("Vorher unter Sicherheit einschalten. Auf eigenes Risiko."));
    bausteine::abstand(6);
    stil::zeige(stil::fett(sprache::uebersetze("Mein PC")));
    // The suggestion derived from the server address is shown until the field is edited. From then
    // on the typed text counts, even when it is emptied, because an empty string is still a set
    // value.
    std::string feld = z.ssh_ziel.value_or(ssh_vorschlag(k.api.basis));
    leise(sprache::uebersetze("SSH-Anmeldung auf deinem Server (benutzer@server)"));
    ImGui::SetNextItemWidth(320);
    if (ImGui::InputText("##ssh_ziel", &feld)) z.ssh_ziel = feld;
    // The flag is read once, so the greying and the label agree within a frame even if the job
    // finishes in between.
    bool laeuft = z.rdp_laeuft->load();
    ImGui::BeginDisabled(laeuft);
    if (bausteine::knopf(sprache::uebersetze(laeuft ? "Richte ein …" : "Mein PC einrichten")))
        starte_rdp(k, z, std::string(text::getrimmt(feld)));
    ImGui::EndDisabled();
    leise(sprache::uebersetze("Schaltet den Remotedesktop an diesem PC ein (Windows fragt nach Administratorrechten) und verbindet die PC-Brücke mit dem Server."));
    // Works on a copy, since the background job may replace the result while this frame is drawing
    // it.
    if (auto e = app::kopie(z.rdp_ergebnis)) {
        if (!e->erfolg) {
            bausteine::fehlerhinweis(e->text);
        } else if (auto befehl = rdp_befehl(e->text)) {
            bausteine::warnhinweis("PC ist vorbereitet. Führe jetzt noch diesen Befehl einmal auf dem Server aus:");
            zeige_kopierzeile(*befehl);
        } else {
            // The key goes into a root command on the server: anything but one plain key line is refused.
            bausteine::fehlerhinweis("Der öffentliche Schlüssel hat eine unerwartete Form und wird nicht in den Befehl übernommen.");
        }
    }
    bausteine::abstand(10);
    stil::zeige(stil::fett(sprache::uebersetze("Server-Desktop")));
    leise(sprache::uebersetze("Diesen Befehl auf dem Server ausführen. Er installiert eine Desktop-Oberfläche, die nur über die Morva Quellwerk erreichbar ist."));
    // Shown regardless of the PC setup above; this command depends on no key or result.
    zeige_kopierzeile(std::string(RDP_SKRIPT) + " --desktop");
}

}  // namespace

// The common way of sending a settings patch. `sendung` comes by value, but its state is reached
// through a pointer, so the caller's copy sees the outcome. It is marked as begun before the job
// starts, which lets the form grey its fields without waiting for the thread.
void speichere(const SeitenKontext& k, json patch, std::string meldung, Sendung sendung) {
    sendung.beginne();
    app::starte_auftrag(k, [daten = json{{"patch", std::move(patch)}}, meldung = std::move(meldung), sendung](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = app::sende_aktion_faden(g.api, g.datenbestand, "einstellungen.update", daten);
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            // The failure is recorded for the form as well as returned: the state releases the
            // fields with their text intact, and the returned error goes to starte_auftrag.
            sendung.stand->store(SendeStand::Fehlgeschlagen);
            return *f;
        }
        app::melde(g.toasts, sprache::uebersetze(meldung));
        // Confirmation comes after the server's answer. The next mit_entwurf call for this form
        // then discards the draft and rebuilds it.
        sendung.stand->store(SendeStand::Bestaetigt);
        return std::nullopt;
    });
}

void zeige(SeitenKontext& k, EinstellungenZustand& z) {
    const auto& d = k.daten;
    auto fehler = d.fehler.find("einstellungen");
    bool hat_fehler = fehler != d.fehler.end();
    // An error of the section is shown above the cards but does not replace them; it also feeds
    // `moeglich`, which governs the save buttons of the three draft forms.
    if (hat_fehler) bausteine::fehlerhinweis(fehler->second);
    const json& e = d.einstellungen;
    bool moeglich = speichern_moeglich(e, hat_fehler);
    constexpr float RAUM = 10;

    bausteine::karte("Diese App", [&] { zeige_diese_app(k); });
    bausteine::abstand(RAUM);
    tresor::zeige_geschuetzt(k, "Zugang", "Hier legst du API-Schlüssel an und meldest Geräte ab.", z, zeige_zugang);
    bausteine::abstand(RAUM);
    tresor::zeige_geschuetzt(k, "Sicherheit", "Terminal, Remote-Desktop, Handy-Meldungen und die Windows-App ein- oder ausschalten.", z,
                             zeige_sicherheit);
    bausteine::abstand(RAUM);
    // The remote-desktop setup is left out when the server address is a local one.
    if (!bruecke::pruefe_lokal(k.api.basis)) {
        bausteine::karte("Remote-Desktop einrichten", [&] { zeige_fernzugriff_einrichten(k, z); });
        bausteine::abstand(RAUM);
    }
    // Both cards need a bridge record that is not marked "lokal"; without one, the VPS choice is
    // absent too.
    if (d.bruecke && !flagge(*d.bruecke, "lokal")) {
        const json& b = *d.bruecke;
        bausteine::spalten({[&] { bausteine::karte("PC-Brücke", [&] { zeige_bruecke(b); }); },
                            [&] { bausteine::karte("VPS-Claude", [&] { zeige_vps_claude(k, e); }); }});
        bausteine::abstand(RAUM);
    }
    // The appearance shown is the server's, normalised; a slider preview ends once the server's value moves.
    Design design = Design::aus_json(e);
    // Example: the server holds 20 and 35 is saved. The draft stays at 35 while the section still
    // says 20; when it says 35, the values differ, 35 is remembered and the draft ends. A change
    // from elsewhere, say to 50, ends a draft in the same way, and the slider then shows 50.
    if (design.durchsicht != z.durchsicht_server) {
        z.durchsicht_server = design.durchsicht;
        z.durchsicht_entwurf.reset();
        stil::DURCHSICHT_VORSCHAU = 255;
    }
    bausteine::spalten({[&] { bausteine::karte("Darstellung", [&] { zeige_darstellung(k, z, design); }); },
                        [&] {
                            mit_entwurf(z.zwischenablage_entwurf, z.zwischenablage_sendung, e, zwischenablage_entwurf, [&](ZwischenablageEntwurf& w) {
                                bausteine::karte("Zwischenablage", [&] { zeige_zwischenablage_karte(k, z, w, moeglich); });
                            });
                        }});
    bausteine::abstand(RAUM);
    // The builder receives just the "limits" part, or a null value when the section lacks it,
    // while mit_entwurf still decides by the whole section whether the draft is kept.
    mit_entwurf(z.limits_entwurf, z.limits_sendung, e,
                [](const json& x) { return limit_feldtexte(x.is_object() && x.contains("limits") ? x["limits"] : json()); },
                [&](LimitTexte& t) { bausteine::karte("Token-Limits", [&] { zeige_limits(k, z, t, moeglich); }); });
    bausteine::abstand(RAUM);
    mit_entwurf(z.pfade_entwurf, z.pfade_sendung, e, pfad_texte,
                [&](PfadTexte& t) { bausteine::karte("Pfade", [&] { zeige_pfade(k, z, t, moeglich); }); });
    bausteine::abstand(RAUM);
    tresor::zeige_geschuetzt(k, "Sicherungen", "Sicherungen enthalten alle deine Daten und lassen sich zurückspielen.", z, zeige_sicherungen);
}

}
