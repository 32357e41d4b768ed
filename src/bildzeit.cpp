/*
 * Gathers one tab-separated line per frame in memory and writes the lines to a log file in
 * batches. A Bildzeiten comes from oeffne, vermerke adds lines and calls schreibe when a batch is
 * due, and schliesse writes the rest. Once datei is null the log has ended, and later calls leave
 * the file alone.
 */
#include "bildzeit.h"

#include <cstdlib>

namespace bildzeit {

namespace {

constexpr size_t VOLL = 64 * 1024;

void haenge_an(std::string& s, double ms) {
    char zahl[32];
    int n = std::snprintf(zahl, sizeof zahl, "\t%.3f", ms);
    // snprintf returns the length the full text would need, so a cut number is appended as the 31
    // characters that fit.
    if (n > 0) s.append(zahl, size_t(n) < sizeof zahl ? size_t(n) : sizeof zahl - 1);
}

}

std::optional<Bildzeiten> aus_umgebung() {
    const char* pfad = std::getenv("QW_BILDZEIT");
    if (!pfad || !*pfad) return std::nullopt;
    return oeffne(pfad);
}

std::optional<Bildzeiten> oeffne(const char* pfad) {
    Bildzeiten z;
    z.datei = std::fopen(pfad, "wb");
    if (!z.datei) {
        std::fprintf(stderr, "QW_BILDZEIT: %s cannot be written\n", pfad);
        return std::nullopt;
    }
    std::setvbuf(z.datei, nullptr, _IONBF, 0);  // the lines are gathered here already
    z.puffer.reserve(VOLL + 256);
    z.puffer = "# bild\tseite\timgui_ms\tgl_ms\n";
    // Starts the one-second interval here; with the default time point the first frame could
    // already trigger a write.
    z.geschrieben = std::chrono::steady_clock::now();
    return z;
}

void vermerke(Bildzeiten& z, std::string_view seite, uint64_t imgui_ns, uint64_t gl_ns) {
    if (!z.datei) return;
    z.puffer += std::to_string(++z.bild);
    z.puffer += '\t';
    z.puffer += seite;
    haenge_an(z.puffer, double(imgui_ns) / 1e6);
    haenge_an(z.puffer, double(gl_ns) / 1e6);
    z.puffer += '\n';
    auto jetzt = std::chrono::steady_clock::now();
    if (z.puffer.size() >= VOLL || jetzt - z.geschrieben >= std::chrono::seconds(1)) {
        schreibe(z);
        z.geschrieben = jetzt;
    }
}

void schreibe(Bildzeiten& z) {
    if (!z.datei || z.puffer.empty()) return;
    bool ganz = std::fwrite(z.puffer.data(), 1, z.puffer.size(), z.datei) == z.puffer.size();
    // fflush stands before the && so that it runs even after a short fwrite.
    ganz = std::fflush(z.datei) == 0 && ganz;
    z.puffer.clear();
    if (ganz) return;
    std::fputs("QW_BILDZEIT: the log could not be written, it ends here\n", stderr);
    std::fclose(z.datei);
    z.datei = nullptr;
}

void schliesse(Bildzeiten& z) {
    // Tells a reader that no frame is missing at the end.
    if (z.datei) z.puffer += "# ende\n";
    schreibe(z);
    if (z.datei) std::fclose(z.datei);
    z.datei = nullptr;
}

}
