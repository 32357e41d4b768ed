#pragma once
// The Statistiken page: streak tiles, the activity calendar of the last year and the project
// charts (tasks per week, status, progress, authors, commits per week).
#include <chrono>
#include <memory>
#include <optional>

#include "auftrag.h"
#include "kontext.h"
#include "seiten/statistik_regeln.h"

struct StatistikSeite {
    Slot<app::GeteilteAntwort> daten = app::neuer_slot<app::GeteilteAntwort>();
    std::optional<std::chrono::steady_clock::time_point> geladen_um;

    // The figures of the inputs they were computed from.
    struct Stand {
        app::GeteilteAntwort antwort;  // held, so a new reply never shares its address
        uint64_t projekte = 0, verlauf = 0, tokens = 0, aufgaben = 0;
        const void* projekte_puffer = nullptr;  // a reload brings a new buffer
        std::chrono::steady_clock::time_point geprueft{};
        std::chrono::sys_days heute{};
        bool gueltig = false;
        seiten::statistik::Tageskarten karten;
        seiten::statistik::Serien serien;
        double commits = 0, erledigt = 0;
        seiten::statistik::Kalender kalender;
        std::array<std::chrono::sys_days, 12> wochen{};
        std::vector<std::string> wochen_namen;
        std::vector<double> pro_woche;
        std::map<std::string, std::map<std::string, double>> commits_pro_projekt;
        std::vector<seiten::statistik::Fortschritt> fortschritt;
    };
    std::shared_ptr<Stand> stand = std::make_shared<Stand>();
};

namespace seiten::statistik {

// Whether a statistics load is due: none started yet, or the last start more than 120 s ago.
bool laden_faellig(const StatistikSeite& z, std::chrono::steady_clock::time_point jetzt);
void zeige(SeitenKontext& k, StatistikSeite& z);
void zeige(SeitenKontext& k, StatistikSeite& z, std::chrono::steady_clock::time_point jetzt);

}
