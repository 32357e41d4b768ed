#pragma once
// The page dispatcher: the current page with its own state inside App, the vault-gated pages
// behind the gate.
#include <cstdint>
#include <optional>
#include <string>

#include "kontext.h"

struct App;

namespace seiten {

// Draws page `seite` (1..17); only the Projekte page reads `offenes_projekt`. The caller holds
// the store's lock for the whole call (k.daten). Whether the page is switched on is not
// checked here: the bars only offer pages that are.
void zeige(uint64_t seite, const std::optional<std::string>& offenes_projekt, SeitenKontext& k, App& app);

}
