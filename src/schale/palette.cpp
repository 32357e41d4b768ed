#include "schale/palette.h"

#include <algorithm>
#include <functional>

#include <imgui.h>
#include <imgui_internal.h>

#include "bausteine.h"
#include "datenbestand.h"
#include "modell.h"
#include "seite.h"
#include "sprache.h"
#include "stil.h"
#include "seiten/projekte_regeln.h"
#include "text.h"

namespace palette {

std::vector<Palettenbefehl> baue_seitenbefehle(std::span<const uint64_t> sichtbare) {
    std::vector<Palettenbefehl> aus;
    aus.reserve(sichtbare.size());
    for (uint64_t nr : sichtbare) {
        // Filled first, translated as a whole: the table holds the template and the titles.
        std::string text = sprache::uebersetze("Gehe zu: " + std::string(Seite::titel(nr)));
        aus.push_back({std::move(text), {Palettenaktion::Art::Gehe, Navigation::zu_seite(nr)}});
    }
    return aus;
}

namespace {

std::string projektwort() { return sprache::uebersetze("Projekt") + ": "; }

// The commands after the projects.
std::vector<Palettenbefehl> schlussbefehle() {
    return {{sprache::uebersetze("Neues Projekt anlegen"), {Palettenaktion::Art::NeuesProjekt, {}}},
            {sprache::uebersetze("Terminal, Remote-Desktop & Co. sperren"), {Palettenaktion::Art::Sperren, {}}},
            {sprache::uebersetze("Abmelden"), {Palettenaktion::Art::Abmelden, {}}}};
}

}

std::vector<Palettenbefehl> baue_befehle(std::span<const uint64_t> sichtbare, std::span<const Projekt> projekte) {
    std::vector<Palettenbefehl> aus = baue_seitenbefehle(sichtbare);
    const std::string wort = projektwort();
    for (const Projekt& p : projekte) {
        if (p.archiviert) continue;
        // The name is the user's own text and stays as stored.
        aus.push_back({wort + p.name, {Palettenaktion::Art::Gehe, Navigation::zu_projekt(p.id)}});
    }
    for (Palettenbefehl& b : schlussbefehle()) aus.push_back(std::move(b));
    return aus;
}

namespace {

// A search prepared against one front part ("projekt: ") for the many texts behind it: whether
// the front holds it, and the rests a text must start with where the search begins in the
// front's tail. Each text then costs a single search.
struct Nadel {
    std::string_view text;
    bool im_vorderteil = false;
    std::vector<std::string_view> reste;

    Nadel(std::string_view vorne, std::string_view nadel) : text(nadel) {
        im_vorderteil = vorne.find(nadel) != std::string_view::npos;
        // Across the seam: a tail of `vorne` that is the needle's start, and the rest at the start of the text.
        for (size_t k = 1; k < nadel.size() && k <= vorne.size(); ++k)
            if (vorne.ends_with(nadel.substr(0, k))) reste.push_back(nadel.substr(k));
    }
    bool in(std::string_view hinten) const {
        if (im_vorderteil || hinten.find(text) != std::string_view::npos) return true;
        return std::any_of(reste.begin(), reste.end(), [&](std::string_view r) { return hinten.starts_with(r); });
    }
};

}

bool enthaelt(std::string_view vorne, std::string_view hinten, std::string_view nadel) { return Nadel(vorne, nadel).in(hinten); }

namespace {

// A command with its text lower-cased once.
struct Kleinbefehl {
    Palettenbefehl befehl;
    std::string klein;
};

std::vector<Kleinbefehl> klein(std::vector<Palettenbefehl> befehle) {
    std::vector<Kleinbefehl> aus;
    aus.reserve(befehle.size());
    for (Palettenbefehl& b : befehle) {
        std::string k = text::klein(b.text);
        aus.push_back({std::move(b), std::move(k)});
    }
    return aus;
}

// Everything but the projects, kept while the visible pages and the language stay: the page
// commands, the three commands after the projects, and the projects' word.
struct Rahmen {
    std::vector<Kleinbefehl> vorne, hinten;
    std::string wort, wort_klein;  // "Projekt: " as shown and lower-cased
    std::vector<uint64_t> seiten;
    Sprache sprache{};
    bool gueltig = false;
    uint64_t nummer = 0;  // counts the times it was made
};

const Rahmen& rahmen(std::span<const uint64_t> sichtbare) {
    static Rahmen r;
    if (r.gueltig && r.sprache == sprache::aktuell() &&
        std::equal(r.seiten.begin(), r.seiten.end(), sichtbare.begin(), sichtbare.end()))
        return r;
    r.vorne = klein(baue_seitenbefehle(sichtbare));
    r.hinten = klein(schlussbefehle());
    r.wort = projektwort();
    r.wort_klein = text::klein(r.wort);
    r.seiten.assign(sichtbare.begin(), sichtbare.end());
    r.sprache = sprache::aktuell();
    r.gueltig = true;
    ++r.nummer;
    return r;
}

}

namespace {

// The places of the projects whose command holds the search, as far as they were looked for: a
// search that grows keeps the places the shorter one matched and looks only among them, and
// only as far as the matches shown need, so neither a frame nor a typed character goes through
// ten thousand names.
struct Suchstand {
    uint64_t projekte = 0;       // the projects' section number the places belong to
    std::string wort_klein;      // the projects' word they were found with (it follows the language)
    std::string nadel;           // the search, lower-cased
    std::vector<uint32_t> orte;  // the matching places below `bis`, in stored order
    size_t bis = 0;              // the places below it have been looked at
};

// The matches last given and what they were made for: a frame whose search, projects, language
// and pages are the same takes them as they are.
struct Letzte {
    uint64_t projekte = 0;
    uint64_t rahmen = 0;
    std::string suche;
    std::vector<Palettenbefehl> treffer;
    bool gueltig = false;
};

}

const std::vector<Palettenbefehl>& treffer_fuer(std::span<const uint64_t> sichtbare, const Datenbestand& d,
                                                std::string_view suche) {
    static Suchstand s;
    static Letzte letzte;
    const Rahmen& r = rahmen(sichtbare);
    const uint64_t stand = d.stand[abschnitt_nummer("projekte")];
    if (letzte.gueltig && letzte.projekte == stand && letzte.rahmen == r.nummer && letzte.suche == suche) return letzte.treffer;

    const seiten::projekte::Projektteil& teil = *seiten::projekte::abgeleitet(d).basis->projekte;
    const std::vector<std::string>& namen = teil.namen_klein;
    const std::string nadel = text::klein(suche);
    const size_t n = std::min(d.projekte.size(), namen.size());
    // The names lie side by side, the records far apart: a record is read only for a name that matches.
    const Nadel gesucht(r.wort_klein, nadel);
    auto passt = [&](size_t i) { return gesucht.in(namen[i]) && !d.projekte[i].archiviert; };

    if (s.projekte != stand || s.wort_klein != r.wort_klein || nadel.find(s.nadel) == std::string::npos) {
        s = Suchstand{stand, r.wort_klein, nadel, {}, 0};
    } else if (nadel != s.nadel) {
        // Holding the longer text means holding the shorter one: only its places can still match.
        s.nadel = nadel;
        std::erase_if(s.orte, [&](uint32_t i) { return !passt(i); });
    }

    std::vector<Palettenbefehl> aus;
    auto nimm = [&](const std::vector<Kleinbefehl>& liste) {
        for (size_t i = 0; i < liste.size() && aus.size() < HOECHSTENS; ++i)
            if (liste[i].klein.find(nadel) != std::string::npos) aus.push_back(liste[i].befehl);
    };
    nimm(r.vorne);
    const size_t brauche = HOECHSTENS - aus.size();
    // A search that lies within one name only (none reaching into the projects' word, no line
    // break) goes through all names at once.
    const bool am_stueck = !nadel.empty() && !gesucht.im_vorderteil && gesucht.reste.empty() &&
                           nadel.find('\n') == std::string::npos && teil.namen_anfang.size() == namen.size() + 1;
    if (am_stueck && s.orte.size() < brauche && s.bis < n) {
        const std::string_view alle = teil.namen_am_stueck;
        const std::boyer_moore_horspool_searcher sucher(nadel.begin(), nadel.end());
        while (s.orte.size() < brauche && s.bis < n) {
            const auto fund = std::search(alle.begin() + teil.namen_anfang[s.bis], alle.end(), sucher);
            if (fund == alle.end()) {
                s.bis = n;
                break;
            }
            const auto nach = std::upper_bound(teil.namen_anfang.begin(), teil.namen_anfang.end(), uint32_t(fund - alle.begin()));
            const size_t ort = size_t(nach - teil.namen_anfang.begin()) - 1;
            if (ort >= n) {
                s.bis = n;
                break;
            }
            if (!d.projekte[ort].archiviert) s.orte.push_back(uint32_t(ort));
            s.bis = ort + 1;
        }
    }
    for (; s.orte.size() < brauche && s.bis < n; ++s.bis)
        if (passt(s.bis)) s.orte.push_back(uint32_t(s.bis));
    for (size_t i = 0; i < s.orte.size() && aus.size() < HOECHSTENS; ++i) {
        const Projekt& p = d.projekte[s.orte[i]];
        aus.push_back({r.wort + p.name, {Palettenaktion::Art::Gehe, Navigation::zu_projekt(p.id)}});
    }
    nimm(r.hinten);
    letzte = Letzte{stand, r.nummer, std::string(suche), std::move(aus), true};
    return letzte.treffer;
}

std::vector<Palettenbefehl> filtere(std::span<const Palettenbefehl> befehle, std::string_view suche) {
    const std::string nadel = text::klein(suche);
    std::vector<Palettenbefehl> aus;
    for (size_t i = 0; i < befehle.size() && aus.size() < HOECHSTENS; ++i)
        if (nadel.empty() || text::klein(befehle[i].text).find(nadel) != std::string::npos) aus.push_back(befehle[i]);
    return aus;
}

std::optional<size_t> wende_tasten_an(Befehlspalette& p, size_t treffer, const Palettentasten& t) {
    const size_t letzte = treffer > 0 ? treffer - 1 : 0;
    p.auswahl = std::min(p.auswahl, letzte);
    if (t.runter) p.auswahl = std::min(p.auswahl + 1, letzte);
    if (t.hoch && p.auswahl > 0) p.auswahl -= 1;
    if (t.enter && treffer > 0) return p.auswahl;
    return std::nullopt;
}

Palettenausgang schliesse_ab(bool escape, std::optional<size_t> gewaehlt, std::span<const Palettenbefehl> treffer) {
    if (escape) return {true, std::nullopt};
    if (!gewaehlt) return {};
    // The list may have shrunk in this very frame; then nothing runs, but the palette still closes.
    if (*gewaehlt >= treffer.size()) return {true, std::nullopt};
    return {true, treffer[*gewaehlt].aktion};
}

Palettentasten lies_tasten() {
    // IsKeyPressed without repeat: one press per frame, however often the key went down.
    Palettentasten t;
    t.runter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow), false);
    t.hoch = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow), false);
    t.enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
              ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    t.escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    return t;
}

namespace {

// Characters typed before the search field holds the keyboard (it takes it one or two frames
// after the palette opens, and again after Enter found nothing) would be dropped by the field.
void uebernimm_wartende_zeichen(Befehlspalette& p) {
    ImVector<ImWchar>& zeichen = ImGui::GetIO().InputQueueCharacters;
    std::string neu;
    for (ImWchar c : zeichen) {
        if (c < 32 || c == 127) continue;
        char utf8[8];
        const ImWchar eins[2] = {c, 0};
        ImTextStrToUtf8(utf8, sizeof utf8, eins, eins + 1);
        neu += utf8;
    }
    zeichen.resize(0);
    if (neu.empty()) return;
    p.suche += neu;
    p.auswahl = 0;
}

}

std::optional<size_t> zeige_befehlspalette(Befehlspalette& p, std::span<const Palettenbefehl> treffer) {
    std::optional<size_t> geklickt;
    const ImGuiID feld = ImGui::GetID("##suche");
    if (ImGui::GetActiveID() != feld) uebernimm_wartende_zeichen(p);
    ImGui::SetNextItemWidth(-1);
    // Typing always goes into the field, even after a click on a match.
    ImGui::SetKeyboardFocusHere();
    const std::string hinweis = sprache::uebersetze("Seite, Projekt oder Befehl …");
    char puffer[512];
    const size_t n = std::min(p.suche.size(), sizeof puffer - 1);
    std::copy_n(p.suche.data(), n, puffer);
    puffer[n] = '\0';
    if (ImGui::InputTextWithHint("##suche", hinweis.c_str(), puffer, sizeof puffer)) {
        std::string neu(puffer);
        if (neu != p.suche) {
            p.suche = std::move(neu);
            p.auswahl = 0;
        }
    }
    // Taking the keyboard selects the whole text, and the next key would replace it: put the
    // cursor at the end instead, so typing goes on where it was.
    if (ImGui::IsItemActivated())
        if (ImGuiInputTextState* s = ImGui::GetInputTextState(feld)) {
            s->ClearSelection();
            s->Stb.cursor = s->CurLenW;
        }
    ImGui::Dummy(ImVec2(0, 4));
    for (size_t i = 0; i < treffer.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (bausteine::umschalter(i == p.auswahl, treffer[i].text)) geklickt = i;
        ImGui::PopID();
    }
    if (treffer.empty()) stil::zeige(stil::klein(sprache::uebersetze("Nichts gefunden.")));
    return geklickt;
}

std::optional<size_t> zeige_fenster(Befehlspalette& p, std::span<const Palettenbefehl> treffer) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + 110), ImGuiCond_Always,
                            ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Always);
    const ImGuiWindowFlags flaggen = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    std::optional<size_t> geklickt;
    // The translated title names the window for the toolkit; the fixed id keeps it one window
    // when the language changes.
    const std::string titel = sprache::uebersetze("Suchen") + "###befehlspalette";
    if (ImGui::Begin(titel.c_str(), nullptr, flaggen)) geklickt = zeige_befehlspalette(p, treffer);
    ImGui::End();
    return geklickt;
}

}
