/*
 * Draws the unlock card that stands in for guarded content and turns its two text fields into one
 * request body. While zeigt_inhalt says no, zeige_geschuetzt has zeige_entsperren draw the card; a
 * click or Enter passes through nimm_entsperr_anfrage, and the body it gives back goes on to
 * entsperre. The typed texts live in k.entsperren, so gates drawn with the same context share
 * them.
 */
#include "schale/tresor_tor.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "bausteine.h"
#include "eingabe.h"
#include "flaeche.h"
#include "sprache.h"
#include "stil.h"

namespace tresor {

bool zeigt_inhalt(const TresorStatus& status) { return !status.verfuegbar || status.entsperrt; }

std::optional<nlohmann::json> nimm_entsperr_anfrage(EntsperrFormular& formular, bool code_noetig) {
    // This is a view and may point into formular.code, so it is copied into the body before that
    // text is cleared. The password is sent exactly as typed, spaces included.
    std::string_view code = sprache::ohne_leerraum(formular.code);
    if (formular.passwort.empty() || (code_noetig && code.empty())) return std::nullopt;
    nlohmann::json body = {{"passwort", formular.passwort}, {"code", std::string(code)}, {"dauerhaft", true}};
    formular.passwort.clear();
    formular.code.clear();
    return body;
}

void zeige_entsperren(SeitenKontext& k, std::string_view titel, std::string_view beschreibung) {
    stil::Farben f = stil::farben();
    ImGui::Dummy(ImVec2(0, 12));
    // The card is at most 420 wide and shrinks with the window: 300 available gives 260, and the
    // 40 is added again for centring.
    float breite = std::min(ImGui::GetContentRegionAvail().x - 40, 420.0f);
    flaeche::zentriere(breite + 40);
    // Two or three gates on one page: with shared ids, typing and clicks reach none of them.
    ImGui::PushID(titel.data(), titel.data() + titel.size());
    // Read once, so that explanation, hint and submission rule agree within a frame even if the
    // flag changes meanwhile.
    const bool code_noetig = k.tresor->zwei_faktor.load();
    flaeche::zeige({f.flaeche, f.rahmen}, breite, [&] {
        stil::Stiltext kopf = stil::fett(sprache::uebersetze(sprache::uebersetze(titel) + ": entsperren"));
        kopf.groesse = 17;
        stil::zeige(kopf);
        ImGui::Dummy(ImVec2(0, 4));
        // A server without 2FA asks for no code, and the explanation does not either.
        const char* sicherheit = code_noetig
                                     ? " Zur Sicherheit brauchst du dafür einmal dein Login-Passwort und einen frischen 2FA-Code."
                                     : " Zur Sicherheit brauchst du dafür einmal dein Login-Passwort.";
        std::string erklaerung = sprache::uebersetze(
            sprache::uebersetze(beschreibung) + sicherheit +
            " In der App bleibt es danach dauerhaft entsperrt, bis du unten auf „jetzt sperren“ klickst oder dieses Gerät "
            "abmeldest.");
        ImGui::PushStyleColor(ImGuiCol_Text, f.text_zweit.vec4());
        ImGui::TextWrapped("%s", erklaerung.c_str());
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 10));

        ImGui::SetNextItemWidth(breite);
        bool enter = ImGui::InputTextWithHint("##tresor_passwort", sprache::uebersetze("Login-Passwort").c_str(),
                                              &k.entsperren.passwort,
                                              ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SetNextItemWidth(breite);
        const char* hinweis = code_noetig ? "2FA-Code (6 Ziffern)" : "2FA-Code (lokal ohne 2FA leer lassen)";
        // With |= the call runs even when Enter came from the password field; a short-circuiting
        // || would leave the code field out of that frame.
        enter |= eingabe::begrenzt("##tresor_code", sprache::uebersetze(hinweis), k.entsperren.code, 8);
        ImGui::Dummy(ImVec2(0, 6));
        bool klick = bausteine::hauptknopf("Entsperren").geklickt;
        if (klick || enter) {
            // A successful take empties the form before the server has answered, so a refused
            // password has to be typed again.
            if (auto body = nimm_entsperr_anfrage(k.entsperren, code_noetig)) entsperre(k, std::move(*body));
        }
    });
    ImGui::PopID();
}

}
