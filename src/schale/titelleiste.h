#pragma once
// The title bar "titel": logo and name, the search field that opens the palette, the free
// strip that moves the window, the clock, "+ Neues Projekt" and the window buttons.
#include <string>

#include "schale/rahmen.h"

struct Titeldaten {
    bool angemeldet = false;  // search field, clock and new-project button need a login
    bool rahmenlos = false;   // the window has no system frame: draw our own buttons
    bool maximiert = false;
};

// What the user asked for in this frame; the shell and the window layer carry it out.
struct Titelwunsch {
    bool palette_oeffnen = false;
    bool neues_projekt = false;
    bool schliessen = false;
    bool minimieren = false;
    bool maximieren_umschalten = false;  // maximise or restore button
    bool titel_frei = false;             // the pointer is on the strip but on no widget: a press
                                         // there moves the window, a double click maximises
};

namespace titelleiste {

// The local time now as "hh:mm".
std::string uhrzeit_jetzt();

// One window button, `hoehe` high and KNOPF_BREITE wide; true when clicked.
bool fensterknopf(rahmen::Fensterknopf art, float hoehe);

// The bar's content in the current window.
Titelwunsch zeige_titelleiste(const Titeldaten& d);

// The bar as a full-width window at the top of the main viewport; its height is
// rahmen::STREIFEN_HOEHE.
Titelwunsch zeige(const Titeldaten& d);

}
