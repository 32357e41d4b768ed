#pragma once
// Small pieces the projects and inbox pages share.
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kontext.h"

struct SeitenKontext;

namespace seiten {

// The German template with each "{}" replaced by the next value, in order; surplus "{}" stay.
std::string fuelle(std::string_view vorlage, std::initializer_list<std::string_view> werte);

// The fate of one send whose draft waits for the server's answer: a form keeps what was typed
// while its send runs and empties it only once the server has confirmed it, so a failed send
// loses nothing.
enum class SendeStand : uint8_t { Ruht, Laeuft, Bestaetigt, Fehlgeschlagen };

struct Sendung {
    std::shared_ptr<std::atomic<SendeStand>> stand = std::make_shared<std::atomic<SendeStand>>(SendeStand::Ruht);

    bool laeuft() const { return stand->load() == SendeStand::Laeuft; }
    void beginne() const { stand->store(SendeStand::Laeuft); }
    // Once per frame on the UI thread: true exactly once after a confirmed send (the caller then
    // empties its draft); a failed send returns to Ruht and leaves the draft alone.
    bool abschliessen() const {
        auto s = stand->load();
        if (s == SendeStand::Bestaetigt || s == SendeStand::Fehlgeschlagen) stand->store(SendeStand::Ruht);
        return s == SendeStand::Bestaetigt;
    }
};

// The generic action call with its reloads, reporting into `sendung`: Bestaetigt once the server
// has taken it and the touched sections are reloaded, Fehlgeschlagen otherwise (the error then
// goes the common way: toast, relock or logout).
// With `id`, the new record's "id" of the result goes into that slot after the reloads.
void sende_mit_stand(const SeitenKontext& k, std::string typ, nlohmann::json daten, Sendung sendung,
                     Slot<std::string> id = nullptr);

// "Speichern", or "Speichert …" and greyed out while `sendung` runs; greyed out too while
// `gesperrt`. True when clicked.
bool speicherknopf(const Sendung& sendung, bool gesperrt = false);
// The button row of a form window: the save button and "Abbrechen", both greyed out while the
// send runs: the save lands whatever the form does, so closing it then would say otherwise.
void formular_knoepfe(const Sendung& sendung, bool& speichern, bool& abbrechen);
// The close button of a form window's title bar (Begin's `p_open`): none while the send runs,
// for the same reason.
bool* schliessknopf(const Sendung& sendung, bool& offen);
// The fields of a form window, greyed while its send runs: what was typed then would be lost
// when the form closes on the server's confirmation.
void formularfelder(const Sendung& sendung, const std::function<void()>& felder);

// A primary button that is greyed out while `gesperrt` holds; true when clicked.
bool hauptknopf_ausser(std::string_view text, bool gesperrt);

// ---- in-place edits the server has not taken ----

// A field whose edit the server refused, or that was not sent, says so until it is saved or the
// stored value is taken back: outlined in the error colour with a short note, so it is not taken
// for stored once the error toast has gone while the list beside it still shows the old value.
// Called right after the field, which stays the last item: the note is drawn, not laid out, on
// the field's right where the row has room, else at the right end of the line above it (a
// field that fills its row has its label there).
void markiere_ungespeichert();

// ---- leaving a field in a way it cannot see ----

// A field that saves when it is left says, in every frame it holds the keyboard, how its edit is
// handed in. Whatever takes the keyboard from it in a way the field cannot see (a shortcut, a
// window that opens by itself) calls `gib_eingabe_ab` first. UI thread only.
void halte_eingabe(std::function<void(SeitenKontext&)> abgeben);  // right after the field
// The edit of the field that held the keyboard goes out now, once, if that field still holds it;
// then its activity ends.
void gib_eingabe_ab(SeitenKontext& k);
// Right after a field: its edit was handed in in this frame, so its deactivation, which ImGui
// reports now, sends nothing a second time.
bool eingabe_abgegeben();

// ---- composers (the inbox's, the chats') ----

// What a composer's field reports for one frame.
struct Verfassen {
    bool senden = false;      // Enter asked to send, in a field that takes input
    bool bestaetigt = false;  // the server took the last send: its text has left the field
};

// The text field of a composer, `zeilen` rows high, with the German placeholder `hinweis`: Enter
// asks to send, Shift+Enter breaks the line. Its text stays until the server has taken the send
// of `sendung`; while that runs the field takes no input and is shown greyed out, so nothing is
// typed into a text that is about to go. `aktiv` false: disabled for a reason of the caller's.
Verfassen verfasserfeld(const char* id, std::string& text, std::string_view hinweis, int zeilen, const Sendung& sendung,
                        bool aktiv = true);
// The composer's send button: "Sendet …" and greyed out while the send runs, greyed out too
// while `gesperrt`; true when clicked.
bool sendeknopf(std::string_view text, const Sendung& sendung, bool gesperrt = false);

}
