#include "plattform/dateidialog.h"

#include "plattform/prozess.h"
#include "sprache.h"

namespace fs = std::filesystem;

namespace dateidialog {

std::variant<std::vector<fs::path>, std::string> waehle_dateien(std::string_view titel) {
    // zenity (GNOME, and the portal's own dialog where the desktop routes it), then kdialog.
    // Both print one path per line; a newline cannot be part of a name they return here.
    std::string t(titel);
    if (auto zenity = prozess::finde_im_pfad("zenity")) {
        auto aus = prozess::fuehre_aus(*zenity, {"--file-selection", "--multiple", "--separator=\n", "--title=" + t});
        if (aus) return aus->code == 0 ? lies_ausgabe(aus->ausgabe) : std::vector<fs::path>{};
    }
    if (auto kdialog = prozess::finde_im_pfad("kdialog")) {
        auto aus = prozess::fuehre_aus(*kdialog, {"--title", t, "--getopenfilename", "--multiple", "--separate-output", "."});
        if (aus) return aus->code == 0 ? lies_ausgabe(aus->ausgabe) : std::vector<fs::path>{};
    }
    return sprache::uebersetze("Kein Dateidialog vorhanden. Installiere zenity oder kdialog, oder zieh die Dateien ins Fenster.");
}

}
