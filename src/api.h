#pragma once
// The program's only client of the server's HTTP/JSON API. Every call blocks its thread until the
// reply is read, so only background threads call the network operations.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

struct curl_slist;
typedef void CURL;

// The error of a server call.
struct ApiFehler {
    enum class Art : uint8_t {
        NichtAngemeldet,  // HTTP 401 outside the login and unlock paths: the session is gone
        Gesperrt,         // an error reply with "gesperrt": true: the vault must be unlocked first
        Text,             // any other failure; `meldung` is the text to show
    };
    Art art = Art::Text;
    std::string meldung;

    static ApiFehler nicht_angemeldet() { return {Art::NichtAngemeldet, {}}; }
    static ApiFehler gesperrt() { return {Art::Gesperrt, {}}; }
    static ApiFehler als_text(std::string t) { return {Art::Text, std::move(t)}; }

    // The display text; the two fixed texts are translated now, so they follow the UI language.
    std::string text() const;
    bool operator==(const ApiFehler&) const = default;
};

using ApiErgebnis = std::variant<nlohmann::json, ApiFehler>;

struct LoginAntwort {
    std::string token;
    std::optional<std::string> bruecke_schluessel;  // "brueckeSchluessel" when it is a string
};

namespace api {
struct Agent;  // shared libcurl state (connection cache) of one client and its clones

// The bearer token of the current login; absent while logged out.
struct TokenPlatz {
    std::mutex sperre;
    std::optional<std::string> wert;
};

// How a streamed GET ended (see ApiKlient::hol_strom).
struct StromEnde {
    enum class Art : uint8_t {
        Ende,            // the server closed the body
        Gestoppt,        // the stop flag was set or the chunk callback returned false
        HttpFehler,      // status >= 400; `status` holds it, the body was not handed on
        KeineVerbindung, // no reply (refused, name, TLS, connect or read time-out) or a broken body
    };
    Art art = Art::Ende;
    long status = 0;
    std::string beschreibung;  // libcurl's description when art is KeineVerbindung
};
}

// A cheap handle: clones share base address, token and agent, so a token set through one
// clone is used by every other clone from its next request on.
struct ApiKlient {
    std::string basis;  // normalised server address, never changed after neu
    std::shared_ptr<api::TokenPlatz> token = std::make_shared<api::TokenPlatz>();
    std::shared_ptr<api::Agent> agent;  // built by neu; a default client just opens fresh connections

    // Drops every trailing "/" and turns the first "http://localhost:" into "http://127.0.0.1:".
    static ApiKlient neu(std::string_view adresse, std::optional<std::string> token);

    void setze_token(std::optional<std::string> neu) const;
    std::optional<std::string> lies_token() const;
    // Appends "Authorization: Bearer <token>" when a token is held; returns the (new) list head.
    curl_slist* setze_anmeldung(curl_slist* kopfzeilen) const;

    ApiErgebnis hol_json(std::string_view pfad) const;                            // GET
    // GET with the reply's text unparsed, for the readers that take text; errors as hol_json
    // gives them, but for an unreadable body, which the reader finds.
    std::variant<std::string, ApiFehler> hol_text(std::string_view pfad) const;
    ApiErgebnis sende_json(std::string_view pfad, const nlohmann::json& body) const;  // POST
    // POST "/api/aktion" {"typ","daten","wer":"ich"}; the reply's "ergebnis" or null.
    ApiErgebnis aktion(std::string_view typ, nlohmann::json daten) const;
    // POST "/api/login"; does not store the token.
    std::variant<LoginAntwort, ApiFehler> melde_an(std::string_view passwort, std::string_view code,
                                                   bool bruecke) const;
    // Streams the body into a temporary file beside `ziel` and renames it on success, so the
    // final name only ever holds a complete download. Result: bytes written.
    std::variant<uint64_t, ApiFehler> lade_herunter(std::string_view pfad, const std::filesystem::path& ziel) const;
    // POSTs the file's bytes as application/octet-stream, streamed, with its size as length.
    ApiErgebnis lade_hoch(std::string_view pfad, const std::filesystem::path& datei) const;

    // A curl easy handle for basis + pfad with the client's settings: user agent, TLS verified,
    // no redirects, no signals, connect time-out 10 s, and the given read time-out (no bytes for
    // that many seconds ends the transfer). The bearer header is NOT set: add it with
    // setze_anmeldung and CURLOPT_HTTPHEADER. The caller owns the handle (curl_easy_cleanup).
    CURL* baue_anfrage(std::string_view pfad, long lese_zeitlimit_s = 30) const;

    // A long-lived GET (the event stream): bearer token and user agent as every request.
    // `verbunden(status)` runs once the headers are in with a status below 400; then every piece
    // of the body goes to `stueck` as it arrives, until the body ends, `stueck` returns false or
    // `*stopp` becomes true (checked at least about once a second).
    api::StromEnde hol_strom(std::string_view pfad, long lese_zeitlimit_s,
                             const std::function<void(long status)>& verbunden,
                             const std::function<bool(std::string_view stueck)>& stueck,
                             const std::atomic<bool>* stopp = nullptr) const;

    // The outcome of a finished request: curl's result, the status and the body.
    static ApiErgebnis werte_antwort_aus(int curl_code, std::string_view curl_text, long status,
                                         std::string_view body, std::string_view pfad);
    // The same up to reading the body: the error, or none when the body is the reply.
    static std::optional<ApiFehler> pruefe_antwort(int curl_code, std::string_view curl_text, long status,
                                                   std::string_view body, std::string_view pfad);
};

namespace api {

// Spare bytes hol_text leaves behind a reply's text, so the direct reader reads it in place.
inline constexpr size_t TEXT_POLSTER = 64;

// The longest reply the client takes in: "/api/alles" with ten thousand records of every kind is
// about 7 MB, so this leaves room for far larger data, while a peer that announces or streams
// without end cannot fill the memory. A reply that announces more, or sends more, fails the call
// with "Antwort nicht lesbar: reply larger than 256 MiB" (downloads into files are not bounded).
inline constexpr size_t GROESSTE_ANTWORT = size_t(256) << 20;

// "/api/login…" and "/api/entsperren…": a 401 there is a wrong password or code, not a lost session.
bool ist_login_pfad(std::string_view pfad);

// Status and error body to the error kind: "gesperrt" first, then 401, then "fehler", then "HTTP n".
ApiFehler lies_fehler(long status, std::string_view body, bool login_pfad);

// Parses a reply body. Like nlohmann's parser, except that a key given twice in one object holds
// a discarded value (is_discarded()), which every type test rejects; the record readers report it
// as a duplicate field instead of silently keeping one of the two.
std::variant<nlohmann::json, std::string> lies_json(std::string_view text);
// A reply that arrived but cannot be read: "Antwort nicht lesbar: <grund>".
ApiFehler unlesbar(std::string_view grund);

// The login body's client name: "Windows-App (<COMPUTERNAME or host name>)".
std::string client_name();

}

// Percent-encodes every byte but A-Z a-z 0-9 - . _ ~ (upper-case hex). No exemption for "/".
std::string kodiere_url(std::string_view text);

// A member of an object as display text: a string as is, a number as its JSON text, else "".
std::string lies_textfeld(const nlohmann::json& wert, std::string_view schluessel);
