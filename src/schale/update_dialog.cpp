/*
 * Offers an available update in a centred window and acts on the button clicked. angebot is the
 * one test behind both update_dialog_offen and zeige_update_dialog; it copies version and note
 * under the lock, so nothing is drawn while the lock is held. zeige_update_inhalt just draws and
 * reports the choice, which zeige_update_dialog carries out after the window has ended.
 */
#include "schale/update_dialog.h"

#include <optional>
#include <string>
#include <utility>

#include <imgui.h>

#include "app.h"
#include "bausteine.h"
#include "seiten/gemeinsam.h"
#include "sprache.h"
#include "stil.h"
#include "version.h"

namespace schale {

UpdateWahl zeige_update_inhalt(std::string_view version, std::string_view hinweis) {
    // An invisible item as wide as the wrap position below, so the auto-sized window has a width
    // that does not hang on the text.
    ImGui::Dummy(ImVec2(420, 0));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420);
    ImGui::TextWrapped("%s",
                       sprache::uebersetze(seiten::fuelle("Version {} ist da (du hast {}).", {version, PROGRAMM_VERSION}))
                           .c_str());
    if (!hinweis.empty()) stil::zeige_umbrochen(stil::gedaempft(hinweis));
    ImGui::Dummy(ImVec2(0, 6));
    stil::zeige_umbrochen(stil::klein(
        sprache::uebersetze("Die App startet dabei neu. Offene Terminals und Remote-Desktop werden getrennt.")));
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 8));
    UpdateWahl wahl = UpdateWahl::Nichts;
    if (bausteine::knopf(sprache::uebersetze("Jetzt installieren")).geklickt) wahl = UpdateWahl::Installieren;
    ImGui::SameLine();
    if (bausteine::knopf(sprache::uebersetze("Später")).geklickt) wahl = UpdateWahl::Spaeter;
    return wahl;
}

namespace {
// The version on offer and its note, while the dialog shows.
std::optional<std::pair<std::string, std::string>> angebot(const App& a) {
    std::lock_guard l(a.update_info->sperre);
    const auto& stand = a.update_info->wert;
    // Postponing is tied to one version: after "Später" on 1.2 that offer stays hidden, while 1.3
    // opens the dialog again.
    if (!stand || stand->art != UpdateStand::Art::Verfuegbar || a.update_spaeter == stand->version) return std::nullopt;
    return std::pair{stand->version, stand->hinweis};
}
}

bool update_dialog_offen(const App& a) { return angebot(a).has_value(); }

void zeige_update_dialog(App& a) {
    auto offen = angebot(a);
    if (!offen) return;
    const auto& [version, hinweis] = *offen;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // ImGui takes the window's identity from the part after "###", so a title in another language
    // is still the same window.
    const std::string titel = sprache::uebersetze("Update verfügbar") + "###update";
    UpdateWahl wahl = UpdateWahl::Nichts;
    if (ImGui::Begin(titel.c_str(), nullptr,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings))
        wahl = zeige_update_inhalt(version, hinweis);
    // End has to follow Begin even when Begin returned false; the choice is then still Nichts.
    ImGui::End();
    if (wahl == UpdateWahl::Spaeter) a.update_spaeter = version;
    if (wahl == UpdateWahl::Installieren) app::starte_update(a);
}

}
