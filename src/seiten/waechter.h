#pragma once
// The Wächter page: what the server's watcher caught, reloaded every 15 s while it is shown, and
// its reset. Its load runs on a thread of its own, one at a time, and shows errors on the page.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "kontext.h"
#include "seiten/zeilen.h"

struct WaechterZustand {
    std::optional<std::string> bestaetigen;
    std::optional<std::chrono::steady_clock::time_point> geladen_um;
    Slot<std::shared_ptr<const nlohmann::json>> funde = app::neuer_slot<std::shared_ptr<const nlohmann::json>>();
    Slot<std::string> fehler = app::neuer_slot<std::string>();
    std::shared_ptr<std::atomic<bool>> laedt = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> veraltet = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<const nlohmann::json> gezeigt;  // the reply the height table belongs to (not owned)
    uint64_t antworten = 0;
    seiten::zeilen::Hoehen hoehen;
};

namespace seiten::waechter {

void zeige(SeitenKontext& k, WaechterZustand& z);
void zeige(SeitenKontext& k, WaechterZustand& z, std::chrono::steady_clock::time_point jetzt);

}
