/*
 * Draws the modal set-up dialog and starts its background jobs. zeige runs once a frame: it first
 * collects finished jobs from the two slots in the state, then draws the page that z.schritt
 * names, and applies a page change only after the popup has ended. Installing and opening the
 * browser happen in the background and report through slots and one atomic flag, so drawing does
 * not wait for them.
 */
#include "einrichten/dialog.h"

#include <imgui.h>

#include "auftrag.h"
#include "bausteine.h"
#include "bruecke.h"
#include "einrichten/server.h"
#include "einrichten/startfehler.h"
#include "lokal.h"
#include "stil.h"

namespace einrichten {

namespace {

constexpr float BREITE = 560;
// The project's public repository, as the guides clone it.
constexpr std::string_view REPO = "https://github.com/morva-quellwerk/morva-quellwerk.git";
constexpr std::string_view NODE_PAKET = "sudo apt install -y nodejs";
constexpr std::string_view NODESOURCE = "curl -fsSL https://deb.nodesource.com/setup_22.x | sudo -E bash -";

void titel(std::string_view text) {
    stil::Farben f = stil::farben();
    stil::zeige({sprache::uebersetze(text), stil::Familie::Fett, 16, f.text});
    bausteine::abstand(6);
}

// Translates the text and wraps it at the window's right edge. It is drawn unformatted, so a
// percent sign in it stays plain text.
void absatz(std::string_view text) {
    std::string t = sprache::uebersetze(text);
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    ImGui::PopTextWrapPos();
    bausteine::abstand(2);
}

void leise(std::string_view text) {
    stil::Farben f = stil::farben();
    ImGui::PushStyleColor(ImGuiCol_Text, f.text_zweit.vec4());
    absatz(text);
    ImGui::PopStyleColor();
}

// A choice: its button and the line that says what it means. True when clicked.
bool wahl(bool haupt, std::string_view knopf, std::string_view erklaerung) {
    bausteine::abstand(6);
    bool klick = (haupt ? bausteine::hauptknopf(knopf) : bausteine::knopf(knopf)).geklickt;
    leise(erklaerung);
    return klick;
}

// Three commands, one per line, to be pasted together; for "lokal" the last one reads "node
// setup.js --modus lokal".
std::string klon(std::string_view modus) {
    return "git clone " + std::string(REPO) + " morva-quellwerk\ncd morva-quellwerk\nnode setup.js --modus " + std::string(modus);
}

void seite_domain() {
    titel("Anleitung: mit eigener Domain");
    absatz("1. Du brauchst einen Linux-Server (Ubuntu) und eine Domain. Lege beim Domain-Anbieter einen A-Eintrag auf die IP des Servers an.");
    absatz("2. Melde dich auf dem Server an und installiere Node.js und Git:");
    zeige_befehl("sudo apt install -y git curl\n" + std::string(NODESOURCE) + "\n" + std::string(NODE_PAKET));
    absatz("3. Lade die Morva Quellwerk und starte die Einrichtung:");
    zeige_befehl(klon("domain"));
    absatz("4. Öffne den Link, den das Skript am Ende zeigt, und lege Passwort und 2FA fest.");
    absatz("5. Gib danach hier in der App https://deine-domain.de als Server ein und melde dich an.");
}

void seite_anderer_rechner() {
    titel("Anleitung: Server auf einem anderen Rechner");
    absatz("1. Auf dem anderen Rechner (Linux) Node.js und Git installieren:");
    zeige_befehl("sudo apt install -y git curl openssh-server\n" + std::string(NODESOURCE) + "\n" + std::string(NODE_PAKET));
    absatz("2. Morva Quellwerk laden, einrichten (Autostart mit j bestätigen) und starten:");
    zeige_befehl(klon("lokal"));
    absatz("3. Aus Sicherheitsgründen ist der Server nur auf seinem eigenen Rechner erreichbar. Öffne deshalb auf DIESEM PC "
           "PowerShell und baue einen Tunnel (Benutzer und IP anpassen, Fenster offen lassen):");
    // The tunnel carries port 4321 of this PC to the same port on the other machine's loopback,
    // which is why the next two steps use localhost.
    zeige_befehl("ssh -L 4321:127.0.0.1:4321 benutzer@192.168.1.50");
    absatz("4. Öffne hier http://localhost:4321/einrichtung.html im Browser und lege dein Passwort fest.");
    absatz("5. Gib in der App http://localhost:4321 als Server ein und melde dich an.");
}

// Also false while no attempt has reported back, so the failure text appears only after a reported
// failure.
bool ohne_browser(const EinrichtenZustand& z) { return z.browser && !z.browser->offen; }

void startfehler(const EinrichtenZustand& z) {
    if (!z.startfehler) return;
    bausteine::warnhinweis("Der Server dieses PCs startete beim Programmstart nicht: " + *z.startfehler);
    bausteine::abstand(6);
}

// Shows the outcome once z.ergebnis is set, otherwise the form with the last error. `naechster` is
// written only to leave the page, so the caller presets it to the page's own number.
void seite_dieser_pc(EinrichtenZustand& z, const GuiKontext& ctx, uint8_t& naechster) {
    titel("Auf diesem PC installieren");
    if (z.ergebnis) {
        if (z.warnung) {
            bausteine::warnhinweis(*z.warnung);
            bausteine::abstand(6);
        }
        if (ohne_browser(z)) {
            absatz("Fertig, aber der Browser ließ sich nicht öffnen. Öffne diese Adresse im Browser, lege dort Name und "
                   "Passwort fest und melde dich dann hier an:");
        } else {
            absatz("Fertig. Lege im Browser Name und Passwort fest und melde dich dann hier an.");
            leise("Falls der Browser nichts zeigt, öffne diese Adresse:");
        }
        // The first set-up page is the one step left; a started handler is no proof that a browser
        // showed it (Windows' always starts), so its address is always there to copy.
        bausteine::abstand(4);
        // The page the browser was sent to, or the server's own address as long as no attempt has
        // reported one.
        zeige_befehl(z.browser ? z.browser->adresse : *z.ergebnis);
        bausteine::abstand(6);
        // Read once, because the background job can clear the flag in mid-frame; the greying and
        // the click test then agree.
        bool oeffnet = z.oeffnet->load();
        ImGui::BeginDisabled(oeffnet);
        if (bausteine::knopf("Browser noch einmal öffnen").geklickt && !oeffnet) {
            // Set here and not in the job, so the button is already disabled in the next frame
            // even if the job has not begun.
            z.oeffnet->store(true);
            app::oeffne_einrichtung(ctx, *z.ergebnis, z.oeffnet, z.browser_auftrag);
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (bausteine::hauptknopf("Zur Anmeldung").geklickt) naechster = 0;
        return;
    }
    startfehler(z);
    absatz("Die App legt den Server in deinem Benutzerordner an, startet ihn und öffnet die Einrichtung im Browser. "
           "Fehlt Node.js, lädt sie es von nodejs.org (ca. 90 MB).");
    // A system that names no place for a start at login is offered none.
    bool moeglich = anmeldestart_moeglich();
    if (moeglich) {
        // The job got its own copy of the choice when it started, so a change during the run would
        // have no effect.
        ImGui::BeginDisabled(z.laeuft);
        ImGui::Checkbox(sprache::uebersetze("Server beim Anmelden automatisch starten").c_str(), &z.autostart);
        ImGui::EndDisabled();
    }
    if (z.fehler) {
        bausteine::abstand(4);
        bausteine::warnhinweis(*z.fehler);
    }
    bausteine::abstand(6);
    ImGui::BeginDisabled(z.laeuft);
    bool klick = bausteine::hauptknopf(z.laeuft ? "Installiere …" : "Installieren").geklickt;
    ImGui::EndDisabled();
    if (klick && !z.laeuft) {
        // Stays set until zeige takes the outcome from the slot; until then the page has no back
        // button and Escape is ignored.
        z.laeuft = true;
        z.fehler.reset();
        // Entering this page sets z.autostart to true even where the checkbox is not shown, so
        // `moeglich` has to be checked again here.
        app::richte_server_ein(ctx, z.auftrag, z.autostart && moeglich);
    }
}

}

// The page one level up, where 0 leaves the dialog: from 5 the way back is 3, then 1, then 0.
uint8_t zurueck(uint8_t schritt) {
    switch (schritt) {
    case 2: case 3: return 1;
    case 4: case 5: return 3;
    default: return 0;
    }
}

void zeige_befehl(std::string_view befehl) {
    stil::Farben f = stil::farben();
    // Pages show several commands, each with a button labelled "Kopieren"; the command's text as
    // ID keeps the buttons apart.
    ImGui::PushID(befehl.data(), befehl.data() + befehl.size());
    ImGui::PushFont(stil::schrift(stil::Familie::Mono, stil::GROESSE_KLEIN));
    ImGui::PushStyleColor(ImGuiCol_Text, f.text.vec4());
    ImGui::TextUnformatted(befehl.data(), befehl.data() + befehl.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // The copy supplies the terminating zero that ImGui's call needs and a string_view does not
    // promise.
    if (bausteine::knopf_klein("Kopieren").geklickt) ImGui::SetClipboardText(std::string(befehl).c_str());
    ImGui::PopID();
    bausteine::abstand(4);
}

// Returns the server's address only in the frame a successful installation is taken from its slot,
// and nothing in other frames. The caller has to use it then.
std::optional<std::string> zeige(EinrichtenZustand& z, const GuiKontext& ctx) {
    // Both slots are looked at before the step, so an outcome that arrives after the dialog was
    // left is still taken.
    if (auto b = app::nimm(z.browser_auftrag)) z.browser = std::move(*b);
    if (auto r = app::nimm(z.auftrag)) {
        z.laeuft = false;
        if (auto* fertig = std::get_if<Eingerichtet>(&*r)) {
            z.ergebnis = fertig->adresse;
            z.warnung = fertig->warnung;
            z.browser = fertig->browser;
            // The server has now been set up, so the failure from program start no longer applies.
            z.startfehler.reset();
            ctx.neu_zeichnen();
            return fertig->adresse;
        }
        z.fehler = std::get<Fehlertext>(*r).text;
    }
    if (z.schritt == 0) {
        // A negative height marks the dialog as not yet drawn, so the next opening reads the start
        // failure again.
        z.hoehe = -1;
        return std::nullopt;
    }
    // Read when the dialog opens and not in each frame: drawing a page sets z.hoehe, which ends
    // this. After a successful installation it is not read at all.
    if (z.hoehe < 0 && !z.ergebnis)
        z.startfehler = lies_startfehler(bruecke::hol_lokalen_ordner(), Dienst::Server);

    // Modal: the login form behind it is dimmed and takes no input while a page is shown.
    const ImGuiViewport* v = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(v->Pos.x + v->Size.x / 2, v->Pos.y + v->Size.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Equal minimum and maximum fix the width, while the height follows the content up to 20
    // pixels short of the window's top and bottom edges.
    ImGui::SetNextWindowSizeConstraints(ImVec2(BREITE, 0), ImVec2(BREITE, v->Size.y - 40));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 18));
    // The dimming is drawn at the end of the frame from the style: the scheme's own background.
    stil::Farbe grund = stil::farben().hintergrund;
    ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(grund.r / 255.f, grund.g / 255.f, grund.b / 255.f, 0.8f);
    // z.schritt decides whether the dialog shows, not ImGui: a popup that ImGui closed while the
    // step is not 0 is opened again.
    if (!ImGui::IsPopupOpen("###einrichten")) ImGui::OpenPopup("###einrichten");
    bool offen = ImGui::BeginPopupModal("###einrichten", nullptr,
                                        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PopStyleVar();
    if (!offen) return std::nullopt;
    const bool erscheint = ImGui::IsWindowAppearing();
    // Pages share labels such as "Zurück"; the step in the ID keeps their widgets separate.
    ImGui::PushID(z.schritt);
    std::optional<uint8_t> naechster;
    uint8_t n = 0;
    switch (z.schritt) {
    case 2: seite_domain(); break;
    case 3:
        titel("Wo soll der Server laufen?");
        if (wahl(true, "Auf diesem PC", "Die App installiert alles selbst.")) naechster = 5;
        if (wahl(false, "Auf einem anderen Rechner", "Zum Beispiel ein Raspberry Pi oder Linux-PC in deinem Netz.")) naechster = 4;
        break;
    case 4: seite_anderer_rechner(); break;
    case 5:
        // Preset to the current page, so any other value afterwards means that the page asked to
        // leave.
        n = 5;
        seite_dieser_pc(z, ctx, n);
        if (n != 5) naechster = n;
        break;
    default:
        titel("Wie willst du die Morva Quellwerk benutzen?");
        startfehler(z);
        if (wahl(true, "Lokal (ohne Domain)", "Nur bei dir zu Hause. Kostet nichts.")) naechster = 3;
        if (wahl(false, "Mit eigener Domain", "Auf einem Linux-Server, von überall erreichbar.")) naechster = 2;
        break;
    }
    bool zurueck_geklickt = false;
    if (!z.laeuft) {
        bausteine::abstand(8);
        // The same steps that the switch sends to its default page. Going back from there leads to
        // 0, so the button names the login instead.
        bool start = z.schritt < 2 || z.schritt > 5;
        zurueck_geklickt = bausteine::knopf(start ? "Ich habe schon einen Server" : "Zurück").geklickt;
    }
    ImGui::PopID();
    // Another page, a warning, the back button coming back: sized to it in the next frame, at once.
    const float hoehe = ImGui::GetCursorPosY();
    if (erscheint || hoehe != z.hoehe) ctx.neu_zeichnen();
    z.hoehe = hoehe;
    // Escape leaves the dialog for the login form from any page, as it leaves the palette; not
    // while an installation runs, whose outcome the page waits to show. The program itself
    // closes by the window's close button, which the dialog does not block.
    if (zurueck_geklickt) naechster = zurueck(z.schritt);
    if (!z.laeuft && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) naechster = 0;
    // ImGui closes the popup being drawn, so this has to come before EndPopup.
    if (naechster == uint8_t(0)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    // Applied only now, so that one frame draws one page and the IDs pushed and popped belong to
    // the same step.
    if (naechster) {
        z.schritt = *naechster;
        if (z.schritt == 5) z.autostart = true;
        ctx.neu_zeichnen();
    }
    return std::nullopt;
}

}

namespace app {

// Runs in the background and touches no dialog state; its outcome reaches zeige through the slot
// alone.
void richte_server_ein_faden(const Slot<EinrichtenErgebnis>& auftrag, bool autostart) {
    auto r = einrichten::richte_lokal_ein(bruecke::hol_lokalen_ordner(), bruecke::node_quelle(), autostart);
    // On failure neither is an address saved nor a browser opened; the page shows the text and
    // offers the installation again.
    if (auto* f = std::get_if<Fehlertext>(&r)) return lege_ab(auftrag, std::optional<EinrichtenErgebnis>(std::move(*f)));
    auto& fertig = std::get<einrichten::LokalEingerichtet>(r);
    // Saved before the browser is tried, so the address is kept whether or not a browser opens.
    lokal::schreibe_server_adresse(fertig.adresse);
    auto seite = einrichten::oeffne_einrichtung(fertig.adresse);
    // Stored last: once the page sees success, the address has been written and the browser
    // attempt is over. A browser that did not open is part of this success, not an error.
    lege_ab(auftrag, std::optional<EinrichtenErgebnis>(Eingerichtet{fertig.adresse, std::move(seite), std::move(fertig.warnung)}));
}

void richte_server_ein(const GuiKontext& ctx, Slot<EinrichtenErgebnis> auftrag, bool autostart) {
    im_hintergrund(ctx, [auftrag = std::move(auftrag), autostart] { richte_server_ein_faden(auftrag, autostart); });
}

void oeffne_einrichtung(const GuiKontext& ctx, std::string adresse, std::shared_ptr<std::atomic<bool>> laeuft,
                        Slot<einrichten::Browserseite> ergebnis) {
    // The job owns its address and its shares of the flag and slot, so it does not depend on the
    // dialog's state staying alive.
    im_hintergrund(ctx, [adresse = std::move(adresse), laeuft = std::move(laeuft), ergebnis = std::move(ergebnis)] {
        // The result goes in before the flag is cleared; otherwise the button could be clicked
        // again while the earlier attempt still had its outcome to deliver.
        lege_ab(ergebnis, std::optional(einrichten::oeffne_einrichtung(adresse)));
        laeuft->store(false);
    });
}

}
