// The pool behind the side-by-side reading: nested waits never stall it, and a piece's failure
// reaches the one who waits for it.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "nebenlauf.h"

TEST(Nebenlauf, VerschachtelteLaeufeMehrAlsFaeden) {
    // Far more waiting pieces than threads: each waits for pieces of its own, two levels deep.
    const size_t oben = 4 * std::max(2u, std::thread::hardware_concurrency());
    std::atomic<size_t> blaetter{0};
    std::vector<nebenlauf::Lauf> laeufe;
    for (size_t i = 0; i < oben; ++i)
        laeufe.push_back(nebenlauf::starte([&] {
            std::vector<nebenlauf::Lauf> innen;
            for (int j = 0; j < 4; ++j)
                innen.push_back(nebenlauf::starte([&] {
                    nebenlauf::Lauf blatt = nebenlauf::starte([&] { ++blaetter; });
                    nebenlauf::warte(blatt);
                }));
            for (auto& l : innen) nebenlauf::warte(l);
        }));
    for (auto& l : laeufe) nebenlauf::warte(l);
    EXPECT_EQ(blaetter.load(), oben * 4);
}

TEST(Nebenlauf, FehlerErreichtDenWartendenUndEndeWartet) {
    nebenlauf::Lauf l = nebenlauf::starte([] { throw std::runtime_error("kaputt"); });
    EXPECT_THROW(nebenlauf::warte(l), std::runtime_error);
    nebenlauf::warte(l);  // waited for already: nothing left to pass on

    // A piece that points into this frame is done before the frame goes.
    std::atomic<bool> fertig{false};
    {
        nebenlauf::Lauf langsam = nebenlauf::starte([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            fertig = true;
        });
    }
    EXPECT_TRUE(fertig.load());
}
