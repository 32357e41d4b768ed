/*
 * Draws the page whose number it is given: the number goes through begrenze, then a switch passes
 * the shared context and that page's own state to its draw function. The states live in App, so
 * they outlast a change of page. Stored passwords, remote desktop and terminal are not called
 * directly but handed as functions to zeige_geschuetzt, together with a title and a sentence of
 * explanation. A page number without a case of its own draws nothing.
 */
#include "seiten/mod.h"

#include "app.h"
#include "auftrag.h"
#include "seite.h"
#include "seiten/bewerbungen.h"
#include "seiten/besucher.h"
#include "seiten/anmeldedaten.h"
#include "seiten/chats.h"
#include "seiten/einstellungen.h"
#include "seiten/dateien.h"
#include "seiten/eingang.h"
#include "seiten/fristen.h"
#include "seiten/laeufe.h"
#include "seiten/projekte.h"
#include "seiten/rdp.h"
#include "seiten/terminal.h"
#include "seiten/statistik.h"
#include "seiten/tokens_seite.h"
#include "seiten/uebersicht.h"
#include "seiten/waechter.h"
#include "seiten/zwischenablage.h"
#include "tresor.h"
#include "schale/tresor_tor.h"

namespace seiten {

namespace {

// A page whose module is not in the program yet: the heading above it is all there is.
struct Leer {};
void leere_seite(SeitenKontext&, Leer&) {}

}

void zeige(uint64_t seite, const std::optional<std::string>& offenes_projekt, SeitenKontext& k, App& app) {
    // Holds no data, so a fresh one per call loses nothing, unlike the page states kept in App.
    Leer leer;
    switch (Seite::begrenze(seite)) {
    case Seite::UEBERSICHT:
        // Runs in each frame that shows the overview, ahead of its drawing.
        app::sichere_tokens(k);
        seiten::uebersicht::zeige(k, app.uebersicht_entwurf);
        break;
    // The only case that uses offenes_projekt; the other pages draw the same whether a project is
    // open or not.
    case Seite::PROJEKTE:
        // The list guards its own token load; a project's detail view needs none.
        seiten::projekte::zeige(k, app.projekte, offenes_projekt);
        break;
    case Seite::EINGANG:
        seiten::eingang::zeige(k, app.eingang);
        break;
    case Seite::LAEUFE:
        seiten::laeufe::zeige(k, app.laeufe);
        break;
    case Seite::TOKENS:
        seiten::tokens::zeige(k, app.tokens);
        break;
    case Seite::STATISTIK:
        seiten::statistik::zeige(k, app.statistik);
        break;
    case Seite::BESUCHER:
        seiten::besucher::zeige(k, app.besucher);
        break;
    case Seite::CHATS:
        seiten::chats::zeige(k, app.chats);
        break;
    case Seite::BEWERBUNGEN:
        seiten::bewerbungen::zeige(k, app.bewerbungen);
        break;
    case Seite::FRISTEN:
        seiten::fristen::zeige(k, app.fristen);
        break;
    case Seite::ANMELDEDATEN:
        // The draw function is passed, not called, so whether it runs is left to zeige_geschuetzt;
        // a direct call here would go past that gate.
        tresor::zeige_geschuetzt(k, "Anmeldedaten", "Hier liegen deine gespeicherten Passwörter.", app.anmeldedaten,
                                 seiten::anmeldedaten::zeige);
        break;
    case Seite::DATEIEN:
        seiten::dateien::zeige(k, app.dateien);
        break;
    case Seite::ZWISCHENABLAGE:
        seiten::zwischenablage::zeige(k, app.zwischenablage);
        break;
    case Seite::RDP:
        tresor::zeige_geschuetzt(k, "Remote-Desktop", "Der Remote-Desktop steuert deinen PC und den Server.", app.rdp,
                                 seiten::rdp::zeige);
        break;
    case Seite::TERMINAL:
        tresor::zeige_geschuetzt(k, "Terminal", "Das Terminal gibt dir eine Shell auf dem Server.", app.terminal,
                                 seiten::terminal::zeige);
        break;
    case Seite::EINSTELLUNGEN:
        seiten::einstellungen::zeige(k, app.einstellungen);
        break;
    case Seite::WAECHTER:
        seiten::waechter::zeige(k, app.waechter);
        break;
    default:
        leere_seite(k, leer);
        break;
    }
}

}
