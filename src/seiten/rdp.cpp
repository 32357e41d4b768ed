// The Remote-Desktop page: target cards with their status, and the session around the view.
#include "seiten/rdp.h"

#include <algorithm>

#include <imgui.h>

#include "auftrag.h"
#include "bausteine.h"
#include "eingabe.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "stil.h"

namespace app {

// The job keeps its own copy of slot, because the parameter is gone once this function has
// returned.
void lade_rdp_status(const SeitenKontext& k, Slot<nlohmann::json> slot) {
    starte_auftrag(k, [slot](const Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.hol_json("/api/rdp/status");
        // Leaving here skips lege_ab, which is how the last good status survives a failed request.
        if (auto* f = std::get_if<ApiFehler>(&r)) return *f;
        lege_ab(slot, std::optional(std::get<nlohmann::json>(std::move(r))));
        return std::nullopt;
    });
}

}  // namespace app

namespace seiten::rdp {

namespace {
// A missing field or one of another type counts as false; get<bool> alone would throw on a string
// or number.
bool wahr(const nlohmann::json& j, std::string_view feld) {
    auto it = j.find(feld);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}
}

// Decides whether the connect button of a target can be pressed. The tests run from left to right,
// so the fields are looked up only in an existing object.
bool bereit(const std::optional<nlohmann::json>& status, std::string_view ziel) {
    return status && status->is_object() && wahr(*status, "guacd") && wahr(*status, ziel);
}

// The first obstacle found is the one shown. No reply yet comes before guacd, and guacd before the
// target: {"guacd": true, "pc": false} yields the aus text of "pc", while a reply that is no
// object is reported like a stopped guacd.
std::string_view statuszeile(const std::optional<nlohmann::json>& status, const Ziel& ziel) {
    if (!status) return "Status wird geprüft …";
    if (!status->is_object() || !wahr(*status, "guacd")) return "guacd läuft nicht";
    return wahr(*status, ziel.id) ? "Erreichbar" : ziel.aus;
}

std::pair<uint32_t, uint32_t> startgroesse(float w, float h) {
    // The limits are compared as double because float cannot hold UINT32_MAX; it would round up to
    // 2^32, which no longer fits the cast.
    auto u32 = [](float v) { return uint32_t(std::clamp<double>(double(v), 0, double(UINT32_MAX))); };
    // 40 points come off the height before the minimum applies: 1200 x 700 becomes 1200 x 660, and
    // 600 x 400 becomes 800 x 500.
    return {u32(std::max(w, 800.0f)), u32(std::max(h - 40, 500.0f))};
}

// This is also the list of parameters the login can serve: zeige_sitzung ends the session on a
// name without a label, and zeige_anmeldung relies on that when it dereferences the result. A new
// parameter therefore starts here.
std::optional<std::string_view> anmeldelabel(std::string_view name) {
    if (name == "username") return "Benutzername";
    if (name == "password") return "Passwort";
    if (name == "domain") return "Domäne (bei Bedarf)";
    return std::nullopt;
}

void sende_strg_alt_entf(RdpSitzung& s) {
    // The last key goes down while the first two are held; the release runs in reverse so that the
    // desktop sees one complete combination and no key stays pressed.
    for (uint32_t k : {0xffe3u, 0xffe9u, 0xffffu}) s.sende_taste(k, true);
    for (uint32_t k : {0xffffu, 0xffe9u, 0xffe3u}) s.sende_taste(k, false);
    // The click on the toolbar took the focus away from the view; this asks the view to take it
    // back when it is next drawn.
    s.fokus_anfordern = true;
}

void sende_anmeldung(RdpSitzung& s, std::vector<std::pair<std::string, std::string>>& felder) {
    // Taking the list out first leaves the page's fields empty at once, and the entered values
    // live only until this function returns.
    auto liste = std::exchange(felder, {});
    for (const auto& [name, wert] : liste) s.sende_strom({"argv", "text/plain", name}, wert);
    {
        // The display state is shared, so it is changed only under its lock. Resetting the request
        // is what closes the login window: zeige_sitzung shows it as long as benoetigt is set.
        std::lock_guard l(s.anzeige->sperre);
        s.anzeige->a.benoetigt.reset();
    }
    s.fokus_anfordern = true;
}

namespace {

// Only records the choice in gewaehlt; the session is started by zeige after the table is
// finished. The stored pointer stays valid because the targets are the constants in ZIELE.
void zeige_ziel(const Ziel& z, const std::optional<nlohmann::json>& status, std::optional<const Ziel*>& gewaehlt) {
    const stil::Farben f = stil::farben();
    const bool ok = bereit(status, z.id);
    bausteine::abstand(6);
    bausteine::marke(sprache::uebersetze(ok ? "Bereit" : "Nicht verbunden"), ok ? f.gut : f.text_leise);
    stil::zeige({sprache::uebersetze(statuszeile(status, z)), std::nullopt, 12, f.text_leise});
    bausteine::abstand(4);
    // While disabled the button is drawn but cannot be clicked, so a target that is not ready
    // never reaches gewaehlt.
    ImGui::BeginDisabled(!ok);
    ImGui::PushStyleColor(ImGuiCol_Button, f.signal.vec4());
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, f.signal.vec4());
    ImGui::PushStyleColor(ImGuiCol_Text, f.auf_signal.vec4());
    ImGui::PushFont(stil::schrift_fuer(stil::fett("")));
    if (ImGui::Button((sprache::uebersetze("Verbinden") + "##" + std::string(z.id)).c_str())) gewaehlt = &z;
    ImGui::PopFont();
    ImGui::PopStyleColor(3);
    ImGui::EndDisabled();
}

void zeige_ziele(const std::optional<nlohmann::json>& status, std::optional<const Ziel*>& gewaehlt) {
    // EndTable may be called only if BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable("rdp_ziele", 2, ImGuiTableFlags_SizingStretchSame)) return;
    for (const auto& z : ZIELE) {
        ImGui::TableNextColumn();
        ImGui::PushID(z.id.data());
        bausteine::karte(sprache::uebersetze(z.titel), [&] { zeige_ziel(z, status, gewaehlt); });
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// Needs an existing session. A click on the leave button only sets verlassen, since the caller
// goes on using the session in this frame.
void zeige_verbindungsstatus(RdpSeite& seite, Verbindungszustand zustand, const std::string& meldung, bool& verlassen) {
    RdpSitzung& s = *seite.sitzung;
    const stil::Farben f = stil::farben();
    stil::zeige(stil::fett(s.bezeichnung));
    ImGui::SameLine();
    if (zustand == Verbindungszustand::Verbindet) bausteine::marke(sprache::uebersetze("Verbindet …"), f.warnung);
    else if (zustand == Verbindungszustand::Verbunden) bausteine::marke(sprache::uebersetze("Verbunden"), f.gut);
    else bausteine::marke(sprache::uebersetze("Getrennt"), f.fehler);
    if (!meldung.empty()) {
        ImGui::SameLine();
        stil::zeige(stil::gedaempft(meldung));
    }
    // The toolbar, right-aligned.
    const ImGuiStyle& st = ImGui::GetStyle();
    auto breite = [&](std::string_view t) { return ImGui::CalcTextSize(std::string(t).c_str()).x + st.FramePadding.x * 2; };
    const std::string trennen = sprache::uebersetze(zustand == Verbindungszustand::Getrennt ? "Zurück" : "Trennen");
    const std::string sae = sprache::uebersetze("Strg+Alt+Entf"), ablage = sprache::uebersetze("Zwischenablage");
    // The total has to be known before the first button is placed, so this sum must match the
    // buttons drawn below. Widths of 80, 110 and 120 with a spacing of 8 make 326, and the row
    // starts 326 left of the right edge.
    float gesamt = breite(trennen);
    if (zustand == Verbindungszustand::Verbunden) gesamt += breite(sae) + breite(ablage) + st.ItemSpacing.x * 2;
    const float rechts = ImGui::GetWindowContentRegionMax().x;
    ImGui::SameLine(std::max(rechts - gesamt, ImGui::GetCursorPosX()));
    if (zustand == Verbindungszustand::Verbunden) {
        if (ImGui::Button(sae.c_str())) sende_strg_alt_entf(s);
        ImGui::SameLine();
        if (ImGui::Button(ablage.c_str())) seite.zwischenablage_offen = !seite.zwischenablage_offen;
        ImGui::SameLine();
    }
    if (ImGui::Button(trennen.c_str())) verlassen = true;
}

void zeige_zwischenablage(SeitenKontext& k, RdpSeite& seite) {
    zeichnen::mehrzeilig("##rdp_sende_text", seite.sende_text, sprache::uebersetze("Text für die Zwischenablage des Desktops"),
                         420, 2);
    ImGui::SameLine();
    // The button stands first in the condition so that it is drawn even with an empty text. The
    // text stays in the field after sending and can be sent again.
    if (bausteine::knopf("An Desktop senden") && !seite.sende_text.empty()) {
        seite.sitzung->sende_strom({"clipboard", "text/plain"}, seite.sende_text);
        app::melde(k.toasts, sprache::uebersetze("Text an den Desktop gesendet"));
    }
}

void zeige_anmeldung(RdpSeite& seite, bool& senden, bool& abbrechen) {
    stil::zeige(stil::klein(sprache::uebersetze("Benutzerkonto dieses Rechners. Die Eingaben werden nicht gespeichert.")));
    for (auto& [name, wert] : seite.anmeldefelder) {
        // Every input has the same label "##wert"; the field name on the ID stack keeps them apart
        // for ImGui.
        ImGui::PushID(name.c_str());
        stil::zeige(stil::klein(sprache::uebersetze(*anmeldelabel(name))));
        ImGui::SetNextItemWidth(-1);
        if (eingabe::begrenzt("##wert", "", wert, 20000, name == "password" ? ImGuiInputTextFlags_Password : 0))
            senden = true;
        ImGui::PopID();
    }
    bausteine::abstand(6);
    if (bausteine::hauptknopf("Anmelden")) senden = true;
    ImGui::SameLine();
    if (bausteine::knopf("Abbrechen")) abbrechen = true;
}

// Moves the session out of the page, so the next frame shows the target cards again. The lock ends
// with the inner block, before s and what it owns are destroyed at the end of the function. The
// login fields are cleared so that nothing typed carries over into the next session.
void verlasse(RdpSeite& seite) {
    std::optional<RdpSitzung> s = std::exchange(seite.sitzung, std::nullopt);
    if (s) {
        std::lock_guard l(s->status->sperre);
        seite.meldung = sprache::uebersetze("Getrennt: " + s->status->meldung);
    }
    seite.anmeldefelder.clear();
}

// Copies the shared state out under short locks and draws from the copies. The two locks are never
// held together here, and neither is held during ::rdp::zeige, which locks the display itself.
void zeige_sitzung(SeitenKontext& k, RdpSeite& seite) {
    RdpSitzung& s = *seite.sitzung;
    std::optional<std::string> ablage;
    std::optional<std::vector<std::string>> benoetigt;
    {
        std::lock_guard l(s.anzeige->sperre);
        // Taken out rather than copied, so one text from the desktop reaches the local clipboard
        // and the toast only once.
        ablage = std::exchange(s.anzeige->a.zwischenablage, std::nullopt);
    }
    if (ablage) {
        ImGui::SetClipboardText(ablage->c_str());
        app::melde(k.toasts, sprache::uebersetze("Text vom Desktop in die Zwischenablage kopiert"));
    }
    Verbindungszustand zustand;
    std::string meldung;
    {
        std::lock_guard l(s.status->sperre);
        zustand = s.status->zustand;
        meldung = s.status->meldung;
    }
    {
        std::lock_guard l(s.anzeige->sperre);
        // Copied, not taken: the request must still be there in the next frame, until
        // sende_anmeldung resets it.
        benoetigt = s.anzeige->a.benoetigt;
    }
    bool verlassen = false;
    zeige_verbindungsstatus(seite, zustand, meldung, verlassen);
    if (seite.zwischenablage_offen && zustand == Verbindungszustand::Verbunden) zeige_zwischenablage(k, seite);
    stil::zeige(stil::klein(sprache::uebersetze(
        "Klick ins Bild gibt Maus und Tastatur an den Desktop. Strg+V sendet deine Zwischenablage als Text. Zum Verlassen "
        "außerhalb des Bildes klicken.")));
    ::rdp::zeige(s, 4.0f);

    if (benoetigt) {
        // A single unknown name is enough to leave, because the window could not ask for that
        // value.
        bool fremd = std::any_of(benoetigt->begin(), benoetigt->end(), [](const std::string& n) { return !anmeldelabel(n); });
        if (fremd) {
            verlassen = true;
        } else {
            // Runs in every frame while the window is open. Only missing names are added, so text
            // already typed is kept.
            for (const auto& n : *benoetigt)
                if (std::none_of(seite.anmeldefelder.begin(), seite.anmeldefelder.end(), [&](const auto& p) { return p.first == n; }))
                    seite.anmeldefelder.emplace_back(n, "");
            bool senden = false, abbrechen = false;
            ImGui::SetNextWindowSize(ImVec2(380, 0), ImGuiCond_Always);
            // Over the middle of the picture, not over the status row.
            const ImGuiViewport* v = ImGui::GetMainViewport();
            ImGui::SetNextWindowPos(ImVec2(v->Pos.x + v->Size.x / 2, v->Pos.y + v->Size.y / 2), ImGuiCond_Appearing,
                                    ImVec2(0.5f, 0.5f));
            // ImGui derives the window's ID from the part starting at "###", so it stays the same
            // window whatever the translated title says.
            const std::string titel = sprache::uebersetze("Anmelden bei " + s.bezeichnung) + "###rdp_anmeldung";
            if (ImGui::Begin(titel.c_str(), nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize))
                zeige_anmeldung(seite, senden, abbrechen);
            // Unlike EndTable, End is required even when Begin returned false.
            ImGui::End();
            if (senden) sende_anmeldung(s, seite.anmeldefelder);
            if (abbrechen) verlassen = true;
        }
    }
    // Has to stay the last step: verlasse empties seite.sitzung, and the reference s is invalid
    // from then on.
    if (verlassen) verlasse(seite);
}

}  // namespace

void zeige(SeitenKontext& k, RdpSeite& seite) {
    if (seite.sitzung) {
        zeige_sitzung(k, seite);
        return;
    }
    const auto jetzt = std::chrono::steady_clock::now();
    // Asks on the first visit and then again once more than 15 seconds have passed. The time is
    // noted before the request starts, so later frames do not start another one while it is
    // running, and a failed one is retried after the same interval.
    if (!seite.status_abgefragt || jetzt - *seite.status_abgefragt > std::chrono::seconds(15)) {
        seite.status_abgefragt = jetzt;
        app::lade_rdp_status(k, seite.status);
    }
    // Without input there might be no further frame; this wakes the page so that the interval
    // above is noticed.
    k.ctx.neu_zeichnen_nach(5.0);
    stil::zeige(stil::gedaempft(sprache::uebersetze("Rechner auswählen und mit dem dortigen Benutzerkonto anmelden.")));
    if (!seite.meldung.empty()) stil::zeige(stil::klein(seite.meldung));
    std::optional<const Ziel*> gewaehlt;
    zeige_ziele(app::kopie(seite.status), gewaehlt);
    if (gewaehlt) {
        // Measured below the cards, this is only a starting value; the view negotiates the real
        // size once it is drawn.
        const ImVec2 v = ImGui::GetContentRegionAvail();
        auto [b, h] = startgroesse(v.x, v.y);
        seite.meldung.clear();
        seite.sitzung = RdpSitzung::starte(k.api, k.ctx, std::string((*gewaehlt)->id),
                                           sprache::uebersetze((*gewaehlt)->titel), b, h);
    }
}

}  // namespace seiten::rdp
