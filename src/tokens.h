#pragma once
// Token usage of the AI tools: the records the server delivers and the rules built on them
// (today's and this week's usage, reached limits, the estimated price of one record).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

// One usage record: a ten-position array of the token data's "zeilen".
struct TokenZeile {
    std::string datum;  // "YYYY-MM-DD"
    uint64_t stunde = 0;
    std::string ki;
    std::string modell;
    std::string projekt;  // a project id, "~ohne" or another "~" key
    double input = 0;
    double output = 0;
    double cache_schreiben = 0;
    double cache_lesen = 0;
    double anfragen = 0;

    static TokenZeile aus_json(const nlohmann::json& wert);
    // input + output + cache_schreiben + cache_lesen, added in this order.
    double summe() const { return input + output + cache_schreiben + cache_lesen; }
};

struct TokenVerbrauch {
    struct ProKi {
        double heute = 0;
        double woche = 0;
    };
    std::unordered_map<std::string, ProKi> pro_ki;
    double heute = 0;
    double woche = 0;     // Monday up to today, and anything dated later
    double vorwoche = 0;  // last week's Monday up to the same weekday as today
};

struct LimitWarnung {
    std::string ki;
    std::string_view art;  // "Tageslimit" or "Wochenlimit" (German, translated where shown)
    double verbraucht = 0;
    double limit = 0;
    double anteil = 0;
};

namespace tokens {

// ---- Local calendar days ----

// The local calendar date of the instant (through the time-zone database of the C library).
std::chrono::sys_days lokaler_tag(std::chrono::system_clock::time_point zeit);
// "YYYY-MM-DD" of a calendar day.
std::string tag_text(std::chrono::sys_days tag);
// Monday 0 … Sunday 6.
unsigned wochentag(std::chrono::sys_days tag);

// The date texts the weekly figures compare against, counted in calendar days from today's local
// date, so a daylight-saving change never moves a bound by a day.
struct Wochengrenzen {
    std::string heute;
    std::string montag;       // today minus the weekday number of days
    std::string vor_anfang;   // that Monday minus 7 days
    std::string vor_ende;     // today minus 7 days
};
Wochengrenzen wochengrenzen(std::chrono::sys_days heute);

std::vector<TokenZeile> lies_zeilen(const nlohmann::json& tokens);

// The total of the rows of one day and tool.
struct Tagessumme {
    std::string datum, ki;
    double summe = 0;
};
// The rows' totals by day and tool, ordered by day, then tool (byte order), each summed in row
// order: the weekly figures are a pass over these, a few per day, not over every row.
std::vector<Tagessumme> tagessummen(const std::vector<TokenZeile>& zeilen);

TokenVerbrauch verbrauch(const std::vector<TokenZeile>& zeilen);
TokenVerbrauch verbrauch(const std::vector<TokenZeile>& zeilen, std::chrono::system_clock::time_point jetzt);
TokenVerbrauch verbrauch(const std::vector<TokenZeile>& zeilen, const Wochengrenzen& g);
TokenVerbrauch verbrauch(const std::vector<Tagessumme>& tage, const Wochengrenzen& g);

// Every daily and weekly limit of the settings' "limits" with its use, by tool key, the daily
// limit first.
std::vector<LimitWarnung> alle_limits(const nlohmann::json& einstellungen, const TokenVerbrauch& verbrauch);
// Those of them used to at least 80 %.
std::vector<LimitWarnung> limit_warnungen(const nlohmann::json& einstellungen, const TokenVerbrauch& verbrauch);

// The estimated cost in euros from the settings' "preise"; none when no price applies.
std::optional<double> kosten(const TokenZeile& zeile, const nlohmann::json& einstellungen);
// The same in two steps, so a pass over many rows looks each model's price up once: the price
// that applies to a model name (none: no price), and the cost of a row at that price.
struct Preis {
    double input = 0, output = 0, cache_schreiben = 0, cache_lesen = 0;  // per million tokens
    double faktor = 1;   // to euros
    bool null = false;   // the entry is no object: a price of zero
};
std::optional<Preis> preis_fuer(std::string_view modell, const nlohmann::json& einstellungen);
double kosten(const TokenZeile& zeile, const Preis& preis);
// The longest of the keys (all prefixes of one model name).
std::string_view laengster_praefix(const std::vector<std::string_view>& schluessel);

}
