/*
 * Holds the page's decisions without drawing or network calls: which load result may stand, how
 * folder paths split and join, what a listing keeps, and which request bodies and messages come
 * out. The slot functions work on two counters under the slot's lock: a load takes its number
 * first, and nimm_ergebnis later compares it with the last one written. Fields read directly from
 * server JSON have their type checked first, so an odd reply gives a default instead of an
 * exception.
 */
#include "api.h"
#include "format.h"
#include "seiten/dateien.h"
#include "text.h"

namespace seiten::dateien {

// With naechste at 3, geschrieben becomes 3 and the new load gets 4. A late reply to load 3 then
// fails the test in nimm_ergebnis, even when the same folder was opened again.
uint64_t beginne_laden(ListenInhalt& slot, std::string_view ordner) {
    std::lock_guard l(slot.sperre);
    slot.ordner = std::string(ordner);
    slot.stand = std::make_shared<const Ladestand>(Laedt{});
    slot.geschrieben = slot.naechste;  // every load started before is stale now
    return ++slot.naechste;
}

// Leaves geschrieben alone, so a load already on its way may still land until this newer one has
// written.
uint64_t naechste_nummer(ListenInhalt& slot) {
    std::lock_guard l(slot.sperre);
    return ++slot.naechste;
}

bool nimm_ergebnis(ListenInhalt& slot, std::string_view ordner, uint64_t nummer, Ladestand stand) {
    std::lock_guard l(slot.sperre);
    // If loads 4 and 5 run and 5 arrives first, geschrieben is 5 and 4 is dropped. Folder and
    // number are tested under the same lock as the write, so no other load can slip in between.
    if (slot.ordner != ordner || nummer <= slot.geschrieben) return false;
    slot.geschrieben = nummer;
    slot.stand = std::make_shared<const Ladestand>(std::move(stand));
    return true;
}

std::string voller_pfad(std::string_view ordner, std::string_view name) {
    if (ordner.empty()) return std::string(name);
    return std::string(ordner) + "/" + std::string(name);
}

std::vector<std::string> segmente(std::string_view ordner) {
    std::vector<std::string> teile;
    // Without this the loop would return one empty segment for the root. Empty parts inside a path
    // are kept: "a//b" gives "a", "", "b".
    if (ordner.empty()) return teile;
    size_t anfang = 0;
    for (;;) {
        size_t ende = ordner.find('/', anfang);
        teile.emplace_back(ordner.substr(anfang, ende == std::string_view::npos ? std::string_view::npos : ende - anfang));
        if (ende == std::string_view::npos) break;
        anfang = ende + 1;
    }
    return teile;
}

std::string bis_segment(const std::vector<std::string>& teile, size_t bis) {
    std::string aus;
    for (size_t i = 0; i <= bis && i < teile.size(); ++i) aus = voller_pfad(aus, teile[i]);
    return aus;
}

std::string eine_ebene_hoch(std::string_view ordner) {
    auto teile = segmente(ordner);
    // Also keeps size() - 2 from wrapping around. "a/b/c" has three parts, so bis is 1 and the
    // result is "a/b".
    if (teile.size() <= 1) return "";
    return bis_segment(teile, teile.size() - 2);
}

bool passt_suche(std::string_view suche_klein, const nlohmann::json& eintrag) {
    if (suche_klein.empty()) return true;
    return text::klein(lies_textfeld(eintrag, "name")).find(suche_klein) != std::string::npos;
}

// The pointers lead into `liste` and hold only while it lives unchanged. The search is lower-cased
// once here because passt_suche expects it that way.
std::vector<const nlohmann::json*> gefunden(const Daten& liste, std::string_view suche) {
    std::string s = text::klein(suche);
    std::vector<const nlohmann::json*> aus;
    aus.reserve(liste.size());
    for (const auto& e : liste)
        if (passt_suche(s, e)) aus.push_back(&e);
    return aus;
}

bool ist_ordner(const nlohmann::json& eintrag) {
    if (!eintrag.is_object()) return false;
    auto it = eintrag.find("ordner");
    return it != eintrag.end() && it->is_boolean() && it->get<bool>();
}

std::optional<double> groesse(const nlohmann::json& eintrag) {
    if (!eintrag.is_object()) return std::nullopt;
    auto it = eintrag.find("groesse");
    if (it == eintrag.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

uint32_t gezeigte_tage(uint32_t tage) { return tage == 0 ? 7 : tage; }

size_t aktive_links(const Daten& freigaben) {
    size_t n = 0;
    for (const auto& f : freigaben) {
        auto it = f.is_object() ? f.find("abgelaufen") : f.end();
        bool abgelaufen = f.is_object() && it != f.end() && it->is_boolean() && it->get<bool>();
        if (!abgelaufen) ++n;
    }
    return n;
}

uint64_t abrufe(const nlohmann::json& freigabe) {
    if (!freigabe.is_object()) return 0;
    auto it = freigabe.find("downloads");
    if (it == freigabe.end()) return 0;
    // Unsigned values are read as such, so counts above the int64_t range survive. Negative
    // numbers and fractions end at 0.
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    if (it->is_number_integer() && it->get<int64_t>() >= 0) return uint64_t(it->get<int64_t>());
    return 0;
}

std::optional<nlohmann::json> neuer_ordner_body(std::string_view ordner, std::string_view name) {
    auto n = text::getrimmt(name);
    if (n.empty()) return std::nullopt;
    return nlohmann::json{{"pfad", voller_pfad(ordner, n)}};
}

std::optional<nlohmann::json> umbenennen_body(std::string_view ordner, std::string_view alt, std::string_view neu) {
    auto n = text::getrimmt(neu);
    if (n.empty() || neu == alt) return std::nullopt;
    return nlohmann::json{{"von", voller_pfad(ordner, alt)}, {"nach", voller_pfad(ordner, n)}};
}

std::string sende_ordner(std::chrono::system_clock::time_point jetzt) {
    return format::lokal_formatiert(jetzt, "Geteilt/Freigabe %Y-%m-%d %H%M");
}

std::string link_meldung(uint32_t tage) {
    return "Link kopiert, " + std::to_string(tage) + (tage == 1 ? " Tag" : " Tage") + " gültig";
}

std::optional<std::string> link_von(std::string_view basis, const nlohmann::json& freigabe) {
    std::string token = lies_textfeld(freigabe, "token");
    if (token.empty()) return std::nullopt;
    return std::string(basis) + "/t/" + token;
}

Daten eintraege(const nlohmann::json& antwort) {
    if (!antwort.is_object()) return {};
    auto it = antwort.find("eintraege");
    if (it == antwort.end() || !it->is_array()) return {};
    return Daten(it->begin(), it->end());
}

}
