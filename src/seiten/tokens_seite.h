#pragma once
// The Tokens page (seiten/tokens.cpp; named apart from the token rules in src/tokens.h): token usage of the AI tools by tool, model, project and time, with limits,
// costs, sources, heat map, team models and the table with its CSV export.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kontext.h"
#include "seiten/tokens_regeln.h"

struct SeitenKontext;

// The page state, kept for the whole run: the filters, and the figures of the last change.
struct TokensSeite {
    std::string ki, modell, projekt;
    Zeitraum zeitraum = Zeitraum::SiebenTage;

    // What the figures are computed from; a change of any of them computes them again, off the UI thread.
    struct Eingaben {
        uint64_t tokens = 0, einstellungen = 0, projekte = 0;
        seiten::tokens::Filter filter;
        std::chrono::sys_days heute{};
        bool operator==(const Eingaben&) const = default;
    };
    struct Stand {
        Eingaben angefragt;                                           // of the newest computation started
        uint64_t gestartet = 0, gezeigt = 0;                           // numbers of the computations
        std::shared_ptr<const seiten::tokens::Auswertung> werte;       // shown; null until the first arrives
        std::vector<std::shared_ptr<const seiten::tokens::Auswertung>> abgeloest;  // replaced, to be freed apart
        Slot<std::pair<uint64_t, std::shared_ptr<const seiten::tokens::Auswertung>>> ergebnis =
            app::neuer_slot<std::pair<uint64_t, std::shared_ptr<const seiten::tokens::Auswertung>>>();
    };
    std::shared_ptr<Stand> stand = std::make_shared<Stand>();
};

namespace seiten::tokens {

void zeige(SeitenKontext& k, TokensSeite& z);
// The newest figures computed for the page (null before the first): a change of their inputs
// starts computing them again in the background, and the page is drawn anew when they are there.
std::shared_ptr<const Auswertung> auswertung(const SeitenKontext& k, TokensSeite& z, std::chrono::sys_days heute);
// Whether a computation started has not been taken up yet.
bool rechnet(const TokensSeite& z);

// The tool cell of every token table: the tool's dot and its display name.
void zeichne_ki_zelle(std::string_view ki);
void zeichne_ki_zelle_kosten(std::string_view ki);

}
