/*
 * Holds dropped paths in one mutex-guarded queue: lege_ab appends to it and nimm empties it.
 */
#include "dateiablage.h"

#include <chrono>
#include <mutex>
#include <string_view>

namespace dateiablage {

namespace {

struct Ablage {
    std::mutex sperre;
    std::vector<std::filesystem::path> pfade;
    // One time for the whole queue, set by the latest drop.
    std::chrono::steady_clock::time_point zeit;
};

Ablage& ablage() {
    static Ablage a;
    return a;
}

}

void lege_ab(std::vector<std::filesystem::path> pfade) {
    auto& a = ablage();
    std::lock_guard l(a.sperre);
    a.pfade.insert(a.pfade.end(), std::make_move_iterator(pfade.begin()), std::make_move_iterator(pfade.end()));
    a.zeit = std::chrono::steady_clock::now();
}

void lege_ab(int anzahl, const char** pfade) {
    std::vector<std::filesystem::path> liste;
    for (int i = 0; i < anzahl; ++i) {
        std::string_view p(pfade[i]);
        // The char8_t string makes the path read the bytes as UTF-8; plain char would use the ANSI
        // code page on Windows.
        liste.emplace_back(std::u8string(reinterpret_cast<const char8_t*>(p.data()), p.size()));
    }
    lege_ab(std::move(liste));
}

std::vector<std::filesystem::path> nimm() {
    auto& a = ablage();
    std::lock_guard l(a.sperre);
    std::vector<std::filesystem::path> aus;
    // Swapping before the age check empties the queue even when the paths are too old to return.
    aus.swap(a.pfade);
    if (std::chrono::steady_clock::now() - a.zeit > std::chrono::seconds(2)) aus.clear();
    return aus;
}

}
