#pragma once
// The Bewerbungen page: tabs, filters, "Jetzt dran", the list or pipeline, the detail view and
// the form window. Its state and rules are in bewerbungen_regeln.h. UI thread, Datenbestand
// locked by the caller.
#include <string>

#include "kontext.h"
#include "seiten/bewerbungen_regeln.h"

namespace seiten::bewerbungen {

void zeige(SeitenKontext& k, BewerbungenZustand& z);

// The detail view of one application in its frame (bewerbungen_detail.cpp).
void zeige_karte(SeitenKontext& k, BewerbungenZustand& z, const json& bewerbung, const std::string& heute);
// One field edited in place and saved with "bewerbung.update" when it loses the focus.
void zeige_feld_bearbeitbar(SeitenKontext& k, BewerbungenZustand& z, const std::string& id, std::string_view schluessel,
                            const std::string& gespeichert, std::string_view hinweis, float breite);

// The form window while a form is open (bewerbungen_formular.cpp).
void zeige_formularfenster(SeitenKontext& k, BewerbungenZustand& z);

}
