// The two renders the differential check compares: a module played by libopenmpt (the
// reference for FastTracker 2's rules) and by our player's offline renderer, both as
// interleaved float stereo at 44,100 frames per second, full scale +-1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RowPosition
{
    int32_t order;  // order position, -1 once the song has ended
    int32_t row;    // row of that order's pattern
};

struct Render
{
    std::vector<float> pcm;              // left, right, left, ...; frames = pcm.size() / 2
    std::vector<RowPosition> positions;  // reference only: the row playing at each window's end
};

// libopenmpt's rendering of `module` with the settings that make it comparable with ours (see
// the source), read `window_frames` at a time, until the song ends or `max_frames`.
// `separation` is libopenmpt's stereo separation in percent (0: mono).
Render RenderReference(const std::vector<uint8_t> &module, uint32_t window_frames,
                       uint32_t max_frames, int32_t separation = 100);
// Our player's rendering through the offline renderer with SOURCE_MEMORY | NO_LOOP and the
// rule flags given (0 or RULES_FT2), until the song ends or `max_frames`.
Render RenderPlayer(const std::vector<uint8_t> &module, uint32_t rules, uint32_t max_frames);
// The tracker libopenmpt takes the module to be made with: the case modules must read as
// FastTracker 2's own, or libopenmpt plays them with other panning and ramping.
std::string ReferenceTracker(const std::vector<uint8_t> &module);
