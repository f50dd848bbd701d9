// The title card as the main sequence builds it, drawn into the test window: where it lands,
// which way up it stands and what it holds.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "gfx/textures.h"
#include "shell/title_card.h"
#include "tests/gl_context.h"

namespace
{

struct RowInk
{
    int lit = 0;       // pixels brighter than 0 in any channel
    int max_red = 0;   // 0..255
    bool grey = true;  // red = green = blue everywhere
};

RowInk InkOfRow(const Pixels &p, int y)
{
    RowInk ink;
    for (int x = 0; x < p.width; ++x)
    {
        const uint8_t *px = p.At(x, y);
        ink.lit += (px[0] | px[1] | px[2]) != 0;
        ink.max_red = std::max<int>(ink.max_red, px[0]);
        ink.grey = ink.grey && px[0] == px[1] && px[1] == px[2];
    }
    return ink;
}

}  // namespace

using TitleCardTest = GlTest;

TEST_F(TitleCardTest, FillsRows150To449UprightGreyOnBlack)
{
    BuildTitleTexture();
    ASSERT_NE(FindTexture(TITLE_TEXTURE_NAME), 0u);
    ASSERT_EQ(BuildTitleScene(), 1);
    ASSERT_EQ(title_scene.layer_count, 1);
    EXPECT_EQ(title_scene.layers[0].texture, FindTexture(TITLE_TEXTURE_NAME));

    DrawSpriteScene(title_scene, 0.0f);
    const Pixels p = ReadBackPixels(0, 0, TEST_WINDOW_WIDTH, TEST_WINDOW_HEIGHT);
    // The card spans rows 150..449 (the texture's 512 rows squeezed into 300); the texture's
    // top rows are black, so check the text bands: the title's 52-pixel capitals sit over
    // texture rows 205..256 → window rows 150 + 205 × 300 / 512 ≈ 270 to ≈ 300, the credit
    // line below them down to ≈ 331.
    int first_lit = -1, last_lit = -1;
    for (int y = 0; y < TEST_WINDOW_HEIGHT; ++y)
    {
        const RowInk ink = InkOfRow(p, y);
        EXPECT_TRUE(ink.grey) << "row " << y;
        if (ink.lit)
        {
            if (first_lit < 0)
                first_lit = y;
            last_lit = y;
        }
    }
    EXPECT_NEAR(first_lit, 150 + 205 * 300 / 512, 2);
    EXPECT_NEAR(last_lit, 150 + 310 * 300 / 512, 2);
    // Upright: the title (dimmer, blue-only source) is above the credit line (the brightest).
    EXPECT_LT(InkOfRow(p, 285).max_red, 200);
    EXPECT_GT(InkOfRow(p, 285).lit, 100);
    EXPECT_EQ(InkOfRow(p, 320).max_red, 255);
    // Not mirrored: the title starts with the T's bar at the left, whose left end is at texture
    // column ≈ 5 → window column ≈ 8, and ends with the K's arm near column 793.
    const int bar_y = 150 + 208 * 300 / 512;
    EXPECT_GT(p.Red(20, bar_y), 0) << "the T's bar";
    EXPECT_EQ(p.Red(20, 295), 0) << "left of the T's stem at the foot";

    // Unblended: the card replaces what was below it, black over a white background.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawSpriteScene(title_scene, 0.0f);
    const Pixels over_white = ReadBackPixels(0, 0, TEST_WINDOW_WIDTH, TEST_WINDOW_HEIGHT);
    EXPECT_EQ(over_white.Red(400, 149), 255) << "above the card";
    EXPECT_EQ(over_white.Red(400, 151), 0) << "the card's black top";
    EXPECT_EQ(over_white.Red(400, 448), 0) << "the card's black bottom";
    EXPECT_EQ(over_white.Red(400, 450), 255) << "below the card";
    EXPECT_EQ(over_white.Red(0, 300), 0) << "the card's left edge";
    EXPECT_EQ(over_white.Red(799, 300), 0) << "its right edge";
}
