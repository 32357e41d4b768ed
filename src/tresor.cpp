#include "tresor.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "auftrag.h"
#include "bausteine.h"
#include "eingabe.h"
#include "flaeche.h"
#include "sprache.h"
#include "stil.h"

namespace tresor {

void uebernimm_status(TresorStatus& status, const nlohmann::json& antwort) {
    if (!antwort.is_object() || antwort.empty()) {
        status.verfuegbar = true;
        status.entsperrt = false;
        status.dauerhaft = false;
        return;
    }
    auto flagge = [&](const char* schluessel, bool sonst) {
        auto it = antwort.find(schluessel);
        return it != antwort.end() && it->is_boolean() ? it->get<bool>() : sonst;
    };
    status.verfuegbar = flagge("verfuegbar", true);
    status.entsperrt = flagge("entsperrt", false);
    status.dauerhaft = flagge("dauerhaft", false);
    auto it = antwort.find("leerlaufMin");
    if (it != antwort.end() && (it->is_number_unsigned() || (it->is_number_integer() && it->get<int64_t>() >= 0)))
        status.leerlauf_min = uint32_t(it->get<uint64_t>());
}

void lade_status(const ApiKlient& api, TresorStatus& status) {
    auto antwort = api.hol_json("/api/entsperren/status");
    if (auto* j = std::get_if<nlohmann::json>(&antwort)) uebernimm_status(status, *j);
}

void pruefe_status_faden(ApiKlient api, std::shared_ptr<TresorStatus> status, GuiKontext ctx,
                         std::shared_ptr<Sitzung> sitzung) {
    while (sitzung->laeuft()) {
        lade_status(api, *status);
        // A reply that arrives after the logout must not stand for the next login.
        if (!sitzung->laeuft()) return;
        ctx.neu_zeichnen();
        if (!sitzung->warte(std::chrono::seconds(15))) return;
    }
}

void starte_statuspruefung(ApiKlient api, std::shared_ptr<TresorStatus> status, GuiKontext ctx,
                           std::shared_ptr<Sitzung> sitzung) {
    app::im_hintergrund(ctx, [api = std::move(api), status = std::move(status), ctx, sitzung = std::move(sitzung)] {
        pruefe_status_faden(api, status, ctx, sitzung);
    });
}

bool zeigt_inhalt(const TresorStatus& status) { return !status.verfuegbar || status.entsperrt; }

std::optional<nlohmann::json> nimm_entsperr_anfrage(EntsperrFormular& formular) {
    std::string_view code = sprache::ohne_leerraum(formular.code);
    if (formular.passwort.empty() || code.empty()) return std::nullopt;
    nlohmann::json body = {{"passwort", formular.passwort}, {"code", std::string(code)}, {"dauerhaft", true}};
    formular.passwort.clear();
    formular.code.clear();
    return body;
}

void zeige_entsperren(SeitenKontext& k, std::string_view titel, std::string_view beschreibung) {
    stil::Farben f = stil::farben();
    ImGui::Dummy(ImVec2(0, 12));
    float breite = std::min(ImGui::GetContentRegionAvail().x - 40, 420.0f);
    flaeche::zentriere(breite + 40);
    flaeche::zeige({f.flaeche, f.rahmen}, breite, [&] {
        stil::Stiltext kopf = stil::fett(sprache::uebersetze(sprache::uebersetze(titel) + ": entsperren"));
        kopf.groesse = 17;
        stil::zeige(kopf);
        ImGui::Dummy(ImVec2(0, 4));
        std::string erklaerung = sprache::uebersetze(
            sprache::uebersetze(beschreibung) +
            " Zur Sicherheit brauchst du dafür einmal dein Login-Passwort und einen frischen 2FA-Code. In der App "
            "bleibt es danach dauerhaft entsperrt, bis du unten auf „jetzt sperren“ klickst oder dieses Gerät abmeldest.");
        ImGui::PushStyleColor(ImGuiCol_Text, f.text_zweit.vec4());
        ImGui::TextWrapped("%s", erklaerung.c_str());
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 10));

        ImGui::SetNextItemWidth(breite);
        bool enter = ImGui::InputTextWithHint("##tresor_passwort", sprache::uebersetze("Login-Passwort").c_str(),
                                              &k.entsperren.passwort,
                                              ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SetNextItemWidth(breite);
        enter |= eingabe::begrenzt("##tresor_code", sprache::uebersetze("2FA-Code (6 Ziffern)"), k.entsperren.code, 8);
        ImGui::Dummy(ImVec2(0, 6));
        bool klick = bausteine::hauptknopf("Entsperren").geklickt;
        if (klick || enter) {
            if (auto body = nimm_entsperr_anfrage(k.entsperren)) entsperre(k, std::move(*body));
        }
    });
}

std::optional<ApiFehler> entsperre_faden(const ApiKlient& api, TresorStatus& status, const nlohmann::json& body) {
    auto antwort = api.sende_json("/api/entsperren", body);
    if (auto* f = std::get_if<ApiFehler>(&antwort)) return *f;
    const auto& j = std::get<nlohmann::json>(antwort);
    status.entsperrt = true;
    status.dauerhaft = j.is_object() && j.contains("dauerhaft") && j["dauerhaft"].is_boolean() && j["dauerhaft"].get<bool>();
    return std::nullopt;
}

void entsperre(const SeitenKontext& k, nlohmann::json body) {
    app::starte_auftrag(k, [body = std::move(body)](const app::Griffe& g) { return entsperre_faden(g.api, *g.tresor, body); });
}

namespace {
std::optional<ApiFehler> sende_sperre(const ApiKlient& api, TresorStatus& status) {
    auto antwort = api.sende_json("/api/sperren", nlohmann::json::object());
    if (auto* f = std::get_if<ApiFehler>(&antwort)) return *f;
    status.entsperrt = false;
    status.dauerhaft = false;
    return std::nullopt;
}
}

void sperre_faden(const ApiKlient& api, TresorStatus& status, const Toasts& toasts) {
    if (auto f = sende_sperre(api, status))
        app::melde_fehler(toasts, sprache::uebersetze("Sperren fehlgeschlagen: " + f->text()));
}

void sperre(const GuiKontext& ctx, ApiKlient api, std::shared_ptr<TresorStatus> status, Toasts toasts) {
    app::im_hintergrund(ctx, [api = std::move(api), status = std::move(status), toasts = std::move(toasts)] {
        sperre_faden(api, *status, toasts);
    });
}

void sperre_mit_meldung(const SeitenKontext& k) {
    app::starte_auftrag(k, [](const app::Griffe& g) { return sende_sperre(g.api, *g.tresor); });
}

}
