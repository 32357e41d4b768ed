#pragma once

// Work side by side on a few long-lived threads. A big load splits into a few dozen short pieces;
// a new thread for each cost more than some of the pieces themselves.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace nebenlauf {

struct Stand;

// One piece of work started by `starte`. Going out of scope waits for it, as its work may point
// into the caller's frame.
struct Lauf {
    std::shared_ptr<Stand> stand;

    Lauf() = default;
    explicit Lauf(std::shared_ptr<Stand> s) : stand(std::move(s)) {}
    Lauf(Lauf&&) = default;
    Lauf& operator=(Lauf&& o) noexcept;
    ~Lauf();
};

// Into how many pieces a list of `n` entries is split: short lists stay whole, as a piece costs
// more than a few thousand cheap entries.
size_t stuecke_fuer(size_t n);

// Runs `f(anfang, ende, k)` for the `stuecke` even pieces of [0, n), the first here, the others
// side by side; returns once all are done.
void je_stueck(size_t n, size_t stuecke, const std::function<void(size_t anfang, size_t ende, size_t k)>& f);

// Queues `arbeit` for the pool; runs it here when no thread can be had.
Lauf starte(std::function<void()> arbeit);

// Returns once the piece is done, passing on what it threw. While it waits, this thread runs
// queued pieces itself: a piece that waits for pieces of its own never waits on a full pool.
void warte(Lauf& lauf);

}
