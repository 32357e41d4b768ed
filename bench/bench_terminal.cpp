// Bytes into the terminal's screen model, ours against libvterm's screen layer in the same run,
// at 200 x 50: plain scrolling text, SGR-coloured lines, full-screen redraws, UTF-8 with wide
// characters. Figures are bytes per second (bytes_per_second in the output).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include <vterm.h>

#include "bildtext.h"
#include "seiten/terminal.h"
#include "terminal/emulator.h"

namespace {

constexpr int ZEILEN = 50, SPALTEN = 200;

std::string schlicht() {
    std::string s;
    for (int i = 0; s.size() < (4u << 20); ++i)
        s += "2026-12-26 21:03:18 INFO  worker[" + std::to_string(i % 97) + "] request handled in 12 ms, bytes=" +
             std::to_string(i * 37 % 100000) + " path=/api/daten/projekte\r\n";
    return s;
}

std::string farbig() {
    std::string s;
    for (int i = 0; s.size() < (4u << 20); ++i)
        s += "\x1b[1;34mdrwxr-xr-x\x1b[0m  2 root root \x1b[38;5;" + std::to_string(i % 256) + "m4096\x1b[0m Dez 26 \x1b[01;32m" +
             "datei-" + std::to_string(i) + ".txt\x1b[0m \x1b[48;2;20;40;60mmarkiert\x1b[49m\r\n";
    return s;
}

std::string vollbild() {
    std::string s;
    for (int bild = 0; s.size() < (4u << 20); ++bild) {
        s += "\x1b[H";
        for (int r = 0; r < ZEILEN; ++r) {
            s += "\x1b[" + std::to_string(r + 1) + ";1H\x1b[" + std::to_string(31 + (r + bild) % 7) + "m";
            s += std::string(SPALTEN - 10, static_cast<char>('a' + (r + bild) % 26));
            s += "\x1b[K";
        }
    }
    return s;
}

std::string breit() {
    std::string s;
    for (int i = 0; s.size() < (4u << 20); ++i) s += "日本語のテキスト 漢字 äöü ß € — " + std::to_string(i) + " 한국어 텍스트\r\n";
    return s;
}

void unser(benchmark::State& st, const std::string& daten) {
    terminal::Emulator e(ZEILEN, SPALTEN, 5000);
    for (auto _ : st) {
        for (size_t i = 0; i < daten.size(); i += 65536)
            e.fuettere(std::string_view(daten).substr(i, 65536));
        benchmark::DoNotOptimize(e.cz);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(daten.size()));
}

void libvterm(benchmark::State& st, const std::string& daten) {
    VTerm* vt = vterm_new(ZEILEN, SPALTEN);
    vterm_set_utf8(vt, 1);
    VTermScreen* scr = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(scr, 1);
    vterm_screen_reset(scr, 1);
    // In reads of 64 KiB as from a socket (one write of megabytes crashes libvterm 0.1.4).
    for (auto _ : st)
        for (size_t i = 0; i < daten.size(); i += 65536)
            vterm_input_write(vt, daten.data() + i, std::min<size_t>(65536, daten.size() - i));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(daten.size()));
    vterm_free(vt);
}

const std::string SCHLICHT = schlicht(), FARBIG = farbig(), VOLLBILD = vollbild(), BREIT = breit();

// One headless frame of the view painting a full 200 x 50 screen of coloured text (CPU only:
// ImGui builds the draw lists, nothing is rendered): bild/0 the steady frame with nothing new,
// bild/1 the frame after new output repainted the whole screen.
void bild(benchmark::State& st) {
    const bool nach_ausgabe = st.range(0) != 0;
    ImguiProbe kopflos(ImVec2(1700, 900));
    TerminalSitzung s;
    auto [sender, empfaenger] = terminal::neuer_kanal();
    s.sender = sender;
    s.parser = std::make_shared<terminal::Modell>(ZEILEN, SPALTEN, 5000);
    s.status = std::make_shared<Verbindungsstatus>();
    s.fokus_anfordern = false;
    std::string bildschirm = "\x1b[H";
    for (int r = 0; r < ZEILEN; ++r) {
        for (int c = 0; c < SPALTEN; c += 10)
            bildschirm += "\x1b[" + std::to_string(31 + (r + c / 10) % 7) + (c % 20 ? ";1" : "") + "m" + "wort" + std::to_string(c % 10) + "_abc";
        if (r + 1 < ZEILEN) bildschirm += "\r\n";
    }
    auto ein_bild = [&] { kopflos.bild([&] { terminal::zeige(s, 0); }); };
    for (int i = 0; i < 8; ++i) ein_bild();
    {
        std::lock_guard l(s.parser->sperre);
        s.parser->emu.groesse(ZEILEN, SPALTEN);
        s.parser->emu.fuettere(bildschirm);
    }
    for (int i = 0; i < 2; ++i) ein_bild();
    for (auto _ : st) {
        if (nach_ausgabe) {
            st.PauseTiming();
            {
                std::lock_guard l(s.parser->sperre);
                s.parser->emu.fuettere(bildschirm);
            }
            st.ResumeTiming();
        }
        ein_bild();
    }
    // The model stays 200 x 50 (the view's larger grid paints only what the model has).
    st.counters["spalten"] = s.parser->emu.spalten();
    st.counters["zeilen"] = s.parser->emu.zeilen();
    st.SetLabel(nach_ausgabe ? "after new output" : "steady");
}

}  // namespace

BENCHMARK(bild)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(unser, schlicht, SCHLICHT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libvterm, schlicht, SCHLICHT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(unser, farbig, FARBIG)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libvterm, farbig, FARBIG)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(unser, vollbild, VOLLBILD)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libvterm, vollbild, VOLLBILD)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(unser, breit, BREIT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libvterm, breit, BREIT)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
