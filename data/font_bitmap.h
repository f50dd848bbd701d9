// The bitmap font compiled into the program (drawn by gfx/font).
#pragma once

#include <cstdint>

constexpr int FONT_BITMAP_SIZE = 288;  // 36 texel rows of 8 bytes

// 64 x 36 texels, one bit each: row r, column c is bit c % 8 of byte 8 * r + c / 8.
extern const uint8_t FONT_BITMAP[FONT_BITMAP_SIZE];
