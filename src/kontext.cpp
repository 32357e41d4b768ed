/*
 * Lets threads ask the UI loop for a repaint, ring a waiting thread, post toasts and end a
 * session. Repaint requests run over atomics without a lock; rings, toasts and the session's end
 * are written under a mutex.
 */
#include "kontext.h"

#include <algorithm>

namespace {
int64_t jetzt_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}

void GuiKontext::neu_zeichnen() const {
    z->anfragen.fetch_add(1);
    if (z->wecker) z->wecker();
}

void GuiKontext::neu_zeichnen_nach(double sekunden) const {
    int64_t ziel = jetzt_ns() + int64_t(std::max(0.0, sekunden) * 1e9);
    int64_t alt = z->spaetestens.load();
    // A failed exchange reloads alt, so the loop stops once another thread has set an earlier
    // time.
    while (ziel < alt && !z->spaetestens.compare_exchange_weak(alt, ziel)) {
    }
}

void GuiKontext::bitte_um_aufmerksamkeit() const {
    if (z->aufmerksamkeit) z->aufmerksamkeit();
}

double GuiKontext::nimm_wartezeit(double hoechstens) const {
    int64_t ziel = z->spaetestens.exchange(INT64_MAX);
    if (ziel == INT64_MAX) return hoechstens;
    return std::clamp(double(ziel - jetzt_ns()) / 1e9, 0.0, hoechstens);
}

void Wecker::wecke() const {
    {
        std::lock_guard l(z->sperre);
        // A count, not a flag, so a ring before the wait is still seen and several waiters can
        // each notice it.
        ++z->zaehler;
    }
    z->bedingung.notify_all();
}

bool Wecker::warte(uint64_t& gesehen, std::chrono::milliseconds dauer) const {
    std::unique_lock l(z->sperre);
    bool geweckt = z->bedingung.wait_for(l, dauer, [&] { return z->zaehler != gesehen; });
    gesehen = z->zaehler;
    return geweckt;
}

namespace app {

namespace {
void lege_toast_ab(const Toasts& toasts, std::string text, bool fehler) {
    std::lock_guard l(toasts->sperre);
    toasts->liste.push_back({std::move(text), std::chrono::steady_clock::now(), fehler});
}
}

void melde(const Toasts& toasts, std::string text) { lege_toast_ab(toasts, std::move(text), false); }
void melde_fehler(const Toasts& toasts, std::string text) { lege_toast_ab(toasts, std::move(text), true); }

// Takes no lock: whoever passes ToastListe::liste must hold its sperre.
void entferne_abgelaufene(std::vector<Toast>& liste, std::chrono::steady_clock::time_point jetzt) {
    std::erase_if(liste, [&](const Toast& t) { return jetzt - t.zeit >= TOAST_DAUER; });
}

}

void Sitzung::beende() {
    {
        // The lock is needed although beendet is atomic: without it the end could fall between the
        // check in warte and its sleep, and the wake-up would be lost.
        std::lock_guard l(sperre);
        beendet = true;
    }
    wecker.notify_all();
}

bool Sitzung::warte(std::chrono::milliseconds dauer) {
    std::unique_lock l(sperre);
    wecker.wait_for(l, dauer, [&] { return beendet.load(); });
    return !beendet.load();
}
