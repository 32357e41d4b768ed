/*
 * Draws the clipboard page with its two tabs, the copy history and the Ablage, and the editor
 * window above them. Pure functions filter and sort the entries, and the drawing code keeps their
 * result in the page state until the data's version, the filter or the search changes. Those
 * results hold pointers into the data, so they are checked against the version before each use.
 * Each rebuild also raises a counter that serves as the version of the row height tables. Changes
 * go out as actions to the server, and the editor closes once its action is confirmed.
 */
#include "seiten/zwischenablage.h"

#include <algorithm>
#include <utility>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "auftrag.h"
#include "bausteine.h"
#include "datenbestand.h"
#include "format.h"
#include "kontext.h"
#include "plattform/zwischenablage.h"
#include "seiten/gemeinsam.h"
#include "seiten/zeichnen.h"
#include "seiten/zeilen.h"
#include "seiten/einstellungen_regeln.h"
#include "sprache.h"
#include "text.h"

namespace seiten::zwischenablage {

// ---------------------------------------------------------------- rules

bool passt_ablage(const AblageEintrag& e, const std::optional<std::string>& ordner_filter, std::string_view suche_klein) {
    // Without a filter each entry passes; with one, an entry that has no folder fails, even when
    // the filter is an empty string.
    if (ordner_filter && (!e.ordner || *e.ordner != *ordner_filter)) return false;
    if (suche_klein.empty()) return true;
    // Title, content and tags are searched as one text joined by spaces, so a search can run
    // across the seams: "bar foo" finds the title "Bar" followed by the content "Foo".
    // `suche_klein` must already be in lower case, since only the entry's side is lowered here.
    std::string tags;
    for (size_t i = 0; i < e.tags.size(); ++i) tags += (i ? " " : "") + e.tags[i];
    return text::klein(e.titel + " " + e.inhalt + " " + tags).find(suche_klein) != std::string::npos;
}

bool passt_verlauf(const ZwischenEintrag& e, std::string_view filter, std::string_view suche_klein) {
    // "gepinnt" asks for the flag, an empty filter takes everything, and other values must equal
    // the entry's kind. A pinned link therefore shows under both "link" and "gepinnt".
    if (filter == "gepinnt" ? !e.gepinnt : (!filter.empty() && e.art != filter)) return false;
    if (suche_klein.empty()) return true;
    return text::klein(e.inhalt + " " + e.app.value_or("")).find(suche_klein) != std::string::npos;
}

// The result points into `eintraege`, so it is good only as long as that vector is neither changed
// nor destroyed. Newest change first; entries with equal times keep their order from the input.
std::vector<const AblageEintrag*> ablage_ordnung(const std::vector<AblageEintrag>& eintraege,
                                                 const std::optional<std::string>& ordner_filter, std::string_view suche) {
    std::string s = text::klein(suche);
    std::vector<const AblageEintrag*> aus;
    for (const auto& e : eintraege)
        if (passt_ablage(e, ordner_filter, s)) aus.push_back(&e);
    std::stable_sort(aus.begin(), aus.end(), [](auto* a, auto* b) { return a->aktualisiert > b->aktualisiert; });
    return aus;
}

std::vector<const ZwischenEintrag*> verlauf_ordnung(const std::vector<ZwischenEintrag>& eintraege, std::string_view filter,
                                                    std::string_view suche) {
    std::string s = text::klein(suche);
    std::vector<const ZwischenEintrag*> aus;
    for (const auto& e : eintraege)
        if (passt_verlauf(e, filter, s)) aus.push_back(&e);
    // Pinned entries come before all others, and within each of the two groups the last used one
    // comes first.
    std::stable_sort(aus.begin(), aus.end(), [](auto* a, auto* b) {
        if (a->gepinnt != b->gepinnt) return a->gepinnt;
        return a->zuletzt > b->zuletzt;
    });
    return aus;
}

VerlaufAbleitung leite_verlauf_ab(const std::vector<ZwischenEintrag>& eintraege, uint64_t stand, std::string_view filter,
                                  std::string_view suche) {
    VerlaufAbleitung a{stand, std::string(filter), std::string(suche), verlauf_ordnung(eintraege, filter, suche)};
    // Cut after sorting, so of 340 matches the 40 at the end go, and pinned entries, being in
    // front, are the last to be lost. The search has already run over the full history, so an old
    // entry can still be found by a narrower search.
    if (a.liste.size() > 300) a.liste.resize(300);
    return a;
}

namespace {
// The counts run parallel to `ablage.ordner`: place i belongs to folder i. Entries without a
// folder, or with one that is not in the list, are counted nowhere.
std::vector<size_t> je_ordner(const Ablage& ablage) {
    std::vector<size_t> n;
    n.reserve(ablage.ordner.size());
    for (const auto& o : ablage.ordner)
        n.push_back(size_t(std::count_if(ablage.eintraege.begin(), ablage.eintraege.end(), [&](const auto& e) { return e.ordner == o; })));
    return n;
}
}

std::shared_ptr<const AblageVorab> leite_ablage_vorab(const Ablage& ablage) {
    auto v = std::make_shared<AblageVorab>();
    const auto& e = ablage.eintraege;
    v->plaetze.reserve(e.size());
    // The order is kept as positions instead of pointers, and leite_ablage_ab turns them back into
    // pointers into the vector it is given.
    for (const AblageEintrag* p : ablage_ordnung(e, std::nullopt, "")) v->plaetze.push_back(static_cast<uint32_t>(p - e.data()));
    v->je_ordner = je_ordner(ablage);
    // Address and length record which vector the positions were made for; used with another one
    // they would name the wrong entries.
    v->daten = e.data();
    v->anzahl = e.size();
    return v;
}

AblageAbleitung leite_ablage_ab(const Ablage& ablage, const AblageVorab* vorab, uint64_t stand,
                                const std::optional<std::string>& ordner_filter, std::string_view suche) {
    const auto& e = ablage.eintraege;
    // The prepared order covers just the plain view, without folder or search; everything else is
    // filtered and sorted afresh by the other overload. gehoert_zu has to turn down a null
    // `vorab`, because it is read right below.
    if (!gehoert_zu(vorab, e) || ordner_filter || !suche.empty())
        return leite_ablage_ab(ablage, stand, ordner_filter, suche);
    AblageAbleitung a{stand, ordner_filter, std::string(suche), {}, vorab->je_ordner};
    a.liste.reserve(vorab->plaetze.size());
    for (uint32_t i : vorab->plaetze) a.liste.push_back(&e[i]);
    return a;
}

AblageAbleitung leite_ablage_ab(const Ablage& ablage, uint64_t stand, const std::optional<std::string>& ordner_filter,
                                std::string_view suche) {
    // The folder counts are taken over all entries, not over the filtered ones, so they stay put
    // while the user searches.
    return {stand, ordner_filter, std::string(suche), ablage_ordnung(ablage.eintraege, ordner_filter, suche), je_ordner(ablage)};
}

// Counts line breaks plus one: an empty text has one line, and "a\n" has two.
size_t zeilen(std::string_view inhalt) { return size_t(std::count(inhalt.begin(), inhalt.end(), '\n')) + 1; }

std::string gekuerzt(std::string_view inhalt, bool aufgeklappt) {
    if (aufgeklappt || zeilen(inhalt) <= 7) return std::string(inhalt);
    size_t stelle = 0;
    // More than seven lines means at least seven line breaks, so find cannot miss here. With eight
    // lines of one character each, the seventh break is at 13, `stelle` ends at 14, and the first
    // 13 characters are kept, without the break.
    for (int i = 0; i < 7; ++i) stelle = inhalt.find('\n', stelle) + 1;
    return std::string(inhalt.substr(0, stelle - 1));
}

nlohmann::json ablage_daten(const AblageFormular& f) {
    // An empty folder or language is sent as null, so the server can tell "none" from a name.
    auto oder_null = [](const std::string& s) { return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s); };
    nlohmann::json d{{"titel", f.titel}, {"inhalt", f.inhalt}, {"art", f.art},
                     {"ordner", oder_null(f.ordner)}, {"tags", f.tags}, {"sprache", oder_null(f.sprache)}};
    // The id is present only for an entry that already exists; zeige_ablage_editor picks the
    // action by the same test.
    if (!f.id.empty()) d["id"] = f.id;
    return d;
}

AblageFormular aus_verlauf(const ZwischenEintrag& e, const std::optional<std::string>& ordner_filter) {
    AblageFormular f;
    // Of the history's kinds only "link" is carried over; everything else becomes a snippet.
    f.art = e.art == "link" ? "link" : "snippet";
    f.ordner = ordner_filter.value_or("");
    f.inhalt = e.inhalt;
    // Remembered so that speichere_neu can remove the history entry after saving. The form's own
    // id stays empty, which marks it as new.
    f.aus_verlauf = e.id;
    return f;
}

namespace {
// The pointer leads into `einstellungen` and lives no longer than it. Null when the settings or
// their "zwischenablage" part is missing or not an object.
const nlohmann::json* waechter(const nlohmann::json& einstellungen) {
    if (!einstellungen.is_object()) return nullptr;
    auto it = einstellungen.find("zwischenablage");
    return it != einstellungen.end() && it->is_object() ? &*it : nullptr;
}
}

bool waechter_aktiv(const nlohmann::json& einstellungen) {
    const auto* w = waechter(einstellungen);
    if (!w) return true;
    auto it = w->find("aktiv");
    // Only a real boolean false counts as paused; a missing value or one of another type, such as
    // the string "false", counts as active.
    return it == w->end() || !it->is_boolean() || it->get<bool>();
}

double waechter_max(const nlohmann::json& einstellungen) {
    const auto* w = waechter(einstellungen);
    if (!w) return 1000;
    auto it = w->find("max");
    // A missing or non-numeric value gives the same 1000 as missing settings.
    return it != w->end() && it->is_number() ? it->get<double>() : 1000;
}

// Repeated endings go as well: "a.exe.exe" becomes "a". The comparison is case-sensitive, so
// "A.EXE" stays as it is.
std::string ohne_exe(std::string_view app) {
    while (app.ends_with(".exe")) app.remove_suffix(4);
    return std::string(app);
}

// ---------------------------------------------------------------- drawing

namespace {

using zeichnen::abstand;

void zeige_eintrag_info(const ZwischenEintrag& e) {
    if (e.gepinnt) {
        bausteine::marke("gepinnt", stil::farben().signal);
        ImGui::SameLine();
    }
    stil::zeige(stil::klein(format::vor_wann(e.zuletzt)));
    bausteine::tooltip_roh(format::zeitpunkt(e.zuletzt));
    if (e.app) {
        ImGui::SameLine();
        // The name is filled in before translating, so the translation gets the finished sentence
        // and not the pattern.
        stil::zeige(stil::klein(sprache::uebersetze(fuelle("aus {}", {ohne_exe(*e.app)}))));
    }
    // A single copy is the normal case and gets no count.
    if (e.anzahl >= 2) {
        ImGui::SameLine();
        stil::zeige(stil::klein(sprache::uebersetze(fuelle("{}× kopiert", {std::to_string(e.anzahl)}))));
    }
}

void zeige_eintrag_aktionen(SeitenKontext& k, ZwischenablageZustand& z, const ZwischenEintrag& e) {
    // The rows' buttons carry the same labels, and the entry's id is what keeps them apart for
    // ImGui.
    ImGui::PushID(e.id.c_str());
    // 420 are kept free for the buttons, and the text gets at least 200: of 1000 it takes 580 and
    // the buttons start at 596, of 500 it takes 200.
    float breite = std::max(ImGui::GetContentRegionAvail().x - 420, 200.0f);
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + breite);
    if (e.art == "bild") {
        stil::zeige(stil::gedaempft(sprache::uebersetze("[Bild] – in der Web-Version sichtbar")));
    } else {
        ImGui::PushFont(stil::schrift(stil::Familie::Proportional, 12.5f));
        // At most the first 600 bytes are laid out, which bounds the row's cost for huge copies;
        // the copy button still takes the whole content.
        bausteine::text_roh(e.inhalt.substr(0, std::min(e.inhalt.size(), size_t(600))));
        ImGui::PopFont();
    }
    ImGui::PopTextWrapPos();
    zeige_eintrag_info(e);
    ImGui::EndGroup();
    ImGui::SameLine(breite + 16);
    if (e.art != "bild") {
        if (bausteine::knopf_klein("Kopieren")) ::zwischenablage::setze(e.inhalt);
        ImGui::SameLine();
    }
    if (bausteine::knopf_klein(e.gepinnt ? "Lösen" : "Anpinnen"))
        app::sende_aktion(k, "zwischenablage.update", {{"id", e.id}, {"gepinnt", !e.gepinnt}});
    if (e.art != "bild") {
        ImGui::SameLine();
        if (bausteine::knopf_klein("In die Ablage")) {
            // A folder chosen in the Ablage tab is preset in the form. The assignment replaces an
            // editor that is already open, together with what was typed in it.
            z.editor = aus_verlauf(e, z.ordner_filter && !z.ordner_filter->empty() ? z.ordner_filter : std::nullopt);
            z.reiter = 1;
        }
    }
    ImGui::SameLine();
    // All rows share one confirmation state, told apart by the entry's id, so asking about one
    // entry takes the place of the question about another.
    if (bausteine::bestaetigen_knopf(z.loeschen_bestaetigen, e.id, "Löschen", "Wirklich löschen"))
        app::sende_aktion(k, "zwischenablage.loeschen", {{"id", e.id}});
    ImGui::PopID();
}

void zeige_verlauf(SeitenKontext& k, ZwischenablageZustand& z) {
    const Datenbestand& d = k.daten;
    if (auto it = d.fehler.find("zwischenablage"); it != d.fehler.end()) bausteine::fehlerhinweis(it->second);
    bool aktiv = waechter_aktiv(d.einstellungen);
    if (!aktiv) {
        bausteine::warnhinweis("Der Zwischenablage-Wächter ist pausiert. Neue Kopien werden nicht gespeichert.");
        abstand(6);
    }
    zeichnen::Fluss fluss;
    fluss.element("suche", [&] {
        ImGui::SetNextItemWidth(280);
        ImGui::InputTextWithHint("##verlauf_suche", sprache::uebersetze("Zwischenablage durchsuchen …").c_str(), &z.verlauf_suche);
    });
    // The first value is what the filter stores and passt_verlauf compares; the second is the
    // label and also the key of the measured width.
    for (auto [schluessel, name] : {std::pair<const char*, const char*>{"", "Alle"}, {"text", "Text"}, {"link", "Links"},
                                    {"bild", "Bilder"}, {"gepinnt", "Gepinnt"}}) {
        fluss.element(name, [&, schluessel = schluessel, name = name] {
            if (bausteine::umschalter(z.verlauf_filter == schluessel, sprache::uebersetze(name))) z.verlauf_filter = schluessel;
        });
    }
    fluss.element("anzahl", [&] {
        stil::zeige(stil::klein(sprache::uebersetze(fuelle("{} Einträge (max. {}, gepinnte bleiben)",
                                                           {format::ganzzahl(double(d.zwischenablage.size())),
                                                            format::ganzzahl(waechter_max(d.einstellungen))}))));
    });
    fluss.element("pause", [&] {
        if (bausteine::knopf_klein(aktiv ? "Pausieren" : "Fortsetzen"))
            app::sende_aktion(k, "einstellungen.update", {{"patch", seiten::einstellungen::pausen_patch(d.einstellungen, !waechter_aktiv(d.einstellungen))}});
    });
    fluss.element("leeren", [&] {
        if (bausteine::bestaetigen_knopf(z.leeren_bestaetigen, "alle", "Leeren", "Alle außer gepinnten löschen"))
            app::sende_aktion(k, "zwischenablage.loeschen", {{"alle", true}});
    });
    abstand(6);
    uint64_t stand = d.stand[abschnitt_nummer("zwischenablage")];
    // Rebuilt only when one of the four tests fails. The version matters most: after a reload the
    // old list would point into replaced data. The search field and filter buttons are drawn
    // above, so their change shows in the same frame.
    if (!z.verlauf || z.verlauf->stand != stand || z.verlauf->filter != z.verlauf_filter || z.verlauf->suche != z.verlauf_suche) {
        z.verlauf = leite_verlauf_ab(d.zwischenablage, stand, z.verlauf_filter, z.verlauf_suche);
        ++z.ableitungen;
    }
    // Both tabs count up the same number. A rebuild in one gives the other list a new version too,
    // which costs it one pass over its height table; measured heights are found again by entry id.
    uint64_t version = z.ableitungen;
    const auto& liste = z.verlauf->liste;
    bausteine::karte("Verlauf", [&] {
        abstand(6);
        if (liste.empty())
            bausteine::leerhinweis(d.zwischenablage.empty() ? "Noch nichts kopiert. Der Wächter läuft mit der PC-Brücke und "
                                                               "speichert alles, was du kopierst (außer Passwörtern)."
                                                             : "Nichts gefunden.");
        // The estimate counts only until a row is first drawn: 3 lines give 44 + 51 = 95, and from
        // 12 lines on it stays at 248.
        seiten::zeilen::zeige(z.verlauf_hoehen, version, {liste.size(), [&](size_t i) { return seiten::zeilen::schluessel({liste[i]->id}); },
            [&](size_t i) { return 44.0f + 17.0f * float(std::min<size_t>(zeilen(liste[i]->inhalt), 12)); },
            [&](size_t i) {
                bausteine::trennlinie();
                abstand(4);
                zeige_eintrag_aktionen(k, z, *liste[i]);
                abstand(4);
            }});
    });
}

void zeige_ordner(SeitenKontext& k, ZwischenablageZustand& z) {
    const Ablage& a = k.daten.ablage;
    // Needs the result zeige_ablage has just put into `z.ablage`; calling this first would read an
    // empty optional.
    const auto& je_ordner = z.ablage->je_ordner;
    bausteine::karte("Ordner", [&] {
        abstand(6);
        if (bausteine::umschalter(!z.ordner_filter, sprache::uebersetze(fuelle("Alles ({})", {std::to_string(a.eintraege.size())}))))
            z.ordner_filter.reset();
        for (size_t i = 0; i < a.ordner.size(); ++i) {
            const auto& o = a.ordner[i];
            // Falls back to 0 should there be fewer counts than folders.
            size_t n = i < je_ordner.size() ? je_ordner[i] : 0;
            ImGui::PushID(o.c_str());
            // Takes effect in the next frame, since the list for this one has already been
            // derived. The reference to the counts therefore stays good to the end of the loop.
            if (bausteine::umschalter(z.ordner_filter == o, fuelle("{} ({})", {o, std::to_string(n)}))) z.ordner_filter = o;
            ImGui::PopID();
        }
        abstand(6);
        ImGui::SetNextItemWidth(-1);
        ImGui::InputTextWithHint("##abl_neuer_ordner", sprache::uebersetze("Neuer Ordner").c_str(), &z.neuer_ordner);
        if (bausteine::knopf_klein("Anlegen")) {
            std::string name(text::getrimmt(z.neuer_ordner));
            // A name of nothing but blanks sends nothing and leaves the field as it is.
            if (!name.empty()) {
                app::sende_aktion(k, "ablage.ordner", {{"neu", name}});
                // Pressing the button may leave the field's edit copy behind, so clearing the
                // string alone might not be enough.
                zeichnen::leere_feld(z.neuer_ordner, "##abl_neuer_ordner");
            }
        }
        if (z.ordner_filter) {
            std::string name = *z.ordner_filter;
            // The "ordner:" in front keeps a folder name from matching an entry id, as both use
            // the same confirmation state.
            if (bausteine::bestaetigen_knopf(z.loeschen_bestaetigen, "ordner:" + name, "Ordner löschen",
                                             "Ordner löschen (Einträge bleiben)")) {
                app::sende_aktion(k, "ablage.ordner", {{"loeschen", name}});
                // Back to all entries, because a filter on the deleted folder would leave an empty
                // list.
                z.ordner_filter.reset();
            }
        }
    });
}

AblageFormular bearbeiten(const AblageEintrag& e) {
    // Filled by position, so a change in the order of the form's fields must be followed here. The
    // form holds copies: a reload while the editor is open does not touch what the user is typing.
    AblageFormular f{e.id, e.titel, e.art, e.ordner.value_or(""), "", e.sprache.value_or(""), e.inhalt, "", {}};
    // Joined with commas, the way the tags field expects them: "a" and "b" become "a, b".
    for (size_t i = 0; i < e.tags.size(); ++i) f.tags += (i ? ", " : "") + e.tags[i];
    return f;
}

void zeige_ablage_eintrag(SeitenKontext& k, ZwischenablageZustand& z, const AblageEintrag& e) {
    ImGui::PushID(e.id.c_str());
    bausteine::karte_ohne_titel([&] {
        bausteine::Zeichnung kopf = [&] {
            if (bausteine::knopf_klein("Kopieren")) ::zwischenablage::setze(e.inhalt);
            ImGui::SameLine();
            if (bausteine::knopf_klein("Bearbeiten")) z.editor = bearbeiten(e);
            ImGui::SameLine();
            if (bausteine::bestaetigen_knopf(z.loeschen_bestaetigen, e.id, "Löschen", "Wirklich löschen"))
                app::sende_aktion(k, "ablage.loeschen", {{"id", e.id}});
        };
        bausteine::karte_kopf(e.titel, &kopf);
        abstand(6);
        // A kind that is not in ABLAGE_ARTEN is shown by its raw key.
        std::string_view art = e.art;
        for (const auto& o : ABLAGE_ARTEN)
            if (o.schluessel == e.art) art = o.name;
        bausteine::marke(sprache::uebersetze(art), stil::farben().text_leise);
        if (e.ordner) {
            ImGui::SameLine();
            stil::zeige(stil::klein(*e.ordner));
        }
        for (const auto& t : e.tags) {
            ImGui::SameLine();
            stil::zeige(stil::Stiltext{fuelle("#{}", {t}), std::nullopt, 12, stil::farben().text_leise});
        }
        // Kept by entry id, so an opened card stays open across reloads and new sort orders.
        bool auf = z.aufgeklappt.contains(e.id);
        std::string inhalt = gekuerzt(e.inhalt, auf);
        // A link opens only when the content itself begins with one of these two schemes; others
        // are shown as plain text. Trimming then takes off a trailing line break before the
        // address is used.
        if (e.art == "link" && (e.inhalt.starts_with("http://") || e.inhalt.starts_with("https://"))) {
            std::string adresse(text::getrimmt(e.inhalt));
            if (bausteine::link(adresse)) bausteine::oeffne_link(adresse);
        } else {
            ImGui::PushFont(stil::schrift(stil::Familie::Proportional, 12.5f));
            ImGui::PushTextWrapPos(0);
            bausteine::text_roh(inhalt);
            ImGui::PopTextWrapPos();
            ImGui::PopFont();
        }
        // The 7 must agree with gekuerzt, or the button would appear with nothing hidden or be
        // missing when something is. The row height estimate in zeige_ablage caps at the same
        // number. A card that grows or shrinks here is measured again when it is next drawn.
        if (zeilen(e.inhalt) > 7 && bausteine::knopf_klein(auf ? "Weniger" : "Alles zeigen")) {
            if (auf) z.aufgeklappt.erase(e.id);
            else z.aufgeklappt.insert(e.id);
        }
    });
    ImGui::PopID();
    abstand(8);
}

void zeige_ablage(SeitenKontext& k, ZwischenablageZustand& z) {
    const Datenbestand& d = k.daten;
    if (auto it = d.fehler.find("ablage"); it != d.fehler.end()) bausteine::fehlerhinweis(it->second);
    uint64_t stand = d.stand[abschnitt_nummer("ablage")];
    // This runs before the search field and the folders are drawn, so a change made there shows in
    // the next frame, and `liste` stays good for the whole of this one.
    if (!z.ablage || z.ablage->stand != stand || z.ablage->ordner_filter != z.ordner_filter || z.ablage->suche != z.ablage_suche) {
        z.ablage = leite_ablage_ab(d.ablage, d.ablage_vorab.get(), stand, z.ordner_filter, z.ablage_suche);
        ++z.ableitungen;
    }
    uint64_t version = z.ableitungen;
    const auto& liste = z.ablage->liste;
    zeichnen::zweispaltig(200, 12, [&] { zeige_ordner(k, z); }, [&] {
        ImGui::SetNextItemWidth(300);
        ImGui::InputTextWithHint("##ablage_suche", sprache::uebersetze("Ablage durchsuchen …").c_str(), &z.ablage_suche);
        ImGui::SameLine();
        if (bausteine::hauptknopf("+ Neu")) {
            AblageFormular f;
            f.art = "snippet";
            // A new entry starts in the folder being looked at, or in none when all are shown.
            f.ordner = z.ordner_filter.value_or("");
            z.editor = f;
        }
        abstand(6);
        if (liste.empty())
            bausteine::leerhinweis(d.ablage.eintraege.empty()
                                       ? "Die Ablage ist leer. Lege Snippets, Links, Prompts und Befehle an, die du oft brauchst."
                                       : "Nichts gefunden.");
        // The estimate runs from 113 for one line to 215 for seven or more, which is also the most
        // a closed card shows.
        seiten::zeilen::zeige(z.ablage_hoehen, version, {liste.size(), [&](size_t i) { return seiten::zeilen::schluessel({liste[i]->id}); },
            [&](size_t i) { return 96.0f + 17.0f * float(std::min<size_t>(zeilen(liste[i]->inhalt), 7)); },
            [&](size_t i) { zeige_ablage_eintrag(k, z, *liste[i]); }});
    });
}

// A new entry taken from the history: the history entry goes only once the Ablage holds it.
void speichere_neu(SeitenKontext& k, nlohmann::json daten, std::string aus_verlauf, Sendung sendung) {
    // Marked as under way before the job starts, so a very quick answer cannot be overwritten by
    // the start mark.
    sendung.beginne();
    // The job owns copies of all it needs, because the editor and its form may be gone before it
    // ends. The copied `sendung` still reports to the form, as its state sits behind a pointer.
    app::starte_auftrag(k, [daten = std::move(daten), aus_verlauf = std::move(aus_verlauf), sendung](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = app::sende_aktion_faden(g.api, g.datenbestand, "ablage.neu", daten);
        // On failure the history entry is left alone and the editor keeps the input for another
        // try.
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            sendung.stand->store(SendeStand::Fehlgeschlagen);
            return *f;
        }
        // Stored: the editor may close even should the history entry not go.
        sendung.stand->store(SendeStand::Bestaetigt);
        app::melde(g.toasts, sprache::uebersetze("In der Ablage gespeichert"));
        // An entry that was typed in has no history entry to remove.
        if (aus_verlauf.empty()) return std::nullopt;
        auto weg = app::sende_aktion_faden(g.api, g.datenbestand, "zwischenablage.loeschen", {{"id", aus_verlauf}});
        // A failed removal is reported as an error, but the state stays confirmed: the new entry
        // is stored, and saving again would create it twice.
        if (auto* f = std::get_if<ApiFehler>(&weg)) return *f;
        return std::nullopt;
    });
}

void zeige_ablage_editor(SeitenKontext& k, ZwischenablageZustand& z) {
    AblageFormular& f = *z.editor;
    // True once the sent action is through. `f` refers into `z.editor`, so nothing may touch it
    // after the reset, hence the return.
    if (f.sendung.abschliessen()) {
        z.editor.reset();
        return;
    }
    bool offen = true, speichern = false, abbrechen = false;
    // Only the part from ### on counts as the window's id, so it stays the same window whatever
    // title or language is shown.
    std::string titel = sprache::uebersetze(f.id.empty() ? "Neu in der Ablage" : "Ablage-Eintrag bearbeiten") + "###ablage_editor";
    const ImGuiViewport* v = ImGui::GetMainViewport();
    // Set in each frame, so the window stays centred while its height follows the content.
    ImGui::SetNextWindowPos(ImVec2(v->WorkPos.x + v->WorkSize.x / 2, v->WorkPos.y + v->WorkSize.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(560, 0), ImGuiCond_Appearing);
    if (ImGui::Begin(titel.c_str(), schliessknopf(f.sendung, offen), ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove)) {
        // Each entry gets ids of its own. Otherwise ImGui could carry the edit state of a field
        // over when another entry replaces the one in the open editor.
        ImGui::PushID(f.id.empty() ? ("neu" + f.aus_verlauf).c_str() : f.id.c_str());
        float w = ImGui::GetContentRegionAvail().x;
        formularfelder(f.sendung, [&] {
            bausteine::feldname("Titel (leer = erste Zeile)");
            ImGui::SetNextItemWidth(w);
            // The exchange stands first so that the flag is used up for existing entries as well;
            // only a new one takes the keyboard, and only once, or the focus would jump back in
            // each frame.
            if (std::exchange(f.fokus, false) && f.id.empty()) zeichnen::nimm_tastatur();
            ImGui::InputText("##abl_titel", &f.titel);
            // "ohne Ordner" is ours and translated; folder names are the user's and shown as they are.
            std::string ohne = sprache::uebersetze("ohne Ordner");
            // The empty key stands for no folder; ablage_daten turns it into null.
            std::vector<stil::Option> ordner{{"", ohne}};
            for (const auto& o : k.daten.ablage.ordner) ordner.push_back({o, o});
            // Both columns come out equal: a width of 540 gives 264, a gap of 12 and 264.
            zeichnen::zweispaltig(w / 2 - 6, 12, [&] {
                bausteine::feldname("Art");
                ImGui::SetNextItemWidth(w / 2 - 6);
                bausteine::auswahl_uebersetzt("abl_art", f.art, ABLAGE_ARTEN);
            }, [&] {
                bausteine::feldname("Ordner");
                ImGui::SetNextItemWidth(w / 2 - 6);
                bausteine::auswahl("abl_ordner", f.ordner, ordner);
        });
        bausteine::feldname("Tags (mit Komma)");
        ImGui::SetNextItemWidth(w);
        ImGui::InputText("##abl_tags", &f.tags);
        bausteine::feldname("Sprache (für Hervorhebung)");
        ImGui::SetNextItemWidth(w);
        ImGui::InputTextWithHint("##abl_sprache", sprache::uebersetze("z. B. bash, powershell, js").c_str(), &f.sprache);
        bausteine::feldname("Inhalt");
        ImGui::PushFont(stil::schrift(stil::Familie::Mono, stil::GROESSE_MONO));
        // The height is twelve lines of the font pushed above, so the push has to come before the
        // measuring.
        ImGui::InputTextMultiline("##abl_inhalt", &f.inhalt, ImVec2(w, ImGui::GetTextLineHeight() * 12 + 8));
        ImGui::PopFont();
        });
        abstand(6);
        formular_knoepfe(f.sendung, speichern, abbrechen);
        ImGui::PopID();
    }
    // End must follow Begin even when Begin returned false, so it stands outside the block.
    ImGui::End();
    // The buttons are acted on only here, after the window is finished: a reset further up would
    // destroy the form its fields still use, and a return would skip End.
    if (speichern) {
        // Content of blanks alone is refused and the editor stays open. The trimming serves the
        // test only; the content is sent as typed.
        if (text::getrimmt(f.inhalt).empty()) {
            app::melde_fehler(k.toasts, sprache::uebersetze("Inhalt fehlt"));
            return;
        }
        // The editor stays open in both cases until abschliessen reports success in a later frame.
        if (!f.id.empty()) sende_mit_stand(k, "ablage.update", ablage_daten(f), f.sendung);
        else speichere_neu(k, ablage_daten(f), f.aus_verlauf, f.sendung);
    } else if (abbrechen || !offen) {
        z.editor.reset();
    }
}

}

void zeige(SeitenKontext& k, ZwischenablageZustand& z) {
    if (bausteine::umschalter(z.reiter == 0, sprache::uebersetze("Zwischenablage"))) z.reiter = 0;
    ImGui::SameLine();
    if (bausteine::umschalter(z.reiter == 1, sprache::uebersetze("Ablage"))) z.reiter = 1;
    abstand(8);
    if (z.reiter == 0) zeige_verlauf(k, z);
    else zeige_ablage(k, z);
    // Drawn last and outside the tabs: the editor stays open when the tab changes, and one opened
    // by a button above appears in the same frame.
    if (z.editor) zeige_ablage_editor(k, z);
}

}
