/*
 * Explains the bridge in a window and runs the jobs behind it: unlocking the vault, fetching a
 * key, setting up the bridge and withdrawing an unused key. In each frame zeige_brueckendialog
 * copies the shared slots and flags, hands the copies to zeige_bruecken_erklaerung and acts on the
 * returned BrueckenWahl once the window has ended. The jobs answer through the slots schluessel
 * and ergebnis and the flag laeuft, which a later frame reads. entscheide_angebot must run before
 * setze_schluessel, because it replaces the whole dialog including its key slot.
 */
#include "schale/brueckendialog.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "bausteine.h"
#include "bruecke.h"
#include "eingabe.h"
#include "einrichten/pc_bruecke.h"
#include "lokal.h"
#include "seiten/gemeinsam.h"
#include "plattform/zwischenablage.h"
#include "sprache.h"
#include "stil.h"
#include "tresor.h"

namespace schale {

namespace {

// Used twice, as the size of an empty item and as the wrap position: the window sizes itself to
// its content, so wrapped text alone would give it no fixed width.
constexpr float BREITE = 520;

// The text goes through "%s", so a percent sign in a translation is printed and not read as a
// format.
void absatz(const std::string& text) { ImGui::TextWrapped("%s", text.c_str()); }


std::string t(std::string_view deutsch) { return sprache::uebersetze(deutsch); }

// A locked vault offers "Entsperren" in place of "Schlüssel erzeugen"; the two ways to close are
// there in both cases.
void zeige_schluesselknoepfe(BrueckenDialog& d, bool bereit, bool laeuft, BrueckenWahl& w) {
    if (bereit) {
        ImGui::BeginDisabled(laeuft);
        if (bausteine::knopf(t("Schlüssel erzeugen")).geklickt && !laeuft) w.erzeugen = true;
        ImGui::EndDisabled();
    } else if (bausteine::hauptknopf(t("Entsperren")).geklickt) {
        // A click with an empty password or a code of nothing but white space asks for nothing,
        // and the window stays as it is.
        w.entsperren = !d.passwort.empty() && !sprache::ohne_leerraum(d.code).empty();
    }
    ImGui::SameLine();
    if (bausteine::knopf(t("Später")).geklickt) w.spaeter = true;
    ImGui::SameLine();
    if (bausteine::knopf(t("Nicht mehr fragen")).geklickt) w.nie = true;
}

// Has no "Nicht mehr fragen": at this point a key exists, and the offer can be put off or carried
// out.
void zeige_einrichtknoepfe(bool laeuft, BrueckenWahl& w) {
    ImGui::BeginDisabled(laeuft);
    w.einrichten = bausteine::knopf(t("Jetzt einrichten")).geklickt && !laeuft;
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (bausteine::knopf(t("Später")).geklickt) w.spaeter = true;
}

}

// Everything but `offen` keeps its default, so the new dialog has its own empty slots and its own
// flags, shared with no earlier job.
BrueckenDialog BrueckenDialog::neu(const std::string& adresse) {
    BrueckenDialog d;
    d.offen = app::will_brueckenschluessel(app::brueckenlage(adresse));
    return d;
}

// Just the last address is remembered: logging in to A, A, B and A decides three times, at the
// first, third and fourth login.
void entscheide_angebot(BrueckenDialog& d, const std::string& adresse) {
    if (d.angebot_fuer == adresse) return;
    d = BrueckenDialog::neu(adresse);
    // Has to follow the assignment above, which resets this field; without it the offer would be
    // decided anew at each call and lose its state.
    d.angebot_fuer = adresse;
}

// The key is stored even when the note keeps the window shut, so a dialog opened later from the
// settings starts at the set-up step.
void BrueckenDialog::setze_schluessel(std::string s) {
    app::lege_ab(schluessel, std::optional<std::string>(std::move(s)));
    if (!lokal::pruefe_bruecke_vermerk()) offen = true;
}

// Puts both values in as they are, without quoting. The caller decides whether the key or its mask
// goes in.
std::string env_text(const std::string& adresse, const std::string& schluessel) {
    return "TW_SERVER=" + adresse + "\nTW_SCHLUESSEL=" + schluessel + "\n";
}

// The mask has one star per character up to 24: a key of 10 characters shows 10 stars, one of 40
// shows 24, so a long key's length stays hidden too.
void zeige_bruecke_von_hand(BrueckenDialog& d, const std::string& adresse, const std::string& schluessel) {
    absatz(t("Im Morva-Quellwerk-Ordner als Datei .env speichern (ohne .txt), dann start.bat doppelklicken."));
    // The key is a lasting login: not on screen unless asked for (screen sharing, a look over the shoulder).
    std::string gezeigt = d.schluessel_zeigen ? schluessel : std::string(std::min<size_t>(schluessel.size(), 24), '*');
    ImGui::PushFont(stil::schrift(stil::Familie::Mono, stil::GROESSE_KLEIN));
    ImGui::TextUnformatted(env_text(adresse, gezeigt).c_str());
    ImGui::PopFont();
    // The text above was built from the old value, so the change shows in the next frame.
    if (bausteine::knopf(t(d.schluessel_zeigen ? "Verbergen" : "Anzeigen")).geklickt) d.schluessel_zeigen = !d.schluessel_zeigen;
    ImGui::SameLine();
    // The text holds the key: marked as secret, kept out of clipboard history and wiped after a while.
    if (bausteine::knopf(t("Kopieren")).geklickt) zwischenablage::setze(env_text(adresse, schluessel), true);
}

// Three states, tested in this order: no key gives the key step, a result without an error gives
// the closing step, and the rest gives the set-up step, with the last error if there was one. It
// starts no job itself; apart from the copy button, clicks come back in the BrueckenWahl.
BrueckenWahl zeige_bruecken_erklaerung(BrueckenDialog& d, const std::optional<std::string>& schluessel,
                                        const std::optional<BrueckenErgebnis>& ergebnis, bool laeuft, bool bereit,
                                        const std::string& adresse) {
    BrueckenWahl w;
    ImGui::Dummy(ImVec2(BREITE, 0));
    // The position counts from the window's left edge, hence the cursor's own offset is added. It
    // holds until the matching pop at the end, for the texts of all three states.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + BREITE);
    stil::zeige(stil::fett(t("Was ist eine Brücke?")));
    ImGui::Dummy(ImVec2(0, 2));
    absatz(t("Dein Server läuft im Internet und kann nicht selbst auf deinen Windows-PC zugreifen. Die Brücke ist ein "
             "kleines Programm auf deinem PC, das sich mit dem Server verbindet."));
    ImGui::Dummy(ImVec2(0, 4));
    absatz(t("Sie macht drei Dinge:"));
    for (const char* punkt : {"Sie meldet deine Token-Zahlen (Claude, Codex …) an den Server.", "Sie nimmt die Zwischenablage auf.",
                              "Sie führt Aufträge am PC aus, z. B. Ordner oder VS Code öffnen."})
        absatz(seiten::fuelle("•  {}", {t(punkt)}));
    ImGui::Dummy(ImVec2(0, 4));
    stil::zeige_umbrochen(stil::gedaempft(t("Ohne Brücke gehen Tokens, Zwischenablage und „Am PC öffnen“ nicht. Alles andere läuft auch ohne.")));
    stil::zeige_umbrochen(stil::klein(t("Die App richtet alles selbst ein. Fehlt Node.js, lädt sie es von nodejs.org (etwa 90 MB).")));
    ImGui::Dummy(ImVec2(0, 8));

    if (!schluessel) {
        if (!bereit) {
            absatz(t("Für den Schlüssel einmal entsperren: Login-Passwort und ein frischer 2FA-Code."));
            ImGui::SetNextItemWidth(-FLT_MIN);
            ImGui::InputTextWithHint("##bruecke_passwort", t("Login-Passwort").c_str(), &d.passwort,
                                     ImGuiInputTextFlags_Password);
            ImGui::SetNextItemWidth(-FLT_MIN);
            eingabe::begrenzt("##bruecke_code", t("2FA-Code (6 Ziffern)"), d.code, 8);
            ImGui::Dummy(ImVec2(0, 4));
        }
        zeige_schluesselknoepfe(d, bereit, laeuft, w);
    } else if (ergebnis && !ergebnis->fehler) {
        bausteine::warnhinweis(t("Fertig: Die Brücke läuft."));
        if (bausteine::hauptknopf(t("Fertig")).geklickt) w.fertig = true;
    } else {
        stil::zeige_umbrochen(stil::klein(t("Sie startet bei jeder Windows-Anmeldung mit.")));
        if (ergebnis && ergebnis->fehler) bausteine::warnhinweis(*ergebnis->fehler);
        ImGui::Dummy(ImVec2(0, 6));
        zeige_einrichtknoepfe(laeuft, w);
        if (laeuft) stil::zeige(stil::gedaempft(t("Richte ein …")));
        ImGui::Dummy(ImVec2(0, 4));
        // The part after "###" alone forms the id, so the header stays open or closed when the
        // language changes its label.
        if (ImGui::CollapsingHeader((t("Von Hand") + "###von_hand").c_str())) zeige_bruecke_von_hand(d, adresse, *schluessel);
    }
    ImGui::PopTextWrapPos();
    return w;
}

// Works on one copy of each shared value per frame, so the drawing and the decisions after it
// agree even if a job finishes in between.
void zeige_brueckendialog(BrueckenDialog& d, const app::Griffe& g) {
    // Reading and clearing in one step makes one request open the window once; a plain read would
    // reopen it right after "Später".
    if (BRUECKENDIALOG_ZEIGEN.exchange(false)) d.offen = true;
    if (!d.offen) return;
    std::optional<BrueckenErgebnis> ergebnis = app::kopie(d.ergebnis);
    bool laeuft = d.laeuft->load();
    d.sofort = false;  // a key from a login waits for "Jetzt einrichten"
    std::optional<std::string> schluessel = app::kopie(d.schluessel);
    const std::string adresse = g.api.basis;
    // Where no vault is available there is nothing to unlock, so the key can be asked for at once.
    bool bereit = !g.tresor->verfuegbar.load() || g.tresor->entsperrt.load();

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of one half puts the window's middle on the work area's middle. It is set in every
    // frame because the window's size changes with the step it shows.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    BrueckenWahl w;
    const std::string titel = t("PC-Brücke einrichten?") + "###bruecke";
    // When the window is not drawn, `w` keeps its defaults and nothing below starts; End is called
    // in both cases, as the toolkit demands.
    if (ImGui::Begin(titel.c_str(), nullptr,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoMove))
        w = zeige_bruecken_erklaerung(d, schluessel, ergebnis, laeuft, bereit, adresse);
    ImGui::End();

    // The flag is raised here and not inside the job, so the next frame already draws the button
    // disabled and a second click starts nothing. Emptying the old result takes an earlier error
    // off the screen during the new try.
    if (schluessel && w.einrichten) {
        d.laeuft->store(true);
        app::lege_ab(d.ergebnis, std::optional<BrueckenErgebnis>());
        app::richte_bruecke_ein(g.ctx, adresse, *schluessel, d.ergebnis, d.laeuft);
    }
    // Password and code are moved out of the fields, so the dialog does not keep them and a failed
    // unlock needs both typed again.
    if (w.entsperren) {
        nlohmann::json body = {{"passwort", std::exchange(d.passwort, {})},
                               {"code", std::string(sprache::ohne_leerraum(std::exchange(d.code, {})))},
                               {"dauerhaft", true}};
        app::entsperre_fuer_bruecke(g, std::move(body));
    }
    if (w.erzeugen) {
        d.laeuft->store(true);
        app::erzeuge_brueckenschluessel(g, d.schluessel, d.laeuft, d.abgesagt);
    }
    // "Später" writes no note, so the offer can come back in a later run; the other two end it.
    if (w.nie || w.fertig) lokal::schreibe_bruecke_vermerk();
    if (w.spaeter || w.nie || w.fertig) {
        d.offen = false;
        d.schluessel_zeigen = false;
        // Every key is a lasting login: one that no set-up got is withdrawn, not just forgotten. A
        // set-up that ran may have written it into the bridge's ".env" already, so that one stays.
        const bool eingesetzt = w.fertig || ergebnis || (schluessel && laeuft);
        // The mark comes before the slot is emptied, and the slot is read anew instead of using
        // the frame's copy: a key stored after that copy was made is still found here and
        // withdrawn.
        d.abgesagt->store(true);
        if (auto offen = app::nimm(d.schluessel); offen && !eingesetzt)
            app::widerrufe_brueckenschluessel(g.ctx, adresse, std::move(*offen));
        // A key job still running writes into the old slot and sees its mark; the next opening
        // starts afresh.
        d.schluessel = app::neuer_slot<std::string>();
        // The old mark stays set for the job that holds it. `laeuft` is not replaced, so a window
        // reopened during that job shows its buttons disabled until the job ends.
        d.abgesagt = std::make_shared<std::atomic<bool>>(false);
        app::lege_ab(d.ergebnis, std::optional<BrueckenErgebnis>());
    }
}

}

namespace app {

// Works with the handles the job is given, not with the caller's. The dialog follows the outcome
// through the vault's `entsperrt`, which it reads in each frame.
void entsperre_fuer_bruecke(const Griffe& g, nlohmann::json body) {
    starte_auftrag(g, [body = std::move(body)](const Griffe& h) { return tresor::entsperre_faden(h.api, *h.tresor, body, h.datenbestand); });
}

// An error from the server returns before the slot is touched. A reply without a text under
// "schluessel" empties the slot and counts as no error, which leaves the dialog at the key step.
std::optional<ApiFehler> erzeuge_brueckenschluessel_faden(const ApiKlient& api, const Slot<std::string>& schluessel,
                                                          const std::atomic<bool>& abgesagt) {
    auto antwort = api.sende_json("/api/zugang/schluessel", {{"name", "PC-Brücke"}});
    if (auto* f = std::get_if<ApiFehler>(&antwort)) return *f;
    const auto& j = std::get<nlohmann::json>(antwort);
    std::optional<std::string> s;
    if (j.is_object() && j.contains("schluessel") && j["schluessel"].is_string()) s = j["schluessel"].get<std::string>();
    lege_ab(schluessel, std::move(s));
    // Stored first, then the mark read: the dialog sets the mark before it empties the slot, so
    // either it finds the key or this sees the mark (taking it out keeps it to one withdrawal).
    if (abgesagt.load())
        if (auto k = nimm(schluessel)) widerrufe_brueckenschluessel_faden(api.basis, *k);
    return std::nullopt;
}

// Slot, flag and mark are captured by value, so the job keeps its own even after the dialog has
// swapped them for new ones.
void erzeuge_brueckenschluessel(const Griffe& g, Slot<std::string> schluessel, std::shared_ptr<std::atomic<bool>> laeuft,
                                std::shared_ptr<std::atomic<bool>> abgesagt) {
    starte_auftrag(g, [schluessel, laeuft, abgesagt](const Griffe& h) {
        auto fehler = erzeuge_brueckenschluessel_faden(h.api, schluessel, *abgesagt);
        // Reached after success and failure alike; otherwise the buttons would stay disabled.
        laeuft->store(false);
        return fehler;
    });
}

void widerrufe_brueckenschluessel_faden(std::string_view adresse, const std::string& schluessel) {
    // Its own client: the request carries the key, not the login's token.
    ApiKlient::neu(adresse, schluessel).sende_json("/api/logout", nlohmann::json::object());
}

// Both texts move into the job, which therefore does not depend on the dialog that has just
// dropped the key.
void widerrufe_brueckenschluessel(const GuiKontext& ctx, std::string adresse, std::string schluessel) {
    im_hintergrund(ctx, [adresse = std::move(adresse), schluessel = std::move(schluessel)] {
        widerrufe_brueckenschluessel_faden(adresse, schluessel);
    });
}

void richte_bruecke_ein(const GuiKontext& ctx, std::string adresse, std::string schluessel,
                        Slot<schale::BrueckenErgebnis> ergebnis, std::shared_ptr<std::atomic<bool>> laeuft) {
    im_hintergrund(ctx, [adresse = std::move(adresse), schluessel = std::move(schluessel), ergebnis, laeuft] {
        auto fehler = bruecke::richte_ein(bruecke::hol_lokalen_ordner(), bruecke::node_quelle(), adresse, schluessel, true);
        // Stored before the flag is cleared, so whoever sees the flag down can find the result. An
        // empty `fehler` leads to the "Fertig" step.
        lege_ab(ergebnis, std::optional<schale::BrueckenErgebnis>(schale::BrueckenErgebnis{fehler}));
        laeuft->store(false);
    });
}

}
