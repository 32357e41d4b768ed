/*
 * Builds a path such as "projekte[3]" while it descends from a section through its vector and a
 * record's listed fields, and puts the difference found at the end behind that path. Overload
 * resolution picks the step for a type: JSON by its text, vectors by index, the rest through the
 * general template. The alt_ functions produce the reference result from raw text, and the variant
 * overload takes both results, so that two refusals can also be held against each other.
 */
#pragma once
// Compares two read results field by field (for the direct reader against the parsed-value
// readers): the first difference as text, empty when they agree. Kept values compare by their
// text, since a value marked as a key given twice equals nothing, not even itself.
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "api.h"
#include "datenbestand.h"
#include "modell_felder.h"

namespace vergleich {

// With dump's default handler a string of invalid UTF-8 throws; replace writes U+FFFD in its
// place, so broken input still gives a text to compare.
inline std::string text(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Declared ahead of the vector overload: for elements such as std::string, argument-dependent
// lookup does not search this namespace, so the call inside that overload would not find a
// template declared after it.
template <class T>
std::string unterschied(const T& a, const T& b, const std::string& wo);

inline std::string unterschied(const nlohmann::json& a, const nlohmann::json& b, const std::string& wo) {
    return text(a) == text(b) ? "" : wo + ": " + text(a) + " / " + text(b);
}

template <class T>
std::string unterschied(const std::vector<T>& a, const std::vector<T>& b, const std::string& wo) {
    // Checked before the loop so that b[i] stays in range; 3 against 2 projects gives "projekte: 3
    // / 2 entries".
    if (a.size() != b.size()) return wo + ": " + std::to_string(a.size()) + " / " + std::to_string(b.size()) + " entries";
    for (size_t i = 0; i < a.size(); ++i)
        if (auto u = unterschied(a[i], b[i], wo + "[" + std::to_string(i) + "]"); !u.empty()) return u;
    return "";
}

template <class T>
std::string unterschied(const T& a, const T& b, const std::string& wo) {
    // A type with a field list is compared member by member and needs no operator==; a type
    // without one must have it.
    if constexpr (requires { modell::Felder<T>::liste; }) {
        std::string u;
        // A fold over the comma operator cannot break off, so after the first difference the
        // remaining fields are skipped by the test on u.
        std::apply([&](const auto&... f) { ((u.empty() ? void(u = unterschied(a.*f.mitglied, b.*f.mitglied, wo + "." + std::string(f.schluessel))) : void()), ...); },
                   modell::Felder<T>::liste);
        return u;
    } else {
        return a == b ? "" : wo + " differs";
    }
}

// The parsed-value readers over api::lies_json: what the direct reader must give.
inline std::variant<Neuladung, std::string> alt_alles(std::string_view text) {
    auto w = api::lies_json(text);
    if (auto* f = std::get_if<std::string>(&w)) return *f;
    return lies_alles_ein(std::get<nlohmann::json>(w));
}
inline std::variant<Neuladung, std::string> alt_abschnitt(std::string_view name, std::string_view text) {
    auto w = api::lies_json(text);
    if (auto* f = std::get_if<std::string>(&w)) return *f;
    Neuladung n;
    lies_abschnitt_ein(n, name, std::get<nlohmann::json>(w));
    return n;
}

inline std::string unterschied(const Neuladung& a, const Neuladung& b) {
    if (a.abschnitte != b.abschnitte) return "sections " + a.abschnitte.to_string() + " / " + b.abschnitte.to_string();
    if (a.fehler != b.fehler) {
        std::string t = "errors:";
        for (auto& [n, f] : a.fehler) t += " " + n + "=" + f.value_or("-");
        t += " /";
        for (auto& [n, f] : b.fehler) t += " " + n + "=" + f.value_or("-");
        return t;
    }
    if (a.mit_konfig != b.mit_konfig || a.name != b.name) return "konfig";
    const Datenbestand &x = a.teil, &y = b.teil;
    // The braces build the whole list first, so all sections are compared even when the first one
    // differs; the order here decides which difference is reported.
    for (auto u : {unterschied(x.projekte, y.projekte, "projekte"), unterschied(x.eingang, y.eingang, "eingang"),
                   unterschied(x.ablage, y.ablage, "ablage"), unterschied(x.zwischenablage, y.zwischenablage, "zwischenablage"),
                   unterschied(x.verlauf, y.verlauf, "verlauf"), unterschied(x.meldungen, y.meldungen, "meldungen"),
                   unterschied(x.bewerbungen, y.bewerbungen, "bewerbungen"),
                   unterschied(x.bewerbungen_reiter, y.bewerbungen_reiter, "reiter"),
                   unterschied(x.fristen, y.fristen, "fristen"), unterschied(x.chats, y.chats, "chats"),
                   unterschied(x.einstellungen, y.einstellungen, "einstellungen"), unterschied(x.module, y.module, "module")})
        if (!u.empty()) return u;
    return "";
}

// Both read and agree, or both refuse with the same text.
template <class A, class B>
std::string unterschied(const std::variant<A, std::string>& a, const std::variant<B, std::string>& b) {
    // Index 1 is a refusal. If a refused and b did not, the text is "only the second reads: "
    // followed by a's error.
    if (a.index() != b.index())
        return a.index() ? "only the second reads: " + std::get<1>(a) : "only the first reads: " + std::get<1>(b);
    if (a.index()) return std::get<1>(a) == std::get<1>(b) ? "" : "errors " + std::get<1>(a) + " / " + std::get<1>(b);
    if constexpr (std::is_same_v<A, nlohmann::json>) return unterschied(std::get<0>(a), std::get<0>(b), "value");
    else return unterschied(std::get<0>(a), std::get<0>(b));
}

}
