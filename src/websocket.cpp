/*
 * A WebSocket client with blocking calls on top of Boost.Beast's asynchronous operations. verbinde
 * splits the address and makes rounds of resolve, connect, TLS and handshake, following redirects
 * under one common deadline. The resulting Verbindung owns a Zustand with its own io_context, and
 * handlers run only while a call such as sende, lies or schliesse drives that loop. A read may
 * stay outstanding from one lies to the next and may finish during a send. Once kaputt is set,
 * sends return that text, and lies does too when no read or control message is left to collect.
 */
#include "websocket.h"

#include <atomic>
#include <cctype>
#include <deque>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "sprache.h"
#include "version.h"

#ifdef _WIN32
#include <wincrypt.h>
#endif

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace wsb = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Uhr = std::chrono::steady_clock;

namespace websocket {
namespace {

struct Adresse {
    bool tls = false;
    std::string host;    // without brackets
    std::string port;
    std::string host_kopf;  // Host header: as written, port only when it was given
    std::string ziel;    // path and query, at least "/"
};

std::string fuelle(std::string_view vorlage, std::string_view wert) {
    // The template is translated before the value goes in, so the lookup sees a constant text.
    // Only the first {} is replaced.
    std::string t = sprache::uebersetze(vorlage);
    if (auto p = t.find("{}"); p != std::string::npos) t.replace(p, 2, wert);
    return t;
}

// Only the text is folded, so the prefix has to be given in small letters.
bool beginnt_klein(std::string_view text, std::string_view praefix) {
    if (text.size() < praefix.size()) return false;
    for (size_t i = 0; i < praefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != praefix[i]) return false;
    return true;
}

std::variant<Adresse, std::string> zerlege(std::string_view a) {
    auto falsch = [&] { return fuelle("Keine WebSocket-Adresse: {}", a); };
    Adresse r;
    size_t pos;
    if (beginnt_klein(a, "wss://")) {
        r.tls = true;
        pos = 6;
    } else if (beginnt_klein(a, "ws://")) {
        pos = 5;
    } else {
        return falsch();
    }
    // Blanks and control characters would end up in the request line or the Host header and could
    // break the request apart. Bytes above 127 pass.
    for (unsigned char c : a)
        if (c <= 32 || c == 127) return falsch();
    // WebSocket addresses have no fragment, so one is refused rather than cut off.
    if (a.find('#') != std::string_view::npos) return falsch();
    // A query may follow the host directly, so the host part ends at whichever of the two comes
    // first.
    size_t ende = a.find_first_of("/?", pos);
    std::string_view autoritaet = a.substr(pos, ende == std::string_view::npos ? std::string_view::npos : ende - pos);
    // An address with user data before an @ is refused, not stripped.
    if (autoritaet.empty() || autoritaet.find('@') != std::string_view::npos) return falsch();
    r.host_kopf = std::string(autoritaet);
    std::string_view port;
    if (autoritaet.front() == '[') {
        size_t zu = autoritaet.find(']');
        // The second condition catches "[]", an empty address in brackets.
        if (zu == std::string_view::npos || zu == 1) return falsch();
        r.host = std::string(autoritaet.substr(1, zu - 1));
        std::string_view rest = autoritaet.substr(zu + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return falsch();
            port = rest.substr(1);
            if (port.empty()) return falsch();
        }
    } else {
        size_t dp = autoritaet.find(':');
        r.host = std::string(autoritaet.substr(0, dp));
        if (dp != std::string_view::npos) {
            port = autoritaet.substr(dp + 1);
            if (port.empty()) return falsch();
        }
        if (r.host.empty()) return falsch();
    }
    if (!port.empty()) {
        // Five digits at most keep n at 99999 or below, so it cannot overflow before the range
        // check.
        if (port.size() > 5) return falsch();
        unsigned n = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return falsch();
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n == 0 || n > 65535) return falsch();
        // Written anew from the number, so "0443" and "443" compare as the same port when a
        // redirect is judged.
        r.port = std::to_string(n);
    } else {
        r.port = r.tls ? "443" : "80";
    }
    if (ende == std::string_view::npos) r.ziel = "/";
    else if (a[ende] == '?') r.ziel = "/" + std::string(a.substr(ende));
    else r.ziel = std::string(a.substr(ende));
    return r;
}

// A redirect target as a WebSocket address: absolute (ws, wss, http, https) or a path on the same server.
std::optional<std::string> umleitungsziel(const Adresse& alt, std::string_view ort) {
    // The scheme is matched in any case and replaced in small letters. "//host/x" and relative
    // targets such as "x" give no address; the caller then reports the reply as a refusal.
    if (beginnt_klein(ort, "ws://") || beginnt_klein(ort, "wss://")) return std::string(ort);
    if (beginnt_klein(ort, "https://")) return "wss://" + std::string(ort.substr(8));
    if (beginnt_klein(ort, "http://")) return "ws://" + std::string(ort.substr(7));
    if (!ort.empty() && ort.front() == '/' && (ort.size() < 2 || ort[1] != '/'))
        return std::string(alt.tls ? "wss://" : "ws://") + alt.host_kopf + std::string(ort);
    return std::nullopt;
}

#ifdef _WIN32
// OpenSSL has no trust store of its own on Windows: take the system's root certificates.
void lade_systemwurzeln(ssl::context& ctx) {
    HCERTSTORE lager = CertOpenSystemStoreW(0, L"ROOT");
    if (!lager) return;
    X509_STORE* ziel = SSL_CTX_get_cert_store(ctx.native_handle());
    // Each call frees the certificate passed in as the previous one, so the loop must run to its
    // end: leaving early would leak the current one.
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(lager, nullptr); c;
         c = CertEnumCertificatesInStore(lager, c)) {
        // d2i_X509 moves the pointer it is given, hence a copy. A certificate it cannot read is
        // skipped.
        const unsigned char* p = c->pbCertEncoded;
        if (X509* x = d2i_X509(nullptr, &p, static_cast<long>(c->cbCertEncoded))) {
            X509_STORE_add_cert(ziel, x);
            // The store holds its own reference, so ours has to be released.
            X509_free(x);
        }
    }
    CertCloseStore(lager, 0);
}
#endif

}  // namespace

// The state of one connection, with at most one of klar and tls set. The order of the members
// matters: they are destroyed in reverse, so the streams go before the SSL context and the
// io_context they use. Apart from geweckt and the io_context, which wecker shares, nothing here is
// protected against use from several threads.
struct Verbindung::Zustand {
    std::shared_ptr<asio::io_context> ioc = std::make_shared<asio::io_context>();
    std::shared_ptr<std::atomic<bool>> geweckt = std::make_shared<std::atomic<bool>>(false);
    ssl::context ctx{ssl::context::tls_client};
    std::optional<wsb::stream<beast::tcp_stream>> klar;
    std::optional<wsb::stream<beast::ssl_stream<beast::tcp_stream>>> tls;
    beast::flat_buffer puffer;
    // These two outlive a single lies call: a read that did not finish in time stays outstanding,
    // and the next call picks it up.
    bool liest = false;    // a read is outstanding
    bool gelesen = false;  // ... and has completed
    beast::error_code lese_fehler;
    std::deque<Nachricht> steuer;  // pings and pongs seen during reads
    std::string kaputt;            // set once the connection is unusable

    template <class F> void mit_strom(F&& f) {
        if (tls) f(*tls);
        else f(*klar);
    }
    // Requires one of the streams to exist; with neither set, klar would be dereferenced empty.
    tcp::socket& sockel() {
        return tls ? beast::get_lowest_layer(*tls).socket() : beast::get_lowest_layer(*klar).socket();
    }
    void schliesse_sockel() {
        beast::error_code ec;
        sockel().shutdown(tcp::socket::shutdown_both, ec);
        sockel().close(ec);
    }
    // Runs the loop until `fertig` holds or the deadline passes; then `abbruch` and wait for the handlers.
    bool laufe_bis(const std::function<bool()>& fertig, Uhr::time_point frist, const std::function<void()>& abbruch) {
        while (!fertig()) {
            // An io_context that ran out of work stays stopped, and run_one_until would return at
            // once without the restart. A result of 0 means the deadline passed or no work is
            // left.
            ioc->restart();
            if (ioc->run_one_until(frist) == 0) break;
        }
        if (fertig()) return true;
        // The handlers refer to local variables of the caller. Returning before the aborted
        // operation has reported would let a later run of the loop write into a dead stack frame.
        abbruch();
        while (!fertig()) {
            ioc->restart();
            if (ioc->run_one() == 0) break;
        }
        return false;
    }
    ~Zustand() {
        // Without a stream no socket exists to close, as when setting up TLS failed early.
        if (!klar && !tls) return;
        schliesse_sockel();
        ioc->restart();
        ioc->poll();  // let aborted handlers run while the members they name still exist
    }
};

namespace {

using Zustand = Verbindung::Zustand;

std::string ssl_grund(Zustand& z, const beast::error_code& ec) {
    if (z.tls) {
        // A rejected certificate has a more precise reason than the handshake's error, so it is
        // asked for first.
        long v = SSL_get_verify_result(z.tls->next_layer().native_handle());
        if (v != X509_V_OK) return fuelle("Zertifikat nicht vertrauenswürdig: {}", X509_verify_cert_error_string(v));
    }
    return fuelle("TLS fehlgeschlagen: {}", ec.message());
}

// The outcome of one round: either a connected state, an error or the address of a redirect.
struct Runde {
    std::shared_ptr<Zustand> z;
    std::optional<Fehler> fehler;
    std::optional<std::string> umleitung;
};

Runde eine_runde(const Adresse& adr, const std::vector<std::pair<std::string, std::string>>& kopf,
                 Uhr::time_point frist, std::chrono::milliseconds zeitlimit) {
    Runde r;
    // A return with an error or a redirect drops the last reference, and the destructor then
    // closes the socket.
    auto z = std::make_shared<Zustand>();
    auto zeit_um = [&] {
        Fehler f;
        // Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, and 200 ms gives 1
        // instead of 0.
        f.text = fuelle("Zeitüberschreitung nach {} s", std::to_string((zeitlimit.count() + 999) / 1000));
        return f;
    };
    auto verbindungsfehler = [](std::string text) {
        Fehler f;
        f.text = std::move(text);
        return f;
    };
    if (adr.tls) {
        z->ctx.set_verify_mode(ssl::verify_peer);
        beast::error_code ec;
        z->ctx.set_default_verify_paths(ec);
#ifdef _WIN32
        lade_systemwurzeln(z->ctx);
#endif
        z->tls.emplace(*z->ioc, z->ctx);
    } else {
        z->klar.emplace(*z->ioc);
    }

    // Declared after z, so it is destroyed before the io_context it works on.
    tcp::resolver aufloeser(*z->ioc);
    bool fertig = false;
    beast::error_code ec;
    tcp::resolver::results_type ziele;
    aufloeser.async_resolve(adr.host, adr.port, [&](const beast::error_code& e, tcp::resolver::results_type res) {
        ec = e;
        ziele = std::move(res);
        fertig = true;
    });
    if (!z->laufe_bis([&] { return fertig; }, frist, [&] { aufloeser.cancel(); })) {
        r.fehler = zeit_um();
        return r;
    }
    if (ec) {
        r.fehler = verbindungsfehler(fuelle("Server nicht gefunden: {}", adr.host));
        return r;
    }

    // Reset before each step; a true left from the previous one would make laufe_bis return before
    // the new operation has finished.
    fertig = false;
    z->mit_strom([&](auto& s) {
        beast::get_lowest_layer(s).async_connect(ziele, [&](const beast::error_code& e, const tcp::endpoint&) {
            ec = e;
            fertig = true;
        });
    });
    auto brich_ab = [&] { z->schliesse_sockel(); };
    if (!z->laufe_bis([&] { return fertig; }, frist, brich_ab)) {
        r.fehler = zeit_um();
        return r;
    }
    if (ec) {
        r.fehler = verbindungsfehler(fuelle("Keine Verbindung: {}", ec.message()));
        return r;
    }
    beast::error_code egal;
    // Sends small frames at once instead of collecting them. A failure costs only speed and is
    // ignored.
    z->sockel().set_option(tcp::no_delay(true), egal);

    if (z->tls) {
        SSL* s = z->tls->next_layer().native_handle();
        beast::error_code adr_ec;
        asio::ip::make_address(adr.host, adr_ec);
        if (adr_ec) SSL_set_tlsext_host_name(s, adr.host.c_str());  // SNI only for names
        // Peer verification alone accepts a valid certificate for another host; this callback also
        // compares the name or IP address, and must be set before the handshake.
        z->tls->next_layer().set_verify_callback(ssl::host_name_verification(adr.host));
        fertig = false;
        z->tls->next_layer().async_handshake(ssl::stream_base::client, [&](const beast::error_code& e) {
            ec = e;
            fertig = true;
        });
        if (!z->laufe_bis([&] { return fertig; }, frist, brich_ab)) {
            r.fehler = zeit_um();
            return r;
        }
        if (ec) {
            r.fehler = verbindungsfehler(ssl_grund(*z, ec));
            return r;
        }
    }

    // Filled by the handshake even when the server declines, which makes status, Location and body
    // available below.
    wsb::response_type antwort;
    fertig = false;
    z->mit_strom([&](auto& s) {
        // Only our own frame reads and writes are limited; the connection itself never idles out.
        s.set_option(wsb::stream_base::timeout{std::chrono::seconds(30), wsb::stream_base::none(), false});
        // The headers are captured by value because the stream keeps the decorator. set replaces a
        // field of the same name, so a User-Agent from the caller wins over ours.
        s.set_option(wsb::stream_base::decorator([kopf](wsb::request_type& req) {
            req.set(beast::http::field::user_agent, std::string(PROGRAMM_AGENT));
            for (const auto& [k, w] : kopf) req.set(k, w);
        }));
        // Called while a read is running; Beast answers pings by itself, and the queue only lets
        // lies report them. A plain pointer suffices because the stream belongs to this state,
        // whereas a shared one would keep the state alive through itself.
        s.control_callback([zz = z.get()](wsb::frame_type art, beast::string_view daten) {
            if (art == wsb::frame_type::ping) zz->steuer.push_back({Nachricht::Art::Ping, std::string(daten)});
            else if (art == wsb::frame_type::pong) zz->steuer.push_back({Nachricht::Art::Pong, std::string(daten)});
        });
        s.async_handshake(antwort, adr.host_kopf, adr.ziel, [&](const beast::error_code& e) {
            ec = e;
            fertig = true;
        });
    });
    if (!z->laufe_bis([&] { return fertig; }, frist, brich_ab)) {
        r.fehler = zeit_um();
        return r;
    }
    if (ec == wsb::error::upgrade_declined) {
        int status = static_cast<int>(antwort.result_int());
        // 304 is no redirect. A redirect without a usable target falls through and is reported as
        // a refusal with its status and body.
        if (status >= 300 && status < 400 && status != 304) {
            auto ort = antwort[beast::http::field::location];
            if (auto neu = umleitungsziel(adr, std::string_view(ort.data(), ort.size()))) {
                r.umleitung = *neu;
                return r;
            }
        }
        Fehler f;
        f.art = Fehler::Art::Abgelehnt;
        f.status = status;
        f.body = antwort.body();
        f.text = fuelle("Der Server lehnt die Verbindung ab (HTTP {})", std::to_string(status));
        r.fehler = std::move(f);
        return r;
    }
    if (ec) {
        bool ssl_fehler = ec.category() == asio::error::get_ssl_category();
        r.fehler = verbindungsfehler(ssl_fehler ? ssl_grund(*z, ec) : fuelle("Handshake fehlgeschlagen: {}", ec.message()));
        return r;
    }
    r.z = std::move(z);
    return r;
}

// art is 0 for text, 1 for binary and 2 for a ping. Driving the loop here can also complete an
// outstanding read; that merely sets its flags, and the message waits for the next lies. A failure
// marks the connection as unusable, so later sends return the same text at once.
std::optional<std::string> sende(Verbindung& v, std::string_view daten, int art) {
    if (!v.z) return sprache::uebersetze("Keine Verbindung");
    Zustand& z = *v.z;
    if (!z.kaputt.empty()) return z.kaputt;
    bool fertig = false;
    beast::error_code ec;
    z.mit_strom([&](auto& s) {
        auto fertig_mit = [&](const beast::error_code& e, size_t = 0) {
            ec = e;
            fertig = true;
        };
        if (art == 2) {
            // A control frame carries at most 125 bytes, so a longer payload is cut.
            s.async_ping(wsb::ping_data(std::string(daten.substr(0, 125))), [&](const beast::error_code& e) { fertig_mit(e); });
        } else {
            // The stream remembers the mode, so it is set before each message.
            s.binary(art == 1);
            // The buffer only refers to the caller's bytes, which stay valid because this call
            // waits for the handler, even after a time-out.
            s.async_write(asio::buffer(daten.data(), daten.size()), fertig_mit);
        }
    });
    // A peer that stops reading would block the write for ever.
    if (!z.laufe_bis([&] { return fertig; }, Uhr::now() + std::chrono::seconds(30), [&] { z.schliesse_sockel(); })) {
        z.kaputt = fuelle("Verbindung unterbrochen: {}", sprache::uebersetze("Zeitüberschreitung beim Senden"));
        return z.kaputt;
    }
    if (ec) {
        z.kaputt = fuelle("Verbindung unterbrochen: {}", ec.message());
        return z.kaputt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> pruefe_adresse(std::string_view adresse) {
    auto r = zerlege(adresse);
    if (auto* f = std::get_if<std::string>(&r)) return *f;
    return std::nullopt;
}

std::variant<Verbindung, Fehler> verbinde(const Anfrage& anfrage) {
    // Fixed once for the whole chain: redirects use up the same time and do not start it anew.
    auto frist = Uhr::now() + anfrage.zeitlimit;
    std::string adresse = anfrage.adresse;
    auto kopf = anfrage.kopfzeilen;
    std::optional<Adresse> vorige;
    for (int umgeleitet = 0;; ++umgeleitet) {
        auto zerlegt = zerlege(adresse);
        if (auto* f = std::get_if<std::string>(&zerlegt)) {
            Fehler e;
            // A malformed address counts as the caller's mistake in the first round only; later it
            // came from a server.
            e.art = vorige ? Fehler::Art::Verbindung : Fehler::Art::Adresse;
            e.text = *f;
            return e;
        }
        auto adr = std::get<Adresse>(zerlegt);
        // Credentials stay with the server they were meant for.
        if (vorige && (vorige->tls != adr.tls || vorige->host != adr.host || vorige->port != adr.port)) {
            // kopf is this call's copy, and what is erased stays erased: a later redirect back to
            // the first server gets no credentials either. The comparison is with the previous
            // hop, and a change from wss to ws counts as another server.
            std::erase_if(kopf, [](const auto& k) {
                std::string n = k.first;
                for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return n == "authorization" || n == "cookie";
            });
        }
        Runde r;
        // Some setup calls report failures by exception; they become a Fehler like the others.
        try {
            r = eine_runde(adr, kopf, frist, anfrage.zeitlimit);
        } catch (const std::exception& e) {
            Fehler f;
            f.text = fuelle("Verbindung fehlgeschlagen: {}", e.what());
            return f;
        }
        if (r.fehler) return std::move(*r.fehler);
        if (r.umleitung) {
            // With a limit of 3, three redirects are followed and the fourth ends here; with 0 the
            // first one does.
            if (umgeleitet >= anfrage.umleitungen) {
                Fehler f;
                f.text = sprache::uebersetze("Zu viele Umleitungen");
                return f;
            }
            adresse = *r.umleitung;
            vorige = adr;
            continue;
        }
        return Verbindung{std::move(r.z)};
    }
}

std::optional<std::string> sende_text(Verbindung& v, std::string_view text) { return sende(v, text, 0); }
std::optional<std::string> sende_binaer(Verbindung& v, std::string_view bytes) { return sende(v, bytes, 1); }
std::optional<std::string> sende_ping(Verbindung& v, std::string_view daten) { return sende(v, daten, 2); }

// Waits up to two seconds for the closing handshake and then closes the socket by force. Either
// way the connection counts as closed afterwards, so a second call does nothing.
void schliesse(Verbindung& v) {
    if (!v.z || !v.z->kaputt.empty()) return;
    Zustand& z = *v.z;
    bool fertig = false;
    z.mit_strom([&](auto& s) { s.async_close(wsb::close_code::normal, [&](const beast::error_code&) { fertig = true; }); });
    z.laufe_bis([&] { return fertig; }, Uhr::now() + std::chrono::seconds(2), [&] { z.schliesse_sockel(); });
    z.kaputt = sprache::uebersetze("Verbindung geschlossen");
}

// Waits for one message and returns a default Nachricht when the time runs out or the wecker
// fires. Pings and pongs already queued come first, even on a connection that has since become
// unusable.
Nachricht lies(Verbindung& v, std::chrono::milliseconds warte) {
    if (!v.z) return {Nachricht::Art::Fehler, sprache::uebersetze("Keine Verbindung")};
    Zustand& z = *v.z;
    auto steuer = [&] {
        Nachricht n = std::move(z.steuer.front());
        z.steuer.pop_front();
        return n;
    };
    if (!z.steuer.empty()) return steuer();
    // A read still outstanding is collected before the error is reported, so a message that
    // arrived before a failed send is not lost.
    if (!z.kaputt.empty() && !z.liest) return {Nachricht::Art::Fehler, z.kaputt};
    // At most one read runs at a time, as Beast demands. Running out of time does not cancel it,
    // so a half-received message stays in puffer and continues in the next call.
    if (!z.liest) {
        z.liest = true;
        z.gelesen = false;
        z.mit_strom([&](auto& s) {
            s.async_read(z.puffer, [zz = &z](const beast::error_code& e, size_t) {
                zz->lese_fehler = e;
                zz->gelesen = true;
            });
        });
    }
    auto frist = Uhr::now() + warte;
    // exchange comes last, so a wake-up is used up only if there is nothing to deliver. One that
    // came before this call ends the wait at once.
    while (!z.gelesen && z.steuer.empty() && !z.geweckt->exchange(false)) {
        z.ioc->restart();
        if (Uhr::now() >= frist || z.ioc->run_one_until(frist) == 0) break;
    }
    if (!z.steuer.empty()) return steuer();
    if (!z.gelesen) return {};
    z.liest = false;
    z.gelesen = false;
    // A proper close by the peer is reported once as Schliessen; later calls return the text in
    // kaputt as an error.
    if (z.lese_fehler == wsb::error::closed) {
        z.kaputt = sprache::uebersetze("Verbindung geschlossen");
        return {Nachricht::Art::Schliessen, {}};
    }
    if (z.lese_fehler) {
        z.kaputt = fuelle("Verbindung unterbrochen: {}", z.lese_fehler.message());
        return {Nachricht::Art::Fehler, z.kaputt};
    }
    bool text = false;
    z.mit_strom([&](auto& s) { text = s.got_text(); });
    Nachricht n{text ? Nachricht::Art::Text : Nachricht::Art::Binaer, beast::buffers_to_string(z.puffer.data())};
    // The next read appends to the buffer, so the message has to be removed once it is copied.
    z.puffer.consume(z.puffer.size());
    return n;
}

// The returned function holds the flag and a weak reference, not the connection, so it may be
// called from another thread and after the connection is gone. Without a connection it does
// nothing.
std::function<void()> wecker(const Verbindung& v) {
    if (!v.z) return [] {};
    std::weak_ptr<asio::io_context> ioc = v.z->ioc;
    auto flagge = v.z->geweckt;
    return [ioc, flagge] {
        // The flag is set before the empty handler is posted: the handler merely makes
        // run_one_until return, and the loop in lies must then find the flag set.
        flagge->store(true);
        if (auto i = ioc.lock()) asio::post(*i, [] {});
    };
}

}  // namespace websocket
