#include "seiten/chats.h"

#include <algorithm>

#include "api.h"
#include "sprache.h"

namespace seiten::chats {

// ---------------------------------------------------------------- rules

const nlohmann::json* gezeigter_chat(const std::vector<nlohmann::json>& chats, const std::optional<std::string>& ausgewaehlt) {
    if (chats.empty()) return nullptr;
    if (ausgewaehlt)
        for (const auto& c : chats)
            if (lies_textfeld(c, "id") == *ausgewaehlt) return &c;
    return &chats.front();
}

StatusBild status_bild(std::string_view status, const stil::Farben& f) {
    if (status == "läuft") return {f.warnung, "Claude denkt nach …"};
    if (status == "fehler") return {f.fehler, "Fehler"};
    return {f.gut, "Fertig"};
}

float listenbreite(float verfuegbar) {
    float w = 0.3f * verfuegbar;
    if (!(w >= 220.0f)) return 220.0f;  // NaN too
    return std::min(w, 320.0f);
}

bool ist_eigene(const nlohmann::json& nachricht) { return lies_textfeld(nachricht, "wer") == "ich"; }

bool ist_fehlgeschlagen(const nlohmann::json& nachricht) {
    if (!nachricht.is_object()) return false;
    auto it = nachricht.find("fehler");
    return it != nachricht.end() && it->is_boolean() && it->get<bool>();
}

std::optional<nlohmann::json> neu_body(std::string_view text) {
    auto t = sprache::ohne_leerraum(text);
    if (t.empty()) return std::nullopt;
    return nlohmann::json{{"text", t}};
}

std::optional<nlohmann::json> weiter_body(std::string_view id, std::string_view text) {
    auto t = sprache::ohne_leerraum(text);
    if (t.empty()) return std::nullopt;
    return nlohmann::json{{"id", id}, {"text", t}};
}

}
