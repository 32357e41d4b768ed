#pragma once
// The system clipboard, written from any thread and applied by the UI thread. A password copied
// here is marked as secret: Windows keeps it out of the clipboard history, the cloud clipboard
// and clipboard monitors, and it is wiped after 30 s while the clipboard still holds it.
#include <chrono>
#include <cstdint>
#include <string>

namespace zwischenablage {

inline constexpr std::chrono::seconds GEHEIM_DAUER{30};

// Any thread: the text goes onto the clipboard in the next frame (the caller asks for it).
void setze(std::string text, bool geheim = false);

// UI thread, once per frame: writes what was queued, then wipes a secret that is GEHEIM_DAUER
// old when the clipboard still holds it. The seconds until that wipe, or a negative value.
double wende_an(std::chrono::steady_clock::time_point jetzt);

// Logout: a secret still on the clipboard goes now, and nothing queued is written any more.
void vergiss_geheimes();

// How many texts were written with the secret mark (on Linux the mark is a no-op that only counts).
uint64_t geheim_markiert();

// ---- Platform half ----
// UI thread: put the text on the clipboard, with the secret marks when asked; read it back.
void schreibe_system(const std::string& text, bool geheim);
std::string lies_system();

}
