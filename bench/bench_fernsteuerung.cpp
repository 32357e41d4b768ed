// Remote desktop: decoding and compositing a 1920 x 1080 frame in each picture format, the
// texture upload of a full frame against a 64 x 64 dirty region (needs a display, e.g. Xvfb), and
// the UI thread's frame while the connection thread streams full frames into the display.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <webp/encode.h>

#include "fernsteuerung/anzeige.h"
#include "fernsteuerung/sitzung.h"
#include "fernsteuerung/textur.h"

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

// A producer thread applies full frames as fast as the connection thread can (decoding outside
// the lock, compositing under it) while each iteration is one UI frame at 60 Hz doing what the
// view does under the lock: upload the dirty region of layer 0 and clear it. The iteration time
// is the frame's own work (lock wait, upload, glFinish), without the wait for the next frame.
// Without a display the dirty rows are copied into a buffer in place of the texture. A fixed
// count of frames: a time goal would count only the work, not the 60 Hz pacing.
void BM_AnsichtWaehrendStrom(benchmark::State& st) {
    using Uhr = std::chrono::steady_clock;
    const auto ms = [](Uhr::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const auto folge = serverbild(int(st.range(0)));
    GlFenster gl;
    GeteilteAnzeige g;
    g.a.verarbeite({"size", "0", std::to_string(B), std::to_string(H)});
    std::atomic<bool> halt{false};
    std::atomic<uint64_t> bilder{0};
    std::thread erzeuger([&] {
        while (!halt) {
            rdp::wende_an(g, folge);
            ++bilder;
        }
    });

    std::shared_ptr<Textur> t;
    std::vector<uint8_t> kopie(size_t(B) * H * 4);
    double warten_max = 0, warten_summe = 0, bild_max = 0, geaendert_summe = 0;
    uint64_t geaenderte = 0;
    const auto beginn = Uhr::now();
    const uint64_t bilder_beginn = bilder;
    auto naechstes = beginn;
    for (auto _ : st) {
        const auto t0 = Uhr::now();
        std::unique_lock l(g.sperre);
        const auto t1 = Uhr::now();
        Anzeige& a = g.a;
        const bool geaendert = a.geaendert && a.schmutzig;
        if (geaendert) {
            const Ebene& eb = a.ebenen.at(0);
            const Rechteck& r = *a.schmutzig;
            if (!gl.f) {
                for (int64_t y = r.y; y < r.y + r.hoehe; ++y) {
                    const size_t von = (size_t(y) * eb.breite + size_t(r.x)) * 4;
                    std::memcpy(kopie.data() + von, eb.rgba.data() + von, size_t(r.breite) * 4);
                }
            } else if (!t || t->breite != eb.breite || t->hoehe != eb.hoehe) {
                t = textur::neu(eb.rgba.data(), eb.breite, eb.hoehe, true);
            } else {
                textur::ersetze(*t, eb.rgba.data(), uint64_t(r.x), uint64_t(r.y), uint64_t(r.breite), uint64_t(r.hoehe));
            }
        }
        a.geaendert = false;
        a.schmutzig.reset();
        l.unlock();
        if (gl.f) glFinish();
        const auto t2 = Uhr::now();
        st.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
        warten_max = std::max(warten_max, ms(t1 - t0));
        warten_summe += ms(t1 - t0);
        bild_max = std::max(bild_max, ms(t2 - t0));
        if (geaendert) geaendert_summe += ms(t2 - t0), ++geaenderte;
        naechstes = std::max(naechstes + std::chrono::microseconds(16667), t2);
        std::this_thread::sleep_until(naechstes);
    }
    const double sekunden = std::chrono::duration<double>(Uhr::now() - beginn).count();
    halt = true;
    erzeuger.join();

    const double n = double(std::max<int64_t>(st.iterations(), 1));
    st.counters["Warten_max_ms"] = warten_max;
    st.counters["Warten_mittel_ms"] = warten_summe / n;
    st.counters["Bild_max_ms"] = bild_max;
    st.counters["Bild_neu_ms"] = geaenderte ? geaendert_summe / double(geaenderte) : 0;  // frames with an upload
    st.counters["Serverbilder_s"] = double(bilder - bilder_beginn) / sekunden;
    st.SetLabel(std::string(FORMATE[st.range(0)]) + (gl.f ? ", GL upload" : ", no display: row copy"));
}
BENCHMARK(BM_AnsichtWaehrendStrom)
    ->Arg(0)->Arg(1)->Arg(2)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
