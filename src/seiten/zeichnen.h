#pragma once
// Drawing helpers of the projects and inbox pages that the building blocks do not have:
// one-line texts cut with an ellipsis, flowing rows, right-aligned groups, equal columns, a
// clickable frame and a multi-line field with a placeholder. UI thread only.
#include <functional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "flaeche.h"
#include "stil.h"

namespace seiten::zeichnen {

// A label in one line, cut with "…" to `breite` (the available width when negative); the text
// is shown as given. The whole text becomes the hover text when it was cut.
void einzeilig(std::string_view text, stil::Familie familie, float groesse, stil::Farbe farbe, float breite = -1);
// A label that wraps at the available width, shown as given.
void umbrochen(std::string_view text, stil::Farbe farbe, stil::Familie familie = stil::Familie::Proportional,
               float groesse = stil::GROESSE_TEXT);
// A link in the given font and the theme's link colour, pointing hand while hovered; cut with
// "…" to `breite` when that is given (not negative).
bool link(std::string_view text, stil::Familie familie, float groesse, float breite = -1);

// Items side by side that continue on the next line when the row is full. Each item's width is
// taken from the frame before (kept in ImGui's window storage under its id), so an item of a new
// width may sit one frame at its old place.
struct Fluss {
    float links = 0, rechts = 0;
    bool erstes = true;
    Fluss();
    void element(std::string_view id, const std::function<void()>& inhalt);
};

// True once after a frame that left something to settle in the next one, which the caller then
// draws without waiting: a measured width (Fluss, rechtsbuendig) changed, so the items placed
// from it sit right only then, or a field asked for the keyboard.
bool nimm_folgebild();

// The next item takes the keyboard. ImGui hands it over only in the following frame, which is
// therefore drawn at once: a window left alone would draw it with the next key, and that key,
// the first one typed, went nowhere.
void nimm_tastatur();

// Places `inhalt` flush with the right edge of the available width on the current line (its
// width is the one measured in the frame before).
// `oben`, when given, is the screen y the group starts at (the top of the line it shares).
void rechtsbuendig(std::string_view id, const std::function<void()>& inhalt, float oben = -1);

// n equal columns `abstand` apart; `zelle(i)` draws column i within its width. The cursor moves
// below the tallest column.
void spalten(int n, float abstand, const std::function<void(int)>& zelle);

// Two columns side by side: the left one `links_breite` wide, the right one the rest.
void zweispaltig(float links_breite, float abstand, const std::function<void()>& links, const std::function<void()>& rechts);

// A frame of a fixed inner width around `inhalt`; true when it was clicked. Pointing hand while
// the pointer rests on it.
bool klickrahmen(std::string_view id, const flaeche::Rahmen& r, float breite, const std::function<void()>& inhalt);

// A multi-line text field `zeilen` rows high with a placeholder shown while it is empty.
bool mehrzeilig(const char* id, std::string& text, std::string_view hinweis, float breite, int zeilen,
                int flags = 0);

// Empties the text of the field `id` (same id stack as where it is drawn), also the copy that
// ImGui keeps while the field has the keyboard focus, so the field stays empty and focused.
void leere_feld(std::string& text, const char* id);

// Space without the item spacing that ImGui adds after each item.
inline void abstand(float h) { ImGui::Dummy(ImVec2(0, h)); }

}
