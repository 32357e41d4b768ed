/*
 * Runs a remote-desktop session on its own thread and keeps the page's shared view of it current.
 * RdpSitzung::starte opens a channel and detaches verbindung_faden, which connects through
 * verbinde and then stays in fuehre_sitzung until the session ends. That loop sends queued
 * instructions, decodes incoming frames and lets wende_an apply them to the display, whose replies
 * go back over the same socket. Page and thread share the display and the status, each behind its
 * own mutex; where both are held, the status is locked first.
 */
#include "fernsteuerung/sitzung.h"

#include <algorithm>
#include <thread>

#include "sprache.h"

namespace rdp {

std::string tunnel_adresse(std::string_view basis, std::string_view ziel, uint32_t breite, uint32_t hoehe, uint32_t dpi) {
    return terminal::ws_basis(basis) + "/api/rdp/tunnel?ziel=" + std::string(ziel) + "&breite=" + std::to_string(breite) +
           "&hoehe=" + std::to_string(hoehe) + "&dpi=" + std::to_string(dpi);
}

// Yields the open connection or a message ready for display. The status codes count only when the
// server refused the handshake; other failures fall through to the general message with the cause
// appended.
std::variant<websocket::Verbindung, std::string> verbinde(const ApiKlient& api, std::string_view ziel, uint32_t breite,
                                                           uint32_t hoehe, uint32_t dpi, std::chrono::milliseconds zeitlimit) {
    auto r = terminal::oeffne_tunnel(api, tunnel_adresse("", ziel, breite, hoehe, dpi),
                                     {{"Sec-WebSocket-Protocol", "guacamole"}}, zeitlimit);
    if (auto* v = std::get_if<websocket::Verbindung>(&r)) return std::move(*v);
    const auto& f = std::get<websocket::Fehler>(r);
    using Art = websocket::Fehler::Art;
    if (f.art == Art::Adresse) return f.text;
    if (f.art == Art::Abgelehnt && f.status == 401) return sprache::uebersetze("Nicht angemeldet.");
    if (f.art == Art::Abgelehnt && f.status == 403)
        return sprache::uebersetze("Der Server lehnt den Remote-Desktop ab (nicht entsperrt).");
    if (f.art == Art::Abgelehnt && f.status == 503) return sprache::uebersetze("Zu viele Remote-Desktop-Verbindungen offen.");
    return sprache::uebersetze("Verbindung zum Remote-Desktop fehlgeschlagen: " + f.text);
}

// Base64 and pictures are decoded without the lock; only applying and compositing hold it, so
// the view never waits long for its upload.
std::vector<std::string> wende_an(GeteilteAnzeige& g, const std::vector<guacamole::Anweisung>& liste) {
    std::vector<std::string> antworten;
    auto dazu = [&](std::vector<std::string> r) {
        for (auto& a : r) antworten.push_back(std::move(a));
    };
    for (const auto& a : liste) {
        // Missing arguments become empty texts here and below, so a short instruction never reads
        // past its end.
        if (!a.empty() && a[0] == "blob") {
            auto bytes = anzeige::aus_base64(a.size() > 2 ? std::string_view(a[2]) : "");
            std::lock_guard l(g.sperre);
            dazu(g.a.haenge_an(a.size() > 1 ? std::string_view(a[1]) : "", bytes));
            continue;
        }
        if (!a.empty() && a[0] == "end") {
            std::optional<Strom> s;
            {
                std::lock_guard l(g.sperre);
                // The finished stream is taken out under the lock, so the slow decoding below
                // works on data this thread owns alone.
                s = g.a.beende_strom(guacamole::lies_zahl(a.size() > 1 ? std::string_view(a[1]) : ""));
            }
            if (!s) continue;
            auto bild = anzeige::dekodiere_bild(s->daten);
            if (!bild) continue;
            // Rows per strip: a picture 1920 wide has 7680 bytes a row, giving BAND_BYTES / 7680
            // rows. The inner maximum avoids dividing by zero for a zero width, the outer one
            // keeps the loop advancing when a single row exceeds BAND_BYTES.
            const uint64_t band = std::max<uint64_t>(1, anzeige::BAND_BYTES / std::max<uint64_t>(1, bild->breite * 4));
            for (uint64_t von = 0; von < bild->hoehe; von += band) {
                // Locked anew for each strip, so the view can get in between two strips of a large
                // picture.
                std::lock_guard l(g.sperre);
                g.a.zeichne(*s, *bild, von, band);
            }
            continue;
        }
        std::lock_guard l(g.sperre);
        dazu(g.a.verarbeite(a));
    }
    return antworten;
}

namespace {

// Monotonic milliseconds for the ping; they tell no time of day.
uint64_t millisekunden() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// Each pass first sends one queued text and starts over, so the queue is drained before the thread
// turns to the keepalive and the read. A send that reports an error ends the session.
void fuehre_sitzung(websocket::Verbindung& ws, terminal::Empfaenger& empfaenger, GeteilteAnzeige& anzeige,
                    const GuiKontext& ctx, std::chrono::milliseconds lesezeit) {
    {
        std::lock_guard l(empfaenger.k->sperre);
        empfaenger.k->wecker = websocket::wecker(ws);
    }
    // Lives as long as the loop, because an instruction may be spread over several frames.
    guacamole::Leser leser;
    auto letzter_keepalive = std::chrono::steady_clock::now();
    for (;;) {
        if (auto e = empfaenger.nimm()) {
            auto* t = std::get_if<Terminaleingabe::Text>(&e->wert);
            if (t && websocket::sende_text(ws, t->text)) return;
            continue;
        }
        {
            // The page dropped its session: the channel has no sender left.
            std::lock_guard l(empfaenger.k->sperre);
            // Reached only with an empty queue, so texts queued before the page let go are still
            // sent.
            if (empfaenger.k.use_count() <= 1) return;
        }
        if (std::chrono::steady_clock::now() - letzter_keepalive > std::chrono::seconds(5)) {
            letzter_keepalive = std::chrono::steady_clock::now();
            // An empty opcode marks the ping; with the time 12345 it is encoded as
            // "0.,4.ping,5.12345;".
            if (websocket::sende_text(ws, guacamole::baue_anweisung({"", "ping", std::to_string(millisekunden())}))) return;
        }
        websocket::Nachricht n = websocket::lies(ws, lesezeit);
        using Art = websocket::Nachricht::Art;
        switch (n.art) {
        case Art::Nichts:
        case Art::Ping:
        case Art::Pong:
        case Art::Binaer: break;
        case Art::Text: {
            auto r = leser.fuettere(n.daten);
            if (auto* fehler = std::get_if<std::string>(&r)) {
                std::lock_guard l(anzeige.sperre);
                // Stored in the display, from where verbindung_faden takes it as the closing
                // message.
                anzeige.a.fehler = sprache::uebersetze("Ungültige Antwort vom Remote-Desktop: " + *fehler);
                return;
            }
            uint64_t vorher;
            {
                std::lock_guard l(anzeige.sperre);
                // Remembered before the frame is applied; comparing afterwards gives at most one
                // repaint request per frame, however many instructions it held.
                vorher = anzeige.a.sichtbar;
            }
            auto antworten = wende_an(anzeige, std::get<std::vector<guacamole::Anweisung>>(r));
            for (const auto& a : antworten)
                if (websocket::sende_text(ws, a)) return;
            bool neu, beendet;
            {
                std::lock_guard l(anzeige.sperre);
                neu = anzeige.a.sichtbar != vorher;
                beendet = anzeige.a.beendet;
            }
            // A desktop that only keeps the line alive ("sync", "nop", the ping's echo) asks for no frame.
            if (neu) ctx.neu_zeichnen();
            // Checked last, so the replies and the final picture still go out before the loop
            // ends.
            if (beendet) return;
            break;
        }
        case Art::Schliessen:
        // No error text is set here, so the status falls back to the general closing message
        // unless one is already there.
        case Art::Fehler: return;
        }
    }
}

// Takes its arguments by value: the thread is detached and may outlive the page's session object,
// and the shared pointers keep status and display alive until it is done.
void verbindung_faden(terminal::Empfaenger empfaenger, std::string ziel, ApiKlient api,
                      std::shared_ptr<Verbindungsstatus> status, std::shared_ptr<GeteilteAnzeige> anzeige, GuiKontext ctx,
                      uint32_t breite, uint32_t hoehe) {
    auto r = verbinde(api, ziel, breite, hoehe, 96);
    if (auto* fehler = std::get_if<std::string>(&r)) {
        Verbindungsstatus::schliesse(status, *fehler);
    } else {
        {
            std::lock_guard l(status->sperre);
            status->zustand = Verbindungszustand::Verbunden;
        }
        ctx.neu_zeichnen();
        fuehre_sitzung(std::get<websocket::Verbindung>(r), empfaenger, *anzeige, ctx);
        std::lock_guard l(status->sperre);
        status->zustand = Verbindungszustand::Getrennt;
        // A message that is already set wins over the display's error, and that one over the
        // general text.
        if (status->meldung.empty()) {
            std::lock_guard la(anzeige->sperre);
            status->meldung = anzeige->a.fehler ? *anzeige->a.fehler : sprache::uebersetze("Verbindung beendet");
        }
    }
    // Requested after the status lock is released, for the failed connection as well as for the
    // ended one.
    ctx.neu_zeichnen();
}

}  // namespace rdp

RdpSitzung RdpSitzung::starte(const ApiKlient& api, const GuiKontext& ctx, std::string ziel, std::string bezeichnung,
                              uint32_t breite, uint32_t hoehe) {
    RdpSitzung s;
    s.bezeichnung = std::move(bezeichnung);
    s.ctx = ctx;
    // The clamped size is both stored and requested from the server, so the two agree: 200 x 5000
    // becomes 320 x 2160.
    s.breite = std::clamp<uint32_t>(breite, 320, 3840);
    s.hoehe = std::clamp<uint32_t>(hoehe, 240, 2160);
    auto [sender, empfaenger] = terminal::neuer_kanal();
    s.sender = std::move(sender);
    std::thread(rdp::verbindung_faden, std::move(empfaenger), std::move(ziel), api, s.status, s.anzeige, ctx, s.breite,
                s.hoehe)
        .detach();
    return s;
}

// Only queues the text; the connection thread does the writing.
void RdpSitzung::sende(std::string anweisung) const { sender.sende({Terminaleingabe::Text{std::move(anweisung)}}); }

void RdpSitzung::sende_strom(const std::vector<std::string>& kopf, std::string_view daten) {
    // Counted up before use, so the first stream gets number 1 and each later one a new number.
    ++strom_zaehler;
    for (auto& a : rdp::strom_anweisungen(strom_zaehler, kopf, daten)) sende(std::move(a));
}

void RdpSitzung::sende_taste(uint32_t keysym, bool gedrueckt) const {
    // Pressing keysym 97 gives "3.key,2.97,1.1;", releasing it ends in "1.0;".
    sende(guacamole::baue_anweisung({"key", std::to_string(keysym), gedrueckt ? "1" : "0"}));
}
