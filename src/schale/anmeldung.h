#pragma once
// The login screen: product name, local time and the card with the login form.
#include <ctime>
#include <string>
#include <string_view>

struct App;

namespace anmeldung {

// The whole screen inside the logged-out central panel.
void zeige(App& a);

// A login may start: no login job running, a password, and an address that is more than white
// space (the 2FA code may be empty: a local server without 2FA needs none).
bool darf_senden(bool laeuft, std::string_view server_adresse, std::string_view passwort);

// Password and token would cross the network in the clear: "http://" to a host that is not this PC.
bool unverschluesselt(std::string_view server_adresse);

// Starts the login job: a fresh client for the trimmed address (unless the session's threads
// still run with the old one), the password as typed and the code trimmed. The fields keep
// their texts.
void sende(App& a);

// "HH:MM" of a local time.
std::string uhrzeit(const std::tm& t);

}
