// The GLU call the program makes that Emscripten's emulation lacks (it has gluOrtho2D):
// gluBuild2DMipmaps for images whose sides are powers of two, each level the rounded mean of 2 × 2
// texels of the one above, as the Linux GLU makes them, so the card filters alike.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

bool IsPowerOfTwo(GLsizei n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

int ComponentsOf(GLenum format)
{
    switch (format)
    {
        case GL_LUMINANCE:
        case GL_ALPHA: return 1;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: return 3;
        case GL_RGBA: return 4;
        default: return 0;
    }
}

// The next level down: a side of 1 stays 1, the two (or four) texels it had are averaged.
void Halve(const uint8_t *from, GLsizei width, GLsizei height, int components, uint8_t *to)
{
    const GLsizei half_width = width > 1 ? width / 2 : 1;
    const GLsizei half_height = height > 1 ? height / 2 : 1;
    const GLsizei dx = width > 1 ? 1 : 0;
    const GLsizei dy = height > 1 ? 1 : 0;
    for (GLsizei y = 0; y < half_height; y++)
        for (GLsizei x = 0; x < half_width; x++)
            for (int c = 0; c < components; c++)
            {
                const GLsizei sx = x * 2, sy = y * 2;
                auto at = [&](GLsizei px, GLsizei py)
                { return unsigned(from[(size_t(py) * width + px) * components + c]); };
                // A side of 1 counts each of its two texels twice: their rounded mean.
                const unsigned sum =
                    at(sx, sy) + at(sx + dx, sy) + at(sx, sy + dy) + at(sx + dx, sy + dy);
                to[(size_t(y) * half_width + x) * components + c] = uint8_t((sum + 2) / 4);
            }
}

}  // namespace

extern "C" GLint gluBuild2DMipmaps(GLenum target, GLint internal_format, GLsizei width,
                                   GLsizei height, GLenum format, GLenum type, const void *data)
{
    const int components = ComponentsOf(format);
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || components == 0)
        return GLU_INVALID_VALUE;
    if (type != GL_UNSIGNED_BYTE)
        return GLU_INVALID_ENUM;
    (void)internal_format;  // WebGL takes the format as the internal format
    const size_t bytes = size_t(width) * size_t(height) * size_t(components);
    auto *level = static_cast<uint8_t *>(std::malloc(bytes));
    auto *next = static_cast<uint8_t *>(std::malloc(bytes / 2 + components));
    if (!level || !next)
    {
        std::free(level);
        std::free(next);
        return GLU_OUT_OF_MEMORY;
    }
    std::memcpy(level, data, bytes);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLint index = 0;; index++)
    {
        glTexImage2D(target, index, GLint(format), width, height, 0, format, type, level);
        if (width == 1 && height == 1)
            break;
        Halve(level, width, height, components, next);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        uint8_t *swap = level;
        level = next;
        next = swap;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    std::free(level);
    std::free(next);
    return 0;
}
