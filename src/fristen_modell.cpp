/*
 * Works out when a recurring JSON entry falls due next, how urgent it is, and what the recurring
 * ones cost per month and year. frist_stand rolls the date forward with naechster_termin, counts
 * the days from today and derives the status; fristen_sortiert does this for a list and orders the
 * rows. Nothing is kept between calls. Dates are compared as "YYYY-MM-DD" text, which follows the
 * calendar only while both years have four digits. A FristZeile points at the caller's JSON
 * object, so that object must outlive the row.
 */
#include "fristen_modell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "bewerbungen_modell.h"
#include "format.h"
#include "text.h"

namespace fristen_modell {

namespace {

const json* feld(const json& f, std::string_view schluessel) {
    if (!f.is_object()) return nullptr;
    auto it = f.find(schluessel);
    return it == f.end() ? nullptr : &*it;
}

bool schaltjahr(int64_t j) { return (j % 4 == 0 && j % 100 != 0) || j % 400 == 0; }

// m must be 1 to 12, as it indexes the table unchecked.
int64_t monatstage(int64_t j, int64_t m) {
    static constexpr int64_t TAGE[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && schaltjahr(j) ? 29 : TAGE[m - 1];
}

// Sort rank, most urgent first; "erledigt" falls through to 3 and so comes last.
int status_rang(std::string_view s) {
    if (s == "ueberfaellig") return 0;
    if (s == "bald") return 1;
    if (s == "spaeter") return 2;
    return 3;
}

}

int64_t rhythmus(const json& f) {
    const json* m = feld(f, "monate");
    if (!m || !m->is_number()) return 0;
    // Unsigned is asked first because is_number_integer is true for it as well; a value beyond
    // int64 becomes 0 instead of turning negative.
    if (m->is_number_unsigned()) {
        auto u = m->get<uint64_t>();
        return u > uint64_t(std::numeric_limits<int64_t>::max()) ? 0 : int64_t(u);
    }
    if (m->is_number_integer()) return std::max<int64_t>(0, m->get<int64_t>());
    double d = m->get<double>();
    if (!std::isfinite(d) || d < 1 || d != std::floor(d) || d > 9.2e18) return 0;
    return int64_t(d);
}

int64_t erinnerung(const json& f) {
    const json* e = feld(f, "erinnerung");
    if (!e || !e->is_number()) return ERINNERUNG_STANDARD;
    // Unsigned values go on through double, so one too large for int64 ends at the int64 maximum.
    if (e->is_number_integer() && !e->is_number_unsigned()) return e->get<int64_t>();
    double d = e->get<double>();
    if (std::isnan(d)) return 0;
    if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return int64_t(d);
}

bool ist_fertig(const json& f) {
    const json* w = feld(f, "fertig");
    return w && w->is_boolean() && w->get<bool>();
}

std::optional<std::string> plus_monate(std::string_view datum, int64_t n) {
    if (datum.size() < 10) return std::nullopt;
    auto t = format::lies_iso_datum(datum.substr(0, 10));
    if (!t) return std::nullopt;
    // Months counted from year 0: 2024-01-31 plus 1 is 24288 + 1 = 24289, so year 2024, month 2,
    // and the day is cut from 31 to 29.
    int64_t basis = int64_t(t->jahr) * 12 + (t->monat - 1);
    int64_t x;
    if (__builtin_add_overflow(basis, n, &x)) return std::nullopt;
    // Rounds down for negative x: -1 gives year -1, refused below, where plain division would give
    // year 0 and month 0.
    int64_t jahr = x >= 0 ? x / 12 : -((-x + 11) / 12);
    int64_t monat = x - jahr * 12 + 1;
    if (jahr < 0 || jahr > 999999) return std::nullopt;
    int64_t tag = std::min<int64_t>(t->tag, monatstage(jahr, monat));
    if (jahr <= 9999) {
        // The roll writes up to a few thousand of these per frame that changes the deadlines.
        std::string aus = "0000-00-00";
        for (int i = 3; i >= 0; --i, jahr /= 10) aus[size_t(i)] = char('0' + jahr % 10);
        aus[5] = char('0' + monat / 10);
        aus[6] = char('0' + monat % 10);
        aus[8] = char('0' + tag / 10);
        aus[9] = char('0' + tag % 10);
        return aus;
    }
    char puffer[80];
    std::snprintf(puffer, sizeof puffer, "%04lld-%02lld-%02lld", (long long)jahr, (long long)monat, (long long)tag);
    return std::string(puffer);
}

std::string naechster_termin(const json& f, std::string_view heute) {
    std::string d = bewerbungen_modell::lies_text(f, "datum");
    int64_t m = rhythmus(f);
    if (m == 0 || !(d < heute)) return d;
    if (!bewerbungen_modell::ist_datum(d)) return d;
    // Every step that stays before today's month lies before today (both are four-digit
    // "YYYY-MM-DD" texts): the roll starts at the last of those, not at 1.
    int64_t erster = 1;
    auto von = format::lies_iso_datum(d), bis = format::lies_iso_datum(heute);
    if (von && bis) {
        int64_t monate = (int64_t(bis->jahr) * 12 + bis->monat) - (int64_t(von->jahr) * 12 + von->monat);
        // From 2023-01-15 every 3 months, today 2024-03-10: 14 months apart, 14 / 3 = 4, so k = 4
        // gives 2024-01-15, still past, and k = 5 gives 2024-04-15.
        erster = std::max<int64_t>(1, monate / m);
    }
    for (int64_t k = erster; k <= ROLL_SCHRITTE; ++k) {
        int64_t n;
        if (__builtin_mul_overflow(k, m, &n)) break;
        // Each step counts from the original date, so a 31st cut to 29 February is back on 31
        // March a month later.
        auto c = plus_monate(d, n);
        if (c && !(*c < heute)) return *c;
    }
    return d;
}

FristZeile frist_stand(const json& f, std::string_view heute) {
    FristZeile z;
    z.frist = &f;
    z.datum = naechster_termin(f, heute);
    // Without a day count the entry stands at 0 days, which reads as "bald" unless it is done or
    // its lead time is negative.
    z.tage = bewerbungen_modell::tage_zwischen(heute, z.datum).value_or(0);
    if (ist_fertig(f)) z.status = "erledigt";
    else if (z.tage < 0) z.status = "ueberfaellig";
    else if (z.tage > erinnerung(f)) z.status = "spaeter";
    else z.status = "bald";
    return z;
}

std::vector<FristZeile> fristen_sortiert(const std::vector<json>& eintraege, std::string_view heute) {
    struct Schluessel {
        int rang;
        std::string name;
    };
    std::vector<FristZeile> zeilen;
    std::vector<Schluessel> schluessel;
    zeilen.reserve(eintraege.size());
    schluessel.reserve(eintraege.size());
    for (const auto& f : eintraege) {
        zeilen.push_back(frist_stand(f, heute));
        schluessel.push_back({status_rang(zeilen.back().status), text::klein(bewerbungen_modell::lies_text(f, "name"))});
    }
    // Sorted by place, so the rows and their texts are moved once, not at every step of the sort.
    std::vector<uint32_t> ordnung(zeilen.size());
    for (uint32_t i = 0; i < ordnung.size(); ++i) ordnung[i] = i;
    // Rank, then due date, then lower-case name; full ties keep their input order.
    std::stable_sort(ordnung.begin(), ordnung.end(), [&](uint32_t a, uint32_t b) {
        const Schluessel &x = schluessel[a], &y = schluessel[b];
        if (x.rang != y.rang) return x.rang < y.rang;
        if (zeilen[a].datum != zeilen[b].datum) return zeilen[a].datum < zeilen[b].datum;
        return x.name < y.name;
    });
    std::vector<FristZeile> aus;
    aus.reserve(zeilen.size());
    for (uint32_t i : ordnung) aus.push_back(std::move(zeilen[i]));
    return aus;
}

Fixkosten fixkosten(const std::vector<json>& eintraege) {
    Fixkosten k;
    for (const auto& f : eintraege) {
        if (!f.is_object()) continue;
        const json* b = feld(f, "betrag");
        int64_t m = rhythmus(f);
        if (!b || !b->is_number() || m == 0 || ist_fertig(f)) continue;
        double betrag = b->get<double>();
        // A zero amount is left out of anzahl too; 30 every 3 months adds 10 to pro_monat and 120
        // to pro_jahr.
        if (betrag == 0.0 || !std::isfinite(betrag)) continue;
        k.pro_monat += betrag / double(m);
        ++k.anzahl;
    }
    k.pro_jahr = k.pro_monat * 12;
    return k;
}

std::string_view rhythmus_text(int64_t monate) {
    for (const auto& r : FRIST_RHYTHMEN)
        if (monate >= 0 && r.monate == uint64_t(monate)) return r.name;
    return "Einmalig";
}

}
