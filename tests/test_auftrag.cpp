// The job frame and the generic action call: which sections an action reloads and in which
// order, the new record's id, and the common treatment of the server's error kinds.
#include <array>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "attrappe.h"
#include "auftrag.h"
#include "datenbestand.h"
#include "seiten/projekte_regeln.h"
#include "sprache.h"
#include "tresor.h"

using nlohmann::json;

// The section comes from the text before the first dot, compared whole and case-sensitively:
// "bewerbung.reiter.update" goes by "bewerbung", "zwischenablage.loeschen" is not taken for
// "ablage", and "chat" needs no dot. A singular such as "aufgabe" or "frist" is mapped to its
// section. What matches nothing, including an empty type, ".update" and "Eingang.update", falls
// back to "verlauf".
TEST(Auftrag, AbschnittFuerAktion) {
    const std::pair<const char*, const char*> faelle[] = {
        {"eingang.update", "eingang"},          {"eingang.neu", "eingang"},
        {"einstellungen.update", "einstellungen"}, {"bewerbung.reiter.update", "bewerbungen"},
        {"aufgabe.neu", "projekte"},            {"projekt.update", "projekte"},
        {"chat", "chats"},                      {"frist.fertig", "fristen"},
        {"ablage.ordner", "ablage"},            {"zwischenablage.loeschen", "zwischenablage"},
        {"meldung.x", "meldungen"},             {"unbekannt.neu", "verlauf"},
        {"Eingang.update", "verlauf"},          {"", "verlauf"},
        {".update", "verlauf"},
    };
    for (auto [typ, abschnitt] : faelle) EXPECT_EQ(app::abschnitt_fuer_aktion(typ), abschnitt) << typ;
}

namespace {
// Answers the section reloads but sets no reply for "/api/aktion", so each test chooses how the
// action itself ends. The server has to be declared before the client, because members are
// initialised in that order and the client's initialiser reads the server's address.
struct Aktionsserver {
    Attrappe server;
    ApiKlient api = ApiKlient::neu(server.server.adresse(), "token");
    BestandHandle bestand = BestandHandle::neu();
    Aktionsserver() {
        server.setze("/api/daten/eingang", http(200, R"({"daten":{"eintraege":[{"id":"e1","status":"erledigt"}]}})"));
        server.setze("/api/daten/verlauf", http(200, R"({"daten":{"eintraege":[{"id":"v1","text":"erledigt"}]}})"));
        server.setze("/api/daten/einstellungen", http(200, R"({"daten":{"theme":"hell"}})"));
        server.setze("/api/daten/projekte", http(200, R"({"daten":{"projekte":[{"id":"p1","name":"Werkbank"}]}})"));
    }
};
}

TEST(Auftrag, AktionLaedtIhrenAbschnittUndDannDenVerlauf) {
    struct Fall {
        const char* typ;
        std::vector<std::string> pfade;
    };
    // The paths are compared in order: the action first, then its own section, then the change
    // log. "einstellungen.update" stops after its section. An unknown type has the log as its
    // section and still gets the reload at the end, so "unbekannt.tu" asks for the log twice.
    const Fall faelle[] = {
        {"eingang.update", {"/api/aktion", "/api/daten/eingang", "/api/daten/verlauf"}},
        {"einstellungen.update", {"/api/aktion", "/api/daten/einstellungen"}},
        {"unbekannt.tu", {"/api/aktion", "/api/daten/verlauf", "/api/daten/verlauf"}},
        {"projekt.update", {"/api/aktion", "/api/daten/projekte", "/api/daten/verlauf"}},
    };
    for (auto& f : faelle) {
        // A new server for each case, so that the list of requests starts empty and the body at
        // index 0 is the one of this case's action.
        Aktionsserver s;
        s.server.setze("/api/aktion", http(200, R"({"ok":true,"ergebnis":{"id":"e1"}})"));
        auto e = app::sende_aktion_faden(s.api, s.bestand, f.typ, {{"id", "e1"}, {"status", "erledigt"}});
        ASSERT_TRUE(std::holds_alternative<json>(e)) << f.typ;
        // The caller gets just the content of "ergebnis"; the "ok" around it is stripped.
        EXPECT_EQ(std::get<json>(e), json({{"id", "e1"}})) << f.typ;
        EXPECT_EQ(s.server.gefragt(), f.pfade) << f.typ;
        // The record travels unchanged under "daten", beside the type and a fixed "wer" of "ich".
        EXPECT_EQ(json::parse(s.server.koerper[0]),
                  json({{"typ", f.typ}, {"daten", {{"id", "e1"}, {"status", "erledigt"}}}, {"wer", "ich"}}));
    }
    // The reloads land in the store.
    Aktionsserver s;
    // A success without "ergebnis" still has to trigger the reloads; the checks below would
    // otherwise find an empty store.
    s.server.setze("/api/aktion", http(200, R"({"ok":true})"));
    app::sende_aktion_faden(s.api, s.bestand, "eingang.update", json::object());
    // Reading goes through schreibe as well. An ASSERT inside the lambda leaves just the lambda,
    // so the checks after this call run even if it fails.
    s.bestand.schreibe([](Datenbestand& d) {
        ASSERT_EQ(d.eingang.size(), 1u);
        EXPECT_EQ(d.eingang[0].status, "erledigt");
        EXPECT_EQ(d.verlauf.size(), 1u);
    });
    // A project action's two sections arrive together, with what the pages derive from them.
    s.server.setze("/api/daten/verlauf", http(200, R"({"daten":{"eintraege":[{"id":"v2","projekt":"p1","zeit":"2026-12-01T10:00:00Z"}]}})"));
    // The log reply was replaced beforehand by an entry naming project p1. Its time has to turn up
    // as p1's last activity, which takes both sections together.
    app::sende_aktion_faden(s.api, s.bestand, "projekt.update", json::object());
    s.bestand.schreibe([](Datenbestand& d) {
        ASSERT_EQ(d.projekte.size(), 1u);
        ASSERT_TRUE(d.vorberechnet);
        // The derived data remembers which state of the two sections it was computed from. If
        // either number differed from the section's current one, it would belong to older lists.
        EXPECT_EQ(d.vorberechnet_projekte, d.stand[abschnitt_nummer("projekte")]);
        EXPECT_EQ(d.vorberechnet_verlauf, d.stand[abschnitt_nummer("verlauf")]);
        EXPECT_EQ(d.vorberechnet->aktivitaet.at("p1"), "2026-12-01T10:00:00Z");
        // The statistics' base comes with it, so the page's frame takes it up as it stands.
        EXPECT_TRUE(d.vorberechnet->statistik && d.vorberechnet->projekte->statistik);
    });
}

// When the action is refused, the list of requests ends with the action itself: neither section
// nor log is fetched. The server's own "fehler" text reaches the caller unchanged.
TEST(Auftrag, AbgelehnteAktionLaedtNichts) {
    Aktionsserver s;
    s.server.setze("/api/aktion", http(400, R"({"fehler":"Eintrag gibt es nicht."})"));
    auto e = app::sende_aktion_faden(s.api, s.bestand, "eingang.update", json::object());
    ASSERT_TRUE(std::holds_alternative<ApiFehler>(e));
    EXPECT_EQ(std::get<ApiFehler>(e).text(), "Eintrag gibt es nicht.");
    EXPECT_EQ(s.server.gefragt(), std::vector<std::string>{"/api/aktion"});
}

TEST(Auftrag, GemeinsameFehlerbehandlung) {
    // The expected toast for the locked vault is compared word for word in German, so the language
    // has to be fixed first.
    sprache::setze(Sprache::De);
    struct Fall {
        const char* name;
        ApiFehler fehler;
        // The state expected after the call: whether a logout was requested, and whether the vault
        // still counts as unlocked. Losing the login asks for the logout without touching the
        // vault or showing a toast.
        bool abgemeldet, entsperrt;
        std::vector<std::string> toasts;
    };
    const Fall faelle[] = {
        {"Login weg", ApiFehler::nicht_angemeldet(), true, true, {}},
        {"Tresor zu", ApiFehler::gesperrt(), false, false, {"Wieder gesperrt. Bitte noch einmal entsperren."}},
        {"Text bleibt wie er ist", ApiFehler::als_text("Server nicht erreichbar: x"), false, true,
         {"Server nicht erreichbar: x"}},
    };
    for (auto& f : faelle) {
        auto toasts = std::make_shared<ToastListe>();
        TresorStatus t;
        // Starts unlocked, so that the one case that locks again shows as a change and the others
        // show that the flag was left alone.
        t.entsperrt = true;
        // The request is tied to login number 4, and the check below looks for exactly that number
        // in the shared wish, not merely for some logout.
        Abmeldung ab = Abmeldung{}.fuer(4);
        app::behandle_api_fehler(f.fehler, toasts, t, ab);
        EXPECT_EQ(ab.wunsch->load() == 4, f.abgemeldet) << f.name;
        EXPECT_EQ(t.entsperrt.load(), f.entsperrt) << f.name;
        std::vector<std::string> texte;
        // With an empty list this loop checks nothing; the comparison of the texts after it is
        // what catches a missing or surplus toast.
        for (auto& x : toasts->liste) {
            texte.push_back(x.text);
            EXPECT_TRUE(x.fehler) << f.name;
        }
        EXPECT_EQ(texte, f.toasts) << f.name;
    }
}

TEST(Auftrag, SeitenauftragEndetMitNeuzeichnenUndNeuerId) {
    Aktionsserver s;
    GuiKontext ctx;
    Datenbestand leer;
    EntsperrFormular form;
    std::optional<Navigation> nav;
    SeitenKontext k{leer, s.api, ctx, s.bestand, std::make_shared<ToastListe>(), std::make_shared<TresorStatus>(),
                    Abmeldung{}.fuer(1), std::make_shared<std::atomic<bool>>(false), form, nav,
                    app::neuer_slot<Navigation>()};
    struct Fall {
        const char* antwort;
        // The id expected in the slot. It has to be a JSON string: the number 9 counts as no id,
        // just like a reply without "ergebnis".
        std::optional<std::string> id;
    };
    for (auto f : {Fall{R"({"ergebnis":{"id":"b9"}})", "b9"}, Fall{R"({"ergebnis":{"id":9}})", std::nullopt},
                   Fall{R"({})", std::nullopt}}) {
        s.server.setze("/api/aktion", http(200, f.antwort));
        auto slot = app::neuer_slot<std::string>();
        // The slot starts with an old value, so the two cases without a usable id prove that the
        // job clears it instead of leaving the previous record's id behind.
        app::lege_ab(slot, std::optional<std::string>("alt"));
        // Taken before the job starts. Read afterwards, it could already include the job's redraw
        // request, and the wait below would run to its end.
        uint64_t vorher = ctx.z->anfragen;
        app::sende_aktion_mit_id(k, "bewerbung.neu", json::object(), slot);
        // The job finishes on another thread, so the test waits for the redraw request, at most
        // 500 times 10 ms, about five seconds. The slot is read right after that, which means the
        // id has to be stored before the redraw is requested.
        for (int i = 0; i < 500 && ctx.z->anfragen == vorher; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GT(ctx.z->anfragen, vorher) << f.antwort;
        EXPECT_EQ(app::kopie(slot), f.id) << f.antwort;
    }
}

TEST(Auftrag, AbmeldenVergisstNurDasEigeneToken) {
    struct Fall {
        const char* name;
        std::optional<std::string> inzwischen;  // a login that finished while the logout ran
        std::optional<std::string> danach;
    };
    const Fall faelle[] = {
        {"niemand hat sich neu angemeldet", std::nullopt, std::nullopt},
        {"eine neue Anmeldung behält ihr Token", "neu", "neu"},
    };
    for (auto& f : faelle) {
        Aktionsserver s;
        s.server.setze("/api/logout", http(200, R"({"abgemeldet":true})"));
        // A client of its own instead of the fixture's, because it has to hold the very token that
        // the logout is called with.
        ApiKlient api = ApiKlient::neu(s.server.server.adresse(), "alt");
        // Stands for a login that finished before the logout gets to clearing the token. The
        // client then holds "neu" while the logout was called for "alt", and since the two differ
        // the token must stay.
        if (f.inzwischen) api.setze_token(f.inzwischen);
        auto toasts = std::make_shared<ToastListe>();
        app::melde_ab_faden(api, "alt", toasts);
        EXPECT_TRUE(toasts->liste.empty()) << f.name;
        EXPECT_EQ(api.lies_token(), f.danach) << f.name;
        ASSERT_EQ(s.server.gefragt(), std::vector<std::string>{"/api/logout"}) << f.name;
        // The logout goes out with the token of the login that ends, never with the new one.
        EXPECT_NE(s.server.koepfe[0].find("Bearer alt"), std::string::npos) << f.name << "\n" << s.server.koepfe[0];
    }
}

TEST(Auftrag, AbmeldungOhneServerMeldetEsUndEndetTrotzdem) {
    sprache::setze(Sprache::De);
    struct Fall {
        const char* name;
        std::optional<std::string> antwort;  // none: nothing listens
        // Whether the user is told that the session may live on at the server. A 401 needs no
        // message, since the server no longer accepts that token anyway.
        bool meldung;
    };
    const Fall faelle[] = {
        {"Server weg", std::nullopt, true},
        {"Server kaputt", http(500, R"({"fehler":"Platte voll"})"), true},
        {"Token schon ungültig", http(401, R"({"fehler":"Nicht angemeldet"})"), false},
    };
    for (auto& f : faelle) {
        Attrappe s;
        if (f.antwort) s.setze("/api/logout", *f.antwort);
        ApiKlient api = ApiKlient::neu(f.antwort ? s.server.adresse() : "http://127.0.0.1:9", "alt");
        auto toasts = std::make_shared<ToastListe>();
        app::melde_ab_faden(api, "alt", toasts);
        // Checked in all three cases: the local token goes even when the server could not be
        // reached or refused.
        EXPECT_FALSE(api.lies_token()) << f.name;
        if (!f.meldung) {
            EXPECT_TRUE(toasts->liste.empty()) << f.name;
            continue;
        }
        ASSERT_EQ(toasts->liste.size(), 1u) << f.name;
        EXPECT_TRUE(toasts->liste[0].fehler);
        // Just the fixed beginning is compared, as what follows the colon depends on how the
        // request failed.
        EXPECT_TRUE(toasts->liste[0].text.starts_with("Abgemeldet; der Server hat die Sitzung nicht beendet: "))
            << toasts->liste[0].text;
    }
}

TEST(Auftrag, BrueckenschluesselNurWennDasAngebotIhnZeigt) {
    struct Fall {
        app::BrueckenLage lage;
        bool will;
    };
    // One set flag is enough to rule the key out, so each is tried alone; with none set the key is
    // wanted.
    const Fall faelle[] = {
        {{}, true},
        {{.dieser_pc = true}, false},
        {{.eingerichtet = true}, false},
        {{.vermerk = true}, false},
    };
    for (auto& f : faelle)
        EXPECT_EQ(app::will_brueckenschluessel(f.lage), f.will)
            << f.lage.dieser_pc << f.lage.eingerichtet << f.lage.vermerk;
    // The IPv6 loopback address in brackets, with a port and a trailing slash, has to be
    // recognised as this computer too.
    EXPECT_TRUE(app::brueckenlage("http://[::1]:4321/").dieser_pc);
}

TEST(Auftrag, AbschnittBehaeltDieAntwortDerNeuestenAnfrage) {
    // Two clients on one store: the older request's reply is held back until the newer one is in.
    Attrappe langsam, schnell;
    // Atomic because the test's thread sets it while the reply hook polls it during the held
    // request.
    std::atomic<bool> weiter{false};
    // Holds the reply until released, but for about five seconds at most, so a failure elsewhere
    // cannot block the test for good.
    langsam.vor_antwort = [&](const std::string&) {
        for (int i = 0; i < 500 && !weiter; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    auto eingang = [](const char* text) {
        return http(200, json{{"daten", {{"eintraege", {{{"id", "e1"}, {"text", text}}}}}}}.dump());
    };
    langsam.setze("/api/daten/eingang", eingang("alt"));
    schnell.setze("/api/daten/eingang", eingang("neu"));
    auto bestand = BestandHandle::neu();
    // The older request needs a thread of its own, since its call does not return while the reply
    // is held. The loop below waits until the server has seen it; without that the newer request
    // could start first and the order under test would be reversed.
    std::thread alt([&] { app::lade_abschnitt(ApiKlient::neu(langsam.server.adresse(), "t"), bestand, "eingang"); });
    while (langsam.gefragt().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Runs to its end on this thread, so "neu" is in the store before the older reply is let go.
    app::lade_abschnitt(ApiKlient::neu(schnell.server.adresse(), "t"), bestand, "eingang");
    weiter = true;
    // Joined before the store is read, so the late reply has had its chance to overwrite "neu".
    // The thread also uses this function's locals by reference and must not outlive them.
    alt.join();
    bestand.schreibe([](Datenbestand& d) {
        ASSERT_EQ(d.eingang.size(), 1u);
        EXPECT_EQ(d.eingang[0].text, "neu");
    });
}

namespace {
// A whole "/api/alles" reply with every section, its records marked with `wer`, and `n` projects
// with a change-log entry each (from about 6,000 on, past a megabyte: read in pieces).
json alles_antwort(const std::string& wer, int n) {
    json projekte = json::array(), verlauf = json::array();
    for (int i = 0; i < n; ++i) {
        const std::string id = "p" + std::to_string(i);
        // Names count down while ids count up: with n = 3, p0 is "alt 3" and p2 is "alt 1", so
        // sorting by name and by id give different orders. The first tag carries the mark that
        // MARKEN reads, the second spreads the projects over five tags.
        projekte.push_back({{"id", id}, {"name", wer + " " + std::to_string(n - i)}, {"tags", {wer, "t" + std::to_string(i % 5)}},
                            {"aktualisiert", "2026-05-0" + std::to_string(1 + i % 9) + "T10:00:00Z"},
                            {"beschreibung", std::string(100, 'x')}});
        // Entries are spread by i * 7 % n. With n = 3 each project gets one; with n = 7000 just
        // the multiples of 7 are hit, 1,000 projects with seven entries each, so the rest have no
        // activity. The days run from 10 to 28 and stay valid two-digit dates.
        verlauf.push_back({{"id", wer + std::to_string(i)}, {"projekt", "p" + std::to_string(i * 7 % n)}, {"text", wer},
                           {"zeit", "2026-06-" + std::to_string(10 + i % 19) + "T10:00:00Z"}});
    }
    // The common shape of a list section. Projects, folders, applications and settings differ from
    // it and are written out below; "konfig" has no "daten" level at all.
    auto liste = [](json eintraege) { return json{{"daten", {{"eintraege", std::move(eintraege)}}}}; };
    const json eintrag = json::array({{{"id", wer}}});
    return {
        {"projekte", {{"daten", {{"projekte", projekte}}}}},
        {"eingang", liste(eintrag)},
        {"ablage", {{"daten", {{"ordner", {wer}}, {"eintraege", json::array()}}}}},
        {"zwischenablage", liste(eintrag)},
        {"verlauf", liste(verlauf)},
        {"einstellungen", {{"daten", {{"theme", wer}}}}},
        {"meldungen", liste(eintrag)},
        {"bewerbungen", {{"daten", {{"eintraege", eintrag}, {"reiter", json::array()}}}}},
        {"fristen", liste(eintrag)},
        {"chats", liste(eintrag)},
        {"konfig", {{"name", wer}, {"module", {{"terminal", wer}}}}},
    };
}

std::string als_text(const json& j) {
    std::string t = j.dump();
    // Reserving changes the capacity, not the length: the text remains the bare JSON, with at
    // least TEXT_POLSTER bytes allocated behind it.
    t.reserve(t.size() + api::TEXT_POLSTER);
    return t;
}

// What each section holds of the reply that filled it.
const std::pair<const char*, std::string (*)(const Datenbestand&)> MARKEN[] = {
    {"projekte", [](const Datenbestand& d) { return d.projekte.at(0).tags.at(0); }},
    {"eingang", [](const Datenbestand& d) { return d.eingang.at(0).id; }},
    {"ablage", [](const Datenbestand& d) { return d.ablage.ordner.at(0); }},
    {"zwischenablage", [](const Datenbestand& d) { return d.zwischenablage.at(0).id; }},
    {"verlauf", [](const Datenbestand& d) { return d.verlauf.at(0).text; }},
    {"einstellungen", [](const Datenbestand& d) { return d.einstellungen.at("theme").get<std::string>(); }},
    {"meldungen", [](const Datenbestand& d) { return d.meldungen.at(0).id; }},
    {"bewerbungen", [](const Datenbestand& d) { return d.bewerbungen.at(0).at("id").get<std::string>(); }},
    {"fristen", [](const Datenbestand& d) { return d.fristen.at(0).at("id").get<std::string>(); }},
    {"chats", [](const Datenbestand& d) { return d.chats.at(0).at("id").get<std::string>(); }},
};
// A new section without a mark here stops the build instead of going unchecked in the reload test.
// "konfig" is not among the marks; its modules are checked separately.
static_assert(std::size(MARKEN) == ANZAHL_ABSCHNITTE);
}

// A reload replaces every section of the store, each with its own error text, but one whose
// stored reply answers a newer request; the derived project data fits what the store then holds,
// and "konfig" and the bridge come with it. In a small reply and in one read in pieces.
TEST(Auftrag, NeuladungErsetztJedenAbschnitt) {
    for (int n : {3, 7000}) {
        SCOPED_TRACE(n);
        BestandHandle b = BestandHandle::neu();
        json alt = alles_antwort("alt", n);
        // The error stands beside the section's data, not in place of it. The second reply has
        // none for "chats", so this text must be gone after it.
        alt["chats"]["fehler"] = "chats kaputt";
        ASSERT_EQ(app::speichere_alles(b, als_text(alt), 1, json{{"alt", true}}), std::nullopt);
        std::array<uint64_t, ANZAHL_ABSCHNITTE> vorher{};
        b.schreibe([&](Datenbestand& d) {
            EXPECT_TRUE(d.geladen);
            EXPECT_EQ(d.fehler, (std::unordered_map<std::string, std::string>{{"chats", "chats kaputt"}}));
            // The second reload below carries request number 5. Being lower than 9 it may not
            // replace this section, while the others, filled by request 1, give way to it.
            d.anfrage_stand[abschnitt_nummer("eingang")] = 9;  // a section reply answering a later request
            vorher = d.stand;
        });
        json neu = alles_antwort("neu", n);
        neu["fristen"]["fehler"] = "fristen kaputt";
        // Makes sure the large case really passes 1,048,576 bytes. The descriptions alone bring
        // 7,000 times 100 characters; the other fields and the log entries supply the rest.
        if (n > 1000) ASSERT_GT(neu.dump().size(), size_t(1) << 20);
        ASSERT_EQ(app::speichere_alles(b, als_text(neu), 5, json{{"neu", true}}), std::nullopt);
        b.schreibe([&](Datenbestand& d) {
            for (auto [name, marke] : MARKEN) {
                const size_t i = abschnitt_nummer(name);
                const bool bleibt = std::string_view(name) == "eingang";
                EXPECT_EQ(marke(d), bleibt ? "alt" : "neu") << name;
                // The state number has to change for exactly the replaced sections. If it moved
                // for the kept one, data derived from it would look outdated; if it stood still
                // for a replaced one, outdated data would look current.
                EXPECT_EQ(d.stand[i] == vorher[i], bleibt) << name;
            }
            EXPECT_EQ(d.projekte.size(), size_t(n));
            // The whole map is compared, so the old "chats" error has to be gone as well as the
            // new one present.
            EXPECT_EQ(d.fehler, (std::unordered_map<std::string, std::string>{{"fristen", "fristen kaputt"}}));
            EXPECT_EQ(d.module, (json{{"terminal", "neu"}}));
            EXPECT_EQ(d.bruecke, (json{{"neu", true}}));
            ASSERT_TRUE(d.vorberechnet);
            EXPECT_EQ(d.vorberechnet_projekte, d.stand[abschnitt_nummer("projekte")]);
            EXPECT_EQ(d.vorberechnet_verlauf, d.stand[abschnitt_nummer("verlauf")]);
            // Computed anew from the lists now in the store and compared with what the reload left
            // there, so matching state numbers alone are not enough to pass.
            auto frisch = seiten::projekte::vorberechne(d.projekte, d.verlauf);
            EXPECT_EQ(d.vorberechnet->nach_aktivitaet, frisch->nach_aktivitaet);
            EXPECT_EQ(d.vorberechnet->aktivitaet, frisch->aktivitaet);
            EXPECT_EQ(d.vorberechnet->projekte->tags, frisch->projekte->tags);
        });
        // An unreadable reply leaves the store as it is.
        EXPECT_TRUE(app::speichere_alles(b, neu.dump().substr(0, 40), 6, std::nullopt));
        // The cut-off reply came with request number 6, newer than the 5 before it, so its number
        // is no reason to reject it: what keeps "neu" in place is that it cannot be parsed.
        b.schreibe([&](Datenbestand& d) { EXPECT_EQ(MARKEN[0].second(d), "neu"); });
    }
}

// A reload that arrives after its login ended writes nothing into the next one's store.
TEST(Auftrag, NeuladungEinerBeendetenAnmeldungSchreibtNichts) {
    BestandHandle erste = BestandHandle::neu();
    ASSERT_EQ(app::speichere_alles(erste, als_text(alles_antwort("alt", 3)), 1, std::nullopt), std::nullopt);
    // Emptying hands out the handle for the next login and ends the old one. From here on, writes
    // through the first handle must not reach the store.
    BestandHandle zweite = erste.leere();
    // Number 2 is newer than the stored 1, so the order of requests is not what stops this reply.
    // It is dropped without an error text, as nobody is left to show it to.
    EXPECT_EQ(app::speichere_alles(erste, als_text(alles_antwort("neu", 3)), 2, json::object()), std::nullopt);
    zweite.schreibe([](Datenbestand& d) {
        EXPECT_FALSE(d.geladen);
        EXPECT_TRUE(d.projekte.empty() && d.eingang.empty() && d.chats.empty());
        EXPECT_TRUE(d.module.is_null());
        // The reload passed an empty object for the bridge, which is still a value, so an unset
        // field shows that this part was dropped too.
        EXPECT_FALSE(d.bruecke);
    });
}

TEST(Tresor, StatusEinerBeendetenAnmeldungWirdVerworfen) {
    Attrappe server;
    server.setze("/api/entsperren/status", http(200, R"({"verfuegbar":true,"entsperrt":true,"dauerhaft":true})"));
    ApiKlient api = ApiKlient::neu(server.server.adresse(), "t");
    struct Fall {
        const char* name;
        bool endet_unterwegs;
        bool entsperrt;
    };
    for (auto f : {Fall{"laufende Anmeldung", false, true}, Fall{"Abmeldung während der Anfrage", true, false}}) {
        Sitzung sitzung(1);
        // Runs after the request has gone out and before its reply, which is the moment a logout
        // would overtake it. The hook refers to this round's session and is replaced in the next
        // round before another request is made.
        server.vor_antwort = [&](const std::string&) {
            if (f.endet_unterwegs) sitzung.beende();
        };
        TresorStatus t;
        tresor::lade_status(api, t, sitzung);
        // The server reports unlocked and permanent both times. After the session has ended
        // neither flag may be taken over, so both stay at their initial false.
        EXPECT_EQ(t.entsperrt.load(), f.entsperrt) << f.name;
        EXPECT_EQ(t.dauerhaft.load(), f.entsperrt) << f.name;
    }
}

TEST(Tresor, EntsperrenEinerBeendetenAnmeldungWirdVerworfen) {
    Attrappe server;
    server.setze("/api/entsperren", http(200, R"({"dauerhaft":true})"));
    ApiKlient api = ApiKlient::neu(server.server.adresse(), "t");
    for (bool endet_unterwegs : {false, true}) {
        auto bestand = BestandHandle::neu();
        server.vor_antwort = [&](const std::string&) {
            // Here the store handle, not a session object, tells that the login has ended. The new
            // handle is not needed; the one passed to the unlock call is now the ended one.
            if (endet_unterwegs) bestand.leere();  // the logout empties the store of the login
        };
        TresorStatus t;
        // An empty result means no error to show, and that holds for the discarded reply too; the
        // two flags below are what tells the cases apart. The reply itself names just "dauerhaft",
        // so being unlocked follows from the success of the call.
        EXPECT_FALSE(tresor::entsperre_faden(api, t, json::object(), bestand));
        EXPECT_EQ(t.entsperrt.load(), !endet_unterwegs) << endet_unterwegs;
        EXPECT_EQ(t.dauerhaft.load(), !endet_unterwegs) << endet_unterwegs;
    }
}
