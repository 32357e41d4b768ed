/*
 * Performs one blocking HTTP GET through libcurl and hands back the status with the body, or an
 * error text when the transfer itself fails. The write callback collects the body straight into
 * the reply and enforces the size limit, so a reply cut there still counts as a success.
 */
#include "einrichten/netz.h"

#include <mutex>

#include <curl/curl.h>

namespace netz {

namespace {

struct Sammler {
    std::string* ziel;
    size_t hoechstens;
};

size_t sammle(char* daten, size_t, size_t n, void* p) {
    auto* s = static_cast<Sammler*>(p);
    // With a limit of 10, 8 bytes held and a chunk of 5, only 2 are appended; hole recognises the
    // cut by the body being exactly 10 long.
    if (s->hoechstens && s->ziel->size() + n > s->hoechstens) {
        s->ziel->append(daten, s->hoechstens - s->ziel->size());
        return 0;  // stops the transfer: the rest is not read
    }
    s->ziel->append(daten, n);
    return n;
}

}

std::variant<Antwort, std::string> hole(const std::string& adresse, const Grenzen& g) {
    static std::once_flag einmal;
    // Callers on several threads may arrive first together; call_once makes the others wait until
    // the initialisation is done.
    std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* h = curl_easy_init();
    if (!h) return std::string(curl_easy_strerror(CURLE_FAILED_INIT));
    Antwort a;
    Sammler s{&a.koerper, g.hoechstens};
    char fehler[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, adresse.c_str());
    // Without this curl may use signals for time-outs, which does not suit calls from background
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, fehler);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, g.verbindung_ms);
    if (g.gesamt_ms) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, g.gesamt_ms);
    if (g.stillstand_s) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, g.stillstand_s);
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, sammle);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &s);
    CURLcode r = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
    curl_easy_cleanup(h);
    // A body cut at the limit ends the transfer with a write error; the bytes read count.
    if (r == CURLE_WRITE_ERROR && g.hoechstens && a.koerper.size() == g.hoechstens) return a;
    if (r != CURLE_OK) return std::string(fehler[0] ? fehler : curl_easy_strerror(r));
    return a;
}

}
