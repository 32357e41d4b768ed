#pragma once
// Background jobs: the frame every server call runs in, the common treatment of the server's
// error kinds, the generic action call, the data loaders and the login and logout jobs.
//
// A job is a detached thread that owns clones of the handles it needs; it never touches ImGui
// and ends with one repaint request, after all its writes. It may still run while the process
// ends, past the destructors of statics: besides what it holds it reads only statics that are
// never destroyed (literals, and the few shared ones that are never freed).
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "api.h"
#include "kontext.h"
#include "tresor.h"

namespace app {

// ---- Job frame ----

// A plain job on a new detached thread, followed by a repaint request.
void im_hintergrund(const GuiKontext& ctx, std::function<void()> auftrag);

// The handles a page job takes from the page context.
struct Griffe {
    ApiKlient api;
    GuiKontext ctx;
    BestandHandle datenbestand;
    Toasts toasts;
    std::shared_ptr<TresorStatus> tresor;
    Abmeldung abgemeldet;
    std::shared_ptr<std::atomic<bool>> tokens_laden;
};
Griffe griffe(const SeitenKontext& k);

// A page job: runs with the cloned client; an error it returns goes to behandle_api_fehler.
using Seitenauftrag = std::function<std::optional<ApiFehler>(const Griffe&)>;
void starte_auftrag(const SeitenKontext& k, Seitenauftrag auftrag);
// The same for a dialog outside the pages, with the handles it gathered itself.
void starte_auftrag(Griffe g, Seitenauftrag auftrag);

// Missing login: the logout request. Locked vault: unlock state cleared, then one error toast.
// Anything else: its text as an error toast, unchanged (the client translated it already).
void behandle_api_fehler(const ApiFehler& fehler, const Toasts& toasts, TresorStatus& tresor,
                         const Abmeldung& abgemeldet);

// ---- Actions ----

// The section an action type's area (text before the first ".") reloads; "verlauf" for others.
std::string_view abschnitt_fuer_aktion(std::string_view typ);

// POST "/api/aktion", then reload the touched section and (but after "einstellungen.update")
// "verlauf". Returns at once.
void sende_aktion(const SeitenKontext& k, std::string typ, nlohmann::json daten);
// The same, and the new record's "id" of the result goes into the slot (emptied when there is none).
void sende_aktion_mit_id(const SeitenKontext& k, std::string typ, nlohmann::json daten, Slot<std::string> id);
// The "id" of an action's result when it is a text.
std::optional<std::string> ergebnis_id(const nlohmann::json& ergebnis);
// The job body, also called directly where a thread is already running.
std::variant<nlohmann::json, ApiFehler> sende_aktion_faden(const ApiKlient& api, const BestandHandle& datenbestand,
                                                           std::string_view typ, nlohmann::json daten);

// ---- Data loading ----

// GET "/api/alles" and "/api/bruecke" into the store; the error of the first request, if any.
std::optional<ApiFehler> lade_alles(const ApiKlient& api, const BestandHandle& datenbestand);
// Its reply (`text` as hol_text gives it) and the bridge's (none: not loaded) into the store, on
// the loader; the error when the reply is unreadable.
std::optional<ApiFehler> speichere_alles(const BestandHandle& datenbestand, std::string text, uint64_t anfrage,
                                         std::optional<nlohmann::json> bruecke);
// GET "/api/daten/<name>" into that section; a failure leaves the section as it was.
void lade_abschnitt(const ApiKlient& api, const BestandHandle& datenbestand, std::string_view name);
// The same for several sections, one after the other, swapped into the store together.
void lade_abschnitte(const ApiKlient& api, const BestandHandle& datenbestand, std::initializer_list<std::string_view> namen);

// The data loader of one login: full loads every 5 seconds until one succeeds or the login is gone.
void lade_daten_faden(ApiKlient api, BestandHandle datenbestand, Abmeldung abgemeldet, GuiKontext ctx,
                      std::shared_ptr<Sitzung> sitzung);

// GET "/api/tokens" into the store on a new thread; a failure stores an error object. Clears
// the guard when done.
void lade_tokens(const ApiKlient& api, const BestandHandle& datenbestand,
                 std::shared_ptr<std::atomic<bool>> tokens_laden, const GuiKontext& ctx);
void lade_tokens_faden(const ApiKlient& api, const BestandHandle& datenbestand, std::atomic<bool>& tokens_laden);
// The token-load guard of every reader of token data: one load while none is held.
void sichere_tokens(SeitenKontext& k);
// GET "/api/tokens?neu=1": the server reads the tools' logs again.
void lies_tokens_neu(const SeitenKontext& k);

// A JSON reply shared without copying: a page keeps the pointer and sees a new reply as a new one.
using GeteilteAntwort = std::shared_ptr<const nlohmann::json>;
// GET "/api/statistik"; the reply replaces the slot's content, a failure keeps it.
void lade_statistik(const SeitenKontext& k, Slot<GeteilteAntwort> slot);

// ---- Login and logout ----

// What the login job leaves in the login slot: the reply, or the error's display text.
using LoginErgebnis = std::variant<LoginAntwort, std::string>;

// What the bridge-key decision looks at.
struct BrueckenLage {
    bool dieser_pc = false;     // the server runs on this PC
    bool eingerichtet = false;  // a bridge is already set up here
    bool vermerk = false;       // "bruecke.txt" exists: the offer was answered
};
// A login asks for a bridge key only when the offer will show it: the server's bridge key never
// expires, so one asked for and never shown stays live after every logout.
bool will_brueckenschluessel(const BrueckenLage& lage);
// The facts for a login to this address.
BrueckenLage brueckenlage(std::string_view basis);
void melde_an(const GuiKontext& ctx, ApiKlient api, std::string passwort, std::string code, Slot<LoginErgebnis> ergebnis);
LoginErgebnis melde_an_faden(const ApiKlient& api, std::string_view passwort, std::string_view code);

// POST "/api/logout" with the token of the login that ends, then forget that token, but only
// when it is still the client's token: a login that finished meanwhile keeps its own. The login
// ends here either way; a server that did not end it is named in an error toast.
void melde_ab_faden(ApiKlient api, std::optional<std::string> token, const Toasts& toasts);

}
