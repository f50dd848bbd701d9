// The texture workspace: fixed 512 × 512 RGBA images in static storage where textures are
// composed at start-up (text rasterised into chosen channels, then the channel filters) before
// the texture registry hands them to OpenGL.
#pragma once

#include <cstdint>

constexpr int32_t LAYER_SIZE = 512;               // width and height of every layer, pixels
constexpr int32_t LAYER_STRIDE = LAYER_SIZE * 4;  // bytes per row
constexpr int32_t LAYER_BYTES = LAYER_STRIDE * LAYER_SIZE;
constexpr int32_t WORKSPACE_LAYERS = 32;  // layer 0 is never used
constexpr int32_t LAST_LAYER = WORKSPACE_LAYERS - 1;

// Channel mask bits: which bytes of a pixel an operation reads or writes. Higher bits select
// nothing.
constexpr uint8_t CHANNEL_RED = 1;    // byte 0
constexpr uint8_t CHANNEL_GREEN = 2;  // byte 1
constexpr uint8_t CHANNEL_BLUE = 4;   // byte 2
constexpr uint8_t CHANNEL_ALPHA = 8;  // byte 3

struct TextureLayer
{
    int32_t width;                // pixels; 0 until cleared, then 512
    int32_t height;               // pixels; 0 until cleared, then 512
    uint8_t pixels[LAYER_BYTES];  // rows of LAYER_STRIDE bytes, row 0 at the bottom (GL's t = 0);
                                  // bytes red, green, blue, alpha
};

struct TextureWorkspace
{
    TextureLayer layers[WORKSPACE_LAYERS];
};

// The one workspace, zero when the program starts.
extern TextureWorkspace texture_workspace;

// Sets layers 1..count to 512 × 512 and all zero. Counts above the last layer stop at it.
void ClearLayers(int32_t count);

// Rasterises one line of text, white on black, and writes its coverage v (0..255) into the
// selected channels of every pixel of the layer, scaled by the matching byte of `colour`
// (0xAABBGGRR): byte = v × colour byte / 255, truncated. Selected channels are overwritten over
// the whole layer, unselected ones keep their bytes. `height` is the font's cell height in
// pixels, `x`, `y` the reference point from the top-left, `align` the TEXT_ALIGN_* flags.
void RasteriseText(TextureLayer &layer, uint8_t channels, const char *face, int32_t height,
                   int32_t weight, uint8_t italic, int32_t x, int32_t y, uint32_t align,
                   const char *text, uint32_t colour);

// Writes the grey value (blue × 299 + green × 587 + red × 114) / 1000 of each source pixel into
// the selected channels of the destination. Does nothing for an empty mask or unequal sizes.
void GreyscaleChannels(TextureLayer &dest, uint8_t channels, const TextureLayer &source);

// Scales the selected channels of each pixel together so that their mean runs linearly from
// `low` at the darkest pixel to `high` at the brightest. Does nothing for an empty mask, unequal
// sizes or a layer whose selected channels have the same sum everywhere.
void NormaliseChannels(TextureLayer &dest, uint8_t channels, const TextureLayer &source,
                       int32_t low, int32_t high);
