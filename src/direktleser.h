#pragma once
// Reads the big replies (the whole data set, a section) straight from their text into the
// records, with simdjson instead of building nlohmann's tree first. Every rule of the record
// readers holds as in modell: strict types, duplicate keys refused, positional arrays, readable
// entries kept beside the error text. Text that simdjson does not take (numbers past 64 bits,
// nesting past the limit, anything that is no JSON) goes through api::lies_json and those
// readers, so the outcome, error text included, is theirs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "datenbestand.h"

namespace direktleser {

// How a big reply is read: from `ab` bytes on, its sections side by side, and each of its typed
// lists of at least `liste_ab` bytes of text in pieces of about `stueck` bytes, each few pieces
// with a small parser of their own, so the parser's memory stays a small part of the reply's.
// The rest of the reply is parsed as one. (Small sizes put every boundary of the pieces to work.)
struct Stueckung {
    size_t ab = size_t(1) << 20;
    size_t liste_ab = size_t(64) << 10;
    size_t stueck = size_t(32) << 10;
};

// A whole "/api/alles" reply; the parser's text when it is no JSON.
// The overloads for a std::string read it in place when it has api::TEXT_POLSTER spare bytes
// behind its end (as hol_text leaves them); the others copy what they parse first.
std::variant<Neuladung, std::string> lies_alles(std::string_view text, const Stueckung& st = {});
std::variant<Neuladung, std::string> lies_alles(const std::string& text);
// The same reply handed over a section at a time: `nimm` gets each one read (a Neuladung of that
// section alone) before the next is read, so that what it replaces can go first and a load never
// holds a second store beside the first; false stops the read. The projects come last, and the
// text goes as soon as they are read, before they are handed over. What is returned holds the
// "konfig" alone. Where a read in pieces fails on the way and the reply is read as one after all,
// the sections are handed over again from the first.
std::variant<Neuladung, std::string> lies_alles_einzeln(std::string text, const std::function<bool(Neuladung&)>& nimm,
                                                        const Stueckung& st = {});
// A section reply ({"daten": …, "fehler": …}) for section `name`.
std::variant<Neuladung, std::string> lies_abschnitt(std::string_view name, std::string_view text, const Stueckung& st = {});
std::variant<Neuladung, std::string> lies_abschnitt(std::string_view name, const std::string& text);
// What a read with `st` takes in pieces of a full load's reply (or, with `abschnitt`, of that
// section's reply): per list, its section, its entries and its pieces, in the order of the text.
struct Stueckliste {
    size_t abschnitt = 0, eintraege = 0, stuecke = 0;
    bool operator==(const Stueckliste&) const = default;
};
std::vector<Stueckliste> stuecklisten(std::string_view text, const Stueckung& st,
                                      std::optional<std::string_view> abschnitt = std::nullopt);
// The read in pieces alone: none where the reply has no such list, or where a piece is not what
// the frame promised and the reply is read as one instead.
std::optional<Neuladung> lies_in_stuecken(std::string_view text, const Stueckung& st,
                                          std::optional<std::string_view> abschnitt = std::nullopt);

// Any reply as a value, as api::lies_json gives it (keys given twice marked), without its tokenizer.
std::variant<nlohmann::json, std::string> lies_json(std::string_view text);
std::variant<nlohmann::json, std::string> lies_json(const std::string& text);

}
