#include "seiten/laeufe.h"

#include <cmath>
#include <limits>

#include "seiten/gemeinsam.h"
#include "sprache.h"

namespace seiten::laeufe {

// ---------------------------------------------------------------- rules

std::string formatiere_dauer(double sekunden) {
    // Truncate toward zero; NaN is 0 and anything beyond int64 saturates, so no conversion is
    // ever undefined.
    int64_t s = 0;
    if (std::isnan(sekunden))
        s = 0;
    else if (sekunden >= 9223372036854775808.0)
        s = std::numeric_limits<int64_t>::max();
    else if (sekunden <= -9223372036854775808.0)
        s = std::numeric_limits<int64_t>::min();
    else
        s = static_cast<int64_t>(sekunden);
    // Only the hours carry the sign: -3725 s read "-1 Std. 2 Min. 5 Sek.". The magnitudes are
    // taken per part, so even INT64_MIN never overflows.
    int64_t std_ = s / 3600;
    int64_t min = (s % 3600) / 60, sek = s % 60;
    if (min < 0) min = -min;
    if (sek < 0) sek = -sek;
    std::string stunden = (s < 0 && std_ == 0) ? "-0" : std::to_string(std_);
    return sprache::uebersetze(fuelle("{} Std. {} Min. {} Sek.", {stunden, std::to_string(min), std::to_string(sek)}));
}

bool laden_faellig(const LaeufeZustand& z, std::chrono::steady_clock::time_point jetzt) {
    if (z.pausiert) return false;
    return !z.geladen_um || jetzt - *z.geladen_um > std::chrono::seconds(15);
}

std::string_view art_name(std::string_view art) {
    if (art == "prozess") return "Prozess";
    if (art == "auftrag") return "Auftrag";
    return "Log";
}

std::string pid_text(const nlohmann::json& lauf) {
    if (!lauf.is_object()) return {};
    auto it = lauf.find("pid");
    if (it == lauf.end()) return {};
    if (it->is_number_unsigned()) {
        auto v = it->get<uint64_t>();
        return v > 0 ? sprache::uebersetze(fuelle(" · PID {}", {std::to_string(v)})) : std::string{};
    }
    if (it->is_number_integer()) {
        auto v = it->get<int64_t>();
        return v > 0 ? sprache::uebersetze(fuelle(" · PID {}", {std::to_string(v)})) : std::string{};
    }
    return {};
}

std::vector<std::string> logzeilen(const nlohmann::json& lauf) {
    std::vector<std::string> zeilen;
    if (!lauf.is_object()) return zeilen;
    auto it = lauf.find("zeilen");
    if (it == lauf.end() || !it->is_array()) return zeilen;
    for (const auto& z : *it)
        if (z.is_string()) zeilen.push_back(z.get<std::string>());
    return zeilen;
}

}
