/*
 * Carries requests to the HTTP/JSON server over libcurl and turns each outcome into a value or an
 * ApiFehler. A call builds a Lauf, which owns the handle, the header list and the collected body;
 * bereite_vor fills it, curl_easy_perform blocks while the callbacks collect, write or hand on the
 * bytes, and the status is then weighed together with libcurl's result. Replies meant as JSON end
 * in lies_json, downloads in a renamed temporary file, streams in the caller's callbacks. Clones
 * of a client share the token behind its mutex and the Agent's libcurl cache, so they can work
 * from several threads.
 */
#include "api.h"

#include <array>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "plattform/ordner.h"
#include "sprache.h"
#include "version.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Filled first, then translated as a whole: the table holds the templates and matches them.
std::string fuelle(std::string_view vorlage, std::string_view wert) {
    // Only the first "{}" is replaced, and a template without one passes through unchanged:
    // "Server nicht erreichbar: {}" with "curl" goes to the translation as "Server nicht
    // erreichbar: curl".
    std::string t(vorlage);
    if (auto pos = t.find("{}"); pos != std::string::npos) t.replace(pos, 2, wert);
    return sprache::uebersetze(t);
}

// File streams can fail without setting errno; a 0 then becomes EIO, since the message for 0 would
// read like a success.
std::string systemfehler(int nummer) { return std::generic_category().message(nummer ? nummer : EIO); }

// Builds the value like nlohmann's own DOM parser, but marks a key given twice in one object.
struct StrengerLeser {
    // One open object or array. The key read last waits here while its value is parsed, however
    // deeply that value nests.
    struct Rahmen {
        json wert;
        std::string schluessel;
    };
    static constexpr size_t MAX_TIEFE = 512;  // deeper values would overflow the stack in copies
    std::vector<Rahmen> stapel;
    json wurzel;
    std::string fehler;

    // Puts a finished value where it belongs: into the innermost open container, or into the root
    // when none is open.
    bool fuege(json v) {
        if (stapel.empty()) {
            wurzel = std::move(v);
            return true;
        }
        Rahmen& oben = stapel.back();
        if (oben.wert.is_array()) {
            oben.wert.push_back(std::move(v));
        } else {
            // A repeated key overwrites the first value with a discarded one, and a third
            // occurrence does the same again. For {"a":1,"a":2} the object therefore holds neither
            // 1 nor 2 under "a".
            auto it = oben.wert.find(oben.schluessel);
            if (it != oben.wert.end()) *it = json(json::value_t::discarded);
            else oben.wert.emplace(std::move(oben.schluessel), std::move(v));
        }
        return true;
    }
    bool oeffne(json leer) {
        // The 512th level still opens and the 513th is refused. Returning false ends the parse
        // without a call to parse_error, so the text set here is the one lies_json returns.
        if (stapel.size() >= MAX_TIEFE) {
            fehler = "nesting too deep";
            return false;
        }
        stapel.push_back({std::move(leer), {}});
        return true;
    }
    bool schliesse() {
        // The container leaves the stack before it is inserted, so fuege sees its parent on top,
        // or an empty stack for the outermost one. A container is thus added to its parent only
        // once it is complete.
        json v = std::move(stapel.back().wert);
        stapel.pop_back();
        return fuege(std::move(v));
    }

    bool null() { return fuege(nullptr); }
    bool boolean(bool b) { return fuege(b); }
    bool number_integer(json::number_integer_t n) { return fuege(n); }
    bool number_unsigned(json::number_unsigned_t n) { return fuege(n); }
    bool number_float(json::number_float_t n, const std::string&) {
        if (!std::isfinite(n)) {
            fehler = "number out of range";
            return false;
        }
        return fuege(n);
    }
    bool string(json::string_t& s) { return fuege(std::move(s)); }
    // JSON text has no binary values; the parser's interface merely demands the method.
    bool binary(json::binary_t&) { return false; }
    bool start_object(size_t) { return oeffne(json::object()); }
    bool key(json::string_t& s) {
        stapel.back().schluessel = std::move(s);
        return true;
    }
    bool end_object() { return schliesse(); }
    bool start_array(size_t) { return oeffne(json::array()); }
    bool end_array() { return schliesse(); }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
        fehler = e.what();
        return false;
    }
};

// Keeps a limit at one second or more: libcurl reads a low-speed time of 0 as "no check", while
// fortschritt would take it as run out almost at once.
long dauer_s(long s) { return s > 0 ? s : 1; }

}

// ---- error kinds -------------------------------------------------------------------------------

std::string ApiFehler::text() const {
    switch (art) {
    case Art::NichtAngemeldet: return sprache::uebersetze("Nicht angemeldet");
    case Art::Gesperrt: return sprache::uebersetze("Gesperrt: bitte erst entsperren");
    case Art::Text: break;
    }
    // Reached for Art::Text only. Its message was translated, if at all, when the error was made,
    // so it does not follow a later change of language.
    return meldung;
}

namespace api {

// Connections, name lookups and TLS sessions kept for reuse between requests. libcurl locks
// through the callbacks below, with one mutex for each kind of data.
struct Agent {
    CURLSH* teilen = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> sperren;

    Agent() {
        // The global set-up has to run once before other libcurl calls, whichever client comes
        // first and on whichever thread.
        static std::once_flag einmal;
        std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        teilen = curl_share_init();
        // Without a share object the client still works: baue_anfrage sees the null and leaves the
        // handle with its own connections.
        if (!teilen) return;
        curl_share_setopt(teilen, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data d, curl_lock_access, void* p) {
            static_cast<Agent*>(p)->sperren[d].lock();
        });
        curl_share_setopt(teilen, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data d, void* p) {
            static_cast<Agent*>(p)->sperren[d].unlock();
        });
        // The lock callbacks get this address back, so an Agent must not be copied or moved;
        // clients hold it through a shared_ptr.
        curl_share_setopt(teilen, CURLSHOPT_USERDATA, this);
        curl_share_setopt(teilen, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(teilen, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(teilen, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Agent() {
        // The mutexes are members and outlive this body, so the clean-up can still take its locks.
        if (teilen) curl_share_cleanup(teilen);
    }
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;
};

bool ist_login_pfad(std::string_view pfad) {
    return pfad.starts_with("/api/login") || pfad.starts_with("/api/entsperren");
}

ApiFehler unlesbar(std::string_view grund) { return ApiFehler::als_text(fuelle("Antwort nicht lesbar: {}", grund)); }

// Works out the error from whatever arrived, even a cut or non-JSON body: an HTML page with status
// 502 becomes "HTTP 502". A 401 with {"fehler":"x"} means a lost session on ordinary paths, but
// shows "x" on a login path.
ApiFehler lies_fehler(long status, std::string_view body, bool login_pfad) {
    auto gelesen = lies_json(body);
    const json* wert = std::get_if<json>(&gelesen);
    bool objekt = wert && wert->is_object();
    if (objekt) {
        auto it = wert->find("gesperrt");
        // Tested before the status, so a locked vault is reported as such even when the server
        // answers 401. A duplicated "gesperrt" is discarded, not a boolean, and counts as absent.
        if (it != wert->end() && it->is_boolean() && it->get<bool>()) return ApiFehler::gesperrt();
    }
    if (status == 401 && !login_pfad) return ApiFehler::nicht_angemeldet();
    if (objekt) {
        auto it = wert->find("fehler");
        if (it != wert->end() && it->is_string()) return ApiFehler::als_text(it->get<std::string>());
    }
    return ApiFehler::als_text("HTTP " + std::to_string(status));
}

std::variant<json, std::string> lies_json(std::string_view text) {
    StrengerLeser leser;
    // The last argument makes the parse strict: text left over after the value, as in "{} x", is
    // an error.
    bool gut = json::sax_parse(text.begin(), text.end(), &leser, nlohmann::detail::input_format_t::json, true);
    if (!gut) return leser.fehler.empty() ? std::string("invalid JSON") : leser.fehler;
    // The root is a member, not a local variable, so without the explicit move the whole tree
    // would be copied.
    return std::move(leser.wurzel);
}

std::string client_name() { return "Windows-App (" + ordner::rechnername().value_or("PC") + ")"; }

}

// ---- the client --------------------------------------------------------------------------------

ApiKlient ApiKlient::neu(std::string_view adresse, std::optional<std::string> token) {
    std::string basis(adresse);
    while (!basis.empty() && basis.back() == '/') basis.pop_back();
    constexpr std::string_view lokal = "http://localhost:", ersatz = "http://127.0.0.1:";
    if (auto pos = basis.find(lokal); pos != std::string::npos) basis.replace(pos, lokal.size(), ersatz);
    ApiKlient k;
    k.basis = std::move(basis);
    k.token = std::make_shared<api::TokenPlatz>();
    // No lock is needed yet, as no clone of this client exists.
    k.token->wert = std::move(token);
    k.agent = std::make_shared<api::Agent>();
    return k;
}

// Const although it changes the token: the handle itself stays the same, and the value behind the
// shared pointer changes for all clones.
void ApiKlient::setze_token(std::optional<std::string> neu) const {
    std::lock_guard lock(token->sperre);
    token->wert = std::move(neu);
}

std::optional<std::string> ApiKlient::lies_token() const {
    std::lock_guard lock(token->sperre);
    // Returns a copy, so the lock is held only for the copying and never during a transfer.
    return token->wert;
}

curl_slist* ApiKlient::setze_anmeldung(curl_slist* kopfzeilen) const {
    auto t = lies_token();
    if (!t) return kopfzeilen;
    std::string zeile = "Authorization: Bearer " + *t;
    // libcurl copies the string into the list, so the local line can be overwritten right after.
    // If the append fails it returns null and leaves the old list intact, which is then handed
    // back so that its owner can still free it.
    curl_slist* neu = curl_slist_append(kopfzeilen, zeile.c_str());
    std::fill(zeile.begin(), zeile.end(), '\0');
    return neu ? neu : kopfzeilen;
}

CURL* ApiKlient::baue_anfrage(std::string_view pfad, long lese_zeitlimit_s) const {
    CURL* h = curl_easy_init();
    if (!h) return nullptr;
    std::string url = basis + std::string(pfad);
    // libcurl keeps its own copy of the URL, so the local string may end with this function.
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, PROGRAMM_AGENT.data());
    // Keeps libcurl from using signals for its time-outs; they act on the whole process and do not
    // go with requests on several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, dauer_s(lese_zeitlimit_s));
    // A redirect would carry the bearer token to whatever host it names: never follow one.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate also matches the host name, beyond being signed by
    // a known authority.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (agent && agent->teilen) curl_easy_setopt(h, CURLOPT_SHARE, agent->teilen);
    return h;
}

namespace {

// One request's running state for the libcurl callbacks.
struct Lauf {
    // libcurl holds pointers to this object and to its error buffer, and the destructor frees the
    // handle and the list. A Lauf must therefore stay in place and uncopied from bereite_vor until
    // the transfer is over.
    CURL* h = nullptr;
    curl_slist* kopf = nullptr;
    char fehlerpuffer[CURL_ERROR_SIZE] = {};
    std::string body;
    // The read time-out: libcurl's low-speed check averages over seconds, so a short burst
    // followed by silence would outlast the limit; this one restarts with every byte either way.
    long zeitlimit_s = 30;
    // The clock starts with the object, so the time spent connecting and waiting for the first
    // reply byte counts as silence too.
    std::chrono::steady_clock::time_point zuletzt = std::chrono::steady_clock::now();
    curl_off_t runter = 0, hoch = 0;
    bool zeit_um = false;
    bool zu_gross = false;  // the reply went past api::GROESSTE_ANTWORT, announced or sent
    const std::atomic<bool>* stopp = nullptr;
    bool gestoppt = false;
    bool erstes_stueck = true;
    // Spare bytes to keep behind the body (hol_text's, for the direct reader).
    size_t polster = 0;

    ~Lauf() {
        if (kopf) curl_slist_free_all(kopf);
        if (h) curl_easy_cleanup(h);
    }
    long status() const {
        long s = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &s);
        return s;
    }
    std::string beschreibung(CURLcode c) const {
        // The program's own reasons come first, because libcurl would only report that a callback
        // or a limit ended the transfer. Its detailed buffer text is next, and the general text
        // for the code is the fallback.
        if (zeit_um) return "no data for " + std::to_string(zeitlimit_s) + " s";
        if (zu_gross) return "reply larger than " + std::to_string(api::GROESSTE_ANTWORT >> 20) + " MiB";
        return fehlerpuffer[0] ? fehlerpuffer : curl_easy_strerror(c);
    }
};

// libcurl calls this during the transfer and about once a second while nothing moves, which is
// what lets a silent connection be stopped. A result other than 0 aborts the transfer, and the
// flag set beforehand tells the caller why.
int fortschritt(void* zeiger, curl_off_t, curl_off_t dl, curl_off_t, curl_off_t ul) {
    auto& l = *static_cast<Lauf*>(zeiger);
    auto jetzt = std::chrono::steady_clock::now();
    if (dl != l.runter || ul != l.hoch) {
        l.runter = dl;
        l.hoch = ul;
        l.zuletzt = jetzt;
    }
    if (l.stopp && l.stopp->load()) {
        l.gestoppt = true;
        return 1;
    }
    // With a limit of 30, the first call more than 30 s after the last counted byte ends the
    // transfer, whether that byte was sent or received.
    if (jetzt - l.zuletzt > std::chrono::seconds(l.zeitlimit_s)) {
        l.zeit_um = true;
        return 1;
    }
    return 0;
}

// Room made up front for an announced reply is capped: the length is the peer's word.
constexpr curl_off_t VORAB_HOECHSTENS = curl_off_t(64) << 20;

size_t sammle(char* p, size_t groesse, size_t n, void* zeiger) {
    auto& l = *static_cast<Lauf*>(zeiger);
    // Runs for the first piece alone, and reserves only for a 2xx reply. An unknown length arrives
    // as -1 and, like one above 64 MiB, reserves nothing; the body then grows as it is appended.
    if (std::exchange(l.erstes_stueck, false) && l.status() / 100 == 2) {
        curl_off_t laenge = -1;
        curl_easy_getinfo(l.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &laenge);
        if (laenge <= 0 || laenge > VORAB_HOECHSTENS) laenge = 0;
        // Room for the whole reply and its spare bytes: it is not copied as it grows.
        if (laenge) l.body.reserve(size_t(laenge) + l.polster);
    }
    // Checked before appending, so the body never passes the limit; a reply of exactly 256 MiB is
    // still taken.
    if (l.body.size() + groesse * n > api::GROESSTE_ANTWORT) {
        l.zu_gross = true;
        return 0;  // ends the transfer
    }
    l.body.append(p, groesse * n);
    return groesse * n;
}

// Prepares a request: agent settings, bearer token, extra headers.
bool bereite_vor(const ApiKlient& k, Lauf& l, std::string_view pfad, std::initializer_list<const char*> kopfzeilen,
                 long lese_zeitlimit_s = 30) {
    // The one failure reported is a missing handle; callers then return "curl" as the reason
    // without starting a transfer.
    l.h = k.baue_anfrage(pfad, lese_zeitlimit_s);
    if (!l.h) return false;
    l.zeitlimit_s = dauer_s(lese_zeitlimit_s);
    curl_easy_setopt(l.h, CURLOPT_ERRORBUFFER, l.fehlerpuffer);
    // libcurl leaves the progress callback uncalled by default; without this line neither the stop
    // flag nor the silence limit would work on a quiet connection.
    curl_easy_setopt(l.h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(l.h, CURLOPT_XFERINFOFUNCTION, fortschritt);
    curl_easy_setopt(l.h, CURLOPT_XFERINFODATA, &l);
    l.kopf = k.setze_anmeldung(l.kopf);
    for (const char* z : kopfzeilen) l.kopf = curl_slist_append(l.kopf, z);
    // libcurl does not copy the list, so it has to live until the transfer ends; Lauf frees it.
    curl_easy_setopt(l.h, CURLOPT_HTTPHEADER, l.kopf);
    return true;
}

// Runs the request with the body collected; the caller judges the outcome with its arguments.
template <class F>
auto fuehre_aus(Lauf& l, F&& werte_aus) {
    curl_easy_setopt(l.h, CURLOPT_WRITEFUNCTION, sammle);
    curl_easy_setopt(l.h, CURLOPT_WRITEDATA, &l);
    // A longer announced reply is refused at its headers; sammle stops one that sends more.
    curl_easy_setopt(l.h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(api::GROESSTE_ANTWORT));
    CURLcode c = curl_easy_perform(l.h);
    // Brings both ways of exceeding the limit to one flag, so beschreibung gives the same text for
    // an announced and for a sent excess.
    if (c == CURLE_FILESIZE_EXCEEDED) l.zu_gross = true;
    // Evaluated here while the handle is still alive. The status goes along even after a failure,
    // because an error reply whose body broke off still has a meaning.
    return werte_aus(int(c), c == CURLE_OK ? std::string() : l.beschreibung(c), l.status());
}

ApiErgebnis fuehre_aus(Lauf& l, std::string_view pfad) {
    return fuehre_aus(l, [&](int c, const std::string& text, long status) {
        return ApiKlient::werte_antwort_aus(c, text, status, l.body, pfad);
    });
}

ApiErgebnis nicht_erreichbar(std::string_view grund) {
    return ApiFehler::als_text(fuelle("Server nicht erreichbar: {}", grund));
}

}

std::optional<ApiFehler> ApiKlient::pruefe_antwort(int curl_code, std::string_view curl_text, long status,
                                                   std::string_view body, std::string_view pfad) {
    // No status line at all: the server was never reached.
    if (status == 0) return std::get<ApiFehler>(nicht_erreichbar(curl_code == CURLE_OK ? "no reply" : curl_text));
    // The status outranks libcurl's result: a 401 whose body broke off is still reported as a lost
    // session, and lies_fehler copes with the torn text.
    if (status >= 400) return api::lies_fehler(status, body, api::ist_login_pfad(pfad));
    // The body broke off (read time-out, dropped connection): what arrived is not the reply.
    if (curl_code != CURLE_OK) return api::unlesbar(curl_text);
    return std::nullopt;
}

ApiErgebnis ApiKlient::werte_antwort_aus(int curl_code, std::string_view curl_text, long status,
                                         std::string_view body, std::string_view pfad) {
    if (auto f = pruefe_antwort(curl_code, curl_text, status, body, pfad)) return *f;
    auto gelesen = api::lies_json(body);
    if (auto* fehler = std::get_if<std::string>(&gelesen)) return api::unlesbar(*fehler);
    return std::get<json>(std::move(gelesen));
}

ApiErgebnis ApiKlient::hol_json(std::string_view pfad) const {
    Lauf l;
    if (!bereite_vor(*this, l, pfad, {})) return nicht_erreichbar("curl");
    return fuehre_aus(l, pfad);
}

std::variant<std::string, ApiFehler> ApiKlient::hol_text(std::string_view pfad) const {
    Lauf l;
    if (!bereite_vor(*this, l, pfad, {})) return std::get<ApiFehler>(nicht_erreichbar("curl"));
    // Must be set before the transfer starts, as sammle reads it when it reserves room at the
    // first piece.
    l.polster = api::TEXT_POLSTER;
    return fuehre_aus(l, [&](int c, const std::string& text, long status) -> std::variant<std::string, ApiFehler> {
        if (auto f = pruefe_antwort(c, text, status, l.body, pfad)) return *f;
        // Does nothing when sammle already made enough room, and supplies the spare bytes when the
        // length was unknown or too large to reserve. With at least 64 bytes of capacity the text
        // lies on the heap, so the move passes on that same buffer together with its spare room.
        l.body.reserve(l.body.size() + l.polster);
        return std::move(l.body);
    });
}

ApiErgebnis ApiKlient::sende_json(std::string_view pfad, const json& body) const {
    Lauf l;
    if (!bereite_vor(*this, l, pfad, {"Content-Type: application/json"})) return nicht_erreichbar("curl");
    // Invalid UTF-8 is replaced by U+FFFD here; by default dump would throw.
    std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
    curl_easy_setopt(l.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text.size()));
    // libcurl only keeps the pointer, so the text must live until fuehre_aus returns. Setting this
    // option also turns the request into a POST.
    curl_easy_setopt(l.h, CURLOPT_POSTFIELDS, text.c_str());
    return fuehre_aus(l, pfad);
}

ApiErgebnis ApiKlient::aktion(std::string_view typ, json daten) const {
    json body = {{"typ", typ}, {"daten", std::move(daten)}, {"wer", "ich"}};
    auto antwort = sende_json("/api/aktion", body);
    // A success without an "ergebnis", or one that is not an object at all, yields null, which
    // callers can tell from an ApiFehler.
    if (auto* wert = std::get_if<json>(&antwort)) {
        if (wert->is_object()) {
            auto it = wert->find("ergebnis");
            if (it != wert->end()) return json(std::move(*it));
        }
        return json(nullptr);
    }
    return antwort;
}

std::variant<LoginAntwort, ApiFehler> ApiKlient::melde_an(std::string_view passwort, std::string_view code,
                                                          bool bruecke) const {
    json body = {{"passwort", passwort}, {"code", code},         {"art", "app"},
                 {"name", api::client_name()}, {"dauerhaft", true}, {"bruecke", bruecke}};
    // This path counts as a login path, so a 401 comes back as the server's own text and not as
    // NichtAngemeldet.
    auto antwort = sende_json("/api/login", body);
    if (auto* fehler = std::get_if<ApiFehler>(&antwort)) return *fehler;
    const json& wert = std::get<json>(antwort);
    if (wert.is_object()) {
        LoginAntwort a;
        if (auto it = wert.find("brueckeSchluessel"); it != wert.end() && it->is_string())
            a.bruecke_schluessel = it->get<std::string>();
        // The token decides: a reply that holds only the bridge key still ends in the error below.
        if (auto it = wert.find("token"); it != wert.end() && it->is_string()) {
            a.token = it->get<std::string>();
            return a;
        }
    }
    return ApiFehler::als_text(sprache::uebersetze("Der Server hat kein Token geschickt"));
}

// ---- downloads ---------------------------------------------------------------------------------

namespace {

// The body goes to a temporary file beside the target, which is renamed into place only after a
// complete transfer: an interrupted download never leaves a partial file under the final name,
// and an existing file is replaced only by a whole new one.
struct Download {
    Lauf* lauf = nullptr;
    fs::path ziel;
    fs::path tmp;  // once created
    std::ofstream aus;
    uint64_t geschrieben = 0;
    long status = 0;
    std::optional<std::string> anlegefehler;
    std::optional<std::string> schreibfehler;

    // Creates the temporary file in the target's own folder, so the later rename stays on one file
    // system. For "bericht.pdf" the name is ".bericht.pdf.teil-" and 16 hex digits; that suffix
    // takes 22 characters and the terminator, within the 24 bytes.
    bool lege_an() {
        std::random_device zufall;
        for (int versuch = 0; versuch < 16; ++versuch) {
            char teil[24];
            std::snprintf(teil, sizeof teil, ".teil-%08x%08x", zufall(), zufall());
            fs::path name = ziel.parent_path() / fs::path("." + ziel.filename().string() + teil);
            std::error_code ec;
            // Only a name already taken leads to another try, up to 16 in all. A failed open ends
            // the loop, as a missing folder or a lack of rights would defeat the next name too.
            if (fs::exists(name, ec)) continue;
            errno = 0;
            aus.open(name, std::ios::binary | std::ios::trunc);
            if (aus) {
                tmp = name;
                return true;
            }
            break;
        }
        anlegefehler = systemfehler(errno);
        return false;
    }
    // Has to be called on each failure path, since there is no destructor that removes the file.
    // The stream closes first because Windows does not delete a file that is open this way. A
    // second call finds no name and does nothing.
    void verwerfe() {
        if (aus.is_open()) aus.close();
        std::error_code ec;
        if (!tmp.empty()) fs::remove(tmp, ec);
        tmp.clear();
    }
};

size_t schreibe_stueck(char* p, size_t groesse, size_t n, void* zeiger) {
    auto& d = *static_cast<Download*>(zeiger);
    size_t laenge = groesse * n;
    // The status is known once body bytes arrive, so it is read at the first piece and kept for
    // the rest.
    if (d.status == 0) d.status = d.lauf->status();
    // Only a 2xx body is the file: an error or an unfollowed redirect is kept for lies_fehler.
    if (d.status < 200 || d.status >= 300) {
        // Bounds an error body to about 1 MiB, plus the piece that crosses the mark. Ending the
        // transfer early is harmless here, since lade_herunter judges such a reply by its status
        // before it looks at libcurl's result.
        if (d.lauf->body.size() > (1 << 20)) return 0;
        d.lauf->body.append(p, laenge);
        return laenge;
    }
    // The file is created with the first 2xx bytes, so an error reply leaves nothing on disk.
    // Returning 0 makes libcurl report a write error; the real cause waits in anlegefehler.
    if (!d.aus.is_open() && (d.anlegefehler || !d.lege_an())) return 0;
    errno = 0;
    if (!d.aus.write(p, static_cast<std::streamsize>(laenge))) {
        d.schreibfehler = systemfehler(errno);
        return 0;
    }
    d.geschrieben += laenge;
    return laenge;
}

}

std::variant<uint64_t, ApiFehler> ApiKlient::lade_herunter(std::string_view pfad, const fs::path& ziel) const {
    Lauf l;
    if (!bereite_vor(*this, l, pfad, {})) return std::get<ApiFehler>(nicht_erreichbar("curl"));
    Download d;
    d.lauf = &l;
    d.ziel = ziel;
    curl_easy_setopt(l.h, CURLOPT_WRITEFUNCTION, schreibe_stueck);
    curl_easy_setopt(l.h, CURLOPT_WRITEDATA, &d);
    CURLcode c = curl_easy_perform(l.h);
    long status = l.status();
    // Both texts are taken by value, so the errno message is already built before verwerfe closes
    // and removes files and may change errno.
    auto scheitern = [&](std::string vorlage, std::string detail) -> std::variant<uint64_t, ApiFehler> {
        d.verwerfe();
        return ApiFehler::als_text(fuelle(vorlage, detail));
    };
    if (status == 0) {
        d.verwerfe();
        return std::get<ApiFehler>(nicht_erreichbar(l.beschreibung(c)));
    }
    if (status < 200 || status >= 300) {
        d.verwerfe();
        return api::lies_fehler(status, l.body, false);
    }
    // Comes before the check of libcurl's result, which would show the same failure only as a
    // broken-off write.
    if (d.anlegefehler) return scheitern("Datei nicht anlegbar: {}", *d.anlegefehler);
    if (c != CURLE_OK) return scheitern("Download abgebrochen: {}", d.schreibfehler.value_or(l.beschreibung(c)));
    if (!d.aus.is_open() && !d.lege_an())  // an empty body still makes an (empty) file
        return scheitern("Datei nicht anlegbar: {}", *d.anlegefehler);
    errno = 0;
    // Closing writes out the buffered rest, so a full disk may show up only here. It must also
    // happen before the rename, which Windows refuses for a file open this way.
    d.aus.close();
    if (!d.aus) return scheitern("Download abgebrochen: {}", systemfehler(errno));
    std::error_code ec;
    fs::rename(d.tmp, ziel, ec);
    if (ec) return scheitern("Datei nicht anlegbar: {}", ec.message());
    return d.geschrieben;
}

// ---- uploads -----------------------------------------------------------------------------------

namespace {

size_t lies_stueck(char* p, size_t groesse, size_t n, void* zeiger) {
    auto& ein = *static_cast<std::ifstream*>(zeiger);
    // The last read usually comes up short and sets the stream's fail flag, so gcount decides, not
    // the stream's state. With 10 bytes left and room for 16 it returns 10, then 0, which means
    // the end to libcurl.
    ein.read(p, static_cast<std::streamsize>(groesse * n));
    if (ein.bad()) return CURL_READFUNC_ABORT;
    return static_cast<size_t>(ein.gcount());
}

}

ApiErgebnis ApiKlient::lade_hoch(std::string_view pfad, const fs::path& datei) const {
    errno = 0;
    std::ifstream ein(datei, std::ios::binary);
    std::error_code ec;
    // On some systems a directory opens as a stream without an error, hence the separate test;
    // errno is then still 0 and EISDIR supplies the message.
    if (!ein || fs::is_directory(datei, ec)) return ApiFehler::als_text(fuelle("Datei nicht lesbar: {}", systemfehler(errno ? errno : EISDIR)));
    // The length goes out before the body: without a size (a device, a pipe) the upload would be
    // an empty file that looks like a success.
    uintmax_t groesse = fs::file_size(datei, ec);
    if (ec) return ApiFehler::als_text(fuelle("Dateigröße nicht lesbar: {}", systemfehler(ec.value())));
    Lauf l;
    // "Expect:" keeps libcurl from waiting for a 100 Continue before large bodies.
    if (!bereite_vor(*this, l, pfad, {"Content-Type: application/octet-stream", "Expect:"})) return nicht_erreichbar("curl");
    // With a POST, a size and no POSTFIELDS, libcurl fetches the body from the read callback, so
    // the file is never held in memory whole. The stream must stay open until fuehre_aus returns.
    curl_easy_setopt(l.h, CURLOPT_POST, 1L);
    curl_easy_setopt(l.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(groesse));
    curl_easy_setopt(l.h, CURLOPT_READFUNCTION, lies_stueck);
    curl_easy_setopt(l.h, CURLOPT_READDATA, &ein);
    return fuehre_aus(l, pfad);
}

// ---- streamed GET ------------------------------------------------------------------------------

namespace {

// What the two stream callbacks share. It points at the caller's functions, which stay valid
// because hol_strom blocks until the transfer is over; they run on the calling thread.
struct Strom {
    Lauf* lauf = nullptr;
    const std::function<void(long)>* verbunden = nullptr;
    const std::function<bool(std::string_view)>* stueck = nullptr;
    const std::atomic<bool>* stopp = nullptr;
    long status = 0;
    bool gestoppt = false;
};

size_t strom_kopf(char* p, size_t groesse, size_t n, void* zeiger) {
    auto& s = *static_cast<Strom*>(zeiger);
    std::string_view zeile(p, groesse * n);
    // libcurl delivers one header line at a time, and an empty line closes a block. After a 100
    // block the status is below 200 and nothing happens; the block of a 200 then triggers
    // verbunden.
    if (zeile == "\r\n" || zeile == "\n") {
        long st = s.lauf->status();
        if (st >= 200) {  // the final reply's headers are in (1xx replies come before)
            s.status = st;
            if (st < 400 && *s.verbunden) (*s.verbunden)(st);
        }
    }
    return groesse * n;
}

size_t strom_body(char* p, size_t groesse, size_t n, void* zeiger) {
    auto& s = *static_cast<Strom*>(zeiger);
    if (s.status == 0) s.status = s.lauf->status();
    if (s.status >= 400) return 0;
    // The flag is checked before each piece, so nothing more is handed on once it is set; during
    // silence fortschritt checks it instead. stueck is called without a test, so it must hold a
    // function, whereas verbunden may be empty.
    if ((s.stopp && s.stopp->load()) || !(*s.stueck)(std::string_view(p, groesse * n))) {
        s.gestoppt = true;
        return 0;
    }
    return groesse * n;
}

}

api::StromEnde ApiKlient::hol_strom(std::string_view pfad, long lese_zeitlimit_s,
                                    const std::function<void(long)>& verbunden,
                                    const std::function<bool(std::string_view)>& stueck,
                                    const std::atomic<bool>* stopp) const {
    using Art = api::StromEnde::Art;
    Lauf l;
    if (!bereite_vor(*this, l, pfad, {}, lese_zeitlimit_s)) return {Art::KeineVerbindung, 0, "curl"};
    l.stopp = stopp;
    // Body pieces are passed on and not collected, so the limit on reply size does not apply to a
    // stream.
    Strom s{&l, &verbunden, &stueck, stopp};
    curl_easy_setopt(l.h, CURLOPT_HEADERFUNCTION, strom_kopf);
    curl_easy_setopt(l.h, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(l.h, CURLOPT_WRITEFUNCTION, strom_body);
    curl_easy_setopt(l.h, CURLOPT_WRITEDATA, &s);
    CURLcode c = curl_easy_perform(l.h);
    long status = s.status ? s.status : l.status();
    // The order matters: a stop and a refused error body both make libcurl report a failure, so
    // they are recognised before its result is looked at.
    if (s.gestoppt || l.gestoppt) return {Art::Gestoppt, status, {}};
    if (status >= 400) return {Art::HttpFehler, status, {}};
    if (c != CURLE_OK || status == 0) return {Art::KeineVerbindung, status, l.beschreibung(c)};
    return {Art::Ende, status, {}};
}

// ---- shared helpers ----------------------------------------------------------------------------

std::string kodiere_url(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string aus;
    aus.reserve(text.size() * 3);
    for (char z : text) {
        // char may be signed; without the cast a byte from 0x80 up would be negative and index
        // outside the table. The byte 0xC3 gives hex[12] and hex[3], so "ä b" in UTF-8 becomes
        // "%C3%A4%20b".
        auto b = static_cast<unsigned char>(z);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            aus += z;
        } else {
            aus += '%';
            aus += hex[b >> 4];
            aus += hex[b & 0xF];
        }
    }
    return aus;
}

std::string lies_textfeld(const json& wert, std::string_view schluessel) {
    if (!wert.is_object()) return {};
    auto it = wert.find(schluessel);
    if (it == wert.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    // The number 7 gives "7" and 1.5 gives "1.5". Booleans, null, nested values and the discarded
    // value of a duplicate key fall through to the empty text.
    if (it->is_number()) return it->dump();
    return {};
}
