/*
 * Carries the state of one send from the form to the server's answer and back. sende_mit_stand
 * marks it as running on the calling thread, the job stores the outcome, and buttons, fields and
 * composer read it while drawing to grey themselves out; verfasserfeld takes up a confirmation and
 * empties its text. Separately, two file-level records let a focused field register how its edit
 * is handed in, so that gib_eingabe_ab can send it before the keyboard goes elsewhere. These
 * records have no lock and belong to the UI thread.
 */
#include "seiten/gemeinsam.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "auftrag.h"
#include "bausteine.h"
#include "schale/kuerzel.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "stil.h"
#include <imgui.h>
#include <imgui_internal.h>

namespace seiten {

// Inserted values are not scanned again, so braces inside a value survive: "{} von {}" with "{}"
// and "3" gives "{} von 3". Values left over at the end of the template are dropped.
std::string fuelle(std::string_view vorlage, std::initializer_list<std::string_view> werte) {
    std::string aus;
    aus.reserve(vorlage.size() + 16 * werte.size());
    auto wert = werte.begin();
    size_t i = 0;
    while (i < vorlage.size()) {
        if (wert != werte.end() && vorlage.compare(i, 2, "{}") == 0) {
            aus += *wert++;
            i += 2;
        } else {
            aus += vorlage[i++];
        }
    }
    return aus;
}

void sende_mit_stand(const SeitenKontext& k, std::string typ, nlohmann::json daten, Sendung sendung, Slot<std::string> id) {
    // Set before the job starts: a quick job could otherwise have its outcome overwritten by
    // Laeuft, and the form would stay greyed out.
    sendung.beginne();
    // The job's copy of `sendung` shares the state object, so storing the outcome stays valid even
    // if the form is gone by then.
    app::starte_auftrag(k, [typ = std::move(typ), daten = std::move(daten), sendung, id](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = app::sende_aktion_faden(g.api, g.datenbestand, typ, daten);
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            sendung.stand->store(SendeStand::Fehlgeschlagen);
            return *f;
        }
        // The id is handed over before Bestaetigt is stored, so whoever sees the confirmation can
        // already rely on the slot.
        if (id) app::lege_ab(id, app::ergebnis_id(std::get<nlohmann::json>(r)));
        sendung.stand->store(SendeStand::Bestaetigt);
        return std::nullopt;
    });
}

bool speicherknopf(const Sendung& sendung, bool gesperrt) {
    // Read once, because the job may change the state at any moment; label and greying then agree
    // within the frame.
    const bool laeuft = sendung.laeuft();
    return hauptknopf_ausser(laeuft ? "Speichert …" : "Speichern", laeuft || gesperrt);
}

void formular_knoepfe(const Sendung& sendung, bool& speichern, bool& abbrechen) {
    speichern = speicherknopf(sendung);
    ImGui::SameLine();
    ImGui::BeginDisabled(sendung.laeuft());
    abbrechen = bausteine::knopf("Abbrechen").geklickt;
    ImGui::EndDisabled();
}

bool* schliessknopf(const Sendung& sendung, bool& offen) { return sendung.laeuft() ? nullptr : &offen; }

void formularfelder(const Sendung& sendung, const std::function<void()>& felder) {
    ImGui::BeginDisabled(sendung.laeuft());
    felder();
    ImGui::EndDisabled();
}

bool hauptknopf_ausser(std::string_view text, bool gesperrt) {
    ImGui::BeginDisabled(gesperrt);
    bool geklickt = bausteine::hauptknopf(text).geklickt;
    ImGui::EndDisabled();
    return geklickt;
}

namespace {

constexpr std::string_view UNGESPEICHERT = "Nicht gespeichert";

}

void markiere_ungespeichert() {
    stil::Farben f = stil::farben();
    const ImGuiStyle& s = ImGui::GetStyle();
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRect(a, b, f.fehler.u32(), s.FrameRounding, 0, 1.0f);
    ImFont* font = stil::schrift(stil::Familie::Proportional, stil::GROESSE_KLEIN);
    std::string text = sprache::uebersetze(UNGESPEICHERT);
    const float breite = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text.c_str()).x;
    ImVec2 p(b.x + s.ItemSpacing.x, a.y + std::floor((ImGui::GetFrameHeight() - font->FontSize) / 2));
    // With the field ending at 780, a spacing of 8, a note 100 wide and the work area ending at
    // 800, the note would reach 888; it then starts at 680 on the line above, flush with the
    // field's right edge.
    if (p.x + breite > ImGui::GetCurrentWindow()->WorkRect.Max.x) p = ImVec2(b.x - breite, a.y - s.ItemSpacing.y - font->FontSize);
    dl->AddText(font, font->FontSize, p, f.fehler.u32(), text.c_str());
}

namespace {

// The field that said last how its edit is handed in, and the one handed in last. The context and
// frame keep a registration from another window's frames or a past one from counting.
struct Halter {
    ImGuiContext* ctx = nullptr;
    ImGuiID feld = 0;
    int bild = -1;
    std::function<void(SeitenKontext&)> abgeben;
};
Halter halter;
Halter abgabe;

}

void halte_eingabe(std::function<void(SeitenKontext&)> abgeben) {
    // Takes the id of the last item, so no other widget may be submitted between the field and
    // this call. A newer registration replaces the older one.
    halter = Halter{ImGui::GetCurrentContext(), ImGui::GetItemID(), ImGui::GetFrameCount(), std::move(abgeben)};
}

void gib_eingabe_ab(SeitenKontext& k) {
    // Emptied first, so a second call, or one made from within the callback, finds nothing and the
    // edit cannot go out twice. A registration that fails the checks below is dropped as well.
    Halter h = std::exchange(halter, Halter{});
    const int bild = ImGui::GetFrameCount();
    // Said in this frame or the last one, and the field holds the keyboard still.
    if (!h.abgeben || h.ctx != ImGui::GetCurrentContext() || (h.bild != bild && h.bild != bild - 1) || ImGui::GetActiveID() != h.feld)
        return;
    h.abgeben(k);
    // Asked again because the callback may itself have moved the keyboard; another field's
    // activity must not be ended here.
    if (ImGui::GetActiveID() == h.feld) ImGui::ClearActiveID();
    // Stamped with the current frame, not with h.bild, which may be the one before;
    // eingabe_abgegeben compares with the frame it is called in.
    abgabe = Halter{h.ctx, h.feld, bild, nullptr};
}

bool eingabe_abgegeben() {
    return abgabe.ctx == ImGui::GetCurrentContext() && abgabe.bild == ImGui::GetFrameCount() && abgabe.feld == ImGui::GetItemID();
}

Verfassen verfasserfeld(const char* id, std::string& text, std::string_view hinweis, int zeilen, const Sendung& sendung,
                        bool aktiv) {
    Verfassen v;
    // Confirmed: now the text goes, also the copy of a field that kept the keyboard.
    v.bestaetigt = sendung.abschliessen();
    if (v.bestaetigt) zeichnen::leere_feld(text, id);
    // Read after abschliessen, so the field takes input again in the very frame in which its text
    // was emptied.
    const bool sendet = sendung.laeuft();
    // A plain Enter never becomes a line break, also not while the field waits.
    if (aktiv && ImGui::GetActiveID() == ImGui::GetID(id) && kuerzel::pruefe_enter()) v.senden = !sendet;
    ImGui::BeginDisabled(!aktiv);
    // Greyed out like a disabled field, but still holding the keyboard, so typing goes on in it
    // once the send is through.
    if (sendet) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * ImGui::GetStyle().DisabledAlpha);
    zeichnen::mehrzeilig(id, text, sprache::uebersetze(hinweis), ImGui::GetContentRegionAvail().x, zeilen,
                         aktiv && !sendet ? 0 : ImGuiInputTextFlags_ReadOnly);
    if (sendet) ImGui::PopStyleVar();
    ImGui::EndDisabled();
    return v;
}

bool sendeknopf(std::string_view text, const Sendung& sendung, bool gesperrt) {
    const bool sendet = sendung.laeuft();
    return hauptknopf_ausser(sendet ? "Sendet …" : text, sendet || gesperrt) && !sendet;
}

}
