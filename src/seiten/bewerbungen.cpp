/*
 * Draws the applications page in immediate mode: zeige first takes finished ids out of the slots,
 * then derives an Abgeleitet from data, state and today's date, and the drawing functions read
 * from it. Clicks change BewerbungenZustand or send an action; a changed selection or filter
 * reaches the derived lists with the next frame. A tab change is returned as a value and applied
 * in one place, zeige_inhalt. Reminders, pipeline cards and table rows out of sight are skipped;
 * the first two keep a measured height in ImGui's state storage from frame to frame.
 */
#include "seiten/bewerbungen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "auftrag.h"
#include "bausteine.h"
#include "datenbestand.h"
#include "flaeche.h"
#include "format.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "text.h"

using namespace bewerbungen_modell;

namespace seiten::bewerbungen {

namespace {

using stil::Familie;
using zeichnen::abstand;

// Has to follow the input field directly, because IsItemFocused speaks of the last item submitted.
bool escape_gedrueckt() { return ImGui::IsItemFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)); }

// ---- tabs ----

std::optional<std::string> zeige_reiterleiste(SeitenKontext& k, BewerbungenZustand& z, const Abgeleitet& a) {
    // A click is returned, not written to z.reiter: a was derived for the present tab and is still
    // drawn from for the rest of the frame.
    std::optional<std::string> neue_wahl;
    zeichnen::Fluss fluss;
    for (const auto& c : a.chips) {
        fluss.element("chip_" + c.schluessel, [&] {
            ImGui::PushID(c.schluessel.c_str());
            // Names of tabs marked eigen go in as they are, the others through the translator. A
            // tab with 3 applications, one of them urgent, reads "Name  3  •".
            std::string t = fuelle("{}  {}{}", {c.eigen ? c.name : sprache::uebersetze(c.name), std::to_string(c.anzahl), c.dringend > 0 ? "  •" : ""});
            if (bausteine::umschalter(c.schluessel == a.wahl, t)) neue_wahl = c.schluessel;
            if (c.dringend > 0)
                bausteine::tooltip(fuelle("{} {} dich bald", {std::to_string(c.dringend),
                                                              c.dringend == 1 ? "Bewerbung braucht" : "Bewerbungen brauchen"}));
            ImGui::PopID();
        });
    }
    // neuer_reiter doubles as the mode: without a value the bar shows the button, with one, even
    // an empty string, the input field.
    if (!z.neuer_reiter) {
        fluss.element("reiter_plus", [&] {
            if (bausteine::knopf_klein("+ Reiter")) {
                z.neuer_reiter = std::string();
                z.neuer_reiter_fokus = true;
            }
            bausteine::tooltip("Eigenen Reiter anlegen");
        });
        return neue_wahl;
    }
    bool anlegen = false, abbrechen = false;
    fluss.element("reiter_name", [&] {
        // exchange takes the wish for focus once; asking again in later frames would hold the
        // keyboard in this field.
        if (std::exchange(z.neuer_reiter_fokus, false)) zeichnen::nimm_tastatur();
        ImGui::SetNextItemWidth(190);
        if (ImGui::InputTextWithHint("##neuer_reiter", sprache::uebersetze("Name des Reiters").c_str(), &*z.neuer_reiter,
                                     ImGuiInputTextFlags_EnterReturnsTrue))
            anlegen = true;
        if (escape_gedrueckt()) abbrechen = true;
    });
    // With || instead of |= the button would not be drawn in the frame in which Enter has already
    // set the flag.
    fluss.element("reiter_anlegen", [&] { anlegen |= bausteine::hauptknopf("Anlegen").geklickt; });
    fluss.element("reiter_abbrechen", [&] { abbrechen |= bausteine::knopf_klein("Abbrechen").geklickt; });
    // Cancel wins if both arrive in one frame. A name of spaces trims to nothing, sends nothing
    // and leaves the field open.
    if (abbrechen) {
        z.neuer_reiter.reset();
    } else if (anlegen) {
        std::string name(text::getrimmt(*z.neuer_reiter));
        if (!name.empty()) {
            // The id of the new tab arrives later in z.neue_reiter_id, where zeige picks it up and
            // switches to it.
            app::sende_aktion_mit_id(k, "bewerbung.reiter.neu", {{"name", name}}, z.neue_reiter_id);
            z.neuer_reiter.reset();
        }
    }
    return neue_wahl;
}

std::optional<std::string> zeige_reiter_bearbeiten(SeitenKontext& k, BewerbungenZustand& z, const json& reiter, uint64_t anzahl) {
    std::optional<std::string> neue_wahl;
    const std::string id = lies_text(reiter, "id");
    ImGui::PushID(id.c_str());
    zeichnen::Fluss fluss;
    // The rename state is taken out for the frame and put back at the end unless saving or
    // cancelling finished it. A click on "Umbenennen" below fills it for the next frame.
    auto umbenennen = std::exchange(z.reiter_umbenennen, std::nullopt);
    if (!umbenennen) {
        fluss.element("reiter_label", [&] {
            ImGui::AlignTextToFramePadding();
            stil::zeige(stil::klein(fuelle("{} „{}“", {sprache::uebersetze("Reiter"), lies_text(reiter, "name")})));
        });
        fluss.element("umbenennen", [&] {
            if (bausteine::knopf_klein("Umbenennen")) z.reiter_umbenennen = std::pair{id, lies_text(reiter, "name")};
        });
        fluss.element("loeschen", [&] {
            // z.reiter_loeschen holds the id that awaits its confirmation, which also brings up
            // the hint below for this tab alone.
            if (bausteine::bestaetigen_knopf(z.reiter_loeschen, id, "Löschen", "Reiter wirklich löschen")) {
                app::sende_aktion(k, "bewerbung.reiter.loeschen", {{"id", id}});
                neue_wahl = std::string(REITER_ALLE);
            }
        });
        if (z.reiter_loeschen == id)
            fluss.element("loeschen_hinweis", [&] {
                ImGui::AlignTextToFramePadding();
                stil::zeige(stil::klein(sprache::uebersetze(
                    fuelle("Die {} Bewerbungen bleiben erhalten („Ohne Reiter“).", {std::to_string(anzahl)}))));
            });
    } else {
        bool speichern = false, abbrechen = false;
        fluss.element("reiter_feld", [&] {
            ImGui::SetNextItemWidth(190);
            if (ImGui::InputText("##umbenennen", &umbenennen->second, ImGuiInputTextFlags_EnterReturnsTrue)) speichern = true;
            if (escape_gedrueckt()) abbrechen = true;
        });
        fluss.element("reiter_speichern", [&] { speichern |= bausteine::hauptknopf("Speichern").geklickt; });
        fluss.element("reiter_abbrechen", [&] { abbrechen |= bausteine::knopf_klein("Abbrechen").geklickt; });
        std::string name(text::getrimmt(umbenennen->second));
        // Saving uses the id stored with the text, so the name goes to the tab whose renaming was
        // begun. With a blank name Enter sends nothing: the state goes back and the field stays
        // open. Cancelling drops it.
        if (speichern && !name.empty()) app::sende_aktion(k, "bewerbung.reiter.update", {{"id", umbenennen->first}, {"name", name}});
        else if (!abbrechen) z.reiter_umbenennen = std::move(umbenennen);
    }
    ImGui::PopID();
    return neue_wahl;
}

std::optional<std::string> zeige_verschieben(SeitenKontext& k, BewerbungenZustand& z, const Abgeleitet& a) {
    std::optional<std::string> neue_wahl;
    const std::vector<std::string>& ids = a.ohne_reiter;
    zeichnen::Fluss fluss;
    fluss.element("verschieben_text", [&] {
        ImGui::AlignTextToFramePadding();
        std::string wer = ids.size() == 1 ? sprache::uebersetze("Diese Bewerbung ist")
                                          : sprache::uebersetze(fuelle("Diese {} Bewerbungen sind", {std::to_string(ids.size())}));
        stil::zeige(stil::klein(sprache::uebersetze(fuelle("{} noch ohne Reiter. Alle verschieben nach", {wer}))));
    });
    fluss.element("bw_verschieben", [&] {
        auto o = reiter_optionen(k.daten.bewerbungen_reiter, "–");
        ImGui::SetNextItemWidth(180);
        bausteine::auswahl("bw_verschieben", z.verschieben_nach, o.optionen);
    });
    fluss.element("verschieben_knopf", [&] {
        // Without a chosen target the click is ignored. The exchange both empties the choice and
        // returns the target, so the page follows the applications there.
        if (bausteine::knopf_klein("Verschieben") && !z.verschieben_nach.empty()) {
            app::sende_aktion(k, "bewerbung.verschieben", {{"ids", ids}, {"reiter", z.verschieben_nach}});
            neue_wahl = std::exchange(z.verschieben_nach, std::string());
        }
    });
    return neue_wahl;
}

// ---- "Jetzt dran" ----

// The visible band of the current window in screen coordinates, within every window around it
// (a child as tall as its content is clipped only by its parents).
std::pair<float, float> sichtbar() {
    // Starts wider than any screen, so the first window sets both bounds and its parents can but
    // narrow them.
    float oben = -1e30f, unten = 1e30f;
    for (ImGuiWindow* w = ImGui::GetCurrentWindow(); w; w = w->ParentWindow) {
        oben = std::max(oben, w->ClipRect.Min.y);
        unten = std::min(unten, w->ClipRect.Max.y);
    }
    return {oben, unten};
}


void zeige_erinnerung(BewerbungenZustand& z, const BewerbungFakten& e, const NaechsterSchritt& schritt) {
    stil::Farben f = stil::farben();
    const std::string& id = e.id;
    ImGui::PushID(id.c_str());
    ImVec2 anfang = ImGui::GetCursorScreenPos();
    float breite = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos(ImVec2(anfang.x + 8, anfang.y + 2));
    ImVec2 zelle = ImGui::GetCursorScreenPos();
    stil::zeige({sprache::uebersetze(formatiere_schritt(schritt)), Familie::Proportional, 12,
                 schritt.dringend ? f.warnung : f.text_zweit});
    // A fixed 96 from the first text, so the company names line up whatever the step before them
    // says.
    ImGui::SetCursorScreenPos(ImVec2(zelle.x + 96, zelle.y));
    std::string firma = lies_text(*e.b, "firma");
    stil::zeige(stil::fett(firma));
    ImGui::SameLine();
    // Room left for the step's text. With the row at x = 100, 600 wide and the cursor at 300, 392
    // remain; a long company name can use that up, hence the minimum of 20.
    float rest = anfang.x + breite - ImGui::GetCursorScreenPos().x - 8;
    zeichnen::einzeilig(sprache::uebersetze(schritt.text), Familie::Proportional, stil::GROESSE_TEXT, f.text_zweit, std::max(rest, 20.0f));
    ImVec2 ende(anfang.x + breite, ImGui::GetItemRectMax().y + 4);
    // The rectangle test knows nothing of windows lying on top, so IsWindowHovered keeps a click
    // in one of those from selecting a row behind it.
    if (ImGui::IsMouseHoveringRect(anfang, ende) && ImGui::IsWindowHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) z.ausgewaehlt = id;
    }
    ImGui::PopID();
}

void zeige_jetzt_umschalter(bool& jetzt_alle) {
    if (bausteine::knopf_klein(jetzt_alle ? "Weniger" : "Alle zeigen")) jetzt_alle = !jetzt_alle;
    // The empty item after a gap of 8 counts towards the width that is aligned right and so keeps
    // the button off the frame's edge.
    ImGui::SameLine(0, 8);
    ImGui::Dummy(ImVec2(0, 0));
}

void zeige_jetzt_dran(BewerbungenZustand& z, const Abgeleitet& a) {
    const Fakten& schritte = a.reiter_schritte;
    stil::Farben f = stil::farben();
    flaeche::Rahmen r{f.tief, f.rahmen, 4, ImVec2(0, 0), 1};
    flaeche::zeige(r, ImGui::GetContentRegionAvail().x, [&] {
        abstand(8);
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 8);
        stil::zeige({sprache::uebersetze("Jetzt dran"), Familie::Fett, 13, std::nullopt});
        ImGui::SameLine();
        stil::zeige({std::to_string(schritte.size()), Familie::Proportional, 12, f.text_zweit});
        if (schritte.size() > 5) zeichnen::rechtsbuendig("jetzt_umschalter", [&] { zeige_jetzt_umschalter(z.jetzt_alle); });
        size_t n = z.jetzt_alle ? schritte.size() : std::min<size_t>(5, schritte.size());
        // Every entry has the same layout, so one measured height steps over those out of sight,
        // a run of them at once (all are drawn until one was measured).
        auto [sicht_oben, sicht_unten] = sichtbar();
        ImGuiStorage* ablage = ImGui::GetStateStorage();
        const ImGuiID hid = ImGui::GetID("jetzt_zeile");
        const float zeile = ablage->GetFloat(hid, 0.0f), luecke = ImGui::GetStyle().ItemSpacing.y;
        // Starts from the stored height, so a frame in which no entry is drawn keeps it. 0 means
        // that nothing was measured yet.
        float gemessen = zeile;
        for (size_t i = 0; i < n;) {
            float y = ImGui::GetCursorScreenPos().y;
            size_t erste = i;
            for (; zeile > 0 && i < n && (y + zeile < sicht_oben || y > sicht_unten); ++i) y += zeile;
            if (i > erste) {
                // The spacer is itself followed by the item spacing, so one gap comes off. Three
                // hidden entries of 30 with a gap of 4 give 86, and the gap makes it 90.
                abstand(float(i - erste) * zeile - luecke);
                continue;
            }
            bausteine::trennlinie();
            // Relies on reiter_schritte holding just applications for which a.schritt yields a
            // step.
            zeige_erinnerung(z, *schritte[i], *a.schritt(*schritte[i]));
            ++i;
            gemessen = ImGui::GetCursorScreenPos().y - y;
        }
        ablage->SetFloat(hid, gemessen);
        abstand(6);
    });
}

// ---- chips and toolbar ----

void zeige_statusfilter(BewerbungenZustand& z, const Abgeleitet& a) {
    struct Chip {
        std::string_view schluessel, name;
        uint64_t anzahl;
    };
    std::vector<Chip> chips{{"aktiv", "Aktiv", a.aktive}, {"alle", "Alle", a.treffer.size()}};
    for (size_t i = 0; i < BEWERBUNG_STATUS.size(); ++i) {
        std::string_view s = BEWERBUNG_STATUS[i];
        uint64_t n = a.je_status[i];
        // These two are hidden while empty, except when one is the current filter: otherwise the
        // active filter would have no chip to show it.
        if ((s == "Geplant" || s == "Zurückgezogen") && n == 0 && z.statusfilter != s) continue;
        chips.push_back({s, s, n});
    }
    chips.push_back({"bestaetigt", "✓ Eingang bestätigt", a.bestaetigt});
    chips.push_back({"ohne", "Keine Rückmeldung", a.ohne_rueckmeldung});
    zeichnen::Fluss fluss;
    for (const auto& c : chips)
        fluss.element(std::string("status_") + std::string(c.schluessel), [&] {
            if (c.schluessel == "bestaetigt") {
                // Sets the last two chips apart from the statuses. The dummy leaves out what
                // SameLine adds: with a spacing of 8 it is 2 wide, 10 in all.
                ImGui::Dummy(ImVec2(10 - ImGui::GetStyle().ItemSpacing.x, 0));
                ImGui::SameLine();
            }
            if (bausteine::umschalter(z.statusfilter == c.schluessel, fuelle("{}  {}", {sprache::uebersetze(c.name), std::to_string(c.anzahl)})))
                z.statusfilter = std::string(c.schluessel);
        });
}

void zeige_kennzahlen(const Abgeleitet& a) {
    const auto& k = a.kennzahlen;
    std::string t = sprache::uebersetze(fuelle("{} abgeschickt · {} Eingang bestätigt · {} beantwortet",
                                               {std::to_string(k.abgeschickt), std::to_string(k.bestaetigt), std::to_string(k.beantwortet)}));
    // Rate and average are optional, and their parts drop out when absent. With a rate of 25 and
    // an average of 1 the line ends in " (25 %) · Ø 1 Tag bis zur Antwort".
    if (k.quote) t += fuelle(" ({} %)", {std::to_string(*k.quote)});
    if (k.schnitt_tage)
        t += sprache::uebersetze(fuelle(" · Ø {} {} bis zur Antwort", {std::to_string(*k.schnitt_tage), *k.schnitt_tage == 1 ? "Tag" : "Tage"}));
    stil::zeige(stil::klein(t));
}

void zeige_werkzeugleiste(BewerbungenZustand& z, const Abgeleitet& a) {
    static constexpr stil::Option ARTEN[] = {{"", "Alle Arten"}, {"Praktikum", "Praktikum"}, {"Ausbildung", "Ausbildung"},
                                             {"Minijob", "Minijob"}, {"Ferienjob", "Ferienjob"}, {"Sonstiges", "Sonstiges"}};
    std::vector<stil::Option> sort;
    for (const auto& s : BEWERBUNG_SORTIERUNGEN) sort.push_back({s.schluessel, s.name});
    zeichnen::Fluss fluss;
    fluss.element("liste", [&] {
        if (bausteine::umschalter(!z.pipeline, sprache::uebersetze("Liste"))) z.pipeline = false;
    });
    fluss.element("pipeline", [&] {
        if (bausteine::umschalter(z.pipeline, sprache::uebersetze("Pipeline"))) z.pipeline = true;
    });
    fluss.element("suche", [&] {
        ImGui::SetNextItemWidth(230);
        ImGui::InputTextWithHint("##bw_suche", sprache::uebersetze("Firma, Person, Ort, Notiz …").c_str(), &z.suche);
    });
    fluss.element("b_art", [&] {
        ImGui::SetNextItemWidth(150);
        bausteine::auswahl_uebersetzt("b_art", z.art, ARTEN);
    });
    fluss.element("b_sort", [&] {
        ImGui::SetNextItemWidth(170);
        bausteine::auswahl_uebersetzt("b_sort", z.sortierung, sort);
    });
    fluss.element("anzahl", [&] {
        ImGui::AlignTextToFramePadding();
        // The pipeline ignores the status chip, so it counts all search hits. With 20 applications
        // in the tab, 12 hits and 5 of them past the chip, it says "12 von 20" and the list "5 von
        // 20".
        size_t n = z.pipeline ? a.treffer.size() : a.gezeigt.size();
        stil::zeige(stil::klein(sprache::uebersetze(fuelle("{} von {}", {std::to_string(n), std::to_string(a.reiter_bewerbungen.size())}))));
    });
}

// ---- table ----

std::string reiter_name(const json& b, const std::vector<json>& tabs) {
    std::string r = lies_text(b, "reiter");
    for (const auto& t : tabs)
        if (lies_text(t, "id") == r) return lies_text(t, "name");
    return {};
}

std::string verbinde(std::initializer_list<std::string> teile) {
    std::string aus;
    // Empty parts leave no separator behind: "A", "" and "B" give "A · B".
    for (const auto& t : teile)
        if (!t.empty()) aus += (aus.empty() ? "" : " · ") + t;
    return aus;
}

std::string erste_zeile(std::string_view t) {
    auto n = t.find('\n');
    // Without a line break n is npos and the whole text stays. The check after it removes the
    // carriage return of a Windows line end.
    std::string_view z = t.substr(0, n);
    if (!z.empty() && z.back() == '\r') z.remove_suffix(1);
    return std::string(z);
}

std::string tag_monat(std::string_view datum, size_t zeichen) {
    std::string d = format::datum(datum);
    return d.size() >= zeichen ? d.substr(0, zeichen) : "";
}

void zeige_firmenzelle(BewerbungenZustand& z, const json& b, const std::string& status, const std::string& id,
                       const std::vector<json>* tabs) {
    stil::Farben f = stil::farben();
    ImGui::Dummy(ImVec2(190, 0));
    std::string titel = (ist_favorit(b) ? "★ " : "") + lies_text(b, "firma");
    ImGui::PushFont(stil::schrift(Familie::Fett, stil::GROESSE_TEXT));
    if (ist_abgeschlossen(status)) ImGui::PushStyleColor(ImGuiCol_Text, f.text_zweit.vec4());
    // The suffix is not displayed but keeps the ID from being empty when the company has no name.
    if (ImGui::Selectable((titel + "##firma").c_str(), z.ausgewaehlt == id, 0, ImVec2(190, 0))) z.ausgewaehlt = id;
    if (ist_abgeschlossen(status)) ImGui::PopStyleColor();
    ImGui::PopFont();
    std::string zweite = verbinde({lies_text(b, "ansprechpartner"), lies_text(b, "ort"), tabs ? reiter_name(b, *tabs) : ""});
    // bereich fills the second line when person, place and tab name are all empty. The tab name is
    // also empty when tabs is null.
    if (zweite.empty()) zweite = lies_text(b, "bereich");
    zeichnen::einzeilig(zweite, Familie::Proportional, 12, f.text_leise, 260);
}

void zeige_statuszelle(const std::string& status, const json& b) {
    bausteine::marke(status, hol_status_farbe(status));
    if (std::string d = bestaetigt(b); !d.empty()) stil::zeige(stil::klein(sprache::uebersetze(fuelle("✓ Eingang {}", {tag_monat(d, 6)}))));
}

void zeige_gesendetzelle(const json& b, const std::string& heute) {
    std::string g = lies_text(b, "gesendet");
    stil::zeige({g.empty() ? "–" : format::datum(g), Familie::Proportional, 12.5f, std::nullopt});
    stil::zeige(stil::klein(sprache::uebersetze(formatiere_relativ(g, heute))));
}

void zeige_schrittzelle(const std::optional<NaechsterSchritt>& s, const json& b) {
    stil::Farben f = stil::farben();
    std::string erste;
    stil::Farbe farbe = f.text;
    // No next step means the application is closed: the answer's date is shown if there is one,
    // otherwise the plain word.
    if (!s) {
        std::string antwort = lies_text(b, "antwort");
        erste = antwort.empty() ? sprache::uebersetze("Abgeschlossen") : sprache::uebersetze(fuelle("Antwort {}", {format::datum(antwort)}));
    } else {
        erste = sprache::uebersetze(s->art == "termin" ? formatiere_termin(lies_text(b, "termin")) : s->text);
        if (s->dringend) farbe = f.warnung;
    }
    zeichnen::einzeilig(erste, Familie::Proportional, 13, farbe, 270);
    std::string zweite;
    auto ereignisse = lies_ereignisse(b);
    if (!ereignisse.empty())
        zweite = fuelle("{} {}", {tag_monat(lies_text(*ereignisse.front(), "datum"), 5), lies_text(*ereignisse.front(), "text")});
    else
        zweite = erste_zeile(lies_text(b, "notiz"));
    // If date and text both come out empty, the space between them is still there, so blankness is
    // tested after trimming.
    if (!text::getrimmt(zweite).empty()) zeichnen::einzeilig(zweite, Familie::Proportional, 12, f.text_leise, 270);
}

void zeige_tabelle(BewerbungenZustand& z, const Liste& liste, const std::string& heute, const std::vector<json>* tabs) {
    static constexpr const char* KOPF[] = {"Nr", "Firma", "Status", "Gesendet", "Nächster Schritt"};
    constexpr float ZEILE = 46;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 4));
    // Tall enough for all rows, so the table itself scrolls just sideways and what surrounds it
    // takes the vertical scrolling. Ten rows with a scrollbar of 14 need 460 + 30 + 14 + 4 = 508.
    float hoehe = ZEILE * float(liste.size()) + 30 + ImGui::GetStyle().ScrollbarSize + 4;
    int flags = ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings | ImGuiTableFlags_RowBg;
    if (ImGui::BeginTable("bw_liste", 5, flags, ImVec2(0, hoehe))) {
        for (int c = 0; c < 5; ++c) ImGui::TableSetupColumn(KOPF[c]);
        ImGui::TableNextRow(0, 22);
        for (int c = 0; c < 5; ++c) {
            ImGui::TableSetColumnIndex(c);
            stil::zeige(stil::klein(sprache::uebersetze(KOPF[c])));
        }
        ImGuiListClipper clipper;
        // The clipper computes positions from the row height, so ZEILE here, in the row and in
        // hoehe must agree; a row whose content outgrows it would shift those after it.
        clipper.Begin(static_cast<int>(liste.size()), ZEILE);
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const json& b = *liste[size_t(i)];
                std::string id = lies_text(b, "id"), status = lies_text(b, "status");
                auto schritt = naechster_schritt(b, heute);
                ImGui::PushID(id.c_str());
                // The index on top of the id keeps widget IDs apart even if two records carry the
                // same id or none.
                ImGui::PushID(i);
                ImGui::TableNextRow(0, ZEILE);
                ImGui::TableSetColumnIndex(0);
                stil::zeige(stil::klein(std::to_string(lies_nr(b))));
                ImGui::TableSetColumnIndex(1);
                zeige_firmenzelle(z, b, status, id, tabs);
                ImGui::TableSetColumnIndex(2);
                zeige_statuszelle(status, b);
                ImGui::TableSetColumnIndex(3);
                zeige_gesendetzelle(b, heute);
                ImGui::TableSetColumnIndex(4);
                zeige_schrittzelle(schritt, b);
                ImGui::PopID();
                ImGui::PopID();
            }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// ---- pipeline ----

void zeige_pipelinekarte(const json& b, const std::string& heute, const stil::Farben& f) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    // Column width less 8 of padding on both sides, 198. It has to match BREITE and the padding in
    // zeige_pipelinespalte.
    float breite = 214 - 16;
    zeichnen::einzeilig((ist_favorit(b) ? "★ " : "") + lies_text(b, "firma"), Familie::Fett, 13.5f, f.text, breite);
    std::string zweite = verbinde({lies_text(b, "ansprechpartner"), lies_text(b, "ort")});
    // The dash keeps the line in place when person and place are missing.
    zeichnen::einzeilig(zweite.empty() ? "–" : zweite, Familie::Proportional, 12, f.text_leise, breite);
    std::string g = lies_text(b, "gesendet");
    std::string dritte;
    if (g.empty()) dritte = sprache::uebersetze("Noch nicht gesendet");
    else {
        dritte = sprache::uebersetze(fuelle("Gesendet {}", {sprache::uebersetze(formatiere_relativ(g, heute))}));
        if (std::string d = bestaetigt(b); !d.empty()) dritte += sprache::uebersetze(fuelle(" · Eingang {}", {tag_monat(d, 6)}));
    }
    zeichnen::einzeilig(dritte, Familie::Proportional, 12, f.text, breite);
    if (auto s = naechster_schritt(b, heute); s && s->jetzt)
        zeichnen::einzeilig(sprache::uebersetze(s->art == "termin" ? formatiere_termin(lies_text(b, "termin")) : s->text),
                            Familie::Proportional, 12, s->dringend ? f.warnung : f.text_zweit, breite);
}

void zeige_pipelinespalte(BewerbungenZustand& z, const Fakten& mitglieder, std::string_view status, const stil::Farben& f,
                          const std::string& heute, float& hoehe) {
    constexpr float BREITE = 214;
    // Grouped so that the SameLine of zeige_pipeline places the next column beside this whole one;
    // the dummy holds the width when the column has no cards.
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(BREITE, 0));
    float oben = ImGui::GetCursorScreenPos().y;
    stil::zeige({fuelle("{}  {}", {sprache::uebersetze(status), std::to_string(mitglieder.size())}), Familie::Fett, stil::GROESSE_TEXT,
                 hol_status_farbe(status)});
    abstand(4);
    if (mitglieder.empty()) stil::zeige(stil::klein(sprache::uebersetze("Leer")));
    auto [sicht_oben, sicht_unten] = sichtbar();
    ImGuiStorage* ablage = ImGui::GetStateStorage();
    // The ID includes the column index pushed by the caller, so columns measure separately. 0
    // means not measured yet.
    float karte = ablage->GetFloat(ImGui::GetID("pipelinekarte"), 0.0f), gemessen = karte;
    // Every card has the same layout, so one measured height steps over the hidden ones (an
    // estimate until one was measured), a run of them at once.
    const float luecke = ImGui::GetStyle().ItemSpacing.y, schritt = (karte > 0 ? karte : 100) + luecke;
    auto ueberspringe = [&](size_t n) {
        if (n > 0) abstand(float(n) * schritt - luecke);
    };
    for (size_t i = 0; i < mitglieder.size();) {
        float y = ImGui::GetCursorScreenPos().y;
        // Everything from here on lies below the view: one spacer takes the room of the remaining
        // cards so the column keeps its height, and the loop ends.
        if (y > sicht_unten) {
            ueberspringe(mitglieder.size() - i);
            break;
        }
        size_t erste = i;
        for (; i < mitglieder.size() && karte > 0 && y + karte < sicht_oben; ++i) y += schritt;
        if (i > erste) {
            ueberspringe(i - erste);
            continue;
        }
        const BewerbungFakten& m = *mitglieder[i++];
        bool gewaehlt = z.ausgewaehlt == m.id;
        flaeche::Rahmen r{gewaehlt ? f.knopfgrund : f.flaeche, gewaehlt ? f.signal : f.rahmen, 4, ImVec2(8, 8), 1};
        if (zeichnen::klickrahmen(m.id, r, BREITE - 16, [&] { zeige_pipelinekarte(*m.b, heute, f); })) z.ausgewaehlt = m.id;
        abstand(6);
        gemessen = ImGui::GetCursorScreenPos().y - y;
    }
    ablage->SetFloat(ImGui::GetID("pipelinekarte"), gemessen);
    // Raises the caller's maximum; zeige_pipeline turns the tallest column into the height of its
    // child window.
    hoehe = std::max(hoehe, ImGui::GetCursorScreenPos().y - oben);
    ImGui::EndGroup();
}

void zeige_pipeline(BewerbungenZustand& z, const Abgeleitet& a) {
    stil::Farben f = stil::farben();
    // The pipeline shows every search hit whatever the status chip, in the chosen order.
    const auto& spalten = a.pipeline_spalten;
    ImGuiStorage* ablage = ImGui::GetStateStorage();
    ImGuiID hid = ImGui::GetID("pipeline_hoehe");
    // Uses the height measured in the previous frame, since the child's size must be given before
    // its content is laid out. The first frame falls back to 120; the rest is room for the
    // horizontal scrollbar.
    float h = std::max(ablage->GetFloat(hid, 0.0f), 120.0f) + ImGui::GetStyle().ScrollbarSize + 8;
    float gemessen = 0;
    if (ImGui::BeginChild("bw_pipeline_scroll", ImVec2(0, h), false, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        for (size_t i = 0; i < spalten.size(); ++i) {
            if (i) ImGui::SameLine(0, 8);
            ImGui::PushID(int(i));
            zeige_pipelinespalte(z, a.spalten_mitglieder[i], spalten[i], f, a.heute, gemessen);
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    // The page scrolls, not the pipeline: its height follows its tallest column.
    ablage->SetFloat(hid, gemessen);
}

void zeige_liste(BewerbungenZustand& z, const Abgeleitet& a, const Datenbestand& d) {
    if (z.pipeline) {
        zeige_pipeline(z, a);
        return;
    }
    if (a.gezeigt.empty()) {
        // The order matters: an empty tab is reported before a filter is blamed, then come the
        // hints for two chips, then the general one.
        if (a.reiter_bewerbungen.empty()) bausteine::leerhinweis("Noch keine Bewerbungen. Lege mit „Neue Bewerbung“ die erste an.");
        else if (z.statusfilter == "bestaetigt") bausteine::leerhinweis("Noch keine Firma hat den Eingang bestätigt.");
        else if (z.statusfilter == "aktiv") bausteine::leerhinweis("Keine aktive Bewerbung passt dazu. Unter „Alle“ stehen auch die abgeschlossenen.");
        else bausteine::leerhinweis("Keine Bewerbung passt zum Filter.");
        return;
    }
    // The tab name appears in the rows if karten_reiter is set; the null pointer switches it off.
    zeige_tabelle(z, a.gezeigt, a.heute, a.karten_reiter ? &d.bewerbungen_reiter : nullptr);
}

// ---- the card ----

void neue_bewerbung_knopf(bool ladefehler, bool& neu) {
    if (hauptknopf_ausser("Neue Bewerbung", ladefehler)) neu = true;
}

// List and detail side by side: the detail column between 410 and 520 wide, the list the rest.
void zeige_geteilt(SeitenKontext& k, BewerbungenZustand& z, const Abgeleitet& a, float w) {
    // The 14 is the gap handed to zweispaltig below and must be the same. With w = 1200 and a
    // detail of 450, 736 remain for the list.
    float detail = detail_breite(w), liste = w - detail - 14;
    // Both columns take the visible height and scroll on their own, so the detail stays in
    // view beside a long list.
    float h = std::max(ImGui::GetWindowHeight() - 40, 420.0f);
    zeichnen::zweispaltig(
        liste, 14,
        [&] {
            ImGui::BeginChild("bw_listenspalte", ImVec2(liste, h));
            zeige_liste(z, a, k.daten);
            ImGui::EndChild();
        },
        [&] {
            ImGui::BeginChild("bw_detailspalte", ImVec2(detail, h));
            zeige_karte(k, z, *a.ausgewaehlt, a.heute);
            ImGui::EndChild();
        });
}

void zeige_inhalt(SeitenKontext& k, BewerbungenZustand& z, const Abgeleitet& a) {
    const Datenbestand& d = k.daten;
    std::optional<std::string> neue_wahl = zeige_reiterleiste(k, z, a);
    if (a.aktueller_reiter) {
        uint64_t n = a.reiter_bewerbungen.size();
        // Should two bars report a choice in one frame, the later one wins.
        if (auto w = zeige_reiter_bearbeiten(k, z, *a.aktueller_reiter, n)) neue_wahl = w;
    }
    if (a.wahl == REITER_OHNE && !a.reiter_bewerbungen.empty())
        if (auto w = zeige_verschieben(k, z, a)) neue_wahl = w;
    if (neue_wahl) {
        // Selection, rename and pending delete belong to the tab being left, so they go with it. a
        // still describes the old tab for the rest of this frame, hence the request for another
        // one.
        z.reiter = *neue_wahl;
        z.ausgewaehlt.reset();
        z.reiter_umbenennen.reset();
        z.reiter_loeschen.reset();
        k.ctx.neu_zeichnen();
    }
    abstand(8);
    if (!a.reiter_schritte.empty()) {
        zeige_jetzt_dran(z, a);
        abstand(10);
    }
    zeige_statusfilter(z, a);
    if (!a.reiter_bewerbungen.empty()) zeige_kennzahlen(a);
    abstand(6);
    zeige_werkzeugleiste(z, a);
    abstand(8);

    float w = ImGui::GetContentRegionAvail().x;
    // Below 980 there is no room for two columns, and the detail takes the place of the list.
    if (a.ausgewaehlt && w < 980) {
        zeige_karte(k, z, *a.ausgewaehlt, a.heute);
    } else if (a.ausgewaehlt) {
        zeige_geteilt(k, z, a, w);
    } else {
        zeige_liste(z, a, d);
    }
}

}

void zeige(SeitenKontext& k, BewerbungenZustand& z) {
    // Both slots are emptied before leite_ab, so an application or tab created by an earlier
    // action is already chosen in this frame's derived values.
    if (auto id = app::nimm(z.neue_id)) z.ausgewaehlt = *id;
    if (auto id = app::nimm(z.neue_reiter_id)) {
        z.reiter = *id;
        z.ausgewaehlt.reset();
    }
    const Datenbestand& d = k.daten;
    bool ladefehler = d.fehler.contains("bewerbungen");
    if (ladefehler) bausteine::fehlerhinweis(d.fehler.at("bewerbungen"));
    const Abgeleitet& a = leite_ab(d, z, format::iso_datum(std::chrono::system_clock::now()));
    bool neu = false;
    // neu carries the header button's click out of the callback, so the form is made after the
    // card is finished.
    bausteine::karte("Bewerbungen", [&] { neue_bewerbung_knopf(ladefehler, neu); }, [&] { zeige_inhalt(k, z, a); });
    // The new form is given the current tab as its starting point. It is made before the check
    // below and so shows in the same frame.
    if (neu) z.formular = neues_formular(a.aktueller_reiter);
    if (z.formular) zeige_formularfenster(k, z);
}

}
