#pragma once
// The rules of the Besucher page and its world map: the request path, country names, place
// texts, the visit filter by map point, the detail rows, the map projection, dot radius and
// hover, and the reader of the embedded land outlines.
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace seiten::besucher {

using Punkt = std::pair<double, double>;  // latitude, longitude

// "/api/besucher?seite={}&bots={}" with the page filter percent-encoded.
std::string pfad(std::string_view seite, bool bots);
bool laden_faellig(const std::optional<std::chrono::steady_clock::time_point>& geladen_um,
                   std::chrono::steady_clock::time_point jetzt);

std::string land_name(std::string_view code);
std::string ort_text(const nlohmann::json& o);
bool hat_koordinaten(const std::optional<Punkt>& ort, const nlohmann::json& besuch);

// A map point as it is drawn: its place, its dot, whether someone is there now, and its object
// in the reply for the hover text.
struct Kartenpunkt {
    Punkt ort;
    float radius = 0;
    bool jetzt = false;
    const nlohmann::json* quelle = nullptr;
};

// A reply and what the page draws from it, made once on the loader's thread: the map points and
// every visit with its place, so neither the frame that meets a new reply nor any other walks
// thousands of records. Pointers are into `antwort`, which never changes after.
struct Besucherstand {
    nlohmann::json antwort = nlohmann::json::object();  // an object, whatever came
    std::vector<Kartenpunkt> punkte;                     // of "punkte" those with numeric lat and lon
    std::vector<const nlohmann::json*> besuche;          // "besucher", in reply order
    std::vector<std::optional<Punkt>> orte;              // per visit: lat and lon where both are numbers
};
using GeteilterStand = std::shared_ptr<const Besucherstand>;
GeteilterStand lies_stand(nlohmann::json antwort);

// The visits that the map point keeps (all without one), in reply order.
std::vector<const nlohmann::json*> besuche_am_ort(const Besucherstand& s, const std::optional<Punkt>& ort);

// The header of one visit in the list, and its open-state key.
std::string besuch_kopf(const nlohmann::json& besuch);
std::string besuch_schluessel(const nlohmann::json& besuch);
// (label, value) rows of the visit details, empty ones left out.
std::vector<std::pair<std::string_view, std::string>> detailzeilen(const nlohmann::json& besuch);
// The path lines, newest first.
std::vector<std::string> weg_zeilen(const nlohmann::json& besuch);

// ---- World map ----

struct Kartenausschnitt {
    std::string_view name;
    float lon_min, lon_max, lat_min, lat_max;
};
inline constexpr std::array<Kartenausschnitt, 3> AUSSCHNITTE{{
    {"Welt", -180, 180, -60, 84}, {"Europa", -12, 38, 34, 62}, {"Deutschland", 5, 16, 47, 55.5f}}};

// Points per degree for an available width: the map fills it unless it would be taller than 460.
float massstab(const Kartenausschnitt& r, float breite);
// Screen position of (lon, lat) for the map's top-left corner.
std::pair<float, float> platziere(const Kartenausschnitt& r, float s, float links, float oben, double lon, double lat);

// People of a point: a non-negative integer, else 1; now: a non-negative integer, else 0.
double personen(const nlohmann::json& punkt);
double jetzt_da(const nlohmann::json& punkt);
float radius(double personen);
std::string punkt_hinweis(const nlohmann::json& punkt);
// The last point within its radius + 2 of the position (none when there is no position).
struct Platziert {
    float x, y, r;
};
std::optional<size_t> getroffen(const std::vector<Platziert>& punkte, std::optional<std::pair<float, float>> maus);
// A click on the hovered point: clears the selection when it is already that point.
std::optional<Punkt> waehle(const std::optional<Punkt>& ort, Punkt punkt);

using Umriss = std::vector<std::pair<float, float>>;  // longitude, latitude
// The pieces of a closed outline to draw, as [first, last] position indices (the last may be
// one past the end: the closing edge back to the first point). Outlines joined across the date
// line jump from 180 to -180 degrees; an edge that jumps more than 180 degrees is left out, so no
// line runs across the whole map. An outline without such an edge is one closed piece.
struct Stueck {
    size_t von = 0, bis = 0;
    bool geschlossen = false;
};
std::vector<Stueck> stuecke(const Umriss& u);
std::vector<Umriss> lies_umrisse(const nlohmann::json& karte);
// The embedded "web/welt.json", parsed once per run.
const std::vector<Umriss>& lade_weltkarte();
// The pieces of each of its outlines, made once per run.
const std::vector<std::vector<Stueck>>& weltkarte_stuecke();

}
