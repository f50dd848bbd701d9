// The bitmap font: texture built once from FONT_BITMAP, one quad per character. In the
// 800 x 600 viewport a quad covers 4 x 6 pixels, one pixel a texel, so nearest filtering
// keeps every glyph exact.
#include "gfx/font.h"

#include "data/font_bitmap.h"

#include <GL/gl.h>
#include <GL/glext.h>

// Builds the font texture once from FONT_BITMAP and draws text as one textured quad per character.
// FillFontImage unpacks the bitmap into the staging image that BuildFontTexture uploads, and
// DrawTextLine hands each character to DrawGlyph, which gets its corner and texture cell from
// ComputeGlyphQuad.
unsigned int font_texture;

namespace
{

constexpr int FONT_IMAGE_BYTES = FONT_TEXTURE_SIZE * FONT_TEXTURE_SIZE;
constexpr int GLYPHS_PER_ROW = 16;

uint8_t font_image[FONT_IMAGE_BYTES];  // staging image of the upload

}  // namespace

uint8_t FontTexel(int byte_index, int bit)
{
    return (FONT_BITMAP[byte_index] >> bit) & 1 ? 255 : 0;
}

void FillFontImage(uint8_t *image)
{
    // Byte r fills texels 8r to 8r+7, bit 0 leftmost; a 64-texel row holds eight bytes, so byte 9
    // starts at row 1, column 8.
    for (int r = 0; r < FONT_BITMAP_SIZE; r++)
        for (int b = 0; b < 8; b++)
            image[8 * r + b] = FontTexel(r, b);
    // Zeroing the tail keeps every cell past the bitmap blank.
    for (int i = 8 * FONT_BITMAP_SIZE; i < FONT_IMAGE_BYTES; i++)
        image[i] = 0;
}

int GlyphIndex(uint8_t code)
{
    return code >= 32 && code <= 127 ? code - 32 : 0;
}

GlyphQuad ComputeGlyphQuad(uint8_t code, uint8_t mode, float x, float y)
{
    int glyph = GlyphIndex(code);
    GlyphQuad quad;
    if (mode == 0)
    {
        // Column 0 maps to -1, the left edge, and row 0 to +1, the top; column 50 gives x = -0.5.
        quad.x = static_cast<float>(x * 0.01 - 1.0);
        quad.y = static_cast<float>(1.0 - y * 0.02);
    }
    else
    {
        quad.x = x;
        quad.y = y;
    }
    // Sixteen glyphs per texture row: 'A' (65) is glyph 33, cell column 1, row 2, so u = 0.0625
    // and v = 0.1875.
    quad.u = static_cast<float>(glyph % GLYPHS_PER_ROW) * GLYPH_TEX_WIDTH;
    quad.v = static_cast<float>(glyph / GLYPHS_PER_ROW) * GLYPH_TEX_HEIGHT;
    return quad;
}

void BuildFontTexture()
{
    FillFontImage(font_image);
    glGenTextures(1, &font_texture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, font_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows of 64 one-byte texels are 4-aligned already; the default unpack alignment holds.
    glTexImage2D(GL_TEXTURE_2D, 0, 1, FONT_TEXTURE_SIZE, FONT_TEXTURE_SIZE, 0, GL_LUMINANCE,
                 GL_UNSIGNED_BYTE, font_image);
}

void DrawGlyph(uint8_t code, uint8_t mode, float x, float y)
{
    GlyphQuad q = ComputeGlyphQuad(code, mode, x, y);
    glBegin(GL_QUADS);
    glTexCoord2f(q.u, q.v);
    glVertex2f(q.x, q.y);
    // The quad runs down from q.y while v grows, so the glyph's top texel row lands at the quad's
    // top.
    glTexCoord2f(q.u + GLYPH_TEX_WIDTH, q.v);
    glVertex2f(q.x + CELL_WIDTH, q.y);
    glTexCoord2f(q.u + GLYPH_TEX_WIDTH, q.v + GLYPH_TEX_HEIGHT);
    glVertex2f(q.x + CELL_WIDTH, q.y - CELL_HEIGHT);
    glTexCoord2f(q.u, q.v + GLYPH_TEX_HEIGHT);
    glVertex2f(q.x, q.y - CELL_HEIGHT);
    glEnd();
}

void DrawTextLine(const char *text, uint8_t mode, float x, float y)
{
    for (int i = 0; text[i] != 0; i++)
    {
        // Each character steps one cell right: a whole column in mode 0, CELL_WIDTH device units
        // otherwise.
        float column =
            mode == 0 ? x + static_cast<float>(i) - 1.0f : static_cast<float>(x + (i - 1) * 0.01);
        DrawGlyph(static_cast<uint8_t>(text[i]), mode, column, y);
    }
}
