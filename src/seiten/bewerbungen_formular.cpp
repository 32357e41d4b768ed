// The application form window: its three grids of fields, the note, and the save, which keeps
// the window open until the server has taken it.
#include <algorithm>
#include <utility>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "auftrag.h"
#include "bausteine.h"
#include "datenbestand.h"
#include "seiten/bewerbungen.h"
#include "seiten/zeichnen.h"
#include "sprache.h"

using namespace bewerbungen_modell;

namespace seiten::bewerbungen {

namespace {

// Starts a new row with the translated label in column 0 and leaves the cursor in column 1, so the
// widget drawn next by the caller lands beside it. It has to run inside a table opened by raster.
// The frame padding lines the plain text up with the taller input box.
void beschriftung(std::string_view label) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    stil::zeige(stil::klein(sprache::uebersetze(label)));
    ImGui::TableSetColumnIndex(1);
}

// The text is edited in a local copy and written back on every drawn frame, so the key holds a
// string afterwards. The key also serves as the widget's id behind "##", so it must not appear
// twice in the form.
void zeige_textzeile(json& felder, const char* schluessel, std::string_view label, std::string_view hinweis) {
    std::string text = lies_text(felder, schluessel);
    beschriftung(label);
    ImGui::SetNextItemWidth(-1);
    ImGui::InputTextWithHint((std::string("##") + schluessel).c_str(), hinweis.empty() ? "" : sprache::uebersetze(hinweis).c_str(), &text);
    felder[schluessel] = text;
}

// Tab names are shown as they are stored, while fixed words such as type and status go through the
// translation; `uebersetzt` picks between the two.
void zeige_auswahl(json& felder, const char* schluessel, std::string_view label, const char* id, std::span<const stil::Option> o,
                   bool uebersetzt) {
    std::string wert = lies_text(felder, schluessel);
    beschriftung(label);
    ImGui::SetNextItemWidth(-1);
    uebersetzt ? bausteine::auswahl_uebersetzt(id, wert, o) : bausteine::auswahl(id, wert, o);
    felder[schluessel] = wert;
}

// The rows run only when BeginTable returned true, and EndTable is called only then, as ImGui
// demands. The style variable is popped in both cases, otherwise the padding would leak into later
// widgets.
void raster(const char* id, const std::function<void()>& zeilen) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 3));
    if (ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthFixed, 150);
        ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthStretch);
        zeilen();
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// `fokus`: the first field takes the keyboard.
void zeige_formular(json& felder, std::span<const stil::Option> reiter, bool fokus) {
    static constexpr stil::Option ARTEN[] = {{"", "–"}, {"Praktikum", "Praktikum"}, {"Ausbildung", "Ausbildung"},
                                             {"Minijob", "Minijob"}, {"Ferienjob", "Ferienjob"}, {"Sonstiges", "Sonstiges"}};
    std::vector<stil::Option> stati;
    for (auto s : BEWERBUNG_STATUS) stati.push_back({s, s});
    stil::zeige(stil::fett(sprache::uebersetze("Bewerbung")));
    raster("b_form_1", [&] {
        if (fokus) zeichnen::nimm_tastatur();
        zeige_textzeile(felder, "firma", "Firma (Pflichtfeld)", "");
        zeige_auswahl(felder, "reiter", "Reiter", "b_form_reiter", reiter, false);
        zeige_auswahl(felder, "art", "Art", "b_form_art", ARTEN, true);
        zeige_textzeile(felder, "bereich", "Bereich", "");
        zeige_textzeile(felder, "zeitraum", "Zeitraum", "z. B. 22.02.–05.03.2027");
        zeige_auswahl(felder, "status", "Status", "b_form_status", stati, true);
        // get<bool> throws on another type, so presence and type are tested first; a missing or
        // non-boolean value counts as unticked.
        bool favorit = felder.contains("favorit") && felder["favorit"].is_boolean() && felder["favorit"].get<bool>();
        beschriftung("Wunschfirma");
        ImGui::Checkbox("##favorit", &favorit);
        felder["favorit"] = favorit;
    });
    zeichnen::abstand(6);
    stil::zeige(stil::fett(sprache::uebersetze("Kontakt")));
    raster("b_form_2", [&] {
        zeige_textzeile(felder, "ansprechpartner", "Ansprechpartner", "");
        zeige_textzeile(felder, "email", "E-Mail", "");
        zeige_textzeile(felder, "telefon", "Telefon", "");
        zeige_textzeile(felder, "webseite", "Webseite oder Stellenanzeige", "https://");
        zeige_textzeile(felder, "strasse", "Straße", "");
        zeige_textzeile(felder, "ort", "PLZ / Ort", "");
    });
    zeichnen::abstand(6);
    stil::zeige(stil::fett(sprache::uebersetze("Fristen")));
    raster("b_form_3", [&] {
        // Dates are typed as plain text; speicher_daten checks sent, answer and follow-up when
        // saving.
        zeige_textzeile(felder, "gesendet", "Gesendet am", "JJJJ-MM-TT");
        zeige_textzeile(felder, "antwort", "Antwort am", "JJJJ-MM-TT");
        zeige_textzeile(felder, "termin", "Termin", "JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM");
        zeige_textzeile(felder, "nachfassen", "Nachfassen am", "JJJJ-MM-TT");
    });
    zeichnen::abstand(6);
    stil::zeige(stil::fett(sprache::uebersetze("Notiz")));
    std::string notiz = lies_text(felder, "notiz");
    zeichnen::mehrzeilig("##notiz", notiz, "", ImGui::GetContentRegionAvail().x, 4);
    felder["notiz"] = notiz;
}

}

// Needs z.formular to be set. The buttons only raise flags while drawing; saving and closing
// happen after End, so the form is not dropped while its widgets are still being drawn.
void zeige_formularfenster(SeitenKontext& k, BewerbungenZustand& z) {
    BewerbungFormular& form = *z.formular;
    // A finished submission closes the window before anything is drawn. `form` refers into
    // z.formular and is invalid after the reset, hence the immediate return.
    if (form.sendung.abschliessen()) {
        z.formular.reset();
        return;
    }
    auto reiter = reiter_optionen(k.daten.bewerbungen_reiter, sprache::uebersetze("Ohne Reiter"));
    bool offen = true, speichern = false, abbrechen = false;
    // ImGui takes the window's identity from the part after "###", so the title can change with
    // mode or language and it stays the same window.
    std::string titel = sprache::uebersetze(form.id.empty() ? "Neue Bewerbung" : "Bewerbung bearbeiten") + "###bewerbung_formular";
    ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Appearing);
    ImVec2 mitte = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(mitte, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin(titel.c_str(), schliessknopf(form.sendung, offen),
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
        // The scroll area follows the display height within limits: 1080 gives 860, cut to 760;
        // 800 gives 580; 480 gives 260, raised to 300.
        float h = std::clamp(ImGui::GetIO().DisplaySize.y - 220, 300.0f, 760.0f);
        // The form's widgets carry the record's id, so a field left active never writes into another record's form.
        ImGui::PushID(form.id.empty() ? "neu" : form.id.c_str());
        // The exchange stands first so that the flag is used up on the first drawn frame even for
        // an existing record, which does not take the focus.
        const bool fokus = std::exchange(form.fokus, false) && form.id.empty();
        if (ImGui::BeginChild("b_form_scroll", ImVec2(0, h)))
            formularfelder(form.sendung, [&] { zeige_formular(form.felder, reiter.optionen, fokus); });
        // EndChild is due even when BeginChild returned false, unlike EndTable; the same holds for
        // End below.
        ImGui::EndChild();
        ImGui::PopID();
        zeichnen::abstand(6);
        formular_knoepfe(form.sendung, speichern, abbrechen);
    }
    ImGui::End();
    // Only a failed check is reported here, and then nothing is sent. Otherwise an empty id
    // creates a record and a filled one updates it; the window stays until abschliessen reports
    // the end.
    if (speichern) {
        auto daten = speicher_daten(form, k.daten.bewerbungen_reiter);
        if (auto* fehler = std::get_if<std::string>(&daten)) {
            app::melde_fehler(k.toasts, sprache::uebersetze(*fehler));
        } else if (form.id.empty()) {
            sende_mit_stand(k, "bewerbung.neu", std::get<json>(std::move(daten)), form.sendung, z.neue_id);
        } else {
            sende_mit_stand(k, "bewerbung.update", std::get<json>(std::move(daten)), form.sendung);
        }
    }
    if (abbrechen || !offen) z.formular.reset();
}

}
