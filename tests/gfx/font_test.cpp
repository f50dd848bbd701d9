// The bitmap font: texture bytes, glyph placement, and what a drawn line lights.
#include "gfx/font.h"

#include "data/font_bitmap.h"
#include "gfx/glstate.h"
#include "tests/gl_context.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Texel (column c, row r) of the 64 x 36 font image, straight from the bit layout.
bool FontBit(int c, int r)
{
    // FONT_BITMAP holds 8 bytes per texel row (64 columns), and bit c % 8 of a byte is column c
    // within its group of eight, lowest bit leftmost; for example column 9, row 2 reads bit 1 of
    // byte 17.
    return (FONT_BITMAP[8 * r + c / 8] >> (c % 8)) & 1;
}

// The 4 x 6 texels of a glyph as a picture, '#' lit, '.' dark, rows from the top.
std::string GlyphPicture(int code)
{
    // Glyphs start at code 32 and sit 16 to a row of 4 x 6 cells, so 96 cells fill the 64 x 36
    // image; '0' (48) is g = 16, the cell at texel columns 0 to 3, rows 6 to 11.
    int g = code - 32;
    std::string picture;
    for (int r = 0; r < 6; r++)
    {
        for (int c = 0; c < 4; c++)
            picture += FontBit(4 * (g % 16) + c, 6 * (g / 16) + r) ? '#' : '.';
        // Each picture row is four characters and a newline, so texel (x, y) is at index y * 5 +
        // x, which the cell-mode draw test relies on.
        picture += '\n';
    }
    return picture;
}

}  // namespace

TEST(FontTexel, IsFullByteForSetBitAndZeroOtherwise)
{
    // Byte 1 is 0xAA: odd bits set. Byte 280 (row 35, byte 0) is 0x82.
    struct Case
    {
        // texel is what FontTexel must give for the given bit of FONT_BITMAP[byte_index]: a whole
        // 255 or 0, never the bit's value.
        int byte_index, bit;
        uint8_t texel;
    } cases[] = {
        {1,   0, 0  },
        {1,   1, 255},
        {1,   7, 255},
        {1,   6, 0  },
        {280, 1, 255},
        {280, 7, 255},
        {280, 2, 0  },
        {287, 4, 255},
        {287, 3, 0  }
    };
    for (const Case &c : cases)
        EXPECT_EQ(FontTexel(c.byte_index, c.bit), c.texel) << c.byte_index << " bit " << c.bit;
}

TEST(FontImage, HoldsEveryBitAsATexelAndZeroBelowTheGlyphs)
{
    uint8_t image[64 * 64];
    // The 0x5A fill shows any byte FillFontImage leaves unwritten, since every byte of the 64 x 64
    // image must come out 255 or 0.
    std::fill_n(image, sizeof image, 0x5A);
    FillFontImage(image);
    for (int r = 0; r < 64; r++)
        for (int c = 0; c < 64; c++)
        {
            // Rows 36 to 63 lie below the six rows of glyph cells (6 x 6 = 36) and must stay zero.
            uint8_t want = r < 36 && FontBit(c, r) ? 255 : 0;
            ASSERT_EQ(image[64 * r + c], want) << "column " << c << " row " << r;
        }
}

TEST(FontImage, GlyphsHaveTheirShapes)
{
    EXPECT_EQ(GlyphPicture(' '), "....\n....\n....\n....\n....\n....\n");
    // Code 127 is the last glyph, g = 95, cell column 15 and cell row 5, texels 60 to 63 by 30 to
    // 35.
    EXPECT_EQ(GlyphPicture(127), "####\n####\n####\n####\n####\n####\n");
    EXPECT_EQ(GlyphPicture('0'), "..##\n.#.#\n.#.#\n.#.#\n.##.\n....\n");
    EXPECT_EQ(GlyphPicture(':'), "....\n....\n..#.\n....\n..#.\n....\n");
    EXPECT_EQ(GlyphPicture('g'), "....\n....\n.###\n.#.#\n...#\n.###\n");  // descender
}

// u and v are the glyph cell's corner in texture units: 0.0625 is 4 of 64 texels and 0.09375 is 6
// of 64. 't' (116) is g = 84, cell 4 across and 5 down. In mode 0 x and y count cells, giving -1 +
// 0.01 x and 1 - 0.02 y (4 and 6 pixels of the 800 x 600 window the glstate point test assumes);
// in mode 1 they pass through as device coordinates. The blank and any code outside 33 to 127 give
// u = v = 0.
TEST(GlyphQuad, PlacesCellsAndGlyphCorners)
{
    struct Case
    {
        uint8_t code, mode;
        float x, y;
        GlyphQuad want;
    } cases[] = {
        {'t',  0, 0.0f,  0.0f,  {-1.0f, 1.0f, 4 * 0.0625f, 5 * 0.09375f}  },
        {'i',  0, 1.0f,  0.0f,  {-0.99f, 1.0f, 9 * 0.0625f, 4 * 0.09375f} },
        {'0',  0, 10.0f, 3.0f,  {-0.9f, 0.94f, 0.0f, 0.09375f}            },
        {' ',  1, 0.0f,  0.0f,  {0.0f, 0.0f, 0.0f, 0.0f}                  },
        {127,  1, -0.5f, 0.25f, {-0.5f, 0.25f, 15 * 0.0625f, 5 * 0.09375f}},
 // Control codes and codes above 127 draw the blank.
        {'\t', 1, 0.0f,  0.0f,  {0.0f, 0.0f, 0.0f, 0.0f}                  },
        {'\n', 1, 0.0f,  0.0f,  {0.0f, 0.0f, 0.0f, 0.0f}                  },
        {128,  1, 0.0f,  0.0f,  {0.0f, 0.0f, 0.0f, 0.0f}                  },
        {255,  1, 0.0f,  0.0f,  {0.0f, 0.0f, 0.0f, 0.0f}                  },
    };
    for (const Case &c : cases)
    {
        GlyphQuad q = ComputeGlyphQuad(c.code, c.mode, c.x, c.y);
        EXPECT_FLOAT_EQ(q.x, c.want.x) << "code " << int(c.code);
        EXPECT_FLOAT_EQ(q.y, c.want.y) << "code " << int(c.code);
        EXPECT_FLOAT_EQ(q.u, c.want.u) << "code " << int(c.code);
        EXPECT_FLOAT_EQ(q.v, c.want.v) << "code " << int(c.code);
    }
}

class FontGlTest : public GlTest
{
  protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // Building the texture issues GL calls, so it follows the base SetUp that provides the
        // context.
        BuildFontTexture();
    }

    // Draws as the frame loop does: additive white onto black, identity matrices.
    static void DrawOverlay(const char *text, uint8_t mode, float x, float y)
    {
        // Additive white onto the black window makes each lit texel exactly 255 and leaves dark
        // texels at 0; identity matrices make the quad's coordinates device coordinates.
        ApplyGlPreset(PRESET_BLEND | PRESET_TEXTURE);
        glColor3f(1, 1, 1);
        glBlendFunc(GL_ONE, GL_ONE);
        ResetMatrices();
        glBindTexture(GL_TEXTURE_2D, font_texture);
        DrawTextLine(text, mode, x, y);
    }
};

TEST_F(FontGlTest, TextureHoldsTheFontImageExactly)
{
    GLint width = 0, height = 0, filter = 0, wrap = 0;
    glBindTexture(GL_TEXTURE_2D, font_texture);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);

    uint8_t want[64 * 64];
    FillFontImage(want);
    uint8_t got[64 * 64] = {};
    // One-byte packing returns the luminance texels row after row with no padding, the same layout
    // FillFontImage writes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, got);
    EXPECT_EQ(0, std::memcmp(want, got, sizeof want));
}

// The overlay lights exactly the glyph texels, one pixel each, in 4 x 6 cells from the
// top-left pixel, and nothing else in the row.
TEST_F(FontGlTest, LineInCellModeLightsExactlyTheGlyphPixels)
{
    // Thirteen cells span 52 pixels; the trailing blanks and the 28 pixels after them must stay
    // dark.
    const std::string text = "time:1234    ";
    DrawOverlay(text.c_str(), 0, 1.0f, 0.0f);
    // The 8 rows read include two below the 6-pixel cells, which must also be dark.
    Pixels p = ReadBackPixels(0, 0, 80, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 80; x++)
        {
            // Pixel x falls in cell x / 4; for example x = 21, y = 2 is cell 5, '1', picture index
            // 2 * 5 + 1 = 11.
            size_t i = static_cast<size_t>(x / 4);
            bool lit = y < 6 && i < text.size() && GlyphPicture(text[i])[y * 5 + x % 4] == '#';
            ASSERT_EQ(p.Red(x, y), lit ? 255 : 0) << "x " << x << " y " << y;
            // White colour with a luminance texture lights all three channels equally.
            ASSERT_EQ(p.Green(x, y), p.Red(x, y));
            ASSERT_EQ(p.Blue(x, y), p.Red(x, y));
        }
}

TEST_F(FontGlTest, DeviceModeSolidBlockCoversFourBySixPixels)
{
    // Mode 1: x is the device x of character 1; character 0 lands one cell left of it.
    DrawOverlay("\x7f", 1, 0.01f, 0.0f);
    // Character 0 lands at device (0, 0), pixel (400, 300) from the top-left; the read starts 4
    // pixels above and left of it, so the block must fill x 4 to 7 and y 4 to 9 with a dark margin
    // all round.
    Pixels p = ReadBackPixels(396, 296, 12, 14);
    for (int y = 0; y < 14; y++)
        for (int x = 0; x < 12; x++)
        {
            bool inside = x >= 4 && x < 8 && y >= 4 && y < 10;
            ASSERT_EQ(p.Red(x, y), inside ? 255 : 0) << "x " << x << " y " << y;
        }
}

TEST_F(FontGlTest, BlanksControlCodesAndEmptyTextDrawNothing)
{
    DrawOverlay("", 0, 1.0f, 0.0f);
    // Six cells, 24 pixels, that map to the blank; the 40 x 12 read covers them with a margin.
    DrawOverlay(" \t\n\x01\x80\xff", 0, 1.0f, 0.0f);
    Pixels p = ReadBackPixels(0, 0, 40, 12);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            ASSERT_EQ(p.Red(x, y) | p.Green(x, y) | p.Blue(x, y), 0) << "x " << x << " y " << y;
}
