#pragma once
// Figures a page computes in the background from inputs it names (section numbers, filters,
// today): a change of the inputs starts a computation on a thread of its own, a newer one
// supersedes and stops the older, and the page draws the newest figures that are there.
// Taking up, starting and asking are for the UI thread; `Abbruch` is for the computation.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "auftrag.h"
#include "kontext.h"

namespace seiten {

// Asked by a computation now and then: true once a newer one has started for the same page, so
// clicking through a list never leaves several running to the end.
struct Abbruch {
    std::shared_ptr<const std::atomic<uint64_t>> neueste;  // none: never stops
    uint64_t nummer = 0;
    bool operator()() const { return neueste && neueste->load(std::memory_order_relaxed) != nummer; }
};

template <class Eingaben, class Werte>
struct Hintergrundwerte {
    struct Ablage {
        std::mutex sperre;
        uint64_t nummer = 0;  // of the computation that left `fertig`
        std::shared_ptr<const Werte> fertig;
    };
    std::shared_ptr<Ablage> ablage = std::make_shared<Ablage>();
    std::shared_ptr<std::atomic<uint64_t>> neueste = std::make_shared<std::atomic<uint64_t>>(0);
    Eingaben angefragt{};                // of the newest computation started
    uint64_t gestartet = 0, gezeigt = 0;  // numbers of the computations
    std::shared_ptr<const Werte> werte;  // shown; null until the first arrives
    // Replaced figures, freed by the next computation rather than in a frame.
    std::vector<std::shared_ptr<const Werte>> abgeloest;
};

// Takes up figures finished since the last frame.
template <class E, class W>
void nimm_auf(Hintergrundwerte<E, W>& h) {
    std::shared_ptr<const W> fertig;
    uint64_t nummer = 0;
    {
        std::lock_guard l(h.ablage->sperre);
        if (h.ablage->nummer <= h.gezeigt) return;
        fertig = std::move(h.ablage->fertig);
        nummer = h.ablage->nummer;
    }
    h.gezeigt = nummer;
    if (h.werte) h.abgeloest.push_back(std::move(h.werte));
    h.werte = std::move(fertig);
}

// Whether figures for these inputs have yet to be started.
template <class E, class W>
bool veraltet(const Hintergrundwerte<E, W>& h, const E& eingaben) {
    return h.gestartet == 0 || !(h.angefragt == eingaben);
}

// Starts computing the figures of `eingaben`: `rechne` owns what it reads and gives up (with no
// value) when its `Abbruch` says so. The page is drawn again when it ends.
template <class E, class W>
void starte(const GuiKontext& ctx, Hintergrundwerte<E, W>& h, E eingaben,
            std::function<std::optional<W>(const Abbruch&)> rechne) {
    h.angefragt = std::move(eingaben);
    const uint64_t nummer = ++h.gestartet;
    h.neueste->store(nummer, std::memory_order_relaxed);
    app::im_hintergrund(ctx, [rechne = std::move(rechne), abbruch = Abbruch{h.neueste, nummer}, nummer, ablage = h.ablage,
                              abgeloest = std::move(h.abgeloest)]() mutable {
        abgeloest.clear();
        std::optional<W> werte = rechne(abbruch);
        if (!werte) return;
        auto fertig = std::make_shared<const W>(std::move(*werte));
        std::lock_guard l(ablage->sperre);
        if (ablage->nummer < nummer) {
            ablage->nummer = nummer;
            // What it replaces is freed outside the lock, with the computation's captures.
            std::swap(ablage->fertig, fertig);
        }
    });
    h.abgeloest.clear();
}

// Whether the figures shown are not yet those of the newest inputs.
template <class E, class W>
bool rechnet(const Hintergrundwerte<E, W>& h) {
    return h.gezeigt < h.gestartet;
}

// Whether the newest computation started has ended with figures for the next frame to take up.
template <class E, class W>
bool bereit(const Hintergrundwerte<E, W>& h) {
    std::lock_guard l(h.ablage->sperre);
    return h.gezeigt == h.gestartet || h.ablage->nummer == h.gestartet;
}

}
