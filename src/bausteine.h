#pragma once
// The building blocks every page draws with: cards, buttons, hints, small widgets, the stat
// tile, choice boxes, the two-step confirmation and links.
//
// Each one draws into the current ImGui window at the cursor, on the UI thread, and keeps
// nothing between frames. German texts are translated where they are drawn; the `_roh`
// variants and `umschalter` show their text as given. A text is drawn exactly as passed:
// "##" or "%" in it are shown, not read as ImGui id or format marks. Buttons take their id from
// the shown text, so rows of equal buttons need ImGui::PushID per row, as usual in ImGui.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "stil.h"

namespace bausteine {

// What a widget reports about this frame.
struct Antwort {
    bool geklickt = false;
    bool darueber = false;    // the pointer rests on it
    bool gedrueckt = false;   // held down
    ImVec2 min{}, max{};
    explicit operator bool() const { return geklickt; }
};

using Zeichnung = std::function<void()>;

// ---- Cards ----

// A card over the whole available width: surface fill, thin border, the heading in "Fett" 15,
// then `inhalt`. `kopf`, when given, draws head elements into the right end of the heading row
// before `inhalt` runs; it lays them out left to right (ImGui::SameLine between them) and the
// whole group is right-aligned. `karte` translates `titel`; `karte_roh` draws it as given.
void karte(std::string_view titel, const Zeichnung& inhalt);
void karte(std::string_view titel, const Zeichnung& kopf, const Zeichnung& inhalt);
void karte_roh(std::string_view titel, const Zeichnung& inhalt);
void karte_roh(std::string_view titel, const Zeichnung& kopf, const Zeichnung& inhalt);
// The same frame without a heading row; the content draws its own first row.
void karte_ohne_titel(const Zeichnung& inhalt);
// The heading row alone, as cards draw it (title as given).
void karte_kopf(std::string_view titel, const Zeichnung* kopf);

// Head elements are right-aligned by their width in the frame before; true (once) when such
// a width changed in this frame, so the caller draws one more frame at once.
bool layout_geaendert();

// Places equal columns side by side (12 apart unless given), each drawing into its own width;
// the row is as high as its tallest column. For rows of two or three cards.
void spalten(std::initializer_list<Zeichnung> spalten, float abstand = 12);

// ---- Buttons ----

Antwort knopf(std::string_view text);
// 12 px text, 22 high.
Antwort knopf_klein(std::string_view text);
// Primary action: "Fett" in auf_signal on a signal fill.
Antwort hauptknopf(std::string_view text);
// One choice of a row of buttons; selected it looks like hauptknopf. Text shown as given.
Antwort umschalter(bool ausgewaehlt, std::string_view text);
// A text link in signal_text, underlined while the pointer rests on it.
Antwort link(std::string_view text);

// ---- Hints, labels, lines ----

// A box over the full width tinted with the colour; the text (as given) wraps inside it.
void hinweisfeld(std::string_view text, stil::Farbe farbe);
void warnhinweis(std::string_view text);
void fehlerhinweis(std::string_view text);
// The empty state of a list or card, in muted small text with 8 above and below.
void leerhinweis(std::string_view text);
// The small label over an input field.
void feldname(std::string_view text);
void trennlinie();
// A label in the current font and colour.
void text(std::string_view text);
void text_roh(std::string_view text);
// A tooltip for the last item while the pointer rests on it.
void tooltip(std::string_view text);
void tooltip_roh(std::string_view text);
// Vertical space of exactly h between the item before and the next one.
void abstand(float h);

// ---- Progress bar, status mark, agents ----

struct Segmente {
    int anzahl = 1;
    int gefuellt = 0;
};
// Segments 5 wide every 7 that fit the width, and how many of them the percentage fills.
Segmente fortschritt_segmente(double prozent, float breite);
void fortschrittsbalken(double prozent, float breite, stil::Farbe farbe);

// A small pill with a dot and the translated text, all in the colour.
void marke(std::string_view text, stil::Farbe farbe);

// Display name of an agent key: "–" for none, the user's own name (or "Ich") for "ich",
// "Codex", "Claude", "Antigravity", any other key unchanged. Not translated. Any thread.
std::string agent_name(std::string_view wer);
// The user's display name as the server reports it. Any thread.
void setze_eigenen_namen(std::string_view name);
// A dot in the agent's colour.
void agent_punkt(std::string_view wer);

// ---- Stat tile ----

struct Kennwert {
    std::string wert;      // formatted by the caller, shown as given
    std::string einheit;   // German, may be empty ("Mio.", "Tage")
};
// A tile of the given outer width: small label, the value in dot-matrix 30 with its unit, a
// small sub line. The whole tile reports clicks. Without `rahmen` the border is Farben.rahmen.
Antwort kennzahl_kachel(float breite, std::string_view titel, const std::optional<Kennwert>& wert,
                        std::string_view unterzeile, std::optional<stil::Farbe> rahmen = std::nullopt);

// ---- Choice boxes ----

// Key (the stored value) and label (what the user sees).
using Auswahleintrag = stil::Option;

// A combo box under the id text (not shown). The closed box shows the label of the first
// option whose key equals `wert`, or "–". Picking an option writes its key into `wert`.
// True when `wert` changed in this frame.
bool auswahl(std::string_view id, std::string& wert, std::span<const Auswahleintrag> optionen);
// The same with German labels, translated where shown.
bool auswahl_uebersetzt(std::string_view id, std::string& wert, std::span<const Auswahleintrag> optionen);

// ---- Two-step confirmation ----

enum class Bestaetigungsklick { Keiner, Knopf, Frage, Nein };
// The rule behind bestaetigen_knopf: what one click does to the armed slot; true when the
// action is confirmed.
bool bestaetigung_schritt(std::optional<std::string>& offen, std::string_view schluessel,
                          Bestaetigungsklick klick);

// At rest a small button `knopf`; a click arms it (stores `schluessel` in `offen`, disarming any
// other button of the same slot). Armed: the red question and "Nein". True only in the frame
// the question is clicked; the caller then does the action.
bool bestaetigen_knopf(std::optional<std::string>& offen, std::string_view schluessel,
                       std::string_view knopf, std::string_view frage);

// ---- Addresses ----

// The address as it may reach the system's handler: it must begin with "https://" or
// "http://" (web) or "mailto:" (mail), exactly. A control character refuses it; blanks,
// quotes, backticks and angle brackets are percent-encoded, so a text from the server can
// never become a second argument or change how the handler reads it.
std::optional<std::string> sichere_adresse(std::string_view adresse, bool mail);
// Open a web or mail address with the system's handler; anything else is ignored silently.
void oeffne_link(std::string_view adresse);
void oeffne_mail(std::string_view adresse);

}
