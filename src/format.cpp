/*
 * Turns numbers, dates and timestamps into German display texts and reads dates and typed numbers
 * back. Timestamps pass through lies_rfc3339 into UTC seconds plus nanoseconds, and lokal then
 * converts them to local time for display. The readers are strict and return nothing on malformed
 * input, which the date formatters show as a dash. The functions keep no state of their own; local
 * times depend on the system's time zone.
 */
#include "format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "sprache.h"

namespace format {

namespace {

constexpr const char* UNLESBAR = "\xE2\x80\x93";  // "–"

// The German template with its one "{}" filled.
std::string mit_wert(std::string_view vorlage, int64_t wert) {
    size_t p = vorlage.find("{}");
    std::string aus(vorlage.substr(0, p));
    aus += std::to_string(wert);
    aus += vorlage.substr(p + 2);
    return aus;
}

// Days since 1970-01-01 of a proleptic Gregorian date (exact for any int range used here).
int64_t tage_seit_1970(int64_t j, unsigned m, unsigned t) {
    j -= m <= 2;
    // Rounds down for negative years too, where plain division would round toward zero.
    const int64_t aera = (j >= 0 ? j : j - 399) / 400;
    const unsigned jahr_der_aera = static_cast<unsigned>(j - aera * 400);
    const unsigned tag_des_jahres = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + t - 1;
    const unsigned tag_der_aera = jahr_der_aera * 365 + jahr_der_aera / 4 - jahr_der_aera / 100 + tag_des_jahres;
    return aera * 146097 + static_cast<int64_t>(tag_der_aera) - 719468;
}

// 2000 and 2024 are leap years, 1900 is not.
bool schaltjahr(int j) { return (j % 4 == 0 && j % 100 != 0) || j % 400 == 0; }

int tage_im_monat(int j, int m) {
    static constexpr int TAGE[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && schaltjahr(j) ? 29 : TAGE[m - 1];
}

// n decimal digits at pos, or -1.
int ziffern(std::string_view s, size_t pos, size_t n) {
    if (pos + n > s.size()) return -1;
    int wert = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        wert = wert * 10 + (s[i] - '0');
    }
    return wert;
}

// "YYYY-MM-DD" at the start of the text.
std::optional<Kalendertag> lies_datumsteil(std::string_view s) {
    int j = ziffern(s, 0, 4), m = ziffern(s, 5, 2), t = ziffern(s, 8, 2);
    // Three successful reads prove at least 10 bytes, so the separators can be indexed after them.
    if (j < 0 || m < 0 || t < 0 || s[4] != '-' || s[7] != '-') return std::nullopt;
    // The month is checked first because tage_im_monat uses it as a table index.
    if (m < 1 || m > 12 || t < 1 || t > tage_im_monat(j, m)) return std::nullopt;
    return Kalendertag{j, m, t};
}

// Uses the variants that fill the caller's struct rather than a shared static one. Nothing is
// returned if the system cannot convert the time.
std::optional<std::tm> lokal(int64_t sekunden) {
    std::time_t t = static_cast<std::time_t>(sekunden);
    std::tm tm{};
#ifdef _WIN32
    if (localtime_s(&tm, &t) != 0) return std::nullopt;
#else
    if (!localtime_r(&t, &tm)) return std::nullopt;
#endif
    return tm;
}

std::string tag_monat_jahr(int tag, int monat, int jahr) {
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%02d.%02d.%04d", tag, monat, jahr);
    return puffer;
}

std::optional<std::string> lokales_datum(int64_t sekunden) {
    auto tm = lokal(sekunden);
    if (!tm) return std::nullopt;
    return tag_monat_jahr(tm->tm_mday, tm->tm_mon + 1, tm->tm_year + 1900);
}

}  // namespace

std::optional<Kalendertag> lies_iso_datum(std::string_view text) {
    if (text.size() != 10) return std::nullopt;
    return lies_datumsteil(text);
}

std::optional<Zeitpunkt> lies_rfc3339(std::string_view s) {
    // YYYY-MM-DDThh:mm:ss is 19 bytes; then fraction and offset.
    if (s.size() < 20) return std::nullopt;
    auto tag = lies_datumsteil(s);
    if (!tag) return std::nullopt;
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
    int h = ziffern(s, 11, 2), min = ziffern(s, 14, 2), sek = ziffern(s, 17, 2);
    if (h < 0 || min < 0 || sek < 0 || s[13] != ':' || s[16] != ':') return std::nullopt;
    // 60 is a leap second; it counts as the last second of its minute.
    if (h > 23 || min > 59 || sek > 60) return std::nullopt;
    if (sek == 60) sek = 59;
    size_t pos = 19;
    int32_t nanos = 0;
    if (s[pos] == '.') {
        size_t start = ++pos;
        int stellen = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits after the ninth are skipped, not rounded.
            if (stellen < 9) {
                nanos = nanos * 10 + (s[pos] - '0');
                ++stellen;
            }
            ++pos;
        }
        if (pos == start) return std::nullopt;
        // Pads to nanoseconds: ".5" is read as 5 and becomes 500000000.
        for (; stellen < 9; ++stellen) nanos *= 10;
    }
    // The offset is mandatory; a time without one is refused.
    if (pos >= s.size()) return std::nullopt;
    int64_t versatz = 0;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int vh = ziffern(s, pos + 1, 2), vm = ziffern(s, pos + 4, 2);
        // The minute digits, if read, prove that the colon's position exists.
        if (vh < 0 || vm < 0 || s[pos + 3] != ':' || vh > 23 || vm > 59) return std::nullopt;
        versatz = (vh * 3600 + vm * 60) * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    int64_t tage = tage_seit_1970(tag->jahr, static_cast<unsigned>(tag->monat), static_cast<unsigned>(tag->tag));
    // Local time minus offset gives UTC: 12:00 at +02:00 is 10:00.
    return Zeitpunkt{tage * 86400 + h * 3600 + min * 60 + sek - versatz, nanos};
}

std::string ganzzahl(double x) {
    double r = std::round(x);
    int64_t n;
    // Saturate instead of converting out of range (which is undefined).
    if (std::isnan(r)) n = 0;
    else if (r >= 9223372036854775808.0) n = INT64_MAX;
    else if (r <= -9223372036854775808.0) n = INT64_MIN;
    else n = static_cast<int64_t>(r);
    // Negated as unsigned, because the smallest int64_t has no positive counterpart.
    uint64_t betrag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string ziffernfolge = std::to_string(betrag);
    std::string aus = n < 0 ? "-" : "";
    const size_t len = ziffernfolge.size();
    for (size_t i = 0; i < len; ++i) {
        // A dot goes wherever a multiple of three digits remains: 1234567 has 6 left at i = 1 and
        // 3 at i = 4, giving "1.234.567".
        if (i >= 1 && (len - i) % 3 == 0) aus += '.';
        aus += ziffernfolge[i];
    }
    return aus;
}

std::string dezimal(double x, unsigned n) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    if (n > 65535) n = 65535;
    // Up to 309 integer digits, sign, point and the decimals.
    std::string aus(320 + n, '\0');
    // to_chars ignores the locale, so the separator is always a point and can be swapped below.
    auto [ende, fehler] = std::to_chars(aus.data(), aus.data() + aus.size(), x, std::chars_format::fixed,
                                        static_cast<int>(n));
    if (fehler != std::errc()) return "NaN";
    aus.resize(static_cast<size_t>(ende - aus.data()));
    for (char& c : aus)
        if (c == '.') c = ',';
    return aus;
}

// The magnitude picks the unit, so negative values scale alike: 2500000 gives "2,5" with "Mio.",
// 12500 rounds to "13" with "Tsd.", and 9999 stays "9.999".
std::string kurz(double x) {
    const double b = std::fabs(x);
    if (b >= 1e9) return dezimal(x / 1e9, 1) + " " + sprache::uebersetze("Mrd.");
    if (b >= 1e6) return dezimal(x / 1e6, 1) + " " + sprache::uebersetze("Mio.");
    if (b >= 1e4) return ganzzahl(x / 1000) + " " + sprache::uebersetze("Tsd.");
    return ganzzahl(x);
}

std::string datum(std::string_view text) {
    // A plain date is shown as written, without a time zone; only a timestamp is moved to local
    // time and may land on another day.
    if (auto tag = lies_iso_datum(text)) return tag_monat_jahr(tag->tag, tag->monat, tag->jahr);
    if (auto zeit = lies_rfc3339(text))
        if (auto d = lokales_datum(zeit->sekunden)) return *d;
    return UNLESBAR;
}

std::string zeitpunkt(std::string_view text) {
    auto zeit = lies_rfc3339(text);
    if (!zeit) return UNLESBAR;
    auto tm = lokal(zeit->sekunden);
    if (!tm) return UNLESBAR;
    char puffer[16];
    std::snprintf(puffer, sizeof puffer, ", %02d:%02d", tm->tm_hour, tm->tm_min);
    return tag_monat_jahr(tm->tm_mday, tm->tm_mon + 1, tm->tm_year + 1900) + puffer;
}

std::string vor_wann(std::string_view text) { return vor_wann(text, std::chrono::system_clock::now()); }

std::string vor_wann(std::string_view text, std::chrono::system_clock::time_point jetzt) {
    auto zeit = lies_rfc3339(text);
    if (!zeit) return UNLESBAR;
    using namespace std::chrono;
    const auto seit_1970 = duration_cast<nanoseconds>(jetzt.time_since_epoch());
    // Rounded down, so the nanosecond part is never negative, even before 1970.
    const int64_t jetzt_s = floor<seconds>(seit_1970).count();
    const int64_t jetzt_ns = (seit_1970 - floor<seconds>(seit_1970)).count();
    // Whole seconds, truncated toward zero; kept apart from the nanoseconds so that
    // years far from 1970 cannot overflow.
    int64_t d = jetzt_s - zeit->sekunden;
    const int64_t dn = jetzt_ns - zeit->nanos;
    // Borrows a second when the fractions demand it: from 40.5 s to 100.2 s the seconds differ by
    // 60, but only 59 have fully passed.
    if (d > 0 && dn < 0) --d;
    else if (d < 0 && dn > 0) ++d;
    // Times in the future give a negative difference and end up here as well.
    if (d < 60) return sprache::uebersetze("gerade eben");
    if (d < 3600) return sprache::uebersetze(mit_wert("vor {} Min.", d / 60));
    if (d < 86400) return sprache::uebersetze(mit_wert("vor {} Std.", d / 3600));
    // Means 24 to 48 hours ago, not the previous calendar day.
    if (d < 172800) return sprache::uebersetze("gestern");
    if (d < 604800) return sprache::uebersetze(mit_wert("vor {} Tagen", d / 86400));
    return datum(text);
}

std::string iso_datum(std::chrono::system_clock::time_point zeit) {
    using namespace std::chrono;
    auto tm = lokal(floor<seconds>(zeit.time_since_epoch()).count());
    if (!tm) return UNLESBAR;
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02d", tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday);
    return puffer;
}

std::string iso_datum_versetzt(std::chrono::system_clock::time_point zeit, int tage) {
    using namespace std::chrono;
    // Fails for the dash and for years that do not fit four digits, as the text is then not 10
    // bytes long.
    auto heute = lies_iso_datum(iso_datum(zeit));
    if (!heute) return UNLESBAR;
    // Counts calendar days from the local date, so clock changes have no effect: 2024-01-31 plus 1
    // is 2024-02-01.
    year_month_day d{sys_days{year{heute->jahr} / month(unsigned(heute->monat)) / day(unsigned(heute->tag))} + days{tage}};
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return puffer;
}

// Negative values are days overdue: -1 gives "seit 1 Tag überfällig".
std::string faelligkeit(int64_t tage) {
    if (tage == 0) return "heute";
    if (tage == 1) return "morgen";
    if (tage >= 2) return mit_wert("in {} Tagen", tage);
    // -tage would overflow for the smallest value.
    const uint64_t ueber = 0 - static_cast<uint64_t>(tage);
    return "seit " + std::to_string(ueber) + (ueber == 1 ? " Tag" : " Tagen") + " überfällig";
}

std::string ohne_punkte(std::string_view text) {
    std::string aus;
    aus.reserve(text.size());
    for (char c : text)
        if (c != '.') aus += c;
    return aus;
}

// Reads a positive number with dots as grouping: "1.234" is 1234. A comma stops the reader before
// the end, so "1,5" is refused, as are zero and negative values.
std::optional<double> zahl_ohne_punkte(std::string_view text) {
    const std::string ohne = ohne_punkte(text);
    std::string_view s = sprache::ohne_leerraum(ohne);
    // A leading "+" is fine; the number reader only knows "-".
    if (s.starts_with('+')) s.remove_prefix(1);
    // Refuses a second plus sign and input with nothing left to read.
    if (s.empty() || s.front() == '+') return std::nullopt;
    double wert = 0;
    auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), wert);
    if (fehler != std::errc() || ende != s.data() + s.size()) return std::nullopt;
    // The reader also accepts "inf" and "nan", which are dropped here.
    if (!std::isfinite(wert) || !(wert > 0)) return std::nullopt;
    return wert;
}

std::string lokal_formatiert(std::chrono::system_clock::time_point zeit, const char* muster) {
    auto tm = lokal(std::chrono::duration_cast<std::chrono::seconds>(zeit.time_since_epoch()).count());
    if (!tm) return {};
    char puffer[128];
    // strftime returns 0 when the result does not fit the buffer, which gives an empty text.
    size_t n = std::strftime(puffer, sizeof puffer, muster, &*tm);
    return std::string(puffer, n);
}

// If the conversion fails, all fields are zero, including the day of the month, which is otherwise
// at least 1.
std::tm ortszeit(std::time_t t) { return lokal(static_cast<int64_t>(t)).value_or(std::tm{}); }

}
