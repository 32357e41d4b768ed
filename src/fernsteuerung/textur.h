#pragma once
// An OpenGL texture from 8-bit RGBA pixels (straight alpha), for ImGui's image drawing.
// UI thread only; released with the last handle.
#include <cstdint>
#include <memory>

struct Textur {
    uint32_t id = 0;
    uint64_t breite = 0, hoehe = 0;
    ~Textur();
};

namespace textur {
// `glatt`: linear filtering, else nearest neighbour; edges clamped, no mipmaps.
std::shared_ptr<Textur> neu(const uint8_t* rgba, uint64_t breite, uint64_t hoehe, bool glatt);
// Replaces the rows and columns of a sub-rectangle in place; `rgba` is the whole image.
void ersetze(Textur& t, const uint8_t* rgba, uint64_t x, uint64_t y, uint64_t breite, uint64_t hoehe);
}
