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
#include "seiten/hintergrund.h"
#include "seiten/tokens_regeln.h"
#include "sprache.h"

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
        Sprache sprache = Sprache::De;  // of the project texts
        bool operator==(const Eingaben&) const = default;
    };
    seiten::Hintergrundwerte<Eingaben, seiten::tokens::Auswertung> rechnung;
};

namespace seiten::tokens {

void zeige(SeitenKontext& k, TokensSeite& z);
// The newest figures computed for the page (null before the first): a change of their inputs
// starts computing them again in the background, and the page is drawn anew when they are there.
std::shared_ptr<const Auswertung> auswertung(const SeitenKontext& k, TokensSeite& z, std::chrono::sys_days heute);
// Whether the figures shown are not yet those of the current choice and data.
bool rechnet(const TokensSeite& z);
// Whether the newest computation has ended, so the next frame shows its figures.
bool bereit(const TokensSeite& z);

// The tool cell of every token table: the tool's dot and its display name.
void zeichne_ki_zelle(std::string_view ki);
void zeichne_ki_zelle_kosten(std::string_view ki);

}
