/*
 * Draws the login page and sends the login. zeige lays out one frame: title, clock, the card
 * filled by formular, then the setup dialog. formular edits the fields in App directly and, on
 * Enter or a click, asks darf_senden before it calls sende. The shared flag anmeldung_laeuft
 * connects the frames: sende sets it, and while it is set the button is disabled and darf_senden
 * refuses.
 */
#include "schale/anmeldung.h"

#include <cctype>
#include <cmath>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app.h"
#include "auftrag.h"
#include "bruecke.h"
#include "format.h"
#include "bausteine.h"
#include "eingabe.h"
#include "einrichten/dialog.h"
#include "flaeche.h"
#include "sprache.h"
#include "stil.h"

namespace anmeldung {

namespace {

constexpr float KARTE_BREITE = 360;
constexpr float KARTE_RAND = 20;

void zentriert(const stil::Stiltext& t) {
    flaeche::zentriere(stil::textgroesse(t).x);
    stil::zeige(t);
}

void formular(App& a, const stil::Farben& f) {
    stil::zeige(stil::klein(sprache::uebersetze("Server")));
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Once laden_gestartet is set, sende keeps the existing a.api, so a changed address would have
    // no effect.
    ImGui::BeginDisabled(a.laden_gestartet);
    ImGui::InputTextWithHint("##server", "https://quellwerk.deine-domain.de", &a.server_adresse);
    ImGui::EndDisabled();
    if (unverschluesselt(a.server_adresse)) {
        ImGui::Dummy(ImVec2(0, 2));
        bausteine::warnhinweis(
            sprache::uebersetze("Ohne https gehen Passwort und Token unverschlüsselt über das Netz."));
    }
    ImGui::Dummy(ImVec2(0, 4));

    stil::zeige(stil::klein(sprache::uebersetze("Passwort")));
    ImGui::SetNextItemWidth(-FLT_MIN);
    // With EnterReturnsTrue the field reports Enter, not every edit.
    bool enter = ImGui::InputText("##passwort", &a.passwort,
                                  ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
    stil::zeige(stil::klein(sprache::uebersetze("2FA-Code (lokal ohne 2FA leer lassen)")));
    ImGui::SetNextItemWidth(-FLT_MIN);
    enter |= eingabe::begrenzt("##code", "", a.code, 8);
    ImGui::Dummy(ImVec2(0, 8));

    bool laeuft = a.anmeldung_laeuft->load();
    std::string text = sprache::uebersetze(laeuft ? "Melde an …" : "Anmelden");
    ImGui::BeginDisabled(laeuft);
    ImGui::PushStyleColor(ImGuiCol_Button, f.signal.vec4());
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, stil::mal(f.signal, 0.9f).vec4());
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, stil::mal(f.signal, 0.8f).vec4());
    ImGui::PushStyleColor(ImGuiCol_Text, f.auf_signal.vec4());
    ImGui::PushFont(stil::schrift(stil::Familie::Fett, stil::GROESSE_TEXT));
    bool klick = ImGui::Button((text + "##anmelden").c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 30));
    ImGui::PopFont();
    ImGui::PopStyleColor(4);
    ImGui::EndDisabled();
    // The text fields stay usable during a login, so Enter can arrive although the button is
    // disabled; darf_senden catches that case.
    if ((klick || enter) && darf_senden(laeuft, a.server_adresse, a.passwort)) sende(a);

    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, f.text_leise.vec4());
    ImGui::PushFont(stil::schrift(stil::Familie::Proportional, stil::GROESSE_KLEIN));
    ImGui::TextWrapped("%s", sprache::uebersetze("Dein Login auf deinem Server (Passwort + Code aus der 2FA-App).").c_str());
    ImGui::PopFont();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 4));
    if (bausteine::link(sprache::uebersetze("Neu hier? Einrichten")).geklickt) {
        a.einrichten.schritt = 1;
        a.ctx.neu_zeichnen();
    }

    if (auto stand = app::kopie(a.update_info); stand && stand->art == UpdateStand::Art::Verfuegbar) {
        ImGui::Dummy(ImVec2(0, 6));
        if (bausteine::knopf(sprache::uebersetze("Update " + stand->version + " installieren")).geklickt)
            app::starte_update(a);
    }
}

}

// An address of blanks alone counts as empty, whereas the password is tested as typed.
bool darf_senden(bool laeuft, std::string_view server_adresse, std::string_view passwort) {
    return !laeuft && !passwort.empty() && !sprache::ohne_leerraum(server_adresse).empty();
}

bool unverschluesselt(std::string_view server_adresse) {
    std::string a(sprache::ohne_leerraum(server_adresse));
    for (char& c : a) c = char(std::tolower(static_cast<unsigned char>(c)));
    return a.starts_with("http://") && !bruecke::pruefe_lokal(a);
}

// The flag is set before the login is handed over, so the next frame already sees it. Address and
// code are trimmed, but the password goes out exactly as typed, since blanks may belong to it.
void sende(App& a) {
    a.anmeldung_laeuft->store(true);
    if (!a.laden_gestartet) a.api = ApiKlient::neu(sprache::ohne_leerraum(a.server_adresse), std::nullopt);
    app::melde_an(a.ctx, a.api, a.passwort, std::string(sprache::ohne_leerraum(a.code)), a.anmelde_ergebnis);
}

// For the fields of a valid time the result is five characters plus the zero, which fits the 8
// bytes: hour 9, minute 5 gives "09:05".
std::string uhrzeit(const std::tm& t) {
    char puffer[8];
    std::snprintf(puffer, sizeof puffer, "%02d:%02d", t.tm_hour % 24, t.tm_min % 60);
    return puffer;
}

void zeige(App& a) {
    stil::Farben f = stil::farben();
    // The gap above the title is 18 % of the free height but at least 20: a height of 600 gives
    // 108, a height of 100 gives 20. The next line rounds it to steps of 1/32.
    float oben = std::max(20.0f, ImGui::GetContentRegionAvail().y * 0.18f);
    ImGui::Dummy(ImVec2(0, std::round(oben * 32) / 32));

    zentriert({"MORVA QUELLWERK", stil::Familie::Anzeige, 22, f.text});
    // One reading serves both the clock and the redraw at the end: at second 45 the next frame is
    // due in 15 seconds.
    const std::tm ortszeit = format::ortszeit(std::time(nullptr));
    zentriert(stil::punktschrift(uhrzeit(ortszeit), 28));
    ImGui::Dummy(ImVec2(0, 14));

    // Centring needs the outer width, 360 + 2 * 20 = 400, while flaeche::zeige is given the 360
    // and the padding separately.
    flaeche::zentriere(KARTE_BREITE + 2 * KARTE_RAND);
    flaeche::zeige({f.flaeche, f.rahmen, 4, ImVec2(KARTE_RAND, KARTE_RAND)}, KARTE_BREITE, [&] { formular(a, f); });
    // A finished installation hands its address to the form, even when it ended while closed.
    if (auto adresse = einrichten::zeige(a.einrichten, a.ctx)) a.server_adresse = *adresse;
    // The clock changes every minute without any input.
    a.ctx.neu_zeichnen_nach(60 - ortszeit.tm_sec);
}

}
