// Sprite scenes: ordered layers of textured, tinted, rotated rectangles whose properties follow
// keyframes in time, drawn in a fixed 1024 × 768 scene space whatever the window size.
#pragma once

#include <cstdint>

constexpr float SCENE_WIDTH = 1024.0f;  // scene units, 0 at the left
constexpr float SCENE_HEIGHT = 768.0f;  // scene units, 0 at the bottom

// Blend modes of a layer. Values 5..255 leave the blend state of whatever was drawn before.
constexpr uint8_t BLEND_NONE = 0;
constexpr uint8_t BLEND_ADD = 1;
constexpr uint8_t BLEND_ALPHA = 2;
constexpr uint8_t BLEND_ALPHA_REVERSED = 3;
constexpr uint8_t BLEND_COLOUR = 4;

// Easing of the segment that starts at a key.
constexpr uint8_t EASE_LINEAR = 0;
constexpr uint8_t EASE_SINE_OUT = 1;  // fast start, slow arrival
constexpr uint8_t EASE_SINE_IN = 2;   // slow start, fast arrival

struct SpriteKey
{
    int32_t time;    // in the unit of the time the scene is drawn at
    float x;         // centre of the quad, scene units (0 left, 1024 right)
    float y;         // centre of the quad, scene units (0 bottom, 768 top)
    uint8_t ease;    // EASE_* of the segment from this key to the next
    float rotation;  // degrees about z, counter-clockwise on screen
    float width;     // full width, scene units
    float height;    // full height, scene units
    float red;       // 0..255
    float green;     // 0..255
    float blue;      // 0..255
    float alpha;     // 0..255
};

struct SpriteLayer
{
    uint32_t texture;   // GL texture name, as FindTexture returns it
    int32_t key_count;  // at least 1
    uint8_t blend;      // BLEND_*
    SpriteKey *keys;    // key_count keys in strictly increasing order of time
};

struct SpriteScene
{
    int32_t layer_count;
    int32_t spare;        // 0; not read by the drawing
    SpriteLayer *layers;  // drawn in array order, later layers over earlier ones
};

// The value between `from` and `to` at position u (0..1) with the given easing. Unknown easings
// are taken as linear.
float Interpolate(uint8_t ease, float from, float to, float u);

// The two keys around `time` and the position u between them: lo is the last key at or before
// the time and hi the first at or after it; before the first key both are 0, after the last both
// are the last; u is 0 when lo equals hi (and when two keys share a time, which leaves no span
// to divide by).
struct KeySpan
{
    int32_t lo;
    int32_t hi;
    float u;
};
KeySpan FindKeySpan(const SpriteLayer &layer, float time);

// Draws every layer of the scene at `time`; a layer without keys is skipped. Needs a current GL
// context. Leaves behind: the
// projection matrix current, holding the last layer's transform; 2D texturing on with the last
// layer's texture bound; the last layer's blend state and colour.
void DrawSpriteScene(const SpriteScene &scene, float time);
