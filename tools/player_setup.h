// The player as xmplay and xmrender set it up through the C library: a module's bytes read
// once from a file or standard input ("-") with the system's reason when they cannot be, then
// loaded with the library's reason when it refuses them; the options both tools take (rules,
// rate, interpolation, separation, mutes) by name; and the start of the song.
#pragma once

#include "player/tolvarinesk.h"
#include "tools/options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolv
{

// The library's options as a tool sets them before loading.
struct PlayerSettings
{
    int32_t rules = TOLV_RULES_FT2;                     // TOLV_RULES_*
    int32_t rate = 44100;                               // frames per second, 8000..192000
    int32_t channels = 2;                               // 1 or 2
    int32_t interpolation = TOLV_INTERPOLATION_LINEAR;  // TOLV_INTERPOLATION_*
    int32_t separation = 100;                           // percent, 0..200
    int32_t gain_mb = 0;                                // millibels, -10000..2400
    int32_t loops = 0;                                  // passes after the song's end, -1 ever
    uint32_t muted = 0;                                 // bit n: channel n + 1 not heard (--mute)
    uint32_t solo = 0;     // bit n: channel n + 1 heard, the others not (--solo); 0 for none
    double tempo = 1.0;    // tempo factor, 0.25..4 (--tempo)
    double semitones = 0;  // pitch shift in semitones, -12..12 (--pitch)
    int32_t subsong = 0;   // the song of the order table played, from 0 (--subsong)
};

// The pitch factor of a shift in semitones: 1 exactly for 0.
double PitchFactor(double semitones);

// Lines for --help on the options PlayerOptions() lists, each ending in a newline.
extern const char *const PLAYER_OPTIONS_HELP;

// The ids of the options both tools take, above any of a tool's own.
enum PlayerOptionId
{
    PLAYER_OPTION_RULES = 1000,
    PLAYER_OPTION_RATE,
    PLAYER_OPTION_INTERPOLATION,
    PLAYER_OPTION_SEPARATION,
    PLAYER_OPTION_START,
    PLAYER_OPTION_MUTE,
    PLAYER_OPTION_SOLO,
    PLAYER_OPTION_TEMPO,
    PLAYER_OPTION_PITCH,
};

// Those options, for a tool's option list.
std::vector<ToolOption> PlayerOptions();
// Takes one of PlayerOptions() into `settings` (--start into `start`); false after a usage
// error, reported.
bool TakePlayerOption(const char *program, int id, const char *value, PlayerSettings &settings,
                      StartPoint &start);

// The name of a rule set, as --rules takes it.
const char *RulesName(int32_t rules);

// How a file is named in messages: 'path' in quotes, or standard input for "-".
std::string ModuleName(const char *path);

// Reads the whole file at `path`, or standard input for "-", into `bytes`. False with `error`
// ("cannot open 'x.xm': No such file or directory") when it cannot.
bool ReadModuleBytes(const char *path, std::vector<uint8_t> &bytes, std::string &error);

// Sets the player's options and mutes from `settings`, loads the module in `bytes` and goes
// to `start`.
// False with `error` ("'x.xm' is not a module: ...", "'x.xm' is a damaged or unsupported
// module: truncated at byte ...") when the library refuses the module or the start.
bool LoadModule(tolv_player *player, const PlayerSettings &settings,
                const std::vector<uint8_t> &bytes, const char *path, const StartPoint &start,
                std::string &error);

// Goes to `start` in the loaded song; false with `error` for a start past the order table or
// the pattern's rows.
bool SeekStart(tolv_player *player, const StartPoint &start, std::string &error);

}  // namespace tolv
