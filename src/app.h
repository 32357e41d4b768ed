#pragma once
// The program's one central state, built once at start, and its per-frame update.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api.h"
#include "auftrag.h"
#include "einrichten/dialog.h"
#include "kontext.h"
#include "lokal.h"
#include "schale/brueckendialog.h"
#include "schale/palette.h"
#include "seiten/anmeldedaten.h"
#include "seiten/bewerbungen.h"
#include "seiten/dateien.h"
#include "seiten/chats.h"
#include "seiten/einstellungen.h"
#include "seiten/eingang.h"
#include "seiten/fristen.h"
#include "seiten/laeufe.h"
#include "seiten/projekte.h"
#include "seiten/rdp.h"
#include "seiten/terminal.h"
#include "seiten/waechter.h"
#include "seiten/besucher.h"
#include "seiten/statistik.h"
#include "seiten/tokens_seite.h"
#include "seiten/zwischenablage.h"
#include "stil.h"
#include "tresor.h"
#include "update.h"

struct GLFWwindow;

// What the update check found, or that an installation runs.
struct UpdateStand {
    enum class Art : uint8_t { Keins, Verfuegbar, Laedt };
    Art art = Art::Keins;
    std::string version;
    std::string hinweis;
    std::string adresse;       // where the new program file is downloaded from
    update::Manifest manifest; // the signed description as found, "datei" the download address
};

// One pass of the update check for a server address: a newer version (Verfuegbar), none newer
// (Keins: an offer seen before was withdrawn), or nothing when no source could tell.
using UpdatePruefung = std::function<std::optional<UpdateStand>(const std::string& adresse)>;

// What the program entry hands to App::neu.
struct Start {
    GuiKontext ctx;
    GLFWwindow* fenster = nullptr;  // none in tests
    UpdatePruefung pruefe_update;   // none: the check finds nothing
};

struct App {
    // ---- Shared handles; jobs and threads get clones ----
    GuiKontext ctx;
    ApiKlient api;
    BestandHandle datenbestand;  // bound to the login in force
    Toasts toasts = std::make_shared<ToastListe>();
    std::shared_ptr<TresorStatus> tresor = std::make_shared<TresorStatus>();
    Abmeldung abgemeldet;        // bound to the login in force
    std::shared_ptr<std::atomic<bool>> tokens_laden = std::make_shared<std::atomic<bool>>(false);
    Slot<Navigation> navigation_geteilt = app::neuer_slot<Navigation>();
    Slot<UpdateStand> update_info = app::neuer_slot<UpdateStand>();
    Wecker update_wecker;
    std::optional<std::string> update_spaeter;  // the version "Später" hid for this run
    // The threads of the login in force; ended at logout.
    std::shared_ptr<Sitzung> sitzung;

    // ---- Login form ----
    std::string server_adresse;
    std::string passwort;
    std::string code;
    std::shared_ptr<std::atomic<bool>> anmeldung_laeuft = std::make_shared<std::atomic<bool>>(false);
    Slot<app::LoginErgebnis> anmelde_ergebnis = app::neuer_slot<app::LoginErgebnis>();
    // The first-start dialog on the login screen.
    EinrichtenZustand einrichten;
    // The PC-bridge offer; a login reply's key goes into it.
    schale::BrueckenDialog bruecken_dialog;

    // ---- Page states, kept for the whole run so that switching pages keeps them ----
    EingangEntwurf uebersicht_entwurf;  // the Übersicht's quick inbox entry
    EingangZustand eingang;
    ProjekteZustand projekte;
    LaeufeZustand laeufe;
    ChatsZustand chats;
    BewerbungenZustand bewerbungen = BewerbungenZustand::neu();
    FristenZustand fristen;
    TerminalSeite terminal;
    RdpSeite rdp;
    TokensSeite tokens;
    StatistikSeite statistik;
    BesucherSeite besucher;
    EinstellungenZustand einstellungen;
    WaechterZustand waechter;
    DateienZustand dateien;
    ZwischenablageZustand zwischenablage;
    AnmeldedatenZustand anmeldedaten;
    std::optional<NeuesProjekt> neues_projekt;  // present while the new-project window is open

    // ---- Pages and navigation ----
    EntsperrFormular entsperren;
    std::optional<Navigation> navigation;
    std::optional<std::string> offenes_projekt;
    uint64_t seite = 1;
    bool projekt_von_oben = false;  // a project was opened: its detail starts at the top

    // ---- Window and appearance ----
    GLFWwindow* fenster = nullptr;
    Design design;
    bool angemeldet = false;
    bool laden_gestartet = false;
    bool erstes_bild_erledigt = false;
    bool rahmenlos = false;
    bool tastenkuerzel_offen = false;
    std::optional<Befehlspalette> palette;  // open while present
    uint8_t fenster_durchsicht = 0;  // the transparency last applied to the window

    // Reads the local settings, applies the appearance, builds the client and starts the
    // update check. UI thread; needs an ImGui context.
    static std::unique_ptr<App> neu(Start start);

    // One frame, between ImGui::NewFrame and ImGui::Render.
    void update();
    // The colour the window is cleared with before ImGui draws.
    std::array<float, 4> clear_color() const;

    // The steps of a frame, in order (update calls them; tests call some on their own).
    void richte_fenster_ein();
    void gleiche_design_ab();
    void setze_hintergrund();
    // A finished login job's result: errors become a toast, a token logs in.
    void nimm_anmeldung();
    // Carries out a logout request of the login in force; true when it did.
    bool fuehre_abmeldung_aus();
    void starte_sitzung();
    void wende_navigation_an();
    // Every handle of the frame's page context but the borrowed store.
    SeitenKontext kontext(Datenbestand& daten);
};

namespace app {

// The update check, forever: `pruefe` on the address of the server in force (the one saved
// last, so a login to another server is followed), then a wait of 120 s or until woken.
void pruefe_updates_faden(Wecker wecker, GuiKontext ctx, Slot<UpdateStand> slot, UpdatePruefung pruefe);

// "Jetzt installieren" / "Update {} installieren": the slot goes to Laedt and the installation
// job starts; nothing happens unless an update is available.
void starte_update(App& a);

// The installation job: downloads, proves and swaps (the process then ends); a failure becomes
// one error toast and the same update is offered again.
void starte_update_installation(const GuiKontext& ctx, update::Manifest m, Toasts toasts, Slot<UpdateStand> slot);

// One pass of the check for the update thread: a newer release or none newer as the slot's
// state; nothing when the check failed.
std::optional<UpdateStand> suche_update(const std::string& adresse);

// The counts of the footer: open tasks of projects not archived, inbox entries "neu". UI thread
// only: asked in every frame, they are counted once per version of their section.
uint64_t offene_aufgaben(const Datenbestand& d);
uint64_t neu_im_eingang(const Datenbestand& d);

// Draws the toast list in the bottom-right corner, dropping expired ones first.
void zeige_toasts(const Toasts& toasts, const GuiKontext& ctx);

}
