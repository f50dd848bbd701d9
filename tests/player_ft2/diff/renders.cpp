// libopenmpt through its C interface, and our player through its offline renderer.
//
// The render settings for libopenmpt, chosen so that the two mixers differ as little as
// possible and what remains is the replayer's rules:
// - 44,100 frames per second, our player's only rate, so neither side resamples its output.
// - Linear interpolation (interpolation filter length 2), as our mixer interpolates; the
//   default would be an 8-tap sinc whose ringing changes levels near the sample's edges.
// - Stereo separation 100 %, the library's default, written out: anything else mixes the
//   channels into each other and would hide the panning law. MOD cases alone are compared in
//   mono (0 %): libopenmpt pans MOD channels hard left and right as an Amiga does, where
//   FastTracker 2 plays every channel centred.
// - Volume ramping: libopenmpt plays a module it takes for FastTracker 2's (the case modules
//   carry FT2's tracker name and a space-padded title for this, see ReferenceTracker) with
//   FT2's own ramps, which replace this setting: 5 ms where FT2 ramps quickly (note starts
//   and stops, set volume, key-off, tremor) and a whole tick for every other change. The
//   setting (3 ms, the nearest to our 128-frame ramps) only counts should the detection fail.
//   The comparison looks at the end of each tick, where either ramp has mostly arrived.
// - Float output: no dither and no clipping on the reference side; our 16-bit PCM is scaled
//   to the same +-1 range. Output levels differ between the mixers, so every level is taken
//   relative to each renderer's own level for a plain centred note (features.h).
// - play.at_end = stop: the render ends where libopenmpt finds the song's end, once.
#include "tests/player_ft2/diff/renders.h"

#include "player/live/player.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>

using namespace tolv;

namespace
{

constexpr int32_t RATE = FRAMES_PER_SECOND;
constexpr uint32_t CHUNK_FRAMES = 1024;  // our renders are asked for this much at a time

openmpt_module *OpenReference(const std::vector<uint8_t> &module)
{
    return openmpt_module_create_from_memory2(module.data(), module.size(), openmpt_log_func_silent,
                                              nullptr, openmpt_error_func_ignore, nullptr, nullptr,
                                              nullptr, nullptr);
}

}  // namespace

Render RenderReference(const std::vector<uint8_t> &module, uint32_t window_frames,
                       uint32_t max_frames, int32_t separation)
{
    Render render;
    openmpt_module *mod = OpenReference(module);
    if (mod == nullptr)
        return render;
    openmpt_module_ctl_set_text(mod, "play.at_end", "stop");
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT,
                                    separation);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, 3);

    std::vector<float> block(size_t(window_frames) * 2);
    uint32_t done = 0;
    while (done < max_frames)
    {
        const uint32_t want = std::min(window_frames, max_frames - done);
        const size_t got =
            openmpt_module_read_interleaved_float_stereo(mod, RATE, want, block.data());
        if (got == 0)
            break;
        render.pcm.insert(render.pcm.end(), block.begin(), block.begin() + long(got) * 2);
        render.positions.push_back(
            {openmpt_module_get_current_order(mod), openmpt_module_get_current_row(mod)});
        done += uint32_t(got);
        if (got < want)
            break;
    }
    openmpt_module_destroy(mod);
    return render;
}

Render RenderPlayer(const std::vector<uint8_t> &module, uint32_t rules, uint32_t max_frames)
{
    Render render;
    if (!OpenRender(module.data(), uint32_t(module.size()), SOURCE_MEMORY | NO_LOOP | rules))
        return render;
    std::vector<int16_t> block(CHUNK_FRAMES * 2);
    uint32_t done = 0;
    while (done < max_frames)
    {
        const uint32_t want = std::min(CHUNK_FRAMES, max_frames - done);
        const uint32_t got = RenderFrames(block.data(), want);
        for (uint32_t i = 0; i < got * 2; i++)
            render.pcm.push_back(float(block[i]) * (1.0f / 32768.0f));
        done += got;
        if (got < want)
            break;
    }
    CloseRender();
    return render;
}

std::string ReferenceTracker(const std::vector<uint8_t> &module)
{
    openmpt_module *mod = OpenReference(module);
    if (mod == nullptr)
        return "";
    const char *text = openmpt_module_get_metadata(mod, "tracker");
    std::string tracker = text ? text : "";
    openmpt_free_string(text);
    openmpt_module_destroy(mod);
    return tracker;
}
