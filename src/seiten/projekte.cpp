/*
 * Draws the project list in one of three layouts under a filter bar, or passes on to the detail
 * view when a project is open. The list is a vector of positions in k.daten.projekte, filtered and
 * sorted from the state in ProjekteZustand; the same positions index the derived figures in
 * merkmale, so records, list and figures have to stem from the same state of the store, which the
 * caller's lock ensures. Records are only read here. A click on a project sets k.navigation, and a
 * status picked on a Kanban card goes out as an action.
 */
#include "seiten/projekte.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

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

// ---------------------------------------------------------------- drawing

namespace {

using stil::Familie;
using zeichnen::abstand;

// The token figure of a project's card and table row: none without token rows, else its sum or 0.
std::optional<double> token_wert(const Abgeleitet& a, const Projekt& p) {
    if (!a.token) return std::nullopt;
    // A project without an entry in the sums counts as 0, which is not the same as having no token
    // data: the card then leaves the figure out and the table shows a dash.
    auto it = a.token->summen.find(p.id);
    return it == a.token->summen.end() ? 0.0 : it->second;
}


// Records the wish to navigate and returns; the view that called it draws the rest of its frame as
// usual.
void oeffne(SeitenKontext& k, const Projekt& p) { k.navigation = Navigation::zu_projekt(p.id); }

void status_chip(std::string_view status) { bausteine::marke(status_name(status), status_farbe(status)); }
void prio_chip(std::string_view prio) { bausteine::marke(prioritaet_name(prio), stil::prioritaet_farbe(prio)); }

// x is taken as a percentage already, not as a fraction: it is not multiplied by 100.
std::string prozent(double x) { return format::dezimal(x, 0) + " %"; }

// Options with a leading "all" entry whose label is kept alive by the caller.
std::vector<stil::Option> mit_alle(std::string_view alle, std::span<const stil::Option> rest) {
    // Builds a new vector instead of changing the shared lists, because the Kanban cards offer
    // STATUS_AUSWAHL without an entry for all.
    std::vector<stil::Option> o{{"", alle}};
    o.insert(o.end(), rest.begin(), rest.end());
    return o;
}

// ---- filter bar ----

void zeige_filterleiste(ProjekteZustand& z, const std::vector<std::string>& alle_tags) {
    // The controls write straight into z, with no step to apply them. As zeige_liste orders its
    // list after this call, a changed filter takes effect in the same frame.
    zeichnen::Fluss fluss;
    const std::pair<Ansicht, const char*> ansichten[] = {
        {Ansicht::Karten, "Karten"}, {Ansicht::Tabelle, "Tabelle"}, {Ansicht::Kanban, "Kanban"}};
    for (auto [a, name] : ansichten)
        fluss.element(name, [&] {
            if (bausteine::umschalter(z.ansicht == a, sprache::uebersetze(name))) z.ansicht = a;
        });
    fluss.element("suche", [&] {
        ImGui::SetNextItemWidth(220);
        ImGui::InputTextWithHint("##suche", sprache::uebersetze("Projekte filtern …").c_str(), &z.suche);
    });
    fluss.element("f_status", [&] {
        auto o = mit_alle("Alle Status", STATUS_AUSWAHL);
        ImGui::SetNextItemWidth(150);
        bausteine::auswahl_uebersetzt("f_status", z.f_status, o);
    });
    fluss.element("f_prio", [&] {
        auto o = mit_alle("Alle Prioritäten", PRIORITAET_AUSWAHL);
        ImGui::SetNextItemWidth(150);
        bausteine::auswahl_uebersetzt("f_prio", z.f_prio, o);
    });
    fluss.element("f_tag", [&] {
        // Held in a local that outlives the selector, since an option's label has to be kept alive
        // by whoever builds the option. Tags are free text, so just this first entry is translated
        // and the selector is the one without translation.
        std::string alle = sprache::uebersetze("Alle Tags");
        std::vector<stil::Option> o{{"", alle}};
        for (const auto& t : alle_tags) o.push_back({t, t});
        ImGui::SetNextItemWidth(150);
        bausteine::auswahl("f_tag", z.f_tag, o);
    });
    fluss.element("f_sort", [&] {
        ImGui::SetNextItemWidth(170);
        // The modulo keeps the index inside the table whatever value the state holds: with 4
        // entries, say, a value of 5 would show the name of entry 1.
        auto aktuell = SORTIER_AUSWAHL[static_cast<size_t>(z.sortierung) % SORTIER_AUSWAHL.size()].name;
        if (ImGui::BeginCombo("##f_sort", sprache::uebersetze(aktuell).c_str())) {
            // The position in the table is the value of the enum: it is compared with z.sortierung
            // and cast back to it. Whoever reorders SORTIER_AUSWAHL has to reorder Sortierung as
            // well.
            for (size_t i = 0; i < SORTIER_AUSWAHL.size(); ++i) {
                bool gewaehlt = static_cast<size_t>(z.sortierung) == i;
                if (ImGui::Selectable(sprache::uebersetze(SORTIER_AUSWAHL[i].name).c_str(), gewaehlt))
                    z.sortierung = static_cast<Sortierung>(i);
            }
            ImGui::EndCombo();
        }
    });
    fluss.element("archivierte", [&] { ImGui::Checkbox(sprache::uebersetze("Archivierte").c_str(), &z.archivierte); });
}

// ---- cards ----

void zeige_karte(const Projekt& p, unsigned offen, std::string_view aktivitaet, std::optional<double> tokens) {
    // Gets the open count, the activity and the token figure ready made, so it looks nothing up
    // itself. The start height is kept to fill the card up to a common height at the end.
    stil::Farben f = stil::farben();
    float oben = ImGui::GetCursorScreenPos().y;
    float breite = ImGui::GetContentRegionAvail().x;
    // An item as wide as the room and without height: it stretches the content to the full width
    // even when the lines below are short.
    ImGui::Dummy(ImVec2(breite, 0));
    // Name, and the status chip at the right end.
    float chip = ImGui::GetStateStorage()->GetFloat(ImGui::GetID("status"), 60.0f);
    // The chip is drawn after the name, so its width comes from the state storage, under the id
    // that rechtsbuendig gets below, with 60 as long as nothing is stored. In a card 300 wide with
    // a chip of 70 the name may take 300 - 70 - 8 = 222.
    zeichnen::einzeilig(p.name, Familie::Fett, 14.5f, f.text, std::max(20.0f, breite - chip - 8));
    zeichnen::rechtsbuendig("status", [&] { status_chip(p.status); });
    std::string naechster = p.naechster.empty() ? sprache::uebersetze("Kein nächster Schritt eingetragen") : p.naechster;
    zeichnen::einzeilig(naechster, Familie::Proportional, 13, f.text_zweit);
    // 48 stay free for the percentage beside the bar: with 300 of room the bar gets 252. In narrow
    // cards it keeps at least 60.
    bausteine::fortschrittsbalken(p.fortschritt, std::max(ImGui::GetContentRegionAvail().x - 48, 60.0f), status_farbe(p.status));
    ImGui::SameLine();
    stil::zeige(stil::klein(prozent(p.fortschritt)));
    zeichnen::Fluss fluss;
    fluss.element("prio", [&] { prio_chip(p.prioritaet); });
    // At most three tags, to keep the card low; the table lists them all.
    for (size_t i = 0; i < std::min<size_t>(3, p.tags.size()); ++i)
        fluss.element("tag" + std::to_string(i), [&] { stil::zeige(stil::klein("#" + p.tags[i])); });
    fluss.element("zeit", [&] {
        stil::zeige(stil::klein(format::vor_wann(aktivitaet)));
        if (ImGui::IsItemHovered()) bausteine::tooltip_roh(format::zeitpunkt(aktivitaet));
    });
    // The number is filled in before the translation, so uebersetze receives a finished text such
    // as "3 offen" and not the pattern with its braces.
    stil::zeige(stil::klein(sprache::uebersetze(fuelle("{} offen", {std::to_string(offen)}))));
    if (tokens) {
        ImGui::SameLine();
        stil::zeige(stil::klein(sprache::uebersetze(fuelle("{} Tokens", {format::kurz(*tokens)}))));
    }
    if (p.ordner) {
        ImGui::SameLine();
        zeichnen::einzeilig(ordner_name(*p.ordner), Familie::Proportional, 12, f.text_leise);
    }
    float hoehe = ImGui::GetCursorScreenPos().y - oben;
    // Fills low cards up to 116, because the clipper in zeige_karten relies on rows of equal
    // height. The item spacing is taken off as well: a content height of 90 with a spacing of 4
    // leaves a gap of 22.
    if (hoehe < 116) abstand(116 - hoehe - ImGui::GetStyle().ItemSpacing.y);
}

void zeige_karten(SeitenKontext& k, const std::vector<uint32_t>& liste, const Aktivitaet& akt, const Abgeleitet& t) {
    // liste holds positions in projekte, and merkmale runs parallel to projekte, so one position
    // serves for both.
    const auto& projekte = k.daten.projekte;
    const auto& merkmale = t.basis->projekte->merkmale;
    unsigned n = karten_spalten(ImGui::GetContentRegionAvail().x);
    stil::Farben f = stil::farben();
    flaeche::Rahmen rahmen{f.flaeche, f.rahmen, 4, ImVec2(12, 12), 1};
    // Rows of n cards, all of one height: only those in sight are laid out.
    ImGuiListClipper zeilen;
    // Rounded up, so a last row that is not full counts too: 7 cards in 3 columns give (7 + 2) / 3
    // = 3 rows.
    zeilen.Begin(static_cast<int>((liste.size() + n - 1) / n));
    while (zeilen.Step())
        for (int reihe = zeilen.DisplayStart; reihe < zeilen.DisplayEnd; ++reihe) {
            // Position in liste of the row's first card: row 2 with 3 columns starts at 6. It also
            // serves as the id of the row.
            size_t start = size_t(reihe) * n;
            ImGui::PushID(static_cast<int>(start));
            zeichnen::spalten(static_cast<int>(n), ImGui::GetStyle().ItemSpacing.x, [&](int j) {
                size_t i = start + static_cast<size_t>(j);
                // The last row may have fewer cards than columns; the rest of its columns stay
                // empty.
                if (i >= liste.size()) return;
                const Projekt& p = projekte[liste[i]];
                // The room inside the frame: the column less the padding on both sides, so 240 - 2
                // * 12 = 216.
                float innen = ImGui::GetContentRegionAvail().x - 2 * rahmen.innen.x;
                if (zeichnen::klickrahmen(p.id, rahmen, innen,
                                          [&] { zeige_karte(p, merkmale[liste[i]].offen, aktivitaet_von(akt, p), token_wert(t, p)); }))
                    oeffne(k, p);
            });
            ImGui::PopID();
            abstand(4);
        }
}

// ---- table ----

void zeige_tabelle(SeitenKontext& k, const std::vector<uint32_t>& liste, const Aktivitaet& akt, const Abgeleitet& t) {
    const auto& projekte = k.daten.projekte;
    const auto& merkmale = t.basis->projekte->merkmale;
    static constexpr const char* KOPF[] = {"Name", "Status", "Fortschritt", "Nächster Schritt", "Priorität",
                                           "Tags", "Letzte Aktivität", "Offen", "Tokens"};
    // Height of a whole row: the chips' 20 plus the cell padding of 3 above and below. The table's
    // height and the clipper both count on it, so a change to the padding or the chips has to be
    // carried over here.
    constexpr float ZEILE = 26;
    constexpr float MARKE = 20;  // height of the chips
    constexpr int TAGS = 5;
    // Positions in KOPF: progress, open tasks and tokens. Heading and cells both ask here, so they
    // end at the same edge.
    auto ist_zahl = [](int c) { return c == 2 || c == 7 || c == 8; };
    ImFont* klein = stil::schrift(Familie::Proportional, stil::GROESSE_KLEIN);
    // Every cell writes on the baseline of the chips' text, whatever its font and size.
    const float grundlinie = std::floor((MARKE - klein->FontSize) / 2) + klein->Ascent;
    // Moves the cursor down by what the font's ascent falls short of the common baseline: with a
    // baseline at 15 and an ascent of 12 the text starts 3 lower. Has to be called in the cell,
    // right before its text is drawn.
    auto auf_grundlinie = [&](Familie familie, float groesse) {
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::round(grundlinie - stil::schrift(familie, groesse)->Ascent));
    };
    // Drawn at the cursor itself: ImGui's labels would add the row's text offset of the chips.
    auto text = [&](std::string_view s, float groesse, stil::Farbe farbe, bool zahl) {
        auf_grundlinie(Familie::Proportional, groesse);
        // Its whole width, so the column fits itself to it.
        ImFont* f = stil::schrift(Familie::Proportional, groesse);
        float breite = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0, s.data(), s.data() + s.size()).x;
        // Numbers end at the column's right edge.
        if (zahl) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - breite));
        zeichnen::einzeilig(s, Familie::Proportional, groesse, farbe, breite);
    };
    stil::Farben farben = stil::farben();
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
    // Room for the heading, all rows and a sideways scrollbar: 10 projects need 26 * 11 = 286 plus
    // the bar. It is given explicitly because a table with ScrollX is a window of its own and
    // would otherwise take all the height that is left.
    float hoehe = ZEILE * float(liste.size() + 1) + ImGui::GetStyle().ScrollbarSize + 4;
    int flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings;
    // The grid spans the card; only when its columns need more does it scroll sideways.
    ImGuiTable* vorher = ImGui::TableFindByID(ImGui::GetID("projekttabelle"));
    // The width the columns need is known from the table as the last frame left it. In the first
    // frame there is none yet, and the available width is used.
    float innen = std::max(ImGui::GetContentRegionAvail().x, vorher ? vorher->ColumnsAutoFitWidth : 0.0f);
    if (ImGui::BeginTable("projekttabelle", 9, flags, ImVec2(0, hoehe), innen)) {
        for (int c = 0; c < 9; ++c) {
            // The next step has a fixed width, equal to the 280 its text is cut to below; the tags
            // take up what the other columns leave; the rest fit their content.
            int art = c == 3 ? ImGuiTableColumnFlags_WidthFixed : c == TAGS ? ImGuiTableColumnFlags_WidthStretch : 0;
            ImGui::TableSetupColumn(KOPF[c], art, c == 3 ? 280.0f : 0.0f);
        }
        ImGui::TableNextRow(0, ZEILE - 6);
        // The heading is written with the same helper as the cells instead of ImGui's header row,
        // so it shares their baseline and alignment.
        for (int c = 0; c < 9; ++c) {
            ImGui::TableSetColumnIndex(c);
            text(sprache::uebersetze(KOPF[c]), stil::GROESSE_KLEIN, farben.text_leise, ist_zahl(c));
        }
        ImGuiListClipper clipper;
        // With the height given, the clipper need not measure a row first. A row of another height
        // would put the ones after it in the wrong place.
        clipper.Begin(static_cast<int>(liste.size()), ZEILE);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                // Position in the store, not in the table: projekte and merkmale are both read
                // with it.
                const uint32_t platz = liste[static_cast<size_t>(i)];
                const Projekt& p = projekte[platz];
                ImGui::PushID(i);
                ImGui::TableNextRow(0, ZEILE - 6);
                ImGui::TableSetColumnIndex(0);
                auf_grundlinie(Familie::Fett, stil::GROESSE_TEXT);
                if (zeichnen::link(p.name, Familie::Fett, stil::GROESSE_TEXT)) oeffne(k, p);
                ImGui::TableSetColumnIndex(1);
                status_chip(p.status);
                ImGui::TableSetColumnIndex(2);
                text(prozent(p.fortschritt), stil::GROESSE_TEXT, farben.text, true);
                ImGui::TableSetColumnIndex(3);
                auf_grundlinie(Familie::Proportional, stil::GROESSE_TEXT);
                zeichnen::einzeilig(p.naechster.empty() ? std::string_view("–") : std::string_view(p.naechster),
                                    Familie::Proportional, stil::GROESSE_TEXT, farben.text, 280);
                ImGui::TableSetColumnIndex(4);
                prio_chip(p.prioritaet);
                ImGui::TableSetColumnIndex(TAGS);
                std::string tags;
                for (size_t j = 0; j < p.tags.size(); ++j) tags += (j ? ", " : "") + p.tags[j];
                text(tags, stil::GROESSE_KLEIN, farben.text_leise, false);
                ImGui::TableSetColumnIndex(6);
                text(format::datum(aktivitaet_von(akt, p)), stil::GROESSE_KLEIN, farben.text_leise, false);
                ImGui::TableSetColumnIndex(7);
                text(std::to_string(merkmale[platz].offen), stil::GROESSE_TEXT, farben.text, true);
                ImGui::TableSetColumnIndex(8);
                auto tok = token_wert(t, p);
                text(tok ? format::ganzzahl(*tok) : "–", stil::GROESSE_TEXT, farben.text, true);
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// ---- Kanban ----

void zeige_kanbankarte(SeitenKontext& k, const Projekt& p) {
    stil::Farben f = stil::farben();
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    if (zeichnen::link(p.name, Familie::Fett, stil::GROESSE_TEXT, ImGui::GetContentRegionAvail().x)) oeffne(k, p);
    zeichnen::einzeilig(p.naechster.empty() ? std::string_view("–") : std::string_view(p.naechster),
                        Familie::Proportional, 12, f.text_leise);
    bausteine::fortschrittsbalken(p.fortschritt, std::max(ImGui::GetContentRegionAvail().x - 4, 40.0f), status_farbe(p.status));
    // The selector writes into a copy. The record stays as it is, so the card keeps its column
    // until the store holds the new status; picking the present status again sends nothing.
    std::string status = p.status;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (bausteine::auswahl_uebersetzt("kanban_" + p.id, status, STATUS_AUSWAHL) && status != p.status)
        app::sende_aktion(k, "projekt.update", {{"id", p.id}, {"status", status}});
}

// Column c belongs to entry c of STATUS_AUSWAHL, so spalten has to be filled in that order and the
// selection needs at least five entries. The number in the heading counts the whole column,
// including cards out of sight.
void zeige_kanban(SeitenKontext& k, const std::array<std::vector<uint32_t>, 5>& spalten) {
    const auto& projekte = k.daten.projekte;
    stil::Farben f = stil::farben();
    flaeche::Rahmen rahmen{f.flaeche, f.rahmen, 4, ImVec2(8, 8), 1};
    zeichnen::spalten(5, ImGui::GetStyle().ItemSpacing.x, [&](int c) {
        const auto& wahl = STATUS_AUSWAHL[static_cast<size_t>(c)];
        const auto& spalte = spalten[static_cast<size_t>(c)];
        std::string kopf = fuelle("{}  {}", {sprache::uebersetze(wahl.name), std::to_string(spalte.size())});
        stil::Stiltext t{kopf, Familie::Fett, stil::GROESSE_TEXT, status_farbe(wahl.schluessel)};
        stil::zeige(t);
        // The cards all have the same layout: only those in sight are laid out.
        ImGuiListClipper karten;
        karten.Begin(static_cast<int>(spalte.size()));
        while (karten.Step())
            for (int i = karten.DisplayStart; i < karten.DisplayEnd; ++i) {
                const Projekt& p = projekte[spalte[static_cast<size_t>(i)]];
                // The project's id and not the position, so a card keeps its widgets' state when
                // the order of the column changes.
                ImGui::PushID(p.id.c_str());
                flaeche::zeige(rahmen, ImGui::GetContentRegionAvail().x - 2 * rahmen.innen.x, [&] { zeige_kanbankarte(k, p); });
                ImGui::PopID();
                abstand(6);
            }
    });
}


}

// Order matters here: the filter bar may change z, then geordnete_liste works out the list from
// it, and only then is a view drawn. A load error is shown above the list but does not stop it, so
// projects already in the store stay visible.
void zeige_liste(SeitenKontext& k, ProjekteZustand& z) {
    app::sichere_tokens(k);
    const Datenbestand& d = k.daten;
    if (auto it = d.fehler.find("projekte"); it != d.fehler.end()) bausteine::fehlerhinweis(it->second);
    const Abgeleitet& a = abgeleitet(d);
    const Aktivitaet& akt = a.aktivitaet();
    zeige_filterleiste(z, a.tags());
    abstand(8);
    const std::vector<uint32_t>& liste = geordnete_liste(d, z, a);
    stil::zeige(stil::klein(sprache::uebersetze(fuelle("{} von {}", {std::to_string(liste.size()), std::to_string(d.projekte.size())}))));
    abstand(4);
    // Checked before the filtered list, which is empty in this case too: without projects the hint
    // should be about creating one and not about the filters.
    if (d.projekte.empty()) {
        bausteine::leerhinweis("Noch keine Projekte. Lege eins mit Strg+N an.");
        return;
    }
    if (liste.empty()) {
        bausteine::leerhinweis("Kein Projekt passt zu den Filtern.");
        return;
    }
    switch (z.ansicht) {
    case Ansicht::Tabelle:
        bausteine::karte("Projekte", [&] { zeige_tabelle(k, liste, akt, a); });
        break;
    // The columns come from z.listenstand and not from liste. The call that gets z to work on is
    // geordnete_liste above, so it has to have run in this frame.
    case Ansicht::Kanban: zeige_kanban(k, z.listenstand.spalten); break;
    case Ansicht::Karten: zeige_karten(k, liste, akt, a); break;
    }
}

void zeige(SeitenKontext& k, ProjekteZustand& z, const std::optional<std::string>& offenes_projekt) {
    if (offenes_projekt)
        zeige_detail(k, z, *offenes_projekt);
    else
        zeige_liste(k, z);
}

}
