#pragma once
// German display forms of numbers and of the server's time stamps. Numbers keep their
// German form in every language; only the words pass through the translation.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace format {

// The local calendar time of a moment, through the C library's time zone; zeroed if it has none.
std::tm ortszeit(std::time_t t);

// Rounded half away from zero, "." between groups of three digits (1.234.568).
// NaN gives 0; values beyond 64 bits saturate.
std::string ganzzahl(double x);

// Exactly n decimals (ties to even on the exact value), "," as decimal sign, no grouping.
// NaN gives "NaN", infinities "inf" and "-inf"; n is capped at 65535.
std::string dezimal(double x, unsigned n);

// Compact form with translated unit: 12 Tsd., 1,5 Mio., -2,5 Mrd.
std::string kurz(double x);

// A "YYYY-MM-DD" date as is, or the local date of an RFC 3339 time, as dd.mm.yyyy; "–" otherwise.
std::string datum(std::string_view text);

// The local date and time of an RFC 3339 time as "dd.mm.yyyy, hh:mm"; "–" when unreadable.
std::string zeitpunkt(std::string_view text);

// How long ago an RFC 3339 time was ("vor 5 Min.", translated), the date from a week on; "–" when unreadable.
std::string vor_wann(std::string_view text);
std::string vor_wann(std::string_view text, std::chrono::system_clock::time_point jetzt);

// The instant in local time through a strftime pattern; empty when it has no local time.
std::string lokal_formatiert(std::chrono::system_clock::time_point zeit, const char* muster);

// The local calendar date of the instant as "YYYY-MM-DD".
std::string iso_datum(std::chrono::system_clock::time_point zeit);
// That date moved by whole calendar days (negative: back). Not 24-hour steps: a day with a clock
// change has 23 or 25 hours, and a step from just after midnight would skip or repeat a date.
std::string iso_datum_versetzt(std::chrono::system_clock::time_point zeit, int tage);

// Due text for the days until a due date ("heute", "in 3 Tagen", "seit 2 Tagen überfällig"),
// German; the caller translates it.
std::string faelligkeit(int64_t tage);

// The text with every "." removed (reads back numbers written by ganzzahl).
std::string ohne_punkte(std::string_view text);

// A number typed with thousands dots ("1.500.000", " 2e6 "): dots removed, white space
// trimmed, read as a decimal number; only finite values above 0 count.
std::optional<double> zahl_ohne_punkte(std::string_view text);

// An instant read from an RFC 3339 text: seconds since 1970 (UTC) and the fraction in nanoseconds.
struct Zeitpunkt {
    int64_t sekunden = 0;
    int32_t nanos = 0;
    auto operator<=>(const Zeitpunkt&) const = default;
};

// Strict RFC 3339: YYYY-MM-DD, "T" (or "t", " "), hh:mm:ss, optional fraction, "Z" or ±hh:mm.
std::optional<Zeitpunkt> lies_rfc3339(std::string_view text);

// The order of time stamps: texts that parse as RFC 3339 by their instant (so "+02:00" and "Z"
// stamps sort right), the text breaking ties; texts that do not parse before all that do, by text.
struct Zeitordnung {
    std::optional<Zeitpunkt> zeit;
    std::string_view text;

    explicit Zeitordnung(std::string_view t) : zeit(lies_rfc3339(t)), text(t) {}
    bool operator<(const Zeitordnung& b) const {
        if (zeit.has_value() != b.zeit.has_value()) return !zeit.has_value();
        if (zeit && *zeit != *b.zeit) return *zeit < *b.zeit;
        return text < b.text;
    }
};
// Whether time stamp a lies before b in that order.
inline bool frueher(std::string_view a, std::string_view b) { return Zeitordnung(a) < Zeitordnung(b); }

struct Kalendertag {
    int jahr = 0;
    int monat = 0;
    int tag = 0;
};

// A strict "YYYY-MM-DD" calendar date.
std::optional<Kalendertag> lies_iso_datum(std::string_view text);

}
