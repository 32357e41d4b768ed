#pragma once
// The Chats page: chats with Claude on the PC, started, followed and continued from here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "seiten/gemeinsam.h"
#include "seiten/zeilen.h"
#include "stil.h"

struct SeitenKontext;

struct ChatsZustand {
    std::string neu;
    std::string weiter;
    std::optional<std::string> ausgewaehlt;
    std::optional<std::string> loeschen;
    // The composers keep their text until the server has taken it.
    seiten::Sendung neu_sendung;
    seiten::Sendung weiter_sendung;
    // The shown thread's height table, for one state of the section and one chat.
    uint64_t verlauf_stand = 0;
    std::string verlauf_chat;
    uint64_t verlaeufe = 0;
    seiten::zeilen::Hoehen nachrichten_hoehen;
};

namespace seiten::chats {

// The chat shown: the one picked when it is still listed, else the first; none for no chats.
const nlohmann::json* gezeigter_chat(const std::vector<nlohmann::json>& chats, const std::optional<std::string>& ausgewaehlt);

struct StatusBild {
    stil::Farbe farbe;
    std::string_view text;  // German
};
StatusBild status_bild(std::string_view status, const stil::Farben& f);

// Width of the list column: 30 % of the row, held within 220..320.
float listenbreite(float verfuegbar);

// Whether a message is one of the user's ("wer" exactly "ich") and whether it failed ("fehler"
// exactly true).
bool ist_eigene(const nlohmann::json& nachricht);
bool ist_fehlgeschlagen(const nlohmann::json& nachricht);

// The request bodies; none when the trimmed text is empty.
std::optional<nlohmann::json> neu_body(std::string_view text);
std::optional<nlohmann::json> weiter_body(std::string_view id, std::string_view text);

void zeige(SeitenKontext& kontext, ChatsZustand& zustand);

}
