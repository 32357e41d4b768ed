#pragma once
// The plain rules of the local set-up: reading a child's log, the local server's port and
// address, the runtime probe's answer, digests and the local server's proof of identity.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "sprache.h"

// The German error text of the step that failed.
struct Fehlertext {
    std::string text;
    bool operator==(const Fehlertext&) const = default;
};

namespace einrichten {

constexpr uint16_t STANDARD_PORT = 4321;

// The last line of a log that holds more than white space, without its line end.
std::optional<std::string> letzte_zeile(std::string_view text);

// "port" of a "config.json" text: a JSON integer from 1 to 65535, else 4321.
uint16_t lies_port(std::string_view config_text);

// "http://127.0.0.1:{}".
std::string lokale_adresse(uint16_t port);

// The saved address names this PC's server on the port (trailing "/" ignored).
bool ist_lokaler_server(std::string_view adresse, uint16_t port);

// The address with every trailing "/" removed.
std::string_view ohne_schraegstrich(std::string_view adresse);

// "de", "en" or "pl" for "setup.js".
std::string_view sprachargument(Sprache s);

// HMAC-SHA256 of the nonce under the key (both hex text), as 64 lower-case hex digits; empty
// when the key is no hex text of 32 bytes. The local server answers its status probe with it.
std::string kennung(std::string_view schluessel_hex, std::string_view nonce);
// 32 random bytes as hex.
std::string zufall_hex();

// Equal texts, compared in constant time.
bool gleich_sicher(std::string_view a, std::string_view b);

}

namespace bruecke {

// The runtime's answer to the version probe: its first line a version number above 2204
// (major × 100 + minor), its second line its own path, which is returned.
std::optional<std::string> lies_node_antwort(std::string_view ausgabe);

// SHA-256 as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

}
