// The texture registry: turns a finished workspace layer into a mipmapped OpenGL texture and
// files it under a name, so that other parts can ask for the texture by that name later.
#pragma once

#include <cstdint>

#include "gfx/workspace.h"

constexpr int32_t TEXTURE_REGISTRY_SIZE = 100;
constexpr int32_t TEXTURE_NAME_SIZE = 256;  // bytes, with the terminating NUL

struct TextureEntry
{
    char *name;        // TEXTURE_NAME_SIZE heap bytes, NUL-terminated
    uint32_t texture;  // GL texture name
    uint8_t *pixels;   // LAYER_BYTES heap bytes: the layer as it was when registered
};

// Uploads the layer with its mipmaps as a new texture (linear filtering, the largest anisotropy
// the GL offers) and files it under `name`; names need not be unique. The texture is left bound
// to GL_TEXTURE_2D with 2D texturing enabled. A full registry, a name of TEXTURE_NAME_SIZE bytes
// or more, or a failed allocation registers nothing. Needs a current GL context.
void RegisterTexture(const char *name, const TextureLayer &layer);

// The texture registered last under exactly this name (case-sensitive), or 0 (GL's default
// texture) when there is none.
uint32_t FindTexture(const char *name);

// The entry filed at `index` (0 first), or null past the last one; for checks of what was kept.
const TextureEntry *TextureEntryAt(int32_t index);
