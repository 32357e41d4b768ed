#include "ereignisse.h"

#include <cstdint>

#include "auftrag.h"
#include "bausteine.h"
#include "sprache.h"

namespace ereignisse {

namespace {

bool ist_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        size_t n;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            unsigned char f = s[i + k];
            if ((f & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (f & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

std::string_view ohne_rand(std::string_view s) {
    auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && leer(s.front())) s.remove_prefix(1);
    while (!s.empty() && leer(s.back())) s.remove_suffix(1);
    return s;
}

}

bool Zeilenleser::fuettere(std::string_view stueck, std::vector<std::string>& zeilen) {
    if (kaputt) return false;
    for (char c : stueck) {
        if (c == '\n' && nach_cr) {
            nach_cr = false;
            continue;
        }
        nach_cr = c == '\r';
        if (c == '\n' || c == '\r') {
            if (!ist_utf8(zeile)) {
                kaputt = true;
                return false;
            }
            zeilen.push_back(std::move(zeile));
            zeile.clear();
            continue;
        }
        zeile.push_back(c);
        if (zeile.size() > MAX_ZEILE) {
            kaputt = true;
            return false;
        }
    }
    return true;
}

bool Zerleger::fuettere(std::string_view stueck, std::vector<Ereignis>& aus) {
    zeilen.clear();
    bool gut = leser.fuettere(stueck, zeilen);
    // Lines before a broken one still count: they were complete and valid.
    for (std::string_view zeile : zeilen) {
        if (zeile.starts_with("event:")) name = std::string(ohne_rand(zeile.substr(6)));
        else if (zeile.starts_with("data:")) aus.push_back({name, std::string(ohne_rand(zeile.substr(5)))});
    }
    return gut;
}

}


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

bool aenderung(const Ereignis& e, const Stromgriffe& g) {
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

bool behandle(const Ereignis& e, const Stromgriffe& g) {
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
        Zerleger zerleger;
        std::vector<Ereignis> neue;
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
                for (const Ereignis& e : neue)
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
            g.datenbestand.schreibe([](Datenbestand& d) { d.server_getrennt = true; });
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
