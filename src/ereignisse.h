#pragma once
// The server's event stream (Server-Sent Events on GET "/api/events"): the line reader and the
// handling of each event.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "api.h"
#include "kontext.h"

namespace ereignisse {

// A line longer than this is taken as a broken stream rather than buffered forever.
inline constexpr size_t MAX_ZEILE = 16 * 1024 * 1024;

// Cuts the stream into lines piece by piece as it comes off the socket. Lines end at "\n",
// "\r\n" or a lone "\r"; a "\r\n" split across two pieces is still one line end.
struct Zeilenleser {
    std::string zeile;          // the line read so far
    bool nach_cr = false;       // the last byte was "\r": a "\n" right after it ends nothing
    bool kaputt = false;        // a line was no UTF-8 or too long; the stream must be dropped

    // Appends every line the piece completes (without its line end). False once the stream is unusable.
    bool fuettere(std::string_view stueck, std::vector<std::string>& zeilen);
};

// One "data:" line under the event name in force when it arrived.
struct Ereignis {
    std::string name;
    std::string daten;
};

// Lines to events: "event:" sets the name (kept across empty lines, until the next "event:"),
// each "data:" line is one event of its own; everything else is ignored.
struct Zerleger {
    Zeilenleser leser;
    std::string name;
    std::vector<std::string> zeilen;

    bool fuettere(std::string_view stueck, std::vector<Ereignis>& aus);
};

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
bool behandle(const Ereignis& e, const Stromgriffe& g);

// The stream is up: the server counts as reachable again, and after a break everything is
// reloaded and the update check woken.
void verbunden(const Stromgriffe& g);

// Connect, read, pause, again, until the login ends. A 401 asks for the logout of this login
// only; a failed connection marks the server unreachable, the end of an open stream does not.
void lies_ereignisse(const Stromgriffe& g);
// Starts lies_ereignisse on its own thread.
void hoere_ereignisse(Stromgriffe g);

}
