/*
 * Keeps a local picture of the server's vault and sends the requests that change it. A background
 * poll asks for the status every 15 seconds while its login lasts, and the unlock and lock jobs
 * write the outcome of their own request into the same TresorStatus, without waiting for the next
 * poll. The _faden functions block on the network and are started as background jobs by their
 * counterparts. Setting the vault to unlocked happens under a lock shared with the logout: the
 * session's for the poll, the store's for the unlock.
 */
#include "tresor.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "auftrag.h"
#include "bausteine.h"
#include "eingabe.h"
#include "flaeche.h"
#include "sprache.h"
#include "stil.h"

namespace tresor {

void uebernimm_status(TresorStatus& status, const nlohmann::json& antwort) {
    // An unusable reply falls back to the cautious state, locked with a code required; the idle
    // minutes keep their last value.
    if (!antwort.is_object() || antwort.empty()) {
        status.verfuegbar = true;
        status.entsperrt = false;
        status.dauerhaft = false;
        status.zwei_faktor = true;
        return;
    }
    // A value of another type counts as missing: 1 or "true" for "entsperrt" still means locked.
    auto flagge = [&](const char* schluessel, bool sonst) {
        auto it = antwort.find(schluessel);
        return it != antwort.end() && it->is_boolean() ? it->get<bool>() : sonst;
    };
    status.verfuegbar = flagge("verfuegbar", true);
    status.entsperrt = flagge("entsperrt", false);
    status.dauerhaft = flagge("dauerhaft", false);
    status.zwei_faktor = flagge("zweiFaktor", true);
    auto it = antwort.find("leerlaufMin");
    // The parser stores 15 as unsigned, while a value built from a plain int is signed, so both
    // kinds are accepted. With -1 or 15.5 the previous minutes stay.
    if (it != antwort.end() && (it->is_number_unsigned() || (it->is_number_integer() && it->get<int64_t>() >= 0)))
        status.leerlauf_min = uint32_t(it->get<uint64_t>());
}

void lade_status(const ApiKlient& api, TresorStatus& status, Sitzung& sitzung) {
    // The request runs before the lock is taken, so a slow server does not hold up others who need
    // the session.
    auto antwort = api.hol_json("/api/entsperren/status");
    auto* j = std::get_if<nlohmann::json>(&antwort);
    if (!j) return;
    // The logout ends the login under this lock before it resets the status, so the check and
    // the store cannot fall on either side of that reset.
    std::lock_guard l(sitzung.sperre);
    if (sitzung.laeuft()) uebernimm_status(status, *j);
}

void pruefe_status_faden(ApiKlient api, std::shared_ptr<TresorStatus> status, GuiKontext ctx,
                         std::shared_ptr<Sitzung> sitzung) {
    while (sitzung->laeuft()) {
        lade_status(api, *status, *sitzung);
        if (!sitzung->laeuft()) return;
        ctx.neu_zeichnen();
        if (!sitzung->warte(std::chrono::seconds(15))) return;
    }
}

void starte_statuspruefung(ApiKlient api, std::shared_ptr<TresorStatus> status, GuiKontext ctx,
                           std::shared_ptr<Sitzung> sitzung) {
    app::im_hintergrund(ctx, [api = std::move(api), status = std::move(status), ctx, sitzung = std::move(sitzung)] {
        pruefe_status_faden(api, status, ctx, sitzung);
    });
}

std::optional<ApiFehler> entsperre_faden(const ApiKlient& api, TresorStatus& status, const nlohmann::json& body,
                                         const BestandHandle& anmeldung) {
    auto antwort = api.sende_json("/api/entsperren", body);
    if (auto* f = std::get_if<ApiFehler>(&antwort)) return *f;
    const auto& j = std::get<nlohmann::json>(antwort);
    // The order of the tests matters: operator[] on a const object requires the key to exist.
    // Without the flag the unlock counts as temporary.
    bool dauerhaft = j.is_object() && j.contains("dauerhaft") && j["dauerhaft"].is_boolean() && j["dauerhaft"].get<bool>();
    // Under the store's lock, which the logout takes to empty the store before it locks the
    // vault state: an unlock of an ended login cannot land on the next one.
    anmeldung.schreibe([&](Datenbestand&) {
        status.entsperrt = true;
        status.dauerhaft = dauerhaft;
    });
    return std::nullopt;
}

void entsperre(const SeitenKontext& k, nlohmann::json body) {
    app::starte_auftrag(k, [body = std::move(body)](const app::Griffe& g) {
        return entsperre_faden(g.api, *g.tresor, body, g.datenbestand);
    });
}

namespace {
std::optional<ApiFehler> sende_sperre(const ApiKlient& api, TresorStatus& status) {
    // The state changes after the server has confirmed; a failed request leaves the vault shown as
    // unlocked.
    auto antwort = api.sende_json("/api/sperren", nlohmann::json::object());
    if (auto* f = std::get_if<ApiFehler>(&antwort)) return *f;
    status.entsperrt = false;
    status.dauerhaft = false;
    return std::nullopt;
}
}

void sperre_faden(const ApiKlient& api, TresorStatus& status, const Toasts& toasts) {
    if (auto f = sende_sperre(api, status))
        app::melde_fehler(toasts, sprache::uebersetze("Sperren fehlgeschlagen: " + f->text()));
}

void sperre(const GuiKontext& ctx, ApiKlient api, std::shared_ptr<TresorStatus> status, Toasts toasts) {
    app::im_hintergrund(ctx, [api = std::move(api), status = std::move(status), toasts = std::move(toasts)] {
        sperre_faden(api, *status, toasts);
    });
}

void sperre_mit_meldung(const SeitenKontext& k) {
    app::starte_auftrag(k, [](const app::Griffe& g) { return sende_sperre(g.api, *g.tresor); });
}

}
