/*
 * Turns one frame's key presses into requests and draws the window listing the shortcuts.
 * lies_tasten collects the Strg presses and takes them out of ImGui's input; werte_aus turns that
 * result into at most one navigation and two flags. Since a press is gone once read, lies_tasten
 * and pruefe_enter must run before the widgets that would react to it, and a second call in the
 * same frame finds nothing. The checks for "?" and Escape only look.
 */
#include "schale/kuerzel.h"

#include <algorithm>

#include <imgui.h>

#include "schale/gleise.h"
#include "seite.h"
#include "sprache.h"

namespace kuerzel {

bool gelten_auf(uint64_t seite) { return seite != Seite::RDP && seite != Seite::TERMINAL; }

Kuerzelwirkung werte_aus(const Kuerzeltasten& t, std::span<const uint64_t> sichtbare) {
    Kuerzelwirkung w;
    // The digits follow the numbers on the tabs, so Einstellungen (the gear) has none.
    const std::vector<uint64_t> reiter = gleise::reiterseiten(sichtbare);
    // A digit without a tab does nothing: Strg+0 sets index 9, which needs ten tabs. With several
    // digits at once the highest index wins.
    for (size_t i = 0; i < t.ziffer.size(); ++i)
        if (t.ziffer[i] && i < reiter.size()) w.navigation = Navigation::zu_seite(reiter[i]);
    w.neues_projekt = t.n;
    w.palette_oeffnen = t.k;
    if (t.e) w.navigation = Navigation::zu_seite(Seite::EINGANG);
    if (t.komma) w.navigation = Navigation::zu_seite(Seite::EINSTELLUNGEN);
    return w;
}

namespace {

// GLFW numbers the printable keys by their ASCII codes.
constexpr int TASTE_0 = '0';
constexpr int TASTE_1 = '1';

bool gedrueckt(int taste) {
    const ImGuiIO& io = ImGui::GetIO();
    // The duration is 0 only in the first frame of a press, negative while the key is up. The
    // range test comes first because ImGui gives -1 for an unmapped key.
    return taste >= 0 && taste < IM_ARRAYSIZE(io.KeysDown) && io.KeysDownDuration[taste] == 0.0f;
}

// Hides the press from every widget drawn later in this frame. The key stays "up" until it is
// pressed again, so a held key does not come back as a fresh press in the next frame.
void entferne(int taste) {
    ImGuiIO& io = ImGui::GetIO();
    // No range test here: callers must have had true from gedrueckt for this key.
    io.KeysDown[taste] = false;
    io.KeysDownDuration[taste] = -1.0f;
}

}

bool pruefe_kuerzel(int taste) {
    if (!ImGui::GetIO().KeyCtrl || !gedrueckt(taste)) return false;
    entferne(taste);
    return true;
}

Kuerzeltasten lies_tasten() {
    Kuerzeltasten t;
    for (int i = 0; i < 9; ++i) t.ziffer[i] = pruefe_kuerzel(TASTE_1 + i);
    // Read apart from the loop because '0' comes before '1' in ASCII but last in `ziffer`.
    t.ziffer[9] = pruefe_kuerzel(TASTE_0);
    t.n = pruefe_kuerzel('N');
    t.k = pruefe_kuerzel('K');
    t.e = pruefe_kuerzel('E');
    t.komma = pruefe_kuerzel(',');
    return t;
}

bool fragezeichen_gedrueckt() {
    const ImVector<ImWchar>& zeichen = ImGui::GetIO().InputQueueCharacters;
    // Looks at typed characters, not key codes, so the keyboard layout does not matter.
    return std::find(zeichen.begin(), zeichen.end(), static_cast<ImWchar>('?')) != zeichen.end();
}

bool liste_umschalten(bool fragezeichen, bool tastatur_belegt) { return fragezeichen && !tastatur_belegt; }

bool escape_gedrueckt() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

bool pruefe_enter() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyShift || io.KeyCtrl) return false;
    bool da = false;
    for (int taste : {ImGui::GetKeyIndex(ImGuiKey_Enter), ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)}) {
        if (!gedrueckt(taste)) continue;
        // No early return: if both Enter keys went down in this frame, both must be removed, or
        // the field would still see one.
        entferne(taste);
        da = true;
    }
    return da;
}

namespace {

constexpr Kuerzelzeile ZEILEN[] = {
    {"Strg + 1 … 9 / 0", "Seite 1 bis 10 wechseln"},
    {"Strg + ,", "Einstellungen"},
    {"Strg + K", "Suchen oder Befehl"},
    {"Strg + N", "Neues Projekt"},
    {"Strg + E", "Zum Eingang"},
    {"Enter", "Im Eingang: speichern"},
    {"Umschalt + Enter", "Im Eingang: neue Zeile"},
    {"?", "Diese Liste"},
};

}

std::span<const Kuerzelzeile> zeilen() { return ZEILEN; }

void zeige_kuerzelzeile(std::string_view tasten, std::string_view beschreibung, const stil::Farbe& farbe) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::PushStyleColor(ImGuiCol_Text, farbe.vec4());
    ImGui::TextUnformatted(sprache::uebersetze(tasten).c_str());
    ImGui::PopStyleColor();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(sprache::uebersetze(beschreibung).c_str());
}

void zeige_tastenkuerzel(bool& offen) {
    if (!offen) return;
    const stil::Farbe warnung = stil::farben().warnung;
    // ImGui builds the window's identity only from "###" on, so a language change keeps the same
    // window.
    const std::string titel = sprache::uebersetze("Tastenkürzel") + "###tastenkuerzel";
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Centred on each opening only, so the user can move it afterwards.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin(titel.c_str(), &offen,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        // Two columns, so the descriptions line up.
        if (ImGui::BeginTable("##kuerzel", 2, ImGuiTableFlags_SizingFixedFit)) {
            for (const Kuerzelzeile& z : ZEILEN) zeige_kuerzelzeile(z.tasten, z.beschreibung, warnung);
            ImGui::EndTable();
        }
    }
    // Begin needs its End even when it returns false, unlike the table above.
    ImGui::End();
}

}
