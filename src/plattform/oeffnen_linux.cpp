/*
 * Looks up xdg-open and passes it the address as its sole argument; without it nothing starts.
 */
#include "plattform/oeffnen.h"

#include <string>

#include "plattform/prozess.h"

namespace oeffnen {

bool starte_handler(std::string_view adresse) {
    auto programm = prozess::finde_im_pfad("xdg-open");
    if (!programm) return false;
    return prozess::starte_frei(*programm, {std::string(adresse)});
}

}
