#pragma once
// The Tokens page (seiten/tokens.cpp; named apart from the token rules in src/tokens.h): token usage of the AI tools by tool, model, project and time, with limits,
// costs, sources, heat map, team models and the table with its CSV export.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "seiten/tokens_regeln.h"

struct SeitenKontext;

// The page state, kept for the whole run: the filters, and the figures of the last change.
struct TokensSeite {
    std::string ki, modell, projekt;
    Zeitraum zeitraum = Zeitraum::SiebenTage;

    // What the figures were computed from; recomputed only when one of these changed.
    struct Stand {
        uint64_t tokens = 0, einstellungen = 0, projekte = 0;
        seiten::tokens::Filter filter;
        std::chrono::sys_days heute{};
        bool gueltig = false;
        seiten::tokens::Auswertung werte;
    };
    std::shared_ptr<Stand> stand = std::make_shared<Stand>();
};

namespace seiten::tokens {

void zeige(SeitenKontext& k, TokensSeite& z);
// The figures for the store as it is now (recomputed only after a change of their inputs).
const Auswertung& auswertung(const SeitenKontext& k, TokensSeite& z, std::chrono::sys_days heute);

// The tool cell of every token table: the tool's dot and its display name.
void zeichne_ki_zelle(std::string_view ki);
void zeichne_ki_zelle_kosten(std::string_view ki);

}
