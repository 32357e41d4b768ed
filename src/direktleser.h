#pragma once
// Reads the big replies (the whole data set, a section) straight from their text into the
// records, with simdjson instead of building nlohmann's tree first. Every rule of the record
// readers holds as in modell: strict types, duplicate keys refused, positional arrays, readable
// entries kept beside the error text. Text that simdjson does not take (numbers past 64 bits,
// nesting past the limit, anything that is no JSON) goes through api::lies_json and those
// readers, so the outcome, error text included, is theirs.
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "datenbestand.h"

namespace direktleser {

// A whole "/api/alles" reply; the parser's text when it is no JSON.
// The overloads for a std::string read it in place when it has api::TEXT_POLSTER spare bytes
// behind its end (as hol_text leaves them); the others copy the text first.
std::variant<Neuladung, std::string> lies_alles(std::string_view text);
std::variant<Neuladung, std::string> lies_alles(const std::string& text);
// A section reply ({"daten": …, "fehler": …}) for section `name`.
std::variant<Neuladung, std::string> lies_abschnitt(std::string_view name, std::string_view text);
std::variant<Neuladung, std::string> lies_abschnitt(std::string_view name, const std::string& text);
// Any reply as a value, as api::lies_json gives it (keys given twice marked), without its tokenizer.
std::variant<nlohmann::json, std::string> lies_json(std::string_view text);
std::variant<nlohmann::json, std::string> lies_json(const std::string& text);

// Readies this thread's parser for a reply of about `groesse` bytes while it is still on its way:
// the parser's memory is had and touched now rather than in the read. The read that follows
// keeps it then, for gib_frei to free after the data is handed over; every other read frees
// buffers past a small reply's at its end.
void bereite_vor(size_t groesse);
void gib_frei();

}
