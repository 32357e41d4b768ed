#pragma once
// The gate in front of the vault-guarded pages and cards, with its unlock form.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kontext.h"
#include "tresor.h"

namespace tresor {

// Whether a gate shows its content: no vault, or unlocked.
bool zeigt_inhalt(const TresorStatus& status);

// The unlock card in place of guarded content; its widgets carry the title as their id, so
// several gates on one page each take their own input.
void zeige_entsperren(SeitenKontext& k, std::string_view titel, std::string_view beschreibung);

// Draws the content with (k, zustand) while the vault is open or absent, else the unlock card;
// a locked page's function is not called at all, so it starts none of its loads.
template <class Zustand, class Inhalt>
void zeige_geschuetzt(SeitenKontext& k, std::string_view titel, std::string_view beschreibung, Zustand& zustand,
                      Inhalt&& inhalt) {
    if (zeigt_inhalt(*k.tresor)) inhalt(k, zustand);
    else zeige_entsperren(k, titel, beschreibung);
}

// The unlock form's submission rule: with a password and a code that is more than white space
// (or any code, also none, where the server unlocks without 2FA), both texts are taken out of
// the form (it is empty from now on) and the request body comes back; otherwise nothing changes.
std::optional<nlohmann::json> nimm_entsperr_anfrage(EntsperrFormular& formular, bool code_noetig = true);

}
