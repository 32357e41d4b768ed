#pragma once
// Translation of the program's German texts into English and Polish.
//
// The table is built from every file eingebettet/sprache/*.json (one per area of the
// program), read in path order as one JSON object: German text -> ["English", "Polish"].
// A German text with "{}" is a template; each "{}" stands for one value.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

enum class Sprache : uint8_t { De = 0, En = 1, Pl = 2 };

namespace sprache {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}

struct Vorlage {
    // The German text split at every "{}" (n placeholders give n + 1 pieces, some maybe empty).
    std::vector<std::string> teile;
    // [English, Polish], still holding their "{}".
    std::array<std::string, 2> uebersetzungen;
};

struct Sprachtabelle {
    // Texts without "{}".
    std::unordered_map<std::string, std::array<std::string, 2>, sprache::TextHash, std::equal_to<>> eintraege;
    // Templates in the order they are tried: most literal text first.
    std::vector<Vorlage> vorlagen;

    // Translation in column 0 (English) or 1 (Polish); the text itself when nothing matches.
    std::string suche(int spalte, std::string_view text) const;
};

namespace sprache {

// The language texts are shown in, as a Sprache byte; English until the design sets it.
// Read and written from any thread without ordering.
inline std::atomic<uint8_t> AKTUELL{static_cast<uint8_t>(Sprache::En)};

Sprache aktuell();
void setze(Sprache s);

// "de" and "pl" name their languages; every other code means English.
Sprache aus_code(std::string_view code);
// "de", "en" or "pl".
std::string_view code(Sprache s);

// The text without leading and trailing Unicode white space.
std::string_view ohne_leerraum(std::string_view text);

// One table file: its path (for messages) and its bytes.
struct Tabellendatei {
    std::string_view pfad;
    std::string_view inhalt;
};

// Builds the table from the files in the given order, or gives the reason it is invalid.
std::variant<Sprachtabelle, std::string> baue_tabelle(std::span<const Tabellendatei> dateien);

// The table files built into the program, in path order.
std::vector<Tabellendatei> eingebaute_dateien();

// Builds the table from the built-in files; an invalid table ends the program.
Sprachtabelle lade_tabelle();
Sprachtabelle lade_tabelle(std::span<const Tabellendatei> dateien);

// The process-wide table, null until the first translation that needs it.
extern std::atomic<const Sprachtabelle*> TABELLE;

// The text in the current language; texts not in the table come back unchanged.
std::string uebersetze(std::string_view text);
// The same with a given table and language.
std::string uebersetze(const Sprachtabelle& t, Sprache s, std::string_view text);

}
