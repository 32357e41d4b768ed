#pragma once
// A page context over a store of the test's own, without a window and with a client that reaches
// no server: for what a page derives, also in the background, from the store. Header-only.
#include <atomic>
#include <memory>
#include <optional>

#include "kontext.h"
#include "tresor.h"

struct Seitenkontext {
    Datenbestand daten;
    EntsperrFormular entsperren;
    std::optional<Navigation> navigation;
    SeitenKontext k{daten, ApiKlient{}, GuiKontext{}, BestandHandle::neu(), std::make_shared<ToastListe>(),
                    std::make_shared<TresorStatus>(), Abmeldung{}, std::make_shared<std::atomic<bool>>(true), entsperren,
                    navigation, app::neuer_slot<Navigation>()};
};
