#pragma once
// The plain GET of the set-up steps (the runtime download, the local server's status probe):
// no token, no user agent of the program's, limits chosen by the caller.
#include <cstddef>
#include <string>
#include <variant>

namespace netz {

struct Grenzen {
    long verbindung_ms = 10000;  // connect time-out
    long gesamt_ms = 0;          // whole request; 0: none
    long stillstand_s = 0;       // fails when less than one byte a second arrives this long; 0: never
    size_t hoechstens = 0;       // body bytes kept; what follows is not read (0: no limit)
};

struct Antwort {
    long status = 0;
    std::string koerper;
};

// The reply with any status, or the client's error text.
std::variant<Antwort, std::string> hole(const std::string& adresse, const Grenzen& grenzen);

}
