#include "seiten/uebersicht.h"

#include <algorithm>
#include <cmath>

#include "format.h"
#include "modell.h"
#include "seiten/projekte.h"
#include "tokens.h"

namespace seiten::uebersicht {

// ---------------------------------------------------------------- rules

unsigned kachel_spalten(float breite) {
    if (!(breite >= 200.0f)) return 1;
    return static_cast<unsigned>(std::min(6.0f, std::floor(breite / 200.0f)));
}

Kurzwert kurzwert(double x) {
    double a = std::abs(x);
    if (a >= 1e9) return {format::dezimal(x / 1e9, 1), "Mrd."};
    if (a >= 1e6) return {format::dezimal(x / 1e6, 1), "Mio."};
    if (a >= 1e4) return {format::ganzzahl(x / 1000), "Tsd."};
    return {format::ganzzahl(x), ""};
}

RtkWerte rtk_werte(const nlohmann::json& tokens, std::string_view heute) {
    RtkWerte w;
    if (!tokens.is_object()) return w;
    if (auto it = tokens.find("rtk"); it != tokens.end() && it->is_array()) {
        for (const auto& e : *it) {
            if (!e.is_object()) continue;
            auto g = e.find("gespart");
            if (g == e.end() || !g->is_number()) continue;
            double v = g->get<double>();
            w.gesamt += v;
            auto tag = e.find("tag");
            if (tag != e.end() && tag->is_string() && tag->get_ref<const std::string&>() == heute) w.heute += v;
        }
    }
    if (auto q = tokens.find("quellen"); q != tokens.end() && q->is_object())
        if (auto r = q->find("rtk"); r != q->end() && r->is_object())
            if (auto ok = r->find("ok"); ok != r->end() && ok->is_boolean()) w.ok = ok->get<bool>();
    return w;
}

std::optional<double> wochen_aenderung(double woche, double vorwoche) {
    if (!(vorwoche > 0)) return std::nullopt;
    return (woche - vorwoche) / vorwoche * 100.0;
}

std::array<std::string, 7> letzte_sieben_tage(std::chrono::system_clock::time_point jetzt) {
    std::array<std::string, 7> tage;
    for (int i = 0; i < 7; ++i) tage[i] = format::iso_datum(jetzt - std::chrono::hours(24 * (6 - i)));
    return tage;
}

Wochendiagramm berechne_wochendiagramm(const std::vector<TokenZeile>& zeilen, const std::array<std::string, 7>& tage,
                                       float x0, float y0, float w) {
    // One pass groups the rows by day and tool; the result equals the per-cell sums.
    double werte[7][3] = {};
    for (const auto& z : zeilen) {
        int ki = -1;
        for (int k = 0; k < 3; ++k)
            if (z.ki == WOCHEN_KIS[k]) ki = k;
        if (ki < 0) continue;
        for (int t = 0; t < 7; ++t)
            if (z.datum == tage[t]) werte[t][ki] += z.summe();
    }
    Wochendiagramm d;
    for (auto& tag : werte) d.spitze = std::max(d.spitze, tag[0] + tag[1] + tag[2]);
    float s = w / 7.0f, b = 0.6f * s;
    d.grundlinie_y = y0 + 150.0f;
    d.beschriftung_y = y0 + 162.0f;
    for (int t = 0; t < 7; ++t) {
        float x = x0 + t * s + 0.2f * s;
        d.beschriftung_x[t] = x + b / 2;
        float k = d.grundlinie_y;
        for (int ki = 0; ki < 3; ++ki) {
            float h = static_cast<float>(werte[t][ki] / d.spitze * 146.0);
            if (!(h > 0.5f)) continue;
            d.segmente.push_back({t, ki, x, k - h, x + b, k});
            k -= h;
        }
    }
    return d;
}

std::vector<const Projekt*> gerade_dran(const std::vector<Projekt>& projekte,
                                        const std::unordered_map<std::string, std::string>& aktivitaet, size_t anzahl) {
    std::vector<const Projekt*> liste;
    for (const auto& p : projekte)
        if (!p.archiviert && p.status != "fertig") liste.push_back(&p);
    seiten::projekte::sortiere(liste, seiten::projekte::Sortierung::LetzteAktivitaet, aktivitaet);
    if (liste.size() > anzahl) liste.resize(anzahl);
    return liste;
}

std::vector<const VerlaufEintrag*> letzte_aenderungen(const std::vector<VerlaufEintrag>& verlauf, size_t anzahl) {
    std::vector<const VerlaufEintrag*> liste;
    for (auto it = verlauf.rbegin(); it != verlauf.rend() && liste.size() < anzahl; ++it) liste.push_back(&*it);
    return liste;
}

}
