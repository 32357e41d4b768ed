#pragma once
// The frame timer: with QW_BILDZEIT=<file> set, each frame's UI-thread CPU time goes into that
// file, one line per frame: its number, the page shown ("Anmeldung" before a login, "+Laden"
// while the data is not there yet, "+Palette" while the command palette is open), the ImGui part
// (NewFrame, App::update, Render) and the GL part (the font texture's upload, the draw data's GL
// calls and the buffer swap) in milliseconds, tab-separated, under a header line starting with
// "#", and "# ende" after the last frame. The lines are kept in memory and written once a second,
// when many have gathered, when the window goes to rest and at the end.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

struct Bildzeiten {
    std::FILE* datei = nullptr;
    std::string puffer;
    uint64_t bild = 0;
    std::chrono::steady_clock::time_point geschrieben;
};

namespace bildzeit {

// The log the environment asks for; none when QW_BILDZEIT is unset or empty, or its file cannot
// be made (said on stderr).
std::optional<Bildzeiten> aus_umgebung();
std::optional<Bildzeiten> oeffne(const char* pfad);

// One frame's line; written out when a second has passed since the last write or the lines fill 64 KiB.
void vermerke(Bildzeiten& z, std::string_view seite, uint64_t imgui_ns, uint64_t gl_ns);
// Writes out what is kept; a failed write ends the log (said on stderr).
void schreibe(Bildzeiten& z);
void schliesse(Bildzeiten& z);

}
