#pragma once
// The Fristen & Abos page: the deadlines grouped by urgency with the next one and the fixed
// costs, their row actions and the deadline form. UI thread, Datenbestand locked by the caller.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "fristen_modell.h"
#include "kontext.h"
#include "seiten/gemeinsam.h"
#include "stil.h"

// The edited texts of one deadline. The window stays open while its save runs and closes once
// the server has taken it, so a refused save keeps everything typed.
struct FristFormular {
    std::string id;  // empty: a new deadline
    std::string name, datum, art, monate = "0", betrag, erinnerung, notiz;
    seiten::Sendung sendung;
};

struct FristenZustand {
    std::optional<FristFormular> formular;
    std::optional<std::string> loeschen_bestaetigen;
};

namespace seiten::fristen {

void zeige(SeitenKontext& k, FristenZustand& z);

// ---- Rules ----

// The form of a stored deadline ("Bearbeiten"): its stored date, not the rolled one.
FristFormular formular_aus(const nlohmann::json& frist);
// The data of "frist.neu" / "frist.update", or the (German) error text of the first failed check.
std::variant<nlohmann::json, std::string> speicher_daten(const FristFormular& f);
// The row's date label: weekday and date, without the year in the current year.
std::string formatiere_datum(std::string_view datum, std::string_view heute);
stil::Farbe hol_stand_farbe(std::string_view status);

}
