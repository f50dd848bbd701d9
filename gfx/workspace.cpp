// The texture workspace with its text rasteriser and the two channel filters. All pixel
// arithmetic is integer arithmetic with truncating division, so a layer comes out the same byte
// for byte on every machine that rasterises the same coverage.
#include "gfx/workspace.h"

#include <cstdlib>
#include <cstring>

#include "platform/text_raster.h"

TextureWorkspace texture_workspace;

namespace
{

// Byte offsets of the channels in the order the filters and the rasteriser write them: blue,
// green, red, alpha, with the mask bit of each.
struct ChannelSlot
{
    uint8_t bit;
    int offset;
};
const ChannelSlot WRITE_ORDER[4] = {
    {CHANNEL_BLUE,  2},
    {CHANNEL_GREEN, 1},
    {CHANNEL_RED,   0},
    {CHANNEL_ALPHA, 3},
};

bool SameSize(const TextureLayer &a, const TextureLayer &b)
{
    return a.width == b.width && a.height == b.height;
}

int32_t ChannelCount(uint8_t channels)
{
    int32_t n = 0;
    for (const ChannelSlot &slot : WRITE_ORDER)
        n += (channels & slot.bit) ? 1 : 0;
    return n;
}

int32_t SelectedSum(const uint8_t *pixel, uint8_t channels)
{
    int32_t s = 0;
    for (const ChannelSlot &slot : WRITE_ORDER)
        if (channels & slot.bit)
            s += pixel[slot.offset];
    return s;
}

}  // namespace

void ClearLayers(int32_t count)
{
    // The workspace ends at the last layer; a larger count must not run past it.
    if (count > LAST_LAYER)
        count = LAST_LAYER;
    for (int32_t i = 1; i <= count; ++i)
    {
        TextureLayer &layer = texture_workspace.layers[i];
        layer.width = LAYER_SIZE;
        layer.height = LAYER_SIZE;
        std::memset(layer.pixels, 0, sizeof layer.pixels);
    }
}

void RasteriseText(TextureLayer &layer, uint8_t channels, const char *face, int32_t height,
                   int32_t weight, uint8_t italic, int32_t x, int32_t y, uint32_t align,
                   const char *text, uint32_t colour)
{
    if (channels == 0)
        return;
    const int32_t width = layer.width;
    const int32_t rows = layer.height;
    if (width <= 0 || rows <= 0)
        return;
    uint8_t *coverage = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(width) * rows));
    if (!coverage)
        return;
    // A face that cannot be found leaves the coverage black, as text output that draws nothing
    // would: the selected channels are still overwritten.
    TextLine line{face, height, weight, italic, x, y, align, text};
    RasteriseLine(line, coverage, width, rows);

    const uint32_t scale_blue = (colour >> 16) & 255;
    const uint32_t scale_green = (colour >> 8) & 255;
    const uint32_t scale_red = colour & 255;
    const uint32_t scale_alpha = colour >> 24;
    for (int32_t r = 0; r < rows; ++r)
    {
        const uint8_t *src = coverage + static_cast<size_t>(r) * width;
        uint8_t *dst = layer.pixels + static_cast<size_t>(r) * LAYER_STRIDE;
        for (int32_t c = 0; c < width; ++c)
        {
            const uint32_t v = src[c];
            uint8_t *pixel = dst + static_cast<size_t>(c) * 4;
            if (channels & CHANNEL_BLUE)
                pixel[2] = static_cast<uint8_t>(v * scale_blue / 255);
            if (channels & CHANNEL_GREEN)
                pixel[1] = static_cast<uint8_t>(v * scale_green / 255);
            if (channels & CHANNEL_RED)
                pixel[0] = static_cast<uint8_t>(v * scale_red / 255);
            if (channels & CHANNEL_ALPHA)
                pixel[3] = static_cast<uint8_t>(v * scale_alpha / 255);
        }
    }
    std::free(coverage);
}

void GreyscaleChannels(TextureLayer &dest, uint8_t channels, const TextureLayer &source)
{
    if (channels == 0 || !SameSize(dest, source))
        return;
    for (int32_t r = 0; r < dest.height; ++r)
    {
        for (int32_t c = 0; c < dest.width; ++c)
        {
            const size_t at = static_cast<size_t>(r) * LAYER_STRIDE + static_cast<size_t>(c) * 4;
            const uint8_t *in = source.pixels + at;
            // The weights follow the blue-first byte order of Windows bitmaps: blue takes the
            // weight usually given to red and red that of blue. The title card's grey levels
            // come from this arithmetic, so it stays.
            const int32_t g = (in[2] * 299 + in[1] * 587 + in[0] * 114) / 1000;
            uint8_t *out = dest.pixels + at;
            for (const ChannelSlot &slot : WRITE_ORDER)
                if (channels & slot.bit)
                    out[slot.offset] = static_cast<uint8_t>(g);
        }
    }
}

void NormaliseChannels(TextureLayer &dest, uint8_t channels, const TextureLayer &source,
                       int32_t low, int32_t high)
{
    if (channels == 0 || !SameSize(dest, source))
        return;
    const int32_t n = ChannelCount(channels);
    int32_t max = 0;
    int32_t min = n * 255;
    for (int32_t r = 0; r < source.height; ++r)
    {
        for (int32_t c = 0; c < source.width; ++c)
        {
            const int32_t s = SelectedSum(source.pixels + static_cast<size_t>(r) * LAYER_STRIDE +
                                              static_cast<size_t>(c) * 4,
                                          channels);
            if (s > max)
                max = s;
            if (s < min)
                min = s;
        }
    }
    if (min == max)
        return;

    for (int32_t r = 0; r < dest.height; ++r)
    {
        for (int32_t c = 0; c < dest.width; ++c)
        {
            const size_t at = static_cast<size_t>(r) * LAYER_STRIDE + static_cast<size_t>(c) * 4;
            const uint8_t *in = source.pixels + at;
            uint8_t *out = dest.pixels + at;
            const int32_t s = SelectedSum(in, channels);
            if (s <= 0)
            {
                for (const ChannelSlot &slot : WRITE_ORDER)
                    if (channels & slot.bit)
                        out[slot.offset] = static_cast<uint8_t>(low & 255);
                continue;
            }
            // 64-bit products: the same results as 32-bit ones for targets within 0..255, and
            // no overflow for a caller who passes a wider range.
            const int64_t t = low + (static_cast<int64_t>(s - min) * (high - low)) / (max - min);
            for (const ChannelSlot &slot : WRITE_ORDER)
            {
                if (!(channels & slot.bit))
                    continue;
                int64_t v = (in[slot.offset] * t * n) / s;
                if (v < 0)
                    v = 0;
                if (v > 255)
                    v = 255;
                out[slot.offset] = static_cast<uint8_t>(v);
            }
        }
    }
}
