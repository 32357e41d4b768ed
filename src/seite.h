#pragma once
// The 17 pages of the window, numbered 1 to 17 in page-table order, and the page switches.
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct Seite {
    static constexpr uint64_t UEBERSICHT = 1;
    static constexpr uint64_t PROJEKTE = 2;
    static constexpr uint64_t EINGANG = 3;
    static constexpr uint64_t LAEUFE = 4;
    static constexpr uint64_t TOKENS = 5;
    static constexpr uint64_t STATISTIK = 6;
    static constexpr uint64_t BEWERBUNGEN = 7;
    static constexpr uint64_t FRISTEN = 8;
    static constexpr uint64_t DATEIEN = 9;
    static constexpr uint64_t ZWISCHENABLAGE = 10;
    static constexpr uint64_t ANMELDEDATEN = 11;
    static constexpr uint64_t RDP = 12;
    static constexpr uint64_t TERMINAL = 13;
    static constexpr uint64_t CHATS = 14;
    static constexpr uint64_t WAECHTER = 15;
    static constexpr uint64_t BESUCHER = 16;
    static constexpr uint64_t EINSTELLUNGEN = 17;
    static constexpr uint64_t ANZAHL = 17;

    // German source texts of the page table; a number outside 1..17 is clamped first.
    static std::string_view titel(uint64_t nr);
    static std::string_view kurztitel(uint64_t nr);
    static std::string_view route(uint64_t nr);

    // 0 becomes 1, anything above 17 becomes 17.
    static uint64_t begrenze(uint64_t nr);

    // A page is hidden only by a boolean false under its key in "konfig"."module": the route
    // without its leading "/", except "/ablage", whose key is "zwischenablage".
    static bool ist_aktiv(const nlohmann::json& module, std::string_view route);

    // The switched-on pages in page-table order.
    static std::vector<uint64_t> sichtbare(const nlohmann::json& module);
};
