// Remote desktop: decoding and compositing a 1920 x 1080 frame in each picture format, the
// texture upload of a full frame against a 64 x 64 dirty region, and the view's frame while the
// connection thread streams full frames into the display (both need a display, e.g. Xvfb).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <time.h>

#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <webp/encode.h>

#include "bildtext.h"
#include "fernsteuerung/anzeige.h"
#include "fernsteuerung/sitzung.h"
#include "fernsteuerung/textur.h"
#include "seiten/rdp.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr int B = 1920, H = 1080;
const char* const FORMATE[] = {"PNG", "JPEG", "WebP"};

// A desktop-like picture: flat areas, gradients and some fine detail.
std::vector<uint8_t> bild() {
    std::vector<uint8_t> p(size_t(B) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < B; ++x) {
            uint8_t* q = p.data() + (size_t(y) * B + x) * 4;
            const bool fenster = x > 300 && x < 1400 && y > 200 && y < 900;
            q[0] = fenster ? 230 : uint8_t(x / 8);
            q[1] = fenster ? uint8_t(((x / 7) ^ (y / 3)) & 1 ? 20 : 230) : uint8_t(y / 5);
            q[2] = fenster ? 230 : 120;
            q[3] = 255;
        }
    return p;
}

void schreiber(void* ziel, void* d, int n) {
    static_cast<std::string*>(ziel)->append(static_cast<const char*>(d), size_t(n));
}

std::string kodiert(int format) {
    auto p = bild();
    std::string aus;
    if (format == 0) stbi_write_png_to_func(schreiber, &aus, B, H, 4, p.data(), B * 4);
    if (format == 1) stbi_write_jpg_to_func(schreiber, &aus, B, H, 4, p.data(), 85);
    if (format == 2) {
        uint8_t* w = nullptr;
        size_t n = WebPEncodeRGBA(p.data(), B, H, B * 4, 80, &w);
        aus.assign(reinterpret_cast<char*>(w), n);
        WebPFree(w);
    }
    return aus;
}

void BM_BildDekodierenUndZeichnen(benchmark::State& st) {
    const std::string daten = kodiert(int(st.range(0)));
    Anzeige a;
    a.verarbeite({"size", "0", std::to_string(B), std::to_string(H)});
    Strom s;
    s.maske = 12;
    for (auto _ : st) {
        auto b = anzeige::dekodiere_bild(daten);
        a.zeichne(s, *b);
        benchmark::DoNotOptimize(a.ebenen[0].rgba.data());
    }
    st.SetLabel(FORMATE[st.range(0)]);
    st.counters["KiB"] = double(daten.size()) / 1024;
}
BENCHMARK(BM_BildDekodierenUndZeichnen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A hidden window whose GL context is current; none without a display.
struct GlFenster {
    GLFWwindow* f = nullptr;
    GlFenster() {
        if (!glfwInit()) return;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        f = glfwCreateWindow(64, 64, "bench", nullptr, nullptr);
        if (f) glfwMakeContextCurrent(f);
    }
    ~GlFenster() {
        if (f) glfwDestroyWindow(f);
    }
};

void BM_Hochladen(benchmark::State& st) {
    GlFenster gl;
    if (!gl.f) {
        st.SkipWithError("no GL window");
        return;
    }
    {
        auto p = bild();
        auto t = textur::neu(p.data(), B, H, true);
        const uint64_t seite = st.range(0) ? 64 : 0;
        for (auto _ : st) {
            if (seite) textur::ersetze(*t, p.data(), 500, 400, seite, seite);
            else textur::ersetze(*t, p.data(), 0, 0, B, H);
            glFinish();
        }
        st.SetLabel(seite ? "64 x 64 dirty" : "full frame");
    }
}
BENCHMARK(BM_Hochladen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One full desktop frame as the server streams it: the picture in blobs of 6,048 bytes, then "sync".
std::vector<guacamole::Anweisung> serverbild(int format) {
    static const char* const mimetypes[] = {"image/png", "image/jpeg", "image/webp"};
    const std::string daten = kodiert(format);
    std::vector<guacamole::Anweisung> f{{"img", "1", "12", "0", mimetypes[format], "0", "0"}};
    for (size_t i = 0; i < daten.size(); i += 6048)
        f.push_back({"blob", "1", anzeige::als_base64(std::string_view(daten).substr(i, 6048))});
    f.push_back({"end", "1"});
    f.push_back({"sync", "0"});
    return f;
}

// CPU time of the calling thread: a frame's own work, without lock waits and without the other
// threads of the machine.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The view's frame while full frames stream in: a producer thread applies them as the connection
// thread does (decoding outside the lock, compositing under it) and each iteration is one UI frame
// at 60 Hz drawing rdp::zeige in a headless ImGui frame, its uploads going to a hidden GL window;
// the first 60 frames show the picture before the stream starts. The iteration time is the
// frame's CPU time (the thread's clock, glFinish included); Bild_ruhig_ms is the mean of the
// frames with nothing new, Bild_neu_ms of those after a change,
// Bild_neu_max_ms their worst, Bild_wand_max_ms the worst frame by the wall clock (lock waits and
// the machine's load included). A fixed count of frames: a time goal would count only the work,
// not the 60 Hz pacing.
void BM_AnsichtWaehrendStrom(benchmark::State& st) {
    using Uhr = std::chrono::steady_clock;
    const auto ms = [](Uhr::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const auto folge = serverbild(int(st.range(0)));
    GlFenster gl;
    if (!gl.f) {
        st.SkipWithError("no GL window");
        return;
    }
    ImguiProbe kopflos(ImVec2(1920, 1200));
    RdpSitzung s;
    auto [sender, empfaenger] = terminal::neuer_kanal();
    s.sender = sender;
    s.fokus_anfordern = false;
    s.anzeige->a.verarbeite({"size", "0", std::to_string(B), std::to_string(H)});
    auto ein_bild = [&] {
        kopflos.bild([&] { rdp::zeige(s, 4); });
        glFinish();
        while (empfaenger.nimm()) {
        }
    };
    for (int i = 0; i < 20 && !s.textur; ++i) ein_bild();

    // The first frames show the picture with nothing new; then the stream starts.
    constexpr int RUHIG = 60;
    std::atomic<bool> los{false}, halt{false};
    std::atomic<uint64_t> bilder{0};
    std::thread erzeuger([&] {
        while (!los && !halt) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (!halt) {
            rdp::wende_an(*s.anzeige, folge);
            ++bilder;
        }
    });
    double ruhig_summe = 0, neu_summe = 0, neu_max = 0, wand_max = 0;
    uint64_t ruhige = 0, neue = 0;
    int n = 0;
    Uhr::time_point beginn;
    auto naechstes = Uhr::now();
    for (auto _ : st) {
        if (++n == RUHIG) los = true, beginn = Uhr::now();
        // New: a change arrived, or the view asked for the next frame to go on uploading.
        bool neu;
        {
            std::lock_guard l(s.anzeige->sperre);
            neu = s.anzeige->a.geaendert;
        }
        neu = neu || s.ctx.z->anfragen.exchange(0) > 0;
        const auto w0 = Uhr::now();
        const double c0 = cpu_ms();
        ein_bild();
        const double dauer = cpu_ms() - c0;
        const auto w1 = Uhr::now();
        st.SetIterationTime(dauer / 1e3);
        wand_max = std::max(wand_max, ms(w1 - w0));
        if (neu) neu_summe += dauer, neu_max = std::max(neu_max, dauer), ++neue;
        else ruhig_summe += dauer, ++ruhige;
        naechstes = std::max(naechstes + std::chrono::microseconds(16667), w1);
        std::this_thread::sleep_until(naechstes);
    }
    const double sekunden = std::chrono::duration<double>(Uhr::now() - beginn).count();
    halt = true;
    erzeuger.join();

    st.counters["Bild_ruhig_ms"] = ruhige ? ruhig_summe / double(ruhige) : 0;
    st.counters["Bild_neu_ms"] = neue ? neu_summe / double(neue) : 0;
    st.counters["Bild_neu_max_ms"] = neu_max;
    st.counters["Bild_wand_max_ms"] = wand_max;
    st.counters["Bilder_ruhig"] = double(ruhige);
    st.counters["Serverbilder_s"] = double(bilder) / sekunden;
    st.SetLabel(FORMATE[st.range(0)]);
}
BENCHMARK(BM_AnsichtWaehrendStrom)
    ->Arg(0)->Arg(1)->Arg(2)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
