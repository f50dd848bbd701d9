// Text for the texture workspace: one line of text rasterised in a face found by name, as an
// 8-bit anti-aliased coverage image (white text on black): through FreeType and fontconfig on
// Linux (freetype/), through GDI's ExtTextOut into a memory bitmap on Windows (win32/).
#pragma once

#include <cstdint>

// Alignment flags, with the values SetTextAlign takes. Horizontal: bits 1-2; vertical: bits 3-4.
constexpr uint32_t TEXT_ALIGN_LEFT = 0;
constexpr uint32_t TEXT_ALIGN_RIGHT = 2;
constexpr uint32_t TEXT_ALIGN_CENTER = 6;
constexpr uint32_t TEXT_ALIGN_TOP = 0;
constexpr uint32_t TEXT_ALIGN_BOTTOM = 8;
constexpr uint32_t TEXT_ALIGN_BASELINE = 24;
// Draw at the current position instead of (x, y). A fresh drawing surface's current position
// is its top-left corner, so this places the text at (0, 0).
constexpr uint32_t TEXT_ALIGN_UPDATE_POSITION = 1;

struct TextLine
{
    const char *face;     // face name ("Arial"), as fontconfig or GDI match it, NUL-terminated
    int32_t cell_height;  // pixels from the top of the ascent to the bottom of the descent, > 0
    int32_t weight;       // 100..900, 400 normal, 700 bold
    int32_t italic;       // non-zero for an italic (or slanted) face
    int32_t x;            // reference point, pixels from the image's left edge
    int32_t y;            // reference point, pixels from the image's top edge, growing down
    uint32_t align;       // TEXT_ALIGN_* flags
    const char *text;     // one line, 8-bit characters (Windows-1252), NUL-terminated
};

// Rasterises `line` into `coverage`, width × height bytes that are overwritten entirely: 0 where
// no ink falls, up to 255 under full coverage. Rows are stored bottom scanline first (row 0 of
// the buffer is the bottom row of the image); ink outside the image is clipped. Returns 1, or 0
// when no face could be loaded or the size is unusable (the buffer is then all zero).
int RasteriseLine(const TextLine &line, uint8_t *coverage, int32_t width, int32_t height);
