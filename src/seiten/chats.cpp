/*
 * Starts chats, follows their messages and continues them, with the requests running as jobs
 * beside the drawing. The functions at the top are rules that only read their arguments, and the
 * drawing further down applies them. zeige draws the composer for a new chat, settles which chat
 * is shown and then draws list and thread side by side. A send marks its Sendung as begun, posts,
 * reloads the "chats" section and stores the outcome where the composer reads it. Deleting only
 * sets a flag while drawing; the action goes out after both columns are done.
 */
#include "seiten/chats.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "api.h"
#include "auftrag.h"
#include "bausteine.h"
#include "format.h"
#include "kontext.h"
#include "seiten/zeichnen.h"
#include "sprache.h"

namespace seiten::chats {

// ---------------------------------------------------------------- rules

const nlohmann::json* gezeigter_chat(const std::vector<nlohmann::json>& chats, const std::optional<std::string>& ausgewaehlt) {
    // Null comes back for an empty list and in no other case, which is why zeige can dereference
    // the result after its own empty check. The pointer goes into `chats`, so it holds only while
    // that vector is unchanged.
    if (chats.empty()) return nullptr;
    if (ausgewaehlt)
        for (const auto& c : chats)
            if (lies_textfeld(c, "id") == *ausgewaehlt) return &c;
    return &chats.front();
}

StatusBild status_bild(std::string_view status, const stil::Farben& f) {
    // Every status other than the two tested here counts as finished, an empty or unknown one
    // included.
    if (status == "läuft") return {f.warnung, "Claude denkt nach …"};
    if (status == "fehler") return {f.fehler, "Fehler"};
    return {f.gut, "Fertig"};
}

float listenbreite(float verfuegbar) {
    float w = 0.3f * verfuegbar;
    // The test is negated because a NaN fails every comparison: written as `w < 220`, it would let
    // NaN through to std::min, which would return it. A width of 600 gives 180 and so 220, 900
    // gives 270, and 1200 gives 360 and so 320.
    if (!(w >= 220.0f)) return 220.0f;  // NaN too
    return std::min(w, 320.0f);
}

bool ist_eigene(const nlohmann::json& nachricht) { return lies_textfeld(nachricht, "wer") == "ich"; }

bool ist_fehlgeschlagen(const nlohmann::json& nachricht) {
    if (!nachricht.is_object()) return false;
    auto it = nachricht.find("fehler");
    // get<bool> throws on any other type, so the type is tested first; a "fehler" holding a text
    // or null counts as not failed.
    return it != nachricht.end() && it->is_boolean() && it->get<bool>();
}

std::optional<nlohmann::json> neu_body(std::string_view text) {
    auto t = sprache::ohne_leerraum(text);
    if (t.empty()) return std::nullopt;
    return nlohmann::json{{"text", t}};
}

std::optional<nlohmann::json> weiter_body(std::string_view id, std::string_view text) {
    auto t = sprache::ohne_leerraum(text);
    if (t.empty()) return std::nullopt;
    return nlohmann::json{{"id", id}, {"text", t}};
}


// ---------------------------------------------------------------- drawing

namespace {

using stil::Familie;
using zeichnen::abstand;

void sende_chat(SeitenKontext& k, std::string pfad, nlohmann::json body, seiten::Sendung sendung) {
    // Begun before the job starts: the other way round, a quick job could store its result first
    // and then be overwritten. The copy of `sendung` in the job writes to the same `stand` that
    // the composer's own one reads.
    sendung.beginne();
    app::starte_auftrag(k, [pfad = std::move(pfad), body = std::move(body), sendung](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.sende_json(pfad, body);
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            sendung.stand->store(SendeStand::Fehlgeschlagen);
            return *f;
        }
        // The reload comes before the confirmation, because zeige drops the selection once it sees
        // the confirmation and the new chat should be in the list by then. The message counts as
        // taken whatever the reload brings, as its result is not looked at.
        app::lade_abschnitt(g.api, g.datenbestand, "chats");
        sendung.stand->store(SendeStand::Bestaetigt);
        return std::nullopt;
    });
}

// The composer; `senden` when the text is to be sent now. The text stays until the server has
// taken it (seiten::verfasserfeld), so nothing is lost should the server refuse it.
seiten::Verfassen zeige_eingabe(const char* id, std::string& text, std::string_view hinweis, bool aktiv, std::string_view knopf,
                                const seiten::Sendung& sendung) {
    std::string feld = std::string("##") + id;
    seiten::Verfassen v = seiten::verfasserfeld(feld.c_str(), text, hinweis, 2, sendung, aktiv);
    abstand(4);
    // Measured after the field was drawn, so it already covers what was typed in this frame.
    bool leer = sprache::ohne_leerraum(text).empty();
    ImGui::Dummy(ImVec2(0, 0));
    zeichnen::rechtsbuendig(std::string(id) + "_knopf", [&] { v.senden |= seiten::sendeknopf(knopf, sendung, !aktiv || leer); });
    // The field and the button both pass through this gate, so neither can send an empty text,
    // send while the composer is inactive, or start a second request while one is running.
    v.senden = v.senden && aktiv && !sendung.laeuft() && !leer;
    return v;
}

void zeige_zeile(ChatsZustand& z, const nlohmann::json& chat, const std::string& gezeigt) {
    stil::Farben f = stil::farben();
    std::string id = lies_textfeld(chat, "id");
    auto bild = status_bild(lies_textfeld(chat, "status"), f);
    stil::zeige(stil::Stiltext{"●", std::nullopt, 10, bild.farbe});
    ImGui::SameLine();
    ImVec2 pos = ImGui::GetCursorScreenPos();
    zeichnen::einzeilig(lies_textfeld(chat, "titel"), Familie::Proportional, stil::GROESSE_TEXT, id == gezeigt ? f.signal : f.text);
    // The clickable area is built by hand from the title's start towards the right edge, so the
    // space beside a short title counts too.
    ImVec2 ende(pos.x + ImGui::GetContentRegionAvail().x, ImGui::GetItemRectMax().y);
    // The rectangle test is pure geometry and knows nothing of windows on top; IsWindowHovered
    // keeps a click on a popup from picking the row beneath it.
    if (ImGui::IsMouseHoveringRect(pos, ende) && ImGui::IsWindowHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        bausteine::tooltip_roh(format::vor_wann(lies_textfeld(chat, "aktualisiert")));
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            z.ausgewaehlt = id;
            // One draft serves all chats, so it is emptied on a pick: text meant for one chat must
            // not go to the next.
            z.weiter.clear();
        }
    }
}

void zeige_nachrichten(ChatsZustand& z, const nlohmann::json& chat, bool laeuft) {
    stil::Farben f = stil::farben();
    if (auto it = chat.find("nachrichten"); it != chat.end() && it->is_array()) {
        // Messages are only ever added at the end: a message's place names it across reloads.
        seiten::zeilen::zeige(z.nachrichten_hoehen, z.verlaeufe, {it->size(), [](size_t i) { return uint64_t(i); },
                                                                  [](size_t) { return 80.0f; }, [&](size_t i) {
            const auto& n = (*it)[i];
            // The popup has the same name for each message, so the index is needed to keep their
            // ids apart.
            ImGui::PushID(static_cast<int>(i));
            std::string wer = sprache::uebersetze(ist_eigene(n) ? "Du" : "Claude");
            stil::zeige(stil::Stiltext{fuelle("{} · {}", {wer, format::zeitpunkt(lies_textfeld(n, "zeit"))}), std::nullopt, 12, f.text_leise});
            std::string text = lies_textfeld(n, "text");
            // The context popup belongs to the item drawn last, so nothing may be drawn between
            // this text and the popup.
            zeichnen::umbrochen(text, ist_fehlgeschlagen(n) ? f.fehler : f.text);
            // Labels cannot be selected in this toolkit; the message is copied whole instead.
            if (ImGui::BeginPopupContextItem("kopieren")) {
                if (ImGui::Selectable(sprache::uebersetze("Nachricht kopieren").c_str())) ImGui::SetClipboardText(text.c_str());
                ImGui::EndPopup();
            }
            abstand(6);
            bausteine::trennlinie();
            abstand(6);
            ImGui::PopID();
        }});
    }
    // Drawn inside the group that zeige_chat measures, so this line adds to the list's height.
    if (laeuft) stil::zeige(stil::Stiltext{sprache::uebersetze("Claude denkt nach …"), std::nullopt, 12, f.text_leise});
}

void zeige_chat(SeitenKontext& k, ChatsZustand& z, const nlohmann::json& chat, const std::string& id, const std::string& status,
                bool& loeschen) {
    stil::Farben f = stil::farben();
    bausteine::karte_ohne_titel([&] {
        ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
        // The title yields to the group on the right: with 500 available and 200 kept under "kopf"
        // it gets 292, and never less than 40. The 200 is the value used until one is stored.
        float rechts = ImGui::GetStateStorage()->GetFloat(ImGui::GetID("kopf"), 200.0f);
        zeichnen::einzeilig(lies_textfeld(chat, "titel"), Familie::Fett, stil::GROESSE_UEBERSCHRIFT, f.text,
                            std::max(40.0f, ImGui::GetContentRegionAvail().x - rechts - 8));
        zeichnen::rechtsbuendig("kopf", [&] {
            auto bild = status_bild(status, f);
            bausteine::marke(bild.text, bild.farbe);
            ImGui::SameLine();
            loeschen = bausteine::bestaetigen_knopf(z.loeschen, id, "Löschen", "Wirklich löschen");
        });
        abstand(6);
        // The list keeps to its content up to a height that leaves the composer in view, and
        // follows the newest message while the user stays at the end.
        float inhalt = ImGui::GetStateStorage()->GetFloat(ImGui::GetID("nachrichten_hoehe"), 100.0f);
        // With a window 800 high and the cursor at 250, 380 is left: a thread of 300 is shown
        // whole, one of 900 scrolls within 380. In a low window the list still gets 120.
        float hoechstens = std::max(120.0f, ImGui::GetMainViewport()->Size.y - ImGui::GetCursorScreenPos().y - 110.0f - 60.0f);
        // Out of the page's sight the list lays nothing out: what it would measure, and the end
        // it would scroll to, are nothing, so its height and place stay as they were.
        if (ImGui::BeginChild("nachrichten", ImVec2(0, std::min(inhalt, hoechstens)), false)) {
            // Asked before the messages are drawn, while the scroll range is still that of the
            // last frame; a message that has just arrived would otherwise already have moved the
            // end away.
            bool am_ende = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
            ImGui::BeginGroup();
            zeige_nachrichten(z, chat, status == "läuft");
            ImGui::EndGroup();
            inhalt = ImGui::GetItemRectSize().y;
            if (am_ende) ImGui::SetScrollHereY(1.0f);
        }
        ImGui::EndChild();
        // State storage and ids belong to the current window, so this has to come after EndChild
        // to reach the entry read above. The height measured now takes effect in the next frame.
        ImGui::GetStateStorage()->SetFloat(ImGui::GetID("nachrichten_hoehe"), inhalt);
        abstand(8);
        bool laeuft = status == "läuft";
        if (zeige_eingabe("chat_weiter", z.weiter, laeuft ? "Claude antwortet noch …" : "Weiterschreiben …", !laeuft, "Senden",
                          z.weiter_sendung).senden)
            if (auto body = weiter_body(id, z.weiter)) sende_chat(k, "/api/chat/weiter", std::move(*body), z.weiter_sendung);
    });
}

}

void zeige(SeitenKontext& k, ChatsZustand& z) {
    const Datenbestand& d = k.daten;
    if (auto it = d.fehler.find("chats"); it != d.fehler.end()) bausteine::fehlerhinweis(it->second);
    bausteine::karte("Neuer Chat", [&] {
        auto v = zeige_eingabe("chat_neu", z.neu, "Was soll Claude am PC machen? Enter schickt ab.", true, "Neuer Chat", z.neu_sendung);
        // The new chat shows once the selection is back on the first of the list.
        if (v.bestaetigt) z.ausgewaehlt.reset();
        if (v.senden)
            if (auto body = neu_body(z.neu)) sende_chat(k, "/api/chat/neu", std::move(*body), z.neu_sendung);
    });
    abstand(12);
    if (d.chats.empty()) {
        bausteine::karte("Chats", [&] {
            bausteine::leerhinweis(
                "Noch keine Chats. Sag am iPhone „Hello Claude“ oder schreib oben rein. Claude läuft dann unsichtbar an deinem PC und die Antwort erscheint hier.");
        });
        return;
    }
    const nlohmann::json& chat = *gezeigter_chat(d.chats, z.ausgewaehlt);
    std::string id = lies_textfeld(chat, "id");
    // The height table names messages by place alone, so place 3 of one chat would pass for place
    // 3 of another. Raising `verlaeufe` on a change of chat or of the section's state starts a new
    // table.
    if (uint64_t stand = d.stand[abschnitt_nummer("chats")]; stand != z.verlauf_stand || id != z.verlauf_chat) {
        z.verlauf_stand = stand;
        z.verlauf_chat = id;
        ++z.verlaeufe;
    }
    std::string status = lies_textfeld(chat, "status");
    bool loeschen = false;
    float w = listenbreite(ImGui::GetContentRegionAvail().x);
    zeichnen::zweispaltig(w, ImGui::GetStyle().ItemSpacing.x, [&] {
        bausteine::karte("Chats", [&] { stil::zeige(stil::klein(std::to_string(d.chats.size()))); }, [&] {
            abstand(6);
            // Only the rows in sight are laid out; every row is one line high.
            ImGuiListClipper clipper;
            clipper.Begin(static_cast<int>(d.chats.size()));
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    ImGui::PushID(i);
                    // Gets the id of the chat really shown, not the stored pick, so the first chat
                    // is highlighted too when it stands in for a missing pick.
                    zeige_zeile(z, d.chats[size_t(i)], id);
                    bausteine::trennlinie();
                    ImGui::PopID();
                }
        });
    }, [&] { zeige_chat(k, z, chat, id, status, loeschen); });
    // Handled after both columns, so the selection does not change while they are being drawn.
    // Without a pick the page falls back to the first chat.
    if (loeschen) {
        app::sende_aktion(k, "chat.loeschen", {{"id", id}});
        z.ausgewaehlt.reset();
    }
}

}
