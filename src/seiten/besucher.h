#pragma once
// The Besucher page: who opens the user's web pages, with count tiles, the world map, the
// visitor list with details and the ranked lists. It runs its own loader, one at a time.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "auftrag.h"
#include "kontext.h"
#include "seiten/besucher_regeln.h"
#include "seiten/zeilen.h"

struct BesucherSeite {
    std::optional<seiten::besucher::Punkt> ort;  // the selected map point
    std::string seite;                           // page filter; empty: all pages
    std::optional<std::chrono::steady_clock::time_point> geladen_um;
    Slot<seiten::besucher::GeteilterStand> daten = app::neuer_slot<seiten::besucher::GeteilterStand>();
    Slot<std::string> fehler = app::neuer_slot<std::string>();
    std::shared_ptr<std::atomic<bool>> laedt = std::make_shared<std::atomic<bool>>(false);
    size_t ausschnitt = 0;  // into AUSSCHNITTE
    bool bots = false;
    // The visits the list shows, made again only for a new reply or another map point.
    struct Liste {
        std::weak_ptr<const seiten::besucher::Besucherstand> stand;  // not owned: freed where it is replaced
        std::optional<seiten::besucher::Punkt> ort;
        std::vector<const nlohmann::json*> besuche;  // only with a map point; else the stand's own
    };
    std::optional<Liste> liste;
    uint64_t listen = 0;
    seiten::zeilen::Hoehen hoehen;
};

namespace seiten::besucher {

// The loader's body: one GET; success replaces the data and clears the error, a failure keeps
// the data and stores the error's text. Then the flag is cleared and a repaint asked for.
void lade(std::string pfad, ApiKlient api, Slot<app::GeteilteAntwort> daten, Slot<std::string> fehler,
          std::shared_ptr<std::atomic<bool>> laedt, GuiKontext ctx);
// The same for the Besucher page, whose reply is read into its stand on the loader's thread.
void lade(std::string pfad, ApiKlient api, Slot<GeteilterStand> daten, Slot<std::string> fehler,
          std::shared_ptr<std::atomic<bool>> laedt, GuiKontext ctx);
void zeige(SeitenKontext& k, BesucherSeite& z);
void zeige(SeitenKontext& k, BesucherSeite& z, std::chrono::steady_clock::time_point jetzt);

}
