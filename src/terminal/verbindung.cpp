/*
 * Runs one terminal's connection and carries input from the UI to it. verbindung_faden opens the
 * tunnel, marks the status connected and hands the socket to fuehre_sitzung, which alternates
 * between draining the channel, a keepalive and a short read until a send fails or the socket
 * closes or errs. Received output goes into the shared Modell under its lock, and replies the
 * emulator collects go back as input messages. Sender and Empfaenger share one Kanal, whose wecker
 * is set only when the session loop starts, so input sent earlier waits in the list.
 */
#include "terminal/verbindung.h"

#include <nlohmann/json.hpp>

#include "sprache.h"
#include "tresor.h"

void Verbindungsstatus::schliesse(const std::shared_ptr<Verbindungsstatus>& s, std::string text) {
    std::lock_guard l(s->sperre);
    s->zustand = Verbindungszustand::Getrennt;
    // A reason that fuehre_sitzung stored from an "ende" message survives here, because
    // verbindung_faden calls this afterwards with only a general text.
    if (s->meldung.empty()) s->meldung = std::move(text);
}

namespace terminal {

bool Sender::sende(Terminaleingabe e) const {
    std::function<void()> weck;
    {
        std::lock_guard l(k->sperre);
        if (k->empfaenger_weg) return false;
        k->liste.push_back(std::move(e));
        // Copied under the lock but called after it is released, so the callback never runs while
        // the channel is locked.
        weck = k->wecker;
    }
    // Empty until the session loop has set it; calling an empty std::function would throw.
    if (weck) weck();
    return true;
}

Empfaenger::~Empfaenger() {
    // A moved-from Empfaenger has no channel left, so only the object that finally owns it closes
    // the channel.
    if (!k) return;
    std::lock_guard l(k->sperre);
    // From here on sende returns false instead of filling a list that nobody empties.
    k->empfaenger_weg = true;
    k->liste.clear();
    k->wecker = nullptr;
}

// Takes the oldest entry and never waits for one: an empty list gives nullopt, which lets the
// session loop go on to its keepalive and read.
std::optional<Terminaleingabe> Empfaenger::nimm() {
    std::lock_guard l(k->sperre);
    if (k->liste.empty()) return std::nullopt;
    Terminaleingabe e = std::move(k->liste.front());
    k->liste.pop_front();
    return e;
}

std::pair<Sender, Empfaenger> neuer_kanal() {
    auto k = std::make_shared<Kanal>();
    return {Sender{k}, Empfaenger{k}};
}

void sende_text(const Sender& sender, std::string_view text) {
    constexpr size_t HOECHSTENS = 4000;
    size_t anfang = 0, zeichen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A new character starts at every byte that is no UTF-8 continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The cut comes only when a further character begins. With 4001 ASCII characters, i is
        // 4000 here: bytes 0 to 3999 go out and the last one follows after the loop. Exactly 4000
        // stay one piece.
        if (zeichen == HOECHSTENS) {
            sender.sende({Terminaleingabe::Text{std::string(text.substr(anfang, i - anfang))}});
            anfang = i;
            zeichen = 0;
        }
        ++zeichen;
    }
    if (anfang < text.size()) sender.sende({Terminaleingabe::Text{std::string(text.substr(anfang))}});
}

namespace {
// With the default error handler dump throws on invalid UTF-8; this one writes U+FFFD for it
// instead. The indent of -1 keeps everything on one line.
std::string kompakt(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }
}

// nlohmann reads a list of pairs that each start with a string as an object, so "ls" becomes
// {"d":"ls","t":"e"}.
std::string eingabe_json(std::string_view text) { return kompakt({{"d", std::string(text)}, {"t", "e"}}); }

std::string groesse_json(uint16_t spalten, uint16_t zeilen) { return kompakt({{"c", spalten}, {"t", "g"}, {"z", zeilen}}); }

std::optional<std::string> lies_ende(std::string_view text) {
    // With exceptions off, broken JSON gives a discarded value, which is no object and so ends in
    // nullopt like any other unknown message.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto t = j.find("t");
    if (t == j.end() || !t->is_string() || t->get_ref<const std::string&>() != "ende") return std::nullopt;
    auto g = j.find("grund");
    if (g != j.end() && g->is_string()) return g->get<std::string>();
    // An "ende" without a usable reason still counts as an end. This text contains none of
    // ENDE_GRUENDE, so it leaves the unlock in place.
    return std::string("Beendet");
}

// Matches by substring, so a reason may carry more words around the key term; upper and lower case
// must agree.
bool nimmt_entsperrung(std::string_view grund) {
    for (std::string_view g : ENDE_GRUENDE)
        if (grund.find(g) != std::string_view::npos) return true;
    return false;
}

// Text with neither scheme comes back without trailing slashes but otherwise unchanged. An empty
// one stays empty, which verbinde uses to get just path and query from terminal_adresse.
std::string ws_basis(std::string_view basis) {
    while (!basis.empty() && basis.back() == '/') basis.remove_suffix(1);
    if (basis.starts_with("https://")) return "wss://" + std::string(basis.substr(8));
    if (basis.starts_with("http://")) return "ws://" + std::string(basis.substr(7));
    return std::string(basis);
}

std::string terminal_adresse(std::string_view basis, uint16_t spalten, uint16_t zeilen) {
    return ws_basis(basis) + "/api/terminal/ws?c=" + std::to_string(spalten) + "&z=" + std::to_string(zeilen);
}

namespace {
// Tab is allowed and bytes from 128 up pass. A line break must not, as it would end the header
// line early.
bool hat_steuerzeichen(std::string_view t) {
    for (unsigned char c : t)
        if ((c < 32 && c != 9) || c == 127) return true;
    return false;
}
}

std::variant<websocket::Verbindung, websocket::Fehler> oeffne_tunnel(
    const ApiKlient& api, std::string_view pfad_und_anfrage, std::vector<std::pair<std::string, std::string>> kopf,
    std::chrono::milliseconds zeitlimit) {
    std::string_view basis = api.basis;
    while (!basis.empty() && basis.back() == '/') basis.remove_suffix(1);
    auto ungueltig = [](std::string text) {
        websocket::Fehler f;
        f.art = websocket::Fehler::Art::Adresse;
        f.text = std::move(text);
        return f;
    };
    websocket::Anfrage a;
    a.adresse = ws_basis(basis) + std::string(pfad_und_anfrage);
    a.zeitlimit = zeitlimit;
    if (auto f = websocket::pruefe_adresse(a.adresse)) return ungueltig(*f);
    if (auto token = api.lies_token()) {
        std::string wert = "Bearer " + *token;
        if (hat_steuerzeichen(wert)) return ungueltig("Token ungültig");
        a.kopfzeilen.emplace_back("Authorization", std::move(wert));
    }
    if (hat_steuerzeichen(basis)) return ungueltig("Adresse ungültig");
    // An Origin has no trailing slash, which is why basis was stripped above and is used here with
    // its http scheme, not the ws one.
    a.kopfzeilen.emplace_back("Origin", std::string(basis));
    for (auto& k : kopf) a.kopfzeilen.push_back(std::move(k));
    return websocket::verbinde(a);
}

std::variant<websocket::Verbindung, std::string> verbinde(const ApiKlient& api, uint16_t spalten, uint16_t zeilen,
                                                           std::chrono::milliseconds zeitlimit) {
    auto r = oeffne_tunnel(api, terminal_adresse("", spalten, zeilen), {}, zeitlimit);
    if (auto* v = std::get_if<websocket::Verbindung>(&r)) return std::move(*v);
    const auto& f = std::get<websocket::Fehler>(r);
    if (f.art == websocket::Fehler::Art::Adresse) return f.text;
    if (f.art == websocket::Fehler::Art::Abgelehnt && f.status == 401) return sprache::uebersetze("Nicht angemeldet.");
    if (f.art == websocket::Fehler::Art::Abgelehnt && f.status == 403)
        return sprache::uebersetze("Der Server lehnt das Terminal ab (nicht entsperrt oder ausgeschaltet).");
    return sprache::uebersetze("Verbindung zum Terminal fehlgeschlagen: " + f.text);
}

void fuehre_sitzung(websocket::Verbindung& ws, Empfaenger& empfaenger, Modell& modell,
                    const std::shared_ptr<Verbindungsstatus>& status, TresorStatus& tresor, const GuiKontext& ctx,
                    const Uhr& uhr, std::chrono::milliseconds lesezeit) {
    {
        std::lock_guard l(empfaenger.k->sperre);
        // Set under the channel's lock because sende copies it from another thread. Entries queued
        // before this moment need no wake-up, as the loop empties the list first.
        empfaenger.k->wecker = websocket::wecker(ws);
    }
    auto letzter_keepalive = uhr();
    for (;;) {
        if (auto e = empfaenger.nimm()) {
            std::string nachricht = std::visit(
                [](const auto& w) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(w)>, Terminaleingabe::Text>) return eingabe_json(w.text);
                    else return groesse_json(w.spalten, w.zeilen);
                },
                e->wert);
            if (websocket::sende_text(ws, nachricht)) return;
            continue;  // queued input always goes out before the next read
        }
        // Reached only with an empty queue, and measured from the last keepalive, not from the
        // last input sent.
        if (uhr() - letzter_keepalive > std::chrono::seconds(25)) {
            letzter_keepalive = uhr();
            if (websocket::sende_text(ws, KEEPALIVE_JSON)) return;
        }
        // The wait is short so that the loop soon returns to the queue and the keepalive check.
        websocket::Nachricht n = websocket::lies(ws, lesezeit);
        using Art = websocket::Nachricht::Art;
        switch (n.art) {
        case Art::Nichts:
        case Art::Ping:
        case Art::Pong: break;
        case Art::Binaer: {
            std::string antwort;
            {
                std::lock_guard l(modell.sperre);
                modell.emu.fuettere(n.daten);
                // Emptied in the same locked step, otherwise the next output would send the same
                // replies again. The sending itself happens after the unlock, so the view need not
                // wait for the socket.
                antwort = std::exchange(modell.emu.antworten, {});
            }
            ctx.neu_zeichnen();
            // Replies to the shell's queries (cursor position, device attributes) are typed back.
            if (!antwort.empty() && websocket::sende_text(ws, eingabe_json(antwort))) return;
            break;
        }
        case Art::Text:
            if (auto grund = lies_ende(n.daten)) {
                if (nimmt_entsperrung(*grund)) tresor.entsperrt.store(false);
                {
                    std::lock_guard l(status->sperre);
                    // The loop keeps reading after this until the socket closes or fails;
                    // schliesse then leaves this text in place unless it is empty.
                    status->meldung = *grund;
                }
                ctx.neu_zeichnen();
            }
            break;
        case Art::Schliessen:
        case Art::Fehler: return;
        }
    }
}

// The receiver is taken by value, so it is destroyed when the thread's body ends, even after a
// failed connection, and later sends report false.
void verbindung_faden(Empfaenger empfaenger, std::shared_ptr<Verbindungsstatus> status, ApiKlient api, GuiKontext ctx,
                      std::shared_ptr<TresorStatus> tresor, std::shared_ptr<Modell> modell, uint16_t spalten,
                      uint16_t zeilen) {
    auto r = verbinde(api, spalten, zeilen);
    if (auto* fehler = std::get_if<std::string>(&r)) {
        Verbindungsstatus::schliesse(status, *fehler);
    } else {
        auto& ws = std::get<websocket::Verbindung>(r);
        {
            std::lock_guard l(status->sperre);
            status->zustand = Verbindungszustand::Verbunden;
        }
        ctx.neu_zeichnen();
        fuehre_sitzung(ws, empfaenger, *modell, status, *tresor, ctx);
        Verbindungsstatus::schliesse(status, sprache::uebersetze("Verbindung geschlossen"));
    }
    // Comes after schliesse on both paths, so the redraw finds the final state and message.
    ctx.neu_zeichnen();
}

}  // namespace terminal
