// Remote desktop: decoding and compositing a 1920 x 1080 frame in each picture format, and the
// texture upload of a full frame against a 64 x 64 dirty region (needs a display, e.g. Xvfb).
#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <webp/encode.h>

#include "fernsteuerung/anzeige.h"
#include "fernsteuerung/textur.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr int B = 1920, H = 1080;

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
    st.SetLabel(st.range(0) == 0 ? "PNG" : st.range(0) == 1 ? "JPEG" : "WebP");
    st.counters["KiB"] = double(daten.size()) / 1024;
}
BENCHMARK(BM_BildDekodierenUndZeichnen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Hochladen(benchmark::State& st) {
    if (!glfwInit()) {
        st.SkipWithError("no display");
        return;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* f = glfwCreateWindow(64, 64, "bench", nullptr, nullptr);
    if (!f) {
        st.SkipWithError("no GL window");
        return;
    }
    glfwMakeContextCurrent(f);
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
    glfwDestroyWindow(f);
}
BENCHMARK(BM_Hochladen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
