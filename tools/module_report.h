// What xmrender --info tells about a module: its title, tracker, counts, tempo and the song's
// length, and the names of its instruments and their samples; as aligned text for people or
// as one line of JSON for scripts.
#pragma once

#include "player/tolvarinesk.h"

#include <cstdint>
#include <string>

namespace tolv
{

// m:ss.mmm, as trackers and players show a song's length.
std::string ClockText(int32_t ms);

// The report on the module loaded in `player`, read from `path`, played by `rules`.
std::string ModuleReportText(const tolv_player *player, const char *path, int32_t rules);
// The same as one JSON object on one line, ending in a newline.
std::string ModuleReportJson(const tolv_player *player, const char *path, int32_t rules);

}  // namespace tolv
