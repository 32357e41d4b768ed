#pragma once
// The handles a page context is built from, as App holds them: shared by the tests' page
// contexts and the page benchmarks' frames. Header-only.
#include <atomic>
#include <memory>
#include <optional>

#include "kontext.h"
#include "tresor.h"

namespace seiten_fixture {

struct Griffe {
    ApiKlient api;
    BestandHandle bestand = BestandHandle::neu();
    Toasts toasts = std::make_shared<ToastListe>();
    std::shared_ptr<TresorStatus> tresor = std::make_shared<TresorStatus>();
    Abmeldung abgemeldet;
    std::shared_ptr<std::atomic<bool>> tokens_laden = std::make_shared<std::atomic<bool>>(false);
    Slot<Navigation> navigation_geteilt = app::neuer_slot<Navigation>();
    GuiKontext ctx;
    EntsperrFormular entsperren;
    std::optional<Navigation> navigation;

    SeitenKontext kontext(Datenbestand& daten) {
        return SeitenKontext{daten, api, ctx, bestand, toasts, tresor, abgemeldet, tokens_laden, entsperren, navigation, navigation_geteilt};
    }
};

}
