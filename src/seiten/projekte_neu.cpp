/*
 * Draws the window for creating a project and sends the filled form to the server. On each call
 * the dialog first asks the form's send state whether the last request was confirmed and closes
 * only then; otherwise it draws the fields, which write straight into the form. The create button
 * turns the form into a JSON body for a background job. That job owns its copy of the body and
 * reports back through the shared send state, the toasts and the navigation slot, so it does not
 * touch the form itself.
 */
#include "seiten/projekte.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "api.h"
#include "auftrag.h"
#include "bausteine.h"
#include "datenbestand.h"
#include "format.h"
#include "herunterladen.h"
#include "kontext.h"
#include "modell.h"
#include "plattform/ordner_oeffnen.h"
#include "seite.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "text.h"
#include "tokens.h"

namespace seiten::projekte {

using stil::Familie;
using zeichnen::abstand;

// ---------------------------------------------------------------- new-project window

namespace {

// Body and send state are taken by value, so the job depends on nothing the window owns. The send
// is marked as begun before the job is started, so that the job's final store comes after it.
void lege_projekt_an(SeitenKontext& k, nlohmann::json body, seiten::Sendung laeuft) {
    laeuft.beginne();
    app::starte_auftrag(k, [body = std::move(body), laeuft, navigation = k.navigation_geteilt](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto antwort = g.api.sende_json("/api/projekt-anlegen", body);
        if (auto* f = std::get_if<ApiFehler>(&antwort)) {
            laeuft.stand->store(SendeStand::Fehlgeschlagen);
            return *f;
        }
        const auto& j = std::get<nlohmann::json>(antwort);
        // Projects and change log are reloaded before the navigation is filed below, so that the
        // page it leads to can find the new record.
        app::lade_abschnitte(g.api, g.datenbestand, {"projekte", "verlauf"});
        if (j.is_object()) {
            if (auto h = j.find("hinweise"); h != j.end() && h->is_array())
                for (const auto& t : *h)
                    if (t.is_string()) app::melde(g.toasts, t.get<std::string>());
            if (auto pr = j.find("projekt"); pr != j.end()) {
                std::string name = pr->is_object() ? lies_textfeld(*pr, "name") : "";
                // A name that is present but not text is reported as an empty one.
                if (pr->is_object() && pr->contains("name") && !(*pr)["name"].is_string()) name.clear();
                app::melde(g.toasts, sprache::uebersetze(fuelle("Projekt „{}“ angelegt", {name})));
                // Without a text id there is nowhere to go; the project still counts as created.
                if (pr->is_object())
                    if (auto id = pr->find("id"); id != pr->end() && id->is_string())
                        app::lege_ab(navigation, std::optional(Navigation::zu_projekt(id->get<std::string>())));
            }
        }
        // Stored last, because the dialog closes on this state: by then the reload, the toasts and
        // the navigation are done.
        laeuft.stand->store(SendeStand::Bestaetigt);
        return std::nullopt;
    });
}

// The send state is read once per call, so both disabled blocks and the note at the end agree even
// if the job finishes while the form is being drawn.
void zeige_neu_formular(SeitenKontext& k, NeuesProjekt& form, bool& schliessen) {
    bool sendet = form.laeuft.laeuft();
    float breite = ImGui::GetContentRegionAvail().x;
    auto label = [](const char* t) { stil::zeige(stil::klein(sprache::uebersetze(t))); };
    auto zeile = [&](const char* t, const char* id, std::string& wert, const std::string& hinweis = {}) {
        label(t);
        ImGui::SetNextItemWidth(breite);
        ImGui::InputTextWithHint(id, hinweis.c_str(), &wert);
    };
    ImGui::BeginDisabled(sendet);
    if (std::exchange(form.name_fokus, false)) {
        // A field still active from before would write its old text into the fresh form.
        ImGui::ClearActiveID();
        zeichnen::nimm_tastatur();
    }
    zeile("Name *", "##n_name", form.name);
    label("Beschreibung");
    zeichnen::mehrzeilig("##n_beschreibung", form.beschreibung, "", breite, 2);
    zeile("Ordner", "##n_ordner", form.ordner, "C:\\Users\\Name\\Documents\\GitHub\\…");
    zeichnen::spalten(2, 12, [&](int i) {
        label(i == 0 ? "Status" : "Priorität");
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
        if (i == 0)
            bausteine::auswahl_uebersetzt("n_status", form.status, STATUS_AUSWAHL);
        else
            bausteine::auswahl_uebersetzt("n_prio", form.prioritaet, PRIORITAET_AUSWAHL);
    });
    zeile("Tags (mit Komma)", "##n_tags", form.tags);
    // The path is only a hint, not a value: the name "Shop" shows Projekte/Shop.md, and a field
    // left empty is sent as null.
    zeile("Obsidian-Notiz", "##n_obsidian", form.obsidian, fuelle("Projekte/{}.md", {form.name.empty() ? std::string("Name") : form.name}));
    zeile("Nächster Schritt", "##n_naechster", form.naechster);
    ImGui::Checkbox(sprache::uebersetze("Obsidian-Notiz anlegen (falls es sie noch nicht gibt)").c_str(), &form.obsidian_anlegen);
    ImGui::Checkbox(sprache::uebersetze("Git-Repo im Ordner anlegen (git init -b main)").c_str(), &form.git_init);
    ImGui::EndDisabled();
    abstand(6);
    // Both greyed while the project is being made: it is made whatever the form does.
    ImGui::BeginDisabled(sendet);
    if (bausteine::hauptknopf("Anlegen")) {
        // A name of nothing but white space is refused here, with a toast and without a request;
        // the form stays as it is.
        if (sprache::ohne_leerraum(form.name).empty())
            app::melde_fehler(k.toasts, sprache::uebersetze("Name fehlt"));
        else
            lege_projekt_an(k, neues_projekt_body(form), form.laeuft);
    }
    ImGui::SameLine();
    if (bausteine::knopf("Abbrechen")) schliessen = true;
    ImGui::EndDisabled();
    if (sendet) {
        ImGui::SameLine();
        stil::zeige(stil::klein(sprache::uebersetze("Lege an …")));
    }
}

}

// Returns true when the caller should drop the window: after a confirmed request, on the close
// button of the title bar or on cancel.
bool zeige_neu_dialog(SeitenKontext& k, NeuesProjekt& form) {
    // Closed only once the server has created the project: a refused request keeps every entry.
    if (form.laeuft.abschliessen()) return true;
    bool offen = true, schliessen = false;
    ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_FirstUseEver);
    ImGuiViewport* v = ImGui::GetMainViewport();
    // The same fractions serve as position and pivot: in a viewport 1000 high, a window 500 high
    // starts at 400 - 200 = 200.
    ImGui::SetNextWindowPos(ImVec2(v->Pos.x + v->Size.x / 2, v->Pos.y + v->Size.y * 0.4f), ImGuiCond_Appearing, ImVec2(0.5f, 0.4f));
    // ImGui takes the window's identity from the part after ###, so a change of language alters
    // the title without making a new window.
    std::string titel = sprache::uebersetze("Neues Projekt") + "###neues_projekt";
    if (ImGui::Begin(titel.c_str(), schliessknopf(form.laeuft, offen), ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings))
        zeige_neu_formular(k, form, schliessen);
    // ImGui wants End for each Begin, even when Begin returned false and nothing was drawn.
    ImGui::End();
    return !offen || schliessen;
}


}
