#include "oeffnen.h"

#include <string>

#include "prozess.h"

namespace oeffnen {

// url.dll's handler opens the address with the program registered for its scheme.
bool starte_handler(std::string_view adresse) {
    return prozess::starte_frei("rundll32", {"url.dll,FileProtocolHandler", std::string(adresse)});
}

}
