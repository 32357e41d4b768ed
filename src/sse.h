#pragma once
// Server-Sent Events read piece by piece as they come off the socket: lines, then events.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sse {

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

}
