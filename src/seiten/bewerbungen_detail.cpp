// The detail view of one application: header, status and tab, the next step with the follow-up
// mail, the Kontakt and Fristen grids, the history with its event form, the note and delete.
#include <algorithm>
#include <functional>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "api.h"
#include "auftrag.h"
#include "bausteine.h"
#include "flaeche.h"
#include "format.h"
#include "lokal.h"
#include "seiten/bewerbungen.h"
#include "seiten/gemeinsam.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "text.h"

using namespace bewerbungen_modell;

namespace seiten::bewerbungen {

namespace {

using stil::Familie;
using zeichnen::abstand;

// Where "Karte" looks an address up; the address is appended as the query value.
constexpr std::string_view KARTENSUCHE = "https://www.openstreetmap.org/search?query=";

// A left field's text: unchanged it clears what was pending, a date that does not read stays in
// the field unsent so it can be corrected, anything else goes to the server.
void lege_ab(SeitenKontext& k, BewerbungenZustand& z, const std::string& id, std::string_view feld, const std::string& gespeichert,
             std::string text) {
    // The drafts and the pending entries share the key "id:feld", so bearbeite finds here what
    // this function leaves behind.
    const std::string schluessel = id + ":" + std::string(feld);
    if (text == gespeichert) {
        // Typing the stored value again also ends the unsaved mark of an earlier rejected date,
        // since that mark depends on this entry.
        z.ausstehend.erase(schluessel);
    } else if (auto fehler = (feld == "antwort" || feld == "nachfassen") ? pruefe_datum(feld, text) : std::nullopt) {
        // Only antwort and nachfassen are checked on this side; the other fields go straight to
        // the sending branch. The entry gets an empty sendung, which is what tells bearbeite that
        // the text is held but not on its way.
        app::melde_fehler(k.toasts, sprache::uebersetze(*fehler));
        z.ausstehend[schluessel] = Ausstehend{std::move(text), {}};
    } else {
        // The text is copied here because the request below still needs it. The entry goes into
        // the map only after sende_mit_stand has filled its sendung, and it replaces an older
        // entry for the same field.
        Ausstehend a{text, {}};
        sende_mit_stand(k, "bewerbung.update", {{"id", id}, {std::string(feld), text}}, a.sendung);
        z.ausstehend[schluessel] = std::move(a);
    }
}

// The common part of the note and the inline fields: the edit buffer, what is shown while the
// field rests, and the save when it loses the focus.
void bearbeite(SeitenKontext& k, BewerbungenZustand& z, const std::string& id, std::string_view feld, const std::string& gespeichert,
               const std::function<void(std::string&)>& zeichne) {
    const std::string schluessel = id + ":" + std::string(feld);
    // Once the sending is completed the entry is dropped and the field follows gespeichert again.
    // aus is set to end() because the erased iterator must not be used in the checks below.
    auto aus = z.ausstehend.find(schluessel);
    if (aus != z.ausstehend.end() && aus->second.sendung.abschliessen()) {
        z.ausstehend.erase(aus);
        aus = z.ausstehend.end();
    }
    // A pending text wins over the stored one, so the field does not jump back to the old value
    // while the update is under way. It is a copy because lege_ab may change or erase the entry it
    // came from.
    const std::string zeigen = aus != z.ausstehend.end() ? aus->second.text : gespeichert;
    // try_emplace fills the draft only if there is none, so text being typed survives from frame
    // to frame.
    auto it = z.entwuerfe.try_emplace(schluessel, zeigen).first;
    // ImGui's item queries below refer to the last item submitted, so zeichne has to end with the
    // input widget itself.
    zeichne(it->second);
    // Marks text that is held without a running request, such as a date that did not pass the
    // check.
    if (aus != z.ausstehend.end() && !aus->second.sendung.laeuft()) seiten::markiere_ungespeichert();
    // While the field is active, a callback is left that can hand in the draft without the field
    // being drawn. It copies id, feld and gespeichert so it does not depend on this call's
    // references; z is held by reference and must outlive it.
    if (ImGui::IsItemActive())
        seiten::halte_eingabe([&z, id, feld = std::string(feld), gespeichert](SeitenKontext& k) {
            // The draft is looked up again instead of reusing the iterator, and a missing one
            // means there is nothing left to hand in.
            auto e = z.entwuerfe.find(id + ":" + feld);
            if (e == z.entwuerfe.end()) return;
            std::string text = std::move(e->second);
            z.entwuerfe.erase(e);
            lege_ab(k, z, id, feld, gespeichert, std::move(text));
        });
    if (ImGui::IsItemDeactivated()) {
        // The draft is taken out before lege_ab runs, so the next frame starts from the pending or
        // stored text. When eingabe_abgegeben reports that the input was already handed over, the
        // text is dropped here rather than sent a second time.
        std::string text = std::move(it->second);
        z.entwuerfe.erase(it);
        if (!seiten::eingabe_abgegeben()) lege_ab(k, z, id, feld, gespeichert, std::move(text));
    } else if (!ImGui::IsItemActive() && it->second != zeigen) {
        // A resting field takes over a changed value: if the record goes from "A" to "B"
        // elsewhere, the untouched draft "A" becomes "B". An active field is left alone.
        it->second = zeigen;
    }
}

// Stands in for an empty value in rows that are shown regardless. It returns void, so the row
// callbacks can leave with "return zeige_strich()".
void zeige_strich() { stil::zeige(stil::klein("–")); }

// Adds one row to the table opened by raster, so it may only be called inside its callback. The
// label is translated here and wert runs before the function returns, which is why callers can
// capture locals by reference.
void zeile(std::string_view label, const std::function<void()>& wert) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    // Lowers the label to the text line of the buttons and input fields in the right column.
    ImGui::AlignTextToFramePadding();
    stil::zeige(stil::klein(sprache::uebersetze(label)));
    ImGui::TableSetColumnIndex(1);
    wert();
}

// Person, E-Mail and Adresse keep their row and show a dash when empty, while Telefon and Webseite
// are left out entirely.
void zeige_kontakt_raster(SeitenKontext& k, const json& b) {
    std::string person = lies_text(b, "ansprechpartner"), email = lies_text(b, "email"), telefon = lies_text(b, "telefon");
    std::string webseite = lies_text(b, "webseite");
    zeile("Person", [&] { person.empty() ? zeige_strich() : bausteine::text_roh(person); });
    zeile("E-Mail", [&] {
        if (email.empty()) return zeige_strich();
        if (zeichnen::link(email, Familie::Proportional, stil::GROESSE_TEXT, 260)) bausteine::oeffne_mail(mail_link(email));
        ImGui::SameLine();
        if (bausteine::knopf_klein("Kopieren")) {
            ImGui::SetClipboardText(email.c_str());
            app::melde(k.toasts, sprache::uebersetze("Adresse kopiert"));
        }
    });
    if (!telefon.empty()) zeile("Telefon", [&] { bausteine::text_roh(telefon); });
    zeile("Adresse", [&] {
        std::string adresse = lies_text(b, "strasse"), ort = lies_text(b, "ort");
        // The comma appears only between two filled parts: "Hauptstr. 1" and "Ulm" give "Hauptstr.
        // 1, Ulm", and a place alone gives just "Ulm".
        if (!ort.empty()) adresse += (adresse.empty() ? "" : ", ") + ort;
        if (adresse.empty()) return zeige_strich();
        bausteine::text_roh(adresse);
        ImGui::SameLine();
        // The address is encoded because its spaces, commas and umlauts become part of a query
        // value.
        if (bausteine::knopf_klein("Karte")) bausteine::oeffne_link(std::string(KARTENSUCHE) + kodiere_url(adresse));
    });
    if (!webseite.empty())
        zeile("Webseite", [&] {
            // Scheme and trailing slashes are cut from the label only; the click opens webseite as
            // stored. The view stays valid because webseite outlives this callback.
            std::string_view t = webseite;
            if (t.starts_with("https://")) t.remove_prefix(8);
            if (t.starts_with("http://")) t.remove_prefix(7);
            while (t.ends_with('/')) t.remove_suffix(1);
            if (zeichnen::link(t, Familie::Proportional, stil::GROESSE_TEXT, 300)) bausteine::oeffne_link(webseite);
        });
}

// Gesendet is only displayed here; it is set by the button for a planned application in
// zeige_details. The other four rows are editable.
void zeige_fristen_raster(SeitenKontext& k, BewerbungenZustand& z, const json& b, const std::string& heute, const std::string& id) {
    zeile("Gesendet", [&] {
        std::string g = lies_text(b, "gesendet");
        if (g.empty()) return stil::zeige(stil::klein(sprache::uebersetze("noch nicht")));
        stil::zeige({format::datum(g), Familie::Proportional, 12.5f, std::nullopt});
        ImGui::SameLine();
        stil::zeige(stil::klein(sprache::uebersetze(formatiere_relativ(g, heute))));
    });
    // schluessel serves three purposes: the key read from the record, the field name sent in the
    // update and part of the draft key. lege_ab also picks the dates to check by this name.
    struct Feld {
        const char *label, *schluessel, *hinweis;
        float breite;
    };
    static constexpr Feld FELDER[] = {{"Antwort", "antwort", "JJJJ-MM-TT", 160},
                                      {"Termin", "termin", "JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM", 210},
                                      {"Nachfassen", "nachfassen", "JJJJ-MM-TT", 160},
                                      {"Zeitraum", "zeitraum", "z. B. 22.02.–05.03.2027", 160}};
    for (const auto& f : FELDER)
        zeile(f.label, [&] { zeige_feld_bearbeitbar(k, z, id, f.schluessel, lies_text(b, f.schluessel), f.hinweis, f.breite); });
}

// Opens the two-column table that zeile needs: the first column is as wide as its content, the
// second takes the rest.
void raster(const char* id, const std::function<void()>& zeilen) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 2.5f));
    // ImGui allows EndTable only after a BeginTable that returned true, whereas the pushed style
    // has to be popped in either case.
    if (ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthStretch);
        zeilen();
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// ---- events and the follow-up mail ----

void sende_ereignis(SeitenKontext& k, const std::string& id, std::string_view art, std::string_view text) {
    // No datum is sent, just as the form leaves it out when its date field is empty.
    app::sende_aktion(k, "bewerbung.ereignis", {{"id", id}, {"art", art}, {"text", text}});
}

// In each pair the first string is the event's art, the second both the button label and the text
// entered in the history.
void zeige_schnellereignisse(SeitenKontext& k, const std::string& id) {
    static constexpr std::pair<const char*, const char*> SCHNELL[] = {
        {"Bestätigung", "Eingangsbestätigung erhalten"}, {"Nachgefragt", "Nachgefragt"}, {"Antwort", "Antwort erhalten"}};
    zeichnen::Fluss fluss;
    for (auto [art, text] : SCHNELL)
        fluss.element(std::string("schnell_") + art, [&] {
            if (bausteine::knopf_klein(text)) sende_ereignis(k, id, art, text);
        });
}

// The input lives in z and is cleared by zeige_karte once the sending is completed, so a failed
// date check leaves it in place for correction.
void zeige_ereignis_formular(SeitenKontext& k, BewerbungenZustand& z, const std::string& id) {
    std::vector<stil::Option> arten;
    for (auto a : BEWERBUNG_EREIGNIS_ARTEN) arten.push_back({a, a});
    ImGui::SetNextItemWidth(150);
    bausteine::auswahl_uebersetzt("b_ev_art", z.ereignis_art, arten);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120);
    ImGui::InputTextWithHint("##b_ev_datum", sprache::uebersetze("Datum (leer = heute)").c_str(), &z.ereignis_datum);

    // Leaves 90 for the button but never goes below 80: with 400 available the field gets 310,
    // with 150 it gets 80 instead of 60.
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 90, 80.0f));
    ImGui::InputTextWithHint("##b_ev_text", sprache::uebersetze("Was ist passiert?").c_str(), &z.ereignis_text);
    ImGui::SameLine();
    // The trimmed copies are both checked and sent, so text of spaces alone counts as empty and
    // keeps the button disabled.
    std::string text(text::getrimmt(z.ereignis_text)), datum(text::getrimmt(z.ereignis_datum));
    // Blocking the button during a running request keeps a second click from entering the same
    // event twice.
    ImGui::BeginDisabled(text.empty() || z.ereignis_sendung.laeuft());
    if (bausteine::knopf("Eintragen")) {
        if (auto fehler = pruefe_datum("datum", datum)) {
            app::melde_fehler(k.toasts, sprache::uebersetze(*fehler));
        } else {
            json d{{"id", id}, {"art", z.ereignis_art}, {"text", text}};
            if (!datum.empty()) d["datum"] = datum;
            // The fields keep their text until the server has taken the event.
            sende_mit_stand(k, "bewerbung.ereignis", std::move(d), z.ereignis_sendung);
        }
    }
    // Stands outside the button's branch because each BeginDisabled needs its EndDisabled, clicked
    // or not.
    ImGui::EndDisabled();
}

// The rows repeat the same element names and the same "×" button, so the event's id is pushed to
// tell their widgets apart. The art is translated, the event's text is shown as entered.
void zeige_ereignis(SeitenKontext& k, const json& e, stil::Farbe datum_farbe, const std::string& id) {
    std::string eid = lies_text(e, "id"), art = lies_text(e, "art");
    ImGui::PushID(eid.c_str());
    zeichnen::Fluss fluss;
    fluss.element("datum", [&] {
        ImGui::AlignTextToFramePadding();
        stil::zeige({format::datum(lies_text(e, "datum")), Familie::Proportional, 12, datum_farbe});
    });
    fluss.element("art", [&] {
        ImGui::AlignTextToFramePadding();
        stil::zeige({sprache::uebersetze(art), Familie::Proportional, 11.5f, ereignis_farbe(art)});
    });
    fluss.element("text", [&] {
        ImGui::AlignTextToFramePadding();
        bausteine::text_roh(lies_text(e, "text"));
    });
    fluss.element("weg", [&] {
        // One click sends the deletion without a confirmation step. The request names both the
        // application and the event.
        if (bausteine::knopf_klein("×")) app::sende_aktion(k, "bewerbung.ereignis.loeschen", {{"id", id}, {"ereignis", eid}});
        bausteine::tooltip("Eintrag löschen");
    });
    ImGui::PopID();
}

// The two mail buttons need an address, while "Nachgefragt" is offered without one, for example
// after a phone call.
void zeige_nachfrage_mail(SeitenKontext& k, BewerbungenZustand& z, const json& b, const std::string& id) {
    std::string email = lies_text(b, "email");
    zeichnen::Fluss fluss;
    if (!email.empty()) {
        auto mail = nachfrage_mail(b, text::getrimmt(z.absender));
        fluss.element("mail", [&] {
            if (!bausteine::hauptknopf("Nachfrage-Mail schreiben")) return;
            // Opening the mail requires a name for the signature; copying the text below does not.
            if (text::getrimmt(z.absender).empty())
                app::melde_fehler(k.toasts, sprache::uebersetze("Trag unten zuerst deinen Namen für die Unterschrift ein"));
            else
                bausteine::oeffne_mail(mail_adresse(email, mail));
        });
        fluss.element("kopieren", [&] {
            if (bausteine::knopf_klein("Text kopieren")) {
                // Puts the subject on the first line, then a blank line, then the body.
                ImGui::SetClipboardText(fuelle("Betreff: {}\n\n{}", {mail.betreff, mail.text}).c_str());
                app::melde(k.toasts, sprache::uebersetze("Text kopiert"));
            }
        });
    }
    fluss.element("nachgefragt", [&] {
        if (bausteine::knopf_klein("Nachgefragt")) sende_ereignis(k, id, "Nachgefragt", "Nachgefragt");
        bausteine::tooltip("Trägt es im Verlauf ein und erinnert in 14 Tagen wieder");
    });
}

// The unfinished name is kept in z.entwuerfe under "absender". The field drafts there have a colon
// in their key, so the two cannot collide.
void zeige_absender(BewerbungenZustand& z) {
    std::string puffer = z.entwuerfe.contains("absender") ? std::move(z.entwuerfe["absender"]) : std::string();
    z.entwuerfe.erase("absender");
    ImGui::SetNextItemWidth(240);
    ImGui::InputTextWithHint("##absender", sprache::uebersetze("Dein Name für die Unterschrift der Mail").c_str(), &puffer);
    ImGui::SameLine();
    std::string name(text::getrimmt(puffer));
    // The button comes first in the condition so that it is drawn even while the name is empty.
    if (bausteine::knopf_klein("Merken") && !name.empty()) {
        lokal::schreibe_absender(name);
        // Returning here leaves the draft erased. With z.absender filled, zeige_details no longer
        // shows this input from the next frame on.
        z.absender = name;
        return;
    }
    z.entwuerfe["absender"] = std::move(puffer);
}

// ---- the view ----

void zeige_details(SeitenKontext& k, BewerbungenZustand& z, const json& b, const std::string& heute) {
    stil::Farben f = stil::farben();
    const std::string id = lies_text(b, "id"), status = lies_text(b, "status");
    const bool favorit = ist_favorit(b);
    // An item of no height across the whole width, so the content reaches full width even if all
    // rows are short.
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    stil::zeige({lies_text(b, "firma"), Familie::Fett, 16, std::nullopt});
    std::string unter;
    // Joins the non-empty parts with a dot, so a record without a bereich ends after its art and
    // has no trailing separator.
    for (std::string t : {sprache::uebersetze(fuelle("Nr {}", {std::to_string(lies_nr(b))})), sprache::uebersetze(lies_text(b, "art")),
                          lies_text(b, "bereich")})
        if (!t.empty()) unter += (unter.empty() ? "" : " · ") + t;
    stil::zeige(stil::klein(unter));
    abstand(4);

    zeichnen::Fluss kopf;
    kopf.element("favorit", [&] {
        // The switch shows the value from the record, not a local copy, so it changes only when
        // the record does.
        if (bausteine::umschalter(favorit, sprache::uebersetze("★ Wunschfirma")))
            app::sende_aktion(k, "bewerbung.update", {{"id", id}, {"favorit", !favorit}});
    });
    kopf.element("bearbeiten", [&] {
        if (bausteine::knopf_klein("Bearbeiten")) z.formular = bearbeiten_formular(b);
    });
    kopf.element("schliessen", [&] {
        // This only clears the selection; the rest of this frame still draws b.
        if (bausteine::knopf_klein("Schließen")) z.ausgewaehlt.reset();
    });
    abstand(8);

    std::vector<std::string> stati{"Offen", "Rückfrage", "Gespräch", "Zusage", "Absage"};
    // A status outside the five usual ones gets its own button at the end, so the current status
    // is always among the choices.
    if (std::find(stati.begin(), stati.end(), status) == stati.end()) stati.push_back(status);
    zeichnen::Fluss statuszeile;
    for (const auto& s : stati)
        statuszeile.element("status_" + s, [&] {
            // The switch is called first so that it is drawn in any case; clicking the current
            // status sends nothing.
            if (bausteine::umschalter(s == status, sprache::uebersetze(s)) && s != status)
                app::sende_aktion(k, "bewerbung.update", {{"id", id}, {"status", s}});
        });
    abstand(6);

    ImGui::AlignTextToFramePadding();
    stil::zeige(stil::klein(sprache::uebersetze("Reiter")));
    ImGui::SameLine();
    {
        auto o = reiter_optionen(k.daten.bewerbungen_reiter, sprache::uebersetze("Ohne Reiter"));
        // wert is read from the record anew in each frame, so a choice lasts only through the
        // update sent below.
        std::string wert = reiter_von(b, k.daten.bewerbungen_reiter);
        ImGui::SetNextItemWidth(200);
        if (bausteine::auswahl("bw_reiter_" + id, wert, o.optionen)) app::sende_aktion(k, "bewerbung.update", {{"id", id}, {"reiter", wert}});
    }
    abstand(8);

    // The block appears only for a step that is due now; a later one is not mentioned here.
    if (auto s = naechster_schritt(b, heute); s && s->jetzt) {
        std::string t = sprache::uebersetze(s->text);
        // For an appointment its date goes on a line above the hint.
        if (s->art == "termin") t = sprache::uebersetze(formatiere_termin(lies_text(b, "termin"))) + "\n" + t;
        bausteine::warnhinweis(t);
        abstand(4);
        if (s->art == "nachfassen") {
            zeige_nachfrage_mail(k, z, b, id);
            // The name is asked for only when a mail could be written and no signature is known
            // yet.
            if (!lies_text(b, "email").empty() && text::getrimmt(z.absender).empty()) {
                zeige_absender(z);
                stil::zeige(stil::klein(sprache::uebersetze("Der Name bleibt nur auf diesem PC gespeichert.")));
            }
        } else if (s->art == "planung") {
            if (bausteine::hauptknopf("Als heute abgeschickt eintragen"))
                app::sende_aktion(k, "bewerbung.update", {{"id", id}, {"status", "Offen"}, {"gesendet", heute}});
        }
        abstand(8);
    }

    stil::zeige(stil::fett(sprache::uebersetze("Kontakt")));
    raster("bw_kontakt", [&] { zeige_kontakt_raster(k, b); });
    abstand(8);
    stil::zeige(stil::fett(sprache::uebersetze("Fristen")));
    raster("bw_fristen", [&] { zeige_fristen_raster(k, z, b, heute, id); });
    abstand(8);

    stil::zeige(stil::fett(sprache::uebersetze("Verlauf")));
    zeige_schnellereignisse(k, id);
    zeige_ereignis_formular(k, z, id);
    abstand(4);
    // The list holds pointers to the events instead of copies, so the data must stay unchanged
    // until the loop below is done.
    auto ereignisse = lies_ereignisse(b);
    if (ereignisse.empty())
        zeichnen::umbrochen(sprache::uebersetze("Noch nichts eingetragen. Statuswechsel und „Nachgefragt“ landen hier automatisch."),
                            f.text_leise, Familie::Proportional, 12);
    for (const json* e : ereignisse) zeige_ereignis(k, *e, f.warnung, id);
    abstand(8);

    stil::zeige(stil::fett(sprache::uebersetze("Notiz")));
    // The note takes the same path as the inline fields: draft, pending text and saving when the
    // focus is lost.
    bearbeite(k, z, id, "notiz", lies_text(b, "notiz"), [&](std::string& text) {
        zeichnen::mehrzeilig("##notiz", text, sprache::uebersetze("Notiz schreiben …"), ImGui::GetContentRegionAvail().x, 3);
    });
    abstand(8);
    bausteine::trennlinie();
    abstand(4);
    ImGui::AlignTextToFramePadding();
    stil::zeige(stil::klein(sprache::uebersetze(fuelle("Angelegt {}", {format::datum(lies_text(b, "erstellt"))}))));
    ImGui::SameLine();
    // The confirmation state is kept in z and tied to this id, because the button itself is drawn
    // anew in each frame.
    if (bausteine::bestaetigen_knopf(z.loeschen_bestaetigen, id, "Löschen", "Wirklich löschen")) {
        app::sende_aktion(k, "bewerbung.loeschen", {{"id", id}});
        // The view closes at once, without waiting for the server's answer to the deletion.
        z.ausgewaehlt.reset();
    }
}

}

void zeige_feld_bearbeitbar(SeitenKontext& k, BewerbungenZustand& z, const std::string& id, std::string_view schluessel,
                            const std::string& gespeichert, std::string_view hinweis, float breite) {
    // Each of these fields uses the label "##feld", so the key separates them. Both ends are
    // passed because a string_view need not end in a zero.
    ImGui::PushID(schluessel.data(), schluessel.data() + schluessel.size());
    bearbeite(k, z, id, schluessel, gespeichert, [&](std::string& text) {
        ImGui::SetNextItemWidth(breite);
        ImGui::InputTextWithHint("##feld", sprache::uebersetze(hinweis).c_str(), &text);
    });
    ImGui::PopID();
}

// Completes a finished event request before anything is drawn, so the form appears empty in the
// same frame. The chosen art is kept for the next entry.
void zeige_karte(SeitenKontext& k, BewerbungenZustand& z, const json& b, const std::string& heute) {
    // The event form keeps its text until the server has taken the event.
    if (z.ereignis_sendung.abschliessen()) {
        z.ereignis_text.clear();
        z.ereignis_datum.clear();
    }
    stil::Farben f = stil::farben();
    flaeche::Rahmen r{f.flaeche, f.rahmen, 4, ImVec2(14, 14), 1};
    // Every widget of the view edits this record: its id keeps their state apart from another's.
    ImGui::PushID(lies_text(b, "id").c_str());
    // The 28 is the frame's padding of 14 on both sides: with 600 available the content gets 572.
    flaeche::zeige(r, ImGui::GetContentRegionAvail().x - 28, [&] { zeige_details(k, z, b, heute); });
    ImGui::PopID();
}

}
