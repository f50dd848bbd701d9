// Keyframed sprite layers: the key search, the easings and the drawing of one quad per layer in
// the 1024 × 768 scene space.
#include "gfx/sprites.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>

namespace
{

const float PI = 3.1415927f;

void ApplyBlend(uint8_t blend)
{
    switch (blend)
    {
        case BLEND_NONE: glDisable(GL_BLEND); break;
        case BLEND_ADD:
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case BLEND_ALPHA:
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BLEND_ALPHA_REVERSED:
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
            break;
        case BLEND_COLOUR:
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
            break;
        default: break;  // keeps whatever the previous drawing left
    }
}

}  // namespace

float Interpolate(uint8_t ease, float from, float to, float u)
{
    const double half_pi = PI / 2.0;
    switch (ease)
    {
        case EASE_SINE_OUT:
        {
            const float angle = static_cast<float>(u * half_pi);
            return static_cast<float>(from + (to - from) * std::sin(static_cast<double>(angle)));
        }
        case EASE_SINE_IN:
        {
            const float angle = static_cast<float>(half_pi + u * half_pi);
            return static_cast<float>(from +
                                      (to - from) * (1.0 - std::sin(static_cast<double>(angle))));
        }
        default: return static_cast<float>(from + (static_cast<double>(to) - from) * u);
    }
}

KeySpan FindKeySpan(const SpriteLayer &layer, float time)
{
    KeySpan span{0, layer.key_count - 1, 0.0f};
    // Both ends are searched in one pass over all keys; the key times are whole numbers
    // compared with the fractional time as numbers.
    for (int32_t j = 0; j < layer.key_count; ++j)
    {
        if (static_cast<double>(time) >= layer.keys[j].time)
            span.lo = j;
        const int32_t k = layer.key_count - 1 - j;
        if (static_cast<double>(time) <= layer.keys[k].time)
            span.hi = k;
    }
    if (span.lo != span.hi)
    {
        const int32_t length = layer.keys[span.hi].time - layer.keys[span.lo].time;
        // Two keys at the same time leave no span: that key's values stand.
        if (length > 0)
            span.u = static_cast<float>((time - static_cast<double>(layer.keys[span.lo].time)) /
                                        static_cast<float>(length));
    }
    return span;
}

void DrawSpriteScene(const SpriteScene &scene, float time)
{
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    for (int32_t i = 0; i < scene.layer_count; ++i)
    {
        const SpriteLayer &layer = scene.layers[i];
        if (layer.key_count <= 0 || !layer.keys)
            continue;
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The layer's transform goes into the projection matrix, which stays current; the
        // modelview matrix stays the identity.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluOrtho2D(0, SCENE_WIDTH, 0, SCENE_HEIGHT);
        ApplyBlend(layer.blend);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, layer.texture);

        const KeySpan span = FindKeySpan(layer, time);
        const SpriteKey &a = layer.keys[span.lo];
        const SpriteKey &b = layer.keys[span.hi];
        const uint8_t ease = a.ease;
        const float u = span.u;
        const float rotation = Interpolate(ease, a.rotation, b.rotation, u);
        const float x = Interpolate(ease, a.x, b.x, u);
        const float y = Interpolate(ease, a.y, b.y, u);
        const float width = Interpolate(ease, a.width, b.width, u);
        const float height = Interpolate(ease, a.height, b.height, u);
        const float red = static_cast<float>(Interpolate(ease, a.red, b.red, u) / 255.0);
        const float green = static_cast<float>(Interpolate(ease, a.green, b.green, u) / 255.0);
        const float blue = static_cast<float>(Interpolate(ease, a.blue, b.blue, u) / 255.0);
        const float alpha = static_cast<float>(Interpolate(ease, a.alpha, b.alpha, u) / 255.0);
        glColor4f(red, green, blue, alpha);
        glTranslatef(x, y, 0);
        glRotatef(rotation, 0, 0, 1);

        // Texture row 0 (the bottom of the image) at the bottom of the quad: upright, not mirrored.
        const float hw = static_cast<float>(width / 2.0);
        const float hh = static_cast<float>(height / 2.0);
        glBegin(GL_QUADS);
        glTexCoord2f(1, 1);
        glVertex2f(hw, hh);
        glTexCoord2f(1, 0);
        glVertex2f(hw, -hh);
        glTexCoord2f(0, 0);
        glVertex2f(-hw, -hh);
        glTexCoord2f(0, 1);
        glVertex2f(-hw, hh);
        glEnd();
    }
}
