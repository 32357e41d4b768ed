// The vault-gated cards of the Einstellungen page: Zugang, Sicherheit and Daten sichern, with
// their jobs. Each card loads its state once, tries a failed first load again every 15 s while
// it is shown, and sends each change as a request of its own.
#include <imgui.h>
#include <imgui_stdlib.h>

#include "auftrag.h"
#include "bausteine.h"
#include "format.h"
#include "seiten/einstellungen.h"
#include "seiten/zeichnen.h"
#include "plattform/zwischenablage.h"
#include "sprache.h"
#include "stil.h"
#include "text.h"
#include "tresor.h"

namespace seiten::einstellungen {

namespace {

using nlohmann::json;

// For fixed German texts, which are translated here. Text from the server, such as the backup
// folder, goes to stil::klein directly.
void klein(std::string_view deutsch) { stil::zeige(stil::klein(sprache::uebersetze(deutsch))); }

// The card's first load and its retry: "Lade …" until a reply is held; false while there is none.
std::optional<json> geladen(SeitenKontext& k, TerminalLadung& l, const char* pfad) {
    // The card draws from a copy taken once per frame, so a job that replaces the slot meanwhile
    // cannot change the data under the drawing code.
    auto wert = app::kopie(l.slot);
    if (terminal::laden_faellig(l, wert.has_value(), std::chrono::steady_clock::now())) app::lade_in(k, l, pfad);
    if (!wert) {
        // Without input there may be no next frame, and the retry is only checked while drawing.
        // The redraw is therefore asked for just after the 15 s have passed.
        k.ctx.neu_zeichnen_nach(NEUER_VERSUCH_S);
        klein("Lade …");
    }
    return wert;
}

// POST, then on success (after `danach`) the list again into the slot; a failed reload keeps the old list quietly.
// Posts a change and reloads the list it touches. `sendung` ends Bestaetigt once the server has
// taken it (before the reloaded list is there, so the frame that shows it can empty the draft)
// and Fehlgeschlagen when it refuses, which keeps the draft.
void aendere(const SeitenKontext& k, std::string pfad, json body, Slot<json> slot, std::string liste,
             std::function<void(const app::Griffe&, const json&)> danach = nullptr, Sendung sendung = {}) {
    // Begun here and not in the job, so the send already counts as running when this call returns.
    // The job gets copies of all arguments and so needs nothing of the page's frame.
    sendung.beginne();
    app::starte_auftrag(k, [=](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.sende_json(pfad, body);
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            // A refused change ends here: `danach` does not run and the shown list stays as it
            // was.
            sendung.stand->store(SendeStand::Fehlgeschlagen);
            return *f;
        }
        // Runs before the reload, so what the reply carries, such as a new key, is kept even when
        // the list cannot be fetched.
        if (danach) danach(g, std::get<json>(r));
        auto neu = g.api.hol_json(liste);
        sendung.stand->store(SendeStand::Bestaetigt);
        if (auto* j = std::get_if<json>(&neu)) app::lege_ab(slot, std::optional(std::move(*j)));
        // No error even if the reload failed, because the change itself was taken by the server.
        return std::nullopt;
    });
}

// Call ImGui::EndTable only when this returns true. The style variable is popped in both cases,
// since its push does not depend on the table being open.
bool tabelle(const char* id, int spalten) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(9, 3));
    bool offen = ImGui::BeginTable(id, spalten, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    return offen;
}

// The rows of a long list, only those in view (every row is one line high).
void zeilen(const json& liste, const std::function<void(const json&)>& zeile) {
    // No row height is given, so the clipper measures the first row and works out the others from
    // it; a taller row would shift the scrolling. `liste` must be an array, which both callers
    // check before they call.
    ImGuiListClipper clipper;
    clipper.Begin(int(liste.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) zeile(liste[size_t(i)]);
}

void kopfzeile(std::initializer_list<std::string_view> namen) {
    ImGui::TableNextRow();
    for (auto n : namen) {
        // An empty name still takes its column, which keeps the header in step with the unnamed
        // button column at the end.
        ImGui::TableNextColumn();
        if (!n.empty()) klein(n);
    }
}

// ---- Zugang ----

void zeige_sitzungsname(const json& s, const std::string& ich) {
    bausteine::text_roh(lies_textfeld(s, "name"));
    // Without the first test, an empty `ich` would mark a session whose id is empty too as this
    // device.
    if (!ich.empty() && lies_textfeld(s, "id") == ich) {
        ImGui::SameLine();
        bausteine::marke("dieses Gerät", stil::farben().gut);
    }
    if (flagge(s, "dauerhaft")) {
        ImGui::SameLine();
        bausteine::marke("dauerhaft entsperrt", stil::farben().warnung);
    }
}

void zeige_sitzung(SeitenKontext& k, EinstellungenZustand& z, const json& s, const std::string& ich) {
    std::string id = lies_textfeld(s, "id"), art = lies_textfeld(s, "art"), ablauf = lies_textfeld(s, "ablauf");
    // The rows share their button labels, so ImGui needs the id to tell them apart. The same id is
    // handed to the confirmation, which ties the armed state to the session and not to its place
    // in the list.
    ImGui::PushID(id.c_str());
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    zeige_sitzungsname(s, ich);
    ImGui::TableNextColumn();
    auto name = art_name(art);
    // A kind that art_name does not know is shown as the server's own code.
    bausteine::text_roh(name ? sprache::uebersetze(*name) : art);
    ImGui::TableNextColumn();
    bausteine::text_roh(format::zeitpunkt(lies_textfeld(s, "zuletzt")));
    ImGui::TableNextColumn();
    bausteine::text_roh(ablauf.empty() ? sprache::uebersetze("nie") : format::datum(ablauf));
    ImGui::TableNextColumn();
    // Logins and API keys are ended by the same request; the difference is in the wording. The row
    // goes away once the reloaded list arrives without it.
    bool schluessel = art == "schluessel";
    if (bausteine::bestaetigen_knopf(z.bestaetigen, id, schluessel ? "Widerrufen" : "Abmelden",
                                     schluessel ? "Wirklich widerrufen" : "Wirklich abmelden"))
        aendere(k, "/api/zugang/widerrufen", {{"id", id}}, z.zugang.slot, "/api/zugang");
    ImGui::PopID();
}

void zeige_sitzungen(SeitenKontext& k, EinstellungenZustand& z, const json& antwort, const std::string& ich) {
    // A table that did not open must not reach EndTable, so this leaves at once.
    if (!tabelle("sitzungen", 5)) return;
    kopfzeile({"Name", "Art", "Zuletzt benutzt", "Läuft ab", ""});
    if (antwort.contains("sitzungen") && antwort["sitzungen"].is_array())
        zeilen(antwort["sitzungen"], [&](const json& s) { zeige_sitzung(k, z, s, ich); });
    ImGui::EndTable();
}

// The finished send is handled before the field is drawn, so the frame that notices the
// confirmation already shows an empty name.
void zeige_schluessel_zeile(SeitenKontext& k, EinstellungenZustand& z) {
    // The name stays typed until the server has made the key.
    if (z.schluessel_sendung.abschliessen()) z.schluessel_name.clear();
    zeichnen::Fluss fluss;
    fluss.element("name", [&] {
        ImGui::SetNextItemWidth(260);
        std::string hinweis = sprache::uebersetze("Name für den Schlüssel, z. B. PC-Brücke");
        ImGui::InputTextWithHint("##schluessel_name", hinweis.c_str(), &z.schluessel_name);
    });
    fluss.element("erzeugen", [&] {
        // One key per click: the name stays in the field while the server makes it.
        ImGui::BeginDisabled(z.schluessel_sendung.laeuft());
        // The click is kept in a variable so that EndDisabled runs before the early returns below;
        // each BeginDisabled needs its partner.
        const bool geklickt = bausteine::hauptknopf(sprache::uebersetze("API-Schlüssel erzeugen")).geklickt;
        ImGui::EndDisabled();
        if (!geklickt) return;
        std::string name(text::getrimmt(z.schluessel_name));
        // A name of blanks alone sends nothing.
        if (name.empty()) return;
        aendere(k, "/api/zugang/schluessel", {{"name", name}}, z.zugang.slot, "/api/zugang",
                [neu = z.neuer_schluessel](const app::Griffe&, const json& r) {
                    // Puts the key into its own slot, apart from the list. The lambda holds a copy
                    // of that slot and not a reference to `z`, as it runs later inside the job.
                    // Once the slot is filled, zeige_zugang draws the notice.
                    app::lege_ab(neu, std::optional(r.is_object() ? lies_textfeld(r, "schluessel") : std::string()));
                },
                z.schluessel_sendung);
    });
    fluss.element("alle", [&] {
        // "alle" takes the place of a session id in the shared `z.bestaetigen`, so this button and
        // the rows compete for the one armed confirmation.
        if (bausteine::bestaetigen_knopf(z.bestaetigen, "alle", "Überall abmelden", "Alle anderen Geräte abmelden"))
            aendere(k, "/api/zugang/alle-abmelden", json::object(), z.zugang.slot, "/api/zugang");
    });
}

// `schluessel` is the caller's copy for this frame, so hiding the key below may empty the slot
// while the text is still in use.
void zeige_neuer_schluessel(EinstellungenZustand& z, const std::string& schluessel) {
    bausteine::abstand(6);
    bausteine::warnhinweis("Neuer Schlüssel. Er wird nur jetzt angezeigt: gleich in die .env am PC eintragen (TW_SCHLUESSEL=…).");
    stil::zeige({schluessel, stil::Familie::Mono, 13, std::nullopt});
    ImGui::SameLine();
    // A lasting login: marked as secret, kept out of clipboard history and wiped after a while.
    if (bausteine::knopf_klein(sprache::uebersetze("Kopieren"))) zwischenablage::setze(schluessel, true);
    ImGui::SameLine();
    // Drops the key from the display; no request goes out, so nothing changes on the server.
    if (bausteine::knopf_klein(sprache::uebersetze("Ausblenden"))) app::lege_ab(z.neuer_schluessel, std::optional<std::string>());
}

// ---- Sicherheit ----

// One setting of the security card; `sendung` as for aendere.
void speichere_sicherheit(const SeitenKontext& k, Slot<json> slot, json body, Sendung sendung = {}) {
    // Differs from aendere in that the reply to the POST is itself the card's new state and goes
    // straight into the slot, without a second request. `body` names just the setting that
    // changes. On an error the slot is left alone, so the card keeps showing the stored values.
    sendung.beginne();
    app::starte_auftrag(k, [slot, body, sendung](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.sende_json("/api/sicherheit", body);
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            sendung.stand->store(SendeStand::Fehlgeschlagen);
            return *f;
        }
        // Confirmed before the new state is stored, the same order as in aendere: a frame that
        // already sees the new state can then also drop the draft.
        sendung.stand->store(SendeStand::Bestaetigt);
        app::lege_ab(slot, std::optional(std::get<json>(std::move(r))));
        app::melde(g.toasts, sprache::uebersetze("Gespeichert"));
        return std::nullopt;
    });
}

// Changes no state of the card: the outcome is a toast or the error handed back to the job.
void sende_testmeldung(const SeitenKontext& k) {
    app::starte_auftrag(k, [](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.sende_json("/api/sicherheit/ntfy-test", json::object());
        if (auto* f = std::get_if<ApiFehler>(&r)) return *f;
        app::melde(g.toasts, sprache::uebersetze("Testmeldung geschickt"));
        return std::nullopt;
    });
}

// `wert` is a copy, so a click does not alter the caller's value. The result says that the box was
// clicked; the tick itself moves once the server's reply is in the slot.
bool haekchen(std::string_view deutsch, bool wert) {
    std::string t = sprache::uebersetze(deutsch);
    return ImGui::Checkbox(t.c_str(), &wert);
}

void zeige_fern_bestaetigung(SeitenKontext& k, EinstellungenZustand& z) {
    bausteine::warnhinweis("Auf eigenes Risiko: Wer in dein Konto kommt, kann damit Befehle auf deinem Server ausführen und deinen PC fernsteuern. Wirklich einschalten?");
    if (bausteine::hauptknopf(sprache::uebersetze("Ja, auf eigenes Risiko"))) {
        // The question closes at once, while the box goes by the stored flag again. It therefore
        // looks unticked until the reply with "fern" set arrives.
        z.fern_bestaetigen = false;
        speichere_sicherheit(k, z.sicherheit.slot, {{"fern", true}});
    }
    ImGui::SameLine();
    if (bausteine::knopf(sprache::uebersetze("Abbrechen"))) z.fern_bestaetigen = false;
}

void zeige_app_stunden(SeitenKontext& k, EinstellungenZustand& z, uint64_t stunden) {
    zeichnen::Fluss fluss;
    fluss.element("titel", [] {
        ImGui::AlignTextToFramePadding();
        bausteine::text("Windows-App muss sich neu anmelden nach");
    });
    // A stored value outside the list, say 12, leaves all the choices unselected. A missing one
    // was turned into 24 by app_stunden and selects "1 Tag". Clicking the selected choice sends
    // nothing.
    for (const auto& i : INTERVALLE)
        fluss.element(i.name, [&] {
            if (bausteine::umschalter(i.stunden == stunden, sprache::uebersetze(i.name)) && i.stunden != stunden)
                speichere_sicherheit(k, z.sicherheit.slot, {{"appStunden", i.stunden}});
        });
}

// `feld` is what the box shows, perhaps unsaved, and `gespeichert` is what the server reported.
// Saving trims the first; the test looks at the second and does nothing while that is empty.
void zeige_ntfy_knoepfe(SeitenKontext& k, EinstellungenZustand& z, const std::string& feld, const std::string& gespeichert) {
    if (speicherknopf(z.ntfy_sendung)) {
        speichere_sicherheit(k, z.sicherheit.slot, {{"ntfy", std::string(text::getrimmt(feld))}}, z.ntfy_sendung);
    }
    ImGui::SameLine();
    // The test goes to the address the server holds, never to an unsaved text.
    if (bausteine::knopf(sprache::uebersetze("Test schicken")) && !gespeichert.empty()) sende_testmeldung(k);
}

void zeige_sicherheit_karte(SeitenKontext& k, EinstellungenZustand& z, const json& s) {
    bausteine::abstand(6);
    bool fern = flagge(s, "fern");
    // The box is ticked while the question is open too, although the server has not switched
    // anything yet.
    bool neu = fern || z.fern_bestaetigen;
    std::string t = sprache::uebersetze("Terminal und Remote-Desktop (auf eigenes Risiko)");
    if (ImGui::Checkbox(t.c_str(), &neu)) {
        // Ticking sends nothing, it just opens the question; the request follows in
        // zeige_fern_bestaetigung. Unticking takes effect without a question: it closes an open
        // one and sends "fern" as false.
        if (neu) {
            z.fern_bestaetigen = true;
        } else {
            z.fern_bestaetigen = false;
            speichere_sicherheit(k, z.sicherheit.slot, {{"fern", false}});
        }
    }
    if (z.fern_bestaetigen) zeige_fern_bestaetigung(k, z);
    klein("Gibt es nur mit eigener Domain auf einem Linux-Server.");
    for (auto [schluessel, text] : {std::pair{"hello", "Hello Claude und Chats"}, {"dauerhaft", "Windows-App dauerhaft entsperrt"}}) {
        bool alt = flagge(s, schluessel);
        // Sends the opposite of the stored value, not of what was last clicked. A second click
        // before the reply arrives therefore repeats the same request and does not undo the first.
        if (haekchen(text, alt)) speichere_sicherheit(k, z.sicherheit.slot, {{schluessel, !alt}});
    }
    bausteine::abstand(4);
    zeige_app_stunden(k, z, app_stunden(s));
    bausteine::abstand(8);
    bausteine::text("Meldungen aufs Handy (ntfy-Adresse)");
    std::string gespeichert = lies_textfeld(s, "ntfy");
    // The typed address stays until the server has taken it.
    if (z.ntfy_sendung.abschliessen()) z.ntfy_entwurf.reset();
    // The draft wins over the stored address and exists only after something was typed. Because it
    // is dropped just above, the field falls back to the stored text within the same frame.
    std::string feld = z.ntfy_entwurf.value_or(gespeichert);
    // Greyed while the save runs: what was typed then would go with its confirmation.
    formularfelder(z.ntfy_sendung, [&] {
        ImGui::SetNextItemWidth(420);
        if (ImGui::InputTextWithHint("##ntfy", "https://ntfy.sh/mein-langer-zufallsname", &feld)) z.ntfy_entwurf = feld;
    });
    zeichnen::umbrochen(sprache::uebersetze("Installiere die App „ntfy“ am Handy und abonniere denselben Kanal. Wer den Namen kennt, kann mitlesen, deshalb einen langen Zufallsnamen nehmen."),
                        stil::farben().text_leise, stil::Familie::Proportional, 12);
    zeige_ntfy_knoepfe(k, z, feld, gespeichert);
}

// ---- Daten sichern ----

void sichere_daten(const SeitenKontext& k, EinstellungenZustand& z) {
    // Set before the job starts, so the button is greyed from the next frame on and a second click
    // cannot start another backup. The job shares the flag and has to clear it on each way out; a
    // new early return that forgets this would leave the button greyed.
    z.sicherung_laeuft->store(true);
    app::starte_auftrag(k, [slot = z.sicherungen.slot, laeuft = z.sicherung_laeuft](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.sende_json("/api/sichern", json::object());
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            laeuft->store(false);
            return *f;
        }
        app::melde(g.toasts, sprache::uebersetze(fuelle("Gesichert: {}", {lies_textfeld(std::get<json>(r), "name")})));
        // The flag stays set during this reload, so the button comes back after the list was
        // fetched. If the fetch fails, the old list stays and the backup still counts as done.
        auto neu = g.api.hol_json("/api/sicherungen");
        if (auto* j = std::get_if<json>(&neu)) app::lege_ab(slot, std::optional(std::move(*j)));
        laeuft->store(false);
        return std::nullopt;
    });
}

// Every section changed on the server: all of them are loaded again before the flag clears, so
// no later action works on the data of before the restore.
void stelle_wieder_her(const SeitenKontext& k, EinstellungenZustand& z, std::string name) {
    // Set before the job starts and cleared on both of its ways out, like the flag of
    // sichere_daten. `name` is taken by value, because the row's own string is gone after the
    // frame.
    z.wiederherstellung_laeuft->store(true);
    app::starte_auftrag(k, [slot = z.sicherungen.slot, laeuft = z.wiederherstellung_laeuft, name](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.sende_json("/api/wiederherstellen", json{{"name", name}});
        // A refused restore reloads nothing; the error goes back and the rows can be used again.
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            laeuft->store(false);
            return *f;
        }
        app::lade_alles(g.api, g.datenbestand);
        auto neu = g.api.hol_json("/api/sicherungen");
        if (auto* j = std::get_if<json>(&neu)) app::lege_ab(slot, std::optional(std::move(*j)));
        laeuft->store(false);
        // `r` is still the reply to the restore itself; its "vorher" names the state from before,
        // which the user needs in order to go back.
        app::melde(g.toasts, sprache::uebersetze(fuelle("Wiederhergestellt. Vorheriger Stand: {}", {lies_textfeld(std::get<json>(r), "vorher")})));
        return std::nullopt;
    });
}

void zeige_sichern_zeile(SeitenKontext& k, EinstellungenZustand& z, const json& antwort) {
    // The flag is read once for BeginDisabled; a click in between sets it, but EndDisabled runs
    // regardless, so the pair stays balanced.
    ImGui::BeginDisabled(z.sicherung_laeuft->load());
    if (bausteine::hauptknopf(sprache::uebersetze("Daten sichern (zip)"))) sichere_daten(k, z);
    ImGui::EndDisabled();
    ImGui::SameLine();
    stil::zeige(stil::klein(lies_textfeld(antwort, "ordner")));
}

void zeige_sicherung(SeitenKontext& k, EinstellungenZustand& z, const json& e, bool laeuft) {
    std::string name = lies_textfeld(e, "name");
    // The file name serves as ImGui id, as key of the confirmation and as the name sent to the
    // server, so an armed row stays tied to its backup when the list is reloaded.
    ImGui::PushID(name.c_str());
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    stil::zeige({name, stil::Familie::Mono, 12, std::nullopt});
    ImGui::TableNextColumn();
    bausteine::text_roh(format::zeitpunkt(lies_textfeld(e, "zeit")));
    ImGui::TableNextColumn();
    bausteine::text_roh(groesse_kb(e));
    ImGui::TableNextColumn();
    // While a restore runs, the buttons of all rows are greyed, not just that of the chosen
    // backup.
    ImGui::BeginDisabled(laeuft);
    if (bausteine::bestaetigen_knopf(z.bestaetigen, name, "Wiederherstellen",
                                     "Wirklich wiederherstellen (aktueller Stand wird vorher gesichert)"))
        stelle_wieder_her(k, z, name);
    ImGui::EndDisabled();
    ImGui::PopID();
}

void zeige_sicherungsliste(SeitenKontext& k, EinstellungenZustand& z, const json& liste) {
    if (!tabelle("sicherungen_liste", 4)) return;
    kopfzeile({"Datei", "Zeit", "Größe", ""});
    // Read once for the whole table, so all rows of a frame agree even if the job ends while they
    // are drawn.
    const bool laeuft = z.wiederherstellung_laeuft->load();
    zeilen(liste, [&](const json& e) { zeige_sicherung(k, z, e, laeuft); });
    ImGui::EndTable();
}

}  // namespace

void zeige_zugang(SeitenKontext& k, EinstellungenZustand& z) {
    auto antwort = geladen(k, z.zugang, "/api/zugang");
    if (!antwort) return;
    std::string ich = antwort->is_object() ? lies_textfeld(*antwort, "ich") : std::string();
    // Copied once, so the test and the drawing below see the same key even if a job fills or
    // empties the slot meanwhile.
    auto schluessel = app::kopie(z.neuer_schluessel);
    // A server on this PC needs no key for the bridge; the card that was just unlocked still
    // shows what it guards, the logins.
    const bool lokal = flagge(*antwort, "lokal");
    bausteine::karte("Zugang", [&] {
        bausteine::abstand(6);
        if (lokal) {
            zeichnen::umbrochen(sprache::uebersetze("Der Server läuft auf diesem PC, darum braucht die PC-Brücke keinen API-Schlüssel. Angemeldet sind:"),
                                stil::farben().text_leise, stil::Familie::Proportional, stil::GROESSE_KLEIN);
        } else {
            zeige_schluessel_zeile(k, z);
            if (schluessel) zeige_neuer_schluessel(z, *schluessel);
        }
        bausteine::abstand(6);
        // A reply that is no object becomes an empty one, which leaves the table with its header
        // and no rows.
        zeige_sitzungen(k, z, antwort->is_object() ? *antwort : json::object(), ich);
    });
}

void zeige_sicherheit(SeitenKontext& k, EinstellungenZustand& z) {
    auto antwort = geladen(k, z.sicherheit, "/api/sicherheit");
    if (!antwort) return;
    // The lambda draws from this frame's copy; a change sent from the card shows once its reply
    // has replaced the slot and a later frame copies it.
    bausteine::karte("Sicherheit", [&] { zeige_sicherheit_karte(k, z, *antwort); });
}

void zeige_sicherungen(SeitenKontext& k, EinstellungenZustand& z) {
    auto antwort = geladen(k, z.sicherungen, "/api/sicherungen");
    if (!antwort) return;
    bausteine::karte("Daten sichern", [&] {
        bausteine::abstand(6);
        zeige_sichern_zeile(k, z, *antwort);
        bausteine::abstand(6);
        // A pointer into `antwort`, which lives until the function returns, saves copying the
        // list. `contains` comes first because `[]` on this non-const object would insert a
        // missing "liste" as null.
        const json* liste = antwort->is_object() && antwort->contains("liste") ? &(*antwort)["liste"] : nullptr;
        // A missing list, a value that is no array and an empty array all end in the hint, so
        // zeige_sicherungsliste gets at least one entry.
        if (liste && liste->is_array() && !liste->empty()) zeige_sicherungsliste(k, z, *liste);
        else bausteine::leerhinweis("Noch keine Sicherung. Zusätzlich legt die App vor jedem Schreiben automatisch eine Kopie an.");
    });
}

void vergiss_bei_sperre(EinstellungenZustand& z, const TresorStatus& tresor) {
    // Needs both conditions: as long as the vault is reported as not available, the key stays.
    // Storing the empty value again in each locked frame changes nothing more. Just the made key
    // is dropped; the typed name and the loaded lists are left alone.
    if (tresor.verfuegbar && !tresor.entsperrt) app::lege_ab(z.neuer_schluessel, std::optional<std::string>());
}

}
