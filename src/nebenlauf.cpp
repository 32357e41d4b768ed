/*
 * Keeps one process-wide queue of work, served by detached threads and by threads that wait for a
 * result. starte queues a piece with a shared Stand; whoever runs it stores a thrown exception
 * there and marks it finished under the pool's lock. warte waits for that mark and rethrows, while
 * a Lauf's destructor and move assignment wait but drop the exception.
 */
#include "nebenlauf.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace nebenlauf {

struct Stand {
    bool fertig = false;  // under the pool's lock
    // Written before fertig is set under the lock, so a thread that saw fertig there may read it
    // without the lock.
    std::exception_ptr fehler;
};

namespace {

struct Auftrag {
    std::function<void()> arbeit;
    std::shared_ptr<Stand> stand;
};

struct Pool {
    std::mutex m;
    std::condition_variable neu;       // work was queued
    std::condition_variable erledigt;  // a piece is done, or work was queued while someone waits
    std::deque<Auftrag> schlange;
    size_t wartende = 0;
    size_t faeden = 0;
};

void fuehre_aus(Pool& p, Auftrag& a) {
    try {
        a.arbeit();
    } catch (...) {
        a.stand->fehler = std::current_exception();
    }
    // The work's captures are destroyed before the piece counts as done, since they may point into
    // the waiting caller's frame.
    a.arbeit = nullptr;
    {
        std::lock_guard l(p.m);
        a.stand->fertig = true;
    }
    p.erledigt.notify_all();
}

// The oldest queued piece; under the pool's lock, with the queue not empty.
Auftrag naechster(Pool& p) {
    Auftrag a = std::move(p.schlange.front());
    p.schlange.pop_front();
    return a;
}

void arbeiter(Pool& p) {
    for (;;) {
        Auftrag a;
        {
            std::unique_lock l(p.m);
            p.neu.wait(l, [&] { return !p.schlange.empty(); });
            a = naechster(p);
        }
        fuehre_aus(p, a);
    }
}

// Never destroyed: its threads wait for work until the process ends, and a condition variable
// must not go while threads wait on it.
Pool& pool() {
    static Pool* p = [] {
        auto* neu = new Pool;
        // One below the core count, as the caller works too: 8 gives 7 threads, 64 gives 15, an
        // unknown count (0) gives 1.
        const size_t ziel = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 16) - 1;
        for (size_t i = 0; i < ziel; ++i) {
            try {
                std::thread([neu] { arbeiter(*neu); }).detach();
                ++neu->faeden;
            } catch (const std::system_error&) {
                break;
            }
        }
        return neu;
    }();
    return *p;
}

void bis_fertig(Stand& stand) {
    Pool& p = pool();
    std::unique_lock l(p.m);
    for (;;) {
        if (stand.fertig) return;
        if (!p.schlange.empty()) {
            Auftrag a = naechster(p);
            l.unlock();
            fuehre_aus(p, a);
            l.lock();
            continue;
        }
        ++p.wartende;
        p.erledigt.wait(l, [&] { return stand.fertig || !p.schlange.empty(); });
        --p.wartende;
    }
}

}

size_t stuecke_fuer(size_t n) {
    if (n < 4096) return 1;
    // As many as can run at once, the pool's threads and the caller's.
    return std::clamp<size_t>(pool().faeden + 1, 1, std::min<size_t>(8, n / 1024));
}

void je_stueck(size_t n, size_t stuecke, const std::function<void(size_t, size_t, size_t)>& f) {
    std::vector<Lauf> laeufe;
    laeufe.reserve(stuecke);
    // Multiplying before dividing leaves no entry out: 10 entries in 3 pieces give [0,3), [3,6)
    // and [6,10).
    for (size_t k = 1; k < stuecke; ++k)
        laeufe.push_back(starte([&f, n, k, stuecke] { f(n * k / stuecke, n * (k + 1) / stuecke, k); }));
    if (stuecke) f(0, n / stuecke, 0);
    // The pieces hold f by reference, so none may outlive this call; if one throws, the
    // destructors in laeufe wait for the rest.
    for (auto& l : laeufe) warte(l);
}

Lauf starte(std::function<void()> arbeit) {
    Pool& p = pool();
    Auftrag a{std::move(arbeit), std::make_shared<Stand>()};
    Lauf lauf(a.stand);
    if (p.faeden == 0) {
        fuehre_aus(p, a);
        return lauf;
    }
    bool wecke_wartende;
    {
        std::lock_guard l(p.m);
        p.schlange.push_back(std::move(a));
        // Read under the same lock as the push: a thread that starts waiting later finds the queue
        // filled, so no wake-up is lost.
        wecke_wartende = p.wartende > 0;
    }
    p.neu.notify_one();
    if (wecke_wartende) p.erledigt.notify_all();
    return lauf;
}

void warte(Lauf& lauf) {
    if (!lauf.stand) return;
    bis_fertig(*lauf.stand);
    // Cleared before rethrowing, so a failure is reported once and a second warte returns at once.
    auto stand = std::exchange(lauf.stand, nullptr);
    if (stand->fehler) std::rethrow_exception(stand->fehler);
}

Lauf& Lauf::operator=(Lauf&& o) noexcept {
    if (this != &o) {
        // The old piece must end before its handle is replaced, or nothing would wait for it any
        // more.
        if (stand) bis_fertig(*stand);
        stand = std::move(o.stand);
    }
    return *this;
}

Lauf::~Lauf() {
    if (stand) bis_fertig(*stand);
}

}
