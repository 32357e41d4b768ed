#pragma once
// A canned HTTP server on the loopback for client-side tests: a fixed reply per path, and the
// paths asked for, in order.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "hilfen.h"

inline std::string http(int status, std::string_view body, std::string_view art = "application/json") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + std::string(art) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// Answers each path with a canned reply and writes down every path asked for, in order.
struct Attrappe {
    std::mutex sperre;
    std::vector<std::string> pfade;
    std::vector<std::string> koerper;  // the request bodies, in the same order
    std::vector<std::string> koepfe;   // the request lines and headers, in the same order
    std::map<std::string, std::string> antworten;  // path -> whole HTTP reply
    // Runs before each reply goes out (outside the lock), to hold it back or change the world meanwhile.
    std::function<void(const std::string& pfad)> vor_antwort;
    RohServer server{[this](const RohServer::Anfrage& a, int sock) {
        std::string pfad = a.kopf.substr(a.kopf.find(' ') + 1);
        pfad = pfad.substr(0, pfad.find(' '));
        std::string antwort;
        {
            std::lock_guard l(sperre);
            pfade.push_back(pfad);
            koerper.push_back(a.body);
            koepfe.push_back(a.kopf);
            auto it = antworten.find(pfad);
            antwort = it == antworten.end() ? http(404, R"({"fehler":"nicht da"})") : it->second;
        }
        if (vor_antwort) vor_antwort(pfad);
        RohServer::sende(sock, antwort);
    }};

    void setze(const std::string& pfad, std::string antwort) {
        std::lock_guard l(sperre);
        antworten[pfad] = std::move(antwort);
    }
    std::vector<std::string> gefragt() {
        std::lock_guard l(sperre);
        return pfade;
    }
    void vergiss() {
        std::lock_guard l(sperre);
        pfade.clear();
        koerper.clear();
        koepfe.clear();
    }
};
