#pragma once
// The server's event stream on GET "/api/events": the handling of each event and the
// connection loop of one login.
#include <string>
#include <string_view>
#include <vector>

#include "api.h"
#include "kontext.h"
#include "sse.h"

namespace ereignisse {

// ---- The stream of one login ----

inline constexpr auto PAUSE = std::chrono::seconds(3);              // after every connection
inline constexpr auto PAUSE_NACH_401 = std::chrono::seconds(30);    // more, after a refused token
inline constexpr long LESE_ZEITLIMIT_S = 90;                        // silence that ends a connection

struct Stromgriffe {
    ApiKlient api;        // the request and its token
    ApiKlient api_laden;  // the reloads an event asks for
    BestandHandle datenbestand;
    Toasts toasts;
    Abmeldung abgemeldet;
    std::shared_ptr<std::atomic<bool>> tokens_laden;
    GuiKontext ctx;
    Wecker update_wecker;
    std::shared_ptr<Sitzung> sitzung;
};

// Carries out one event; false only for an "aenderung" that was skipped (nothing to repaint).
// A section name that is none of the ten sections is skipped: the server's word does not
// choose what the client requests.
bool behandle(const sse::Ereignis& e, const Stromgriffe& g);

// The stream is up: the server counts as reachable again, and after a break everything is
// reloaded and the update check woken.
void verbunden(const Stromgriffe& g);

// Connect, read, pause, again, until the login ends. A 401 asks for the logout of this login
// only; a failed connection marks the server unreachable, the end of an open stream does not.
void lies_ereignisse(const Stromgriffe& g);
// Starts lies_ereignisse on its own thread.
void hoere_ereignisse(Stromgriffe g);

}
