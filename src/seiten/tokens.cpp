/*
 * Draws the page of token usage and has its figures computed apart from the frame. In each frame
 * zeige asks for the token data, gets the latest finished evaluation from auswertung and hands it
 * to the drawing functions below. The filter bar writes the user's choice into TokensSeite;
 * auswertung compares that choice, the data, the day and the language with the inputs of the last
 * calculation and starts a new one when they differ. Until that is done the page keeps drawing the
 * earlier result, so the figures can lag behind the filters.
 */
#include "seiten/tokens_seite.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "auftrag.h"
#include "bausteine.h"
#include "diagramm.h"
#include "format.h"
#include "herunterladen.h"
#include "kontext.h"
#include "seiten/gemeinsam.h"
#include "seiten/projekte_regeln.h"
#include "seiten/raster.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "stil.h"

namespace seiten::tokens {

namespace {

// A function-local static, so a reference can be handed out that stays valid for a calculation
// still running after the caller has returned.
const std::vector<TokenZeile>& keine_zeilen() {
    static const std::vector<TokenZeile> leer;
    return leer;
}

// The cursor position is read before Dummy moves it on. Dummy reserves 10 by 14 in the layout,
// while the circle is painted straight into the draw list around the centre of that box and takes
// no space itself.
void punkt(std::string_view ki) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(10, 14));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(p.x + 5, p.y + 7), 4, stil::agent_farbe(ki).u32());
}

void klein_roh(std::string_view t) { stil::zeige(stil::klein(t)); }

// The controls write straight into z, while the lists of models and projects come from the
// evaluation a, which may still belong to the choice before.
void zeige_filterleiste(SeitenKontext& k, TokensSeite& z, const Auswertung& a) {
    zeichnen::Fluss fluss;
    // The structured bindings go into the lambda as init-captures, because C++17 does not allow
    // capturing them directly.
    for (auto [wert, name] : ZEITRAEUME)
        fluss.element(name, [&, wert = wert, name = name] {
            if (bausteine::umschalter(z.zeitraum == wert, sprache::uebersetze(name))) z.zeitraum = wert;
        });
    fluss.element("t_ki", [&] {
        // The first part of an entry is the value stored in z.ki, the second the label. The empty
        // value stands for no restriction, as it does for models and projects below.
        static const std::array<bausteine::Auswahleintrag, 4> kis{{{"", "Alle KIs"}, {"claude", "claude"}, {"codex", "codex"}, {"antigravity", "antigravity"}}};
        ImGui::SetNextItemWidth(150);
        bausteine::auswahl_uebersetzt("t_ki", z.ki, kis);
    });
    std::string alle_modelle = sprache::uebersetze("Alle Modelle"), alle_projekte = sprache::uebersetze("Alle Projekte");
    fluss.element("t_modell", [&] {
        std::vector<bausteine::Auswahleintrag> o{{"", alle_modelle}};
        for (const auto& m : a.modelle) o.push_back({m, m});
        ImGui::SetNextItemWidth(190);
        bausteine::auswahl("t_modell", z.modell, o);
    });
    fluss.element("t_projekt", [&] {
        // The display names are complete before the first entry is built and outlive the entries,
        // so an entry that merely refers to its label would stay valid. The stored value is the
        // project key, not the name.
        std::vector<std::string> namen;
        namen.reserve(a.projekte.size());
        for (const auto& p : a.projekte) namen.emplace_back(a.anzeige_von(p));
        std::vector<bausteine::Auswahleintrag> o{{"", alle_projekte}};
        for (size_t i = 0; i < a.projekte.size(); ++i) o.push_back({a.projekte[i], namen[i]});
        ImGui::SetNextItemWidth(190);
        bausteine::auswahl("t_projekt", z.projekt, o);
    });
    // Needs loaded token data; zeige returns before this call while there is none.
    const auto& t = *k.daten.tokens;
    std::string stand = t.contains("stand") && t["stand"].is_string() ? t["stand"].get<std::string>() : std::string();
    fluss.element("t_stand", [&] {
        ImGui::AlignTextToFramePadding();
        // The placeholder is filled first, so uebersetze receives the finished sentence and not
        // the pattern.
        klein_roh(sprache::uebersetze(fuelle("Stand {}", {format::zeitpunkt(stand)})));
    });
    fluss.element("t_neu", [&] {
        if (bausteine::knopf_klein("Neu einlesen")) app::lies_tokens_neu(k);
    });
    // The figures below are still those of the choice or data before.
    if (rechnet(z))
        fluss.element("t_rechnet", [&] {
            ImGui::AlignTextToFramePadding();
            klein_roh(sprache::uebersetze("Rechne …"));
        });
}

void zeige_quellen(const nlohmann::json& t) {
    static const std::array<std::pair<std::string_view, std::string_view>, 4> QUELLEN{
        {{"claude", "Claude Code"}, {"codex", "Codex"}, {"antigravity", "Antigravity"}, {"rtk", "rtk (gespart)"}}};
    // Null when the answer has no usable object of sources. The four sources are then still
    // listed, each with the line for missing data.
    const nlohmann::json* quellen = t.contains("quellen") && t["quellen"].is_object() ? &t["quellen"] : nullptr;
    auto zahl = [](const nlohmann::json& o, const char* s) {
        return o.is_object() && o.contains(s) && o[s].is_number() ? o[s].get<double>() : 0.0;
    };
    zeichnen::Fluss fluss;
    for (auto [schluessel, name] : QUELLEN) {
        // A source that is absent becomes a null value here, which fails the is_object tests below
        // and so ends in the error branch.
        nlohmann::json q = quellen && quellen->contains(schluessel) ? (*quellen)[std::string(schluessel)] : nlohmann::json();
        bool ok = q.is_object() && q.contains("ok") && q["ok"] == true;
        fluss.element(schluessel, [&, schluessel = schluessel, name = name] {
            ImGui::BeginGroup();
            // An empty item of width 260 and no height gives each group a minimum width, so the
            // sources line up in columns whatever their text length.
            ImGui::Dummy(ImVec2(260, 0));
            punkt(schluessel);
            ImGui::SameLine();
            stil::zeige(stil::fett(sprache::uebersetze(name)));
            if (q.is_object() && q.contains("experimentell") && q["experimentell"] == true) {
                ImGui::SameLine();
                bausteine::marke("experimentell", stil::farben().warnung);
            }
            if (ok) {
                // This source reports saved tokens, so it gets its own sentence instead of counts
                // of files and requests.
                std::string zeile = schluessel == "rtk"
                    ? fuelle("{} Tokens gespart", {format::ganzzahl(zahl(q, "gesamt"))})
                    : fuelle("{} Dateien, {} Anfragen", {format::ganzzahl(zahl(q, "dateien")), format::ganzzahl(zahl(q, "datensaetze"))});
                klein_roh(sprache::uebersetze(zeile));
            } else {
                // The source's own error text is shown untranslated; the general sentence is used
                // when there is none or it is empty.
                std::string f = q.is_object() && q.contains("fehler") && q["fehler"].is_string() ? q["fehler"].get<std::string>() : "";
                stil::Stiltext st = stil::klein(f.empty() ? sprache::uebersetze("keine Daten verfügbar") : f);
                st.farbe = stil::farben().fehler;
                stil::zeige(st);
            }
            ImGui::EndGroup();
        });
    }
    if (quellen && !quellen->empty() && quellen->contains("codex")) {
        const auto& c = (*quellen)["codex"];
        if (c.is_object() && !c.empty() && c.contains("limit") && c["limit"].is_object()) {
            const auto& l = c["limit"];
            // This value is already a percentage, so unlike the shares elsewhere on the page it is
            // not multiplied by 100. If it is missing, the line shows 0 %.
            double p = l.contains("prozent") && l["prozent"].is_number() ? l["prozent"].get<double>() : 0.0;
            std::string zeit = l.contains("zeit") && l["zeit"].is_string() ? l["zeit"].get<std::string>() : "";
            klein_roh(sprache::uebersetze(fuelle("Codex-Limit laut Codex selbst: {} verbraucht (Stand {})",
                                                 {format::dezimal(p, 0) + " %", format::zeitpunkt(zeit)})));
        }
    }
}

void zeige_summen(const Auswertung& a) {
    float w = ImGui::GetContentRegionAvail().x;
    unsigned n = kachel_spalten(w);
    float b = kachel_breite(w, n);
    auto [gz, ge] = kompakt(a.summe);
    auto [iz, ie] = kompakt(a.input);
    auto [cz, ce] = kompakt(a.cache_lesen);
    // The line under the cost tile names the price basis, or says how many models have no price as
    // soon as there is one.
    std::string ohne = a.ohne_preis.empty() ? std::string("API-Listenpreis")
                                            : fuelle("{} Modell(e) ohne Preis", {std::to_string(a.ohne_preis.size())});
    struct K {
        const char* titel;
        bausteine::Kennwert wert;
        std::string unter;
    };
    // The divisors are raised to at least 1, so an empty total gives 0 instead of a division by
    // zero. With 750 cached of 1000 tokens the tile says 75 %.
    std::array<K, 5> kacheln{{
        {"Tokens gesamt", {gz, ge}, format::ganzzahl(a.summe)},
        {"Input (ohne Cache)", {iz, ie}, fuelle("Output {}", {format::kurz(a.output)})},
        {"Cache gelesen", {cz, ce}, fuelle("{} aller Tokens", {format::dezimal(a.cache_lesen / std::max(a.summe, 1.0) * 100, 0) + " %"})},
        {"Anfragen", {format::ganzzahl(a.anfragen), ""}, fuelle("Ø {} pro Anfrage", {format::kurz(a.summe / std::max(a.anfragen, 1.0))})},
        {"Geschätzte Kosten", {euro(a.kosten), ""}, ohne},
    }};
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 10));
    for (unsigned i = 0; i < kacheln.size(); ++i) {
        bausteine::kennzahl_kachel(b, kacheln[i].titel, kacheln[i].wert, kacheln[i].unter);
        // i + 1 is the number of tiles drawn so far. SameLine is left out where a row ends, so the
        // next tile starts a new one. The 5 must stay equal to the size of kacheln.
        if (!zeile_endet(i + 1, 5, n)) ImGui::SameLine();
    }
    ImGui::PopStyleVar();
}

void zeichne_verlauf(const Auswertung& a) {
    std::vector<diagramm::Serie> serien;
    // a.kis and a.verlauf run in parallel: entry i of verlauf holds the daily values of agent i
    // and must match a.tag_namen in order.
    for (size_t i = 0; i < a.kis.size(); ++i) serien.push_back({bausteine::agent_name(a.kis[i]), a.verlauf[i], stil::agent_farbe(a.kis[i])});
    diagramm::saeulen(220, a.tag_namen, serien, format::kurz);
    if (std::string t = unlesbar_text(a.unlesbar); !t.empty()) klein_roh(t);
}

void zeige_diagramme(const SeitenKontext& k, const Auswertung& a) {
    bausteine::spalten({
        [&] {
            bausteine::karte("Anteil pro KI", [&] {
                std::vector<diagramm::Balken> b;
                for (const auto& [ki, v] : a.pro_ki) b.push_back({bausteine::agent_name(ki), v, stil::agent_farbe(ki)});
                diagramm::balken(b, format::kurz);
            });
        },
        [&] {
            bausteine::karte("Verbrauch pro Modell", [&] {
                std::vector<diagramm::Balken> b;
                // The key is a pair of agent and model. The model gives the label and the agent
                // the colour, so models of one agent share a colour.
                for (const auto& [km, v] : a.pro_modell) b.push_back({km.second, v, stil::agent_farbe(km.first)});
                diagramm::balken(b, format::kurz);
            });
        },
        [&] {
            bausteine::karte("Top 10 Projekte", [&] {
                std::vector<diagramm::Balken> b;
                auto farbe = stil::farben().signal;
                // A project can be used by several agents, hence one neutral colour for all bars.
                // No cut to ten happens here; whatever a.pro_projekt holds is drawn.
                for (const auto& [p, v] : a.pro_projekt) b.push_back({std::string(a.anzeige_von(p)), v, farbe});
                diagramm::balken(b, format::kurz);
            });
        },
    });
}

void zeige_heatmap(const Auswertung& a) {
    // The order must match the rows of a.heat, where row 0 is Monday and row 6 Sunday.
    static const std::array<const char*, 7> TAGE{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    std::vector<std::vector<double>> zeilen;
    std::vector<std::string> namen;
    for (size_t r = 0; r < 7; ++r) {
        zeilen.emplace_back(a.heat[r].begin(), a.heat[r].end());
        namen.push_back(sprache::uebersetze(TAGE[r]));
    }
    std::vector<std::pair<int, std::string>> stunden;
    // Labels every third hour, 0 to 21, so eight labels for 24 columns.
    for (int h = 0; h < 24; h += 3) stunden.emplace_back(h, std::to_string(h));
    // The callback gives the text for a cell from its row and column: row 2, column 14 becomes "Mi
    // 14:00" followed by the tokens of that cell. It reads zeilen by reference and so must not
    // outlive this function.
    raster::zeichne(zeilen, namen, stunden, stil::farben().signal, [&](int r, int c) {
        return sprache::uebersetze(fuelle("{} {}:00 – {} Tokens",
                                          {sprache::uebersetze(TAGE[size_t(r)]), std::to_string(c), format::ganzzahl(zeilen[size_t(r)][size_t(c)])}));
    });
}

// Writes the headings as ordinary cells. The first TableNextColumn opens the row by itself, and
// the number of names must equal the table's column count, or the headings wrap into another row.
void kopfzeile(std::initializer_list<const char*> namen) {
    for (const char* n : namen) {
        ImGui::TableNextColumn();
        klein_roh(sprache::uebersetze(n));
    }
}

void zeige_team_modelle(const Auswertung& a) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(10, 2.5f));
    if (ImGui::BeginTable("team", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        kopfzeile({"KI", "Modell", "Wofür", "Tokens im Zeitraum", "Anfragen"});
        for (size_t i = 0; i < TEAM_MODELLE.size(); ++i) {
            // a.team has one entry per TEAM_MODELLE entry at the same index, tokens first and
            // requests second. Rows therefore appear for models without usage too, with a dash for
            // the tokens.
            const auto& m = TEAM_MODELLE[i];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            zeichne_ki_zelle_kosten(m.ki);
            ImGui::TableNextColumn();
            stil::zeige({std::string(m.muster), std::nullopt, 12, std::nullopt});
            ImGui::TableNextColumn();
            klein_roh(sprache::uebersetze(m.wofuer));
            ImGui::TableNextColumn();
            bausteine::text_roh(a.team[i].first > 0 ? format::ganzzahl(a.team[i].first) : "–");
            ImGui::TableNextColumn();
            bausteine::text_roh(format::ganzzahl(a.team[i].second));
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void zeige_kosten_und_limits(const SeitenKontext& k, const Auswertung& a) {
    bausteine::spalten({
        [&] {
            bausteine::karte("Geschätzte Kosten pro KI", [&] {
                ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(10, 2.5f));
                // EndTable may be called only when BeginTable returned true, while the style
                // variable is popped in either case to keep ImGui's stack balanced.
                if (ImGui::BeginTable("kosten_ki", 3, ImGuiTableFlags_SizingFixedFit)) {
                    kopfzeile({"KI", "Tokens", "Kosten"});
                    for (std::string_view ki : a.kis) {
                        ImGui::TableNextRow();
                        ImGui::TableNextColumn();
                        zeichne_ki_zelle_kosten(ki);
                        ImGui::TableNextColumn();
                        auto t = a.pro_ki.find(std::string(ki));
                        bausteine::text_roh(format::ganzzahl(t == a.pro_ki.end() ? 0.0 : t->second));
                        ImGui::TableNextColumn();
                        // A missing entry means that no price is known, which is told apart from
                        // costs of zero. For tokens above, a missing entry simply counts as 0.
                        auto c = a.kosten_pro_ki.find(std::string(ki));
                        if (c != a.kosten_pro_ki.end()) bausteine::text_roh(euro(c->second));
                        else klein_roh(sprache::uebersetze("kein Preis"));
                    }
                    ImGui::EndTable();
                }
                ImGui::PopStyleVar();
                klein_roh(sprache::uebersetze("API-Listenpreise als Vergleichswert. Mit Abo zahlst du den Abo-Preis."));
            });
        },
        [&] {
            bausteine::karte("Limits", [&] {
                // Worked out anew in each frame from the current settings, so a changed limit
                // shows at once, while the usage comes from the last finished evaluation.
                auto zeilen = limit_zeilen(k.daten.einstellungen, a.verbrauch);
                auto f = stil::farben();
                for (const auto& l : zeilen) {
                    punkt(l.ki);
                    ImGui::SameLine();
                    bausteine::text_roh(fuelle("{} – {}", {bausteine::agent_name(l.ki), sprache::uebersetze(l.bezeichnung)}));
                    ImGui::SameLine();
                    klein_roh(fuelle("{} / {} ({})", {format::ganzzahl(l.verbraucht), format::ganzzahl(l.limit),
                                                      format::dezimal(l.anteil * 100, 0) + " %"}));
                    // From 100 % the bar takes the error colour, from 80 % the warning colour,
                    // below that the agent's own: 0.85 is a warning, 0.5 is not.
                    stil::Farbe farbe = l.anteil >= 1.0 ? f.fehler : l.anteil >= 0.8 ? f.warnung : stil::agent_farbe(l.ki);
                    ImVec2 p = ImGui::GetCursorScreenPos();
                    // Reserves the space for the whole bar, since the rectangles go into the draw
                    // list without moving the cursor. The 37 segments are 5 wide at a step of 7,
                    // so the last one ends at 257 of 260.
                    ImGui::Dummy(ImVec2(260, 10));
                    int n = limit_segmente(l.anteil);
                    for (int i = 0; i < 37; ++i)
                        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x + 7.0f * float(i), p.y), ImVec2(p.x + 7.0f * float(i) + 5, p.y + 10),
                                                                  (i < n ? farbe : f.rahmen).u32());
                    zeichnen::abstand(4);
                }
                if (zeilen.empty())
                    bausteine::leerhinweis("Keine Limits eingetragen. In den Einstellungen setzt du pro KI ein Tages- oder Wochenlimit.");
            });
        },
    });
}

void zeige_tabelle(SeitenKontext& k, const Auswertung& a, const std::string& heute) {
    const auto& zeilen = a.tabelle;
    bausteine::karte("Tabelle",
        [&] {
            klein_roh(zaehltext(zeilen.size()));
            ImGui::SameLine();
            if (bausteine::knopf_klein("CSV speichern")) {
                auto pfad = csv_pfad(heute);
                // schreibe_datei returns a message only on failure, so a filled optional is the
                // error case. The file gets all rows of the selection, not just the ones drawn
                // below.
                if (auto f = schreibe_datei(pfad, csv_inhalt(zeilen, k.daten.projekte)))
                    app::melde_fehler(k.toasts, sprache::uebersetze(fuelle("CSV nicht gespeichert: {}", {*f})));
                else
                    app::melde(k.toasts, sprache::uebersetze(fuelle("Gespeichert: {}", {herunterladen::anzeige(pfad)})));
            }
        },
        [&] {
            ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 2));
            // Limits the drawing work per frame. Of 350 rows 200 are drawn, and the height below
            // then counts 201 lines with the headings.
            size_t n = std::min<size_t>(zeilen.size(), 200);
            // A horizontally scrolling table needs its height given: every row, no scrolling down.
            float hoehe = float(n + 1) * (ImGui::GetTextLineHeight() + 4) + ImGui::GetStyle().ScrollbarSize + 6;
            if (ImGui::BeginTable("token_tabelle", 10, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX,
                                  ImVec2(0, hoehe))) {
                kopfzeile({"Datum", "KI", "Modell", "Projekt", "Input", "Output", "Cache schr.", "Cache lesen", "Gesamt", "Anfragen"});
                auto stark = ImGui::GetStyleColorVec4(ImGuiCol_Text);
                for (size_t i = 0; i < n; ++i) {
                    const auto& z = zeilen[i];
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    bausteine::text_roh(format::datum(z.datum));
                    ImGui::TableNextColumn();
                    zeichne_ki_zelle(z.ki);
                    ImGui::TableNextColumn();
                    stil::zeige({z.modell, std::nullopt, 12, std::nullopt});
                    ImGui::TableNextColumn();
                    bausteine::text_roh(a.anzeige_von(z.projekt));
                    // The order must follow the headings Input, Output, Cache schr. and Cache
                    // lesen.
                    for (double w : {z.input, z.output, z.cache_schreiben, z.cache_lesen}) {
                        ImGui::TableNextColumn();
                        bausteine::text_roh(format::ganzzahl(w));
                    }
                    ImGui::TableNextColumn();
                    std::string s = format::ganzzahl(z.summe());
                    // The text goes through "%s" because TextColored takes a format string.
                    ImGui::TextColored(stark, "%s", s.c_str());
                    ImGui::TableNextColumn();
                    bausteine::text_roh(format::ganzzahl(z.anfragen));
                }
                ImGui::EndTable();
            }
            ImGui::PopStyleVar();
        });
}

}

// Stands outside the unnamed namespace and is declared in a header, so the tables above can call
// it before its definition and other source files can use it.
void zeichne_ki_zelle(std::string_view ki) {
    punkt(ki);
    ImGui::SameLine();
    bausteine::text_roh(bausteine::agent_name(ki));
}

void zeichne_ki_zelle_kosten(std::string_view ki) { zeichne_ki_zelle(ki); }

// Returns the latest finished evaluation and starts a new one if its inputs have changed. The
// result is null until a first evaluation exists, and may belong to older inputs afterwards, so
// callers must check it.
std::shared_ptr<const Auswertung> auswertung(const SeitenKontext& k, TokensSeite& z, std::chrono::sys_days heute) {
    const auto& d = k.daten;
    const auto& a = seiten::projekte::abgeleitet(d);
    auto& r = z.rechnung;
    // Has to come before the comparison, so that a result finished since the last call is taken in
    // before the page decides whether a new calculation is needed.
    nimm_auf(r);
    // Everything the result depends on has to be listed here, or a change to it would leave old
    // figures standing. The day is part of it, so the figures are renewed after midnight, and the
    // language, so they are renewed when it is switched.
    TokensSeite::Eingaben jetzt{a.tokens, d.stand[abschnitt_nummer("einstellungen")], a.projekte,
                                Filter{z.zeitraum, z.ki, z.modell, z.projekt}, heute, sprache::aktuell()};
    if (!veraltet(r, jetzt)) return r.werte;
    // Over a year of rows this takes far longer than a frame: computed apart, from what it needs of
    // the store (the rows are shared, read-only; the projects only as far as the rows name them).
    std::vector<Projekt> projekte;
    if (a.token)
        for (const auto& schluessel : a.token->projekte)
            if (const Projekt* p = seiten::projekte::finde_projekt(d, schluessel)) {
                // Only id and name are filled, so werte_aus must not rely on any other field of a
                // project. A new need there has to be copied here as well.
                Projekt kopie;
                kopie.id = p->id;
                kopie.name = p->name;
                projekte.push_back(std::move(kopie));
            }
    // a.token is a plain pointer and keeps nothing alive. This picks the shared pointer that owns
    // the same data, either the store's or the page rules' own, so the rows survive a reload of
    // the store while the calculation runs.
    std::shared_ptr<const seiten::projekte::Tokenableitung> token = a.token == d.token_ableitung.get() ? d.token_ableitung : a.token_eigen;
    // Copied out before the call, because jetzt is moved there and the order in which arguments
    // are evaluated is not fixed.
    Filter f = jetzt.filter;
    // The lambda holds its inputs by value and touches neither k nor z, which may change while it
    // runs. abbruch is passed on so that the evaluation can be stopped early.
    starte<TokensSeite::Eingaben, Auswertung>(
        k.ctx, r, std::move(jetzt),
        [token = std::move(token), einstellungen = d.einstellungen, projekte = std::move(projekte), f = std::move(f),
         heute](const Abbruch& abbruch) {
            // Without token data the evaluation runs over an empty list. Both branches are
            // references, so the rows are not copied.
            return werte_aus(token ? token->zeilen : keine_zeilen(), einstellungen, projekte, f, heute, abbruch);
        });
    return r.werte;
}

// Qualified, because inside this namespace the plain name would find this function first.
bool rechnet(const TokensSeite& z) { return seiten::rechnet(z.rechnung); }

bool bereit(const TokensSeite& z) { return seiten::bereit(z.rechnung); }

// Draws the page from top to bottom and leaves early in three cases before the filter bar: no data
// yet, an error in the data, or no finished evaluation. The load is requested before these checks,
// as the page would otherwise wait for data nobody asked for.
void zeige(SeitenKontext& k, TokensSeite& z) {
    app::sichere_tokens(k);
    const auto& d = k.daten;
    if (!d.tokens) {
        klein_roh(sprache::uebersetze("Token-Logs werden eingelesen … beim allerersten Start dauert das ein paar Sekunden."));
        return;
    }
    if (d.tokens->is_object() && d.tokens->contains("fehler") && (*d.tokens)["fehler"].is_string()) {
        bausteine::fehlerhinweis((*d.tokens)["fehler"].get<std::string>());
        return;
    }
    // Taken once per frame, so both calls of auswertung and the CSV file name use the same day
    // even around midnight. The leading :: is needed because plain tokens would mean
    // seiten::tokens here.
    auto heute_tag = ::tokens::lokaler_tag(std::chrono::system_clock::now());
    std::string heute = ::tokens::tag_text(heute_tag);
    // Held for the frame: a newer result may replace the page's own before it ends.
    const std::shared_ptr<const Auswertung> werte = auswertung(k, z, heute_tag);
    if (!werte) {
        klein_roh(sprache::uebersetze("Lade …"));
        return;
    }
    const Auswertung& a = *werte;
    zeige_filterleiste(k, z, a);
    // A filter changed in the bar starts its figures in this frame; they follow when computed.
    (void)auswertung(k, z, heute_tag);
    zeichnen::abstand(8);
    // Reads the raw answer and not the evaluation, so the sources do not depend on the filters.
    bausteine::karte("Datenquellen", [&] { zeige_quellen(*d.tokens); });
    zeichnen::abstand(8);
    // Comes before the check for hits, so limit warnings stay visible when the current selection
    // is empty.
    for (const auto& w : a.warnungen) {
        std::string t = sprache::uebersetze(fuelle("{}: {} zu {} erreicht ({} von {})",
            {bausteine::agent_name(w.ki), sprache::uebersetze(w.art), format::dezimal(w.anteil * 100, 0) + " %",
             format::ganzzahl(w.verbraucht), format::ganzzahl(w.limit)}));
        // From a share of 1.0 the limit is used up and shown as an error; 0.85 reads "85 %" as a
        // warning.
        if (w.anteil >= 1.0) bausteine::fehlerhinweis(t);
        else bausteine::warnhinweis(t);
        zeichnen::abstand(4);
    }
    // The filter bar is already drawn at this point, so the user can still change a selection that
    // matches nothing.
    if (a.treffer == 0) {
        bausteine::leerhinweis("Keine Token-Daten für diese Auswahl.");
        return;
    }
    zeige_summen(a);
    zeichnen::abstand(10);
    bausteine::karte("Verlauf pro Tag", [&] { zeichne_verlauf(a); });
    zeichnen::abstand(10);
    zeige_diagramme(k, a);
    zeichnen::abstand(10);
    bausteine::karte("Uhrzeit-Heatmap (Tokens nach Wochentag und Stunde)", [&] { zeige_heatmap(a); });
    zeichnen::abstand(10);
    bausteine::karte("Team-Modelle (auch ohne Verbrauch)", [&] { zeige_team_modelle(a); });
    zeichnen::abstand(10);
    zeige_kosten_und_limits(k, a);
    zeichnen::abstand(10);
    zeige_tabelle(k, a, heute);
}

}
