#include "plattform/curl.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace {

// libcurl and the two dozen libraries behind it (TLS, Kerberos, LDAP, IDN …) cost milliseconds of
// relocations and constructors at process start, before main. Loaded here instead: on a thread of
// its own while the window is made, or by the first call when that thread has not run.
struct Curl {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLSH* (*share_init)();
    CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
    CURLSHcode (*share_cleanup)(CURLSH*);
};

template <class F>
void nimm(void* bib, F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(bib, name));
    if (!f) {
        std::fprintf(stderr, "Error: libcurl lacks %s\n", name);
        std::abort();
    }
}

const Curl& curl() {
    static std::once_flag einmal;
    static Curl c;
    std::call_once(einmal, [] {
        void* bib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!bib) {
            std::fprintf(stderr, "Error: libcurl.so.4 cannot be loaded: %s\n", dlerror());
            std::abort();
        }
        nimm(bib, c.global_init, "curl_global_init");
        nimm(bib, c.easy_init, "curl_easy_init");
        nimm(bib, c.easy_setopt, "curl_easy_setopt");
        nimm(bib, c.easy_perform, "curl_easy_perform");
        nimm(bib, c.easy_cleanup, "curl_easy_cleanup");
        nimm(bib, c.easy_getinfo, "curl_easy_getinfo");
        nimm(bib, c.easy_strerror, "curl_easy_strerror");
        nimm(bib, c.slist_append, "curl_slist_append");
        nimm(bib, c.slist_free_all, "curl_slist_free_all");
        nimm(bib, c.share_init, "curl_share_init");
        nimm(bib, c.share_setopt, "curl_share_setopt");
        nimm(bib, c.share_cleanup, "curl_share_cleanup");
    });
    return c;
}

// The one argument after the option is a long, a pointer, a curl_off_t or a function pointer:
// on this ABI each travels as one 64-bit integer, so it is handed on as such.
static_assert(sizeof(long) == sizeof(void*) && sizeof(curl_off_t) == sizeof(void*));

}

namespace curl_laden {

void im_hintergrund() {
    std::thread([] { curl(); }).detach();
}

}

extern "C" {

CURLcode curl_global_init(long flags) { return curl().global_init(flags); }
CURL* curl_easy_init() { return curl().easy_init(); }
CURLcode curl_easy_setopt(CURL* h, CURLoption o, ...) {
    va_list a;
    va_start(a, o);
    void* wert = va_arg(a, void*);
    va_end(a);
    return curl().easy_setopt(h, o, wert);
}
CURLcode curl_easy_perform(CURL* h) { return curl().easy_perform(h); }
void curl_easy_cleanup(CURL* h) { curl().easy_cleanup(h); }
CURLcode curl_easy_getinfo(CURL* h, CURLINFO i, ...) {
    va_list a;
    va_start(a, i);
    void* ziel = va_arg(a, void*);
    va_end(a);
    return curl().easy_getinfo(h, i, ziel);
}
const char* curl_easy_strerror(CURLcode c) { return curl().easy_strerror(c); }
curl_slist* curl_slist_append(curl_slist* l, const char* d) { return curl().slist_append(l, d); }
void curl_slist_free_all(curl_slist* l) { curl().slist_free_all(l); }
CURLSH* curl_share_init() { return curl().share_init(); }
CURLSHcode curl_share_setopt(CURLSH* s, CURLSHoption o, ...) {
    va_list a;
    va_start(a, o);
    void* wert = va_arg(a, void*);
    va_end(a);
    return curl().share_setopt(s, o, wert);
}
CURLSHcode curl_share_cleanup(CURLSH* s) { return curl().share_cleanup(s); }

}
