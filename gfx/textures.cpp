// The texture registry: a static table of named textures, filled in order and never emptied
// while the program runs. Lookups are a linear scan; there are only a handful of entries.
#include "gfx/textures.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdlib>
#include <cstring>

namespace
{

// Not in every gl.h: the anisotropic-filtering extension's enums.
constexpr GLenum TEXTURE_MAX_ANISOTROPY = 0x84FE;
constexpr GLenum MAX_TEXTURE_MAX_ANISOTROPY = 0x84FF;

struct TextureRegistry
{
    TextureEntry entries[TEXTURE_REGISTRY_SIZE];
    int32_t texture_count;  // entries in use, filled from 0
};

TextureRegistry registry;

float max_anisotropy;  // the GL's largest anisotropy, read at each registration

// Either name of the extension (the EXT one or its ARB promotion) offers the same enums.
bool HasAnisotropicFiltering()
{
    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    if (!extensions)
        return false;
    static const char *const NAMES[2] = {"GL_EXT_texture_filter_anisotropic",
                                         "GL_ARB_texture_filter_anisotropic"};
    for (const char *wanted : NAMES)
    {
        const size_t length = std::strlen(wanted);
        for (const char *at = std::strstr(extensions, wanted); at; at = std::strstr(at + 1, wanted))
        {
            const bool starts = at == extensions || at[-1] == ' ';
            const bool ends = at[length] == ' ' || at[length] == '\0';
            if (starts && ends)
                return true;
        }
    }
    return false;
}

}  // namespace

void RegisterTexture(const char *name, const TextureLayer &layer)
{
    if (registry.texture_count >= TEXTURE_REGISTRY_SIZE || !name ||
        std::strlen(name) >= static_cast<size_t>(TEXTURE_NAME_SIZE))
        return;
    TextureEntry &entry = registry.entries[registry.texture_count];
    entry.name = static_cast<char *>(std::malloc(TEXTURE_NAME_SIZE));
    entry.pixels = static_cast<uint8_t *>(std::malloc(LAYER_BYTES));
    if (!entry.name || !entry.pixels)
    {
        std::free(entry.name);
        std::free(entry.pixels);
        entry = TextureEntry{};
        return;
    }
    std::strcpy(entry.name, name);
    std::memcpy(entry.pixels, layer.pixels, LAYER_BYTES);

    glGenTextures(1, &entry.texture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, entry.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // Without the extension its enums are errors; the texture then filters without anisotropy.
    if (HasAnisotropicFiltering())
    {
        glGetFloatv(MAX_TEXTURE_MAX_ANISOTROPY, &max_anisotropy);
        glTexParameterf(GL_TEXTURE_2D, TEXTURE_MAX_ANISOTROPY, max_anisotropy);
    }
    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, layer.width, layer.height, GL_RGBA, GL_UNSIGNED_BYTE,
                      layer.pixels);
    registry.texture_count += 1;
}

uint32_t FindTexture(const char *name)
{
    uint32_t result = 0;
    // No early exit: when a name was registered twice, the later entry wins.
    for (int32_t i = 0; i < registry.texture_count; ++i)
        if (std::strcmp(name, registry.entries[i].name) == 0)
            result = registry.entries[i].texture;
    return result;
}

const TextureEntry *TextureEntryAt(int32_t index)
{
    if (index < 0 || index >= registry.texture_count)
        return nullptr;
    return &registry.entries[index];
}
