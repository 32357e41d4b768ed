// The Terminal page's rules: loads, status reading, column widths, the command list and the
// own-command form. No drawing here.
#include <algorithm>

#include "api.h"
#include "seiten/terminal.h"
#include "text.h"

namespace seiten::terminal {

// A load is due only while no value exists and none is running. The first attempt starts at once;
// later ones wait until NEUER_VERSUCH has passed since the last start, so a failed load is not
// repeated at each call. l.laeuft must not be null.
bool laden_faellig(const TerminalLadung& l, bool hat_wert, std::chrono::steady_clock::time_point jetzt) {
    if (hat_wert || l.laeuft->load()) return false;
    return !l.gestartet || jetzt - *l.gestartet >= NEUER_VERSUCH;
}

bool ist_verfuegbar(const nlohmann::json& status) {
    if (!status.is_object()) return false;
    auto v = status.find("verfuegbar");
    return v != status.end() && v->is_boolean() && v->get<bool>();
}

int64_t leerlauf_minuten(const nlohmann::json& status) {
    if (!status.is_object()) return 15;
    auto v = status.find("leerlaufMin");
    if (v == status.end()) return 15;
    // Unsigned values are tested first because is_number_integer is true for them too. Values
    // above INT64_MAX are capped, as the cast would otherwise turn them negative.
    if (v->is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v->get<uint64_t>(), INT64_MAX));
    if (v->is_number_integer() && v->get<int64_t>() >= 0) return v->get<int64_t>();
    return 15;
}

// 34 % of the page up to a cap of 340, reached at a width of 1000; 800 gives 272.
float befehlsspalte(float seitenbreite) { return std::min(0.34f * seitenbreite, 340.0f); }

std::optional<Befehl> lies_standardbefehl(const nlohmann::json& e) {
    if (!e.is_array()) return std::nullopt;
    auto text = [&](size_t i) { return i < e.size() && e[i].is_string() ? e[i].get<std::string>() : std::string(); };
    Befehl b;
    b.titel = text(0), b.befehl = text(1), b.notiz = text(2);
    // A fourth element counts as set unless it is null or false, so even 0 marks the command.
    b.aendert = e.size() > 3 && !e[3].is_null() && !(e[3].is_boolean() && !e[3].get<bool>());
    return b;
}

std::vector<Befehlsgruppe> baue_gruppen(const nlohmann::json& antwort) {
    std::vector<Befehlsgruppe> gruppen;
    if (!antwort.is_object()) return gruppen;
    auto standard = antwort.find("standard");
    if (standard != antwort.end() && standard->is_array()) {
        for (const auto& g : *standard) {
            Befehlsgruppe neu{lies_textfeld(g, "gruppe"), {}};
            if (g.is_object()) {
                auto liste = g.find("befehle");
                if (liste != g.end() && liste->is_array())
                    for (const auto& e : *liste)
                        if (auto b = lies_standardbefehl(e)) neu.befehle.push_back(std::move(*b));
            }
            gruppen.push_back(std::move(neu));
        }
    }
    auto eigene = antwort.find("eintraege");
    if (eigene != antwort.end() && eigene->is_array()) {
        for (const auto& e : *eigene) {
            std::string name = lies_textfeld(e, "gruppe");
            // Searches the groups added so far, so own entries join a standard group of the same
            // name, and several with one new name share a single group.
            auto g = std::find_if(gruppen.begin(), gruppen.end(), [&](const Befehlsgruppe& x) { return x.name == name; });
            if (g == gruppen.end()) {
                gruppen.push_back({name, {}});
                // push_back may move the vector's storage, so the iterator is taken anew.
                g = gruppen.end() - 1;
            }
            g->befehle.push_back({lies_textfeld(e, "titel"), lies_textfeld(e, "befehl"), lies_textfeld(e, "notiz"), false,
                                  true, lies_textfeld(e, "id")});
        }
    }
    return gruppen;
}

// suche_klein must already be lower case, since only the entry is converted here. Joining with
// spaces lets a search run across fields: title "Git" and command "status" match "git status".
bool passt_zur_suche(std::string_view suche_klein, const Befehlsgruppe& g, const Befehl& b) {
    if (suche_klein.empty()) return true;
    std::string alles = text::klein(b.titel + " " + b.befehl + " " + b.notiz + " " + g.name);
    return alles.find(suche_klein) != std::string::npos;
}

namespace {
bool hat_zeilenumbruch(std::string_view t) { return t.find_first_of("\r\n") != std::string_view::npos; }
bool leer_getrimmt(std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; });
}
}

// Returns the body to send or the message to show; the held type tells which. Only title and
// command are checked, so note and group may be empty or span lines.
std::variant<nlohmann::json, std::string> speicher_body(const BefehlFormular& f) {
    if (leer_getrimmt(f.titel) || leer_getrimmt(f.befehl) || hat_zeilenumbruch(f.titel) || hat_zeilenumbruch(f.befehl))
        return std::string("Titel und Befehl brauchen eine Zeile ohne Zeilenumbruch.");
    return nlohmann::json{{"befehl", f.befehl}, {"gruppe", f.gruppe}, {"id", f.id}, {"notiz", f.notiz}, {"titel", f.titel}};
}

}  // namespace seiten::terminal
