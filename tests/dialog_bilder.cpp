// Draws the steps of the PC-bridge offer and the update dialog in a real window and takes a
// picture of each, to look at them as a user would.
//
//   dialog_bilder AUSGABEORDNER [--sprache de|en|pl] [--schema dunkel|hell|…]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app.h"
#include "schale/brueckendialog.h"
#include "schale/update_dialog.h"
#include "sprache.h"
#include "stil.h"
#include "testfenster.h"

namespace {

// One picture to take: `name` becomes the PNG's file name and `vorbereiten` runs once, before the
// scene's first frame, to put the dialog's state in place. `update` picks the update dialog
// instead of the bridge dialog.
struct Szene {
    std::string name;
    std::function<void(schale::BrueckenDialog&, TresorStatus&, App&)> vorbereiten;
    bool update = false;
    // Acts only in a bridge scene, by forcing the section open in the third frame.
    bool von_hand_offen = false;
};

}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dialog_bilder AUSGABEORDNER [--sprache L] [--schema S]\n");
        return 2;
    }
    std::string ordner = argv[1];
    std::string sprachcode = "de", schema = "dunkel";
    // Options come in pairs after the folder. An unknown pair is skipped, and so is a last option
    // without a value: with `out --sprache en --schema`, argc is 5, so i = 4 ends the loop and the
    // scheme stays "dunkel".
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sprache") == 0) sprachcode = argv[i + 1];
        if (std::strcmp(argv[i], "--schema") == 0) schema = argv[i + 1];
    }
    Testfenster tf(1344, 821, "Dialoge");
    if (!tf.fenster) return 1;
    sprache::setze(sprache::aus_code(sprachcode));
    stil::setze_design(schema, "orange");
    stil::lade_schriften("tafel");

    const std::string schluessel = "Qm9vdHN0cmFwLXNjaGx1ZXNzZWwtZnVlci1kaWUtYnJ1ZWNrZQ";
    // Captures the key by value, so the scenes that capture this lambda in turn carry their own
    // copy and can add a running, failed or finished state on top of it.
    auto mit_schluessel = [schluessel](schale::BrueckenDialog& d, TresorStatus&, App&) {
        app::lege_ab(d.schluessel, std::optional<std::string>(schluessel));
    };
    std::vector<Szene> szenen = {
        {"bruecke-entsperren", [](schale::BrueckenDialog& d, TresorStatus& t, App&) { t.entsperrt = false; d.passwort = "geheim"; }},
        {"bruecke-schluessel", [](schale::BrueckenDialog&, TresorStatus& t, App&) { t.entsperrt = true; }},
        {"bruecke-einrichten", mit_schluessel},
        {"bruecke-von-hand", mit_schluessel, false, true},
        {"bruecke-laeuft", [mit_schluessel](schale::BrueckenDialog& d, TresorStatus& t, App& a) {
             mit_schluessel(d, t, a);
             d.laeuft->store(true);
         }},
        {"bruecke-fehler", [mit_schluessel](schale::BrueckenDialog& d, TresorStatus& t, App& a) {
             mit_schluessel(d, t, a);
             d.laeuft->store(false);
             app::lege_ab(d.ergebnis, std::optional<schale::BrueckenErgebnis>(schale::BrueckenErgebnis{
                                          sprache::uebersetze("Der Server nimmt den Schlüssel nicht an.")}));
         }},
        {"bruecke-fertig", [mit_schluessel](schale::BrueckenDialog& d, TresorStatus& t, App& a) {
             mit_schluessel(d, t, a);
             app::lege_ab(d.ergebnis, std::optional<schale::BrueckenErgebnis>(schale::BrueckenErgebnis{}));
         }},
        {"update", [](schale::BrueckenDialog&, TresorStatus&, App& a) {
             update::Manifest m{"0.3.20", "", "", "", 0, "Schnellerer Start, Fehler im Eingang behoben."};
             app::lege_ab(a.update_info, std::optional<UpdateStand>(UpdateStand{UpdateStand::Art::Verfuegbar, m.version, m.hinweis, "", m}));
         }, true},
        {"update-ohne-hinweis", [](schale::BrueckenDialog&, TresorStatus&, App& a) {
             update::Manifest m{"0.3.20", "", "", "", 0, ""};
             app::lege_ab(a.update_info, std::optional<UpdateStand>(UpdateStand{UpdateStand::Art::Verfuegbar, m.version, m.hinweis, "", m}));
         }, true},
    };

    int fehler = 0;
    for (const auto& s : szenen) {
        // New state for each scene, so a result or key left by one cannot show up in the next
        // picture.
        App a;
        schale::BrueckenDialog d;
        d.offen = true;
        app::Griffe g{ApiKlient::neu("https://quellwerk.example", std::nullopt), GuiKontext{}, BestandHandle::neu(),
                      a.toasts, std::make_shared<TresorStatus>(), Abmeldung{}, std::make_shared<std::atomic<bool>>(false)};
        // `g` holds the same vault status by shared pointer, so what the scene sets here is what
        // the dialog reads while drawing.
        s.vorbereiten(d, *g.tresor, a);
        // Twelve frames let layout settle before the picture; the pauses add up to at least 3 × 50
        // + 9 × 10 = 240 ms.
        for (int bild = 0; bild < 12; ++bild) {
            tf.bild([&] {
                if (s.von_hand_offen && bild == 2) {
                    // Opens the collapsed "Von Hand" as a click would.
                    ImGuiWindow* w = ImGui::FindWindowByName(("###bruecke"));
                    // The window can only be found once an earlier frame has created it. ImGui
                    // hashes an ID from "###" on, so the translated titles don't matter, and
                    // seeding with the window's ID gives the key under which the section keeps its
                    // open state.
                    if (w) w->StateStorage.SetInt(ImHashStr("###von_hand", 0, w->ID), 1);
                }
                if (s.update) schale::zeige_update_dialog(a);
                else schale::zeige_brueckendialog(d, g);
            });
            // Taken before the swap, since the back buffer's content is undefined afterwards. A
            // failed save only sets the exit code; the remaining scenes are still drawn.
            if (bild == 11 && !tf.speichere_png(ordner + "/" + s.name + ".png")) fehler = 1;
            glfwSwapBuffers(tf.fenster);
            std::this_thread::sleep_for(std::chrono::milliseconds(bild < 3 ? 50 : 10));
        }
        std::printf("%s\n", s.name.c_str());
    }
    return fehler;
}
