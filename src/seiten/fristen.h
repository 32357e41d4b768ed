#pragma once
// The Fristen & Abos page: the deadlines grouped by urgency with the next one and the fixed
// costs, their row actions and the deadline form. UI thread, Datenbestand locked by the caller.
#include <array>
#include <cstdint>
#include <memory>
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

struct Datenbestand;
// The edited texts of one deadline. The window stays open while its save runs and closes once
// the server has taken it, so a refused save keeps everything typed.
struct FristFormular {
    std::string id;  // empty: a new deadline
    std::string name, datum, art, monate = "0", betrag, erinnerung, notiz;
    seiten::Sendung sendung;
    // A new record's form gives its first field the keyboard in its first frame, so what is
    // typed right after opening goes into it.
    bool fokus = true;
};

// The deadlines as the page groups them: rows in page order, each group's rows (places in
// `zeilen`, in the order of seiten::fristen::GRUPPEN) and the fixed costs.
struct FristenListe {
    std::vector<fristen_modell::FristZeile> zeilen;
    std::array<std::vector<uint32_t>, 4> gruppen;
    fristen_modell::Fixkosten kosten;
};

// The texts of a deadline form, to tell the texts it opened with from those it holds now.
using FristTexte = std::array<std::string, 7>;

struct FristenZustand {
    std::optional<FristFormular> formular;
    FristTexte formular_anfang;  // the texts the open form started with
    std::optional<std::string> loeschen_bestaetigen;
    // Kept while the section and the day stay the same: the rows roll their dates forward.
    struct Vorrat {
        uint64_t stand = 0;
        const void* daten = nullptr;
        size_t anzahl = 0;
        std::string heute;
        bool gueltig = false;
        FristenListe liste;
    } vorrat;
};

// The list for one day, made by the loader beside the records (leite_ab), off the UI thread.
struct FristenVorab {
    FristenListe liste;
    std::string heute;
    // The records it was made from: swapping the section moves them and this along together.
    const nlohmann::json* daten = nullptr;
    size_t anzahl = 0;
};

namespace seiten::fristen {

void zeige(SeitenKontext& k, FristenZustand& z);

// ---- Rules ----

struct Gruppe {
    std::string_view status, titel;
};
inline constexpr Gruppe GRUPPEN[] = {{"ueberfaellig", "Überfällig"}, {"bald", "Bald fällig"}, {"spaeter", "Später"}, {"erledigt", "Erledigt"}};

FristenListe liste_aus(const std::vector<nlohmann::json>& fristen, std::string_view heute);
std::shared_ptr<const FristenVorab> leite_vorab(const std::vector<nlohmann::json>& fristen, std::string heute);
// The store's deadlines for today: the loader's, or made again only when the section or the day
// changed.
const FristenListe& liste(const Datenbestand& d, FristenZustand& z, const std::string& heute);

// The form of a stored deadline ("Bearbeiten"): its stored date, not the rolled one.
FristFormular formular_aus(const nlohmann::json& frist);
FristTexte texte(const FristFormular& f);
// The open form holds what is not saved yet: texts typed since it opened, or a save that runs.
bool ungespeichert(const FristenZustand& z);
// The data of "frist.neu" / "frist.update", or the (German) error text of the first failed check.
std::variant<nlohmann::json, std::string> speicher_daten(const FristFormular& f);
// The row's date label: weekday and date, without the year in the current year.
std::string formatiere_datum(std::string_view datum, std::string_view heute);
stil::Farbe hol_stand_farbe(std::string_view status);

}
