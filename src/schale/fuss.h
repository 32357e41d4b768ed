#pragma once
// The footer "fuss": server state, open tasks, new inbox entries, the vault's lock, the update
// offer, and at the right edge the shortcut list, the version and "Abmelden".
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stil.h"

// What a click on a footer item asks for; the shell carries it out.
enum class Fusswirkung : uint8_t { Keine, ZumEingang, Sperren, UpdateStarten, Tastenkuerzel, Abmelden };

// The state the footer shows, read at the start of the frame.
struct Fussdaten {
    bool server_getrennt = false;
    uint64_t offene_aufgaben = 0;
    uint64_t neu_im_eingang = 0;
    bool tresor_verfuegbar = true;
    bool tresor_entsperrt = false;
    bool tresor_dauerhaft = false;
    enum class Update : uint8_t { Keins, Verfuegbar, Laedt };
    Update update = Update::Keins;
    std::string update_version;
    bool operator==(const Fussdaten&) const = default;
};

struct Fussposten {
    enum class Punkt : uint8_t { Keiner, Gut, Fehler };
    Punkt punkt = Punkt::Keiner;
    std::string text;           // German, filled in; translated where drawn
    Fusswirkung wirkung = Fusswirkung::Keine;  // Keine: not clickable
    std::string_view hinweis;   // German hover text, may be empty
    bool operator==(const Fussposten&) const = default;
};

namespace fuss {

// The items of the left group, left to right.
std::vector<Fussposten> linke_posten(const Fussdaten& d);
// The items at the right edge, left to right as on screen.
std::vector<Fussposten> rechte_posten();

// One footer item: a dot (optional), the translated text, clickable or not; true when clicked.
bool leistenknopf(std::optional<stil::Farbe> punkt, std::string_view text, bool klickbar);

// The footer's content; gives what a click asked for.
Fusswirkung zeige_fusszeile(const Fussdaten& d);

// Height of the footer window for this state (taller by a scroll bar while it does not fit).
float hoehe(const Fussdaten& d);

// The footer as a full-width window at the bottom of the main viewport.
Fusswirkung zeige(const Fussdaten& d);

}
