#pragma once
// Protection of small secrets at rest (the session token) for the current user on this machine.
// On Windows this is the system's data protection; on Linux a secretbox under a random per-user
// key that never leaves this machine's local data folder.
#include <optional>
#include <string>
#include <string_view>

namespace schutz {

// The protected blob, or nullopt when the secret cannot be protected (no key, no randomness).
std::optional<std::string> schuetze(std::string_view klar);
// The secret, or nullopt for a damaged blob or one made for another user or machine.
std::optional<std::string> entschuetze(std::string_view blob);

}
