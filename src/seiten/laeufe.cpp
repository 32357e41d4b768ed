/*
 * Polls the list of runs on a detached thread and draws the last reply that arrived. zeige runs
 * once per frame: it starts lade when a load is due, copies the error and the reply pointer out of
 * their locked slots, then draws a card per source and hands the runs to the row list. Thread and
 * page share only those slots and the `laedt` flag; a stored reply is never changed, so drawing
 * from it needs no lock. A failed load leaves the older reply in place, with the error shown above
 * it. The JSON helpers turn missing or wrongly typed members into empty or default values.
 */
#include "seiten/laeufe.h"

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include <imgui.h>

#include "api.h"
#include "bausteine.h"
#include "format.h"
#include "kontext.h"
#include "seiten/gemeinsam.h"
#include "seiten/zeichnen.h"
#include "sprache.h"

namespace seiten::laeufe {

// ---------------------------------------------------------------- rules

std::string formatiere_dauer(double sekunden) {
    // Truncate toward zero; NaN is 0 and anything beyond int64 saturates, so no conversion is
    // ever undefined.
    int64_t s = 0;
    // NaN comes first because its comparisons are all false and it would reach the cast. The
    // bounds are plus and minus 2^63, which a double holds exactly; INT64_MAX itself would round
    // up to 2^63.
    if (std::isnan(sekunden))
        s = 0;
    else if (sekunden >= 9223372036854775808.0)
        s = std::numeric_limits<int64_t>::max();
    else if (sekunden <= -9223372036854775808.0)
        s = std::numeric_limits<int64_t>::min();
    else
        s = static_cast<int64_t>(sekunden);
    // Only the hours carry the sign: -3725 s read "-1 Std. 2 Min. 5 Sek.". The magnitudes are
    // taken per part, so even INT64_MIN never overflows.
    int64_t std_ = s / 3600;
    // For 3725 s the hours are 1, the remainder 125 gives 2 minutes, and 5 seconds are left.
    // Remainders take the sign of `s`, so -3725 gives -2 and -5 here until the next lines drop the
    // sign.
    int64_t min = (s % 3600) / 60, sek = s % 60;
    if (min < 0) min = -min;
    if (sek < 0) sek = -sek;
    // An hour part of 0 cannot carry a sign as a number: -59 s would read like 59 s, so it is
    // written as "-0 Std. 0 Min. 59 Sek.".
    std::string stunden = (s < 0 && std_ == 0) ? "-0" : std::to_string(std_);
    return sprache::uebersetze(fuelle("{} Std. {} Min. {} Sek.", {stunden, std::to_string(min), std::to_string(sek)}));
}

bool laden_faellig(const LaeufeZustand& z, std::chrono::steady_clock::time_point jetzt) {
    if (z.pausiert) return false;
    // The age counts from the start of the last load, not its end, and exactly 15 s is not yet
    // due.
    return !z.geladen_um || jetzt - *z.geladen_um > std::chrono::seconds(15);
}

// Any other kind, also an empty one, counts as a log. The views point to literals and stay valid.
std::string_view art_name(std::string_view art) {
    if (art == "prozess") return "Prozess";
    if (art == "auftrag") return "Auftrag";
    return "Log";
}

std::string pid_text(const nlohmann::json& lauf) {
    if (!lauf.is_object()) return {};
    auto it = lauf.find("pid");
    if (it == lauf.end()) return {};
    // Unsigned is asked first because is_number_integer is true for it too; a value above
    // INT64_MAX read as int64_t would turn negative and be dropped.
    if (it->is_number_unsigned()) {
        auto v = it->get<uint64_t>();
        return v > 0 ? sprache::uebersetze(fuelle(" · PID {}", {std::to_string(v)})) : std::string{};
    }
    if (it->is_number_integer()) {
        auto v = it->get<int64_t>();
        return v > 0 ? sprache::uebersetze(fuelle(" · PID {}", {std::to_string(v)})) : std::string{};
    }
    return {};
}

std::vector<std::string> logzeilen(const nlohmann::json& lauf) {
    std::vector<std::string> zeilen;
    if (!lauf.is_object()) return zeilen;
    auto it = lauf.find("zeilen");
    if (it == lauf.end() || !it->is_array()) return zeilen;
    // Elements that are not text are skipped, so the count in the section's heading is that of the
    // lines shown, not of the array.
    for (const auto& z : *it)
        if (z.is_string()) zeilen.push_back(z.get<std::string>());
    return zeilen;
}


// ---------------------------------------------------------------- drawing

namespace {

using stil::Familie;
using zeichnen::abstand;

// Runs on its own thread and owns copies of the shared pointers, so it can finish after the page's
// state is gone. On failure only the error slot is written, which keeps the last good reply on
// show.
void lade(ApiKlient api, GuiKontext ctx, std::shared_ptr<LaeufeZustand::Platz<std::shared_ptr<const nlohmann::json>>> daten,
          std::shared_ptr<LaeufeZustand::Platz<std::string>> fehler, std::shared_ptr<std::atomic<bool>> laedt) {
    auto antwort = api.hol_json("/api/laeufe");
    if (auto* f = std::get_if<ApiFehler>(&antwort)) {
        std::lock_guard l(fehler->sperre);
        fehler->wert = f->text();
    } else {
        {
            // The two locks are taken one after the other and never nested, so no lock order has
            // to be kept between this thread and the page.
            std::lock_guard l(daten->sperre);
            daten->wert = std::make_shared<const nlohmann::json>(std::move(std::get<nlohmann::json>(antwort)));
        }
        std::lock_guard l(fehler->sperre);
        fehler->wert.reset();
    }
    // Cleared only after the results are stored, so no second load can start while this one still
    // writes. The redraw comes last, so the frame it asks for finds the results.
    laedt->store(false);
    ctx.neu_zeichnen();
}

// The pointer leads into `o` and is valid only as long as `o` is. A member holding JSON null is
// still found, so callers check the type themselves.
const nlohmann::json* feld(const nlohmann::json& o, const char* schluessel) {
    if (!o.is_object()) return nullptr;
    auto it = o.find(schluessel);
    return it == o.end() ? nullptr : &*it;
}

// Only a real boolean counts: the text "true" or the number 1 is false here.
bool ist_wahr(const nlohmann::json& o, const char* schluessel) {
    auto* w = feld(o, schluessel);
    return w && w->is_boolean() && w->get<bool>();
}

void kopf(std::string_view titel, const std::function<void()>& rechts) {
    stil::zeige(stil::Stiltext{std::string(titel), Familie::Fett, stil::GROESSE_UEBERSCHRIFT, std::nullopt});
    if (rechts) zeichnen::rechtsbuendig("rechts", rechts);
    abstand(6);
}

void zeige_quelle(std::string_view titel, const nlohmann::json& q) {
    stil::Farben f = stil::farben();
    // An item of no height but full width, so the content spans the card even when its texts are
    // short.
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    kopf(titel, nullptr);
    stil::zeige(stil::Stiltext{sprache::uebersetze(fuelle("Stand: {}", {format::zeitpunkt(lies_textfeld(q, "stand"))})), std::nullopt, 12, f.text_leise});
    if (auto* h = feld(q, "hinweise"); h && h->is_array())
        for (const auto& t : *h)
            if (t.is_string()) zeichnen::umbrochen(t.get<std::string>(), f.text_leise, Familie::Proportional, stil::GROESSE_KLEIN);
}

void zeige_lauf(std::string_view titel, const nlohmann::json& lauf) {
    stil::Farben f = stil::farben();
    const nlohmann::json* fehler = feld(lauf, "fehler");
    // Only an object counts as an error; null or a plain text neither colours the status nor adds
    // the error line.
    bool hat_fehler = fehler && fehler->is_object();
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    std::string status = lies_textfeld(lauf, "status");
    if (ist_wahr(lauf, "veraltet")) status = sprache::uebersetze(fuelle("Veraltet · zuletzt {}", {status}));
    kopf(titel, [&] { stil::zeige(stil::Stiltext{status, std::nullopt, 0, hat_fehler ? f.fehler : f.text}); });
    // Stays 0 when the run time is missing or not a number, which reads "0 Std. 0 Min. 0 Sek.".
    double laufzeit = 0;
    if (auto* l = feld(lauf, "laufzeit"); l && l->is_number()) laufzeit = l->get<double>();
    std::string zeit = sprache::uebersetze(fuelle("Start: {} · Laufzeit: {}", {format::zeitpunkt(lies_textfeld(lauf, "start")), formatiere_dauer(laufzeit)}));
    stil::zeige(stil::Stiltext{zeit + pid_text(lauf), std::nullopt, 12, f.text_leise});
    const std::pair<const char*, Familie> zeilen[] = {{"datei", Familie::Mono}, {"kommando", Familie::Mono}, {"hinweis", Familie::Proportional}};
    for (auto [schluessel, familie] : zeilen) {
        std::string t = lies_textfeld(lauf, schluessel);
        if (!t.empty()) zeichnen::umbrochen(t, f.text, familie, 12.5f);
    }
    if (hat_fehler)
        zeichnen::umbrochen(fuelle("{}: {}", {lies_textfeld(*fehler, "kategorie"), lies_textfeld(*fehler, "zeile")}), f.fehler);
    auto log = logzeilen(lauf);
    if (!log.empty()) {
        std::string kopfzeile = sprache::uebersetze(fuelle("Letzte Logzeilen ({})", {std::to_string(log.size())}));
        // The id leaves out the count, so the section stays open while new lines arrive; the
        // run's key is on the id stack already.
        std::string id = kopfzeile + "###log";
        ImGui::PushID("logs");
        // The section is a quiet row inside the card, not a signal-coloured bar.
        ImGui::PushStyleColor(ImGuiCol_Header, f.knopfgrund.vec4());
        ImGui::PushStyleColor(ImGuiCol_HeaderHovered, f.erhoben.vec4());
        ImGui::PushStyleColor(ImGuiCol_HeaderActive, f.erhoben.vec4());
        bool offen = ImGui::CollapsingHeader(id.c_str());
        // Popped before the body is drawn, so the three colours reach the header row only. The
        // number must match the pushes above.
        ImGui::PopStyleColor(3);
        if (offen) {
            std::string text;
            for (size_t i = 0; i < log.size(); ++i) text += (i ? "\n" : "") + log[i];
            zeichnen::umbrochen(text, f.text, Familie::Mono, 12);
        }
        ImGui::PopID();
    }
}

}

std::string lauf_schluessel(const nlohmann::json& lauf) {
    // A separator no source name holds, so "PC"+"1x" and "PC1"+"x" stay apart.
    return "lauf\x1f" + lies_textfeld(lauf, "quelle") + "\x1f" + lies_textfeld(lauf, "id");
}

void zeige(SeitenKontext& k, LaeufeZustand& z) {
    auto jetzt = std::chrono::steady_clock::now();
    // The exchange runs only when a load is due. If it returns true, an earlier load is still
    // under way: none is started and geladen_um stays as it was, so the next frame after that load
    // ends can start one at once.
    if (laden_faellig(z, jetzt) && !z.laedt->exchange(true)) {
        z.geladen_um = jetzt;
        std::thread(lade, k.api, k.ctx, z.daten, z.fehler, z.laedt).detach();
    }
    // Asks for a frame even without input, since the due check runs only while drawing. With no
    // other redraws, a load starts about 15 to 20 s after the previous one. While paused nothing
    // is requested.
    if (!z.pausiert) k.ctx.neu_zeichnen_nach(5.0);

    // Taken before the cursor is moved down by the frame padding: the text is lowered to line up
    // with the button's label, while the button starts at the row's top.
    float oben = ImGui::GetCursorScreenPos().y;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetStyle().FramePadding.y);
    stil::zeige(stil::gedaempft(sprache::uebersetze("Codex, Antigravity und Claude auf PC und VPS.")));
    zeichnen::rechtsbuendig("pause", [&] {
        if (bausteine::knopf(z.pausiert ? "Automatisch aktualisieren" : "Aktualisierung pausieren")) z.pausiert = !z.pausiert;
    }, oben);
    std::optional<std::string> fehler;
    {
        std::lock_guard l(z.fehler->sperre);
        fehler = z.fehler->wert;
    }
    if (fehler)
        bausteine::fehlerhinweis(fuelle("Läufe konnten nicht geladen werden: {}. Angezeigte Daten sind möglicherweise veraltet.", {*fehler}));
    std::shared_ptr<const nlohmann::json> daten;
    {
        // An empty slot gives null. Otherwise the copied pointer keeps this reply alive for the
        // whole frame, even if lade stores a newer one meanwhile, and the lock is not held while
        // drawing.
        std::lock_guard l(z.daten->sperre);
        daten = z.daten->wert.value_or(nullptr);
    }
    // Null until a load has succeeded; if the first one failed, its error stands above this text.
    if (!daten) {
        stil::zeige(stil::klein(sprache::uebersetze("Läufe werden geladen …")));
        return;
    }
    abstand(6);
    if (auto* quellen = feld(*daten, "quellen"); quellen && quellen->is_array())
        for (size_t i = 0; i < quellen->size(); ++i) {
            const auto& q = (*quellen)[i];
            std::string titel = fuelle("{}: {}", {lies_textfeld(q, "quelle"),
                                                  sprache::uebersetze(ist_wahr(q, "veraltet") ? "Daten fehlen oder sind veraltet" : "Aktuell")});
            ImGui::PushID(static_cast<int>(i));
            bausteine::karte_ohne_titel([&] { zeige_quelle(titel, q); });
            ImGui::PopID();
            abstand(6);
        }
    auto* laeufe = feld(*daten, "laeufe");
    if (!laeufe || !laeufe->is_array() || laeufe->empty()) {
        bausteine::leerhinweis("Keine Läufe erfasst. Neue PC-Daten kommen nach dem Neustart der PC-Brücke.");
    } else {
        // An expired weak pointer locks to null and so differs from `daten`, which means a new
        // reply is noticed even after the old one was freed. Drawing the same reply again leaves
        // the counter alone.
        if (z.gezeigt.lock() != daten) {
            z.gezeigt = daten;
            ++z.antworten;
        }
        // The callbacks read through `laeufe`, which points into `daten`; the local pointer has to
        // live until this call returns.
        seiten::zeilen::zeige(z.hoehen, z.antworten, {laeufe->size(), [&](size_t i) { return seiten::zeilen::schluessel({lauf_schluessel((*laeufe)[i])}); },
            [&](size_t) { return 150.0f; },
            [&](size_t i) {
                const auto& l = (*laeufe)[i];
                std::string titel = fuelle("{}  ·  {} · {}", {lies_textfeld(l, "name"), lies_textfeld(l, "quelle"),
                                                              sprache::uebersetze(art_name(lies_textfeld(l, "art")))});
                ImGui::PushID(lauf_schluessel(l).c_str());
                bausteine::karte_ohne_titel([&] { zeige_lauf(titel, l); });
                ImGui::PopID();
                abstand(6);
            }});
    }
    stil::zeige(stil::klein(sprache::uebersetze(
        "Prozessende bestätigt keinen erfolgreichen Abschluss. Logs zeigen nur erkannte Diagnosen; übrige Inhalte bleiben lokal.")));
}

}
