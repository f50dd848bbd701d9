// Reading, loading and starting a module for the tools over the C library. A file is read here
// rather than by tolv_load_file so that each failure keeps the system's own reason (no such
// file, a directory, no permission) and so that standard input, which can be read only once,
// loads like any file.
#include "tools/player_setup.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tolv
{

// Sets up a player for the tools. The shared options are parsed by id into PlayerSettings and a
// StartPoint, and a module's bytes are read from a path or from standard input. LoadModule then
// pushes every setting and mute into the library before loading those bytes, selects the subsong
// and seeks the start. Each failing step returns false with a message naming the file and the
// cause, taken from errno or from the library's error message. SeekStart checks the start against
// the loaded module, so it must follow a successful load.
const char *const PLAYER_OPTIONS_HELP =
    "      --rules=R         ft2 (the default): play by FastTracker 2's own rules, as the\n"
    "                        tracker the XM format comes from plays a module; native: by\n"
    "                        the player's own, simpler rules, as the Tolvarinesk program\n"
    "                        plays its song\n"
    "      --rate=HZ         output frames per second, 8000 to 192000 (default 44100)\n"
    "      --interpolation=I how samples are read between their values: linear (the\n"
    "                        default, as FastTracker 2 reads them), none, cubic (a curve\n"
    "                        through four values) or sinc (band-limited, eight values:\n"
    "                        high notes alias least)\n"
    "      --separation=PCT  stereo separation, 0 (mono) to 200 percent (default 100)\n"
    "      --start=POS       start at an order position, ORDER or ORDER/ROW in hexadecimal\n"
    "                        from 0 (\"0C\", \"0C/20\"), or at a song time, M:SS or SECONDSs\n"
    "                        (\"1:30\", \"90s\"), as if the song had played there\n"
    "      --mute=LIST       channels not heard, as 1,3-5 (counted from 1)\n"
    "      --solo=LIST       the only channels heard (with --mute, those it leaves)\n"
    "      --tempo=F         play F times as fast, 0.25 to 4 (default 1), the pitch kept\n"
    "      --pitch=SEMITONES play higher or lower by -12 to 12 semitones, in any fraction\n"
    "                        (\"0.5\" is 50 cents; default 0), the tempo kept\n";

// Each entry's id is a case in TakePlayerOption's switch, so the two lists change together.
std::vector<ToolOption> PlayerOptions()
{
    return {
        {"rules",         0, true, PLAYER_OPTION_RULES        },
        {"rate",          0, true, PLAYER_OPTION_RATE         },
        {"interpolation", 0, true, PLAYER_OPTION_INTERPOLATION},
        {"separation",    0, true, PLAYER_OPTION_SEPARATION   },
        {"start",         0, true, PLAYER_OPTION_START        },
        {"mute",          0, true, PLAYER_OPTION_MUTE         },
        {"solo",          0, true, PLAYER_OPTION_SOLO         },
        {"tempo",         0, true, PLAYER_OPTION_TEMPO        },
        {"pitch",         0, true, PLAYER_OPTION_PITCH        },
    };
}

bool TakePlayerOption(const char *program, int id, const char *value, PlayerSettings &settings,
                      StartPoint &start)
{
    // Filled only by ParseInteger, for --rate and --separation.
    long number = 0;
    switch (id)
    {
        case PLAYER_OPTION_RULES:
            // Names are matched exactly and case-sensitively. Anything else is a usage error.
            if (std::strcmp(value, "ft2") == 0)
                settings.rules = TOLV_RULES_FT2;
            else if (std::strcmp(value, "native") == 0)
                settings.rules = TOLV_RULES_NATIVE;
            else
                return UsageError(program, "--rules is ft2 or native, not '%s'", value);
            return true;
        case PLAYER_OPTION_RATE:
            // ParseInteger checks the bounds first, so the cast to int32_t keeps the value whole.
            if (!ParseInteger(value, 8000, 192000, number))
                return UsageError(program, "--rate is 8000 to 192000 frames a second, not '%s'",
                                  value);
            settings.rate = int32_t(number);
            return true;
        case PLAYER_OPTION_INTERPOLATION:
            if (std::strcmp(value, "linear") == 0)
                settings.interpolation = TOLV_INTERPOLATION_LINEAR;
            else if (std::strcmp(value, "none") == 0)
                settings.interpolation = TOLV_INTERPOLATION_NONE;
            else if (std::strcmp(value, "cubic") == 0)
                settings.interpolation = TOLV_INTERPOLATION_CUBIC;
            else if (std::strcmp(value, "sinc") == 0)
                settings.interpolation = TOLV_INTERPOLATION_SINC;
            else
                return UsageError(
                    program, "--interpolation is linear, none, cubic or sinc, not '%s'", value);
            return true;
        case PLAYER_OPTION_SEPARATION:
            if (!ParseInteger(value, 0, 200, number))
                return UsageError(program, "--separation is 0 to 200 percent, not '%s'", value);
            settings.separation = int32_t(number);
            return true;
        case PLAYER_OPTION_START:
            if (!ParseStart(value, start))
                return UsageError(program,
                                  "--start is ORDER, ORDER/ROW, M:SS or SECONDSs, not '%s'", value);
            return true;
        case PLAYER_OPTION_MUTE:
        case PLAYER_OPTION_SOLO:
            // Mute and solo share one parser, and the id picks which bit mask receives the list,
            // bit n for channel n + 1.
            if (!ParseChannelList(value, id == PLAYER_OPTION_MUTE ? settings.muted : settings.solo))
                return UsageError(program, "--%s takes channels 1 to 32 as 1,3-5, not '%s'",
                                  id == PLAYER_OPTION_MUTE ? "mute" : "solo", value);
            return true;
        case PLAYER_OPTION_TEMPO:
            // Tempo and pitch are stored as given; LoadModule turns semitones into a frequency
            // factor.
            if (!ParseDecimal(value, 0.25, 4.0, settings.tempo))
                return UsageError(program, "--tempo is a factor from 0.25 to 4, not '%s'", value);
            return true;
        case PLAYER_OPTION_PITCH:
            if (!ParseDecimal(value, -12.0, 12.0, settings.semitones))
                return UsageError(program, "--pitch is -12 to 12 semitones, not '%s'", value);
            return true;
        // Reached only for an id not in PlayerOptions(), and reported like a usage error.
        default: return UsageError(program, "option %d is not the player's", id);
    }
}

double PitchFactor(double semitones)
{
    // Twelve semitones double the frequency: 12 gives 2, -12 gives 0.5, and 0.5 gives about 1.029.
    return semitones == 0 ? 1.0 : std::exp2(semitones / 12.0);
}

const char *RulesName(int32_t rules)
{
    // Any value other than native is named ft2.
    return rules == TOLV_RULES_NATIVE ? "native" : "ft2";
}

std::string ModuleName(const char *path)
{
    return std::strcmp(path, "-") == 0 ? "standard input" : std::string("'").append(path) + "'";
}

bool ReadModuleBytes(const char *path, std::vector<uint8_t> &bytes, std::string &error)
{
    const bool is_stdin = std::strcmp(path, "-") == 0;
    // Standard input is used as it is and is never closed below, so the process keeps it after the
    // read.
    FILE *file = is_stdin ? stdin : std::fopen(path, "rb");
    if (file == nullptr)
    {
        error = "cannot open " + ModuleName(path) + ": " + std::strerror(errno);
        return false;
    }
    // Cleared only once the file is open, so a failure to open leaves bytes as they were.
    bytes.clear();
    uint8_t piece[65536];
    size_t got;
    // Reads in 64 KiB pieces until fread returns 0, which happens both at the end of the file and
    // on an error. An empty file gives true with no bytes.
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
        bytes.insert(bytes.end(), piece, piece + got);
    // ferror tells a read error from a plain end of file, and errno is saved before fclose, which
    // could change it.
    const int read_error = std::ferror(file) ? errno : 0;
    if (!is_stdin)
        std::fclose(file);
    if (read_error != 0)
    {
        error = "cannot read " + ModuleName(path) + ": " + std::strerror(read_error);
        return false;
    }
    return true;
}

bool LoadModule(tolv_player *player, const PlayerSettings &settings,
                const std::vector<uint8_t> &bytes, const char *path, const StartPoint &start,
                std::string &error)
{
    // Applied in this order, and the first refused setting stops the load with the library's
    // reason.
    const std::pair<int, int32_t> options[] = {
        {TOLV_OPTION_RULES,         settings.rules        },
        {TOLV_OPTION_RATE,          settings.rate         },
        {TOLV_OPTION_CHANNELS,      settings.channels     },
        {TOLV_OPTION_INTERPOLATION, settings.interpolation},
        {TOLV_OPTION_SEPARATION,    settings.separation   },
        {TOLV_OPTION_GAIN,          settings.gain_mb      },
        {TOLV_OPTION_LOOPS,         settings.loops        },
    };
    for (const auto &[option, value] : options)
        if (tolv_set_option(player, option, value) != TOLV_OK)
        {
            error = std::string("the player refuses a setting: ") + tolv_error_message(player);
            return false;
        }
    // Both go in as factors, the pitch through PitchFactor, so 12 semitones asks for 2.
    if (tolv_set_tempo_factor(player, settings.tempo) != TOLV_OK ||
        tolv_set_pitch_factor(player, PitchFactor(settings.semitones)) != TOLV_OK)
    {
        error = std::string("the player refuses a setting: ") + tolv_error_message(player);
        return false;
    }
    // Mutes outlast a load: all of them are set, each time.
    for (int c = 0; c < 32; c++)
    {
        const uint32_t bit = 1u << c;
        // A channel is heard when it is in the solo set (or no solo is given) and is not muted:
        // solo 0b110 with muted 0b010 leaves only channel 3 heard.
        const bool heard =
            (settings.solo == 0 || (settings.solo & bit) != 0) && (settings.muted & bit) == 0;
        tolv_mute_channel(player, c, heard ? 0 : 1);
    }
    // An empty vector may hold no storage; the library wants a pointer all the same.
    const uint8_t none = 0;
    const int code = tolv_load_memory(player, bytes.empty() ? &none : bytes.data(), bytes.size());
    // A file that is not a module is told apart from a damaged one, so each gets its own wording.
    if (code == TOLV_ERROR_NOT_A_MODULE)
    {
        error = ModuleName(path) + " is " + tolv_error_message(player);
        return false;
    }
    if (code != TOLV_OK)
    {
        error =
            ModuleName(path) + " is a damaged or unsupported module: " + tolv_error_message(player);
        return false;
    }
    // Subsong 0 needs no selection. Any other must exist, and the error says how many there are.
    if (settings.subsong != 0 && tolv_select_subsong(player, settings.subsong) != TOLV_OK)
    {
        error = ModuleName(path) + ": no subsong " + std::to_string(settings.subsong) +
                " (the module has " + std::to_string(tolv_get_subsong_count(player)) +
                ", counted from 0)";
        return false;
    }
    if (!SeekStart(player, start, error))
    {
        // SeekStart's message is kept and prefixed with the file's name.
        error = ModuleName(path) + ": " + error;
        return false;
    }
    return true;
}

bool SeekStart(tolv_player *player, const StartPoint &start, std::string &error)
{
    // With no start given, the player stays where loading left it.
    if (!start.given)
        return true;
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    tolv_get_module_info(player, &info);
    std::string asked;
    if (start.by_time)
    {
        // A time is not checked here; the ended check below catches one past the end.
        tolv_seek_time(player, start.time_ms);
        asked = ClockText(start.time_ms);
    }
    else
    {
        // The order is checked against the song's count and the row against the pattern at that
        // order, so a seek is only asked for a place that exists.
        if (start.order >= info.orders)
        {
            error = "no order position " + HexNumber(start.order) + " (the song has " +
                    std::to_string(info.orders) + ")";
            return false;
        }
        // tolv_get_order maps the order position to its pattern, whose row count bounds start.row.
        const int rows = tolv_get_pattern_rows(player, tolv_get_order(player, start.order));
        if (start.row >= rows)
        {
            error = "no row " + HexNumber(start.row) + " at order position " +
                    HexNumber(start.order) + " (its pattern has " + std::to_string(rows) + ")";
            return false;
        }
        tolv_seek_position(player, start.order, start.row);
        asked = HexNumber(start.order) + "/" + HexNumber(start.row);
    }
    // A start at or past the end would play nothing, and nothing is not what was asked for.
    tolv_position position = TOLV_INIT(tolv_position);
    // Both kinds of start are judged by the position the player reports after the seek.
    tolv_get_position(player, &position);
    if (position.ended)
    {
        // The song's length comes from the module info read before the seek.
        error = "--start " + asked + " is past the song's end (it lasts " +
                ClockText(info.duration_ms) + ")";
        return false;
    }
    return true;
}

}  // namespace tolv
