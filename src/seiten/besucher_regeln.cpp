/*
 * Turns the visitor API's reply into what the page draws: places, texts, dot sizes and hit tests,
 * without drawing or fetching anything itself. lies_stand takes ownership of a reply and indexes
 * it once; its pointers lead into that object and live as long as the Besucherstand that owns it.
 * Numbers and flags that are missing or of another type fall back to defaults. The world outlines
 * take a separate path: read from embedded data on first use, cut at the date line and kept in
 * function statics.
 */
#include "seiten/besucher_regeln.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "api.h"
#include "eingebettet.h"
#include "format.h"
#include "seiten/gemeinsam.h"
#include "sprache.h"

namespace seiten::besucher {

namespace {

std::optional<double> zahl(const nlohmann::json& o, const char* k) {
    if (!o.is_object()) return std::nullopt;
    auto it = o.find(k);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// A non-negative JSON integer; floats and negatives do not count.
std::optional<double> ganzzahl(const nlohmann::json& o, const char* k) {
    if (!o.is_object()) return std::nullopt;
    auto it = o.find(k);
    if (it == o.end()) return std::nullopt;
    // Parsed whole numbers without a minus sign are unsigned; the next line covers those held as
    // int64_t. Above 2^53 the double rounds, so the largest uint64_t becomes 2^64.
    if (it->is_number_unsigned()) return double(it->get<uint64_t>());
    if (it->is_number_integer() && it->get<int64_t>() >= 0) return double(it->get<int64_t>());
    return std::nullopt;
}

std::string trimme(std::string_view s) {
    auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    auto b = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(a, b - a + 1));
}

// The key is checked first because operator[] on a const object must not meet a missing one. The
// number 1 and the string "true" do not equal true here.
bool wahr(const nlohmann::json& o, const char* k) { return o.is_object() && o.contains(k) && o[k] == true; }

}

std::string pfad(std::string_view seite, bool bots) {
    return "/api/besucher?seite=" + kodiere_url(seite) + "&bots=" + (bots ? "1" : "0");
}

bool laden_faellig(const std::optional<std::chrono::steady_clock::time_point>& geladen_um,
                   std::chrono::steady_clock::time_point jetzt) {
    // The comparison is strict: at exactly 15 s the data still counts as fresh. Without a load
    // time a load is due at once.
    return !geladen_um || jetzt - *geladen_um > std::chrono::seconds(15);
}

std::string land_name(std::string_view code) {
    static const std::array<std::pair<std::string_view, std::string_view>, 44> LAENDER{{
        {"DE", "Deutschland"}, {"AT", "Österreich"}, {"CH", "Schweiz"}, {"NL", "Niederlande"}, {"BE", "Belgien"},
        {"FR", "Frankreich"}, {"GB", "Großbritannien"}, {"IE", "Irland"}, {"US", "USA"}, {"CA", "Kanada"},
        {"PL", "Polen"}, {"CZ", "Tschechien"}, {"DK", "Dänemark"}, {"SE", "Schweden"}, {"NO", "Norwegen"},
        {"FI", "Finnland"}, {"IT", "Italien"}, {"ES", "Spanien"}, {"PT", "Portugal"}, {"TR", "Türkei"},
        {"RU", "Russland"}, {"UA", "Ukraine"}, {"RO", "Rumänien"}, {"BG", "Bulgarien"}, {"LT", "Litauen"},
        {"LU", "Luxemburg"}, {"CN", "China"}, {"HK", "Hongkong"}, {"JP", "Japan"}, {"KR", "Südkorea"},
        {"IN", "Indien"}, {"SG", "Singapur"}, {"VN", "Vietnam"}, {"ID", "Indonesien"}, {"AU", "Australien"},
        {"BR", "Brasilien"}, {"AR", "Argentinien"}, {"MX", "Mexiko"}, {"ZA", "Südafrika"}, {"EG", "Ägypten"},
        {"IR", "Iran"}, {"IL", "Israel"}, {"AE", "Emirate"}, {"ZZ", "Unbekannt"},
    }};
    if (code.empty()) return sprache::uebersetze("Unbekannt");
    for (auto [c, n] : LAENDER)
        if (c == code) return sprache::uebersetze(n);
    return sprache::uebersetze(code);
}

std::string ort_text(const nlohmann::json& o) {
    std::string ort = lies_textfeld(o, "ort"), land = land_name(lies_textfeld(o, "land"));
    return ort.empty() ? land : fuelle("{}, {}", {ort, land});
}

bool hat_koordinaten(const std::optional<Punkt>& ort, const nlohmann::json& b) {
    if (!ort) return true;
    auto lat = zahl(b, "lat"), lon = zahl(b, "lon");
    return lat && lon && *lat == ort->first && *lon == ort->second;
}

GeteilterStand lies_stand(nlohmann::json antwort) {
    auto s = std::make_shared<Besucherstand>();
    // The move comes before any pointer is taken, since everything below points into s->antwort.
    // The stand is already on the heap, so returning it does not move the JSON. A reply that is no
    // object leaves the empty default and empty lists.
    if (antwort.is_object()) s->antwort = std::move(antwort);
    const nlohmann::json& a = s->antwort;
    if (auto it = a.find("punkte"); it != a.end() && it->is_array())
        for (const auto& p : *it) {
            auto lat = zahl(p, "lat"), lon = zahl(p, "lon");
            if (!lat || !lon) continue;
            s->punkte.push_back({{*lat, *lon}, radius(personen(p)), jetzt_da(p) > 0, &p});
        }
    if (auto it = a.find("besucher"); it != a.end() && it->is_array()) {
        s->besuche.reserve(it->size());
        s->orte.reserve(it->size());
        for (const auto& b : *it) {
            auto lat = zahl(b, "lat"), lon = zahl(b, "lon");
            // besuche and orte are filled in step, so index i means the same visit in both, as
            // besuche_am_ort relies on. A visit without a place gets nullopt instead of being
            // skipped.
            s->besuche.push_back(&b);
            s->orte.push_back(lat && lon ? std::optional(Punkt{*lat, *lon}) : std::nullopt);
        }
    }
    return s;
}

std::vector<const nlohmann::json*> besuche_am_ort(const Besucherstand& s, const std::optional<Punkt>& ort) {
    if (!ort) return s.besuche;
    std::vector<const nlohmann::json*> aus;
    for (size_t i = 0; i < s.besuche.size(); ++i)
        if (s.orte[i] == ort) aus.push_back(s.besuche[i]);
    return aus;
}

std::string besuch_kopf(const nlohmann::json& b) {
    std::string vorn = wahr(b, "jetzt") ? sprache::uebersetze("GERADE DA") + " · " : "";
    std::string geraet = wahr(b, "bot") ? sprache::uebersetze("Bot")
                                        : fuelle("{}, {}, {}", {lies_textfeld(b, "geraet"), lies_textfeld(b, "system"), lies_textfeld(b, "browser")});
    return vorn + format::zeitpunkt(lies_textfeld(b, "zeit")) + " · " + ort_text(b) + " · " + geraet + " · " +
           sprache::uebersetze(fuelle("{} Aufrufe", {lies_textfeld(b, "aufrufe")}));
}

// Two visits with the same ip and agent yield the same key and so share their open state.
std::string besuch_schluessel(const nlohmann::json& b) { return lies_textfeld(b, "ip") + "|" + lies_textfeld(b, "agent"); }

std::vector<std::pair<std::string_view, std::string>> detailzeilen(const nlohmann::json& b) {
    std::string ort;
    // The country is tested before land_name, which turns an empty code into "Unbekannt" and would
    // produce a place row where nothing is known.
    for (std::string teil : {lies_textfeld(b, "ort"), lies_textfeld(b, "region"),
                             lies_textfeld(b, "land").empty() ? std::string() : land_name(lies_textfeld(b, "land"))})
        if (!teil.empty()) ort += (ort.empty() ? "" : ", ") + teil;
    std::vector<std::pair<std::string_view, std::string>> alle{
        {"IP-Adresse", lies_textfeld(b, "ip")},
        {"Ort (geschätzt)", ort},
        {"Anbieter", lies_textfeld(b, "anbieter")},
        {"Gerät", lies_textfeld(b, "geraet")},
        {"System", fuelle("{} {}", {lies_textfeld(b, "system"), lies_textfeld(b, "systemVersion")})},
        {"Browser", fuelle("{} {}", {lies_textfeld(b, "browser"), lies_textfeld(b, "version")})},
        {"Sprachen", lies_textfeld(b, "sprachen")},
        {"Kommt von", lies_textfeld(b, "von")},
        {"Verbindung", lies_textfeld(b, "protokoll")},
        {"Datenschutz-Signal", lies_textfeld(b, "signale")},
        {"Erster Besuch", b.is_object() && b.contains("erste") ? format::zeitpunkt(lies_textfeld(b, "erste")) : ""},
        {"Browser-Kennung", lies_textfeld(b, "agent")},
    };
    std::vector<std::pair<std::string_view, std::string>> zeilen;
    // Trimming matters for the paired rows: "{} {}" with two empty values leaves a space, not an
    // empty string.
    for (auto& z : alle)
        if (!trimme(z.second).empty()) zeilen.push_back(std::move(z));
    return zeilen;
}

std::vector<std::string> weg_zeilen(const nlohmann::json& b) {
    std::vector<std::string> z;
    if (!b.is_object() || !b.contains("weg") || !b["weg"].is_array()) return z;
    const auto& weg = b["weg"];
    for (auto it = weg.rbegin(); it != weg.rend(); ++it)
        z.push_back(format::zeitpunkt(lies_textfeld(*it, "zeit")) + "  " + lies_textfeld(*it, "seite") + lies_textfeld(*it, "pfad"));
    return z;
}

float massstab(const Kartenausschnitt& r, float breite) {
    float w = r.lon_max - r.lon_min, h = r.lat_max - r.lat_min;
    // For "Welt" (360 by 144 degrees) a width of 720 gives a = 2 and b = 3.19, so the scale is 2
    // and the map 288 tall. A width of 1440 gives a = 4, and b holds the height at 460.
    float a = breite / w, b = 460 / h;
    return std::isnan(b) ? a : std::min(a, b);
}

std::pair<float, float> platziere(const Kartenausschnitt& r, float s, float links, float oben, double lon, double lat) {
    // Screen y grows downwards while latitude grows upwards, hence lat_max minus lat. On "Welt" at
    // scale 2 with the corner at 0, 0, longitude 0 and latitude 0 land at (360, 168).
    return {links + (float(lon) - r.lon_min) * s, oben + (r.lat_max - float(lat)) * s};
}

double personen(const nlohmann::json& p) { return ganzzahl(p, "personen").value_or(1.0); }
double jetzt_da(const nlohmann::json& p) { return ganzzahl(p, "jetzt").value_or(0.0); }

// The root slows the growth: 1 person gives 4.6, 4 give 6.2, and from 48 on the cap of 14 holds.
float radius(double personen) { return std::min(1.6f * std::sqrt(float(personen)) + 3.0f, 14.0f); }

std::string punkt_hinweis(const nlohmann::json& p) {
    float n = float(personen(p));
    // Converting a float of 2^64 or more to uint64_t is undefined, so such counts are pinned to
    // the maximum first.
    uint64_t ganz = n >= 1.8446744e19f ? std::numeric_limits<uint64_t>::max() : uint64_t(std::max(n, 0.0f));
    double j = jetzt_da(p);
    std::string ort = ort_text(p);
    if (j > 0) return sprache::uebersetze(fuelle("{}: {} Personen, {} gerade da", {ort, std::to_string(ganz), format::ganzzahl(j)}));
    return sprache::uebersetze(fuelle("{}: {} Personen", {ort, std::to_string(ganz)}));
}

std::optional<size_t> getroffen(const std::vector<Platziert>& punkte, std::optional<std::pair<float, float>> maus) {
    if (!maus) return std::nullopt;
    std::optional<size_t> treffer;
    for (size_t i = 0; i < punkte.size(); ++i) {
        float dx = maus->first - punkte[i].x, dy = maus->second - punkte[i].y;
        // The loop runs on after a hit, so where dots overlap the one later in the list wins.
        if (std::sqrt(dx * dx + dy * dy) <= punkte[i].r + 2) treffer = i;
    }
    return treffer;
}

std::optional<Punkt> waehle(const std::optional<Punkt>& ort, Punkt punkt) {
    if (ort && *ort == punkt) return std::nullopt;
    return punkt;
}

std::vector<Stueck> stuecke(const Umriss& u) {
    // A longitude difference above 180 means the shorter way crosses the date line: from 179 to
    // -179 it is 358.
    auto springt = [&](size_t a, size_t b) { return std::fabs(u[a].first - u[b].first) > 180; };
    size_t n = u.size();
    std::vector<size_t> spruenge;  // edge i runs from point i to point i + 1 (mod n)
    for (size_t i = 0; i < n; ++i)
        if (springt(i, (i + 1) % n)) spruenge.push_back(i);
    if (n < 2) return {};
    if (spruenge.empty()) return {{0, n - 1, true}};
    // Each piece starts after a jump and runs up to the next one, wrapping round the end.
    std::vector<Stueck> teile;
    for (size_t k = 0; k < spruenge.size(); ++k) {
        // With 4 points and jumps on edges 1 and 3 this gives {2, 3} and {0, 1}. With a single
        // jump on edge 1, bis = 1 lies before von = 2 and becomes 5: points 2, 3, 0, 1, so indices
        // from n up are to be taken mod n.
        size_t von = (spruenge[k] + 1) % n, bis = spruenge[(k + 1) % spruenge.size()];
        teile.push_back({von, bis < von ? bis + n : bis, false});
    }
    return teile;
}

std::vector<Umriss> lies_umrisse(const nlohmann::json& karte) {
    std::vector<Umriss> u;
    if (!karte.is_object() || !karte.contains("features") || !karte["features"].is_array()) return u;
    auto koordinate = [](const nlohmann::json& pos, size_t i) {
        return pos.is_array() && i < pos.size() && pos[i].is_number() ? pos[i].get<float>() : 0.0f;
    };
    for (const auto& f : karte["features"]) {
        if (!f.is_object() || !f.contains("geometry") || !f["geometry"].is_object()) continue;
        const auto& g = f["geometry"];
        if (!g.contains("coordinates") || !g["coordinates"].is_array()) continue;
        // Rings are read straight from "coordinates", the nesting of a GeoJSON Polygon. A ring
        // that is no array still adds an empty outline, for which stuecke returns no pieces.
        for (const auto& ring : g["coordinates"]) {
            Umriss r;
            if (ring.is_array())
                for (const auto& pos : ring) r.emplace_back(koordinate(pos, 0), koordinate(pos, 1));
            u.push_back(std::move(r));
        }
    }
    return u;
}

const std::vector<Umriss>& lade_weltkarte() {
    static std::once_flag einmal;
    static std::vector<Umriss> umrisse;
    // A missing or unreadable map leaves the list empty. call_once counts that as done, so it is
    // not tried again in this run.
    std::call_once(einmal, [] {
        auto datei = eingebettet::finde("web/welt.json");
        if (!datei) return;
        auto wert = api::lies_json(*datei);
        if (auto* j = std::get_if<nlohmann::json>(&wert)) umrisse = lies_umrisse(*j);
    });
    return umrisse;
}

const std::vector<std::vector<Stueck>>& weltkarte_stuecke() {
    // The outer index is that of lade_weltkarte, because an outline without pieces gets an empty
    // entry too.
    static const std::vector<std::vector<Stueck>> teile = [] {
        std::vector<std::vector<Stueck>> t;
        for (const auto& u : lade_weltkarte()) t.push_back(stuecke(u));
        return t;
    }();
    return teile;
}

}
