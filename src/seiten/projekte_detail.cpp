/*
 * Draws the page of one project: header, card of editable fields, tab strip and the chosen tab.
 * zeige_detail looks the project up and derives its position in the store, which the tasks and the
 * history use to find their part of the derived tables. Edits do not touch the records: they are
 * sent as actions, while typed text and drafts wait in ProjekteZustand, so a refused edit is not
 * lost. A text field is sent by one of two paths, zeige_feld on focus loss or gib_feld_ab for a
 * shortcut. The listing thread of the Dateien tab shares just the DateienPlatz with the drawing,
 * under its lock.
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
#include "seiten/zeilen.h"
#include "sprache.h"
#include "text.h"
#include "tokens.h"

namespace seiten::projekte {

using stil::Familie;
using zeichnen::abstand;

// ---------------------------------------------------------------- detail

namespace {

// The position is the number of the tab: zeige_reiter, zeige_reiterinhalt and the card's title in
// zeige_detail all go by it, so a new tab has to be added in all three places.
constexpr const char* REITER[] = {"Aufgaben", "Dateien", "Notizen", "Verlauf", "Tokens"};

// Drawn when the id finds no project, for example because it was deleted while its page was open.
void zeige_unbekannt(SeitenKontext& k, const std::string& id) {
    bausteine::karte("Projekt", [&] {
        bausteine::text_roh(sprache::uebersetze(fuelle("Projekt „{}“ gibt es nicht (mehr).", {id})));
        if (bausteine::knopf("Zur Projektliste")) k.navigation = Navigation::zu_seite(Seite::PROJEKTE);
    });
}

void oeffne_ordner(const Projekt& p) {
    // A missing folder and an empty one are treated alike: the buttons are disabled and report no
    // click, so the empty path is not handed to oeffne.
    bool aktiv = p.ordner && !p.ordner->empty();
    std::string ordner = p.ordner.value_or("");
    ImGui::BeginDisabled(!aktiv);
    if (bausteine::knopf("Terminal")) ordner_oeffnen::oeffne(ordner_oeffnen::Womit::Terminal, ordner);
    ImGui::SameLine();
    if (bausteine::knopf("VS Code")) ordner_oeffnen::oeffne(ordner_oeffnen::Womit::Editor, ordner);
    ImGui::SameLine();
    if (bausteine::knopf("Ordner")) ordner_oeffnen::oeffne(ordner_oeffnen::Womit::Dateimanager, ordner);
    ImGui::EndDisabled();
}

void zeige_kopf(SeitenKontext& k, const Aktivitaet& akt, const Projekt& p) {
    // Taken before the cursor is lowered for the text, so the folder buttons at the right line up
    // with the back button.
    float oben = ImGui::GetCursorScreenPos().y;
    if (bausteine::knopf("← Projekte")) k.navigation = Navigation::zu_seite(Seite::PROJEKTE);
    ImGui::SameLine();
    // Centres the small text on the button's height: a frame height of 24 and a text size of 12
    // move it 6 down.
    float mitte = (ImGui::GetFrameHeight() - stil::GROESSE_KLEIN) / 2;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + mitte);
    stil::zeige(stil::klein(sprache::uebersetze(
        fuelle("Letzte Aktivität {} · angelegt {}", {format::vor_wann(aktivitaet_von(akt, p)), format::datum(p.erstellt)}))));
    zeichnen::rechtsbuendig("ordnerknoepfe", [&] { oeffne_ordner(p); }, oben);
}

// A field left with a change sends it; the typed text stays on show until the server took it.
void sende_feld(SeitenKontext& k, ProjekteZustand& z, const std::string& projekt, std::string_view schluessel,
                const std::string& gezeigt, std::string text) {
    auto daten = feld_aenderung(projekt, schluessel, gezeigt, text);
    if (!daten) return;
    // One entry per project and field, under the same key zeige_feld looks up; a newer edit
    // replaces the one before.
    FeldSendung& s = z.feld_sendungen[projekt + ":" + std::string(schluessel)];
    // The entry is stored before sending, because sende_mit_stand reports the progress into its
    // sendung. The value shown at that moment is kept with it, so that a later change of the
    // record can be noticed.
    s = FeldSendung{std::move(text), gezeigt, {}};
    sende_mit_stand(k, "projekt.update", std::move(*daten), s.sendung);
}

// Three values compete for the field: the stored one (gezeigt), a text that was sent or refused
// (feld_sendungen), and the one being typed (felder). The sent text goes before the stored one,
// and the typed one before both while the field is active. Leaving the field removes the buffer
// and sends what was in it, if it is a change.
void zeige_feld(SeitenKontext& k, ProjekteZustand& z, const Projekt& p, std::string_view schluessel,
                const std::string& gezeigt, int zeilen, float breite) {
    std::string puffer_schluessel = p.id + ":" + std::string(schluessel);
    // A sent or refused edit is what the field shows, until the server took it or the stored
    // value changed under it.
    auto gesendet = z.feld_sendungen.find(puffer_schluessel);
    // Example: "A" is stored and "B" was sent. Once the server took it, or the record shows
    // anything but "A", the entry goes and the field follows the record again.
    if (gesendet != z.feld_sendungen.end() && (gesendet->second.sendung.abschliessen() || gesendet->second.gezeigt != gezeigt)) {
        z.feld_sendungen.erase(gesendet);
        gesendet = z.feld_sendungen.end();
    }
    const std::string& soll = gesendet != z.feld_sendungen.end() ? gesendet->second.text : gezeigt;
    // An existing buffer is kept, otherwise one is made from soll. neu tells below that there was
    // no buffer before this frame.
    auto [it, neu] = z.felder.try_emplace(puffer_schluessel, soll);
    std::string& puffer = it->second;
    // The same id for all projects; the id pushed in zeige_detail keeps them apart.
    std::string id = "##feld_" + std::string(schluessel);
    if (zeilen >= 2)
        zeichnen::mehrzeilig(id.c_str(), puffer, "", breite, zeilen);
    else {
        ImGui::SetNextItemWidth(breite);
        ImGui::InputText(id.c_str(), &puffer);
    }
    // An entry that is still here and no longer under way was refused, so its text is marked as
    // unsaved.
    if (gesendet != z.feld_sendungen.end() && !gesendet->second.sendung.laeuft()) markiere_ungespeichert();
    if (ImGui::IsItemActive()) {
        // Renewed in each frame with focus. It holds all that gib_feld_ab needs to send the edit
        // without the field being drawn: widget, project, key and stored value. The callback
        // refers to z, which has to outlive it.
        z.aktives_feld = AktivesFeld{ImGui::GetItemID(), p.id, std::string(schluessel), gezeigt};
        seiten::halte_eingabe([&z](SeitenKontext& k) { gib_feld_ab(k, z); });
    }
    if (ImGui::IsItemDeactivated()) {
        // Moved out before the erase: puffer refers into the map entry and is gone afterwards.
        std::string text = std::move(puffer);
        z.felder.erase(puffer_schluessel);
        // Just its own mark is removed: a field drawn earlier in this frame may have taken the
        // focus already and set the mark for itself.
        if (z.aktives_feld && z.aktives_feld->widget == ImGui::GetItemID()) z.aktives_feld.reset();
        // A buffer made only now was handed in already, by the shortcut that took the focus.
        if (!neu) {
            // What the user left in the field counts now, not an earlier refused text.
            if (gesendet != z.feld_sendungen.end()) z.feld_sendungen.erase(gesendet);
            sende_feld(k, z, p.id, schluessel, gezeigt, std::move(text));
        }
    } else if (!ImGui::IsItemActive() && puffer != soll) {
        // A field without focus follows the record or the text sent. While it is active this is
        // not reached, so a reload does not overwrite what is being typed.
        puffer = soll;
    }
}

// A choice over a copy of the stored value; a pick is only sent, the record shows after the reload.
void wahlfeld(SeitenKontext& k, const Projekt& p, const char* label, const char* id, const char* schluessel,
              const std::string& gespeichert, std::span<const Wahl> optionen) {
    bausteine::feldname(label);
    std::string s = gespeichert;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // The comparison keeps a pick of the present value from being sent.
    if (bausteine::auswahl_uebersetzt(id, s, optionen) && s != gespeichert)
        app::sende_aktion(k, "projekt.update", {{"id", p.id}, {schluessel, s}});
}

void zeige_statuszeile(SeitenKontext& k, ProjekteZustand& z, const Projekt& p) {
    zeichnen::spalten(4, 16, [&](int spalte) {
        switch (spalte) {
        case 0: wahlfeld(k, p, "Status", "d_status", "status", p.status, STATUS_AUSWAHL); break;
        case 1: wahlfeld(k, p, "Priorität", "d_prio", "prioritaet", p.prioritaet, PRIORITAET_AUSWAHL); break;
        case 2: {
            bausteine::feldname("Fortschritt");
            bausteine::fortschrittsbalken(p.fortschritt, 120, status_farbe(p.status));
            ImGui::SameLine();
            // While the field is dragged or typed into, its value lives in `felder`, not in the record.
            std::string schluessel = p.id + ":fortschritt";
            // The stored progress, unless a buffer exists: then the text left by the previous
            // frame is read back, such as "42.500000" for 42.5. Without it a drag would start
            // again from the record in each frame.
            float wert = static_cast<float>(p.fortschritt);
            if (auto it = z.felder.find(schluessel); it != z.felder.end()) wert = std::strtof(it->second.c_str(), nullptr);
            ImGui::SetNextItemWidth(std::max(60.0f, ImGui::GetContentRegionAvail().x));
            // AlwaysClamp applies the limits to typed values as well: 150 becomes 100.
            ImGui::DragFloat("##fortschritt", &wert, 1.0f, 0.0f, 100.0f, "%.0f %%", ImGuiSliderFlags_AlwaysClamp);
            // Dragged or typed to and left: the value goes out (also when the keyboard is taken).
            auto lege_ab = [&z, id = p.id, vorher = p.fortschritt, schluessel](SeitenKontext& k, float neu_wert) {
                // Without the buffer the field falls back to the record. The project's id and old
                // value are captured as copies, because the callback may run when p is no longer
                // at hand; fortschritt_aenderung yields nothing if there is no change to send.
                z.felder.erase(schluessel);
                if (auto neu = fortschritt_aenderung(vorher, neu_wert)) app::sende_aktion(k, "projekt.update", {{"id", id}, {"fortschritt", *neu}});
            };
            if (ImGui::IsItemActive()) {
                // Buffer and callback are renewed in each frame while the field is in use, so a
                // shortcut hands in the value of the last frame drawn.
                z.felder[schluessel] = std::to_string(wert);
                seiten::halte_eingabe([lege_ab, wert](SeitenKontext& k) { lege_ab(k, wert); });
            }
            // Handed in already, the field shows the stored value again, which sends nothing.
            if (ImGui::IsItemDeactivated()) lege_ab(k, wert);
            break;
        }
        case 3: {
            bausteine::feldname("Archiv");
            // The box toggles a copy, so it shows the stored state again until the record has
            // changed.
            bool archiviert = p.archiviert;
            if (ImGui::Checkbox(sprache::uebersetze("archiviert").c_str(), &archiviert))
                app::sende_aktion(k, "projekt.update", {{"id", p.id}, {"archiviert", archiviert}});
            break;
        }
        }
    });
}

void zeige_felder(SeitenKontext& k, ProjekteZustand& z, const Projekt& p) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    stil::zeige(stil::Stiltext{p.name, Familie::Fett, stil::GROESSE_UEBERSCHRIFT, std::nullopt});
    abstand(6);
    // Label, key and shown value for one field. The key names the buffer, the pending edit and the
    // field in the change that is sent, so two fields must not share one.
    auto feld = [&](const char* label, std::string_view schluessel, const std::string& gezeigt, int zeilen) {
        bausteine::feldname(label);
        zeige_feld(k, z, p, schluessel, gezeigt, zeilen, ImGui::GetContentRegionAvail().x);
    };
    feld("Name", "name", p.name, 1);
    feld("Beschreibung", "beschreibung", p.beschreibung, 2);
    abstand(6);
    zeige_statuszeile(k, z, p);
    abstand(6);
    // The list becomes one text, {"a", "b"} gives "a, b". zeige_feld compares this joined form to
    // notice a changed record, so it has to be built the same way in each frame.
    std::string tags;
    for (size_t i = 0; i < p.tags.size(); ++i) tags += (i ? ", " : "") + p.tags[i];
    feld("Tags (mit Komma)", "tags", tags, 1);
    feld("Nächster Schritt", "naechster", p.naechster, 1);
    // An optional that is not set is shown as an empty field, here and in the two below.
    feld("Ordner", "ordner", p.ordner.value_or(""), 1);
    feld("Obsidian-Notiz (relativ zum Vault)", "obsidian", p.obsidian.value_or(""), 1);
    feld("Dateien-Ordner im Drive (Reiter „Dateien“)", "dateien", p.dateien.value_or(""), 1);
}

void zeige_reiter(unsigned offen, uint8_t& reiter) {
    // Drawn before the tab's content, so a click switches the content in the same frame. The first
    // tab has a text of its own, because it carries the number of open tasks.
    for (uint8_t i = 0; i < 5; ++i) {
        if (i) ImGui::SameLine();
        std::string text = i == 0 ? sprache::uebersetze(fuelle("Aufgaben ({} offen)", {std::to_string(offen)}))
                                  : sprache::uebersetze(REITER[i]);
        if (bausteine::umschalter(reiter == i, text)) reiter = i;
    }
}

// ---- Aufgaben ----

void zeige_neue_aufgabe(SeitenKontext& k, ProjekteZustand& z, const Projekt& p) {
    // The draft is kept per project, so a half-typed task waits while another project is open. The
    // assignee in z.neue_aufgabe_wer is shared by all projects and stays chosen after a task was
    // added.
    AufgabeEntwurf& e = z.neue_aufgabe[p.id];
    // The server has taken the task: only now are the fields emptied for the next one.
    if (e.sendung.abschliessen()) {
        e.text.clear();
        e.faellig.clear();
    }
    // While a task is under way the row is disabled and the early return below holds, so it cannot
    // be sent twice.
    bool sendet = e.sendung.laeuft();
    bool abschicken = false;
    zeichnen::Fluss fluss;
    ImGui::BeginDisabled(sendet);
    fluss.element("text", [&] {
        ImGui::SetNextItemWidth(300);
        // Enter in the field and the button count alike. The |= evaluates its right side in any
        // case, so the widgets are drawn whatever abschicken holds.
        abschicken |= ImGui::InputTextWithHint("##neue_aufgabe", sprache::uebersetze("Neue Aufgabe …").c_str(), &e.text,
                                               ImGuiInputTextFlags_EnterReturnsTrue);
    });
    fluss.element("wer", [&] {
        std::string ich = bausteine::agent_name("ich");
        const stil::Option wer[] = {{"", "–"}, {"ich", ich}, {"claude", "Claude"}, {"codex", "Codex"}};
        ImGui::SetNextItemWidth(130);
        bausteine::auswahl_uebersetzt("a_wer", z.neue_aufgabe_wer, wer);
    });
    fluss.element("faellig", [&] {
        ImGui::SetNextItemWidth(130);
        ImGui::InputTextWithHint("##faellig", sprache::uebersetze("fällig JJJJ-MM-TT").c_str(), &e.faellig);
    });
    fluss.element("hinzu", [&] { abschicken |= bausteine::hauptknopf("Hinzufügen").geklickt; });
    ImGui::EndDisabled();
    if (!abschicken || sendet) return;
    // Either the data to send or a message about wrong input; with a message nothing is sent and
    // the draft stays as typed.
    auto daten = neue_aufgabe_daten(p.id, e, z.neue_aufgabe_wer);
    if (auto* fehler = std::get_if<std::string>(&daten)) {
        app::melde_fehler(k.toasts, sprache::uebersetze(*fehler));
    } else if (auto* json = std::get_if<nlohmann::json>(&daten)) {
        // The row keeps its text until the server has taken the task; a refused one stays to be fixed.
        sende_mit_stand(k, "aufgabe.neu", std::move(*json), e.sendung);
    }
}

// One row: checkbox, text, and at the right due date, assignee and delete button. loeschen is
// shared by all rows and names the task whose deletion awaits confirmation.
void zeige_aufgabe(SeitenKontext& k, std::optional<std::string>& loeschen, const Aufgabe& a, std::string_view heute) {
    stil::Farben f = stil::farben();
    bool fertig = a.fertig;
    // The click changes a copy and sends it. The text's colour follows the copy at once, the
    // strike line below waits for the record.
    if (ImGui::Checkbox("##fertig", &fertig)) app::sende_aktion(k, "aufgabe.update", {{"id", a.id}, {"fertig", fertig}});
    ImGui::SameLine();
    float rechts_breite = ImGui::GetStateStorage()->GetFloat(ImGui::GetID("rechts"), 120.0f);
    // The group at the right is drawn later, so its width comes from the state storage, 120 as
    // long as none is stored. Of 400 the text then gets 400 - 120 - 12 = 268, and at least 40 in a
    // narrow row.
    float breite = std::max(40.0f, ImGui::GetContentRegionAvail().x - rechts_breite - 12);
    float oben = ImGui::GetCursorScreenPos().y;
    ImGui::AlignTextToFramePadding();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetStyle().FramePadding.y);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    zeichnen::einzeilig(a.text, Familie::Proportional, stil::GROESSE_TEXT, fertig ? f.text_leise : f.text, breite);
    if (a.fertig) {
        ImVec2 ende = ImGui::GetItemRectMax();
        // In the middle of the text and on the centre of a pixel, which keeps a line of width 1
        // crisp: a text from 100 to 117 gives floor(108.5) + 0.5 = 108.5.
        float y = std::floor((pos.y + ende.y) / 2) + 0.5f;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(pos.x, y), ImVec2(ende.x, y), f.text_leise.u32(), 1.0f);
    }
    zeichnen::rechtsbuendig("rechts", [&] {
        ImGui::AlignTextToFramePadding();
        bool erstes = true;
        // Date and assignee may be missing, so whichever part comes first starts the group and the
        // others join it on the same line.
        auto daneben = [&] {
            if (!erstes) ImGui::SameLine();
            erstes = false;
        };
        if (a.faellig && !a.faellig->empty()) {
            daneben();
            stil::zeige(stil::Stiltext{format::datum(*a.faellig), std::nullopt, 12, ist_ueberfaellig(a, heute) ? f.fehler : f.text_leise});
        }
        if (a.wer && !a.wer->empty()) {
            daneben();
            stil::zeige(stil::Stiltext{bausteine::agent_name(*a.wer), std::nullopt, 12, stil::agent_farbe(*a.wer)});
        }
        daneben();
        // Deleting takes two clicks: the first stores the task's id, and from the next frame on
        // this button asks for confirmation. As there is one id for all rows, asking at another
        // task withdraws the question here.
        if (loeschen == a.id) {
            ImGui::PushStyleColor(ImGuiCol_Text, f.fehler.vec4());
            ImGui::PushFont(stil::schrift(Familie::Proportional, 12));
            bool ja = ImGui::Button(sprache::uebersetze("Wirklich löschen").c_str());
            ImGui::PopFont();
            ImGui::PopStyleColor();
            if (ja) {
                app::sende_aktion(k, "aufgabe.loeschen", {{"id", a.id}});
                loeschen.reset();
            }
        } else if (bausteine::knopf_klein("Löschen")) {
            loeschen = a.id;
        }
    }, oben);
}

void zeige_aufgaben(SeitenKontext& k, ProjekteZustand& z, const Projekt& p, size_t platz) {
    std::string heute = format::iso_datum(std::chrono::system_clock::now());
    zeige_neue_aufgabe(k, z, p);
    // Until it is set, finished tasks are shown.
    bool zeigen = z.erledigte_zeigen.value_or(true);
    ImGui::Checkbox(sprache::uebersetze("Erledigte zeigen").c_str(), &zeigen);
    z.erledigte_zeigen = zeigen;
    abstand(4);
    // All tasks in their order, or the open ones as derived with the records.
    const Projektteil& t = *abgeleitet(k.daten).basis->projekte;
    // The open tasks of all projects lie in one array, and offene_anfang holds where each
    // project's part begins. With starts 0, 3, 5 project 1 has the entries 3 and 4, so 5 - 3 = 2
    // tasks. Reading platz + 1 needs one more start than there are projects.
    const uint32_t* offene = t.offene_aufgaben.data() + t.offene_anfang[platz];
    const size_t n = zeigen ? p.aufgaben.size() : t.offene_anfang[platz + 1] - t.offene_anfang[platz];
    if (n == 0) {
        bausteine::leerhinweis("Keine Aufgaben. Oben eine eintragen.");
        return;
    }
    // Task rows all have one height: only those in sight are laid out.
    ImGuiListClipper zeilen;
    zeilen.Begin(static_cast<int>(n));
    while (zeilen.Step())
        for (int i = zeilen.DisplayStart; i < zeilen.DisplayEnd; ++i) {
            // With all tasks shown, i is the position in p.aufgaben itself; otherwise offene
            // translates the row into that position.
            const Aufgabe& a = p.aufgaben[zeigen ? size_t(i) : offene[i]];
            bausteine::trennlinie();
            // Checkbox and button have the same labels in all rows; the task's id keeps them and
            // the stored width of the right group apart.
            ImGui::PushID(a.id.c_str());
            zeige_aufgabe(k, z.aufgabe_loeschen, a, heute);
            ImGui::PopID();
        }
}

// ---- Notizen ----

void zeige_notizen(SeitenKontext& k, ProjekteZustand& z, const Projekt& p) {
    // Whether a draft exists decides between reading and editing; there is no flag besides. Drafts
    // are kept per project, so an open editor survives a visit to another project.
    auto it = z.notizen_entwurf.find(p.id);
    if (it != z.notizen_entwurf.end() && it->second.sendung.abschliessen()) {
        // Saved: the editor closes only now, so notes the server refused are still there to save again.
        z.notizen_entwurf.erase(it);
        // The erased iterator must not be used again; set to the end, it leads into the reading
        // view in this same frame.
        it = z.notizen_entwurf.end();
    }
    if (it == z.notizen_entwurf.end()) {
        // The draft starts as a copy of the stored notes. it still points to the end, so this
        // frame shows the notes once more and the editor appears in the next.
        if (bausteine::knopf("Bearbeiten")) z.notizen_entwurf[p.id].text = p.notizen;
        abstand(4);
        // Notes made up of blanks alone count as none.
        if (sprache::ohne_leerraum(p.notizen).empty())
            bausteine::leerhinweis("Noch keine Notizen.");
        else
            zeichnen::umbrochen(p.notizen, stil::farben().text);
        return;
    }
    NotizEntwurf& e = it->second;
    bool sendet = e.sendung.laeuft();
    ImGui::PushFont(stil::schrift(Familie::Mono, stil::GROESSE_MONO));
    // In a multi-line field Enter starts a new line and Ctrl+Enter makes the call return true.
    // While saving, the text is read-only, so it stays the one that was sent.
    int flags = ImGuiInputTextFlags_EnterReturnsTrue | (sendet ? ImGuiInputTextFlags_ReadOnly : 0);
    bool strg_enter = zeichnen::mehrzeilig("##notizen", e.text, "", ImGui::GetContentRegionAvail().x, 14, flags);
    ImGui::PopFont();
    ImGui::BeginDisabled(sendet);
    bool speichern = bausteine::hauptknopf("Speichern").geklickt || (strg_enter && !sendet);
    ImGui::SameLine();
    bool abbrechen = bausteine::knopf("Abbrechen").geklickt;
    ImGui::EndDisabled();
    ImGui::SameLine();
    stil::zeige(stil::klein(sprache::uebersetze("Strg+Enter speichert (Markdown)")));
    // The draft is kept when saving and goes once the server took it, at the top of this function.
    // Cancelling drops it at once, and the stored notes show again; e must not be used after that.
    if (speichern && !sendet)
        sende_mit_stand(k, "projekt.update", {{"id", p.id}, {"notizen", e.text}}, e.sendung);
    else if (abbrechen)
        z.notizen_entwurf.erase(p.id);
}

// ---- Verlauf ----

void zeige_verlauf_eintrag(const VerlaufEintrag& v) {
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // Reserves 10 by 14 for the dot, which is then drawn in its middle with radius 4.
    ImGui::Dummy(ImVec2(10, 14));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(pos.x + 5, pos.y + 7), 4, stil::agent_farbe(v.wer).u32());
    ImGui::SameLine();
    // The group makes the text and the line with name and time one item, so both stand to the
    // right of the dot.
    ImGui::BeginGroup();
    zeichnen::umbrochen(v.text, stil::farben().text);
    stil::zeige(stil::klein(fuelle("{} · {}", {bausteine::agent_name(v.wer), format::zeitpunkt(v.zeit)})));
    ImGui::EndGroup();
}

void zeige_verlauf(SeitenKontext& k, ProjekteZustand& z, const Projekt& p, size_t platz) {
    const Datenbestand& d = k.daten;
    const Abgeleitet& a = abgeleitet(d);
    // The project's entries newest first, derived with the records.
    const Vorberechnet& v = *a.basis;
    // Laid out like the open tasks: the part from verlauf_anfang[platz] up to the next start
    // belongs to this project, and its values are positions in d.verlauf.
    const uint32_t* plaetze = v.verlauf_plaetze.data() + v.verlauf_anfang[platz];
    const size_t n = v.verlauf_anfang[platz + 1] - v.verlauf_anfang[platz];
    if (n == 0) {
        bausteine::leerhinweis("Noch keine Änderungen an diesem Projekt.");
        return;
    }
    auto zeile = [&](size_t i) {
        ImGui::PushID(static_cast<int>(i));
        zeige_verlauf_eintrag(d.verlauf[plaetze[i]]);
        ImGui::PopID();
    };
    // Entries wrap to different heights: a table of them for these records and this project.
    const uint64_t version = (a.projekte * 0x9E3779B97F4A7C15ull) ^ a.verlauf ^ (zeilen::schluessel({p.id}) << 1);
    // z.verlauf_hoehen serves all projects, which is why the version contains the project's id
    // besides the states of projects and history: without it the heights of one project would be
    // taken for another's.
    zeilen::zeige(z.verlauf_hoehen, version, {n, [&](size_t i) { return v.verlauf_schluessel[plaetze[i]]; }, [](size_t) { return 40.0f; }, zeile});
}

// ---- Dateien ----


void lade_projektdatei_herunter(SeitenKontext& k, std::string pfad, std::string name) {
    // The job owns path and name and takes the API and the toasts from the handles it is given, so
    // it does not depend on k or on the strings of the frame that started it.
    app::starte_auftrag(k, [pfad = std::move(pfad), name = std::move(name)](const app::Griffe& g) -> std::optional<ApiFehler> {
        return herunterladen::lade_in_downloads(g.api, pfad, name, g.toasts);
    });
}

void zeige_dateien(SeitenKontext& k, ProjekteZustand& z, const Projekt& p) {
    if (!p.dateien || p.dateien->empty()) {
        bausteine::leerhinweis("Noch kein Dateien-Ordner. Oben bei „Dateien-Ordner im Drive“ eintragen, z. B. Claude/3D-Druck/Projektname.");
        return;
    }
    // The sub-folder belongs to the project it was opened in; another project starts at its root.
    if (z.dateien_pfad_projekt != p.id) {
        z.dateien_pfad_projekt = p.id;
        z.dateien_pfad.clear();
    }
    // Project, base folder and sub-folder together decide what is listed; a change in one of them
    // starts a new request.
    DateienSchluessel schluessel{p.id, *p.dateien, z.dateien_pfad};
    std::string ordner = dateien_ordner(*p.dateien, z.dateien_pfad);
    if (z.dateien_geladen != schluessel) {
        // Noted before the request starts, or the following frames would each start another. A
        // failed listing also counts as asked for, so its error stays on show until the key
        // changes.
        z.dateien_geladen = schluessel;
        uint64_t nummer;
        {
            // The loading state and the new number are set under one lock. A thread still under
            // way with number 4 finds 5 here when it finishes and drops its result.
            std::lock_guard l(z.dateien_stand->sperre);
            z.dateien_stand->stand.wert = DateienStand::Laedt{};
            nummer = ++z.dateien_stand->anfrage;
        }
        // The detached thread works on its own copies of the arguments, and its shared pointer
        // keeps the slot alive even if the page's state goes first.
        std::thread(lade_dateien, k.api, k.ctx, ordner, z.dateien_stand, nummer).detach();
    }
    // A click is only noted and applied at the very end, so the path links and the table of this
    // frame still belong to the same folder.
    std::optional<std::string> ziel;
    zeichnen::Fluss fluss;
    fluss.element("wurzel", [&] {
        if (zeichnen::link(*p.dateien, Familie::Proportional, 12)) ziel = "";
    });
    auto segmente = pfad_segmente(z.dateien_pfad);
    std::string bisher;
    for (size_t i = 0; i < segmente.size(); ++i) {
        // Grows with the segments: for the path "a/b" the first link leads to "a" and the second
        // to "a/b".
        bisher = unterordner(bisher, segmente[i]);
        fluss.element("trenner" + std::to_string(i), [&] { bausteine::text_roh("/"); });
        fluss.element("segment" + std::to_string(i), [&] {
            if (zeichnen::link(segmente[i], Familie::Proportional, 12)) ziel = bisher;
        });
    }
    abstand(4);
    DateienStand stand;
    {
        // The state is copied under the lock and drawn without it, so the listing thread does not
        // wait for the drawing.
        std::lock_guard l(z.dateien_stand->sperre);
        stand = z.dateien_stand->stand;
    }
    if (std::holds_alternative<DateienStand::Laedt>(stand.wert)) {
        stil::zeige(stil::klein(sprache::uebersetze("Lade …")));
    } else if (auto* f = std::get_if<DateienStand::Fehler>(&stand.wert)) {
        bausteine::fehlerhinweis(f->text);
    } else {
        const auto& eintraege = std::get<DateienStand::Liste>(stand.wert).eintraege;
        if (eintraege.empty()) {
            bausteine::leerhinweis("Der Ordner ist leer.");
        } else if (ImGui::BeginTable("projekt_dateien", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
            ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthStretch);
            for (size_t i = 0; i < eintraege.size(); ++i) {
                const auto& e = eintraege[i];
                // Entries are JSON as the server sent it, so presence and type are checked before
                // reading: get would throw on a wrong type. An entry without a proper name is
                // still listed, with an empty one.
                std::string name = e.is_object() && e.contains("name") && e["name"].is_string() ? e["name"].get<std::string>() : "";
                bool ist_ordner = e.is_object() && e.contains("ordner") && e["ordner"].is_boolean() && e["ordner"].get<bool>();
                ImGui::PushID(static_cast<int>(i));
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                if (ist_ordner) {
                    if (zeichnen::link(fuelle("▸ {}", {name}), Familie::Proportional, stil::GROESSE_TEXT) && ist_sicherer_eintragsname(name))
                        ziel = unterordner(z.dateien_pfad, name);
                } else {
                    ImGui::AlignTextToFramePadding();
                    bausteine::text_roh(name);
                    ImGui::TableSetColumnIndex(1);
                    ImGui::AlignTextToFramePadding();
                    // Stays unset when the server gives no number, so that a missing size is not
                    // passed on as 0.
                    std::optional<double> groesse;
                    if (e.is_object() && e.contains("groesse") && e["groesse"].is_number()) groesse = e["groesse"].get<double>();
                    stil::zeige(stil::Stiltext{herunterladen::formatiere_groesse(groesse), std::nullopt, 12, std::nullopt});
                    ImGui::TableSetColumnIndex(2);
                    if (bausteine::knopf_klein("Herunterladen")) {
                        // A name from the server is one file name of this folder, never a way out of it.
                        if (ist_sicherer_eintragsname(name))
                            lade_projektdatei_herunter(k, "/api/dateien/laden?pfad=" + kodiere_url(ordner + "/" + name), name);
                        else
                            app::melde_fehler(k.toasts, sprache::uebersetze(fuelle("Ungültiger Dateiname: {}", {name})));
                    }
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    // The next frame sees a changed key and requests this folder.
    if (ziel) z.dateien_pfad = *ziel;
}

// ---- Tokens ----

void zeige_tokens(SeitenKontext& k, const Projekt& p) {
    const Datenbestand& d = k.daten;
    // The list page asks for the token data as well, but a project can be opened before it has
    // arrived, so it is requested here too.
    if (!d.tokens) {
        app::sichere_tokens(k);
        stil::zeige(stil::klein(sprache::uebersetze("Lade …")));
        return;
    }
    // Summed for every project with the rows, when the token data arrived.
    static const std::vector<TokenSumme> keine;
    const Abgeleitet& a = abgeleitet(d);
    // Points to the derived sums instead of copying them. A project without any keeps pointing to
    // the empty list and gets the hint below.
    const std::vector<TokenSumme>* gefunden = &keine;
    if (a.token)
        if (auto it = a.token->pro_ki.find(p.id); it != a.token->pro_ki.end()) gefunden = &it->second;
    const std::vector<TokenSumme>& summen = *gefunden;
    if (summen.empty()) {
        bausteine::leerhinweis("Keine Token-Daten für dieses Projekt. Mit einem eingetragenen Ordner werden Sessions daraus zugeordnet.");
        return;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(10, 3));
    if (ImGui::BeginTable("projekt_tokens", 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        static constexpr const char* KOPF[] = {"KI", "Input", "Output", "Cache schreiben", "Cache lesen", "Gesamt"};
        ImGui::TableNextRow();
        for (int c = 0; c < 6; ++c) {
            ImGui::TableSetColumnIndex(c);
            stil::zeige(stil::klein(sprache::uebersetze(KOPF[c])));
        }
        for (const auto& s : summen) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            bausteine::agent_punkt(s.ki);
            ImGui::SameLine();
            bausteine::text_roh(bausteine::agent_name(s.ki));
            // In the order of the headings 1 to 4. The last column is their sum: 100, 20, 5 and
            // 300 give 425.
            const double werte[] = {s.input, s.output, s.cache_schreiben, s.cache_lesen};
            for (int c = 0; c < 4; ++c) {
                ImGui::TableSetColumnIndex(c + 1);
                bausteine::text_roh(format::ganzzahl(werte[c]));
            }
            ImGui::TableSetColumnIndex(5);
            stil::zeige(stil::fett(format::ganzzahl(s.input + s.output + s.cache_schreiben + s.cache_lesen)));
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// The default covers tab 0 and numbers beyond the last tab, in line with the title zeige_detail
// chooses.
void zeige_reiterinhalt(SeitenKontext& k, ProjekteZustand& z, const Projekt& p, size_t platz) {
    switch (z.reiter) {
    case 1: zeige_dateien(k, z, p); break;
    case 2: zeige_notizen(k, z, p); break;
    case 3: zeige_verlauf(k, z, p, platz); break;
    case 4: zeige_tokens(k, p); break;
    default: zeige_aufgaben(k, z, p, platz); break;
    }
}

}

void lade_dateien(ApiKlient api, GuiKontext ctx, std::string ordner, std::shared_ptr<DateienPlatz> platz, uint64_t nummer) {
    // Runs on its own thread and blocks until the answer is there, so no lock is held meanwhile.
    // It does not touch the store or the page's state, just the slot.
    auto antwort = api.hol_json("/api/dateien?pfad=" + kodiere_url(ordner));
    DateienStand stand;
    if (auto* f = std::get_if<ApiFehler>(&antwort)) {
        stand.wert = DateienStand::Fehler{f->text()};
    } else {
        const auto& j = std::get<nlohmann::json>(antwort);
        DateienStand::Liste liste;
        // An answer without an array of entries counts as an empty folder, not as an error.
        if (j.is_object())
            if (auto it = j.find("eintraege"); it != j.end() && it->is_array()) liste.eintraege.assign(it->begin(), it->end());
        stand.wert = std::move(liste);
    }
    {
        std::lock_guard l(platz->sperre);
        // Compared under the same lock that guards the counting up in zeige_dateien, so no newer
        // request can slip in between check and store.
        if (platz->anfrage == nummer) platz->stand = std::move(stand);
    }
    // Asks for a new frame after the lock is released; otherwise the result might not show until
    // the next input.
    ctx.neu_zeichnen();
}

void gib_feld_ab(SeitenKontext& k, ProjekteZustand& z) {
    // Taking the mark out makes a second call do nothing. The edit is handed in only if the marked
    // widget still has the focus; otherwise zeige_feld deals with it on the focus loss.
    std::optional<AktivesFeld> a = std::exchange(z.aktives_feld, std::nullopt);
    if (!a || ImGui::GetActiveID() != a->widget) return;
    std::string puffer_schluessel = a->projekt + ":" + a->schluessel;
    auto it = z.felder.find(puffer_schluessel);
    if (it == z.felder.end()) return;
    // Without its buffer the field gets a new one when zeige_feld draws it next, which tells it
    // there that the edit has been handed in.
    std::string text = std::move(it->second);
    z.felder.erase(it);
    // Ended here, so the field drawn later in this frame sees its buffer back at the stored
    // value and sends nothing a second time.
    ImGui::ClearActiveID();
    // Has to go before sending: if the text equals the stored value, sende_feld records nothing,
    // and an earlier refused text would show up again in the field.
    z.feld_sendungen.erase(puffer_schluessel);
    sende_feld(k, z, a->projekt, a->schluessel, a->gezeigt, std::move(text));
}

void zeige_detail(SeitenKontext& k, ProjekteZustand& z, const std::string& id) {
    // A field of another project that was being edited is given up, not sent for this one.
    if (z.aktives_feld && z.aktives_feld->projekt != id) z.aktives_feld.reset();
    // Points into the store and stays valid for this frame, because the caller holds the lock
    // throughout.
    const Projekt* p = finde_projekt(k.daten, id);
    if (!p) {
        zeige_unbekannt(k, id);
        return;
    }
    // Every widget below edits this project: its id in theirs, so an edit in progress never
    // carries over into another project's fields.
    ImGui::PushID(p->id.c_str());
    const Abgeleitet& a = abgeleitet(k.daten);
    // The distance from the first record is the project's position, which holds only as long as
    // finde_projekt returns a pointer into this vector. It indexes merkmale and the starts of the
    // open tasks and the history.
    const size_t platz = static_cast<size_t>(p - k.daten.projekte.data());
    zeige_kopf(k, a.aktivitaet(), *p);
    abstand(8);
    bausteine::karte_ohne_titel([&] { zeige_felder(k, z, *p); });
    abstand(10);
    zeige_reiter(a.basis->projekte->merkmale[platz].offen, z.reiter);
    abstand(6);
    // A number beyond the last tab gets the title of the first, whose content zeige_reiterinhalt
    // shows in that case.
    uint8_t r = z.reiter < 5 ? z.reiter : 0;
    bausteine::karte(REITER[r], [&] { zeige_reiterinhalt(k, z, *p, platz); });
    ImGui::PopID();
}

}
