// The Terminal page: status, the session column (chip, buttons, message, view, key bar, hint)
// and the saved commands with their own-command window.
#include "seiten/terminal.h"

#include <thread>

#include <imgui.h>
#include <imgui_internal.h>

#include "auftrag.h"
#include "bausteine.h"
#include "eingabe.h"
#include "sprache.h"
#include "stil.h"
#include "terminal/eingabe.h"
#include "text.h"
#include "tresor.h"

namespace app {

// The running flag goes up before the job starts, so laden_faellig already sees a load in progress
// on the next frame. The job captures the slot and the shared flag by value rather than the
// reference l, so it does not depend on the page's struct outliving it. It lowers the flag as soon
// as the request returns, ahead of the error check, so a failed load can become due again. On an
// error the slot keeps what it held.
void lade_in(const SeitenKontext& k, TerminalLadung& l, std::string pfad) {
    l.laeuft->store(true);
    l.gestartet = std::chrono::steady_clock::now();
    starte_auftrag(k, [slot = l.slot, laeuft = l.laeuft, pfad](const Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.hol_json(pfad);
        laeuft->store(false);
        if (auto* f = std::get_if<ApiFehler>(&r)) return *f;
        lege_ab(slot, std::optional(std::get<nlohmann::json>(std::move(r))));
        return std::nullopt;
    });
}

namespace {
// POST, then on success the list again into the slot.
void aendere_befehle(const SeitenKontext& k, std::string pfad, nlohmann::json body, Slot<nlohmann::json> slot,
                     std::function<void()> bei_fehler) {
    // Two requests in one job. If the POST fails, bei_fehler runs and the list is not fetched. If
    // the POST went through and the GET fails, bei_fehler stays uncalled because the change itself
    // succeeded; the error is returned and the slot keeps its old list.
    starte_auftrag(k, [=](const Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.sende_json(pfad, body);
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            // Deleting passes nullptr here, and calling an empty std::function would throw.
            if (bei_fehler) bei_fehler();
            return *f;
        }
        auto liste = g.api.hol_json("/api/terminal/befehle");
        if (auto* f = std::get_if<ApiFehler>(&liste)) return *f;
        lege_ab(slot, std::optional(std::get<nlohmann::json>(std::move(liste))));
        return std::nullopt;
    });
}
}  // namespace

void lade_terminal_status(const SeitenKontext& k, TerminalLadung& l) { lade_in(k, l, "/api/terminal/status"); }
void lade_terminal_befehle(const SeitenKontext& k, TerminalLadung& l) { lade_in(k, l, "/api/terminal/befehle"); }

// The form travels inside the failure callback. When the POST fails it lands in zurueck, and zeige
// takes it from there on a later frame and reopens the window with the typed text.
void speichere_terminal_befehl(const SeitenKontext& k, nlohmann::json body, Slot<nlohmann::json> slot,
                               BefehlFormular formular, Slot<BefehlFormular> zurueck) {
    aendere_befehle(k, "/api/terminal/befehle/speichern", std::move(body), std::move(slot),
                    [formular = std::move(formular), zurueck] { lege_ab(zurueck, std::optional(formular)); });
}

// Without a callback a failed delete is reported as an error, but its form stays closed.
void loesche_terminal_befehl(const SeitenKontext& k, nlohmann::json body, Slot<nlohmann::json> slot) {
    aendere_befehle(k, "/api/terminal/befehle/loeschen", std::move(body), std::move(slot), nullptr);
}

}  // namespace app

namespace seiten::terminal {
namespace {

namespace tm = ::terminal;

// What a click on a command or a key-bar button types: never an Enter of its own.
void tippe_ein(TerminalSitzung& s, std::string_view folge, bool als_befehl) {
    if (als_befehl) {
        bool klammer;
        {
            // The connection thread shares the model, so the mode is read under its lock, and the
            // lock is released before anything is sent.
            std::lock_guard l(s.parser->sperre);
            klammer = s.parser->emu.modi.klammer_einfuegen;
        }
        tm::sende_text(s.sender, tm::befehl_einfuegetext(folge, klammer));
    } else {
        // Key-bar sequences go out unchanged: the arrow up button sends ESC [ A, and wrapping that
        // as pasted text would stop it from acting as a key.
        tm::sende_text(s.sender, folge);
    }
    // The click moved the focus to the button. The view takes it back when it is next drawn, so
    // the user can press Enter right away.
    s.fokus_anfordern = true;
}

// Builds the channel, model and status and starts the connection thread on them. The 100 columns
// and 30 rows must match the defaults in TerminalSitzung: the view announces a size only when it
// differs from those fields, so a mismatch here would leave model and server on the wrong grid
// until the next resize.
TerminalSitzung neue_sitzung(SeitenKontext& k) {
    TerminalSitzung s;
    auto [sender, empfaenger] = tm::neuer_kanal();
    s.sender = sender;
    s.parser = std::make_shared<tm::Modell>(30, 100, 5000);
    s.status = std::make_shared<Verbindungsstatus>();
    // The thread gets its own copies of the shared pointers to status and model, so both stay
    // alive when the page drops the session while the detached thread still runs.
    std::thread(tm::verbindung_faden, std::move(empfaenger), s.status, k.api, k.ctx, k.tresor, s.parser, uint16_t{100},
                uint16_t{30})
        .detach();
    return s;
}

void zeige_nicht_verfuegbar(const nlohmann::json& status) {
    bausteine::karte("Terminal", [&] {
        bausteine::abstand(6);
        stil::zeige({lies_textfeld(status, "grund"), std::nullopt, 0, stil::farben().text_zweit});
    });
}

// "Neu verbinden" empties seite.sitzung, so a caller must check the session again before it uses
// it after this call.
void zeige_sitzungsknoepfe(SeitenKontext& k, TerminalSeite& seite, Verbindungszustand zustand) {
    if (bausteine::knopf("Sperren")) tresor::sperre_mit_meldung(k);
    if (zustand == Verbindungszustand::Getrennt) {
        ImGui::SameLine();
        if (bausteine::knopf("Neu verbinden")) seite.sitzung.reset();
    }
}

void zeige_tastenleiste(TerminalSitzung& s) {
    bool erste = true;
    for (const auto& t : TASTENLEISTE) {
        if (!erste) ImGui::SameLine();
        erste = false;
        // PushID needs a terminated string. The labels are views of whole string literals, so
        // data() is terminated; a label cut out of a longer text would not be.
        ImGui::PushID(t.label.data());
        if (bausteine::knopf_klein(t.label)) tippe_ein(s, t.folge, false);
        ImGui::PopID();
    }
}

void zeige_sitzung(SeitenKontext& k, TerminalSeite& seite, int64_t leerlauf) {
    Verbindungszustand zustand;
    std::string meldung;
    {
        // State and message are copied together under the lock, so they belong to the same moment
        // and the drawing below does not hold up the connection thread.
        std::lock_guard l(seite.sitzung->status->sperre);
        zustand = seite.sitzung->status->zustand;
        meldung = seite.sitzung->status->meldung;
    }
    stil::Farben f = stil::farben();
    // Status row: the chip, the buttons at the right end.
    float zeile_y = ImGui::GetCursorPosY();
    switch (zustand) {
    case Verbindungszustand::Verbindet: bausteine::marke("Verbindet …", f.warnung); break;
    case Verbindungszustand::Verbunden: bausteine::marke("Verbunden", f.gut); break;
    case Verbindungszustand::Getrennt: bausteine::marke("Getrennt", f.fehler); break;
    }
    {
        // The buttons are right-aligned, so their width is needed before they are drawn: text plus
        // padding on both sides, and for the second button also the gap. With texts of 50 and 90,
        // padding 8 and spacing 8 that is 66 + 106 + 8 = 180, so in a row ending at 700 they start
        // at 520. A button added to zeige_sitzungsknoepfe must be added here too.
        float breite = ImGui::CalcTextSize(sprache::uebersetze("Sperren").c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
        if (zustand == Verbindungszustand::Getrennt)
            breite += ImGui::CalcTextSize(sprache::uebersetze("Neu verbinden").c_str()).x + ImGui::GetStyle().FramePadding.x * 2 +
                      ImGui::GetStyle().ItemSpacing.x;
        // The lower bound keeps the buttons from starting left of the column when it is narrower
        // than they are.
        ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - breite, ImGui::GetCursorPosX()));
        ImGui::SetCursorPosY(zeile_y);
        zeige_sitzungsknoepfe(k, seite, zustand);
    }
    if (!seite.sitzung) return;  // "Neu verbinden": the next frame builds a new session
    if (!meldung.empty()) stil::zeige(stil::gedaempft(meldung));
    // The 70 is the height the view leaves free for the key bar and the hint drawn beneath it.
    tm::zeige(*seite.sitzung, 70);
    // The view paints its cursor in half-second phases, and without input nothing else here asks
    // for the frame that shows the next phase.
    if (seite.sitzung->blinkt) k.ctx.neu_zeichnen_nach(0.5);
    zeige_tastenleiste(*seite.sitzung);
    std::string hinweis = sprache::uebersetze(
        "Sperrt sich nach " + std::to_string(leerlauf) + " Minuten ohne Eingabe. Markieren kopiert automatisch, Strg+V fügt ein.");
    stil::zeige(stil::klein(hinweis));
}

// Draws the title as a button that looks like plain text: transparent, without border or side
// padding. The two colours, two style variables and the font pushed here must be popped in equal
// number, or the style leaks into the rest of the page.
void zeige_befehl(const Befehl& b, const std::string& gruppe, TerminalSeite& seite) {
    stil::Farben f = stil::farben();
    std::string text = b.aendert ? sprache::uebersetze("[Ändert etwas] ") + b.titel : b.titel;
    ImGui::PushStyleColor(ImGuiCol_Text, (b.aendert ? f.warnung : f.text).vec4());
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 2));
    ImGui::PushFont(stil::schrift(stil::Familie::Proportional, 13));
    // The part after ## is not displayed but belongs to the ImGui id.
    bool klick = ImGui::Button((text + "##titel").c_str());
    ImGui::PopFont();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    if (ImGui::IsItemHovered())
        bausteine::tooltip(b.aendert ? "Verändert etwas. Wird nur eingefügt, erst Enter führt aus." : "In das Terminal einfügen");
    // Without a session the click does nothing.
    if (klick && seite.sitzung) tippe_ein(*seite.sitzung, b.befehl, true);
    if (b.eigen) {
        ImGui::SameLine();
        // Befehl does not carry its group, so the form gets it from the group the entry is listed
        // under. The id marks the form as an edit of an existing command.
        if (bausteine::knopf_klein("Bearbeiten")) seite.formular = BefehlFormular{b.id, b.titel, gruppe, b.befehl, b.notiz, std::nullopt};
    }
}

void zeige_befehle(TerminalSeite& seite, float spaltenhoehe) {
    stil::zeige_umbrochen(stil::klein(sprache::uebersetze("Klick fügt den Befehl ins Terminal ein. Ausgeführt wird erst, wenn du Enter drückst.")));
    ImGui::SetNextItemWidth(-1);
    eingabe::begrenzt("##befehlssuche", sprache::uebersetze("Befehle suchen …"), seite.suche, 200);
    // A copy is taken because a job may replace the list at any time. The groups are rebuilt from
    // it in each frame, and the pointers in passend refer to this local vector, so none of them
    // may be kept beyond the call.
    auto antwort = app::kopie(seite.befehle.slot);
    if (!antwort) {
        stil::zeige(stil::klein(sprache::uebersetze("Lade …")));
        return;
    }
    auto gruppen = baue_gruppen(*antwort);
    std::string suche = text::klein(seite.suche);
    // The list fills what is left of the column: at height 700 with the cursor at 120 it gets 580.
    // It does not shrink below 300; the column then scrolls instead.
    float hoehe = std::max(spaltenhoehe - ImGui::GetCursorPosY(), 300.0f);
    ImGui::BeginChild("befehlsliste", ImVec2(0, hoehe), false);
    stil::Farben f = stil::farben();
    for (size_t i = 0; i < gruppen.size(); ++i) {
        const auto& g = gruppen[i];
        std::vector<const Befehl*> passend;
        for (const auto& b : g.befehle)
            if (passt_zur_suche(suche, g, b)) passend.push_back(&b);
        if (passend.empty()) continue;
        // The id is the group's index in the full list, not among the groups shown, so a search
        // that hides earlier groups does not shift the fold state to another one.
        ImGui::PushID(static_cast<int>(i));
        // ImGuiCond_Once applies this only while the header has no stored state; after that the
        // user's own folding stands.
        ImGui::SetNextItemOpen(i == 0 || !suche.empty(), ImGuiCond_Once);
        // ImGui builds the id from the part after ### alone. When a search turns "Netz (5)" into
        // "Netz (2)", the header is still the same one and keeps its fold state.
        std::string kopf = g.name + " (" + std::to_string(passend.size()) + ")###befehlsgruppe";
        if (ImGui::CollapsingHeader(kopf.c_str())) {
            for (size_t j = 0; j < passend.size(); ++j) {
                const Befehl& b = *passend[j];
#pragma GCC diagnostic push  // "text" + std::string: a known false positive of GCC 12's -Wrestrict
#pragma GCC diagnostic ignored "-Wrestrict"
                // Own commands are identified by their id, standard ones by their place in the
                // filtered list. The prefixes keep the two apart: own command 3 is "e3", the
                // fourth standard entry shown is "s3".
                ImGui::PushID(b.eigen ? ("e" + b.id).c_str() : ("s" + std::to_string(j)).c_str());
#pragma GCC diagnostic pop
                zeige_befehl(b, g.name, seite);
                stil::zeige({b.befehl, stil::Familie::Mono, 11.5f, f.text_zweit});
                if (!b.notiz.empty()) stil::zeige_umbrochen(stil::klein(b.notiz));
                bausteine::abstand(4);
                ImGui::PopID();
            }
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
}

void zeige_befehlskarte(float breite, float hoehe, TerminalSeite& seite) {
    ImGui::BeginChild("befehlsspalte", ImVec2(breite, hoehe), false);
    bausteine::karte(
        "Befehle",
        [&] {
            // An empty id stands for a new command: zeige_formular chooses its title by it and
            // leaves out the delete button.
            if (bausteine::knopf_klein("+ Eigener Befehl"))
                seite.formular = BefehlFormular{"", "", "Eigene", "", "", std::nullopt};
        },
        [&] { zeige_befehle(seite, hoehe); });
    ImGui::EndChild();
}

// Draws the form window and collects the clicks in flags, which are acted on after End. Closing
// the form destroys the object behind fo, which the fields and PushID still use while the window
// is being built.
void zeige_formular(SeitenKontext& k, TerminalSeite& seite) {
    BefehlFormular& fo = *seite.formular;
    bool offen = true, speichern = false, abbrechen = false, loeschen = false;
    // The fixed id after ### keeps it the same window, with its position, whichever title it
    // shows.
    std::string titel = sprache::uebersetze(fo.id.empty() ? "Eigener Befehl" : "Befehl bearbeiten") + "###befehl_formular";
    ImGui::SetNextWindowSize(ImVec2(480, 0), ImGuiCond_Appearing);
    if (ImGui::Begin(titel.c_str(), &offen, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
        // Scoping the fields by command id gives them separate input state, so switching the form
        // to another command does not carry over the text being edited.
        ImGui::PushID(fo.id.c_str());
        auto feld = [&](const char* label, const char* id, std::string& wert, int grenze, bool mono) {
            stil::zeige(stil::klein(sprache::uebersetze(label)));
            ImGui::SetNextItemWidth(460);
            if (mono) ImGui::PushFont(stil::schrift(stil::Familie::Mono, 13));
            eingabe::begrenzt(id, "", wert, grenze);
            if (mono) ImGui::PopFont();
        };
        feld("Titel (Pflichtfeld)", "##titel", fo.titel, 80, false);
        feld("Befehl (eine Zeile, Pflichtfeld)", "##befehl", fo.befehl, 1000, true);
        feld("Gruppe", "##gruppe", fo.gruppe, 40, false);
        feld("Notiz", "##notiz", fo.notiz, 300, false);
        ImGui::PushTextWrapPos(460);
        stil::zeige_umbrochen(stil::klein(sprache::uebersetze(
            "Mehrere Befehle mit && oder ; verbinden. Der Befehl wird beim Klick nur eingefügt, nie sofort ausgeführt.")));
        ImGui::PopTextWrapPos();
        bausteine::abstand(6);
        if (bausteine::hauptknopf("Speichern")) speichern = true;
        ImGui::SameLine();
        if (bausteine::knopf("Abbrechen")) abbrechen = true;
        if (!fo.id.empty()) {
            ImGui::SameLine();
            // The state of the confirmation lives in the form, so closing the form also drops a
            // half-confirmed delete.
            if (bausteine::bestaetigen_knopf(fo.loeschen_bestaetigung, fo.id, "Löschen", "Wirklich löschen")) loeschen = true;
        }
        ImGui::PopID();
    }
    ImGui::End();
    if (speichern) {
        auto body = speicher_body(fo);
        // A form that breaks a rule stays open with its contents; only the error is shown.
        if (auto* fehler = std::get_if<std::string>(&body)) {
            app::melde_fehler(k.toasts, sprache::uebersetze(*fehler));
        } else {
            // The window closes without waiting for the server. fo is copied into the call before
            // reset destroys it, and that copy is what comes back through zurueck if the save
            // fails.
            app::speichere_terminal_befehl(k, std::get<nlohmann::json>(std::move(body)), seite.befehle.slot, fo, seite.zurueck);
            seite.formular.reset();
        }
    } else if (loeschen) {
        app::loesche_terminal_befehl(k, {{"id", fo.id}}, seite.befehle.slot);
        seite.formular.reset();
    } else if (abbrechen || !offen) {
        seite.formular.reset();
    }
}

}  // namespace

// Works through gates in order: no status yet, terminal not offered, then the page itself. A
// session, and with it a connection, is therefore not started before the server has said that the
// terminal is available.
void zeige(SeitenKontext& k, TerminalSeite& seite) {
    auto jetzt = std::chrono::steady_clock::now();
    auto status = app::kopie(seite.status.slot);
    if (laden_faellig(seite.status, status.has_value(), jetzt)) {
        app::lade_terminal_status(k, seite.status);
        // Asks for a frame 15.1 s from now, just past the 15 s retry limit, so a failed load is
        // repeated even when no input causes a redraw.
        k.ctx.neu_zeichnen_nach(NEUER_VERSUCH.count() + 0.1);
    }
    if (!status) {
        if (seite.status.gestartet) k.ctx.neu_zeichnen_nach(NEUER_VERSUCH.count() + 0.1);
        stil::zeige(stil::klein(sprache::uebersetze("Lade …")));
        return;
    }
    if (!ist_verfuegbar(*status)) {
        zeige_nicht_verfuegbar(*status);
        return;
    }
    if (laden_faellig(seite.befehle, app::kopie(seite.befehle.slot).has_value(), jetzt)) {
        app::lade_terminal_befehle(k, seite.befehle);
        k.ctx.neu_zeichnen_nach(NEUER_VERSUCH.count() + 0.1);
    }
    // Taking the form empties the slot, so one failed save reopens the window once.
    if (auto zurueck = app::nimm(seite.zurueck)) seite.formular = std::move(zurueck);
    int64_t leerlauf = leerlauf_minuten(*status);
    // Covers the first visit as well as "Neu verbinden", which emptied the session in an earlier
    // frame.
    if (!seite.sitzung) seite.sitzung = neue_sitzung(k);

    float x = ImGui::GetContentRegionAvail().x;
    float hoehe = ImGui::GetContentRegionAvail().y;
    float kb = befehlsspalte(x);
    // The 12 is the gap that SameLine adds below. With x = 1200 and kb = 360 the session column
    // gets 828, and 828 + 12 + 360 fills the width exactly.
    ImGui::BeginChild("sitzungsspalte", ImVec2(x - kb - 12, hoehe), false, ImGuiWindowFlags_NoScrollbar);
    zeige_sitzung(k, seite, leerlauf);
    ImGui::EndChild();
    ImGui::SameLine(0, 12);
    zeige_befehlskarte(kb, hoehe, seite);
    // Drawn after both columns are closed, so the form is a window of its own and a click on
    // "Bearbeiten" opens it in the same frame.
    if (seite.formular) zeige_formular(k, seite);
}

}  // namespace seiten::terminal
