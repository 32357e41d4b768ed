#pragma once
// The Guacamole instruction codec: LENGTH "." VALUE elements joined by "," and ended by ";",
// lengths counted in Unicode scalar values. Pure functions over texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace guacamole {

// Opcode first, then the arguments; never empty after decoding.
using Anweisung = std::vector<std::string>;

std::string baue_anweisung(const std::vector<std::string>& teile);

// Takes every complete instruction off the front of `puffer` and leaves the unfinished tail.
// On an error `puffer` stays exactly as it was and nothing is returned.
std::variant<std::vector<Anweisung>, std::string> lies_anweisungen(std::string& puffer);

// Number of code points: the bytes that are no UTF-8 continuation bytes.
uint64_t zaehle_zeichen(std::string_view text);

// A signed 64-bit decimal narrowed to its low 32 bits; anything else gives 0.
int32_t lies_zahl(std::string_view text);

// The parser behind `lies_anweisungen`, resumable: it keeps its scan position inside an unfinished
// instruction between frames, so one long instruction arriving in many small frames costs linear
// time. The unfinished tail is capped, so a peer cannot make the client hold an endless half
// instruction.
struct Leser {
    std::string puffer;       // bytes from `anfang` on are not consumed yet
    size_t anfang = 0;        // byte where the open instruction begins
    size_t pos = 0;           // next byte to scan
    uint64_t zeichen = 0;     // character position of `pos`, counted from the first byte fed
    uint64_t zeichen_anfang = 0;  // character position of `anfang`
    Anweisung teile;          // finished elements of the open instruction
    enum class Phase : uint8_t { Laenge, Wert, Trenner } phase = Phase::Laenge;
    uint64_t laenge = 0;
    uint64_t ziffern = 0;
    uint64_t gelesen = 0;     // characters of the value seen so far
    size_t wert_anfang = 0;
    size_t hoechstens = 16 * 1024 * 1024;  // bytes of an unfinished instruction

    std::variant<std::vector<Anweisung>, std::string> fuettere(std::string_view stueck);
};

}  // namespace guacamole
