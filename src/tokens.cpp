/*
 * Turns the server's token records into usage totals, limit shares and estimated costs.
 * lies_zeilen reads the rows, tagessummen adds them up by day and tool, and the verbrauch
 * overloads lead from an instant to date bounds to one pass over the day totals. alle_limits sets
 * the per-tool totals against the settings, while kosten prices single rows through preis_fuer.
 * Missing or wrongly typed JSON fields become zeros, empty texts or no result.
 */
#include "tokens.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <ctime>
#include <map>

#include "format.h"


namespace {

double als_zahl(const nlohmann::json& w) { return w.is_number() ? w.get<double>() : 0.0; }

std::string als_text(const nlohmann::json& a, size_t i) {
    return i < a.size() && a[i].is_string() ? a[i].get<std::string>() : std::string{};
}

double zahl_an(const nlohmann::json& a, size_t i) { return i < a.size() ? als_zahl(a[i]) : 0.0; }

// Keeps a missing field apart from a zero, unlike als_zahl, so callers can choose their own
// default.
std::optional<double> zahl_feld(const nlohmann::json& o, const char* schluessel) {
    auto it = o.find(schluessel);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

}

// Fields are found by position alone. A short array leaves the remaining fields empty or zero, and
// a value that is no array gives an empty record.
TokenZeile TokenZeile::aus_json(const nlohmann::json& a) {
    TokenZeile z;
    if (!a.is_array()) return z;
    z.datum = als_text(a, 0);
    double h = zahl_an(a, 1);
    // Converting a NaN, negative or too large double to uint64_t is undefined, so those are caught
    // first: -1 gives 0, 13.9 gives 13, and 2^64 or more gives the maximum.
    if (std::isnan(h) || h <= 0)
        z.stunde = 0;
    else if (h >= 18446744073709551616.0)
        z.stunde = std::numeric_limits<uint64_t>::max();
    else
        z.stunde = static_cast<uint64_t>(h);
    z.ki = als_text(a, 2);
    z.modell = als_text(a, 3);
    z.projekt = als_text(a, 4);
    z.input = zahl_an(a, 5);
    z.output = zahl_an(a, 6);
    z.cache_schreiben = zahl_an(a, 7);
    z.cache_lesen = zahl_an(a, 8);
    z.anfragen = zahl_an(a, 9);
    return z;
}

namespace tokens {

std::chrono::sys_days lokaler_tag(std::chrono::system_clock::time_point zeit) {
    const std::tm lokal = format::ortszeit(std::chrono::system_clock::to_time_t(zeit));
    using namespace std::chrono;
    // tm counts years from 1900 and months from 0, while chrono expects the real year and months
    // from 1.
    return sys_days(year(lokal.tm_year + 1900) / month(unsigned(lokal.tm_mon + 1)) / day(unsigned(lokal.tm_mday)));
}

std::string tag_text(std::chrono::sys_days tag) {
    std::chrono::year_month_day d(tag);
    char puffer[24];
    std::snprintf(puffer, sizeof puffer, "%d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return puffer;
}

// iso_encoding runs from Monday 1 to Sunday 7.
unsigned wochentag(std::chrono::sys_days tag) { return std::chrono::weekday(tag).iso_encoding() - 1; }

Wochengrenzen wochengrenzen(std::chrono::sys_days heute) {
    using std::chrono::days;
    // On a Wednesday wochentag is 2, so montag lies two days back, vor_anfang nine and vor_ende
    // seven: last week is counted from Monday to Wednesday, as far as this week has come.
    auto montag = heute - days(wochentag(heute));
    return {tag_text(heute), tag_text(montag), tag_text(montag - days(7)), tag_text(heute - days(7))};
}

std::vector<TokenZeile> lies_zeilen(const nlohmann::json& tokens) {
    std::vector<TokenZeile> zeilen;
    if (!tokens.is_object()) return zeilen;
    auto it = tokens.find("zeilen");
    if (it == tokens.end() || !it->is_array()) return zeilen;
    zeilen.reserve(it->size());
    // Entries that are no arrays are dropped, while short arrays are kept with default values.
    for (const auto& e : *it)
        if (e.is_array()) zeilen.push_back(TokenZeile::aus_json(e));
    return zeilen;
}

TokenVerbrauch verbrauch(const std::vector<TokenZeile>& zeilen) {
    return verbrauch(zeilen, std::chrono::system_clock::now());
}

TokenVerbrauch verbrauch(const std::vector<TokenZeile>& zeilen, std::chrono::system_clock::time_point jetzt) {
    return verbrauch(zeilen, wochengrenzen(lokaler_tag(jetzt)));
}

std::vector<Tagessumme> tagessummen(const std::vector<TokenZeile>& zeilen) {
    // The key only views the strings in zeilen, which saves copying two strings per row; it is
    // valid because zeilen outlives the map.
    struct Schluessel {
        std::string_view datum, ki;
        bool operator==(const Schluessel&) const = default;
    };
    struct Streuung {
        size_t operator()(const Schluessel& s) const {
            return std::hash<std::string_view>()(s.datum) * 31 ^ std::hash<std::string_view>()(s.ki);
        }
    };
    std::unordered_map<Schluessel, double, Streuung> summen;
    for (const auto& z : zeilen) summen[{z.datum, z.ki}] += z.summe();
    std::vector<Tagessumme> tage;
    tage.reserve(summen.size());
    for (const auto& [s, summe] : summen) tage.push_back({std::string(s.datum), std::string(s.ki), summe});
    // The hash map has no defined order; sorting gives the same list for the same rows.
    std::sort(tage.begin(), tage.end(), [](const Tagessumme& a, const Tagessumme& b) {
        return a.datum != b.datum ? a.datum < b.datum : a.ki < b.ki;
    });
    return tage;
}

TokenVerbrauch verbrauch(const std::vector<TokenZeile>& zeilen, const Wochengrenzen& g) {
    return verbrauch(tagessummen(zeilen), g);
}

TokenVerbrauch verbrauch(const std::vector<Tagessumme>& tage, const Wochengrenzen& g) {
    TokenVerbrauch v;
    for (const auto& t : tage) {
        // Creates an entry for every tool that occurs, even if all its days lie outside the bounds
        // and its figures stay 0.
        auto& k = v.pro_ki[t.ki];
        if (t.datum == g.heute) {
            k.heute += t.summe;
            v.heute += t.summe;
        }
        // Dates are compared as text, which matches calendar order for "YYYY-MM-DD" with
        // four-digit years. Today's total counts here as well as under heute; an empty date sorts
        // before every bound and counts nowhere.
        if (t.datum >= g.montag) {
            k.woche += t.summe;
            v.woche += t.summe;
        }
        if (t.datum >= g.vor_anfang && t.datum <= g.vor_ende) v.vorwoche += t.summe;
    }
    return v;
}

std::vector<LimitWarnung> alle_limits(const nlohmann::json& einstellungen, const TokenVerbrauch& verbrauch) {
    std::vector<LimitWarnung> limits;
    if (!einstellungen.is_object()) return limits;
    auto eintraege = einstellungen.find("limits");
    if (eintraege == einstellungen.end() || !eintraege->is_object()) return limits;
    // nlohmann's objects iterate in key order already; a std::map makes the byte order explicit.
    std::map<std::string, const nlohmann::json*> geordnet;
    for (auto it = eintraege->begin(); it != eintraege->end(); ++it) geordnet[it.key()] = &it.value();
    for (const auto& [ki, wert] : geordnet) {
        if (!wert->is_object()) continue;
        auto pk = verbrauch.pro_ki.find(ki);
        // Pairs each settings key with its label. The labels are string literals, so the view kept
        // in LimitWarnung stays valid.
        for (auto [feld, art] : {std::pair{"tag", std::string_view("Tageslimit")}, std::pair{"woche", std::string_view("Wochenlimit")}}) {
            auto limit = zahl_feld(*wert, feld);
            // The negated test also rejects NaN. Only limits above zero get through, so the
            // division below never divides by zero.
            if (!limit || !(*limit > 0)) continue;
            // A tool with a limit but no recorded use is still listed, with 0 used.
            double benutzt = pk == verbrauch.pro_ki.end() ? 0.0 : (art == "Tageslimit" ? pk->second.heute : pk->second.woche);
            limits.push_back({ki, art, benutzt, *limit, benutzt / *limit});
        }
    }
    return limits;
}

std::vector<LimitWarnung> limit_warnungen(const nlohmann::json& einstellungen, const TokenVerbrauch& verbrauch) {
    auto limits = alle_limits(einstellungen, verbrauch);
    // Exactly 80 of 100 stays in and 79 goes out; shares above 1 mean the limit is exceeded.
    std::erase_if(limits, [](const LimitWarnung& l) { return !(l.anteil >= 0.8); });
    return limits;
}

// On equal length the first key wins, and an empty list gives an empty view.
std::string_view laengster_praefix(const std::vector<std::string_view>& schluessel) {
    std::string_view bester;
    bool gefunden = false;
    for (auto s : schluessel)
        if (!gefunden || s.size() > bester.size()) {
            bester = s;
            gefunden = true;
        }
    return bester;
}

std::optional<Preis> preis_fuer(std::string_view modell, const nlohmann::json& einstellungen) {
    if (!einstellungen.is_object()) return std::nullopt;
    auto preise = einstellungen.find("preise");
    if (preise == einstellungen.end() || !preise->is_object() || preise->empty()) return std::nullopt;
    // The views point at the keys inside einstellungen. For a model "abc-2-x" with the keys "abc"
    // and "abc-2" both match, and the longer one sets the price; an empty key would match every
    // model.
    std::vector<std::string_view> passende;
    for (auto it = preise->begin(); it != preise->end(); ++it)
        if (modell.starts_with(it.key())) passende.push_back(it.key());
    if (passende.empty()) return std::nullopt;
    const auto& preis = preise->at(std::string(laengster_praefix(passende)));
    Preis p;
    if (!preis.is_object()) {
        // Differs from nullopt: the model has an entry and costs 0, whereas without a matching key
        // no cost is known.
        p.null = true;
        return p;
    }
    auto waehrung = preis.find("waehrung");
    if (waehrung != preis.end() && waehrung->is_string() && waehrung->get<std::string>() == "USD") {
        auto kurs = zahl_feld(einstellungen, "usdZuEur");
        // Used only when the currency is exactly "USD"; a missing, zero or negative rate falls
        // back to 0.86. Any other currency text leaves the factor at 1.
        p.faktor = kurs && *kurs > 0 ? *kurs : 0.86;
    }
    auto wert = [&](const char* k) { return zahl_feld(preis, k).value_or(0.0); };
    p.input = wert("input");
    p.output = wert("output");
    p.cache_schreiben = wert("cacheWrite");
    p.cache_lesen = wert("cacheRead");
    return p;
}

double kosten(const TokenZeile& zeile, const Preis& p) {
    if (p.null) return 0.0;
    // Prices are per million tokens: 2,000,000 input tokens at 3 with factor 0.5 cost 6,000,000 *
    // 0.5 / 1,000,000 = 3 euros. The number of requests plays no part.
    return ((((zeile.input * p.input) + zeile.output * p.output) + zeile.cache_schreiben * p.cache_schreiben) +
            zeile.cache_lesen * p.cache_lesen) *
           p.faktor / 1000000.0;
}

std::optional<double> kosten(const TokenZeile& zeile, const nlohmann::json& einstellungen) {
    auto p = preis_fuer(zeile.modell, einstellungen);
    if (!p) return std::nullopt;
    return kosten(zeile, *p);
}

}
