#pragma once
// The Projekte page: the project list (cards, table, Kanban), the detail of one project with its
// five tabs, and the new-project window. Its state and rules are in projekte_regeln.h.
#include <memory>
#include <optional>
#include <string>

#include "api.h"
#include "kontext.h"
#include "seiten/projekte_regeln.h"

namespace seiten::projekte {

// The listing thread of the Dateien tab: GET "/api/dateien?pfad=" into the slot, unless a newer
// listing (a higher number) has been started meanwhile.
void lade_dateien(ApiKlient api, GuiKontext ctx, std::string ordner, std::shared_ptr<DateienPlatz> platz, uint64_t nummer);

// --- Drawing (UI thread, Datenbestand locked by the caller) ---
void zeige(SeitenKontext& kontext, ProjekteZustand& zustand, const std::optional<std::string>& offenes_projekt);
void zeige_liste(SeitenKontext& kontext, ProjekteZustand& zustand);
void zeige_detail(SeitenKontext& kontext, ProjekteZustand& zustand, const std::string& id);
// A shortcut takes the keyboard focus: the field of the fields card being edited sends its edit
// as on any focus loss (it would not see the loss once the detail is no longer drawn).
void gib_feld_ab(SeitenKontext& kontext, ProjekteZustand& zustand);
// The new-project window for one frame; true when it is to close.
bool zeige_neu_dialog(SeitenKontext& kontext, NeuesProjekt& form);

}
