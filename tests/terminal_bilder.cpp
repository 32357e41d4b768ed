// The Terminal page against the built-in server with a real shell, in a real window: a coloured
// ls, a full-screen program, a selection, CJK text, the unavailable card and a disconnected
// session. Takes a picture of each and exits; for looking at the page as a user would.
//
//   terminal_bilder AUSGABEORDNER [--schema dunkel|hell|…] [--sprache de|en|pl]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app.h"
#include "bausteine.h"
#include "seiten/terminal.h"
#include "seiten_fixture.h"
#include "sprache.h"
#include "stil.h"
#include "testfenster.h"

namespace {

// Draws one whole frame of the picture: a borderless window over the full viewport with a heading,
// the page in a child window that fills the rest, and the toasts last, outside that window. It is
// called anew for each frame, between the frame's start and end, which tf.bild provides.
void panel(seiten_fixture::Umgebung& u, TerminalSeite& seite) {
    ImGuiViewport* v = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(v->Pos);
    ImGui::SetNextWindowSize(v->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, stil::farben().hintergrund.u32());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 14));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    stil::zeige({sprache::uebersetze("Terminal"), stil::Familie::Anzeige, 22, std::nullopt});
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::BeginChild("seite", ImVec2(0, 0), false);
    {
        // The lock covers both the access to the shared store and the drawing of the page from it;
        // the inner scope releases it before the toasts are drawn.
        auto sperre = u.bestand.sperre();
        SeitenKontext k = u.kontext(u.bestand.geteilt->daten);
        seiten::terminal::zeige(k, seite);
    }
    ImGui::EndChild();
    ImGui::End();
    // Two style variables and one colour were pushed above; the counts must match, or ImGui's
    // style stacks run out of balance.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    app::zeige_toasts(u.toasts, u.ctx);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: terminal_bilder AUSGABEORDNER [--schema S] [--sprache L]\n");
        return 2;
    }
    std::string ordner = argv[1], schema = "dunkel", sprachcode = "de";
    // Options are read in pairs. With "bilder --schema hell --sprache", argc is 5: i = 2 sets the
    // scheme, i = 4 fails the test, and the language stays "de".
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--schema") == 0) schema = argv[i + 1];
        if (std::strcmp(argv[i], "--sprache") == 0) sprachcode = argv[i + 1];
    }
    seiten_fixture::Umgebung u(false, false);
    if (!u.fehler.empty()) {
        std::fprintf(stderr, "terminal_bilder: %s\n", u.fehler.c_str());
        return 1;
    }
    auto r = u.api.sende_json("/api/entsperren", {{"passwort", u.zugang.passwort}, {"code", u.zugang.naechster_code()}});
    if (std::holds_alternative<ApiFehler>(r)) {
        std::fprintf(stderr, "terminal_bilder: %s\n", std::get<ApiFehler>(r).text().c_str());
        return 1;
    }
    // The unlock went straight through the client, so the page's own status is set by hand.
    u.tresor->entsperrt = true;
    Testfenster tf(1344, 821, "Terminal");
    if (!tf.fenster) return 1;
    sprache::setze(sprache::aus_code(sprachcode));
    stil::setze_design(schema, "orange");
    stil::lade_schriften("tafel");

    TerminalSeite seite;
    int fehler = 0;
    // Draws n frames with a pause of 40 ms after each, so n is also the waiting time for the
    // shell: 30 frames give it at least 1.2 s. Only the last frame is saved, and before the swap,
    // since the back buffer is undefined afterwards. An empty name just waits. A failed save lets
    // the run go on and shows up in the exit code.
    auto bilder = [&](const std::string& name, int n, const std::function<void(int)>& je_bild = nullptr) {
        for (int b = 0; b < n; ++b) {
            if (je_bild) je_bild(b);
            tf.bild([&] { panel(u, seite); });
            if (b == n - 1 && !name.empty()) {
                if (!tf.speichere_png(ordner + "/terminal-" + name + "-" + schema + ".png")) fehler = 1;
                std::printf("%s\n", name.c_str());
            }
            glfwSwapBuffers(tf.fenster);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    };
    // Without a session the text is dropped.
    auto tippe = [&](std::string_view t) {
        if (seite.sitzung) terminal::sende_text(seite.sitzung->sender, t);
    };
    bilder("", 40);  // status, session, first prompt
    // A fixed prompt keeps the machine's own user and host name out of the prompt; \r stands for
    // the Enter key.
    tippe("export PS1='morva@vps:\\w$ '; clear\r");
    bilder("", 10);
    tippe("cd /usr/share/doc; ls --color=always -la | head -n 24; ls --color=always /usr/bin | head -n 8 | column -c 200\r");
    bilder("ls", 30);

    // A selection over three rows, as a drag leaves it.
    {
        std::lock_guard l(seite.sitzung->parser->sperre);
        const auto& b = seite.sitzung->parser->emu.aktiv();
        seite.sitzung->auswahl = terminal::Auswahl{{b.inhalt_zeile(3), 10}, {b.inhalt_zeile(6), 40}, false};
    }
    bilder("auswahl", 6);
    seite.sitzung->auswahl.reset();

    // The doubled backslashes leave \n and \e for the shell's printf to turn into control
    // characters.
    tippe("clear; printf '日本語のテキスト 漢字 한국어 — Grüße, Zażółć gęślą jaźń\\n\\e[1;31mfett rot\\e[0m \\e[4;38;5;45munterstrichen\\e[0m \\e[7m invers \\e[0m \\e[2mblass\\e[0m \\e[48;2;40;90;60m RGB-Grund \\e[0m\\n'\r");
    bilder("cjk", 20);

    tippe("top -d 1\r");
    // At least 1.6 s, longer than top's refresh interval of one second.
    bilder("vollbild", 40);
    tippe("q");
    bilder("", 10);

    // The server locks: the terminal ends and shows why.
    u.api.sende_json("/api/sperren", nlohmann::json::object());
    bilder("getrennt", 30);

    // A server on which the terminal is not offered.
    TerminalSeite nicht;
    app::lege_ab(nicht.status.slot, std::optional(nlohmann::json{
                                                 {"verfuegbar", false}, {"grund", "Das Terminal läuft nur auf einem Linux-Server."}}));
    // The lambda draws whatever seite holds, so the prepared page has to take its place; the
    // second swap puts the old one back.
    std::swap(seite, nicht);
    bilder("nicht-verfuegbar", 6);
    std::swap(seite, nicht);
    return fehler;
}
