/*
 * Translates between the settings JSON of the server and the plain text that the cards edit, and
 * holds small readers and checks that need no drawing. Reading goes through glied, which answers
 * null for whatever is absent, so a half-filled settings object falls back to defaults. The way
 * back builds patch objects from the text buffers, where unreadable input becomes a default or
 * null and raises no error. For the set-up command, the key is trimmed, checked and then quoted,
 * in that order.
 */
#include "seiten/einstellungen_regeln.h"

#include <cmath>

#include "api.h"
#include "format.h"
#include "text.h"

namespace seiten::einstellungen {

namespace {
// Returns a reference, either into `objekt` or to one shared null, so `objekt` must outlive the
// result. Since null is no object, calls can be chained without a check in between: a missing
// section gives null, and so does each field asked of it.
const nlohmann::json& glied(const nlohmann::json& objekt, std::string_view schluessel) {
    static const nlohmann::json nichts;
    if (!objekt.is_object()) return nichts;
    auto it = objekt.find(std::string(schluessel));
    return it == objekt.end() ? nichts : *it;
}

std::string verbinde(const nlohmann::json& liste) {
    std::string aus;
    if (!liste.is_array()) return aus;
    // A flag and not a test for an empty `aus`: ["", "a"] must give "\na", with its first line
    // kept. Entries that are not strings add no line, so ["a", 5, "b"] gives "a\nb".
    bool erstes = true;
    for (const auto& e : liste) {
        if (!e.is_string()) continue;
        if (!erstes) aus += '\n';
        aus += e.get<std::string>();
        erstes = false;
    }
    return aus;
}
}

uint32_t lies_max(std::string_view text) {
    std::string_view t = text::getrimmt(text);
    // One sign at most: in "++5" the second "+" meets the digit check and gives 1000, as does a
    // lone "+".
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return 1000;
    uint64_t wert = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return 1000;
        wert = wert * 10 + uint64_t(c - '0');
        // Checked after every digit, so `wert` is within 32 bits before the next multiplication
        // and the 64-bit sum cannot overflow. "4294967296" ends here with 1000.
        if (wert > UINT32_MAX) return 1000;
    }
    return wert < 11 ? 10 : uint32_t(wert);
}

std::vector<std::string> lies_zeilen(std::string_view text) {
    std::vector<std::string> aus;
    size_t start = 0;
    // `<=` lets `start` stand at the end after a final LF; that last line is empty and gets
    // dropped. "a\r\n\nb" gives "a" and "b".
    while (start <= text.size()) {
        size_t ende = text.find('\n', start);
        std::string_view zeile = text.substr(start, ende == std::string_view::npos ? std::string_view::npos : ende - start);
        if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
        zeile = text::getrimmt(zeile);
        if (!zeile.empty()) aus.emplace_back(zeile);
        if (ende == std::string_view::npos) break;
        start = ende + 1;
    }
    return aus;
}

ZwischenablageEntwurf zwischenablage_entwurf(const nlohmann::json& einstellungen) {
    const auto& z = glied(einstellungen, "zwischenablage");
    ZwischenablageEntwurf e;
    const auto& aktiv = glied(z, "aktiv");
    // A missing or non-boolean "aktiv" counts as switched on.
    e.aktiv = aktiv.is_boolean() ? aktiv.get<bool>() : true;
    const auto& max = glied(z, "max");
    e.max = max.is_number() ? format::ganzzahl(max.get<double>()) : "1000";
    // ganzzahl groups with dots; the field holds the plain number.
    e.max = format::ohne_punkte(e.max);
    e.apps = verbinde(glied(z, "ausgeschlosseneApps"));
    return e;
}

nlohmann::json zwischenablage_patch(const ZwischenablageEntwurf& e) {
    return {{"zwischenablage", {{"aktiv", e.aktiv}, {"max", lies_max(e.max)}, {"ausgeschlosseneApps", lies_zeilen(e.apps)}}}};
}

nlohmann::json pausen_patch(const nlohmann::json& einstellungen, bool aktiv) {
    // Goes through the same buffer as the card, so the stored values are normalised on the way: a
    // maximum of 5 is sent as 10, and non-text entries of the app list are left out.
    auto e = zwischenablage_entwurf(einstellungen);
    e.aktiv = aktiv;
    return zwischenablage_patch(e);
}

nlohmann::json limits_patch(const LimitTexte& texte) {
    nlohmann::json limits = nlohmann::json::object();
    for (size_t i = 0; i < LIMIT_KIS.size(); ++i) {
        auto wert = [](const std::string& t) -> nlohmann::json {
            // The explicit null keeps both keys present for each entry, also when a field is empty
            // or unreadable.
            if (auto z = format::zahl_ohne_punkte(t)) return *z;
            return nullptr;
        };
        limits[std::string(LIMIT_KIS[i].schluessel)] = {{"tag", wert(texte[i].first)}, {"woche", wert(texte[i].second)}};
    }
    return {{"limits", limits}};
}

PfadTexte pfad_texte(const nlohmann::json& einstellungen) {
    const auto& p = glied(einstellungen, "pfade");
    PfadTexte t;
    t[0] = verbinde(glied(p, "projektordner"));
    // Index 0 is the list handled above; the others follow the order of PFADFELDER, which
    // pfade_patch relies on as well.
    for (size_t i = 1; i < PFADE; ++i) t[i] = p.is_object() ? lies_textfeld(p, PFADFELDER[i].schluessel) : std::string();
    return t;
}

nlohmann::json pfade_patch(const PfadTexte& texte) {
    nlohmann::json p{{"projektordner", lies_zeilen(texte[0])}};
    for (size_t i = 1; i < PFADE; ++i) p[std::string(PFADFELDER[i].schluessel)] = texte[i];
    return {{"pfade", p}};
}

bool speichern_moeglich(const nlohmann::json& einstellungen, bool hat_fehler) {
    return !einstellungen.is_null() && !hat_fehler;
}

uint64_t app_stunden(const nlohmann::json& sicherheit) {
    const auto& w = glied(sicherheit, "appStunden");
    if (w.is_number_unsigned()) return w.get<uint64_t>();
    // A number set from a signed C++ value is stored as signed, even when positive, hence the
    // second test. 0 is kept, while -1, 8.0 and "8" give 24.
    if (w.is_number_integer() && w.get<int64_t>() >= 0) return uint64_t(w.get<int64_t>());
    return 24;
}

bool flagge(const nlohmann::json& objekt, std::string_view schluessel) {
    const auto& w = glied(objekt, schluessel);
    return w.is_boolean() && w.get<bool>();
}

std::optional<std::string_view> art_name(std::string_view art) {
    if (art == "app") return "App";
    if (art == "schluessel") return "API-Schlüssel";
    if (art == "browser") return "Browser";
    return std::nullopt;
}

std::string groesse_kb(const nlohmann::json& eintrag) {
    const auto& g = glied(eintrag, "groesse");
    // 1536 bytes are 1.5 and show as "2 KB"; below 512 bytes it reads "0 KB".
    double bytes = g.is_number() ? g.get<double>() : 0;
    return format::ganzzahl(std::round(bytes / 1024)) + " KB";
}

std::string ssh_vorschlag(std::string_view basis) {
    std::string_view host;
    if (auto p = basis.find("://"); p != std::string_view::npos) {
        host = basis.substr(p + 3);
        host = host.substr(0, host.find_first_of(":/"));
    }
    return "benutzer@" + std::string(host);
}

bool ist_oeffentlicher_schluessel(std::string_view s) {
    constexpr std::string_view ART = "ssh-ed25519 ";
    if (!s.starts_with(ART)) return false;
    s.remove_prefix(ART.size());
    size_t n = 0;
    auto b64 = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'; };
    while (n < s.size() && b64(s[n])) ++n;
    if (n == 0) return false;
    // Base64 padding has at most two "="; a third stays in `rest`, is no space and fails there.
    size_t gleich = 0;
    while (n < s.size() && s[n] == '=' && gleich < 2) ++n, ++gleich;
    std::string_view rest = s.substr(n);
    if (rest.empty()) return true;
    if (rest.front() != ' ') return false;
    // Line breaks fall below 0x20. Bytes of non-ASCII characters fail whether `char` is signed
    // (negative) or unsigned (above 0x7E).
    for (char c : rest.substr(1))
        if (c < 0x20 || c > 0x7E || c == '\'' || c == '"') return false;
    return true;
}

std::optional<std::string> rdp_befehl(std::string_view schluessel) {
    // The trimmed text is both what is checked and what is quoted, so nothing unchecked gets
    // between the quotes.
    std::string_view s = text::getrimmt(schluessel);
    if (!ist_oeffentlicher_schluessel(s)) return std::nullopt;
    return std::string(RDP_SKRIPT) + " '" + std::string(s) + "'";
}

}

namespace seiten::waechter {

bool ist_angriff(std::string_view art) {
    static constexpr std::string_view ANGRIFFE[] = {"xss", "code", "sqli", "sperre", "befehl", "scanner", "portscan", "traversal", "verzeichnis"};
    for (auto a : ANGRIFFE)
        if (a == art) return true;
    return false;
}

std::string art_name(const nlohmann::json& antwort, std::string_view art) {
    // `contains` has to come first: on a const object, `[]` with a missing key is undefined
    // behaviour.
    if (antwort.is_object() && antwort.contains("arten") && antwort["arten"].is_object()) {
        std::string name = lies_textfeld(antwort["arten"], art);
        if (!name.empty()) return name;
    }
    return std::string(art);
}

}
