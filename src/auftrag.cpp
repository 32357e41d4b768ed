#include "auftrag.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "bausteine.h"
#include "bruecke.h"
#include "einrichten/pc_bruecke.h"
#include "lokal.h"
#include "einrichten/server.h"
#include "direktleser.h"
#include "seiten/projekte_regeln.h"
#include "sprache.h"

namespace app {

// ---- Job frame ----

void im_hintergrund(const GuiKontext& ctx, std::function<void()> auftrag) {
    // std::thread throws when the system refuses a thread; nothing sensible can go on then.
    try {
        std::thread([ctx, auftrag = std::move(auftrag)]() mutable {
            auftrag();
            auftrag = nullptr;  // release the captures before the repaint
            ctx.neu_zeichnen();
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

Griffe griffe(const SeitenKontext& k) {
    return {k.api, k.ctx, k.datenbestand, k.toasts, k.tresor, k.abgemeldet, k.tokens_laden};
}

void starte_auftrag(const SeitenKontext& k, Seitenauftrag auftrag) { starte_auftrag(griffe(k), std::move(auftrag)); }

void starte_auftrag(Griffe g, Seitenauftrag auftrag) {
    GuiKontext ctx = g.ctx;
    im_hintergrund(ctx, [g = std::move(g), auftrag = std::move(auftrag)] {
        if (auto fehler = auftrag(g)) behandle_api_fehler(*fehler, g.toasts, *g.tresor, g.abgemeldet);
    });
}

void behandle_api_fehler(const ApiFehler& fehler, const Toasts& toasts, TresorStatus& tresor,
                         const Abmeldung& abgemeldet) {
    switch (fehler.art) {
    case ApiFehler::Art::NichtAngemeldet:
        abgemeldet.setze();
        break;
    case ApiFehler::Art::Gesperrt:
        tresor.entsperrt = false;
        melde_fehler(toasts, sprache::uebersetze("Wieder gesperrt. Bitte noch einmal entsperren."));
        break;
    case ApiFehler::Art::Text:
        melde_fehler(toasts, fehler.meldung);
        break;
    }
}

// ---- Actions ----

std::string_view abschnitt_fuer_aktion(std::string_view typ) {
    static constexpr std::pair<std::string_view, std::string_view> TABELLE[] = {
        {"chat", "chats"},       {"frist", "fristen"},       {"ablage", "ablage"},
        {"projekt", "projekte"}, {"aufgabe", "projekte"},    {"eingang", "eingang"},
        {"meldung", "meldungen"}, {"bewerbung", "bewerbungen"}, {"einstellungen", "einstellungen"},
        {"zwischenablage", "zwischenablage"},
    };
    std::string_view bereich = typ.substr(0, typ.find('.'));
    for (auto [b, abschnitt] : TABELLE)
        if (b == bereich) return abschnitt;
    return "verlauf";
}

std::variant<nlohmann::json, ApiFehler> sende_aktion_faden(const ApiKlient& api, const BestandHandle& datenbestand,
                                                           std::string_view typ, nlohmann::json daten) {
    auto antwort = api.aktion(typ, std::move(daten));
    if (std::holds_alternative<ApiFehler>(antwort)) return std::get<ApiFehler>(antwort);
    // Into the store together: a project action's projects and change log are then derived
    // from before the lock.
    if (typ == "einstellungen.update") lade_abschnitt(api, datenbestand, abschnitt_fuer_aktion(typ));
    else lade_abschnitte(api, datenbestand, {abschnitt_fuer_aktion(typ), "verlauf"});
    return std::get<nlohmann::json>(std::move(antwort));
}

std::optional<std::string> ergebnis_id(const nlohmann::json& ergebnis) {
    if (ergebnis.is_object() && ergebnis.contains("id") && ergebnis["id"].is_string()) return ergebnis["id"].get<std::string>();
    return std::nullopt;
}

void sende_aktion(const SeitenKontext& k, std::string typ, nlohmann::json daten) {
    starte_auftrag(k, [typ = std::move(typ), daten = std::move(daten)](const Griffe& g) -> std::optional<ApiFehler> {
        auto e = sende_aktion_faden(g.api, g.datenbestand, typ, daten);
        if (auto* f = std::get_if<ApiFehler>(&e)) return *f;
        return std::nullopt;
    });
}

void sende_aktion_mit_id(const SeitenKontext& k, std::string typ, nlohmann::json daten, Slot<std::string> id) {
    starte_auftrag(k, [typ = std::move(typ), daten = std::move(daten), id](const Griffe& g) -> std::optional<ApiFehler> {
        auto e = sende_aktion_faden(g.api, g.datenbestand, typ, daten);
        if (auto* f = std::get_if<ApiFehler>(&e)) return *f;
        lege_ab(id, ergebnis_id(std::get<nlohmann::json>(e)));
        return std::nullopt;
    });
}

// ---- Data loading ----

namespace {

// One long-lived thread converts every load and frees what it replaced: its heap and the
// reader's buffers stay warm from one load to the next (a fresh thread pays for new memory
// each time), and two big conversions never compete. The network calls stay on their jobs.
struct Lader {
    std::mutex sperre;
    std::condition_variable wach;
    std::deque<std::function<void()>> auftraege;
    std::thread::id faden;
};

Lader& lader() {
    // Never destroyed: the thread may still wait on it while the program ends.
    static Lader* l = [] {
        auto* neu = new Lader;
        std::thread t([neu] {
            for (;;) {
                std::unique_lock lock(neu->sperre);
                neu->wach.wait(lock, [&] { return !neu->auftraege.empty(); });
                auto auftrag = std::move(neu->auftraege.front());
                neu->auftraege.pop_front();
                lock.unlock();
                auftrag();
            }
        });
        neu->faden = t.get_id();
        t.detach();
        return neu;
    }();
    return *l;
}

// Queues `f` on the loader without waiting for it.
void beim_lader_danach(std::function<void()> f) {
    Lader& l = lader();
    {
        std::lock_guard lock(l.sperre);
        l.auftraege.push_back(std::move(f));
    }
    l.wach.notify_one();
}

// Runs `f` on the loader thread and waits for its result.
template <class F>
auto beim_lader(F&& f) -> decltype(f()) {
    if (std::this_thread::get_id() == lader().faden) return f();
    std::packaged_task<decltype(f())()> auftrag(std::forward<F>(f));
    auto ergebnis = auftrag.get_future();
    beim_lader_danach([&auftrag] { auftrag(); });
    return ergebnis.get();
}

// What a section reply replaced is freed on the loader once the job that waits for it has its
// result: the data is in the store then, and the screen need not wait for the freeing.
void spaeter_frei(Neuladung&& alt) {
    auto rest = std::make_shared<Neuladung>(std::move(alt));
    beim_lader_danach([rest]() mutable { rest.reset(); });
}

}

std::optional<ApiFehler> speichere_alles(const BestandHandle& datenbestand, std::string text, uint64_t anfrage,
                                         std::optional<nlohmann::json> bruecke) {
    // What comes beside the sections, with the last of them.
    auto schliesse_ab = [&](Datenbestand& d, Neuladung& rest) {
        d.tausche_ein(rest);
        std::swap(d.bruecke, bruecke);  // the old one goes after the lock
        if (rest.mit_konfig) bausteine::setze_eigenen_namen(rest.name);
        d.geladen = true;
    };
    bool erste = false;
    datenbestand.schreibe([&](Datenbestand& d) { erste = !d.geladen; });
    if (erste) {
        // Nothing to replace yet: read as one, the sections side by side, so the first screen
        // comes soonest. Read before the lock: the frame never waits for the conversion.
        auto gelesen = direktleser::lies_alles(text);
        std::string().swap(text);
        if (auto* f = std::get_if<std::string>(&gelesen)) return api::unlesbar(*f);
        auto& neu = std::get<Neuladung>(gelesen);
        neu.anfrage = anfrage;
        datenbestand.ersetze([&](const Datenbestand& d) { leite_ab(neu, &d); }, [&](Datenbestand& d) { schliesse_ab(d, neu); });
        spaeter_frei(std::move(neu));
        return std::nullopt;
    }
    // A reload goes a section at a time, each read before the lock and what it replaces freed
    // after it, before the next is read: the heap holds the store, the reply and one section's new
    // data, not a second store. Meanwhile the frames see each section whole and derived.
    bool gilt = true;
    auto gelesen = direktleser::lies_alles_einzeln(std::move(text), [&](Neuladung& teil) {
        teil.anfrage = anfrage;
        gilt = datenbestand.ersetze([&](const Datenbestand& d) { leite_ab(teil, &d); },
                                    [&](Datenbestand& d) { d.tausche_ein(teil); });
        teil = Neuladung{};
        return gilt;
    });
    if (auto* f = std::get_if<std::string>(&gelesen)) return api::unlesbar(*f);
    if (!gilt) return std::nullopt;  // the login ended: the rest of the reply is not its
    auto& rest = std::get<Neuladung>(gelesen);
    datenbestand.ersetze([](const Datenbestand&) {}, [&](Datenbestand& d) { schliesse_ab(d, rest); });
    return std::nullopt;
}

std::optional<ApiFehler> lade_alles(const ApiKlient& api, const BestandHandle& datenbestand) {
    uint64_t anfrage = datenbestand.neue_anfrage();
    auto alles = api.hol_text("/api/alles");
    if (auto* f = std::get_if<ApiFehler>(&alles)) return *f;
    auto bruecke = api.hol_json("/api/bruecke");
    std::optional<nlohmann::json> b;
    if (auto* j = std::get_if<nlohmann::json>(&bruecke)) b = std::move(*j);
    return beim_lader([&] { return speichere_alles(datenbestand, std::move(std::get<std::string>(alles)), anfrage, std::move(b)); });
}

void lade_abschnitte(const ApiKlient& api, const BestandHandle& datenbestand, std::initializer_list<std::string_view> namen) {
    uint64_t anfrage = datenbestand.neue_anfrage();
    std::vector<std::pair<std::string_view, std::string>> texte;
    for (std::string_view name : namen) {
        auto antwort = api.hol_text("/api/daten/" + std::string(name));
        if (auto* text = std::get_if<std::string>(&antwort)) texte.emplace_back(name, std::move(*text));
    }
    if (texte.empty()) return;
    beim_lader([&] {
        Neuladung neu;
        for (auto& [name, text] : texte) {
            auto gelesen = direktleser::lies_abschnitt(name, text);
            text = {};
            if (auto* teil = std::get_if<Neuladung>(&gelesen)) nimm_auf(neu, *teil);
        }
        neu.anfrage = anfrage;
        // Derived before the store's lock, with the store's other one where the reply brings
        // the projects or the change log alone: the frames never wait for it.
        datenbestand.ersetze([&](const Datenbestand& d) { leite_ab(neu, &d); },
                             [&](Datenbestand& d) { d.tausche_ein(neu); });
        spaeter_frei(std::move(neu));
    });
}

void lade_abschnitt(const ApiKlient& api, const BestandHandle& datenbestand, std::string_view name) {
    lade_abschnitte(api, datenbestand, {name});
}

void lade_daten_faden(ApiKlient api, BestandHandle datenbestand, Abmeldung abgemeldet, GuiKontext ctx,
                      std::shared_ptr<Sitzung> sitzung) {
    while (sitzung->laeuft()) {
        auto fehler = lade_alles(api, datenbestand);
        if (!fehler) break;
        if (fehler->art == ApiFehler::Art::NichtAngemeldet) {
            abgemeldet.setze();
            break;
        }
        // Checked under the store's lock: a login ended while the request ran leaves no mark.
        datenbestand.schreibe([&](Datenbestand& d) {
            if (sitzung->laeuft()) d.server_getrennt = true;
        });
        ctx.neu_zeichnen();
        if (!sitzung->warte(std::chrono::seconds(5))) return;
    }
    ctx.neu_zeichnen();
}

namespace {

// Token data into the store with its rows read before the lock; what it replaces is freed after it.
void speichere_tokens(const BestandHandle& datenbestand, nlohmann::json wert) {
    auto ableitung = seiten::projekte::leite_tokens_ab(wert);
    datenbestand.schreibe([&](Datenbestand& d) { d.tausche_tokens(wert, ableitung); });
}

}

void lade_tokens_faden(const ApiKlient& api, const BestandHandle& datenbestand, std::atomic<bool>& tokens_laden) {
    auto antwort = api.hol_text("/api/tokens");
    std::optional<ApiFehler> fehler;
    nlohmann::json wert;
    if (auto* f = std::get_if<ApiFehler>(&antwort)) {
        fehler = *f;
    } else {
        auto gelesen = beim_lader([&] { return direktleser::lies_json(std::get<std::string>(antwort)); });
        if (auto* t = std::get_if<std::string>(&gelesen)) fehler = api::unlesbar(*t);
        else wert = std::get<nlohmann::json>(std::move(gelesen));
    }
    if (fehler)
        wert = {{"fehler", sprache::uebersetze("Tokens nicht ladbar: " + fehler->text())},
                {"zeilen", nlohmann::json::array()},
                {"quellen", nlohmann::json::object()}};
    speichere_tokens(datenbestand, std::move(wert));
    tokens_laden = false;
}

void lade_tokens(const ApiKlient& api, const BestandHandle& datenbestand,
                 std::shared_ptr<std::atomic<bool>> tokens_laden, const GuiKontext& ctx) {
    im_hintergrund(ctx, [api, datenbestand, tokens_laden] { lade_tokens_faden(api, datenbestand, *tokens_laden); });
}

void sichere_tokens(SeitenKontext& k) {
    if (k.daten.tokens) return;
    if (k.tokens_laden->exchange(true)) return;
    lade_tokens(k.api, k.datenbestand, k.tokens_laden, k.ctx);
}

void lade_statistik(const SeitenKontext& k, Slot<GeteilteAntwort> slot) {
    starte_auftrag(k, [slot](const Griffe& g) -> std::optional<ApiFehler> {
        auto antwort = g.api.hol_json("/api/statistik");
        if (auto* f = std::get_if<ApiFehler>(&antwort)) return *f;
        lege_ab(slot, std::optional(std::make_shared<const nlohmann::json>(std::get<nlohmann::json>(std::move(antwort)))));
        return std::nullopt;
    });
}

void lies_tokens_neu(const SeitenKontext& k) {
    starte_auftrag(k, [](const Griffe& g) -> std::optional<ApiFehler> {
        auto antwort = g.api.hol_json("/api/tokens?neu=1");
        if (auto* f = std::get_if<ApiFehler>(&antwort)) return *f;
        speichere_tokens(g.datenbestand, std::get<nlohmann::json>(std::move(antwort)));
        melde(g.toasts, sprache::uebersetze("Token-Daten neu eingelesen"));
        return std::nullopt;
    });
}

// ---- Login and logout ----

bool will_brueckenschluessel(const BrueckenLage& lage) {
    return !lage.dieser_pc && !lage.eingerichtet && !lage.vermerk;
}

BrueckenLage brueckenlage(std::string_view basis) {
    BrueckenLage lage{.dieser_pc = bruecke::pruefe_lokal(basis)};
    if (lage.dieser_pc) return lage;
    lage.eingerichtet = bruecke::pruefe_eingerichtet();
    lage.vermerk = lokal::pruefe_bruecke_vermerk();
    return lage;
}

LoginErgebnis melde_an_faden(const ApiKlient& api, std::string_view passwort, std::string_view code) {
    // This PC's installed server must prove itself before it gets the password.
    if (auto f = einrichten::pruefe_anmeldeziel(api.basis, bruecke::baue_pfad("server"))) return *f;
    auto antwort = api.melde_an(passwort, code, will_brueckenschluessel(brueckenlage(api.basis)));
    if (auto* f = std::get_if<ApiFehler>(&antwort)) return f->text();
    return std::get<LoginAntwort>(std::move(antwort));
}

void melde_an(const GuiKontext& ctx, ApiKlient api, std::string passwort, std::string code,
              Slot<LoginErgebnis> ergebnis) {
    im_hintergrund(ctx, [api = std::move(api), passwort = std::move(passwort), code = std::move(code), ergebnis] {
        lege_ab(ergebnis, std::optional<LoginErgebnis>(melde_an_faden(api, passwort, code)));
    });
}

void melde_ab_faden(ApiKlient api, std::optional<std::string> token, const Toasts& toasts) {
    // Its own client with the old token: the request must not carry a newer login's token.
    ApiKlient alt = ApiKlient::neu(api.basis, token);
    auto antwort = alt.sende_json("/api/logout", nlohmann::json::object());
    {
        std::lock_guard l(api.token->sperre);
        if (api.token->wert == token) api.token->wert.reset();
    }
    // A server that no longer knows the token has ended the login already.
    auto* f = std::get_if<ApiFehler>(&antwort);
    if (f && f->art != ApiFehler::Art::NichtAngemeldet)
        melde_fehler(toasts, sprache::uebersetze("Abgemeldet; der Server hat die Sitzung nicht beendet: " + f->text()));
}

}
