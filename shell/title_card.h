// The title card: the title texture composed in workspace layer 1 and registered as "vorl", and
// the one-layer sprite scene that shows it standing still across the middle of the window.
#pragma once

#include "gfx/sprites.h"

constexpr const char *TITLE_TEXTURE_NAME = "vorl";
constexpr int32_t TITLE_LAYER = 1;

// The scene the frame loop draws at time 0; empty (no layers) until BuildTitleScene.
extern SpriteScene title_scene;

// Rasterises the title and the credit line into layer 1, greys and normalises it, and registers
// it as "vorl". Needs the GL context. The three steps are also callable alone, in this order, so
// that their costs can be measured apart.
void BuildTitleTexture();
void RasteriseTitle();  // layer 1 cleared, title in blue, credit line in green
void FilterTitle();     // grey in all four channels, red, green and blue stretched to 0..255
void RegisterTitle();   // uploaded with its mipmaps as "vorl"

// Fills title_scene with one layer showing "vorl" unblended across the full width and the middle
// half of the height. The records are allocated once and never freed. Zero when an allocation
// fails; the scene then stays empty and the card is not drawn.
int BuildTitleScene();
