#pragma once
// The page bar "gleise" below the title bar: one tab per switched-on page (Einstellungen is the
// gear at the right edge), the page heading of the central panel, and the rules behind both.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kontext.h"

// One tab as the page bar draws it.
struct Reiter {
    uint64_t seite = 0;
    uint64_t nummer = 0;       // position among the tabs, 1-based: the Strg+digit shortcut
    std::string_view label;    // German short title, empty for a narrow tab
    uint64_t anzahl = 0;       // badge count (new inbox entries on Eingang)
    bool aktuell = false;
    bool operator==(const Reiter&) const = default;
};

namespace gleise {

// From this window width on every tab shows its short title.
inline constexpr float BREIT_AB = 1700;
// The badge shows at most this number.
inline constexpr uint64_t ABZEICHEN_HOECHSTENS = 99;

// The pages that get a tab: the visible ones without Einstellungen, which the gear stands for.
std::vector<uint64_t> reiterseiten(std::span<const uint64_t> sichtbare);

// The tabs in order. A narrow window labels only the current tab.
std::vector<Reiter> reiter(std::span<const uint64_t> sichtbare, uint64_t seite, uint64_t neu_im_eingang, bool breit);

// The shortcut part of a tab's hover text, German: " (Strg+1)" … " (Strg+9)", " (Strg+0)" for
// the 10th tab, nothing from the 11th on.
std::string kuerzel_hinweis(uint64_t nummer);

// The number in the heading chip: the page's 1-based position among the visible pages, or the
// page number itself when it is not among them.
uint64_t kopf_position(uint64_t seite, std::span<const uint64_t> sichtbare);

// ---- Drawing ----

// One tab; true when clicked.
bool nav_eintrag(uint64_t nummer, std::string_view label, bool aktuell, uint64_t anzahl);
// The gear button; true when clicked.
bool zahnrad(bool gewaehlt);

// The content of the page bar: a click on a tab or the gear writes `navigation`.
void zeige_seitenleiste(std::optional<Navigation>& navigation, uint64_t seite, std::span<const uint64_t> sichtbare,
                        uint64_t neu_im_eingang, bool breit);

// The page bar as a full-width window at `oben`, below the title bar; gives its height (taller
// by a scroll bar while the tabs do not fit).
float zeige(float oben, std::optional<Navigation>& navigation, uint64_t seite, std::span<const uint64_t> sichtbare,
           uint64_t neu_im_eingang, bool breit);

// The heading row at the top of the central panel: "Projekt" while a project is open, else the
// page title, and the chip with the page's position.
void zeige_seitenkopf(uint64_t seite, const std::optional<std::string>& offenes_projekt,
                      std::span<const uint64_t> sichtbare);

}
