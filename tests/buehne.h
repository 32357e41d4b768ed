#pragma once
// A headless stage for page tests: one page per frame in a headless window, with pointer and
// keyboard played on it, found texts, toasts and the store. Header-only: tests/ compiles each
// test file with hilfen.cpp alone.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bildtext.h"
#include "ereignisse.h"
#include "seiten_fixture.h"
#include "sprache.h"
#include "stil.h"

// Draws one page per frame into a headless window and plays pointer and keyboard on it.
struct Buehne : seiten_fixture::Griffe {
    Kopflos bildschirm{ImVec2(1344, 1400)};
    std::function<void(SeitenKontext&)> seite;
    ImVec2 maus{-100, -100};
    bool gedrueckt = false;

    Buehne() {
        sprache::setze(Sprache::De);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = 257;
        io.KeyMap[ImGuiKey_Backspace] = 259;
        stil::setze_design("dunkel", "orange");
        stil::lade_schriften("tafel");
        tokens_laden->store(true);  // no token load from these tests
    }
    // Every size a page draws with is in the atlas from the start: a size missing there would
    // cost a whole rebuild of the atlas in the frame that first shows it.
    ~Buehne() {
        std::string spaet;
        for (auto [familie, groesse] : stil::nachgereichte_groessen())
            spaet += std::string(stil::FAMILIENNAMEN[int(familie)]) + " " + std::to_string(groesse) + "; ";
        EXPECT_EQ(spaet, "");
    }

    // Pointer, keys and typed characters go in before the frame begins, as a backend hands them over.
    void bild(const std::function<void(ImGuiIO&)>& eingabe = nullptr) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = maus;
        io.MouseDown[0] = gedrueckt;
        if (eingabe) eingabe(io);
        bildschirm.bild([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(io.DisplaySize);
            ImGui::Begin("seite", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            auto l = bestand.sperre();
            SeitenKontext k = kontext(bestand.geteilt->daten);
            seite(k);
            ImGui::End();
        });
        ImGui::GetIO().KeysDown[257] = false;
    }

    std::optional<ImVec2> finde(std::string_view gesucht, int n = 0) { return Kopflos::finde(gesucht, n); }

    bool zeigt(std::string_view text) { return Kopflos::zeigt(text); }

    // Hover, press and release where the text was drawn (plus an offset); false when it is not there.
    bool klicke(std::string_view text, int n = 0, ImVec2 versatz = {}) {
        for (int i = 0; i < 4; ++i) bild();
        auto p = finde(text, n);
        if (!p) return false;
        maus = ImVec2(p->x + versatz.x, p->y + versatz.y);
        bild();
        gedrueckt = true;
        bild();
        gedrueckt = false;
        bild();
        return true;
    }
    void klicke_auf(ImVec2 p) {
        maus = p;
        bild();
        gedrueckt = true;
        bild();
        gedrueckt = false;
        bild();
    }
    void tippe(std::string_view text) {
        bild([&](ImGuiIO& io) { io.AddInputCharactersUTF8(std::string(text).c_str()); });
        bild();
    }
    void enter() {
        bild([](ImGuiIO& io) { io.KeysDown[257] = true; });
        bild();
    }

    // Frames until the condition holds or five seconds have passed.
    bool warte_bis(const std::function<bool()>& bedingung) {
        for (int i = 0; i < 250; ++i) {
            bild();
            if (bedingung()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::vector<Toast> meldungen() {
        std::lock_guard l(toasts->sperre);
        return toasts->liste;
    }
    bool meldet(std::string_view teil) {
        for (const auto& t : meldungen())
            if (t.text.find(teil) != std::string::npos) return true;
        return false;
    }
    template <class F>
    auto lies(F&& f) {
        auto l = bestand.sperre();
        return f(bestand.geteilt->daten);
    }

    // The server's event stream on a thread of its own, as the program reads it, while the
    // returned value lives.
    struct Strom {
        ereignisse::Stromgriffe griffe;
        std::thread faden;
        ~Strom() {
            griffe.sitzung->beende();
            if (faden.joinable()) faden.join();
        }
    };
    // Started and connected (it has cleared the unreachable flag), or null.
    std::unique_ptr<Strom> hoere_ereignisse() {
        bestand.schreibe([](Datenbestand& d) { d.server_getrennt = true; });
        std::unique_ptr<Strom> s(new Strom{{api, api, bestand, toasts, abgemeldet, tokens_laden, GuiKontext{}, Wecker{},
                                            std::make_shared<Sitzung>(bestand.sitzung)}, {}});
        s->faden = std::thread([g = s->griffe] { ereignisse::lies_ereignisse(g); });
        bool verbunden = warte_bis([&] { return lies([](Datenbestand& d) { return !d.server_getrennt; }); });
        return verbunden ? std::move(s) : nullptr;
    }
};
