/*
 * Draws the page of deadlines and the window that edits one of them, and turns clicks into actions
 * for the server. In each frame `zeige` fetches the grouped list, draws the card from it, then
 * opens or keeps a form and draws the form window last. Buttons inside the card don't touch the
 * open form; they leave a request in a local variable that `zeige` weighs after the card is done.
 * What must outlive a frame sits in FristenZustand: the form, the texts it began with, the pending
 * delete confirmation and the cached list. The form holds plain texts, which `speicher_daten`
 * checks and converts when saving.
 */
#include "seiten/fristen.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <utility>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "auftrag.h"
#include "bausteine.h"
#include "bewerbungen_modell.h"
#include "datenbestand.h"
#include "format.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "text.h"

using bewerbungen_modell::lies_text;
using nlohmann::json;
using namespace fristen_modell;

namespace seiten::fristen {

FristFormular formular_aus(const json& f) {
    FristFormular form;
    form.id = lies_text(f, "id");
    form.name = lies_text(f, "name");
    form.datum = lies_text(f, "datum");
    form.art = lies_text(f, "art");
    form.notiz = lies_text(f, "notiz");
    // The month count becomes the key of the rhythm choice: 12 turns into "12", the key of
    // "Jährlich".
    form.monate = std::to_string(rhythmus(f));
    if (f.is_object()) {
        if (auto b = f.find("betrag"); b != f.end() && b->is_number()) {
            char puffer[64];
            // Without a format or precision, to_chars writes the shortest text that reads back as
            // the same double, so 13.99 gives "13.99" and not a long tail of digits. The comma put
            // in afterwards is turned back into a dot by `speicher_daten`.
            auto [ende, ec] = std::to_chars(puffer, puffer + sizeof puffer, b->get<double>());
            form.betrag.assign(puffer, ende);
            std::replace(form.betrag.begin(), form.betrag.end(), '.', ',');
        }
        // An integer's dump is just its digits. A missing or other value leaves the field empty,
        // and the form then shows the standard lead time as a hint.
        if (auto e = f.find("erinnerung"); e != f.end() && e->is_number_integer()) form.erinnerung = e->dump();
    }
    return form;
}

// Lists what counts as an edit. The id, the running save and the focus flag are left out, as they
// change without typing. A new input field has to be added here and to the size of FristTexte, or
// edits to it would go unnoticed by `ungespeichert`.
FristTexte texte(const FristFormular& f) { return {f.name, f.datum, f.art, f.monate, f.betrag, f.erinnerung, f.notiz}; }

bool ungespeichert(const FristenZustand& z) {
    // Compares the raw texts, so typing something and taking it back counts as unchanged, while an
    // added space counts as an edit although saving would trim it.
    return z.formular && (z.formular->sendung.laeuft() || texte(*z.formular) != z.formular_anfang);
}

// Checks name, date, amount and reminder in that order and stops at the first failure. Amount and
// reminder go out as the trimmed texts, not as numbers; the parsing here only decides whether they
// are acceptable. Both may be empty.
std::variant<json, std::string> speicher_daten(const FristFormular& f) {
    std::string b(text::getrimmt(f.betrag));
    // from_chars knows only the dot as decimal sign. "13,99" becomes "13.99"; "1.234,50" becomes
    // "1.234.50", where parsing stops at the second dot and the amount is refused.
    std::replace(b.begin(), b.end(), ',', '.');
    std::string name(text::getrimmt(f.name)), datum(text::getrimmt(f.datum)), erinnerung(text::getrimmt(f.erinnerung));
    if (name.empty()) return std::string("Der Name fehlt");
    if (!bewerbungen_modell::ist_datum(datum)) return std::string("Das Datum bitte als JJJJ-MM-TT eingeben");
    if (!b.empty()) {
        // "inf" and "nan" read as numbers but are no amounts, nor is anything below 0.
        double x = 0;
        auto [ende, ec] = std::from_chars(b.data(), b.data() + b.size(), x);
        // from_chars is content with a readable beginning, so the end must be compared too: "13,99
        // €" would otherwise pass as 13.99.
        if (ec != std::errc() || ende != b.data() + b.size() || !std::isfinite(x) || x < 0)
            return std::string("Der Betrag muss eine Zahl sein, z. B. 13,99");
    }
    if (!erinnerung.empty()) {
        std::string_view t = erinnerung;
        // from_chars takes no leading plus for integers, so one is dropped before parsing: "+7"
        // reads as 7. The text sent later keeps its sign.
        if (t.front() == '+') t.remove_prefix(1);
        int64_t n = 0;
        auto [ende, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        // A lone "+" leaves `t` empty here, so emptiness is tested before front() is called. "7,5"
        // fails because parsing ends at the comma.
        bool ganz = !t.empty() && t.front() != '+' && ec == std::errc() && ende == t.data() + t.size();
        if (!ganz || n < 0 || n > 365) return std::string("Die Erinnerung muss eine ganze Zahl sein (Tage vorher)");
    }
    int64_t monate = 0;
    // The result isn't checked: if the text is empty or doesn't start with a number, `monate`
    // keeps its 0, which means a one-off deadline.
    std::from_chars(f.monate.data(), f.monate.data() + f.monate.size(), monate);
    json d{{"name", name}, {"datum", datum}, {"art", f.art}, {"monate", monate}, {"betrag", b}, {"erinnerung", erinnerung},
           {"notiz", std::string(text::getrimmt(f.notiz))}};
    // The id goes along only for a stored deadline. `zeige_formularfenster` picks "frist.neu" or
    // "frist.update" by the same test, so the two must stay in step.
    if (!f.id.empty()) d["id"] = f.id;
    return d;
}

std::string formatiere_datum(std::string_view d, std::string_view heute) {
    std::string t = bewerbungen_modell::formatiere_termin(d);
    // Compares the first four characters, the year of an ISO date: "2031-03-14" seen on
    // "2031-01-02" loses the last four bytes of its label. This relies on `formatiere_termin`
    // putting the year at the end.
    if (d.size() >= 4 && heute.size() >= 4 && d.substr(0, 4) == heute.substr(0, 4) && t.size() >= 4) t.resize(t.size() - 4);
    return t;
}

stil::Farbe hol_stand_farbe(std::string_view s) {
    stil::Farben f = stil::farben();
    if (s == "ueberfaellig") return f.fehler;
    if (s == "bald") return f.warnung;
    if (s == "erledigt") return f.gut;
    // "spaeter" and unknown statuses get the quiet colour.
    return f.text_leise;
}

// The groups hold indexes into `zeilen` rather than copies, and filling them in ascending order
// keeps the page order within each group. A row whose status isn't in GRUPPEN lands in no group
// and isn't drawn. `gruppen` has one place per entry of GRUPPEN, so the two must grow together.
FristenListe liste_aus(const std::vector<json>& fristen, std::string_view heute) {
    FristenListe l;
    l.zeilen = fristen_sortiert(fristen, heute);
    for (uint32_t i = 0; i < l.zeilen.size(); ++i)
        for (size_t g = 0; g < std::size(GRUPPEN); ++g)
            if (l.zeilen[i].status == GRUPPEN[g].status) l.gruppen[g].push_back(i);
    l.kosten = fixkosten(fristen);
    return l;
}

std::shared_ptr<const FristenVorab> leite_vorab(const std::vector<json>& fristen, std::string heute) {
    auto v = std::make_shared<FristenVorab>();
    // Has to come before the next line, which moves `heute` away.
    v->liste = liste_aus(fristen, heute);
    v->heute = std::move(heute);
    v->daten = fristen.data();
    v->anzahl = fristen.size();
    return v;
}

// Prefers the loader's list and falls back to the one cached in `z`. If the day changes while the
// page is open, the loader's list no longer matches `heute`; the first frame then builds a list
// for the new day and later frames reuse it. The reference points into the store or into
// `z.vorrat`, so it must not be kept beyond the frame.
const FristenListe& liste(const Datenbestand& d, FristenZustand& z, const std::string& heute) {
    if (const FristenVorab* l = d.fristen_vorab.get(); gehoert_zu(l, d.fristen) && l->heute == heute) return l->liste;
    auto& v = z.vorrat;
    const uint64_t stand = d.stand[abschnitt_nummer("fristen")];
    // The rows reach their records through `frist`, so besides section state and day the address
    // and count of the records must match too.
    if (v.gueltig && v.stand == stand && v.daten == d.fristen.data() && v.anzahl == d.fristen.size() && v.heute == heute) return v.liste;
    v.liste = liste_aus(d.fristen, heute);
    v.stand = stand;
    v.daten = d.fristen.data();
    v.anzahl = d.fristen.size();
    v.heute = heute;
    v.gueltig = true;
    return v.liste;
}

namespace {

using stil::Familie;
using zeichnen::abstand;

// The rhythm choice: the month count as its key.
constexpr stil::Option RHYTHMUS_OPTIONEN[] = {{"0", "Einmalig"}, {"1", "Monatlich"}, {"3", "Vierteljährlich"},
                                              {"6", "Halbjährlich"}, {"12", "Jährlich"}, {"24", "Alle 2 Jahre"}};

std::string euro(double x) { return format::dezimal(x, 2) + " €"; }

void zeige_als_naechstes(const std::vector<FristZeile>& zeilen, const Fixkosten& kosten) {
    stil::Farben f = stil::farben();
    zeichnen::Fluss fluss;
    // Takes the first row in page order that is neither overdue nor done, so it depends on the
    // sorting of `zeilen`.
    auto naechste = std::find_if(zeilen.begin(), zeilen.end(), [](const FristZeile& z) { return z.status == "bald" || z.status == "spaeter"; });
    if (naechste != zeilen.end()) {
        fluss.element("als_naechstes", [&] {
            stil::zeige(stil::gedaempft(sprache::uebersetze("Als Nächstes:")));
            ImGui::SameLine();
            stil::zeige(stil::fett(lies_text(*naechste->frist, "name")));
            ImGui::SameLine();
            stil::zeige(stil::gedaempft(sprache::uebersetze(format::faelligkeit(naechste->tage))));
            // An empty item 14 units further right extends the line by that gap, setting it apart
            // from what follows.
            ImGui::SameLine(0, 14);
            ImGui::Dummy(ImVec2(0, 0));
        });
    }
    if (kosten.anzahl > 0)
        fluss.element("fixkosten", [&] {
            // The amounts are filled in first, so the translation receives the finished sentence
            // including its numbers.
            stil::zeige({sprache::uebersetze(fuelle("Fixkosten {} im Monat · {} im Jahr ({} wiederkehrende mit Betrag)",
                                                     {euro(kosten.pro_monat), euro(kosten.pro_jahr), std::to_string(kosten.anzahl)})),
                         std::nullopt, 0, f.text_zweit});
        });
}

// Cuts at the first line break and drops a carriage return before it: "a\r\nb" gives "a". Without
// a break the whole text comes back, and a note that starts with a break gives an empty text, for
// which the row draws nothing.
std::string erste_zeile(std::string_view t) {
    std::string_view z = t.substr(0, t.find('\n'));
    if (!z.empty() && z.back() == '\r') z.remove_suffix(1);
    return std::string(z);
}

void zeige_zeilen_aktionen(SeitenKontext& k, FristenZustand& z, const json& frist, const std::string& id, bool fertig,
                           std::optional<FristFormular>& bearbeiten) {
    // Recurring deadlines roll on to their next date, so only one-off ones can be marked done or
    // reopened. The action carries the state wanted, the opposite of the present one.
    if (rhythmus(frist) == 0) {
        if (bausteine::knopf_klein(fertig ? "Wieder öffnen" : "Erledigt"))
            app::sende_aktion(k, "frist.fertig", {{"id", id}, {"fertig", !fertig}});
        ImGui::SameLine();
    }
    if (bausteine::knopf_klein("Bearbeiten")) bearbeiten = formular_aus(frist);
    ImGui::SameLine();
    // The confirmation state is shared by all rows and holds at most one id.
    if (bausteine::bestaetigen_knopf(z.loeschen_bestaetigen, id, "Löschen", "Wirklich löschen"))
        app::sende_aktion(k, "frist.loeschen", {{"id", id}});
}

void zeige_zeilen(SeitenKontext& k, FristenZustand& z, const std::vector<FristZeile>& alle, const std::vector<uint32_t>& zeilen,
                  std::string_view status, const std::string& heute, std::optional<FristFormular>& bearbeiten) {
    stil::Farben f = stil::farben();
    // The clipper works out positions from this height and builds just the visible rows. Content
    // that makes a row taller would throw off scrolling and the table height, which
    // `zeige_gruppen` computes with the same 48.
    constexpr float ZEILE = 48;  // with the cell padding
    ImGuiListClipper clipper;
    clipper.Begin(int(zeilen.size()), ZEILE);
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const FristZeile& r = alle[zeilen[size_t(i)]];
            const json& frist = *r.frist;
            std::string id = lies_text(frist, "id");
            bool fertig = r.status == "erledigt";
            ImGui::PushID(id.c_str());
            // The index on top of the record's id keeps the buttons of two rows apart even if
            // their ids are equal or empty.
            ImGui::PushID(i);
            ImGui::TableNextRow(0, ZEILE);
            ImGui::TableSetColumnIndex(0);
            // Columns are sized to fit their content, so an empty item of fixed width sets a
            // minimum in each. This keeps the columns of the separate group tables aligned when
            // their texts are short.
            ImGui::Dummy(ImVec2(118, 0));
            stil::zeige({sprache::uebersetze(formatiere_datum(r.datum, heute)), Familie::MonoFett, 13, hol_stand_farbe(status)});
            ImGui::TableSetColumnIndex(1);
            ImGui::Dummy(ImVec2(300, 0));
            stil::Stiltext name = stil::fett(lies_text(frist, "name"));
            if (fertig) name.farbe = f.text_leise;
            stil::zeige(name);
            if (fertig) {
                // Reads the rectangle of the item drawn last, so nothing may be drawn between the
                // name and this line.
                ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                float y = std::floor((a.y + b.y) / 2) + 0.5f;
                ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, y), ImVec2(b.x, y), f.text_leise.u32(), 1);
            }
            if (std::string notiz = erste_zeile(lies_text(frist, "notiz")); !notiz.empty())
                zeichnen::einzeilig(notiz, Familie::Proportional, 12, f.text_leise, 300);
            ImGui::TableSetColumnIndex(2);
            ImGui::Dummy(ImVec2(120, 0));
            if (std::string art = lies_text(frist, "art"); !art.empty()) bausteine::marke(art, f.text_zweit);
            ImGui::TableSetColumnIndex(3);
            ImGui::Dummy(ImVec2(160, 0));
            std::string wann;
            if (fertig) {
                auto e = frist.find("erledigt");
                // The completion date appears only if one is stored as text; otherwise the plain
                // word has to do.
                wann = e != frist.end() && e->is_string() ? fuelle("erledigt am {}", {format::datum(e->get<std::string>())}) : "erledigt";
            } else {
                wann = format::faelligkeit(r.tage);
            }
            stil::zeige({sprache::uebersetze(wann), Familie::Proportional, 12.5f, status == "ueberfaellig" ? f.fehler : f.text_zweit});
            ImGui::TableSetColumnIndex(4);
            ImGui::Dummy(ImVec2(100, 0));
            if (auto b = frist.is_object() ? frist.find("betrag") : frist.end(); frist.is_object() && b != frist.end() && b->is_number())
                stil::zeige({euro(b->get<double>()), Familie::Proportional, 12.5f, std::nullopt});
            if (int64_t m = rhythmus(frist); m > 0) stil::zeige(stil::klein(sprache::uebersetze(rhythmus_text(m))));
            ImGui::TableSetColumnIndex(5);
            zeige_zeilen_aktionen(k, z, frist, id, fertig, bearbeiten);
            ImGui::PopID();
            ImGui::PopID();
        }
}

void zeige_gruppen(SeitenKontext& k, FristenZustand& z, const FristenListe& liste, const std::string& heute,
                   std::optional<FristFormular>& bearbeiten) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    // Asks the store, not the groups, so the hint appears only when there are no records at all.
    if (k.daten.fristen.empty()) {
        bausteine::leerhinweis("Noch keine Fristen. Trag ein, was abläuft oder fällig wird: Abos, TÜV, Versicherung, Domain, Abgaben. "
                               "Sie kommen vorher morgens als Briefing aufs Handy.");
        return;
    }
    zeige_als_naechstes(liste.zeilen, liste.kosten);
    for (size_t n = 0; n < std::size(GRUPPEN); ++n) {
        const Gruppe& g = GRUPPEN[n];
        const std::vector<uint32_t>& eigene = liste.gruppen[n];
        if (eigene.empty()) continue;
        abstand(12);
        bausteine::marke(g.titel, hol_stand_farbe(g.status));
        ImGui::SameLine();
        stil::zeige(stil::klein(std::to_string(eigene.size())));
        abstand(4);
        std::string id = "fr_" + std::string(g.status);
        ImGui::PushID(("fr_scroll_" + std::string(g.status)).c_str());
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 4));
        // Room for the sideways scroll bar only where the row is wider than the card.
        constexpr float ZEILENBREITE = 1140;
        float leiste = ImGui::GetContentRegionAvail().x < ZEILENBREITE ? ImGui::GetStyle().ScrollbarSize : 0;
        // A table that scrolls sideways fills the remaining height unless given its own. Three
        // rows with a scroll bar of 14 need 48 * 3 + 14 + 2 = 160.
        float hoehe = 48 * float(eigene.size()) + leiste + 2;
        int flags = ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings | ImGuiTableFlags_RowBg;
        if (ImGui::BeginTable(id.c_str(), 6, flags, ImVec2(0, hoehe))) {
            zeige_zeilen(k, z, liste.zeilen, eigene, g.status, heute, bearbeiten);
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
        ImGui::PopID();
    }
    abstand(10);
    zeichnen::umbrochen(sprache::uebersetze("Wiederkehrende Fristen (Rhythmus gesetzt) rollen von selbst zum nächsten Termin weiter. "
                                            "Einmalige bleiben überfällig, bis du sie erledigst."),
                        stil::farben().text_leise, Familie::Proportional, 12);
}

void neue_frist_knopf(bool ladefehler, bool& neu) {
    if (hauptknopf_ausser("Neue Frist", ladefehler)) neu = true;
}

void zeige_formularfenster(SeitenKontext& k, FristenZustand& z) {
    FristFormular& f = *z.formular;
    // `f` refers into `z.formular`, so after the reset it must not be used again and the function
    // returns at once.
    if (f.sendung.abschliessen()) {
        z.formular.reset();
        return;
    }
    bool offen = true, speichern = false, abbrechen = false;
    bool einmalig = f.monate == "0" || f.monate.empty();
    // ImGui takes the window's identity from the part after "###", so the title can change with
    // mode or language while the window stays the same. `zeige` focuses it by that same name.
    std::string titel = sprache::uebersetze(f.id.empty() ? "Neue Frist" : "Frist bearbeiten") + "###frist_formular";
    ImGui::SetNextWindowSize(ImVec2(480, 0), ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin(titel.c_str(), schliessknopf(f.sendung, offen), ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        // Gives each record its own field ids, so that ImGui's state for a field being edited
        // doesn't carry over when the form switches to another deadline.
        ImGui::PushID(f.id.empty() ? "neu" : f.id.c_str());
        std::vector<stil::Option> arten{{"", "–"}};
        for (auto a : FRIST_ARTEN) arten.push_back({a, a});
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 4));
        formularfelder(f.sendung, [&] {
            if (ImGui::BeginTable("f_form", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
                ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthFixed, 150);
                ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthStretch);
                auto zeile = [](std::string_view label) {
                    ImGui::TableNextRow();
                    ImGui::TableSetColumnIndex(0);
                    ImGui::AlignTextToFramePadding();
                    stil::zeige(stil::klein(sprache::uebersetze(label)));
                    ImGui::TableSetColumnIndex(1);
                };
                zeile("Name (Pflichtfeld)");
                ImGui::SetNextItemWidth(-1);
                // The exchange stands first so the flag is cleared in the first frame for stored
                // deadlines as well, though only a new one takes the keyboard.
                if (std::exchange(f.fokus, false) && f.id.empty()) zeichnen::nimm_tastatur();
                ImGui::InputTextWithHint("##name", sprache::uebersetze("z. B. Streaming-Abo, TÜV, Domain").c_str(), &f.name);
                zeile(einmalig ? "Datum (Pflichtfeld)" : "Nächster Termin (Pflichtfeld)");
                ImGui::SetNextItemWidth(160);
                ImGui::InputTextWithHint("##datum", sprache::uebersetze("JJJJ-MM-TT").c_str(), &f.datum);
                zeile("Rhythmus");
                ImGui::SetNextItemWidth(-1);
                bausteine::auswahl_uebersetzt("f_rhythmus", f.monate, RHYTHMUS_OPTIONEN);
                zeile("Art");
                ImGui::SetNextItemWidth(-1);
                bausteine::auswahl_uebersetzt("f_art", f.art, arten);
                zeile("Betrag pro Zahlung in €");
                ImGui::SetNextItemWidth(120);
                ImGui::InputTextWithHint("##betrag", sprache::uebersetze("z. B. 13,99").c_str(), &f.betrag);
                zeile("Erinnerung, Tage vorher");
                ImGui::SetNextItemWidth(80);
                ImGui::InputTextWithHint("##erinnerung", std::to_string(ERINNERUNG_STANDARD).c_str(), &f.erinnerung);
                zeile("Notiz");
                zeichnen::mehrzeilig("##notiz", f.notiz, "", ImGui::GetContentRegionAvail().x, 3);
                ImGui::EndTable();
            }
        });
        ImGui::PopStyleVar();
        ImGui::PopID();
        abstand(4);
        // The rhythm choice above may have changed `monate` in this very frame, so the hint is
        // chosen from the new value. The date label follows one frame later.
        einmalig = f.monate == "0" || f.monate.empty();
        zeichnen::umbrochen(sprache::uebersetze(einmalig ? "Bleibt überfällig, bis du sie erledigst."
                                                         : "Rollt nach dem Termin von selbst zum nächsten weiter (immer vom eingetragenen Tag aus gerechnet)."),
                            stil::farben().text_leise, Familie::Proportional, 12);
        abstand(6);
        formular_knoepfe(f.sendung, speichern, abbrechen);
    }
    // ImGui wants End for every Begin, even when Begin returned false, so this stays outside the
    // condition.
    ImGui::End();
    if (speichern) {
        auto daten = speicher_daten(f);
        // A failed check leaves the form open with its texts; nothing is sent.
        if (auto* fehler = std::get_if<std::string>(&daten)) app::melde_fehler(k.toasts, sprache::uebersetze(*fehler));
        else sende_mit_stand(k, f.id.empty() ? "frist.neu" : "frist.update", std::get<json>(std::move(daten)), f.sendung);
    }
    // Stays last because it destroys what `f` refers to. Cancelling or closing drops the typed
    // texts without asking.
    if (abbrechen || !offen) z.formular.reset();
}

}

void zeige(SeitenKontext& k, FristenZustand& z) {
    const Datenbestand& d = k.daten;
    bool ladefehler = d.fehler.contains("fristen");
    if (ladefehler) bausteine::fehlerhinweis(d.fehler.at("fristen"));
    // Taken once per frame, so the list and the date labels work with the same day.
    std::string heute = format::iso_datum(std::chrono::system_clock::now());
    const FristenListe& l = liste(d, z, heute);
    bool neu = false;
    std::optional<FristFormular> bearbeiten;
    bausteine::karte("Fristen & Abos", [&] { neue_frist_knopf(ladefehler, neu); },
                     [&] { zeige_gruppen(k, z, l, heute, bearbeiten); });
    // An empty form for a new deadline; its empty id is what marks it as new from here on.
    if (neu) bearbeiten = FristFormular{};
    // Another form in place of one that holds unsaved edits would drop them: that one stays,
    // and says why unless it was the one asked for.
    if (bearbeiten && ungespeichert(z)) {
        ImGui::SetWindowFocus("###frist_formular");
        // Pressing "Neue Frist" while an unsaved new form is open compares two empty ids, so the
        // window just comes to the front without a message.
        if (bearbeiten->id != z.formular->id)
            app::melde_fehler(k.toasts, sprache::uebersetze("Die offene Frist ist noch nicht gespeichert: erst speichern oder abbrechen."));
    } else if (bearbeiten) {
        z.formular = std::move(bearbeiten);
        // Must be renewed together with the form, or `ungespeichert` would compare it with the
        // texts of the previous one. It reads `z.formular` because `bearbeiten` has been moved
        // from.
        z.formular_anfang = texte(*z.formular);
    }
    if (z.formular) zeige_formularfenster(k, z);
}

}
