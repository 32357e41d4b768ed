/*
 * Computes the figures of the start page and draws them with ImGui. The first half is arithmetic
 * and selection over the arguments, except that wochenwerte keeps its last result in a static. On
 * each call, zeige fetches the derived data, turns limit warnings into hints and a tile colour,
 * and then draws the tiles and two rows of cards from those results. A click does not navigate on
 * the spot: the drawing code fills a Ziel, and wende_an moves it into the page context after each
 * block. Lists of projects and log entries are pointers into the caller's vectors and are used
 * only while those stand unchanged.
 */
#include "seiten/uebersicht.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "bausteine.h"
#include "datenbestand.h"
#include "format.h"
#include "kontext.h"
#include "modell.h"
#include "seite.h"
#include "seiten/eingang.h"
#include "seiten/gemeinsam.h"
#include "seiten/projekte.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "tokens.h"

namespace seiten::uebersicht {

// ---------------------------------------------------------------- rules

unsigned kachel_spalten(float breite) {
    // Written as a negated comparison so that NaN also ends here with one column instead of
    // reaching the cast below.
    if (!(breite >= 200.0f)) return 1;
    // The cap is applied while the value is still a float, so a huge width cannot overflow the
    // conversion. 650 gives floor(3.25) = 3 and 1300 gives 6.
    return static_cast<unsigned>(std::min(6.0f, std::floor(breite / 200.0f)));
}

// The unit is chosen by the absolute value but x itself is divided, so a negative number keeps its
// sign. 1,500,000 becomes 1.5 with "Mio.", 12,000 becomes 12 with "Tsd.", and 9,999 is still
// written out whole because thousands start at 10,000.
Kurzwert kurzwert(double x) {
    double a = std::abs(x);
    if (a >= 1e9) return {format::dezimal(x / 1e9, 1), "Mrd."};
    if (a >= 1e6) return {format::dezimal(x / 1e6, 1), "Mio."};
    if (a >= 1e4) return {format::ganzzahl(x / 1000), "Tsd."};
    return {format::ganzzahl(x), ""};
}

// Missing keys and values of another type are passed over, so bad data yields zeros and ok = false
// rather than an exception. The sums and ok are read independently: ok can be true while nothing
// was saved, and the reverse.
RtkWerte rtk_werte(const nlohmann::json& tokens, std::string_view heute) {
    RtkWerte w;
    if (!tokens.is_object()) return w;
    if (auto it = tokens.find("rtk"); it != tokens.end() && it->is_array()) {
        for (const auto& e : *it) {
            if (!e.is_object()) continue;
            auto g = e.find("gespart");
            // The type is checked before get, which throws on a text or null. An entry without a
            // numeric "gespart" counts neither for the total nor for today.
            if (g == e.end() || !g->is_number()) continue;
            double v = g->get<double>();
            w.gesamt += v;
            auto tag = e.find("tag");
            // An entry without a usable "tag" has already been added to the total and is only left
            // out of today's sum. get_ref needs the string check in front of it, as it throws on
            // other types.
            if (tag != e.end() && tag->is_string() && tag->get_ref<const std::string&>() == heute) w.heute += v;
        }
    }
    // Every level is tested before the next lookup. If one is absent, ok stays false and the tile
    // shows no value.
    if (auto q = tokens.find("quellen"); q != tokens.end() && q->is_object())
        if (auto r = q->find("rtk"); r != q->end() && r->is_object())
            if (auto ok = r->find("ok"); ok != r->end() && ok->is_boolean()) w.ok = ok->get<bool>();
    return w;
}

std::optional<double> wochen_aenderung(double woche, double vorwoche) {
    // Zero, negative and NaN all leave here, so the division has a positive divisor. 150 after 120
    // gives 25, and 80 after 100 gives -20.
    if (!(vorwoche > 0)) return std::nullopt;
    return (woche - vorwoche) / vorwoche * 100.0;
}

std::array<std::string, 7> letzte_sieben_tage(std::chrono::system_clock::time_point jetzt) {
    std::array<std::string, 7> tage;
    // The offsets run from -6 to 0, which puts today in tage[6]. wochenwerte relies on that when
    // it takes tage.back() as its day key.
    for (int i = 0; i < 7; ++i) tage[i] = format::iso_datum_versetzt(jetzt, i - 6);
    return tage;
}

// Reduces the rows to day totals first, so both overloads share one way of adding up.
TagesWerte summiere_woche(const std::vector<TokenZeile>& zeilen, const std::array<std::string, 7>& tage) {
    return summiere_woche(tokens::tagessummen(zeilen), tage);
}

TagesWerte summiere_woche(const std::vector<::tokens::Tagessumme>& summen, const std::array<std::string, 7>& tage) {
    TagesWerte werte{};
    // The binary search needs `summen` ascending by datum. Comparing texts is enough, because
    // "YYYY-MM-DD" sorts like the calendar.
    for (int t = 0; t < 7; ++t) {
        // The totals are in day order: the day's few follow its first.
        auto it = std::lower_bound(summen.begin(), summen.end(), tage[t],
                                   [](const tokens::Tagessumme& s, const std::string& tag) { return s.datum < tag; });
        // A day without totals ends the loop at once and keeps its zeros. Several totals of one
        // tool on a day add up, while a tool outside WOCHEN_KIS matches no column and so has no
        // part in the bars or the peak.
        for (; it != summen.end() && it->datum == tage[t]; ++it)
            for (int k = 0; k < 3; ++k)
                if (it->ki == WOCHEN_KIS[k]) werte[t][k] += it->summe;
    }
    return werte;
}

Wochendiagramm berechne_wochendiagramm(const TagesWerte& werte, float x0, float y0, float w) {
    Wochendiagramm d;
    // spitze starts at 1, so a week without tokens divides by 1 below and not by 0.
    for (const auto& tag : werte) d.spitze = std::max(d.spitze, tag[0] + tag[1] + tag[2]);
    // Each day owns a seventh of the width, and its bar takes 60 % of that with 20 % free on
    // either side. With w = 700 the first bar runs from x0 + 20 to x0 + 80 and its label is
    // centred at x0 + 50.
    float s = w / 7.0f, b = 0.6f * s;
    // These offsets belong to the 172 pixels zeichne_wochen_tokens reserves; change them together.
    // The tallest bar is 146 high, which leaves 4 pixels above it.
    d.grundlinie_y = y0 + 150.0f;
    d.beschriftung_y = y0 + 162.0f;
    for (int t = 0; t < 7; ++t) {
        float x = x0 + t * s + 0.2f * s;
        d.beschriftung_x[t] = x + b / 2;
        // k is the top edge of the stack so far and moves upwards. With a peak of 1000, a day of
        // 500 and 250 gets heights 73 and 36.5: the first segment spans y0 + 77 to y0 + 150, the
        // second y0 + 40.5 to y0 + 77.
        float k = d.grundlinie_y;
        for (int ki = 0; ki < 3; ++ki) {
            float h = static_cast<float>(werte[t][ki] / d.spitze * 146.0);
            // A sliver of half a pixel or less is dropped without moving k, so the next tool sits
            // directly on the one before and no gap appears.
            if (!(h > 0.5f)) continue;
            d.segmente.push_back({t, ki, x, k - h, x + b, k});
            k -= h;
        }
    }
    return d;
}

Wochendiagramm berechne_wochendiagramm(const std::vector<TokenZeile>& zeilen, const std::array<std::string, 7>& tage,
                                       float x0, float y0, float w) {
    return berechne_wochendiagramm(summiere_woche(zeilen, tage), x0, y0, w);
}

// Returns a reference to the one static result, which a later call may overwrite. `jetzt` must lie
// on the last day of `tage`: only that day is part of the key, while the limits of the week are
// taken from `jetzt`.
const Wochenwerte& wochenwerte(const seiten::projekte::Abgeleitet& a, const std::array<std::string, 7>& tage,
                               std::chrono::system_clock::time_point jetzt) {
    // Kept while the token data and the day are the same; a new day starts a new week's figures.
    static Wochenwerte w;
    // gueltig is needed for the first call, since the initial stamp 0 could equal a real one.
    if (w.gueltig && w.tokens == a.tokens && w.heute == tage.back()) return w;
    // Cleared before the check for data, so figures of earlier data do not survive when there is
    // none now. That empty result is kept under the key as well.
    w.verbrauch.reset();
    w.werte = {};
    if (a.token) {
        w.verbrauch = tokens::verbrauch(a.token->tage, tokens::wochengrenzen(tokens::lokaler_tag(jetzt)));
        w.werte = summiere_woche(a.token->tage, tage);
    }
    w.tokens = a.tokens;
    w.heute = tage.back();
    w.gueltig = true;
    return w;
}

namespace {

// `zeit_von(i)`: project i's activity stamp, null when it has none.
template <class Z>
std::vector<const Projekt*> gerade_dran_nach(const std::vector<Projekt>& projekte, Z&& zeit_von, size_t anzahl) {
    // Only the first few are shown: a partial sort over (newest activity, stored order) gives
    // what a stable sort of all would put first.
    struct Kandidat {
        // Points into the caller's map or vector, which must stay unchanged until the sort is
        // done; null stands for no stamp.
        const std::string_view* zeit;
        const Projekt* p;
    };
    std::vector<Kandidat> kandidaten;
    for (size_t i = 0; i < projekte.size(); ++i) {
        const Projekt& p = projekte[i];
        // Filtered before the sort, so that `anzahl` counts projects that may be shown. zeit_von
        // still gets the place in the full list, not the place among the candidates.
        if (p.archiviert || p.status == "fertig") continue;
        kandidaten.push_back({zeit_von(i), &p});
    }
    // With fewer candidates than asked for, the end is simply that of the list; with anzahl = 0
    // nothing is sorted or returned.
    auto ende = kandidaten.begin() + std::ptrdiff_t(std::min(anzahl, kandidaten.size()));
    std::partial_sort(kandidaten.begin(), ende, kandidaten.end(), [](const Kandidat& a, const Kandidat& b) {
        // A project with a stamp goes before one without. If neither has one, the addresses
        // decide, and they follow the stored order because all of them point into the same vector.
        if (!a.zeit || !b.zeit) {
            if (a.zeit || b.zeit) return a.zeit != nullptr;
            return a.p < b.p;
        }
        // The greater text comes first, which means newest first as long as the stamps share a
        // format that sorts by time. Equal stamps fall back to the stored order, so the result
        // does not vary between calls.
        if (int c = a.zeit->compare(*b.zeit); c != 0) return c > 0;
        return a.p < b.p;
    });
    std::vector<const Projekt*> liste;
    // Only the part up to `ende` is in order; what lies behind it is left in no particular order
    // by partial_sort.
    for (auto it = kandidaten.begin(); it != ende; ++it) liste.push_back(it->p);
    return liste;
}

}

std::vector<const Projekt*> gerade_dran(const std::vector<Projekt>& projekte,
                                        const seiten::projekte::Aktivitaet& aktivitaet, size_t anzahl) {
    return gerade_dran_nach(
        projekte,
        [&](size_t i) -> const std::string_view* {
            // A project the map does not know gets null and therefore lands behind all those with
            // activity.
            auto it = aktivitaet.find(projekte[i].id);
            return it == aktivitaet.end() ? nullptr : &it->second;
        },
        anzahl);
}

std::vector<const Projekt*> gerade_dran(const std::vector<Projekt>& projekte, const std::vector<std::string_view>& zeiten,
                                        size_t anzahl) {
    // `zeiten` must have at least as many entries as `projekte`. An empty stamp is not null here,
    // but it is the smallest text and so still comes last.
    return gerade_dran_nach(projekte, [&](size_t i) { return &zeiten[i]; }, anzahl);
}

std::vector<const VerlaufEintrag*> letzte_aenderungen(const std::vector<VerlaufEintrag>& verlauf, size_t anzahl) {
    std::vector<const VerlaufEintrag*> liste;
    // Walking backwards yields the newest first because the log is kept oldest first. The pointers
    // refer to `verlauf` and end with its next change.
    for (auto it = verlauf.rbegin(); it != verlauf.rend() && liste.size() < anzahl; ++it) liste.push_back(&*it);
    return liste;
}


// ---------------------------------------------------------------- drawing

namespace {

using stil::Familie;
using zeichnen::abstand;

using Ziel = std::optional<Navigation>;

// Without a click an already set navigation is left alone. The reset matters because a moved-from
// optional still holds a value, and the next call would otherwise hand on an emptied target.
void wende_an(SeitenKontext& k, Ziel& ziel) {
    if (ziel) k.navigation = std::move(ziel);
    ziel.reset();
}

// The link at the right end of a card's heading row.
void kopflink(const char* link, Ziel& ziel, uint64_t seite) {
    if (bausteine::link(link)) ziel = Navigation::zu_seite(seite);
}

// `titel` is a bare pointer and must outlive the drawing; zeige passes literals. A missing `wert`
// means that there are no data, which is different from a value of 0.
struct Kachel {
    const char* titel;
    std::optional<bausteine::Kennwert> wert;
    std::string unterzeile;
    std::optional<stil::Farbe> akzent;
    uint64_t seite;
};

std::optional<bausteine::Kennwert> kurz_kennwert(double x) {
    auto k = kurzwert(x);
    return bausteine::Kennwert{k.zahl, k.einheit};
}

void zeige_kacheln(const std::vector<Kachel>& kacheln, Ziel& ziel) {
    float verfuegbar = ImGui::GetContentRegionAvail().x;
    unsigned n = kachel_spalten(verfuegbar);
    // The n tiles share what is left after n - 1 gaps of 10, rounded down so the row does not
    // outgrow the window. 850 pixels give n = 4 and (850 - 30) / 4 = 205 each.
    float breite = std::floor((verfuegbar - float(n - 1) * 10) / float(n));
    // Must equal the gap of 10 used in the width above.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 10));
    for (size_t i = 0; i < kacheln.size(); ++i) {
        const Kachel& t = kacheln[i];
        // The first tile of each row stays on its new line. With n = 4 those are the tiles 0 and
        // 4.
        if (i % n != 0) ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        if (bausteine::kennzahl_kachel(breite, t.titel, t.wert, t.unterzeile, t.akzent)) ziel = Navigation::zu_seite(t.seite);
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
}

void zeige_projektzeile(const Projekt& p, std::string_view aktivitaet) {
    stil::Farben f = stil::farben();
    // The space for the right-hand block is looked up under the same name that rechtsbuendig gets
    // below, with 140 as long as nothing is stored there. The project name receives the rest, but
    // at least 40 pixels.
    float zeit_breite = ImGui::GetStateStorage()->GetFloat(ImGui::GetID("rechts"), 140.0f);
    zeichnen::einzeilig(p.name, Familie::Fett, stil::GROESSE_TEXT, f.text, std::max(40.0f, ImGui::GetContentRegionAvail().x - zeit_breite - 8));
    zeichnen::rechtsbuendig("rechts", [&] {
        bausteine::marke(seiten::projekte::status_name(p.status), seiten::projekte::status_farbe(p.status));
        ImGui::SameLine();
        stil::zeige(stil::klein(format::vor_wann(aktivitaet)));
    });
    stil::zeige(stil::klein(p.naechster.empty() ? sprache::uebersetze("Kein nächster Schritt eingetragen") : p.naechster));
    // 50 pixels are kept free for the percentage that follows on the same line.
    bausteine::fortschrittsbalken(p.fortschritt, std::max(ImGui::GetContentRegionAvail().x - 50, 60.0f),
                                  seiten::projekte::status_farbe(p.status));
    ImGui::SameLine();
    stil::zeige(stil::klein(format::dezimal(p.fortschritt, 0) + " %"));
}

void zeige_gerade_dran(const std::vector<Projekt>& projekte, const seiten::projekte::Aktivitaet& akt,
                       const seiten::projekte::Abgeleitet& a, Ziel& ziel) {
    // Derived beside the records, not in the frame.
    std::vector<const Projekt*> liste;
    // The indices were derived apart from the list drawn here, so one beyond its end is skipped
    // instead of read.
    for (uint32_t i : a.basis->gerade_dran)
        if (i < projekte.size()) liste.push_back(&projekte[i]);
    if (liste.empty()) {
        bausteine::leerhinweis("Noch keine aktiven Projekte.");
        return;
    }
    for (const Projekt* p : liste) {
        bausteine::trennlinie();
        abstand(6);
        // The project id keeps equal widgets of different rows apart, and it also gives each row
        // its own "rechts" entry for the width read in zeige_projektzeile.
        ImGui::PushID(p->id.c_str());
        // From here on `a` is the top left corner of the row and hides the parameter of that name.
        ImVec2 a = ImGui::GetCursorScreenPos();
        ImGui::BeginGroup();
        auto it = akt.find(p->id);
        zeige_projektzeile(*p, it == akt.end() ? std::string_view{} : std::string_view(it->second));
        ImGui::EndGroup();
        // The clickable area reaches to the right edge of the card, not just to the end of the
        // text; its height is that of the group just closed.
        ImVec2 b(a.x + ImGui::GetContentRegionAvail().x, ImGui::GetItemRectMax().y);
        // The rectangle test knows only coordinates. The window test keeps a popup lying over the
        // row from passing its clicks through.
        if (ImGui::IsMouseHoveringRect(a, b) && ImGui::IsWindowHovered()) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) ziel = Navigation::zu_projekt(p->id);
        }
        ImGui::PopID();
        abstand(6);
    }
}

void zeichne_wochen_tokens(const Wochenwerte& woche, const std::array<std::string, 7>& tage) {
    stil::Farben f = stil::farben();
    ImVec2 start = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    // Drawing through the draw list does not move the cursor, so the area is reserved here and the
    // legend follows below it.
    ImGui::Dummy(ImVec2(w, 172));
    auto d = berechne_wochendiagramm(woche.werte, start.x, start.y, w);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (const auto& s : d.segmente)
        dl->AddRectFilled(ImVec2(s.x0, s.y0), ImVec2(s.x1, s.y1), stil::agent_farbe(WOCHEN_KIS[static_cast<size_t>(s.ki)]).u32());
    ImFont* mono = stil::schrift(Familie::Mono, 11);
    for (int i = 0; i < 7; ++i) {
        // The first six characters hold day and month, as in "05.03.".
        std::string beschriftung = format::datum(tage[static_cast<size_t>(i)]).substr(0, 6);
        ImVec2 g = mono->CalcTextSizeA(11, FLT_MAX, 0, beschriftung.c_str());
        dl->AddText(mono, 11, ImVec2(std::floor(d.beschriftung_x[static_cast<size_t>(i)] - g.x / 2), std::floor(d.beschriftung_y - g.y / 2)),
                    f.text_leise.u32(), beschriftung.c_str());
    }
    dl->AddLine(ImVec2(start.x, d.grundlinie_y), ImVec2(start.x + w, d.grundlinie_y), f.rahmen_stark.u32(), 1.0f);
    zeichnen::Fluss fluss;
    for (auto ki : WOCHEN_KIS)
        fluss.element(ki, [&] {
            bausteine::agent_punkt(ki);
            ImGui::SameLine(0, 4);
            stil::zeige(stil::klein(bausteine::agent_name(ki)));
        });
    fluss.element("spitze", [&] { stil::zeige(stil::klein(sprache::uebersetze(seiten::fuelle("Spitze {}", {format::kurz(d.spitze)})))); });
}

void zeige_aenderung(const Datenbestand& d, const VerlaufEintrag& v, Ziel& ziel) {
    // Taken before the Dummy, which moves the cursor on; the dot is drawn into the space it
    // reserves.
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(10, 14));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(pos.x + 5, pos.y + 7), 4, stil::agent_farbe(v.wer).u32());
    ImGui::SameLine();
    ImGui::BeginGroup();
    zeichnen::einzeilig(v.text, Familie::Proportional, stil::GROESSE_TEXT, stil::farben().text);
    stil::zeige(stil::klein(bausteine::agent_name(v.wer)));
    // An entry may name a project that can no longer be found; it is then shown without a link.
    if (v.projekt)
        if (const Projekt* p = seiten::projekte::finde_projekt(d, *v.projekt)) {
            ImGui::SameLine();
            if (zeichnen::link(p->name, Familie::Proportional, 12)) ziel = Navigation::zu_projekt(p->id);
        }
    ImGui::SameLine();
    stil::zeige(stil::klein(format::vor_wann(v.zeit)));
    // Refers to the item drawn last, so it has to follow the relative time directly.
    if (ImGui::IsItemHovered()) bausteine::tooltip_roh(format::zeitpunkt(v.zeit));
    ImGui::EndGroup();
}

}

void zeige(SeitenKontext& k, EingangEntwurf& entwurf) {
    const Datenbestand& d = k.daten;
    for (const char* abschnitt : {"projekte", "eingang", "verlauf", "einstellungen"})
        if (auto it = d.fehler.find(abschnitt); it != d.fehler.end()) bausteine::fehlerhinweis(it->second);
    const seiten::projekte::Abgeleitet& a = seiten::projekte::abgeleitet(d);
    // The order of the tests matters: on a const json, operator[] requires that the key exists.
    if (d.tokens && d.tokens->is_object() && d.tokens->contains("fehler") && (*d.tokens)["fehler"].is_string())
        bausteine::fehlerhinweis((*d.tokens)["fehler"].get<std::string>());
    const std::vector<TokenZeile>* zeilen = a.zeilen();
    auto jetzt = std::chrono::system_clock::now();
    auto tage = letzte_sieben_tage(jetzt);
    const Wochenwerte& woche = wochenwerte(a, tage, jetzt);
    const std::optional<TokenVerbrauch>& verbrauch = woche.verbrauch;
    std::vector<LimitWarnung> warnungen;
    if (verbrauch) warnungen = tokens::limit_warnungen(d.einstellungen, *verbrauch);
    std::optional<stil::Farbe> token_farbe;
    stil::Farben f = stil::farben();
    for (const auto& w : warnungen) {
        std::string text = seiten::fuelle("{}: {} zu {} erreicht ({} von {} Tokens)",
                                          {bausteine::agent_name(w.ki), sprache::uebersetze(w.art), format::dezimal(w.anteil * 100, 0) + " %",
                                           format::ganzzahl(w.verbraucht), format::ganzzahl(w.limit)});
        // From 100 % on the hint is an error and the tile turns to the error colour, whatever was
        // set before. A share of 0.85 only warns, and it colours the tile only if no other limit
        // has done so, so the order of the warnings does not matter.
        if (w.anteil >= 1.0) {
            bausteine::fehlerhinweis(text);
            token_farbe = f.fehler;
        } else {
            bausteine::warnhinweis(text);
            if (!token_farbe) token_farbe = f.warnung;
        }
        abstand(4);
    }

    // Figures of the tiles; those over the projects come with the derived data.
    const auto [offene, mit_offenen, laufende, aktive] = a.basis->projekte->zahlen;
    const size_t neue = seiten::eingang::abgeleitet(d).zahl.neu;
    std::string heute = format::iso_datum(std::chrono::system_clock::now());
    RtkWerte rtk = d.tokens ? rtk_werte(*d.tokens, heute) : RtkWerte{};

    std::vector<Kachel> kacheln;
    kacheln.push_back({"Tokens heute", verbrauch ? kurz_kennwert(verbrauch->heute) : std::nullopt,
                       verbrauch ? seiten::fuelle("{} Tokens", {format::ganzzahl(verbrauch->heute)}) : std::string{}, token_farbe, Seite::TOKENS});
    std::string woche_unter = "kein Vergleich zur Vorwoche";
    // Without figures, or without tokens in the week before, the default text stays. Only a rise
    // needs its sign added, as a negative number brings its own.
    if (verbrauch)
        if (auto p = wochen_aenderung(verbrauch->woche, verbrauch->vorwoche))
            woche_unter = seiten::fuelle("{}{} zur Vorwoche", {*p > 0 ? "+" : "", format::dezimal(*p, 0) + " %"});
    kacheln.push_back({"Tokens diese Woche", verbrauch ? kurz_kennwert(verbrauch->woche) : std::nullopt, woche_unter, std::nullopt, Seite::TOKENS});
    kacheln.push_back({"Offene Aufgaben", bausteine::Kennwert{format::ganzzahl(double(offene)), ""},
                       seiten::fuelle("in {} Projekten", {std::to_string(mit_offenen)}), std::nullopt, Seite::PROJEKTE});
    kacheln.push_back({"Aktive Projekte", bausteine::Kennwert{format::ganzzahl(double(laufende)), ""},
                       seiten::fuelle("{} insgesamt", {std::to_string(aktive)}), std::nullopt, Seite::PROJEKTE});
    kacheln.push_back({"Neu im Eingang", bausteine::Kennwert{format::ganzzahl(double(neue)), ""},
                       neue > 0 ? "noch nicht von Claude gelesen" : "alles gelesen", neue > 0 ? std::optional(f.warnung) : std::nullopt, Seite::EINGANG});
    // Decided by ok and not by the sum: a reported total of 0 is shown as 0, while a source that
    // is not ok shows no value.
    kacheln.push_back({"Von rtk gespart", rtk.ok ? kurz_kennwert(rtk.gesamt) : std::nullopt,
                       rtk.ok ? seiten::fuelle("heute {}", {format::ganzzahl(rtk.heute)}) : std::string{}, std::nullopt, Seite::TOKENS});

    Ziel ziel;
    zeige_kacheln(kacheln, ziel);
    wende_an(k, ziel);
    abstand(12);

    const auto& akt = a.aktivitaet();
    zeichnen::spalten(2, 12, [&](int i) {
        if (i == 0)
            bausteine::karte("Gerade dran", [&] { kopflink("Alle Projekte", ziel, Seite::PROJEKTE); }, [&] {
                abstand(6);
                zeige_gerade_dran(d.projekte, akt, a, ziel);
            });
        else
            bausteine::karte("Tokens, letzte 7 Tage", [&] { kopflink("Details", ziel, Seite::TOKENS); }, [&] {
                abstand(6);
                // Two cases have no rows: token data that have not arrived yet, and data that
                // arrived without usable rows.
                if (!zeilen)
                    bausteine::leerhinweis(!d.tokens ? "Lade …" : "Keine Token-Daten.");
                else
                    zeichne_wochen_tokens(woche, tage);
            });
    });
    wende_an(k, ziel);
    abstand(12);
    zeichnen::spalten(2, 12, [&](int i) {
        if (i == 0)
            bausteine::karte("Was soll Claude machen?", [&] { kopflink("Zum Eingang", ziel, Seite::EINGANG); }, [&] {
                abstand(6);
                seiten::eingang::zeige_neu_feld(k, entwurf, 2, "Kurz reinschreiben, Enter speichert …");
            });
        else
            bausteine::karte("Letzte Änderungen", [&] {
                abstand(6);
                auto liste = letzte_aenderungen(d.verlauf, 15);
                if (liste.empty()) bausteine::leerhinweis("Noch keine Änderungen.");
                for (size_t j = 0; j < liste.size(); ++j) {
                    // The position serves as ID, since several entries can link to the same
                    // project.
                    ImGui::PushID(static_cast<int>(j));
                    zeige_aenderung(d, *liste[j], ziel);
                    ImGui::PopID();
                }
            });
    });
    wende_an(k, ziel);
}

}
