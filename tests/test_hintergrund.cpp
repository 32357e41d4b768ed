// Figures computed in the background for a page: a newer computation supersedes and stops the
// older, and only the newest figures are taken up, whatever the order the computations end in.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "hilfen.h"
#include "seiten/hintergrund.h"

namespace {

using Werte = seiten::Hintergrundwerte<int, std::string>;

}

TEST(Hintergrund, NeuereRechnungLoestAeltereAb) {
    GuiKontext ctx;
    Werte h;
    EXPECT_TRUE(seiten::veraltet(h, 1));
    std::promise<void> los;
    std::shared_future<void> freigabe = los.get_future().share();
    // Shared with the computations, which may outlive a failed check.
    auto gesehen = std::make_shared<std::atomic<bool>>(false), fertig = std::make_shared<std::atomic<bool>>(false);
    // The first computation waits until the second has been started and has ended.
    seiten::starte<int, std::string>(ctx, h, 1, [=](const seiten::Abbruch& abbruch) -> std::optional<std::string> {
        freigabe.wait();
        *gesehen = abbruch();
        *fertig = true;
        return *gesehen ? std::nullopt : std::optional<std::string>("eins");
    });
    EXPECT_TRUE(seiten::rechnet(h));
    EXPECT_FALSE(seiten::veraltet(h, 1));
    seiten::starte<int, std::string>(ctx, h, 2, [](const seiten::Abbruch& abbruch) -> std::optional<std::string> {
        return abbruch() ? std::nullopt : std::optional<std::string>("zwei");
    });
    EXPECT_TRUE(seiten::veraltet(h, 1));
    EXPECT_FALSE(seiten::veraltet(h, 2));
    ASSERT_TRUE(warte_auf([&] { return seiten::bereit(h); }));
    seiten::nimm_auf(h);
    ASSERT_TRUE(h.werte);
    EXPECT_EQ(*h.werte, "zwei");
    EXPECT_FALSE(seiten::rechnet(h));

    los.set_value();
    ASSERT_TRUE(warte_auf([&] { return fertig->load(); }));
    EXPECT_TRUE(*gesehen);
    seiten::nimm_auf(h);
    EXPECT_EQ(*h.werte, "zwei");
    // Both ended with a repaint request.
    EXPECT_TRUE(warte_auf([&] { return ctx.z->anfragen.load() == 2; }));
}

// An older computation that ends later with figures all the same (it did not look) never
// replaces the newer ones.
TEST(Hintergrund, SpaeteAeltereWerteZaehlenNicht) {
    GuiKontext ctx;
    Werte h;
    std::promise<void> los;
    std::shared_future<void> freigabe = los.get_future().share();
    auto fertig = std::make_shared<std::atomic<bool>>(false);
    seiten::starte<int, std::string>(ctx, h, 1, [=](const seiten::Abbruch&) -> std::optional<std::string> {
        freigabe.wait();
        *fertig = true;
        return "alt";
    });
    seiten::starte<int, std::string>(ctx, h, 2, [](const seiten::Abbruch&) -> std::optional<std::string> { return "neu"; });
    ASSERT_TRUE(warte_auf([&] { return seiten::bereit(h); }));
    los.set_value();
    ASSERT_TRUE(warte_auf([&] { return fertig->load(); }));
    ASSERT_TRUE(warte_auf([&] { return ctx.z->anfragen.load() == 2; }));
    seiten::nimm_auf(h);
    ASSERT_TRUE(h.werte);
    EXPECT_EQ(*h.werte, "neu");
    EXPECT_EQ(h.gezeigt, 2u);
}
