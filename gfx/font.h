// Lines of text in the built-in 4 x 6 pixel font: one 64 x 64 luminance texture holds all
// 96 glyphs, and every character is one textured quad.
#pragma once

#include <cstdint>

constexpr float CELL_WIDTH = 0.01f;           // character quad width, device coordinates
constexpr float CELL_HEIGHT = 0.02f;          // character quad height, device coordinates
constexpr float GLYPH_TEX_WIDTH = 0.0625f;    // glyph cell width in texture coordinates, 1/16
constexpr float GLYPH_TEX_HEIGHT = 0.09375f;  // glyph cell height in texture coordinates, 6/64
constexpr int FONT_TEXTURE_SIZE = 64;         // texels a side

// GL texture name of the font, set by BuildFontTexture; 0 before.
extern unsigned int font_texture;

// Where one character lands: the quad's top-left corner and its glyph's texture corner.
struct GlyphQuad
{
    float x;  // left edge, device coordinates
    float y;  // top edge, device coordinates
    float u;  // left edge of the glyph cell, texture coordinates 0 to 1
    float v;  // top edge of the glyph cell (texture row 0 is the top of the image)
};

// Texel byte of bit `bit` (0 to 7) of FONT_BITMAP byte `byte_index` (0 to 287): 255 or 0.
uint8_t FontTexel(int byte_index, int bit);
// Fills the 64 x 64 staging image of the texture (4096 bytes, rows 36 to 63 zero).
void FillFontImage(uint8_t *image);
// Glyph index (0 to 95) for a character code; codes outside 32 to 127 give 0, the blank.
int GlyphIndex(uint8_t code);
// Mode 0: x is a column and y a row of character cells from the top-left corner; any
// other mode: x and y are the device coordinates of the quad's top-left corner.
GlyphQuad ComputeGlyphQuad(uint8_t code, uint8_t mode, float x, float y);

// Needs a current GL context; leaves 2D texturing enabled and font_texture bound.
void BuildFontTexture();
// Draw with font_texture bound, texturing on and identity matrices; they set no state.
void DrawGlyph(uint8_t code, uint8_t mode, float x, float y);
// The first character goes one cell left of x: column 1 in mode 0 is the left edge.
void DrawTextLine(const char *text, uint8_t mode, float x, float y);
