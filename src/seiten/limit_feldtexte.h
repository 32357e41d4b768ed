#pragma once
// Start texts of the settings card "Token-Limits": a day and a week limit per AI tool.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace seiten {

struct LimitKi {
    std::string_view schluessel;  // member name in "limits"
    std::string_view label;       // name shown on the card
};

inline constexpr std::array<LimitKi, 3> LIMIT_KIS{{
    {"claude", "Claude"},
    {"codex", "Codex"},
    {"antigravity", "Antigravity"},
}};

// One (day, week) pair per row of LIMIT_KIS, in table order: a stored number in the German
// integer form (500.000), the empty text for anything else. `limits` is the settings' "limits"
// member, or null when they hold none.
std::array<std::pair<std::string, std::string>, LIMIT_KIS.size()> limit_feldtexte(const nlohmann::json& limits);

}
