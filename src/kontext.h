#pragma once
// What every page function and job starter works with: the per-frame page context, the shared
// handles that background jobs clone, toasts, slots and navigation requests.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api.h"
#include "datenbestand.h"

struct TresorStatus;  // tresor.h

// ---- Repaint requests ----

// The window's repaint channel, usable from any thread. The program entry installs the waker
// (an empty GLFW event); without one (tests, no window) requests are only counted.
struct GuiKontext {
    struct Zustand {
        std::function<void()> wecker;          // set before any thread starts, never changed after
        std::function<void()> aufmerksamkeit;  // asks the desktop to flag the window
        std::atomic<uint64_t> anfragen{0};     // repaints asked for so far
        // Steady-clock time (ns) by which the next frame is wanted; INT64_MAX while nothing is asked.
        std::atomic<int64_t> spaetestens{INT64_MAX};
    };
    std::shared_ptr<Zustand> z = std::make_shared<Zustand>();

    // As soon as possible.
    void neu_zeichnen() const;
    // At the latest after this many seconds (the earliest of all such requests wins).
    void neu_zeichnen_nach(double sekunden) const;
    void bitte_um_aufmerksamkeit() const;
    // The UI loop: how long it may sleep from now, at most `hoechstens`, and forget the deadline.
    double nimm_wartezeit(double hoechstens) const;
};

// The update check's wake-up call: any thread may ring it, the update thread waits on it.
struct Wecker {
    struct Zustand {
        std::mutex sperre;
        std::condition_variable bedingung;
        uint64_t zaehler = 0;
    };
    std::shared_ptr<Zustand> z = std::make_shared<Zustand>();

    void wecke() const;
    // Waits up to `dauer` for a ring not seen yet; true when woken. `gesehen` is brought up to date.
    bool warte(uint64_t& gesehen, std::chrono::milliseconds dauer) const;
};

// ---- Toasts ----

struct Toast {
    std::string text;  // already translated by whoever pushed it
    std::chrono::steady_clock::time_point zeit;
    bool fehler = false;
};

struct ToastListe {
    std::mutex sperre;
    std::vector<Toast> liste;  // oldest first
};
using Toasts = std::shared_ptr<ToastListe>;

inline constexpr auto TOAST_DAUER = std::chrono::seconds(6);

namespace app {
void melde(const Toasts& toasts, std::string text);
void melde_fehler(const Toasts& toasts, std::string text);
// Drops every toast that is TOAST_DAUER old or older at `jetzt`.
void entferne_abgelaufene(std::vector<Toast>& liste, std::chrono::steady_clock::time_point jetzt);
}

// ---- Slots ----

// A shared, mutex-guarded optional value: a job writes its result, a page reads it later.
template <class T>
struct SlotInhalt {
    std::mutex sperre;
    std::optional<T> wert;
};
template <class T>
using Slot = std::shared_ptr<SlotInhalt<T>>;

namespace app {
template <class T>
Slot<T> neuer_slot() { return std::make_shared<SlotInhalt<T>>(); }
template <class T>
void lege_ab(const Slot<T>& slot, std::optional<T> wert) {
    std::lock_guard l(slot->sperre);
    slot->wert = std::move(wert);
}
// Takes the content out, leaving the slot empty.
template <class T>
std::optional<T> nimm(const Slot<T>& slot) {
    std::lock_guard l(slot->sperre);
    return std::exchange(slot->wert, std::nullopt);
}
template <class T>
std::optional<T> kopie(const Slot<T>& slot) {
    std::lock_guard l(slot->sperre);
    return slot->wert;
}
}

// ---- Navigation ----

// A request to change the central panel: a page, or the Projekte page with one project open.
struct Navigation {
    enum class Art : uint8_t { Seite, Projekt };
    Art art = Art::Seite;
    uint64_t seite = 1;
    std::string projekt;

    static Navigation zu_seite(uint64_t nr) { return {Art::Seite, nr, {}}; }
    static Navigation zu_projekt(std::string id) { return {Art::Projekt, 2, std::move(id)}; }
    bool operator==(const Navigation&) const = default;
};

// ---- Sessions ----

// One login. Its threads (data loader, event stream, vault poll) hold it, stop once it has
// ended, and never act for a later login.
struct Sitzung {
    uint64_t nummer = 0;  // the store's generation this login fills
    std::atomic<bool> beendet{false};
    std::mutex sperre;
    std::condition_variable wecker;

    explicit Sitzung(uint64_t n) : nummer(n) {}
    void beende();
    bool laeuft() const { return !beendet.load(); }
    // Sleeps for `dauer` or until the session ends; true when it still runs.
    bool warte(std::chrono::milliseconds dauer);
};

// The logout request. It names the login it was raised in, so a thread of an earlier login
// (an old event stream meeting a 401) can never end a later one.
struct Abmeldung {
    std::shared_ptr<std::atomic<uint64_t>> wunsch = std::make_shared<std::atomic<uint64_t>>(0);
    uint64_t sitzung = 0;  // the login this handle was taken in

    // Logins only count up, so a late request of an earlier one never hides a later one's.
    void setze() const {
        uint64_t alt = wunsch->load();
        while (alt < sitzung && !wunsch->compare_exchange_weak(alt, sitzung)) {
        }
    }
    Abmeldung fuer(uint64_t s) const { return {wunsch, s}; }
};

// ---- The vault unlock form ----

// The one pair of texts behind every vault gate's unlock card.
struct EntsperrFormular {
    std::string passwort;
    std::string code;
};

// ---- Page context ----

// Built on the UI thread for one page draw. `daten`, `entsperren` and `navigation` borrow App
// state for that draw only and never go to a thread; the rest are handles a job may clone.
struct SeitenKontext {
    Datenbestand& daten;                 // locked for the whole draw
    ApiKlient api;
    GuiKontext ctx;
    BestandHandle datenbestand;          // same store, for jobs that write later
    Toasts toasts;
    std::shared_ptr<TresorStatus> tresor;
    Abmeldung abgemeldet;
    std::shared_ptr<std::atomic<bool>> tokens_laden;
    EntsperrFormular& entsperren;
    std::optional<Navigation>& navigation;
    Slot<Navigation> navigation_geteilt;
};
