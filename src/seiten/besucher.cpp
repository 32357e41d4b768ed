/*
 * Shows visitor statistics as time spans, a world map, a list of visits and top lists. zeige
 * starts a load when one is due and draws from the last reply in the slot; a failed load adds an
 * error line and leaves the old data on screen. Map and visit list share z.ort: a click on a point
 * changes it, and the list follows. A changed filter clears geladen_um and requests a new frame,
 * so that the load is judged afresh.
 */
#include "seiten/besucher.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "api.h"
#include "auftrag.h"
#include "bausteine.h"
#include "seiten/gemeinsam.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "stil.h"

namespace seiten::besucher {

namespace {

void klein_roh(std::string_view t) { stil::zeige(stil::klein(t)); }

// A text member as it is, without a copy; none when it is missing or no text.
std::optional<std::string_view> text_von(const nlohmann::json& o, const char* k) {
    if (!o.is_object()) return std::nullopt;
    auto it = o.find(k);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    // The view points into the JSON value and holds only while that value is neither changed nor
    // freed.
    return std::string_view(it->get_ref<const std::string&>());
}

bool zeige_filterzeile(BesucherSeite& z, const nlohmann::json& antwort) {
    bool geaendert = false;
    zeichnen::Fluss fluss;
    fluss.element("alle", [&] {
        // An empty z.seite stands for all pages.
        if (bausteine::umschalter(z.seite.empty(), sprache::uebersetze("Alle Seiten"))) {
            z.seite.clear();
            geaendert = true;
        }
    });
    // `antwort` is const, and nlohmann's const operator[] must not be given a missing key, hence
    // contains first. A reply that is no object also ends here.
    if (antwort.contains("seiten") && antwort["seiten"].is_array())
        for (const auto& s : antwort["seiten"]) {
            if (!s.is_string()) continue;
            std::string name = s.get<std::string>();
            // The prefix keeps a page that happens to be called "alle" or "bots" apart from the
            // two fixed elements.
            fluss.element("s:" + name, [&] {
                if (bausteine::umschalter(z.seite == name, name)) {
                    z.seite = name;
                    geaendert = true;
                }
            });
        }
    fluss.element("bots", [&] {
        std::string t = sprache::uebersetze("Bots mitzählen");
        if (ImGui::Checkbox(t.c_str(), &z.bots)) geaendert = true;
    });
    return geaendert;
}

void zeige_zeitraeume(const nlohmann::json& a) {
    auto feld = [&](const char* s, const char* k) { return a.contains(s) ? lies_textfeld(a[s], k) : std::string(); };
    struct K {
        const char* titel;
        std::string wert, unter;
    };
    std::array<K, 4> kacheln{{
        {"Gerade da", lies_textfeld(a, "jetzt"), sprache::uebersetze("letzte 5 Minuten")},
        {"Heute", feld("heute", "personen"), sprache::uebersetze(fuelle("Personen · {} Aufrufe", {feld("heute", "aufrufe")}))},
        {"7 Tage", feld("woche", "personen"), sprache::uebersetze(fuelle("Personen · {} Aufrufe", {feld("woche", "aufrufe")}))},
        {"30 Tage", feld("monat", "personen"), sprache::uebersetze(fuelle("Personen · {} Aufrufe", {feld("monat", "aufrufe")}))},
    }};
    for (size_t i = 0; i < kacheln.size(); ++i) {
        if (i) ImGui::SameLine();
        ImGui::BeginGroup();
        ImVec2 start = ImGui::GetCursorPos();
        klein_roh(sprache::uebersetze(kacheln[i].titel));
        stil::zeige(stil::punktschrift(kacheln[i].wert, 28));
        klein_roh(kacheln[i].unter);
        ImVec2 ende = ImGui::GetCursorPos();
        // Goes back to the tile's start and lays an empty item over the text, so the tiles are at
        // least 170 wide and 70 high: text 50 high gives 70, text 90 high gives 90.
        ImGui::SetCursorPos(start);
        ImGui::Dummy(ImVec2(170, std::max(70.0f, ende.y - start.y)));
        ImGui::EndGroup();
    }
}

void zeichne_karte(BesucherSeite& z, const Besucherstand& stand) {
    const auto& r = AUSSCHNITTE[z.ausschnitt];
    // The scale is in pixels per degree: at 2, a region of 360 by 180 degrees takes 720 by 360
    // pixels.
    float s = massstab(r, ImGui::GetContentRegionAvail().x);
    ImVec2 o = ImGui::GetCursorScreenPos();
    ImVec2 g((r.lon_max - r.lon_min) * s, (r.lat_max - r.lat_min) * s);
    // Reserves the map's space and receives its clicks. ImGui does not accept a button of zero
    // size, hence the minimum of 1.
    ImGui::InvisibleButton("##karte", ImVec2(std::max(g.x, 1.0f), std::max(g.y, 1.0f)));
    bool geklickt = ImGui::IsItemClicked(), darueber = ImGui::IsItemHovered();
    auto* dl = ImGui::GetWindowDrawList();
    auto f = stil::farben();
    // Cuts outlines and points at the map's edge, since both may lie partly or wholly outside the
    // chosen region.
    dl->PushClipRect(o, ImVec2(o.x + g.x, o.y + g.y), true);
    dl->AddRectFilled(o, ImVec2(o.x + g.x, o.y + g.y), f.hintergrund.u32());
    static std::vector<ImVec2> linie;  // UI thread only; kept so a frame allocates nothing for the outlines
    const auto& umrisse = lade_weltkarte();
    const auto& teile = weltkarte_stuecke();
    for (size_t k = 0; k < umrisse.size() && k < teile.size(); ++k) {
        const auto& u = umrisse[k];
        for (const auto& t : teile[k]) {
            linie.clear();
            // `bis` is included, and the modulo lets a piece run across the end of its outline:
            // with 10 points, 8 to 11 draws 8, 9, 0 and 1.
            for (size_t i = t.von; i <= t.bis; ++i) {
                auto [x, y] = platziere(r, s, o.x, o.y, u[i % u.size()].first, u[i % u.size()].second);
                linie.emplace_back(x, y);
            }
            if (linie.size() > 1)
                dl->AddPolyline(linie.data(), int(linie.size()), f.text_leise.u32(), t.geschlossen ? ImDrawFlags_Closed : ImDrawFlags_None, 1.0f);
        }
    }
    std::optional<std::pair<float, float>> maus;
    // Stays empty unless the map itself is hovered, so a pointer over a window in front of it
    // gives no position.
    if (darueber) maus = std::pair{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
    static std::vector<Platziert> platziert;
    // Refilled in the order of stand.punkte, so the index getroffen returns also finds the point's
    // data there.
    platziert.clear();
    for (const auto& p : stand.punkte) {
        // A point's place holds its two coordinates in the reverse order of the outlines, so they
        // are swapped here.
        auto [x, y] = platziere(r, s, o.x, o.y, p.ort.second, p.ort.first);
        bool gewaehlt = z.ort && *z.ort == p.ort;
        // Two separate signs: the fill tells whether someone is there now, the ring whether this
        // place is chosen.
        dl->AddCircleFilled(ImVec2(x, y), p.radius, (p.jetzt ? f.signal : f.text_zweit).u32());
        dl->AddCircle(ImVec2(x, y), p.radius, (gewaehlt ? f.warnung : f.hintergrund).u32(), 0, 2.0f);
        platziert.push_back({x, y, p.radius});
    }
    dl->PopClipRect();
    if (auto i = getroffen(platziert, maus)) {
        const Kartenpunkt& p = stand.punkte[*i];
        if (geklickt) z.ort = waehle(z.ort, p.ort);
        bausteine::tooltip_roh(punkt_hinweis(*p.quelle));
    }
}

void zeige_karte(BesucherSeite& z, size_t& ausschnitt, const Besucherstand& stand) {
    bausteine::karte("Weltkarte",
        [&] {
            for (size_t i : {size_t(0), size_t(1), size_t(2)}) {
                if (i) ImGui::SameLine();
                if (bausteine::umschalter(ausschnitt == i, sprache::uebersetze(AUSSCHNITTE[i].name))) ausschnitt = i;
            }
        },
        [&] {
            // Drawn in the region of the frame's start: a region click shows from the next frame on.
            zeichne_karte(z, stand);
            zeichnen::abstand(4);
            stil::Stiltext t = stil::klein(sprache::uebersetze(
                "Orange: in den letzten 5 Minuten da. Der Ort ist aus der IP geschätzt und kann weit daneben liegen. Punkt anklicken zeigt nur diesen Ort."));
            zeichnen::umbrochen(t.text, stil::farben().text_leise, stil::Familie::Proportional, 12);
        });
}

void zeige_besuch(const nlohmann::json& b, size_t nr, std::string& schluessel) {
    // The open state is keyed by address and browser, so it survives reloads.
    schluessel.clear();
    // Appending to the caller's buffer reuses its memory from row to row. A visit without one of
    // the two texts gets its key from besuch_schluessel.
    if (auto ip = text_von(b, "ip"), agent = text_von(b, "agent"); ip && agent) {
        schluessel.append(*ip).append("|").append(*agent);
    } else {
        schluessel = besuch_schluessel(b);
    }
    // Taken before the row number is pushed, so the id does not depend on the position: a visit
    // that moves from row 3 to row 4 stays open.
    ImGuiID id = ImGui::GetID(schluessel.data(), schluessel.data() + schluessel.size());
    ImGui::PushID(int(nr));
    bool jetzt = b.is_object() && b.contains("jetzt") && b["jetzt"] == true;
    auto f = stil::farben();
    // Quiet rows: the theme's header fill is the selection colour, too loud for a long list.
    ImGui::PushStyleColor(ImGuiCol_Header, f.knopfgrund.vec4());
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, f.erhoben.vec4());
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, f.erhoben.vec4());
    ImGui::PushStyleColor(ImGuiCol_Text, (jetzt ? f.signal : f.text).vec4());
    std::string kopf = besuch_kopf(b);
    // The internal call accepts a ready-made id, which the public header functions do not. The
    // CollapsingHeader flags push nothing on the id stack, so no TreePop follows.
    bool offen = ImGui::TreeNodeBehavior(id, ImGuiTreeNodeFlags_CollapsingHeader, kopf.c_str());
    // Undoes the four pushes above before the details are drawn, which keeps the signal colour to
    // the header line.
    ImGui::PopStyleColor(4);
    if (offen) {
        for (const auto& [name, wert] : detailzeilen(b)) {
            ImVec2 p = ImGui::GetCursorPos();
            klein_roh(sprache::uebersetze(name));
            // Values start 130 to the right of where their names start, so they line up whatever
            // the length of the name.
            ImGui::SetCursorPos(ImVec2(p.x + 130, p.y));
            zeichnen::umbrochen(wert, stil::farben().text);
        }
        zeichnen::abstand(4);
        for (const auto& w : weg_zeilen(b)) stil::zeige(stil::Stiltext{w, std::nullopt, 12, std::nullopt});
    }
    ImGui::PopID();
}

void zeige_besucher(BesucherSeite& z, const GeteilterStand& geteilt) {
    stil::zeige(stil::fett(sprache::uebersetze("Besucher")));
    if (z.ort) {
        ImGui::SameLine();
        if (bausteine::knopf_klein("Alle Orte zeigen")) z.ort.reset();
    }
    // Rebuilt when a new reply has come or the chosen place has changed. The weak pointer does not
    // keep an old reply alive, and once that is freed it locks to null and counts as changed.
    if (!z.liste || z.liste->stand.lock() != geteilt || z.liste->ort != z.ort) {
        // Without a map point the list is the stand's own: a new reply copies nothing here.
        z.liste = BesucherSeite::Liste{geteilt, z.ort, z.ort ? besuche_am_ort(*geteilt, z.ort) : std::vector<const nlohmann::json*>()};
        ++z.listen;
    }
    const auto& besuche = z.ort ? z.liste->besuche : geteilt->besuche;
    std::string schluessel;  // reused: the rows in sight need no allocation each
    float zeile = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
    // A closed visit is one line: the estimate holds for all rows but the few opened, so a new
    // reply is not walked row by row for keys to keep their heights by.
    seiten::zeilen::zeige(z.hoehen, z.listen, {besuche.size(), nullptr, [&](size_t) { return zeile; },
                                               [&](size_t i) { zeige_besuch(*besuche[i], i + 1, schluessel); }});
    if (besuche.empty()) bausteine::leerhinweis("Noch keine Aufrufe erfasst.");
}

void zeige_listen(const nlohmann::json& antwort) {
    static const std::array<std::pair<const char*, const char*>, 9> LISTEN{{
        {"land", "Länder"}, {"ort", "Städte"}, {"pfad", "Seiten"}, {"von", "Kommen von"}, {"anbieter", "Anbieter"},
        {"geraet", "Geräte"}, {"system", "Systeme"}, {"browser", "Browser"}, {"sprache", "Sprachen"}}};
    if (!antwort.contains("top") || !antwort["top"].is_object()) return;
    const auto& top = antwort["top"];
    for (auto [schluessel, titel] : LISTEN) {
        // A missing, malformed or empty list gets no card at all, rather than a title with nothing
        // under it.
        if (!top.contains(schluessel) || !top[schluessel].is_array() || top[schluessel].empty()) continue;
        bausteine::karte(titel, [&, schluessel = schluessel] {
            for (const auto& e : top[schluessel]) {
                ImVec2 p = ImGui::GetCursorPos();
                bausteine::text_roh(lies_textfeld(e, "n"));
                // The fixed offset keeps the names in one column, however many digits the counts
                // have.
                ImGui::SetCursorPos(ImVec2(p.x + 60, p.y));
                // Only the country list passes through land_name; the other names appear as the
                // reply gives them.
                std::string name = std::string_view(schluessel) == "land" ? land_name(lies_textfeld(e, "name")) : lies_textfeld(e, "name");
                zeichnen::einzeilig(name, stil::Familie::Proportional, stil::GROESSE_TEXT, stil::farben().text);
            }
        });
        zeichnen::abstand(6);
    }
}

}

namespace {

template <class T, class Lies>
void lade_mit(const std::string& pfad, ApiKlient& api, const Slot<T>& daten, const Slot<std::string>& fehler,
              const std::shared_ptr<std::atomic<bool>>& laedt, GuiKontext& ctx, Lies lies) {
    // The shared course of both lade overloads, with `lies` turning the JSON into what the slot
    // holds. Success replaces the data and clears the error; failure sets the error text and
    // leaves the last data in place.
    auto antwort = api.hol_json(pfad);
    if (auto* j = std::get_if<nlohmann::json>(&antwort)) {
        app::lege_ab(daten, std::optional<T>(lies(std::move(*j))));
        app::lege_ab(fehler, std::optional<std::string>());
    } else {
        app::lege_ab(fehler, std::optional(std::get<ApiFehler>(antwort).text()));
    }
    // Released after both slots are written, so the next load cannot start while this one is still
    // storing. The redraw comes last, so the frame it brings finds the result.
    laedt->store(false);
    ctx.neu_zeichnen();
}

}

void lade(std::string pfad, ApiKlient api, Slot<app::GeteilteAntwort> daten, Slot<std::string> fehler,
          std::shared_ptr<std::atomic<bool>> laedt, GuiKontext ctx) {
    lade_mit(pfad, api, daten, fehler, laedt, ctx, [](nlohmann::json j) { return std::make_shared<const nlohmann::json>(std::move(j)); });
}

void lade(std::string pfad, ApiKlient api, Slot<GeteilterStand> daten, Slot<std::string> fehler,
          std::shared_ptr<std::atomic<bool>> laedt, GuiKontext ctx) {
    // lies_stand runs as part of the load, so the drawing code gets points and visits ready-made.
    lade_mit(pfad, api, daten, fehler, laedt, ctx, lies_stand);
}

void zeige(SeitenKontext& k, BesucherSeite& z) { zeige(k, z, std::chrono::steady_clock::now()); }

void zeige(SeitenKontext& k, BesucherSeite& z, std::chrono::steady_clock::time_point jetzt) {
    // A frame at least every 5 s, so a reload that has become due is noticed without input.
    k.ctx.neu_zeichnen_nach(5);
    // The exchange runs only when a load is due and lets one caller through. If a load is still
    // running, geladen_um stays as it is and a later frame tries again.
    if (laden_faellig(z.geladen_um, jetzt) && !z.laedt->exchange(true)) {
        z.geladen_um = jetzt;
        // Everything is captured by value: the path is fixed to the filter of this moment, and the
        // job reaches the page through the slots and the flag alone.
        app::im_hintergrund(k.ctx, [p = pfad(z.seite, z.bots), api = k.api, d = z.daten, f = z.fehler, l = z.laedt, ctx = k.ctx] {
            lade(p, api, d, f, l, ctx);
        });
    }
    zeichnen::umbrochen(sprache::uebersetze("Wer deine Seiten öffnet. „Personen“ ist geschätzt (gleiche IP und gleicher Browser zählen einmal). Alles wird nach 30 Tagen gelöscht."),
                        stil::farben().text_zweit);
    if (auto f = app::kopie(z.fehler)) bausteine::fehlerhinweis(sprache::uebersetze(fuelle("Nicht geladen: {}", {*f})));
    // This pointer keeps the reply alive until the frame is drawn, even if a load stores a new
    // one; `a` below refers into it.
    auto stand = app::kopie(z.daten).value_or(nullptr);
    if (!stand) {
        klein_roh(sprache::uebersetze("Wird geladen …"));
        return;
    }
    const nlohmann::json& a = stand->antwort;
    zeichnen::abstand(6);
    if (zeige_filterzeile(z, a)) {
        // If a load with the old filter is still running, the empty time stays and the new
        // filter's request follows once that load is done. Until then the old numbers remain
        // visible.
        z.geladen_um.reset();
        k.ctx.neu_zeichnen();
    }
    zeichnen::abstand(6);
    zeige_zeitraeume(a);
    zeichnen::abstand(8);
    // The region buttons write to this copy while the map still reads z.ausschnitt, so map and
    // click test use one region within the frame.
    size_t ausschnitt = z.ausschnitt;
    zeige_karte(z, ausschnitt, *stand);
    z.ausschnitt = ausschnitt;
    zeichnen::abstand(8);
    zeige_besucher(z, stand);
    zeichnen::abstand(8);
    zeige_listen(a);
    klein_roh(sprache::uebersetze("Länder, Städte und Anbieter: IP to City Lite von DB-IP (CC BY 4.0). Karte: Natural Earth."));
}

}
