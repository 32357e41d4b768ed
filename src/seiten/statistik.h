#pragma once
// The Statistiken page: streak tiles, the activity calendar of the last year and the project
// charts (tasks per week, status, progress, authors, commits per week).
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "auftrag.h"
#include "kontext.h"
#include "seiten/hintergrund.h"
#include "seiten/statistik_regeln.h"
#include "sprache.h"

struct StatistikSeite {
    Slot<app::GeteilteAntwort> daten = app::neuer_slot<app::GeteilteAntwort>();
    std::optional<std::chrono::steady_clock::time_point> geladen_um;

    // What the figures are computed from; a change of any of them computes them again, off the
    // UI thread, from what the loader derived of the store with its sections.
    struct Eingaben {
        app::GeteilteAntwort antwort;  // held, so a new reply never shares its address
        uint64_t projekte = 0, verlauf = 0, tokens = 0;  // the store's numbers of the sections read
        std::chrono::sys_days heute{};
        Sprache sprache = Sprache::De;  // of the week and month names
        bool operator==(const Eingaben&) const = default;
    };
    seiten::Hintergrundwerte<Eingaben, seiten::statistik::Figuren> rechnung;
};

namespace seiten::statistik {

// Whether a statistics load is due: none started yet, or the last start more than 120 s ago.
bool laden_faellig(const StatistikSeite& z, std::chrono::steady_clock::time_point jetzt);
void zeige(SeitenKontext& k, StatistikSeite& z);
void zeige(SeitenKontext& k, StatistikSeite& z, std::chrono::steady_clock::time_point jetzt);
// The newest figures (null before the first): a change of their inputs starts computing them
// again in the background, and the page is drawn anew when they are there.
// The name of the project with that id in the store, as drawn beside its figures; when no project
// has it, its key (`schluessel_sonst`) or "". UI thread.
std::string projektname(const Datenbestand& d, std::string_view id, bool schluessel_sonst);
std::shared_ptr<const Figuren> figuren_fuer(const SeitenKontext& k, StatistikSeite& z, const app::GeteilteAntwort& antwort,
                                           std::chrono::sys_days heute);
// Whether the newest computation has ended, so the next frame shows its figures.
bool bereit(const StatistikSeite& z);

}
