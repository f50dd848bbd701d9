// Steps of the main sequence that build the title card before the music starts: the heavy work
// (rasterising, the filters, the mipmaps) happens here once, never in the frame loop.
#include "shell/title_card.h"

#include <cstdlib>

#include "gfx/textures.h"
#include "gfx/workspace.h"
#include "platform/text_raster.h"

SpriteScene title_scene;

namespace
{

constexpr uint32_t CENTRE_ON_BASELINE = TEXT_ALIGN_CENTER | TEXT_ALIGN_BASELINE;  // 30
constexpr uint32_t FULL_INTENSITY = 0xFFFFFFFF;

}  // namespace

void RasteriseTitle()
{
    TextureLayer &layer = texture_workspace.layers[TITLE_LAYER];
    ClearLayers(1);
    RasteriseText(layer, CHANNEL_BLUE, "Arial", 80, 400, 0, 256, 256, CENTRE_ON_BASELINE,
                  "TOLVARINESK", FULL_INTENSITY);
    RasteriseText(layer, CHANNEL_GREEN, "Arial", 56, 400, 0, 256, 300, CENTRE_ON_BASELINE,
                  "by Ombrevast of Kelvane", FULL_INTENSITY);
}

void FilterTitle()
{
    TextureLayer &layer = texture_workspace.layers[TITLE_LAYER];
    GreyscaleChannels(layer, CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE | CHANNEL_ALPHA, layer);
    NormaliseChannels(layer, CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE, layer, 0, 255);
}

void RegisterTitle()
{
    RegisterTexture(TITLE_TEXTURE_NAME, texture_workspace.layers[TITLE_LAYER]);
}

void BuildTitleTexture()
{
    RasteriseTitle();
    FilterTitle();
    RegisterTitle();
}

int BuildTitleScene()
{
    SpriteLayer *layer = static_cast<SpriteLayer *>(std::calloc(1, sizeof(SpriteLayer)));
    SpriteKey *key = static_cast<SpriteKey *>(std::calloc(1, sizeof(SpriteKey)));
    if (!layer || !key)
    {
        std::free(layer);
        std::free(key);
        return 0;
    }
    key->time = 0;
    key->ease = EASE_LINEAR;
    key->rotation = 0.0f;
    // 1024 × 384 of the 1024 × 768 scene centred: the full width and the middle half in height.
    key->width = 1024.0f;
    key->height = 384.0f;
    key->x = 512.0f;
    key->y = 384.0f;
    key->red = key->green = key->blue = key->alpha = 255.0f;
    layer->texture = FindTexture(TITLE_TEXTURE_NAME);
    layer->key_count = 1;
    layer->blend = BLEND_NONE;
    layer->keys = key;
    title_scene.layer_count = 1;
    title_scene.spare = 0;
    title_scene.layers = layer;
    return 1;
}
