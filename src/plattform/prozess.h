#pragma once
// Starting other programs directly, never through a shell: each argument reaches the program as
// exactly one argument, whatever characters it holds.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace prozess {

// The program found through PATH (a name holding a separator is taken as a path); none when
// there is no executable file of that name.
std::optional<std::filesystem::path> finde_im_pfad(const std::string& name);

// Starts the program with the arguments and returns at once; the child runs on by itself (it is
// reaped in the background). `ordner`, when given, is its working folder. False when it could
// not be started.
bool starte_frei(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                 const std::optional<std::filesystem::path>& ordner = std::nullopt);

struct Ausgang {
    int code = -1;           // exit status; -1 when the child ended by a signal
    std::string ausgabe;     // everything it wrote to standard output
};

// Runs the program to its end with standard input closed and returns its standard output.
// Blocks the calling thread; never call it on the UI thread. None when it could not be started.
std::optional<Ausgang> fuehre_aus(const std::filesystem::path& programm, const std::vector<std::string>& argumente);

}
