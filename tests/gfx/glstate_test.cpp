// GL state presets and matrix reset, read back from a real context.
#include "gfx/glstate.h"

#include "tests/gl_context.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace
{

struct GlStateSnapshot
{
    bool depth_test, depth_write, blend, lighting, texture, gen_s, gen_t;
    GLint blend_src, blend_dst;
};

GlStateSnapshot ReadGlState()
{
    GlStateSnapshot s{};
    // The depth write mask is not a capability, so glIsEnabled cannot report it and it is read as
    // a boolean.
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    s.depth_test = glIsEnabled(GL_DEPTH_TEST);
    s.depth_write = mask == GL_TRUE;
    s.blend = glIsEnabled(GL_BLEND);
    s.lighting = glIsEnabled(GL_LIGHTING);
    s.texture = glIsEnabled(GL_TEXTURE_2D);
    s.gen_s = glIsEnabled(GL_TEXTURE_GEN_S);
    s.gen_t = glIsEnabled(GL_TEXTURE_GEN_T);
    glGetIntegerv(GL_BLEND_SRC, &s.blend_src);
    glGetIntegerv(GL_BLEND_DST, &s.blend_dst);
    return s;
}

// Every capability on, and a blend function no preset sets, so that a preset's effect
// (and what it leaves alone) shows.
void SetEverythingOn()
{
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
}

}  // namespace

using GlStateTest = GlTest;

TEST_F(GlStateTest, PresetsSetEachPieceOfState)
{
    // From the cases: 0x01 depth test, 0x02 depth writes, 0x04 blending on, 0x08 blend function
    // (ONE, ONE), 0x10 (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), 0x20 lighting, 0x40 texturing, 0x80
    // generation of S and T; 0x44 is thus blending plus texturing. A clear bit switches its piece
    // off, and with neither 0x08 nor 0x10 the blend function stays as it was.
    struct Case
    {
        uint8_t preset;
        GlStateSnapshot want;
    } cases[] = {
        {0x00, {false, false, false, false, false, false, false, GL_DST_COLOR, GL_ZERO}         },
        {0x44, {false, false, true, false, true, false, false, GL_DST_COLOR, GL_ZERO}           },
        {0x02, {false, true, false, false, false, false, false, GL_DST_COLOR, GL_ZERO}          },
        {0x01, {true, false, false, false, false, false, false, GL_DST_COLOR, GL_ZERO}          },
        {0x20, {false, false, false, true, false, false, false, GL_DST_COLOR, GL_ZERO}          },
        {0x0C, {false, false, true, false, false, false, false, GL_ONE, GL_ONE}                 },
 // Both blend bits: alpha blending is set last; blending itself stays off.
        {0x18,
         {false, false, false, false, false, false, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
        {0xFF, {true, true, true, true, true, true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA} },
        {0x80, {false, false, false, false, false, true, true, GL_DST_COLOR, GL_ZERO}           },
    };
    for (const Case &c : cases)
    {
        // Starting each case from all on means every off value comes from the preset itself, not
        // from the case before.
        SetEverythingOn();
        ApplyGlPreset(c.preset);
        GlStateSnapshot s = ReadGlState();
        SCOPED_TRACE(testing::Message() << "preset " << int(c.preset));
        EXPECT_EQ(s.depth_test, c.want.depth_test);
        EXPECT_EQ(s.depth_write, c.want.depth_write);
        EXPECT_EQ(s.blend, c.want.blend);
        EXPECT_EQ(s.lighting, c.want.lighting);
        EXPECT_EQ(s.texture, c.want.texture);
        EXPECT_EQ(s.gen_s, c.want.gen_s);
        EXPECT_EQ(s.gen_t, c.want.gen_t);
        EXPECT_EQ(s.blend_src, c.want.blend_src);
        EXPECT_EQ(s.blend_dst, c.want.blend_dst);
    }
    // A preset issuing an invalid enum or call would leave an error here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlStateTest, SphereMapSetsGenerationModeOfSAndT)
{
    // Different modes on S and T first, so that reading sphere mapping for both proves the preset
    // set them.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    ApplyGlPreset(PRESET_SPHERE_MAP);
    GLint mode_s = 0, mode_t = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode_s);
    glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode_t);
    EXPECT_EQ(mode_s, GL_SPHERE_MAP);
    EXPECT_EQ(mode_t, GL_SPHERE_MAP);
}

TEST_F(GlStateTest, ResetMatricesLeavesIdentityAndModelViewSelected)
{
    // Whatever was loaded before, as the sprite drawing leaves it (projection selected).
    glMatrixMode(GL_TEXTURE);
    glScalef(2, 3, 4);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(5, 6, 7);
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 1024, 768, 0, -1, 1);
    ResetMatrices();

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // Column-major 4 x 4 elements with i % 5 == 0 are 0, 5, 10 and 15, the diagonal.
    for (GLenum which : {GL_TEXTURE_MATRIX, GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX})
    {
        GLfloat m[16];
        glGetFloatv(which, m);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << "matrix " << which << " element " << i;
    }

    // A point at device (-1, 1) now lands on the top-left pixel.
    glPointSize(1);
    glColor3f(1, 1, 1);
    glBegin(GL_POINTS);
    // In an 800 x 600 window a pixel is 2/800 by 2/600 device units wide, so these coordinates are
    // the centre of the top-left pixel.
    glVertex2f(-1.0f + 1.0f / 800, 1.0f - 1.0f / 600);
    glEnd();
    // Pixels read back are counted from the top-left; the dark neighbours at (1, 0) and (0, 1)
    // show the point hit one pixel, with no shift or flip.
    Pixels p = ReadBackPixels(0, 0, 2, 2);
    EXPECT_EQ(p.Red(0, 0), 255);
    EXPECT_EQ(p.Red(1, 0), 0);
    EXPECT_EQ(p.Red(0, 1), 0);
}
