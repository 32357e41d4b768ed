#pragma once
// The window that offers a newer signed release: install now, or hide it for this run.
#include <string_view>

struct App;

namespace schale {

enum class UpdateWahl { Nichts, Installieren, Spaeter };

// The window's body for the offered version and its note; which button was clicked.
UpdateWahl zeige_update_inhalt(std::string_view version, std::string_view hinweis);

// Whether the dialog shows: an update is available and that version was not postponed with "Später".
bool update_dialog_offen(const App& a);

// Drawn every frame, on the login screen too, while update_dialog_offen.
void zeige_update_dialog(App& a);

}
