#include "ereignisse.h"

#include "auftrag.h"
#include "bausteine.h"
#include "sprache.h"

namespace ereignisse {

namespace {

void neue_meldung(const Stromgriffe& g) {
    std::optional<std::string> letzte;
    bool gilt = g.datenbestand.schreibe([&](Datenbestand& d) {
        if (!d.meldungen.empty()) letzte = d.meldungen.back().id;
    });
    if (!gilt) return;
    app::lade_abschnitt(g.api_laden, g.datenbestand, "meldungen");
    g.datenbestand.schreibe([&](Datenbestand& d) {
        if (d.meldungen.empty()) return;
        const Meldung& m = d.meldungen.back();
        if (letzte && *letzte == m.id) return;
        // The store's lock is held here; the toast list's lock comes second, as everywhere.
        app::melde(g.toasts, m.text.empty() ? m.titel : m.titel + ": " + m.text);
    });
}

bool aenderung(const sse::Ereignis& e, const Stromgriffe& g) {
    nlohmann::json daten = nlohmann::json::parse(e.daten, nullptr, false);
    if (!daten.is_object()) return false;
    auto datei = daten.find("datei");
    if (datei == daten.end() || !datei->is_string()) return false;
    std::string name = datei->get<std::string>();
    if (!ist_abschnitt(name)) return false;
    if (name == "meldungen") {
        neue_meldung(g);
        return true;
    }
    app::lade_abschnitt(g.api_laden, g.datenbestand, name);
    auto ext = daten.find("extern");
    if (ext == daten.end() || *ext != true || name == "zwischenablage") return true;
    auto wer = daten.find("wer");
    std::string autor = wer == daten.end() || !wer->is_string() || *wer == "ich"
                            ? sprache::uebersetze("Jemand")
                            : bausteine::agent_name(wer->get<std::string>());
    if (g.sitzung->laeuft()) app::melde(g.toasts, sprache::uebersetze(autor + " hat " + name + ".json geändert"));
    return true;
}

}

bool behandle(const sse::Ereignis& e, const Stromgriffe& g) {
    if (!g.sitzung->laeuft()) return false;
    if (e.name == "tokens") {
        bool geladen = false;
        g.datenbestand.schreibe([&](Datenbestand& d) { geladen = d.tokens.has_value(); });
        if (geladen) app::lade_tokens(g.api_laden, g.datenbestand, g.tokens_laden, g.ctx);
    } else if (e.name == "update") {
        g.update_wecker.wecke();
    } else if (e.name == "bruecke") {
        nlohmann::json wert = nlohmann::json::parse(e.daten, nullptr, false);
        g.datenbestand.schreibe([&](Datenbestand& d) {
            if (wert.is_discarded()) d.bruecke.reset();
            else d.bruecke = std::move(wert);
        });
    } else if (e.name == "aenderung") {
        return aenderung(e, g);
    } else if (e.name == "abgemeldet") {
        g.abgemeldet.setze();
    }
    return true;
}

void verbunden(const Stromgriffe& g) {
    bool war_getrennt = false;
    g.datenbestand.schreibe([&](Datenbestand& d) { war_getrennt = std::exchange(d.server_getrennt, false); });
    if (war_getrennt) {
        (void)app::lade_alles(g.api_laden, g.datenbestand);
        g.update_wecker.wecke();
    }
    g.ctx.neu_zeichnen();
}

void lies_ereignisse(const Stromgriffe& g) {
    using Art = api::StromEnde::Art;
    while (g.sitzung->laeuft()) {
        sse::Zerleger zerleger;
        std::vector<sse::Ereignis> neue;
        bool war_verbunden = false;
        auto ende = g.api.hol_strom(
            "/api/events", LESE_ZEITLIMIT_S,
            [&](long) {
                war_verbunden = true;
                verbunden(g);
            },
            [&](std::string_view stueck) {
                neue.clear();
                bool gut = zerleger.fuettere(stueck, neue);
                for (const sse::Ereignis& e : neue)
                    if (behandle(e, g)) g.ctx.neu_zeichnen();
                return gut && g.sitzung->laeuft();
            },
            &g.sitzung->beendet);
        if (!g.sitzung->laeuft()) return;

        if (ende.art == Art::HttpFehler && ende.status == 401) {
            g.abgemeldet.setze();
            g.ctx.neu_zeichnen();
            if (!g.sitzung->warte(PAUSE_NACH_401)) return;
        } else if (!war_verbunden && (ende.art == Art::HttpFehler || ende.art == Art::KeineVerbindung)) {
            g.datenbestand.schreibe([&](Datenbestand& d) {
                if (g.sitzung->laeuft()) d.server_getrennt = true;
            });
            g.ctx.neu_zeichnen();
        }
        if (!g.sitzung->warte(PAUSE)) return;
    }
}

void hoere_ereignisse(Stromgriffe g) {
    GuiKontext ctx = g.ctx;  // g moves into the job below
    app::im_hintergrund(ctx, [g = std::move(g)] { lies_ereignisse(g); });
}

}
