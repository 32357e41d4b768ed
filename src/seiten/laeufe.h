#pragma once
// The Läufe page: the runs of the AI tools on the PC and the server, polled while shown.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "seiten/zeilen.h"

struct SeitenKontext;

struct LaeufeZustand {
    template <typename T>
    struct Platz {
        std::mutex sperre;
        std::optional<T> wert;
    };
    std::optional<std::chrono::steady_clock::time_point> geladen_um;
    // The last reply, shared read-only with the page.
    std::shared_ptr<Platz<std::shared_ptr<const nlohmann::json>>> daten = std::make_shared<Platz<std::shared_ptr<const nlohmann::json>>>();
    std::shared_ptr<Platz<std::string>> fehler = std::make_shared<Platz<std::string>>();
    std::shared_ptr<std::atomic<bool>> laedt = std::make_shared<std::atomic<bool>>(false);
    bool pausiert = false;
    std::weak_ptr<const nlohmann::json> gezeigt;  // the reply the height table belongs to (not owned)
    uint64_t antworten = 0;
    seiten::zeilen::Hoehen hoehen;
};

namespace seiten::laeufe {

// "{} Std. {} Min. {} Sek." (translated) of whole seconds: NaN counts as 0, values beyond the
// 64-bit range saturate, negative values keep their sign on the hours.
std::string formatiere_dauer(double sekunden);

// A load is due when not paused and none was started yet or more than 15 s ago.
bool laden_faellig(const LaeufeZustand& z, std::chrono::steady_clock::time_point jetzt);

// "Prozess", "Auftrag" or "Log" for a run's "art".
std::string_view art_name(std::string_view art);
// " · PID {}" (translated) when "pid" is an integer above 0, else empty.
std::string pid_text(const nlohmann::json& lauf);
// What identifies a run across reloads: its source and id. Its open log section belongs to it,
// not to its place in the list, which the server may change with every reply.
std::string lauf_schluessel(const nlohmann::json& lauf);
// The log lines of a run: the text elements of "zeilen".
std::vector<std::string> logzeilen(const nlohmann::json& lauf);

void zeige(SeitenKontext& kontext, LaeufeZustand& zustand);

}
