#include "lokal.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <nlohmann/json.hpp>

namespace {

std::string erlaubt(std::string wert, std::initializer_list<std::string_view> liste, std::string_view ersatz) {
    for (auto w : liste)
        if (wert == w) return wert;
    return std::string(ersatz);
}

}

Design Design::standard() { return Design{}; }

Design Design::bereinige(Design d) {
    d.theme = erlaubt(std::move(d.theme), {"hell", "weiss", "dunkel", "schwarz"}, "dunkel");
    d.akzent = erlaubt(std::move(d.akzent), {"blau", "pink", "gruen", "orange", "violett"}, "orange");
    d.durchsicht = std::min<uint8_t>(d.durchsicht, 70);
    d.sprache = erlaubt(std::move(d.sprache), {"de", "en", "pl"}, "en");
    d.schrift = erlaubt(std::move(d.schrift), {"mono", "tafel", "serif", "system", "verdana"}, "tafel");
    return d;
}

Design Design::aus_json(const nlohmann::json& wert) {
    Design d;
    auto text = [&](const char* name) -> std::string {
        if (!wert.is_object()) return {};
        auto it = wert.find(name);
        return it != wert.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    d.theme = text("theme");
    d.akzent = text("akzent");
    d.sprache = text("sprache");
    d.schrift = text("schrift");
    d.durchsicht = 0;
    if (wert.is_object()) {
        auto it = wert.find("durchsicht");
        if (it != wert.end() && it->is_number()) {
            double v = std::round(it->get<double>());  // halves away from zero
            if (std::isnan(v)) v = 0;
            d.durchsicht = static_cast<uint8_t>(std::clamp(v, 0.0, 70.0));
        }
    }
    return bereinige(std::move(d));
}
