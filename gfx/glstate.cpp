// GL state presets. Every bit is applied on every call: the state left by the sprite
// drawing before the overlay is not known here, so nothing is skipped as "already set".
#include "gfx/glstate.h"

#include <GL/gl.h>

namespace
{

void SetCapability(GLenum capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

}  // namespace

void ApplyGlPreset(uint8_t preset)
{
    SetCapability(GL_DEPTH_TEST, preset & PRESET_DEPTH_TEST);
    glDepthMask(preset & PRESET_DEPTH_WRITE ? GL_TRUE : GL_FALSE);
    SetCapability(GL_BLEND, preset & PRESET_BLEND);
    if (preset & PRESET_BLEND_ADD)
        glBlendFunc(GL_ONE, GL_ONE);
    if (preset & PRESET_BLEND_ALPHA)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetCapability(GL_LIGHTING, preset & PRESET_LIGHTING);
    SetCapability(GL_TEXTURE_2D, preset & PRESET_TEXTURE);
    if (preset & PRESET_SPHERE_MAP)
    {
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    }
    else
    {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
}

void ResetMatrices()
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
