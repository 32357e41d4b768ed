/*
 * Creates OpenGL textures from RGBA pixels, updates parts of them and deletes them with their
 * handle. Each call needs the GL context current and leaves its texture bound.
 */
#include "fernsteuerung/textur.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

#ifndef GL_CLAMP_TO_EDGE
// Headers that stop at OpenGL 1.1 lack this constant.
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

// An id of 0 means that no texture was created.
Textur::~Textur() {
    if (id) {
        GLuint n = id;
        glDeleteTextures(1, &n);
    }
}

namespace textur {

std::shared_ptr<Textur> neu(const uint8_t* rgba, uint64_t breite, uint64_t hoehe, bool glatt) {
    auto t = std::make_shared<Textur>();
    GLuint n = 0;
    glGenTextures(1, &n);
    t->id = n, t->breite = breite, t->hoehe = hoehe;
    glBindTexture(GL_TEXTURE_2D, n);
    const GLint filter = glatt ? GL_LINEAR : GL_NEAREST;
    // Must be set: GL's default minifying filter expects mipmaps, and without them the texture
    // would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Zero means tightly packed rows, whatever an earlier upload had set.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(breite), GLsizei(hoehe), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return t;
}

void ersetze(Textur& t, const uint8_t* rgba, uint64_t x, uint64_t y, uint64_t breite, uint64_t hoehe) {
    if (!breite || !hoehe) return;
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Only the dirty part goes up: the row length lets GL step over the rest of each row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(t.breite));
    // The image must be as wide as the texture: with width 100, x 10 and y 2 reading starts at
    // byte (200 + 10) * 4 = 840.
    glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(breite), GLsizei(hoehe), GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba + (y * t.breite + x) * 4);
    // Reset, or later uploads elsewhere would step through their rows with this width.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

}  // namespace textur
