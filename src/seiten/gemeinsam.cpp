#include "seiten/gemeinsam.h"

#include "auftrag.h"
#include "bausteine.h"
#include <imgui.h>

namespace seiten {

std::string fuelle(std::string_view vorlage, std::initializer_list<std::string_view> werte) {
    std::string aus;
    aus.reserve(vorlage.size() + 16 * werte.size());
    auto wert = werte.begin();
    size_t i = 0;
    while (i < vorlage.size()) {
        if (wert != werte.end() && vorlage.compare(i, 2, "{}") == 0) {
            aus += *wert++;
            i += 2;
        } else {
            aus += vorlage[i++];
        }
    }
    return aus;
}

void sende_mit_stand(const SeitenKontext& k, std::string typ, nlohmann::json daten, Sendung sendung, Slot<std::string> id) {
    sendung.beginne();
    app::starte_auftrag(k, [typ = std::move(typ), daten = std::move(daten), sendung, id](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = app::sende_aktion_faden(g.api, g.datenbestand, typ, daten);
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            sendung.stand->store(SendeStand::Fehlgeschlagen);
            return *f;
        }
        if (id) app::lege_ab(id, app::ergebnis_id(std::get<nlohmann::json>(r)));
        sendung.stand->store(SendeStand::Bestaetigt);
        return std::nullopt;
    });
}

void formular_knoepfe(const Sendung& sendung, bool& speichern, bool& abbrechen) {
    ImGui::BeginDisabled(sendung.laeuft());
    speichern = bausteine::hauptknopf(sendung.laeuft() ? "Speichert …" : "Speichern").geklickt;
    ImGui::EndDisabled();
    ImGui::SameLine();
    abbrechen = bausteine::knopf("Abbrechen").geklickt;
}

bool hauptknopf_ausser(std::string_view text, bool gesperrt) {
    ImGui::BeginDisabled(gesperrt);
    bool geklickt = bausteine::hauptknopf(text).geklickt;
    ImGui::EndDisabled();
    return geklickt;
}

}
