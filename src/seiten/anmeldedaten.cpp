/*
 * Lists stored credentials with a search and a form to add, change or delete an entry. zeige
 * starts the requests as jobs, takes over what they left in shared slots and draws from the
 * current list. The jobs capture slots and request values, not the page state, so they do not
 * depend on its lifetime. Passwords travel apart from the list: a click fetches one, which goes
 * either to the clipboard or through abgeholt into gezeigt, where its time runs out.
 */
#include "seiten/anmeldedaten.h"

#include <algorithm>
#include <cfloat>
#include <utility>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "api.h"
#include "auftrag.h"
#include "bausteine.h"
#include "plattform/zwischenablage.h"
#include "seiten/gemeinsam.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "stil.h"
#include "text.h"

namespace seiten::anmeldedaten {

using Uhr = AnmeldedatenZustand::Uhr;

// ---------------------------------------------------------------- rules

std::vector<const nlohmann::json*> gefiltert(const std::vector<nlohmann::json>& liste, std::string_view suche) {
    // The returned pointers lead into `liste` and hold only while that vector lives unchanged. An
    // empty search keeps every entry, because passt then starts out true.
    std::string s = text::klein(suche);
    // Sorted by the lower-cased service, made once per entry, not per comparison.
    std::vector<std::pair<std::string, const nlohmann::json*>> passend;
    for (const auto& e : liste) {
        bool passt = s.empty();
        for (const char* feld : {"dienst", "url", "benutzer", "notiz"})
            passt = passt || text::klein(lies_textfeld(e, feld)).find(s) != std::string::npos;
        if (passt) passend.emplace_back(text::klein(lies_textfeld(e, "dienst")), &e);
    }
    // Compares the names alone: "Mail" and "mail" tie and stay in list order, whereas comparing
    // whole pairs would order ties by memory address.
    std::stable_sort(passend.begin(), passend.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const nlohmann::json*> aus;
    aus.reserve(passend.size());
    for (const auto& p : passend) aus.push_back(p.second);
    return aus;
}

// Only a boolean true counts. A missing field, the text "true" or an entry that is no object gives
// false, and the row then has no password line.
bool hat_passwort(const nlohmann::json& e) {
    if (!e.is_object()) return false;
    auto it = e.find("hatPasswort");
    return it != e.end() && it->is_boolean() && it->get<bool>();
}

void aktualisiere_gezeigt(AnmeldedatenZustand& z, std::vector<std::pair<std::string, std::string>> neu,
                          Uhr::time_point jetzt) {
    // Fetching an id again replaces its text and restarts its 15 s.
    for (auto& [id, pw] : neu) z.gezeigt[id] = {std::move(pw), jetzt};
    std::erase_if(z.gezeigt, [&](const auto& e) {
        auto alter = jetzt - e.second.second;
        // At exactly 15 s the entry goes, at 14.9 s it stays. A negative age, from a stamp later
        // than `jetzt`, keeps it.
        return alter >= Uhr::duration::zero() && alter >= ZEIGEDAUER;
    });
}

std::optional<nlohmann::json> speichern_body(const AnmeldeFormular& f) {
    // Blank is judged on the trimmed service, but the fields go out as typed. An empty password is
    // sent too; for an entry that has one, the form's label says that empty means unchanged.
    if (text::getrimmt(f.dienst).empty()) return std::nullopt;
    return nlohmann::json{{"id", f.id},         {"dienst", f.dienst},     {"url", f.url},
                          {"benutzer", f.benutzer}, {"passwort", f.passwort}, {"notiz", f.notiz}};
}

bool laden_faellig(const AnmeldedatenZustand& z, Uhr::time_point jetzt) {
    // geladen is set when the first request starts, not when it succeeds, so later frames do not
    // ask again while it runs; from then on only a planned retry makes the list due.
    if (!z.geladen) return true;
    return z.naechster_versuch && jetzt >= *z.naechster_versuch;
}

std::optional<ApiFehler> lade_liste(const ApiKlient& api, const Slot<AnmeldeListe>& liste) {
    auto r = api.hol_json("/api/anmeldedaten");
    if (auto* f = std::get_if<ApiFehler>(&r)) return *f;
    // A new immutable list replaces the old one in the slot. A frame still drawing the old list
    // keeps it through its own shared pointer, and the changed pointer tells zeige to filter
    // again.
    app::lege_ab(liste, std::optional<AnmeldeListe>(std::make_shared<const std::vector<nlohmann::json>>(
                            lies_liste(std::get<nlohmann::json>(r), "eintraege"))));
    return std::nullopt;
}

// ---------------------------------------------------------------- drawing

namespace {

using zeichnen::abstand;

// Ticks of the page's own clock, so zeige can turn the number back into a time point. 0 is
// reserved for "no failure".
int64_t jetzt_ns() { return Uhr::now().time_since_epoch().count(); }

void starte_laden(SeitenKontext& k, AnmeldedatenZustand& z) {
    // All three are reset before the job starts: the next frame must not start a second load, and
    // an old failure must not plan another retry.
    z.geladen = true;
    z.naechster_versuch.reset();
    z.fehlgeschlagen->store(0);
    app::starte_auftrag(k, [liste = z.liste, fehl = z.fehlgeschlagen](const app::Griffe& g) {
        auto f = lade_liste(g.api, liste);
        if (f) fehl->store(jetzt_ns());
        return f;
    });
}

// One request serves both buttons. A copied password goes to the clipboard and not into gezeigt;
// one to be shown waits in abgeholt until the next zeige stamps it.
void hole_passwort(SeitenKontext& k, AnmeldedatenZustand& z, std::string id, bool kopieren) {
    app::starte_auftrag(k, [id = std::move(id), kopieren, abgeholt = z.abgeholt](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.sende_json("/api/anmeldedaten/passwort", nlohmann::json{{"id", id}});
        if (auto* f = std::get_if<ApiFehler>(&r)) return *f;
        std::string pw = lies_textfeld(std::get<nlohmann::json>(r), "passwort");
        if (kopieren) {
            zwischenablage::setze(std::move(pw), true);
            // The extra 0.1 s puts the requested frame past the limit rather than right on it.
            g.ctx.neu_zeichnen_nach(double(zwischenablage::GEHEIM_DAUER.count()) + 0.1);  // the wipe
        } else {
            std::lock_guard l(abgeholt->sperre);
            // Several answers can arrive between two frames, so each is appended under the lock
            // instead of replacing the one before.
            if (!abgeholt->wert) abgeholt->wert.emplace();
            abgeholt->wert->emplace_back(id, std::move(pw));
        }
        return std::nullopt;
    });
}

// A save or delete, then the list again; `sendung` hears whether the server took it.
void sende(SeitenKontext& k, AnmeldedatenZustand& z, std::string pfad, nlohmann::json body, Sendung sendung = {}) {
    // Marked as under way before the job exists. The job works on a copy of `sendung`, but `stand`
    // is reached through a pointer, so the form's copy learns the outcome.
    sendung.beginne();
    app::starte_auftrag(k, [pfad = std::move(pfad), body = std::move(body), liste = z.liste, sendung](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.sende_json(pfad, body);
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            sendung.stand->store(SendeStand::Fehlgeschlagen);
            return *f;
        }
        auto f = lade_liste(g.api, liste);
        // Confirmed even when the reload failed, since the server has already taken the change;
        // the reload's error is returned separately. Setting it after the reload keeps the form
        // open until that attempt is over.
        sendung.stand->store(SendeStand::Bestaetigt);
        return f;
    });
}

void zeige_passwort_zeile(SeitenKontext& k, AnmeldedatenZustand& z, const std::string& id) {
    stil::zeige(stil::klein(sprache::uebersetze("Passwort")));
    ImGui::SameLine();
    // The placeholder has a fixed length and says nothing about the password's. After the erase
    // below `it` is invalid, so the code behind that button must go by `id`.
    auto it = z.gezeigt.find(id);
    bausteine::text_roh(it != z.gezeigt.end() ? it->second.first : "••••••••");
    ImGui::SameLine();
    if (it != z.gezeigt.end()) {
        if (bausteine::knopf_klein("Verbergen")) z.gezeigt.erase(id);
    } else if (bausteine::knopf_klein("Anzeigen")) {
        hole_passwort(k, z, id, false);
    }
    ImGui::SameLine();
    // Asks the server again even while the password is on show, and so takes the path that also
    // plans the clipboard wipe.
    if (bausteine::knopf_klein("Kopieren")) hole_passwort(k, z, id, true);
}

void zeige_zeile(SeitenKontext& k, AnmeldedatenZustand& z, const nlohmann::json& e) {
    std::string id = lies_textfeld(e, "id");
    // The rows carry buttons with equal labels; the entry's id keeps a click in one row from
    // counting for another.
    ImGui::PushID(id.c_str());
    ImGui::BeginGroup();
    stil::zeige(stil::Stiltext{lies_textfeld(e, "dienst"), stil::Familie::Fett, 15, std::nullopt});
    std::string url = lies_textfeld(e, "url");
    // Only http and https addresses become clickable; another scheme, or plain text, is shown as
    // text.
    if (url.starts_with("http://") || url.starts_with("https://")) {
        if (bausteine::link(url)) bausteine::oeffne_link(url);
    } else if (!url.empty()) {
        stil::zeige(stil::klein(url));
    }
    std::string benutzer = lies_textfeld(e, "benutzer");
    stil::zeige(stil::klein(sprache::uebersetze("Benutzer")));
    ImGui::SameLine();
    bausteine::text_roh(benutzer.empty() ? "–" : benutzer);
    if (!benutzer.empty()) {
        ImGui::SameLine();
        // Sets this "Kopieren" apart from the password's button of the same name in the same row.
        ImGui::PushID("benutzer");
        if (bausteine::knopf_klein("Kopieren")) zwischenablage::setze(benutzer);
        ImGui::PopID();
    }
    if (hat_passwort(e)) zeige_passwort_zeile(k, z, id);
    std::string notiz = lies_textfeld(e, "notiz");
    if (!notiz.empty()) stil::zeige(stil::klein(notiz));
    ImGui::EndGroup();
    ImGui::SameLine();
    zeichnen::rechtsbuendig("bearbeiten", [&] {
        if (bausteine::knopf_klein("Bearbeiten")) {
            // Filled by position, so the order must follow AnmeldeFormular's members. The password
            // starts empty even if the row is showing it, and hat_passwort switches the label
            // accordingly.
            z.formular = AnmeldeFormular{id, lies_textfeld(e, "dienst"), lies_textfeld(e, "url"), benutzer, "", notiz,
                                         std::nullopt, hat_passwort(e), false};
        }
    });
    ImGui::PopID();
}

void zeige_formular(SeitenKontext& k, AnmeldedatenZustand& z) {
    AnmeldeFormular& f = *z.formular;
    // A send the server has confirmed closes the form before anything is drawn. `f` refers into
    // the optional, so it must not be touched after the reset.
    if (f.sendung.abschliessen()) {
        z.formular.reset();
        return;
    }
    bool offen = true, speichern = false, abbrechen = false, loeschen = false;
    // The fixed part after "###" keeps one window identity for both titles and in each language.
    std::string titel = sprache::uebersetze(f.id.empty() ? "Neue Anmeldedaten" : "Anmeldedaten bearbeiten") + "###anmeldeformular";
    const ImGuiViewport* v = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(v->WorkPos.x + v->WorkSize.x / 2, v->WorkPos.y + v->WorkSize.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // Fixed width, the height follows the content (the delete question makes the row taller).
    ImGui::SetNextWindowSizeConstraints(ImVec2(460, 0), ImVec2(460, FLT_MAX));
    if (ImGui::Begin(titel.c_str(), schliessknopf(f.sendung, offen),
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_AlwaysAutoResize)) {
        // Gives the inputs ids of their own per entry, so ImGui's editing state for one record is
        // not carried into another's fields.
        ImGui::PushID(f.id.c_str());
        float w = 460 - 2 * ImGui::GetStyle().WindowPadding.x;
        formularfelder(f.sendung, [&] {
            auto feld = [&](const char* label, const char* id, std::string& wert, const char* hinweis) {
                bausteine::feldname(label);
                ImGui::SetNextItemWidth(w);
                ImGui::InputTextWithHint(id, hinweis, &wert);
            };
            // The wish is used up in the first frame for existing entries too; otherwise the focus
            // would be pulled back while typing in another field.
            if (std::exchange(f.fokus, false) && f.id.empty()) zeichnen::nimm_tastatur();
            feld("Dienst (Pflichtfeld)", "##dienst", f.dienst, "");
            feld("Link", "##url", f.url, "https://…");
            feld("Benutzername oder E-Mail", "##benutzer", f.benutzer, "");
            bausteine::feldname(f.hat_passwort ? "Passwort (leer lassen = unverändert)" : "Passwort");
            ImGui::SetNextItemWidth(300);
            ImGui::InputText("##passwort", &f.passwort, f.passwort_zeigen ? 0 : ImGuiInputTextFlags_Password);
            ImGui::SameLine();
            if (bausteine::knopf_klein(f.passwort_zeigen ? "Verbergen" : "Anzeigen")) f.passwort_zeigen = !f.passwort_zeigen;
            bausteine::feldname("Notiz");
            ImGui::InputTextMultiline("##notiz", &f.notiz, ImVec2(w, ImGui::GetTextLineHeight() * 4 + 8));
        });
        abstand(6);
        formular_knoepfe(f.sendung, speichern, abbrechen);
        // An empty id marks a record that is not stored yet, so there is nothing to delete.
        if (!f.id.empty()) {
            ImGui::SameLine();
            zeichnen::rechtsbuendig("loeschen", [&] {
                formularfelder(f.sendung, [&] {
                    loeschen = bausteine::bestaetigen_knopf(f.loeschen_bestaetigen, f.id, "Löschen", "Wirklich löschen (nicht rückgängig)");
                });
            });
        }
        ImGui::PopID();
    }
    ImGui::End();
    // Handled after End, because a reset destroys the form that the drawing above refers to.
    // Saving comes before deleting, and deleting before closing. A blank service only raises a
    // message and leaves the form open with its text.
    if (speichern) {
        if (auto body = speichern_body(f)) {
            sende(k, z, "/api/anmeldedaten/speichern", std::move(*body), f.sendung);
        } else {
            app::melde_fehler(k.toasts, sprache::uebersetze("Der Dienst fehlt"));
        }
    } else if (loeschen) {
        // Closes with the server's confirmation, as a save does.
        sende(k, z, "/api/anmeldedaten/loeschen", nlohmann::json{{"id", f.id}}, f.sendung);
    } else if (abbrechen || !offen) {
        z.formular.reset();
    }
}

}

void zeige(SeitenKontext& k, AnmeldedatenZustand& z) {
    auto jetzt = Uhr::now();
    // exchange takes a failure just once, and it plans a retry only while no list has arrived. A
    // failure at 100 s is due again at 115 s, however late the frame that notices it.
    if (int64_t fehl = z.fehlgeschlagen->exchange(0); fehl && !app::kopie(z.liste).value_or(nullptr))
        z.naechster_versuch = Uhr::time_point(Uhr::duration(fehl)) + WIEDERHOLEN;
    if (laden_faellig(z, jetzt)) starte_laden(k, z);
    // Asks for a frame at the retry time, as without input there might be none to start it.
    if (z.naechster_versuch) k.ctx.neu_zeichnen_nach(std::chrono::duration<double>(*z.naechster_versuch - jetzt).count());

    aktualisiere_gezeigt(z, app::nimm(z.abgeholt).value_or(std::vector<std::pair<std::string, std::string>>{}), jetzt);
    // One frame a second while a password shows, so it also disappears when nobody moves the
    // mouse.
    if (!z.gezeigt.empty()) k.ctx.neu_zeichnen_nach(1);

    // Held for the whole frame: the pointers in the derivation stay valid even if a job puts a new
    // list into the slot meanwhile.
    auto geteilt = app::kopie(z.liste).value_or(nullptr);
    if (!geteilt) {
        stil::zeige(stil::klein(sprache::uebersetze("Lade …")));
        return;
    }
    const auto* liste = geteilt.get();
    // A weak pointer whose list is gone locks to null and so differs from the current list, even
    // if a new list landed at the same address. The counter tells the row drawing that the rows
    // were made anew.
    if (!z.ableitung || z.ableitung->liste.lock() != geteilt || z.ableitung->suche != z.suche) {
        z.ableitung = AnmeldeAbleitung{geteilt, z.suche, gefiltert(*liste, z.suche)};
        ++z.ableitungen;
    }
    const auto& gezeigt = z.ableitung->gezeigt;
    bool neu = false;
    std::string titel = sprache::uebersetze(fuelle("Anmeldedaten ({}/{})", {std::to_string(gezeigt.size()), std::to_string(liste->size())}));
    bausteine::karte_ohne_titel([&] {
        bausteine::Zeichnung kopf = [&] { neu = bausteine::hauptknopf("+ Neuer Eintrag").geklickt; };
        bausteine::karte_kopf(titel, &kopf);
        abstand(6);
        zeichnen::umbrochen(sprache::uebersetze("Passwörter liegen verschlüsselt auf dem Server und sind nur hier und in der "
                                                "Web-Version sichtbar. Claude, Codex und Antigravity kommen nicht heran."),
                            stil::farben().text_leise, stil::Familie::Proportional, 12);
        ImGui::SetNextItemWidth(300);
        ImGui::InputTextWithHint("##anm_suche", sprache::uebersetze("Suche …").c_str(), &z.suche);
        abstand(6);
        if (gezeigt.empty())
            bausteine::leerhinweis(liste->empty() ? "Noch keine Anmeldedaten. Lege den ersten Eintrag an." : "Nichts gefunden.");
        seiten::zeilen::zeige(z.hoehen, z.ableitungen, {gezeigt.size(), [&](size_t i) { return seiten::zeilen::schluessel({lies_textfeld(*gezeigt[i], "id")}); },
            [&](size_t) { return 80.0f; },
            [&](size_t i) {
                bausteine::trennlinie();
                abstand(4);
                zeige_zeile(k, z, *gezeigt[i]);
                abstand(4);
            }});
    });
    // The form comes after the card, so a click on a row or on the new-entry button opens it in
    // the same frame.
    if (neu) z.formular = AnmeldeFormular{};
    if (z.formular) zeige_formular(k, z);
}

}
