// The texture workspace: clearing layers, text placement and the channel writes of the
// rasteriser, and the two channel filters as a table of small pixel fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/workspace.h"
#include "platform/text_raster.h"

namespace
{

constexpr uint32_t CENTRE_BASELINE = TEXT_ALIGN_CENTER | TEXT_ALIGN_BASELINE;  // 30

TextureLayer &Layer(int i)
{
    return texture_workspace.layers[i];
}

// Pixel byte at column c and top-down image row y (layer row 0 is the bottom).
uint8_t ByteAt(const TextureLayer &layer, int c, int y, int byte)
{
    return layer.pixels[(LAYER_SIZE - 1 - y) * LAYER_STRIDE + c * 4 + byte];
}

struct InkBox
{
    int left = LAYER_SIZE, right = -1, top = LAYER_SIZE, bottom = -1;  // inclusive, top-down
    std::vector<int> strong_per_row;                                   // v >= 128, per row
};

// Where a coverage byte is non-zero, in top-down image coordinates.
template <typename ValueAt> InkBox FindInk(int width, int height, ValueAt value_at)
{
    InkBox box;
    box.left = width;
    box.top = height;
    box.strong_per_row.assign(height, 0);
    for (int y = 0; y < height; ++y)
        for (int c = 0; c < width; ++c)
        {
            const int v = value_at(c, y);
            if (v == 0)
                continue;
            box.left = std::min(box.left, c);
            box.right = std::max(box.right, c);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
            if (v >= 128)
                box.strong_per_row[y] += 1;
        }
    return box;
}

InkBox LayerInk(const TextureLayer &layer, int byte)
{
    return FindInk(LAYER_SIZE, LAYER_SIZE, [&](int c, int y) { return ByteAt(layer, c, y, byte); });
}

// The row that flat letter bottoms sit on: the lowest row with at least 150 strongly covered
// columns. Round letters overshoot one row below it and descenders go further, but thinly.
int LowestFullRow(const InkBox &box)
{
    int row = -1;
    for (int y = 0; y < static_cast<int>(box.strong_per_row.size()); ++y)
        if (box.strong_per_row[y] >= 150)
            row = y;
    return row;
}

void FillLayer(TextureLayer &layer, uint8_t value)
{
    layer.width = LAYER_SIZE;
    layer.height = LAYER_SIZE;
    std::memset(layer.pixels, value, LAYER_BYTES);
}

bool LayerBytesEqual(const TextureLayer &a, const std::vector<uint8_t> &b)
{
    return std::memcmp(a.pixels, b.data(), LAYER_BYTES) == 0;
}

std::vector<uint8_t> CopyOf(const TextureLayer &layer)
{
    return std::vector<uint8_t>(layer.pixels, layer.pixels + LAYER_BYTES);
}

void DrawTitle(uint8_t channels, uint32_t colour)
{
    RasteriseText(Layer(1), channels, "Arial", 80, 400, 0, 256, 256, CENTRE_BASELINE, "TOLVARINESK",
                  colour);
}

}  // namespace

TEST(ClearLayers, ZeroesLayersOneToCountAndNothingElse)
{
    FillLayer(Layer(1), 0xAB);
    Layer(2).width = Layer(2).height = 0;
    ClearLayers(0);
    ClearLayers(-3);
    EXPECT_EQ(Layer(1).pixels[12345], 0xAB) << "counts of 0 or less do nothing";

    ClearLayers(1);
    EXPECT_EQ(Layer(1).width, 512);
    EXPECT_EQ(Layer(1).height, 512);
    EXPECT_EQ(std::vector<uint8_t>(LAYER_BYTES, 0), CopyOf(Layer(1)));
    EXPECT_EQ(Layer(0).width, 0);
    EXPECT_EQ(Layer(0).height, 0);
    EXPECT_EQ(Layer(2).width, 0);
    EXPECT_EQ(Layer(31).width, 0);
}

TEST(ClearLayers, CountPastTheWorkspaceStopsAtTheLastLayer)
{
    FillLayer(Layer(31), 7);
    ClearLayers(40);  // AddressSanitizer would catch a write past the workspace
    EXPECT_EQ(Layer(31).width, 512);
    EXPECT_EQ(Layer(31).pixels[LAYER_BYTES - 1], 0);
    EXPECT_EQ(Layer(0).width, 0);
}

TEST(RasteriseText, TitleIsCentredOnTheMiddleWithItsBaselineOnRow256)
{
    ClearLayers(1);
    DrawTitle(CHANNEL_BLUE, 0xFFFFFFFF);
    const InkBox ink = LayerInk(Layer(1), 2);
    ASSERT_GE(ink.right, 0) << "no text was drawn: is fonts-liberation2 installed?";
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 256.0, 1.5) << ink.left << ".." << ink.right;
    EXPECT_GT(ink.right - ink.left, 400) << "80-pixel cells give a line about 500 pixels wide";
    // Flat bottoms on row 255, the round O and S overshoot onto 256, nothing further down.
    EXPECT_EQ(LowestFullRow(ink), 255);
    EXPECT_EQ(ink.bottom, 256);
    // Cap height of a 72-pixel em: about 52 pixels above the baseline.
    EXPECT_NEAR(ink.top, 205, 2);
    // Upright: the top of the image (layer row 511) is above the text, the layer rows
    // counted from the bottom hold the baseline at 511 - 256.
    EXPECT_EQ(Layer(1).pixels[(511 - 300) * LAYER_STRIDE + 256 * 4 + 2], 0);
}

TEST(RasteriseText, CreditLineSits44PixelsLowerAndIsClippedAtBothEdges)
{
    ClearLayers(1);
    RasteriseText(Layer(1), CHANNEL_GREEN, "Arial", 56, 400, 0, 256, 300, CENTRE_BASELINE,
                  "by Ombrevast of Kelvane", 0xFFFFFFFF);
    const InkBox ink = LayerInk(Layer(1), 1);
    EXPECT_EQ(LowestFullRow(ink), 299);
    EXPECT_GT(ink.bottom, 305) << "the descender of y goes below the baseline";

    // The same line in an image twice as wide is not clipped; the 512-pixel image must be
    // exactly its middle, so the line was cut at the edges, not squeezed or moved.
    constexpr int WIDE = 1024;
    std::vector<uint8_t> wide(WIDE * WIDE);
    TextLine line{"Arial", 56, 400, 0, 512, 300, CENTRE_BASELINE, "by Ombrevast of Kelvane"};
    ASSERT_EQ(RasteriseLine(line, wide.data(), WIDE, WIDE), 1);
    const InkBox whole =
        FindInk(WIDE, WIDE, [&](int c, int y) { return wide[(WIDE - 1 - y) * WIDE + c]; });
    EXPECT_LT(whole.left, 256) << "wider than the image on the left";
    EXPECT_GT(whole.right, 256 + 511) << "and on the right";
    int differing = 0;
    for (int y = 0; y < LAYER_SIZE; ++y)
        for (int c = 0; c < LAYER_SIZE; ++c)
            differing += ByteAt(Layer(1), c, y, 1) != wide[(WIDE - 1 - y) * WIDE + c + 256];
    EXPECT_EQ(differing, 0);
}

TEST(RasteriseLine, AlignmentFlagsPlaceTheReferencePoint)
{
    // "H" has flat sides, top and bottom; at cell 80 the ascent is 65 and the descent 15.
    struct Case
    {
        uint32_t align;
        int x, y;
        int left_min, left_max, right_min, right_max;  // ink columns
        int bottom;                                    // last ink row
    };
    const Case cases[] = {
        {TEXT_ALIGN_LEFT | TEXT_ALIGN_BASELINE,   100, 200, 100, 110, 101, 160, 199         },
        {TEXT_ALIGN_RIGHT | TEXT_ALIGN_BASELINE,  400, 200, 340, 399, 390, 399, 199         },
        {TEXT_ALIGN_CENTER | TEXT_ALIGN_BASELINE, 256, 200, 230, 255, 257, 282, 199         },
        {TEXT_ALIGN_LEFT | TEXT_ALIGN_TOP,        100, 100, 100, 110, 101, 160, 100 + 65 - 1},
        {TEXT_ALIGN_LEFT | TEXT_ALIGN_BOTTOM,     100, 300, 100, 110, 101, 160, 300 - 15 - 1},
 // Drawing at the current position: a fresh surface's is its top-left corner.
        {TEXT_ALIGN_UPDATE_POSITION,              300, 300, 0,   10,  1,   60,  65 - 1      },
    };
    std::vector<uint8_t> image(LAYER_SIZE * LAYER_SIZE);
    for (const Case &k : cases)
    {
        TextLine line{"Arial", 80, 400, 0, k.x, k.y, k.align, "H"};
        ASSERT_EQ(RasteriseLine(line, image.data(), LAYER_SIZE, LAYER_SIZE), 1);
        const InkBox ink =
            FindInk(LAYER_SIZE, LAYER_SIZE,
                    [&](int c, int y) { return image[(LAYER_SIZE - 1 - y) * LAYER_SIZE + c]; });
        SCOPED_TRACE(testing::Message() << "align " << k.align);
        EXPECT_GE(ink.left, k.left_min);
        EXPECT_LE(ink.left, k.left_max);
        EXPECT_GE(ink.right, k.right_min);
        EXPECT_LE(ink.right, k.right_max);
        EXPECT_EQ(ink.bottom, k.bottom);
    }
}

TEST(RasteriseLine, WeightAndItalicChooseOtherFaces)
{
    std::vector<uint8_t> regular(LAYER_SIZE * LAYER_SIZE), bold(regular), italic(regular);
    TextLine line{"Arial", 80, 400, 0, 20, 200, 24, "Ombrevast"};
    ASSERT_EQ(RasteriseLine(line, regular.data(), LAYER_SIZE, LAYER_SIZE), 1);
    line.weight = 700;
    ASSERT_EQ(RasteriseLine(line, bold.data(), LAYER_SIZE, LAYER_SIZE), 1);
    line.weight = 400;
    line.italic = 1;
    ASSERT_EQ(RasteriseLine(line, italic.data(), LAYER_SIZE, LAYER_SIZE), 1);
    auto ink_sum = [](const std::vector<uint8_t> &image)
    {
        long sum = 0;
        for (uint8_t v : image)
            sum += v;
        return sum;
    };
    EXPECT_GT(ink_sum(bold), ink_sum(regular) * 5 / 4) << "bold strokes carry more ink";
    EXPECT_NE(italic, regular);
}

TEST(RasteriseText, ChannelWritesScaleByTheColourWord)
{
    // Red at full intensity records the coverage v itself; every other channel must then hold
    // v × its colour byte / 255, truncated.
    ClearLayers(1);
    DrawTitle(CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE | CHANNEL_ALPHA, 0x80C040FF);
    int full = 0, truncated = 0, mismatches = 0;
    for (int i = 0; i < LAYER_SIZE * LAYER_SIZE; ++i)
    {
        const uint8_t *p = Layer(1).pixels + i * 4;
        const unsigned v = p[0];
        mismatches += p[1] != v * 0x40 / 255;
        mismatches += p[2] != v * 0xC0 / 255;
        mismatches += p[3] != v * 0x80 / 255;
        if (v == 255)
            full += p[3] == 128;
        // An edge pixel whose alpha has a fraction to cut (v = 100 gives 50, not 50.2). Which
        // grey levels occur is the renderer's: FreeType gives all 256, GDI a few (16 on Wine).
        if (v * 0x80 % 255 != 0)
            truncated += p[3] == v * 0x80 / 255;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(full, 1000) << "alpha 128 at full coverage gives 128";
    EXPECT_GT(truncated, 100) << "partly covered pixels truncate their alpha";
}

TEST(RasteriseText, MasksReplaceOnlyTheirOwnChannels)
{
    ClearLayers(1);
    FillLayer(Layer(1), 0x55);
    std::vector<uint8_t> before = CopyOf(Layer(1));

    DrawTitle(0, 0xFFFFFFFF);
    EXPECT_TRUE(LayerBytesEqual(Layer(1), before)) << "an empty mask changes nothing";
    DrawTitle(16, 0xFFFFFFFF);
    EXPECT_TRUE(LayerBytesEqual(Layer(1), before)) << "bits above 8 select nothing";

    // The title into blue overwrites blue everywhere (0 where there is no text) and nothing else.
    DrawTitle(CHANNEL_BLUE, 0xFFFFFFFF);
    const std::vector<uint8_t> title = CopyOf(Layer(1));
    EXPECT_EQ(ByteAt(Layer(1), 0, 0, 2), 0);
    EXPECT_EQ(ByteAt(Layer(1), 0, 0, 0), 0x55);
    EXPECT_EQ(ByteAt(Layer(1), 0, 0, 1), 0x55);
    EXPECT_EQ(ByteAt(Layer(1), 0, 0, 3), 0x55);

    // A second line in green keeps blue intact.
    RasteriseText(Layer(1), CHANNEL_GREEN, "Arial", 56, 400, 0, 256, 300, CENTRE_BASELINE,
                  "by Ombrevast of Kelvane", 0xFFFFFFFF);
    int blue_changed = 0;
    for (int i = 0; i < LAYER_SIZE * LAYER_SIZE; ++i)
        blue_changed += Layer(1).pixels[i * 4 + 2] != title[i * 4 + 2];
    EXPECT_EQ(blue_changed, 0);

    // The same channel again replaces the first line instead of merging with it.
    RasteriseText(Layer(1), CHANNEL_BLUE, "Arial", 80, 400, 0, 256, 450, CENTRE_BASELINE, "I",
                  0xFFFFFFFF);
    const InkBox only_i = LayerInk(Layer(1), 2);
    EXPECT_EQ(only_i.bottom, 449);
    EXPECT_GT(only_i.top, 390) << "the title is gone from blue";

    // Colour 0 clears the selected channel.
    DrawTitle(CHANNEL_BLUE, 0);
    EXPECT_EQ(LayerInk(Layer(1), 2).right, -1);
}

namespace
{

struct PixelValue
{
    int c, r;         // column, layer row
    uint8_t rgba[4];  // bytes 0..3
};

enum class Filter
{
    GREY,
    NORMALISE
};

struct FilterCase
{
    const char *what;
    Filter filter;
    uint8_t channels;
    int32_t low, high;
    int source_width;                // of layer 2 when it is the source; 0 filters in place
    std::vector<PixelValue> before;  // on a black layer
    std::vector<PixelValue> after;   // expected; empty: the layer must be unchanged
};

// The title's pipeline and the edge cases of both filters, each on a black 512 × 512 layer
// holding a few pixels.
const FilterCase FILTER_CASES[] = {
    {"grey weights fall on blue 299, green 587, red 114",
     Filter::GREY,
     15,                                                                         0,
     0,                                                                                   0,
     {{3, 4, {100, 0, 200, 9}}, {5, 6, {0, 255, 0, 0}}},
     {{3, 4, {71, 71, 71, 71}}, {5, 6, {149, 149, 149, 149}}}                                                                },
    {"grey writes only the selected channels",
     Filter::GREY,
     CHANNEL_BLUE | CHANNEL_ALPHA,
     0,                                                                              0,
     0,                                                                                        {{3, 4, {100, 0, 200, 9}}},
     {{3, 4, {100, 0, 71, 71}}}                                                                                              },
    {"grey with an empty mask",                           Filter::GREY,      0,  0,  0,   0,   {{3, 4, {100, 0, 200, 9}}}, {}},
    {"grey with bits above 8 only",                       Filter::GREY,      16, 0,  0,   0,   {{3, 4, {100, 0, 200, 9}}}, {}},
    {"grey over layers of different widths",
     Filter::GREY,
     15,                                                                         0,
     0,                                                                                   256,
     {{3, 4, {100, 0, 200, 9}}},
     {}                                                                                                                      },
    {"normalise stretches the brightest sum to high",
     Filter::NORMALISE,
     7,                                                                          0,
     255,                                                                                 0,
     {{1, 1, {200, 200, 200, 200}}, {2, 2, {100, 100, 100, 100}}},
     {{1, 1, {255, 255, 255, 200}}, {2, 2, {127, 127, 127, 100}}, {0, 0, {0, 0, 0, 0}}}                                      },
    {"normalise keeps the ratios of a pixel's channels",
     Filter::NORMALISE,
     7,                                                                          0,
     255,                                                                                 0,
     {{1, 1, {90, 90, 90, 0}}, {2, 2, {60, 0, 30, 0}}},
     // s = 90, t = 90 × 255 / 270 = 85; red 60 × 85 × 3 / 90 = 170, blue 85
     {{1, 1, {255, 255, 255, 0}}, {2, 2, {170, 0, 85, 0}}}                                                                   },
    {"normalise clamps channels that outgrow 255",
     Filter::NORMALISE,
     7,                                                                          0,
     255,                                                                                 0,
     {{1, 1, {30, 30, 30, 0}}, {2, 2, {0, 0, 60, 0}}},
     // the lone blue 60 has s = 60, t = 60 × 255 / 90 = 170, v = 60 × 170 × 3 / 60 = 510
     {{1, 1, {255, 255, 255, 0}}, {2, 2, {0, 0, 255, 0}}}                                                                    },
    {"normalise with only red: v = t",
     Filter::NORMALISE,
     CHANNEL_RED,                                                                0,
     100,                                                                                 0,
     {{1, 1, {200, 7, 7, 7}}, {2, 2, {50, 9, 9, 9}}},
     {{1, 1, {100, 7, 7, 7}}, {2, 2, {25, 9, 9, 9}}}                                                                         },
    {"normalise writes the low byte into black pixels",
     Filter::NORMALISE,
     7,                                                                          10,
     255,                                                                                 0,
     {{1, 1, {200, 200, 200, 0}}},
     {{1, 1, {255, 255, 255, 0}}, {0, 0, {10, 10, 10, 0}}, {511, 511, {10, 10, 10, 0}}}                                      },
    {"normalise of a constant layer",                     Filter::NORMALISE, 7,  10, 255, 0,   {},                         {}},
    {"normalise with an empty mask",                      Filter::NORMALISE, 0,  0,  255, 0,   {{1, 1, {9, 9, 9, 9}}},     {}},
    {"normalise with bits above 8 only",
     Filter::NORMALISE,
     16,                                                                         0,
     255,                                                                                 0,
     {{1, 1, {9, 9, 9, 9}}},
     {}                                                                                                                      },
    {"normalise over layers of different widths",
     Filter::NORMALISE,
     7,                                                                          0,
     255,                                                                                 256,
     {{1, 1, {9, 9, 9, 9}}},
     {}                                                                                                                      },
};

class FilterTable : public testing::TestWithParam<FilterCase>
{
};

}  // namespace

TEST_P(FilterTable, WritesTheExpectedPixels)
{
    const FilterCase &k = GetParam();
    ClearLayers(2);
    TextureLayer &dest = Layer(1);
    for (const PixelValue &p : k.before)
        std::memcpy(dest.pixels + p.r * LAYER_STRIDE + p.c * 4, p.rgba, 4);
    const TextureLayer *source = &dest;
    if (k.source_width)
    {
        std::memcpy(Layer(2).pixels, dest.pixels, LAYER_BYTES);
        Layer(2).width = k.source_width;
        source = &Layer(2);
    }
    const std::vector<uint8_t> before = CopyOf(dest);

    if (k.filter == Filter::GREY)
        GreyscaleChannels(dest, k.channels, *source);
    else
        NormaliseChannels(dest, k.channels, *source, k.low, k.high);

    if (k.after.empty())
    {
        EXPECT_TRUE(LayerBytesEqual(dest, before));
        return;
    }
    for (const PixelValue &p : k.after)
    {
        const uint8_t *got = dest.pixels + p.r * LAYER_STRIDE + p.c * 4;
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(got[b], p.rgba[b]) << "pixel (" << p.c << ", " << p.r << ") byte " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterTable, testing::ValuesIn(FILTER_CASES),
                         [](const testing::TestParamInfo<FilterCase> &info)
                         {
                             std::string name;
                             for (const char *c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(Filters, TitlePipelineGivesFullWhiteTextWithGreyAlpha)
{
    ClearLayers(1);
    DrawTitle(CHANNEL_BLUE, 0xFFFFFFFF);
    RasteriseText(Layer(1), CHANNEL_GREEN, "Arial", 56, 400, 0, 256, 300, CENTRE_BASELINE,
                  "by Ombrevast of Kelvane", 0xFFFFFFFF);
    GreyscaleChannels(Layer(1), 15, Layer(1));
    NormaliseChannels(Layer(1), 7, Layer(1), 0, 255);
    // Blue text alone greys to 299/1000 of its coverage, green to 587/1000; normalising then
    // stretches the brightest grey (the credit line's) to 255, the title's to about half.
    int max_rgb = 0, unequal = 0;
    for (int i = 0; i < LAYER_SIZE * LAYER_SIZE; ++i)
    {
        const uint8_t *p = Layer(1).pixels + i * 4;
        max_rgb = std::max<int>(max_rgb, p[0]);
        unequal += p[0] != p[1] || p[1] != p[2];
    }
    EXPECT_EQ(max_rgb, 255);
    EXPECT_EQ(unequal, 0);
    // Inside a title stroke: grey 76 (255 × 299 / 1000) in alpha, and red, green and blue at
    // t = 3 × 76 × 255 / (3 × 149) = 130, the brightest sum being the credit line's 3 × 149.
    int title_full = 0, title_other = 0;
    for (int i = 0; i < LAYER_SIZE * LAYER_SIZE; ++i)
        if (Layer(1).pixels[i * 4 + 3] == 76)
            (Layer(1).pixels[i * 4] == 130 ? title_full : title_other) += 1;
    EXPECT_GT(title_full, 1000);
    EXPECT_EQ(title_other, 0);
    // The credit line's full coverage is the brightest: 255, with alpha 149.
    int credit_full = 0;
    for (int i = 0; i < LAYER_SIZE * LAYER_SIZE; ++i)
        credit_full += Layer(1).pixels[i * 4 + 3] == 149 && Layer(1).pixels[i * 4] == 255;
    EXPECT_GT(credit_full, 500);
}
