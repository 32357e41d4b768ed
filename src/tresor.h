#pragma once
// The server's vault: its state as last seen, the status poll and the unlock and lock jobs. The
// gate in front of the guarded pages is the shell's (schale/tresor_tor.h).
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kontext.h"

// Shared without a lock: each field is an atomic of its own, so a reader may see two replies
// mixed for one frame; the next poll corrects it.
struct TresorStatus {
    std::atomic<uint32_t> leerlauf_min{15};  // the server locks again after this many idle minutes
    std::atomic<bool> verfuegbar{true};      // the server has a vault at all
    std::atomic<bool> entsperrt{false};
    std::atomic<bool> dauerhaft{false};      // unlocked until locked by hand
    std::atomic<bool> zwei_faktor{true};     // unlocking asks for a 2FA code (a server set up without one says so)
};

namespace tresor {

// Takes over one reply of GET "/api/entsperren/status"; only "zweiFaktor": false waives the code.
void uebernimm_status(TresorStatus& status, const nlohmann::json& antwort);
// GET "/api/entsperren/status" into the status; a failed request changes nothing, and neither
// does a reply that arrives after its login ended (it would mark the next login as unlocked).
void lade_status(const ApiKlient& api, TresorStatus& status, Sitzung& sitzung);

// The poll of one login: status, repaint, 15 seconds, again, until the login ends.
void pruefe_status_faden(ApiKlient api, std::shared_ptr<TresorStatus> status, GuiKontext ctx,
                         std::shared_ptr<Sitzung> sitzung);
void starte_statuspruefung(ApiKlient api, std::shared_ptr<TresorStatus> status, GuiKontext ctx,
                           std::shared_ptr<Sitzung> sitzung);

// POST "/api/entsperren" with the body; unlocked on success, unless the login it was sent in
// has ended meanwhile (the server keeps an unlock per login).
void entsperre(const SeitenKontext& k, nlohmann::json body);
std::optional<ApiFehler> entsperre_faden(const ApiKlient& api, TresorStatus& status, const nlohmann::json& body,
                                         const BestandHandle& anmeldung);

// POST "/api/sperren" from the footer or the palette. A failure says so in an error toast, so
// nobody walks away from a vault they believe locked.
void sperre(const GuiKontext& ctx, ApiKlient api, std::shared_ptr<TresorStatus> status, Toasts toasts);
void sperre_faden(const ApiKlient& api, TresorStatus& status, const Toasts& toasts);
// The same from the Terminal page, its errors handled as every page job's.
void sperre_mit_meldung(const SeitenKontext& k);

}
