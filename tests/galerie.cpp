// Draws every building block and both chart kinds in one window, takes a picture of itself and
// exits. Used under Xvfb to look at the theme in every colour scheme and language.
//
//   galerie --ausgabe bild.png [--schema dunkel] [--akzent orange] [--sprache de]
//           [--schrift tafel] [--durchsicht 0] [--offen] [--zeiger X,Y]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include "bausteine.h"
#include "diagramm.h"
#include "sprache.h"
#include "stil.h"
#include "testfenster.h"

namespace {

// Defaults stand in for every switch left out, so a bare call draws the dark German gallery into
// galerie.png. The texts are kept as given; main hands them on to the language, theme and font
// setup.
struct Optionen {
    std::string ausgabe = "galerie.png";
    std::string schema = "dunkel";
    std::string akzent = "orange";
    std::string sprache = "de";
    std::string schrift = "tafel";
    int durchsicht = 0;
    bool offen = false;   // shows the choice box opened
    // Empty means the pointer is left wherever it is; main moves it only when a position was
    // given.
    std::optional<ImVec2> zeiger;
    int breite = 1480, hoehe = 980;
};

// Turns the command line into options, or gives nothing for an unknown switch, a missing value or
// an unreadable pointer position, which main answers with the usage text and exit code 2. A switch
// given twice keeps its last value.
std::optional<Optionen> lies_optionen(int argc, char** argv) {
    Optionen o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Fetches the value after the current switch and moves i onto it, so the loop's own step
        // then lands on the next switch. It takes whatever follows, even a text that starts with
        // dashes.
        auto wert = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        std::optional<std::string> w;
        // Handled before a value is fetched, because this switch has none and wert() would swallow
        // the argument after it.
        if (a == "--offen") {
            o.offen = true;
            continue;
        }
        if (!(w = wert())) return std::nullopt;
        if (a == "--ausgabe") o.ausgabe = *w;
        else if (a == "--schema") o.schema = *w;
        else if (a == "--akzent") o.akzent = *w;
        else if (a == "--sprache") o.sprache = *w;
        else if (a == "--schrift") o.schrift = *w;
        else if (a == "--durchsicht") o.durchsicht = std::stoi(*w);
        else if (a == "--zeiger") {
            float x = 0, y = 0;
            // Both numbers must be read: "120,40" gives 2 and passes, while "120" gives 1 and is
            // refused.
            if (std::sscanf(w->c_str(), "%f,%f", &x, &y) != 2) return std::nullopt;
            o.zeiger = ImVec2(x, y);
        } else return std::nullopt;
    }
    return o;
}

// What the controls read and change. It lives in main across all frames, since the controls are
// drawn anew each time. The schema here only feeds the choice box; the colours of the picture come
// from Optionen.
struct Zustand {
    std::optional<std::string> bestaetigung = std::string("eintrag-2");
    std::string schema = "hell";
    std::string schrift = "unbekannt";
    std::string filter = "Offen";
};

void zeige_knoepfe(Zustand& z) {
    bausteine::karte("Knöpfe", [&] {
        bausteine::knopf("Speichern");
        ImGui::SameLine();
        bausteine::knopf_klein("Kopieren");
        ImGui::SameLine();
        bausteine::hauptknopf("+ Neuer Eintrag");
        ImGui::SameLine();
        bausteine::link("Alle Projekte");
        for (const char* f : {"Alle", "Offen", "Erledigt"}) {
            // Every toggle but the first joins the row; the first one starts a new line below the
            // buttons above.
            if (std::strcmp(f, "Alle") != 0) ImGui::SameLine();
            std::string t = sprache::uebersetze(f);
            // The filter keeps the untranslated word, so the comparison holds in every language;
            // only the label shown is translated.
            if (bausteine::umschalter(z.filter == f, t)) z.filter = f;
        }
        for (const char* id : {"eintrag-1", "eintrag-2"}) {
            // Both rows use the same button labels, and Dear ImGui derives a control's identity
            // from its label, so each row needs an ID scope of its own.
            ImGui::PushID(id);
            // Both buttons share one state that names a single entry. It starts as eintrag-2, so
            // the picture has one button whose id matches it and one whose id does not.
            bausteine::bestaetigen_knopf(z.bestaetigung, id, "Löschen", "Wirklich löschen");
            ImGui::SameLine();
            bausteine::text_roh(id);
            ImGui::PopID();
        }
    });
}

void zeige_hinweise() {
    bausteine::karte("Hinweise", [] {
        bausteine::warnhinweis("Die Daten sind älter als eine Stunde.");
        bausteine::fehlerhinweis("Verbindung unterbrochen – ich versuche es weiter …");
        // Polish and German letters, symbols and quotation marks in one line make a glyph absent
        // from the font visible at once.
        bausteine::hinweisfeld("Zażółć gęślą jaźń · ÄÖÜ äöü ß · 1.234,5 € → ✓ ✕ ★ ⚠ ● ▲ ▼ “Anführung” ‚so‘",
                               stil::farben().gut);
        // An empty text, to see how the field looks without content.
        bausteine::hinweisfeld("", stil::farben().signal);
    });
}

void zeige_kleines() {
    bausteine::karte(
        "Eingang",
        [] {
            bausteine::umschalter(false, sprache::uebersetze("Erledigt") + " 9");
            ImGui::SameLine();
            bausteine::umschalter(true, sprache::uebersetze("Offen") + " 3");
        },
        [] {
            bausteine::feldname("Name");
            bausteine::text("Noch keine Einträge.");
            bausteine::trennlinie();
            bausteine::marke("läuft", stil::farben().gut);
            ImGui::SameLine();
            bausteine::marke("Fehler", stil::farben().fehler);
            ImGui::SameLine();
            bausteine::marke("wartet", stil::farben().warnung);
            // The empty name at the end shows what dot and label an entry without an agent gets.
            for (const char* wer : {"ich", "claude", "codex", "antigravity", "rtk", ""}) {
                ImGui::PushID(wer);
                bausteine::agent_punkt(wer);
                ImGui::SameLine(0, 4);
                bausteine::text_roh(bausteine::agent_name(wer));
                ImGui::SameLine(0, 16);
                ImGui::PopID();
            }
            // Each pass of the loop ends with SameLine, so the row must be closed here or the bars
            // would continue beside the last name.
            ImGui::NewLine();
            // Both ends of the range and its middle: an empty, a half and a full bar.
            for (double p : {0.0, 50.0, 100.0}) {
                bausteine::fortschrittsbalken(p, 180, stil::farben().signal);
                ImGui::SameLine(0, 16);
            }
            ImGui::NewLine();
            bausteine::leerhinweis("Noch keine Einträge.");
        });
}

void zeige_schriften() {
    bausteine::karte_roh("Schriften: Zażółć gęślą jaźń – ÄÖÜß …", [] {
        // The first three samples are translated before they are styled, so they follow the chosen
        // language; the ones below are fixed texts.
        stil::zeige(stil::klein(sprache::uebersetze("Kleine Schrift")));
        stil::zeige(stil::fett(sprache::uebersetze("Fette Schrift")));
        stil::zeige(stil::gedaempft(sprache::uebersetze("Gedämpfte Schrift")));
        stil::zeige(stil::punktschrift("12:45 · 1.234", 28));
        stil::Stiltext anzeige{"Morva Quellwerk", stil::Familie::Anzeige, 22, std::nullopt};
        stil::zeige(anzeige);
        // Holds characters that are easily confused, such as 0 and O or 1, l and I, and
        // box-drawing characters that should join without gaps.
        stil::Stiltext mono{"GeistMono 0O1lI │ ├── └─ ▒ →", stil::Familie::Mono, 13, std::nullopt};
        stil::zeige(mono);
        stil::Stiltext monofett{"MonoFett ✓ 42", stil::Familie::MonoFett, 13, std::nullopt};
        stil::zeige(monofett);
    });
}

// Draws both choice boxes. With offen set, the popup of the first is requested in every frame
// before its box is drawn, so it is open in the picture.
void zeige_auswahl(Zustand& z, bool offen) {
    bausteine::karte("Auswahl", [&] {
        bausteine::feldname("Farbschema");
        if (offen) {
            // Opens the first box's popup the way a click would.
            ImGuiID id = ImGui::GetCurrentWindow()->GetID("##g_schema");
            // Dear ImGui looks up a combo's popup by the hash of "##ComboPopup" seeded with the
            // combo's own ID. The label hashed above must therefore match the one the box uses, in
            // the same window and ID scope, or nothing opens.
            ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, id));
        }
        bausteine::auswahl_uebersetzt("g_schema", z.schema, stil::FARBSCHEMATA);
        bausteine::feldname("Schriftart");
        bausteine::auswahl_uebersetzt("g_schrift", z.schrift, stil::SCHRIFTARTEN);
    });
}

void zeige_kacheln() {
    // Three tiles with two gaps of 8 pixels fill the row. Rounding down keeps them from running
    // over: 500 pixels give (500 - 16) / 3 = 161.33, so 161 each and 499 in total.
    float breite = std::floor((ImGui::GetContentRegionAvail().x - 2 * 8) / 3);
    bausteine::kennzahl_kachel(breite, "Offene Aufgaben", bausteine::Kennwert{"1.234", ""}, "in 7 Projekten");
    ImGui::SameLine();
    bausteine::kennzahl_kachel(breite, "Tokens heute", bausteine::Kennwert{"2,5", "Mio."}, "",
                               stil::farben().signal);
    ImGui::SameLine();
    // A tile without a figure, unlike an empty text or a zero.
    bausteine::kennzahl_kachel(breite, "Nächste Frist", std::nullopt, "keine Frist");
}

void zeige_diagramme() {
    stil::Farben f = stil::farben();
    // Beside two ordinary values stand the awkward ones: a name too long for its track, a negative
    // number, one that is not a number, and zero.
    std::vector<diagramm::Balken> balken{
        {"Claude", 5200, stil::agent_farbe("claude")},
        {"Codex", 2600, stil::agent_farbe("codex")},
        {"Ein sehr langer Projektname, der an der Spur abgeschnitten wird", 900, f.signal},
        {"Negativ", -300, f.fehler},
        {"Keine Zahl", std::numeric_limits<double>::quiet_NaN(), f.warnung},
        {"Null", 0, f.gut},
    };
    bausteine::karte("Balken", [&] { diagramm::balken(balken, diagramm::als_ganzzahl); });

    std::vector<std::string> tage;
    // Pads single digits, so the labels run from "01.02." to "28.02.".
    for (int i = 1; i <= 28; ++i) tage.push_back((i < 10 ? "0" : "") + std::to_string(i) + ".02.");
    std::vector<diagramm::Serie> serien{{"Claude", {}, stil::agent_farbe("claude")},
                                        {"Codex", {}, stil::agent_farbe("codex")},
                                        {"Antigravity", {}, stil::agent_farbe("antigravity")}};
    // The three series differ on purpose: a wave between 200 and 1800, one with a zero on every
    // third day (day index 3 gives 0, index 4 gives 520), and one that ends after 20 of the 28
    // days.
    for (int i = 0; i < 28; ++i) {
        serien[0].werte.push_back(1000 + 800 * std::sin(i * 0.5));
        serien[1].werte.push_back(i % 3 == 0 ? 0 : 400 + 30 * i);
        if (i < 20) serien[2].werte.push_back(i % 5 == 0 ? 900 : 100);
    }
    bausteine::karte("Säulen", [&] { diagramm::saeulen(160, tage, serien, diagramm::als_ganzzahl); });
}

// Covers the whole viewport with one undecorated window and lays the cards out in two columns. The
// three style variables and the one colour pushed here must be popped in the same numbers after
// End.
void zeichne(Zustand& z, const Optionen& o) {
    ImGuiViewport* v = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(v->Pos);
    ImGui::SetNextWindowSize(v->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, stil::farben().hintergrund.u32());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24, 14));
    ImGui::Begin("galerie", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    bausteine::spalten({
        [&] {
            zeige_knoepfe(z);
            zeige_kleines();
            zeige_hinweise();
            zeige_auswahl(z, o.offen);
        },
        [&] {
            zeige_kacheln();
            zeige_diagramme();
            zeige_schriften();
        },
    });
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
}


}

// Exits with 2 for bad arguments, 1 when the window or the picture fails, and 0 once the picture
// is written.
int main(int argc, char** argv) {
    auto optionen = lies_optionen(argc, argv);
    if (!optionen) {
        std::fprintf(stderr, "usage: galerie --ausgabe BILD.png [--schema S] [--akzent A] [--sprache L] "
                             "[--schrift F] [--durchsicht N] [--offen] [--zeiger X,Y]\n");
        return 2;
    }
    const Optionen& o = *optionen;
    Testfenster tf(o.breite, o.hoehe, "Galerie");
    if (!tf.fenster) {
        std::fprintf(stderr, "galerie: no window\n");
        return 1;
    }

    sprache::setze(sprache::aus_code(o.sprache));
    // Limited before narrowing to eight bits: 300 becomes 70, whereas a bare conversion would wrap
    // it to 44.
    stil::DURCHSICHT = uint8_t(std::clamp(o.durchsicht, 0, 70));
    stil::setze_design(o.schema, o.akzent);
    stil::lade_schriften(o.schrift);

    Zustand z;
    // Several frames: sizes asked for in one frame are built before the next, and head
    // elements take their place once measured.
    for (int bild = 0; bild < 6; ++bild) {
        // Set again before each frame, so hover effects are still there in the frame that is
        // saved.
        if (o.zeiger) glfwSetCursorPos(tf.fenster, o.zeiger->x, o.zeiger->y);
        tf.bild([&] { zeichne(z, o); });
        // Only the sixth and last frame is saved, and before the swap, since the back buffer's
        // content is undefined afterwards.
        if (bild == 5 && !tf.speichere_png(o.ausgabe)) {
            std::fprintf(stderr, "galerie: cannot write %s\n", o.ausgabe.c_str());
            return 1;
        }
        glfwSwapBuffers(tf.fenster);
    }
    return 0;
}
