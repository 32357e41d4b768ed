#pragma once
// The Remote-Desktop page: the two target cards, or the running session with its status row,
// toolbar, send-text panel, view and login window.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fernsteuerung/sitzung.h"
#include "kontext.h"

struct SeitenKontext;

struct RdpSeite {
    std::optional<RdpSitzung> sitzung;
    std::string meldung;  // "Getrennt: …" of the last session
    std::vector<std::pair<std::string, std::string>> anmeldefelder;
    std::string sende_text;
    std::optional<std::chrono::steady_clock::time_point> status_abgefragt;
    Slot<nlohmann::json> status = app::neuer_slot<nlohmann::json>();
    bool zwischenablage_offen = false;
};

namespace rdp {
// The view of one session; `abstand` points stay free below it.
void zeige(RdpSitzung& s, float abstand);
}

namespace seiten::rdp {

struct Ziel {
    std::string_view titel;
    std::string_view id;
    std::string_view aus;  // the status line when guacd runs and the target does not
};
inline constexpr Ziel ZIELE[] = {
    {"Mein PC", "pc", "PC aus oder RDP/PC-Brücke nicht an"},
    {"Server-Desktop", "vps", "Server-Desktop aus oder xrdp nicht an"},
};

// Ready: a reply object in which "guacd" and the target's field are both the value true.
bool bereit(const std::optional<nlohmann::json>& status, std::string_view ziel);
std::string_view statuszeile(const std::optional<nlohmann::json>& status, const Ziel& ziel);
// The start size of a session in an area of w x h points.
std::pair<uint32_t, uint32_t> startgroesse(float w, float h);
// The label of a login parameter; none for a name the login window does not know.
std::optional<std::string_view> anmeldelabel(std::string_view name);
// The six keys of "Strg+Alt+Entf".
void sende_strg_alt_entf(RdpSitzung& s);
// Sends and empties the login fields, one argv stream each.
void sende_anmeldung(RdpSitzung& s, std::vector<std::pair<std::string, std::string>>& felder);

void zeige(SeitenKontext& k, RdpSeite& seite);

}  // namespace seiten::rdp

namespace app {
// GET "/api/rdp/status" into the slot; a failure keeps its content.
void lade_rdp_status(const SeitenKontext& k, Slot<nlohmann::json> slot);
}
