#pragma once
// Starting other programs directly, never through a shell: each argument reaches the program as
// exactly one argument, whatever characters it holds.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace prozess {

// One change of the child's environment: a value sets the variable, none removes it. Only the
// child's copy changes; the program's own environment stays as it is.
struct Umgebung {
    std::string name;
    std::optional<std::string> wert;
};

// Everything that makes one child process.
struct Befehl {
    std::filesystem::path programm;
    std::vector<std::string> argumente;
    std::optional<std::filesystem::path> ordner;  // working folder; none: the program's own
    std::vector<Umgebung> umgebung;               // applied in order to a copy of the environment
    // Bytes written to standard input, which is then closed; none: the null device.
    std::optional<std::string> eingabe;
    // Standard output and standard error both into this file, created empty (user-only) for the
    // run; none: a waited child's output is captured, a detached child inherits the program's.
    std::optional<std::filesystem::path> protokoll;
    bool ohne_konsole = true;  // Windows: no console window opens for it
};

struct Ausgang {
    int code = -1;              // exit status; -1 when the child ended by a signal
    std::string ausgabe;        // standard output, when captured
    std::string fehlerausgabe;  // standard error, when captured
};

using Dauer = std::chrono::milliseconds;

// Runs the child to its end and returns its exit status and captured output. A child still
// running after `zeitlimit` is ended (with what it started) and the run fails with a text that
// says so; none waits without end (only for children that wait for a person, such as a file
// dialog). Otherwise fails with the system's error text when the log cannot be created or the
// child cannot be started. Blocks the calling thread; never call it on the UI thread.
std::variant<Ausgang, std::string> fuehre_aus(const Befehl& befehl, std::optional<Dauer> zeitlimit);

// Starts the child and returns at once; it runs on by itself, outlives the program, and is
// reaped when it ends. The system's error text when it could not be started.
std::optional<std::string> starte_frei(const Befehl& befehl);

// The program found through PATH (a name holding a separator is taken as a path); none when
// there is no executable file of that name.
std::optional<std::filesystem::path> finde_im_pfad(const std::string& name);

// Short forms for programs with a window of their own (a browser, a terminal, a file manager):
// no console flag, output inherited. `ordner`, when given, is the working folder.
bool starte_frei(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                 const std::optional<std::filesystem::path>& ordner = std::nullopt);
// Standard input closed, no time limit (the child waits for a person). None when not started.
std::optional<Ausgang> fuehre_aus(const std::filesystem::path& programm, const std::vector<std::string>& argumente);

// "{} antwortet nicht und wurde beendet." with the program's file name, translated: the failure
// of a run that outlasted its time limit.
std::string zeitueberschreitung(const std::filesystem::path& programm);

}
