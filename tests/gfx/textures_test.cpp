// The texture registry on a real GL context: names, the kept copy, the upload with mipmaps and
// the state left behind.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <cstring>
#include <vector>

#include "gfx/textures.h"
#include "tests/gl_context.h"

namespace
{

// Writes byte i as (i × 7 + seed) modulo 256 into workspace layer 3. Seed 1 gives 1, 8, 15 and so
// on. Every call returns the same layer and overwrites the previous pattern, so a later call
// changes what an earlier registration was given.
TextureLayer &PatternLayer(uint8_t seed)
{
    TextureLayer &layer = texture_workspace.layers[3];
    layer.width = layer.height = LAYER_SIZE;
    for (int i = 0; i < LAYER_BYTES; ++i)
        layer.pixels[i] = static_cast<uint8_t>(i * 7 + seed);
    return layer;
}

// Registration leaves the new texture bound, so the binding names the texture that was just
// created.
GLuint BoundTexture()
{
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return static_cast<GLuint>(name);
}

// Counts entries by probing TextureEntryAt from index 0 until it returns null. The registry
// persists across tests, so tests compare against a count taken beforehand and use names no other
// test registers.
int EntryCount()
{
    int n = 0;
    while (TextureEntryAt(n))
        ++n;
    return n;
}

}  // namespace

using TextureRegistryTest = GlTest;

TEST_F(TextureRegistryTest, LeavesTheNewTextureBoundAndEnabledWithMipmaps)
{
    RegisterTexture("registry-bound", PatternLayer(1));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const GLuint texture = BoundTexture();
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(FindTexture("registry-bound"), texture);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    GLint min_filter = 0, mag_filter = 0, width = 0, smallest = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    // Level 9 of a 512-pixel texture is 512 halved nine times, which is 1.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 9, GL_TEXTURE_WIDTH, &smallest);
    EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(mag_filter, GL_LINEAR);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(smallest, 1) << "the mipmap chain runs down to 1 × 1";

    // The largest anisotropy the implementation offers (Mesa's llvmpipe: 16). Where the
    // extension is missing (tests/e2e/gl_without_anisotropy.sh hides it) registration must
    // not have raised an error, which the check above has seen.
    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    // The substring search accepts the extension under any vendor prefix.
    if (!std::strstr(extensions, "_texture_filter_anisotropic"))
        return;
    GLfloat offered = 0, set = 0;
    glGetFloatv(0x84FF, &offered);
    glGetTexParameterfv(GL_TEXTURE_2D, 0x84FE, &set);
    EXPECT_GT(offered, 1.0f);
    // Registration is expected to have set the texture to exactly the largest value the
    // implementation reports.
    EXPECT_EQ(set, offered);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureRegistryTest, SameNameTwiceMakesTwoEntriesAndTheLaterWins)
{
    const int before = EntryCount();
    RegisterTexture("registry-twice", PatternLayer(2));
    const GLuint first = BoundTexture();
    // The second pattern overwrites layer 3 after the first texture has already been uploaded, so
    // the two textures hold different pixels.
    RegisterTexture("registry-twice", PatternLayer(3));
    const GLuint second = BoundTexture();
    // A repeated name appends a second entry instead of replacing the first, and lookup returns
    // the newer texture.
    EXPECT_EQ(EntryCount(), before + 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(FindTexture("registry-twice"), second);
}

TEST_F(TextureRegistryTest, LookupIsExactAndCaseSensitive)
{
    EXPECT_EQ(FindTexture("registry-never"), 0u);
    RegisterTexture("Registry-Case", PatternLayer(4));
    const GLuint texture = BoundTexture();
    EXPECT_EQ(FindTexture("Registry-Case"), texture);
    EXPECT_EQ(FindTexture("registry-case"), 0u);
    EXPECT_EQ(FindTexture("Registry-Cas"), 0u);
    EXPECT_EQ(FindTexture("Registry-Case "), 0u);
}

TEST_F(TextureRegistryTest, CopyAndTextureAreTakenBeforeTheLayerChanges)
{
    TextureLayer &layer = PatternLayer(5);
    const std::vector<uint8_t> original(layer.pixels, layer.pixels + LAYER_BYTES);
    const int index = EntryCount();
    RegisterTexture("registry-copy", layer);
    // Overwriting the layer after registration shows that both the entry's pixels and the uploaded
    // texture were copied at registration time.
    std::memset(layer.pixels, 0xEE, LAYER_BYTES);

    const TextureEntry *entry = TextureEntryAt(index);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, "registry-copy");
    EXPECT_EQ(std::memcmp(entry->pixels, original.data(), LAYER_BYTES), 0);

    std::vector<uint8_t> uploaded(LAYER_BYTES);
    glBindTexture(GL_TEXTURE_2D, FindTexture("registry-copy"));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads level 0 back from the texture to compare it with the pattern as it was before the
    // overwrite.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, uploaded.data());
    EXPECT_EQ(uploaded, original);
}

TEST_F(TextureRegistryTest, NameTooLongRegistersNothing)
{
    const int before = EntryCount();
    // A name of TEXTURE_NAME_SIZE characters leaves no room for its terminator, so it is refused.
    // One character fewer fits and registers.
    const std::string long_name(TEXTURE_NAME_SIZE, 'n');
    RegisterTexture(long_name.c_str(), PatternLayer(6));
    EXPECT_EQ(EntryCount(), before);
    EXPECT_EQ(FindTexture(long_name.c_str()), 0u);
    const std::string longest(TEXTURE_NAME_SIZE - 1, 'n');
    RegisterTexture(longest.c_str(), PatternLayer(6));
    EXPECT_NE(FindTexture(longest.c_str()), 0u);
}
