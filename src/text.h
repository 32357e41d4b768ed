#pragma once
// Unicode text helpers shared by every search and filter in the program.
#include <filesystem>
#include <string>
#include <string_view>

namespace text {

// The UTF-8 text in lower case by Unicode's full case mapping (not only ASCII: "ÄÖÜ", "ŁŚŻ",
// "ΣΑΣ" and "İ" all map). Bytes that are not valid UTF-8 pass through unchanged.
std::string klein(std::string_view utf8);

// Whether `nadel` occurs in `heuhaufen` ignoring case; an empty `nadel` is always found.
bool enthaelt_ohne_gross(std::string_view heuhaufen, std::string_view nadel);

}

namespace text {

// The text without ASCII white space (blank, tab, line breaks, form feed) at either end.
std::string_view getrimmt(std::string_view text);

}

namespace text {

// The bytes as UTF-8, each invalid byte (overlong forms, surrogates, values above U+10FFFF and
// broken sequences included) replaced by U+FFFD.
std::string ersetze_ungueltiges(std::string_view roh);

}

namespace text {

// A path as UTF-8, for messages and the files other programs read.
std::string pfad_text(const std::filesystem::path& p);

}
