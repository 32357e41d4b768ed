#pragma once
// Handing a web or mail address to the system's handler for addresses (the browser, the mail
// program). The address reaches the handler as one argument; no shell sees it.
#include <string_view>

namespace oeffnen {

// Starts the handler with the address and returns at once. False when it could not be started.
bool starte_handler(std::string_view adresse);

}
