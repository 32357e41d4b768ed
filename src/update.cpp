/*
 * Finds, proves and installs newer releases of the running program. A check fetches a small JSON
 * manifest, compares its version with the running one and verifies its Ed25519 signature; the
 * user's server is asked first, the release folder when that yields no offer. The install takes
 * the manifest from the check, downloads the file into memory, repeats the version and signature
 * tests, compares the digest and then swaps the program file by renames. The signature covers
 * version and digest, and the digest covers the bytes, so the bytes must pass both tests before
 * they reach the disk.
 */
#include "update.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include "api.h"
#include "einrichten/regeln.h"
#include "plattform/eigenes_programm.h"
#include "plattform/prozess.h"
#include "seiten/gemeinsam.h"
#include "sprache.h"
#include "version.h"

namespace fs = std::filesystem;
using nlohmann::json;
using seiten::fuelle;

#ifndef QW_UPDATE_SCHLUESSEL
#define QW_UPDATE_SCHLUESSEL ""
#endif
#ifndef QW_RELEASE_PRAEFIX
#define QW_RELEASE_PRAEFIX "quellwerkdesktop-app"
#endif
#ifndef QW_RELEASE_ORDNER
#define QW_RELEASE_ORDNER ""
#endif

namespace update {

namespace {

// A manifest is a few hundred bytes; anything far larger is no manifest.
constexpr uint64_t GROESSTES_MANIFEST = 1024 * 1024;

struct Antwort {
    long status = 0;
    std::string body;
    bool zu_gross = false;  // more than the limit was announced or sent: the body is not all of it
};

// What empfange needs, handed through curl as a plain pointer. It and the body it points to are
// locals of hole and stay alive until the transfer has returned.
struct Empfang {
    std::string* body;
    uint64_t hoechstens;
    bool zu_gross = false;
};

// curl passes 1 as the second argument, so n is the number of bytes. A return value other than n
// makes curl fail with a write error; zu_gross is how hole tells the limit from a real failure.
// With a limit of 1048576, 1048000 bytes held and 1000 arriving, the whole piece is dropped.
size_t empfange(char* daten, size_t, size_t n, void* p) {
    auto* e = static_cast<Empfang*>(p);
    if (e->body->size() + n > e->hoechstens) {
        e->zu_gross = true;
        return 0;  // ends the transfer
    }
    e->body->append(daten, n);
    return n;
}

// A GET with an agent of its own: connect time-out 10 s, 60 s without a byte ends it, no token
// and no user agent. Takes at most `hoechstens` bytes: a reply that announces more is refused
// at its headers, before any of the body is read. Failure: curl's text and whether the reply's
// headers had already come.
struct Abbruch {
    std::string text;
    bool begonnen = false;
};
std::variant<Antwort, Abbruch> hole(const std::string& adresse, uint64_t hoechstens) {
    ApiKlient eigener = ApiKlient::neu(adresse, std::nullopt);
    CURL* h = eigener.baue_anfrage("", 60);
    if (!h) return Abbruch{"curl"};
    Antwort a;
    Empfang e{&a.body, hoechstens};
    // Zeroed, so that an empty text afterwards means curl wrote no detail and its general text for
    // the code is used.
    char fehlerpuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_USERAGENT, nullptr);
    // Release folders of code-hosting services answer with a redirect to their file store; no
    // token travels with these requests, and the bytes are proven by the signature anyway.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Redirects may lead to https addresses only, even if the first address is plain http.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, fehlerpuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, empfange);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &e);
    // Refuses a size announced in the headers; a reply without one is counted in empfange as it
    // arrives.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(hoechstens));
    CURLcode r = curl_easy_perform(h);
    // The status stays 0 when no response came, which is how the caller learns whether the
    // transfer had begun.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
    curl_easy_cleanup(h);
    // The announced and the counted excess end in the same flag. An oversized reply is returned as
    // an Antwort, not an Abbruch, so callers can still judge its HTTP status first.
    if (r == CURLE_FILESIZE_EXCEEDED) e.zu_gross = true;
    a.zu_gross = e.zu_gross;
    if (r != CURLE_OK && !e.zu_gross)
        return Abbruch{fehlerpuffer[0] ? std::string(fehlerpuffer) : std::string(curl_easy_strerror(r)), a.status != 0};
    return a;
}


// Searches the tree depth first for a discarded value, which is taken as the mark of a doubled
// key. It therefore depends on the JSON reader leaving that mark in the document.
bool hat_doppelten_schluessel(const json& w) {
    if (w.is_discarded()) return true;
    if (w.is_object() || w.is_array())
        for (const json& k : w)
            if (hat_doppelten_schluessel(k)) return true;
    return false;
}

// "0.3.19" becomes {0, 3, 19}, "1..2" becomes {1, 0, 2} and "1.2-beta" becomes {1, 0}. An empty
// version gives {0}, so the list has at least one element.
std::vector<uint64_t> zahlen(std::string_view version) {
    std::vector<uint64_t> aus;
    size_t start = 0;
    for (;;) {
        size_t ende = version.find('.', start);
        // For the last piece ende is npos; the length is then larger than the rest and substr cuts
        // it at the end of the text.
        std::string_view stueck = sprache::ohne_leerraum(version.substr(start, ende - start));
        uint64_t n = 0;
        auto [p, fehler] = std::from_chars(stueck.data(), stueck.data() + stueck.size(), n);
        // from_chars stops at the first character that is no digit, so the end has to be checked
        // as well: "3b" counts as 0, not as 3.
        if (fehler != std::errc() || p != stueck.data() + stueck.size() || stueck.empty()) n = 0;
        aus.push_back(n);
        if (ende == std::string_view::npos) break;
        start = ende + 1;
    }
    return aus;
}

// Folds the ASCII letters alone, independent of the locale.
std::string kleingeschrieben(std::string_view s) {
    std::string t(s);
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return t;
}


}

Einstellungen eingebaut() { return {QW_UPDATE_SCHLUESSEL, QW_RELEASE_PRAEFIX, QW_RELEASE_ORDNER}; }

std::variant<Manifest, std::string> lies_manifest(std::string_view text) {
    auto gelesen = api::lies_json(text);
    if (auto* f = std::get_if<std::string>(&gelesen)) return *f;
    const json& w = std::get<json>(gelesen);
    if (!w.is_object()) return std::string("the manifest is not a JSON object");
    if (hat_doppelten_schluessel(w)) return std::string("a key occurs twice");
    Manifest m;
    // Ties each text key to its member. Unknown keys are ignored, so a manifest may carry
    // additional ones; "sha256": 5 is reported by the key's name.
    std::pair<const char*, std::string*> texte[] = {{"version", &m.version}, {"datei", &m.datei},
                                                   {"sha256", &m.sha256},   {"signatur", &m.signatur},
                                                   {"hinweis", &m.hinweis}};
    for (auto& [name, ziel] : texte) {
        auto it = w.find(name);
        if (it == w.end()) continue;
        if (!it->is_string()) return std::string("\"") + name + "\" is not a text";
        *ziel = it->get<std::string>();
    }
    if (auto it = w.find("groesse"); it != w.end()) {
        // The parser keeps -1 as signed and 5.0 as floating point; both are refused here.
        if (!it->is_number_unsigned()) return std::string("\"groesse\" is not an unsigned number");
        m.groesse = it->get<uint64_t>();
    }
    return m;
}

bool pruefe_neuer(std::string_view version) {
    std::vector<uint64_t> neu = zahlen(version), laufend = zahlen(PROGRAMM_VERSION);
    // Element by element; a list with the other as its prefix is the greater.
    return std::lexicographical_compare(laufend.begin(), laufend.end(), neu.begin(), neu.end());
}

Pruefung hol_manifest(const std::string& adresse) {
    auto r = hole(adresse, GROESSTES_MANIFEST);
    if (auto* f = std::get_if<Abbruch>(&r)) return fuelle("Update-Server nicht erreichbar: {}", {f->text});
    const Antwort& a = std::get<Antwort>(r);
    // The status is judged before the size and the content, so a 404 with a long error page still
    // means that there is no release.
    if (a.status == 404) return std::monostate{};
    if (a.status >= 400) return fuelle("Update-Server nicht erreichbar: {}", {"HTTP " + std::to_string(a.status)});
    // The body is incomplete in this case and must not reach the parser.
    if (a.zu_gross) return fuelle("Antwort nicht lesbar: {}", {"too large"});
    auto m = lies_manifest(a.body);
    if (auto* f = std::get_if<std::string>(&m)) return fuelle("Antwort nicht lesbar: {}", {*f});
    if (!pruefe_neuer(std::get<Manifest>(m).version)) return std::monostate{};
    return std::get<Manifest>(std::move(m));
}

namespace {
// Only a release signed with the built-in key is offered; a forged one is a failure of its source.
Pruefung signiert(Pruefung p, const Einstellungen& e) {
    // An error or an empty result passes through unchanged; only a manifest can turn into an error
    // here.
    if (auto* m = std::get_if<Manifest>(&p))
        if (auto fehler = pruefe_manifest_signatur(*m, e)) return *fehler;
    return p;
}
}

bool sucht_updates(const Einstellungen& e) { return !sprache::ohne_leerraum(e.schluessel).empty(); }

Pruefung pruefe_update(std::string_view server, const Einstellungen& e) {
    if (server.empty() || !sucht_updates(e)) return std::monostate{};
    const std::string basis(einrichten::ohne_schraegstrich(server));
    // The signature is checked before datei is rewritten to an address. The rewriting does not
    // invalidate it, since the signed message contains only prefix, version and digest.
    Pruefung vom_server = signiert(hol_manifest(basis + "/api/app/neueste"), e);
    if (auto* m = std::get_if<Manifest>(&vom_server)) {
        m->datei = basis + "/api/app/datei/" + m->datei;
        return vom_server;
    }
    // Reached whenever the server made no offer: unreachable, no manifest, not newer or wrongly
    // signed.
    if (!e.release_ordner.empty()) {
        Pruefung vom_ordner = signiert(hol_manifest(e.release_ordner + "/latest.json"), e);
        if (auto* m = std::get_if<Manifest>(&vom_ordner)) {
            m->datei = e.release_ordner + "/" + m->datei;
            return vom_ordner;
        }
    }
    // Without an offer from the folder the server's result counts, and the folder's own error is
    // not reported. A 404 from the server with an unreachable folder therefore reads as no newer
    // release.
    return vom_server;
}

std::optional<std::string> dekodiere_base64(std::string_view text) {
    // Four characters hold three bytes; the extra 3 leave room for an incomplete group. A
    // signature of 88 characters gets 69 bytes, of which 64 remain after the resize.
    std::string aus(text.size() / 4 * 3 + 3, '\0');
    size_t laenge = 0;
    const char* ende = nullptr;
    // Because an end pointer is passed, libsodium reports success even when it stopped early,
    // which makes the comparison with the text's end necessary.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(aus.data()), aus.size(), text.data(), text.size(), nullptr,
                          &laenge, &ende, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    if (ende != text.data() + text.size()) return std::nullopt;  // trailing bytes that are no base64
    aus.resize(laenge);
    return aus;
}

std::string release_nachricht(std::string_view praefix, const Manifest& m) {
    // The digest goes in exactly as the manifest spells it. Changing its case here would break
    // signatures over a digest in capitals.
    return std::string(praefix) + " " + m.version + " " + m.sha256;
}

bool pruefe_signatur(std::span<const unsigned char> signatur, std::span<const unsigned char> schluessel,
                     std::string_view nachricht) {
    // libsodium reads a fixed 64 and 32 bytes from these pointers without knowing the sizes, so
    // shorter spans must be stopped here.
    if (signatur.size() != crypto_sign_BYTES || schluessel.size() != crypto_sign_PUBLICKEYBYTES) return false;
    // Repeated calls are allowed: an already initialised library answers 1, and only a negative
    // value is a failure.
    if (sodium_init() < 0) return false;
    // libsodium's verification already refuses S >= L and R or a key of small order; the tests
    // hold it to that with crafted signatures.
    return crypto_sign_verify_detached(signatur.data(), reinterpret_cast<const unsigned char*>(nachricht.data()),
                                       nachricht.size(), schluessel.data()) == 0;
}

std::optional<std::string> pruefe_manifest_signatur(const Manifest& m, const Einstellungen& e) {
    // The key is examined before the signature, so a faulty build gets a different message from a
    // faulty release.
    auto schluessel = dekodiere_base64(sprache::ohne_leerraum(e.schluessel));
    if (!schluessel) return std::string("Eingebauter Schlüssel ist kaputt");
    if (schluessel->size() != crypto_sign_PUBLICKEYBYTES) return std::string("Eingebauter Schlüssel hat die falsche Länge");
    // A view into schluessel, which must stay alive and unchanged until the verification is done.
    auto key = std::span(reinterpret_cast<const unsigned char*>(schluessel->data()), schluessel->size());
    // The point test reads 32 bytes and therefore follows the length check.
    if (sodium_init() < 0 || !crypto_core_ed25519_is_valid_point(key.data()))
        return std::string("Eingebauter Schlüssel ist ungültig");
    auto signatur = dekodiere_base64(sprache::ohne_leerraum(m.signatur));
    if (!signatur) return std::string("Signatur nicht lesbar");
    if (signatur->size() != crypto_sign_BYTES) return std::string("Signatur hat die falsche Länge");
    auto sig = std::span(reinterpret_cast<const unsigned char*>(signatur->data()), signatur->size());
    if (!pruefe_signatur(sig, key, release_nachricht(e.praefix, m)))
        return std::string("Die Signatur stimmt nicht: Update abgelehnt");
    return std::nullopt;
}

// The order carries the proof: the digest says something about the bytes only once the signature
// has vouched for the digest.
std::optional<std::string> pruefe_download(const Manifest& m, std::string_view bytes, const Einstellungen& e) {
    if (bytes.size() > GROESSTE_DATEI) return std::string("Die Datei ist größer als erlaubt");
    if (auto fehler = pruefe_manifest_signatur(m, e)) return fehler;
    // Only the comparison folds the case, so a digest published in capitals matches too.
    if (bruecke::sha256_hex(bytes) != kleingeschrieben(m.sha256))
        return std::string("Die heruntergeladene Datei passt nicht zur Beschreibung: Update abgelehnt");
    return std::nullopt;
}

// Both neighbours stay in the program's folder, so the renames stay within one directory:
// "app.exe" gives "app.neu" and "app.alt".
fs::path neue_datei(const fs::path& app) { return fs::path(app).replace_extension("neu"); }
fs::path alte_datei(const fs::path& app) { return fs::path(app).replace_extension("alt"); }

std::optional<std::string> setze_ein(std::string_view bytes, const fs::path& app) {
    fs::path neu = neue_datei(app), alt = alte_datei(app);
    {
        std::ofstream aus(neu, std::ios::binary | std::ios::trunc);
        if (aus) aus.write(bytes.data(), std::streamsize(bytes.size()));
        // Closing explicitly writes out the buffered rest, so a full disk shows up in the stream's
        // state before anything is renamed; the destructor would swallow it.
        if (aus) aus.close();
        if (!aus) return fuelle("Konnte die neue Version nicht speichern: {}", {std::generic_category().message(errno)});
    }
    std::error_code ec;
    // Has to happen while app still names the old file. Failures here and in the removal below do
    // not stop the swap, since the rename overwrites ec.
    fs::permissions(neu, fs::status(app, ec).permissions(), ec);  // executable as the old one
    fs::remove(alt, ec);
    // Windows refuses to overwrite a running program file but lets it be renamed, so the old one
    // is moved aside first.
    fs::rename(app, alt, ec);
    if (ec) return fuelle("Konnte die laufende App nicht beiseite legen: {}", {ec.message()});
    fs::rename(neu, app, ec);
    if (ec) {
        // A second error code, so that the way back does not overwrite the reason reported below.
        std::error_code egal;
        fs::rename(alt, app, egal);
        return fuelle("Konnte die neue Version nicht einsetzen: {}", {ec.message()});
    }
    prozess::Befehl start;
    // From here on app names the new file. A failed start is reported without undoing the swap.
    start.programm = app;
    if (auto fehler = prozess::starte_frei(start))
        return fuelle("Neue Version startet nicht: {}", {*fehler});
    return std::nullopt;
}

std::optional<std::string> installiere(const Manifest& m, const Einstellungen& e, const fs::path& app) {
    // Tested before the download, so a manifest that is no longer newer costs no transfer.
    if (!pruefe_neuer(m.version)) return std::string("Das ist nicht neuer als die laufende Version");
    auto r = hole(m.datei, GROESSTE_DATEI);
    if (auto* f = std::get_if<Abbruch>(&r))
        return fuelle(f->begonnen ? "Download abgebrochen: {}" : "Download fehlgeschlagen: {}", {f->text});
    const Antwort& a = std::get<Antwort>(r);
    if (a.status >= 400) return fuelle("Download fehlgeschlagen: {}", {"HTTP " + std::to_string(a.status)});
    if (a.zu_gross) return std::string("Die Datei ist größer als erlaubt");
    // The bytes have been held in memory alone up to here; setze_ein writes them once this check
    // has passed.
    if (auto fehler = pruefe_download(m, a.body, e)) return fehler;

    return setze_ein(a.body, app);
}

std::variant<fs::path, std::string> hol_app_pfad() {
    // The system gives no reason when it cannot tell.
    if (auto p = eigenes_programm::pfad()) return *p;
    return fuelle("Pfad der App unbekannt: {}", {"?"});
}

std::string installiere_update(const Manifest& m) {
    auto app = hol_app_pfad();
    if (auto* f = std::get_if<std::string>(&app)) return *f;
    if (auto fehler = installiere(m, eingebaut(), std::get<fs::path>(app))) return *fehler;
    // _Exit runs no destructors or exit handlers and need not flush C streams, so their buffers
    // are written out first.
    std::fflush(nullptr);
    std::_Exit(0);
}

void entferne_alte_version() {
    if (auto p = eigenes_programm::pfad()) {
        std::error_code ec;
        fs::remove(alte_datei(*p), ec);
    }
}

}
