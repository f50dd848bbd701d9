// What xmrender --info tells about a module: its title, tracker, counts, tempo and the song's
// length, and the names of its instruments and their samples; as aligned text for people or
// as one line of JSON for scripts. Instruments are numbered as the other tools number them:
// in hexadecimal from 01, their samples from 0.
#pragma once

#include "player/tolvarinesk.h"

#include <cstdint>
#include <string>

namespace tolv
{

// A JSON string: quotes, backslashes and control bytes escaped.
std::string JsonString(const std::string &text);

// The report on the module loaded in `player`, read from `path`, played by `rules`.
std::string ModuleReportText(const tolv_player *player, const char *path, int32_t rules);
// The same as one JSON object on one line, ending in a newline.
std::string ModuleReportJson(const tolv_player *player, const char *path, int32_t rules);
// What --info --json says of a file it cannot report on: {"file": ..., "error": ...}.
std::string ModuleErrorJson(const char *path, const std::string &error);

}  // namespace tolv
