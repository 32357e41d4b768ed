#include "plattform/zwischenablage.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace zwischenablage {

namespace {

struct Auftrag {
    std::string text;
    bool geheim = false;
};

struct Zustand {
    std::mutex sperre;
    std::optional<Auftrag> wartend;  // the last request wins: one clipboard, one value
    std::optional<std::string> geheim;  // the secret written last, until it is wiped
    std::chrono::steady_clock::time_point geheim_seit{};
    bool geheim_ohne_zeit = false;      // written, its 30 s start with the next frame's clock
};

Zustand& zustand() {
    static Zustand z;
    return z;
}

std::atomic<uint64_t> markiert{0};

}

void setze(std::string text, bool geheim) {
    auto& z = zustand();
    std::lock_guard l(z.sperre);
    z.wartend = Auftrag{std::move(text), geheim};
}

double wende_an(std::chrono::steady_clock::time_point jetzt) {
    auto& z = zustand();
    std::optional<Auftrag> a;
    {
        std::lock_guard l(z.sperre);
        a = std::exchange(z.wartend, std::nullopt);
    }
    if (a) {
        schreibe_system(a->text, a->geheim);
        if (a->geheim) markiert.fetch_add(1);
        std::lock_guard l(z.sperre);
        if (a->geheim) {
            z.geheim = a->text;
            z.geheim_seit = jetzt;
        } else {
            z.geheim.reset();  // a later copy replaced the secret; nothing to wipe
        }
    }
    std::optional<std::string> wischen;
    double rest = -1;
    {
        std::lock_guard l(z.sperre);
        if (!z.geheim) return -1;
        auto alter = jetzt - z.geheim_seit;
        if (alter >= GEHEIM_DAUER) wischen = std::exchange(z.geheim, std::nullopt);
        else rest = std::chrono::duration<double>(GEHEIM_DAUER - alter).count();
    }
    // Only our own secret is wiped: what the user copied since stays.
    if (wischen && lies_system() == *wischen) schreibe_system("", false);
    return rest;
}

void vergiss_geheimes() {
    auto& z = zustand();
    std::optional<std::string> g;
    {
        std::lock_guard l(z.sperre);
        z.wartend.reset();
        g = std::exchange(z.geheim, std::nullopt);
    }
    if (g && lies_system() == *g) schreibe_system("", false);
}

uint64_t geheim_markiert() { return markiert.load(); }

}
