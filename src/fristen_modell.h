#pragma once
// The rules of the deadlines and subscriptions: the next date of a recurring entry, days left
// and status, the page order and the fixed costs. Pure functions over the section's JSON
// objects and today's date.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fristen_modell {

using nlohmann::json;

inline constexpr std::array<std::string_view, 6> FRIST_ARTEN{"Abo", "Fahrzeug", "Vertrag", "Server & Domain", "Termin", "Sonstiges"};
struct Rhythmus {
    uint64_t monate;
    std::string_view name;
};
inline constexpr std::array<Rhythmus, 6> FRIST_RHYTHMEN{{
    {0, "Einmalig"}, {1, "Monatlich"}, {3, "Vierteljährlich"}, {6, "Halbjährlich"}, {12, "Jährlich"}, {24, "Alle 2 Jahre"}}};
inline constexpr int64_t ERINNERUNG_STANDARD = 7;
// The forward roll tries k = 1 … 2399 steps.
inline constexpr int64_t ROLL_SCHRITTE = 2399;

struct FristZeile {
    const json* frist = nullptr;
    std::string datum;
    std::string status;  // ueberfaellig, bald, spaeter, erledigt
    int64_t tage = 0;
};

struct Fixkosten {
    double pro_monat = 0;
    double pro_jahr = 0;
    uint64_t anzahl = 0;
};

// The rhythm in months: "monate" when it is a JSON number holding a whole number above 0
// (1.0 counts as 1); a fraction, 0, a negative number or anything else is a one-off (0). The
// roll, the fixed costs and the "Erledigt" button all read it this way.
int64_t rhythmus(const json& frist);
// The lead time in days: a JSON number truncated toward zero; ERINNERUNG_STANDARD otherwise.
int64_t erinnerung(const json& frist);
bool ist_fertig(const json& frist);

std::optional<std::string> plus_monate(std::string_view datum, int64_t n);
std::string naechster_termin(const json& frist, std::string_view heute);
FristZeile frist_stand(const json& frist, std::string_view heute);
std::vector<FristZeile> fristen_sortiert(const std::vector<json>& eintraege, std::string_view heute);
Fixkosten fixkosten(const std::vector<json>& eintraege);
std::string_view rhythmus_text(int64_t monate);

}
