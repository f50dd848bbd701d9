// A real GL context for tests: an 800 x 600 window on $DISPLAY (Xvfb under ./test.sh) made
// through the program's own platform layer, with the program's framebuffer format.
//
//   #include "tests/gl_context.h"
//   TEST_F(GlTest, Something)           // SetUp makes the context current and clears it
//   {
//       ... draw ...
//       Pixels p = ReadBackPixels(0, 0, 8, 6);   // back buffer, before any swap
//       EXPECT_EQ(p.Red(3, 2), 255);             // x 3, y 2 counted from the top-left pixel
//   }
//
// The context lives as long as the test program; each test starts from a cleared window
// with default-like state (see ResetTestGlState). Read back before swapping buffers: after
// a swap the back buffer holds nothing defined.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

constexpr int TEST_WINDOW_WIDTH = 800;
constexpr int TEST_WINDOW_HEIGHT = 600;

// Opens the window on first use and makes its context current. False (with the reason in
// `why`) when no display can be had.
bool MakeTestGlContextCurrent(const char **why = nullptr);

// Puts back what tests commonly change: clear colour 0, viewport the whole window, all three
// matrices identity with model-view selected, depth test, blending, lighting, texturing and
// texture-coordinate generation off, depth writes on, blend function (one, zero), colour
// white, no texture bound. Then clears colour and depth.
void ResetTestGlState();

// RGBA bytes of a rectangle of the back buffer, top row first. The program's framebuffer
// keeps no alpha, so alpha reads back as 255.
struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    const uint8_t *At(int x, int y) const
    {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
    uint8_t Red(int x, int y) const { return At(x, y)[0]; }
    uint8_t Green(int x, int y) const { return At(x, y)[1]; }
    uint8_t Blue(int x, int y) const { return At(x, y)[2]; }
};

// Reads the rectangle whose top-left pixel is (x, y), counted from the window's top-left
// corner (GL counts from the bottom; this flips).
Pixels ReadBackPixels(int x, int y, int width, int height);

// Fixture: the test fails at once without a display; otherwise the context is current and
// reset.
class GlTest : public ::testing::Test
{
  protected:
    void SetUp() override;
};
