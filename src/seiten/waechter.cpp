// The Wächter page: the hint, load errors, the port-scan note, the reset row and one card per finding.
#include "seiten/waechter.h"

#include <imgui.h>

#include "auftrag.h"
#include "bausteine.h"
#include "format.h"
#include "seiten/besucher.h"
#include "seiten/besucher_regeln.h"
#include "seiten/einstellungen_regeln.h"
#include "seiten/gemeinsam.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "stil.h"

namespace seiten::waechter {

namespace {

using nlohmann::json;

// The flag is held by shared_ptr and captured by value, so it outlives the page state if the
// request is still running. It is set only after success; a failed reset returns its error and
// leaves the shown list as it is.
void setze_zurueck(const SeitenKontext& k, std::shared_ptr<std::atomic<bool>> veraltet) {
    app::starte_auftrag(k, [veraltet](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.sende_json("/api/waechter/reset", json::object());
        if (auto* f = std::get_if<ApiFehler>(&r)) return *f;
        veraltet->store(true);
        return std::nullopt;
    });
}

void zeige_zuruecksetzen(SeitenKontext& k, WaechterZustand& z) {
    if (bausteine::bestaetigen_knopf(z.bestaetigen, "waechter", "Zurücksetzen", "Wirklich alle Funde löschen")) {
        // This only starts the job, so the message below says that the reset is under way, not
        // that it is done.
        setze_zurueck(k, z.veraltet);
        app::melde(k.toasts, sprache::uebersetze("Wächter wird zurückgesetzt"));
    }
}

void zeige_anzahl(const json& fund) {
    const auto f = stil::farben();
    stil::zeige({lies_textfeld(fund, "n") + "×", stil::Familie::Fett, 15, ist_angriff(lies_textfeld(fund, "art")) ? f.fehler : f.text});
}

void zeige_fund(const json& fund, const std::string& titel) {
    stil::zeige({titel, stil::Familie::Fett, 15, std::nullopt});
    ImGui::SameLine();
    zeige_anzahl(fund);
    bausteine::abstand(6);
    std::string zeit = lies_textfeld(fund, "zeit"), zuletzt = lies_textfeld(fund, "zuletzt");
    // Equal first and last stamps mean a single time; otherwise the row shows the span between
    // them.
    std::string zeile = zeit == zuletzt ? format::zeitpunkt(zeit)
                                        : sprache::uebersetze(fuelle("{} bis {}", {format::zeitpunkt(zeit), format::zeitpunkt(zuletzt)}));
    zeichnen::umbrochen(zeile, stil::farben().text_leise, stil::Familie::Proportional, 12);
    zeichnen::umbrochen(lies_textfeld(fund, "detail"), stil::farben().text, stil::Familie::Proportional, 12.5f);
}

}  // namespace

void zeige(SeitenKontext& k, WaechterZustand& z) { zeige(k, z, std::chrono::steady_clock::now()); }

void zeige(SeitenKontext& k, WaechterZustand& z, std::chrono::steady_clock::time_point jetzt) {
    // exchange reads and clears the flag in one step, so a reset that finishes in between is not
    // lost. Dropping the load time removes the wait since the last load.
    if (z.veraltet->exchange(false)) z.geladen_um.reset();
    // The same 15-second rule and the same load body as the Besucher page.
    if (besucher::laden_faellig(z.geladen_um, jetzt) && !z.laedt->exchange(true)) {
        // Noted at the start of the load, so a failing request also waits for its next turn. laedt
        // was taken in the condition only once a load was due, which keeps a second one from
        // starting beside it.
        z.geladen_um = jetzt;
        // The job gets its own copies of the shared handles and no reference to z, because it runs
        // on after this frame.
        app::im_hintergrund(k.ctx, [api = k.api, d = z.funde, f = z.fehler, l = z.laedt, ctx = k.ctx] {
            besucher::lade("/api/waechter", api, d, f, l, ctx);
        });
    }
    // Without input no frame would be drawn and the load rule above would not be checked; this
    // asks for one after five seconds.
    k.ctx.neu_zeichnen_nach(5);
    zeichnen::umbrochen(sprache::uebersetze("Falsche Anmeldungen, Scanner, Scraping und Portscans. Neue Funde kommen aufs Handy und als Windows-Benachrichtigung, Portscans stehen nur in der Liste."),
                        stil::farben().text_zweit);
    if (auto f = app::kopie(z.fehler)) bausteine::fehlerhinweis(fuelle("Nicht geladen: {}", {*f}));
    // This copy keeps the answer alive for the whole frame. `antwort` and `liste` point into it,
    // even if a load finishes meanwhile and replaces the stored one.
    auto geteilt = app::kopie(z.funde);
    const json* antwort = geteilt && *geteilt ? geteilt->get() : nullptr;
    if (!antwort) {
        stil::zeige(stil::klein(sprache::uebersetze("Wird geladen …")));
        return;
    }
    bausteine::abstand(6);
    if (!einstellungen::flagge(*antwort, "portscan"))
        bausteine::fehlerhinweis("Portscan-Erkennung liefert noch keine Daten (gleich nach dem Neustart normal).");
    const json* liste = antwort->is_object() && antwort->contains("eintraege") && (*antwort)["eintraege"].is_array() ? &(*antwort)["eintraege"] : nullptr;
    if (!liste || liste->empty()) {
        bausteine::leerhinweis("Nichts Auffälliges erfasst.");
        return;
    }
    // Reached only with at least one finding, so an empty list offers no reset.
    zeige_zuruecksetzen(k, z);
    bausteine::abstand(6);
    // gezeigt is a weak reference, so it does not keep an old answer in memory; an expired one
    // yields null and counts as changed. The counter then tells the row list that its data are
    // new.
    if (z.gezeigt.lock() != *geteilt) {
        z.gezeigt = *geteilt;
        ++z.antworten;
    }
    // A finding is one kind from one address.
    auto schluessel = [&](size_t i) { return zeilen::schluessel({lies_textfeld((*liste)[i], "art"), lies_textfeld((*liste)[i], "ip")}); };
    seiten::zeilen::zeige(z.hoehen, z.antworten, {liste->size(), schluessel, [&](size_t) { return 110.0f; }, [&](size_t i) {
        const auto& fund = (*liste)[i];
        std::string titel = sprache::uebersetze(fuelle("{}  ·  IP {}", {art_name(*antwort, lies_textfeld(fund, "art")), lies_textfeld(fund, "ip")}));
        ImGui::PushID(int(i));
        bausteine::karte_ohne_titel([&] { zeige_fund(fund, titel); });
        ImGui::PopID();
        bausteine::abstand(6);
    }});
}

}
