#include "seiten/limit_feldtexte.h"

#include <nlohmann/json.hpp>

#include "format.h"

namespace seiten {

namespace {

// A text or a boolean in place of a number is no limit; the field then starts empty.
std::string feldtext(const nlohmann::json& limits, std::string_view ki, const char* zeitraum) {
    if (!limits.is_object()) return {};
    auto eintrag = limits.find(std::string(ki));
    if (eintrag == limits.end() || !eintrag->is_object()) return {};
    auto wert = eintrag->find(zeitraum);
    if (wert == eintrag->end() || !wert->is_number()) return {};
    return format::ganzzahl(wert->get<double>());
}

}

std::array<std::pair<std::string, std::string>, LIMIT_KIS.size()> limit_feldtexte(const nlohmann::json& limits) {
    std::array<std::pair<std::string, std::string>, LIMIT_KIS.size()> aus;
    for (size_t i = 0; i < LIMIT_KIS.size(); ++i)
        aus[i] = {feldtext(limits, LIMIT_KIS[i].schluessel, "tag"), feldtext(limits, LIMIT_KIS[i].schluessel, "woche")};
    return aus;
}

}
