// Sprite scenes drawn on a real GL context: orientation of the texture, keys and easings as
// they reach the colour, the blend modes and the state the drawing leaves behind.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <cmath>

#include "gfx/sprites.h"
#include "gfx/textures.h"
#include "tests/gl_context.h"

namespace
{

SpriteKey Key(int32_t time, float red, uint8_t ease = EASE_LINEAR)
{
    SpriteKey key{};
    key.time = time;
    key.x = 512;
    key.y = 384;
    key.ease = ease;
    key.width = 1024;
    key.height = 768;
    key.red = red;
    key.green = key.blue = key.alpha = 255;
    return key;
}

float CurrentRed()
{
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    return colour[0];
}

// A texture whose quadrants tell up from down and left from right: bottom-left red,
// bottom-right green, top-left blue, top-right white (layer row 0 is the bottom).
GLuint QuadrantTexture()
{
    TextureLayer &layer = texture_workspace.layers[4];
    layer.width = layer.height = LAYER_SIZE;
    for (int r = 0; r < LAYER_SIZE; ++r)
        for (int c = 0; c < LAYER_SIZE; ++c)
        {
            uint8_t *p = layer.pixels + r * LAYER_STRIDE + c * 4;
            const bool top = r >= 256, right = c >= 256;
            p[0] = (!top && !right) || (top && right) ? 255 : 0;
            p[1] = (!top && right) || (top && right) ? 255 : 0;
            p[2] = top ? 255 : 0;
            p[3] = 255;
        }
    RegisterTexture("sprites-quadrants", layer);
    return FindTexture("sprites-quadrants");
}

}  // namespace

using SpriteSceneTest = GlTest;

TEST_F(SpriteSceneTest, FullSceneQuadShowsTheTextureUprightAndUnmirrored)
{
    SpriteKey key = Key(0, 255);
    SpriteLayer layer{QuadrantTexture(), 1, BLEND_NONE, &key};
    const SpriteScene scene{1, 0, &layer};
    DrawSpriteScene(scene, 0.0f);
    const Pixels p = ReadBackPixels(0, 0, TEST_WINDOW_WIDTH, TEST_WINDOW_HEIGHT);
    struct Probe
    {
        int x, y;  // window pixels from the top-left
        uint8_t r, g, b;
    };
    const Probe probes[] = {
        {100, 100, 0,   0,   255}, // top-left: blue
        {700, 100, 255, 255, 255}, // top-right: white
        {100, 500, 255, 0,   0  }, // bottom-left: red
        {700, 500, 0,   255, 0  }, // bottom-right: green
  // The quad reaches the corners (the very edge pixels blend with the opposite edge, as
  // the texture repeats).
        {3,   3,   0,   0,   255},
        {796, 596, 0,   255, 0  },
    };
    for (const Probe &k : probes)
    {
        EXPECT_EQ(p.Red(k.x, k.y), k.r) << k.x << ", " << k.y;
        EXPECT_EQ(p.Green(k.x, k.y), k.g) << k.x << ", " << k.y;
        EXPECT_EQ(p.Blue(k.x, k.y), k.b) << k.x << ", " << k.y;
    }
}

TEST_F(SpriteSceneTest, KeysAroundTheTimeSetTheColour)
{
    // Red goes 0 → 255 from time 100 to 200, then 255 → 51 by time 300.
    SpriteKey keys[3] = {Key(100, 0), Key(200, 255), Key(300, 51)};
    SpriteLayer layer{0, 3, BLEND_NONE, keys};
    const SpriteScene scene{1, 0, &layer};
    struct Case
    {
        float time;
        float red;
    };
    const Case cases[] = {
        {-1000.0f, 0.0f}, // before the first key: the first key
        {100.0f,   0.0f}, // at a key: that key
        {150.0f,   0.5f}, // halfway
        {200.0f,   1.0f},
        {250.0f,   0.6f}, // (255 + 51) / 2 / 255
        {300.0f,   0.2f},
        {5000.0f,  0.2f}, // after the last key: the last key
    };
    for (const Case &k : cases)
    {
        DrawSpriteScene(scene, k.time);
        EXPECT_NEAR(CurrentRed(), k.red, 1e-4f) << k.time;
    }
}

TEST_F(SpriteSceneTest, SegmentEasesWithTheEarlierKeysEasing)
{
    struct Case
    {
        uint8_t first_ease;
        float red;  // at u = 0.5 of 0 → 255
    };
    const Case cases[] = {
        {EASE_LINEAR,   0.5f      },
        {EASE_SINE_OUT, 0.7071068f},
        {EASE_SINE_IN,  0.2928932f},
    };
    for (const Case &k : cases)
    {
        // The later key's easing must not matter.
        SpriteKey keys[2] = {Key(0, 0, k.first_ease), Key(10, 255, EASE_SINE_IN)};
        SpriteLayer layer{0, 2, BLEND_NONE, keys};
        const SpriteScene scene{1, 0, &layer};
        DrawSpriteScene(scene, 5.0f);
        EXPECT_NEAR(CurrentRed(), k.red, 1e-4f) << int(k.first_ease);
    }
}

TEST_F(SpriteSceneTest, BlendModesSetOrKeepTheBlendState)
{
    struct Case
    {
        uint8_t blend;
        bool enabled;
        GLint src, dst;
    };
    // Before each draw: blending on with (DST_COLOR, ZERO), as left by an earlier drawing.
    const Case cases[] = {
        {BLEND_NONE,           false, GL_DST_COLOR,           GL_ZERO               },
        {BLEND_ADD,            true,  GL_ONE,                 GL_ONE                },
        {BLEND_ALPHA,          true,  GL_SRC_ALPHA,           GL_ONE_MINUS_SRC_ALPHA},
        {BLEND_ALPHA_REVERSED, true,  GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA          },
        {BLEND_COLOUR,         true,  GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR},
        {7,                    true,  GL_DST_COLOR,           GL_ZERO               },
    };
    for (const Case &k : cases)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        SpriteKey key = Key(0, 255);
        SpriteLayer layer{0, 1, k.blend, &key};
        const SpriteScene scene{1, 0, &layer};
        DrawSpriteScene(scene, 0.0f);
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, k.enabled) << int(k.blend);
        EXPECT_EQ(src, k.src) << int(k.blend);
        EXPECT_EQ(dst, k.dst) << int(k.blend);
    }
}

TEST_F(SpriteSceneTest, LeavesTheLastLayersTransformTextureAndColour)
{
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_CULL_FACE);
    const GLuint texture = QuadrantTexture();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);

    SpriteKey first = Key(0, 255);
    SpriteKey last = Key(0, 127.5f);
    last.x = 100;
    last.y = 200;
    last.rotation = 90;
    SpriteLayer layers[2] = {
        {0,       1, BLEND_ADD,   &first},
        {texture, 1, BLEND_ALPHA, &last }
    };
    const SpriteScene scene{2, 0, layers};
    DrawSpriteScene(scene, 0.0f);

    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0, mode = 0, src = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_BLEND_SRC, &src);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.5f) << "127.5 / 255";
    EXPECT_FLOAT_EQ(colour[3], 1.0f);

    // Projection = ortho(0..1024, 0..768) × translate(100, 200) × rotate(90°): the quad's
    // local x axis points up the screen. The modelview matrix stays the identity.
    GLfloat projection[16] = {}, modelview[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    const float sx = 2.0f / 1024, sy = 2.0f / 768;
    const float expected[16] = {0, sy, 0, 0, -sx, 0, 0, 0, 0, 0, -1, 0, 100 * sx - 1, 200 * sy - 1,
                                0, 1};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(projection[i], expected[i], 1e-6f) << i;
        EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
}

TEST_F(SpriteSceneTest, EmptySceneOnlySwitchesOffTheFourStates)
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(3, 4, 5);
    const SpriteScene scene{0, 0, nullptr};
    DrawSpriteScene(scene, 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat modelview[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_EQ(modelview[12], 3.0f);
    EXPECT_EQ(modelview[14], 5.0f);
}
