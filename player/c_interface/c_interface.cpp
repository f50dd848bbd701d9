// The C interface (tolvarinesk.h): a handle over one player record and the options a host sets,
// each call checked before it reaches the player, every failure a code and a message kept with
// the handle. Rendering goes through the offline renderer's cursor, so the PCM is the same
// however the host cuts it. It stands on the player alone: nothing of the program's live
// player (its device, thread and control interface) is needed here.
#include "player/tolvarinesk.h"

#include "player/core/player_record.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

struct tolv_player
{
    tolv::Player player;
    int32_t rules;          // TOLV_RULES_*
    int32_t rate;           // frames per second
    int32_t channels;       // 1 or 2
    int32_t interpolation;  // TOLV_INTERPOLATION_*
    int32_t separation;     // percent
    int32_t gain_mb;        // millibels
    int32_t loops;          // TOLV_OPTION_LOOPS
    // Song time of the frames handed out since the song's start (or a seek's target): the
    // frames at the rate they were rendered at, and before them what earlier rates gave.
    uint64_t frames_out;          // frames handed out at frames_rate and frames_tempo
    uint32_t frames_rate;         // frames per second of those
    uint32_t frames_tempo;        // the tempo factor they were rendered at, 16.16
    double earlier_ms;            // ms of song handed out at other rates or tempos before them
    uint64_t frames_since_start;  // frames handed out since the song's start, at any rate
    int32_t subsong;              // the song of the order table played, 0..
    bool loaded;
    mutable char message[160];
};

namespace
{

using namespace tolv;

constexpr char XM_ID[] = "Extended Module: ";
constexpr size_t XM_ID_BYTES = 17;
// The header through its tempo: anything shorter cannot say what the module holds.
constexpr size_t SHORTEST_HEADER = 80;
constexpr int32_t LOWEST_RATE = 8000;
constexpr int32_t HIGHEST_RATE = 192000;

// The mixer's interpolation for a TOLV_INTERPOLATION_* value (checked by the caller).
uint8_t MixerInterpolation(int32_t value)
{
    switch (value)
    {
        case TOLV_INTERPOLATION_NONE: return INTERPOLATION_NONE;
        case TOLV_INTERPOLATION_CUBIC: return INTERPOLATION_CUBIC;
        case TOLV_INTERPOLATION_SINC:
            PrepareFilters();  // here rather than in the first block that plays with them
            return INTERPOLATION_SINC;
        default: return INTERPOLATION_LINEAR;
    }
}

int Fail(const tolv_player *h, int code, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(h->message, sizeof h->message, format, args);
    va_end(args);
    return code;
}

int Succeed(const tolv_player *h, int result = TOLV_OK)
{
    h->message[0] = 0;
    return result;
}

int NoModule(const tolv_player *h)
{
    return Fail(h, TOLV_ERROR_NO_MODULE, "no module loaded");
}

// [SECTION] Records
// Each record the caller hands in begins with its size (tolvarinesk.h, [Records]): the
// library fills the fields within it and never writes past it, nor the size itself.

// The size of each record's first version: its fields up to the last of that version.
constexpr uint32_t POSITION_FIRST_SIZE = offsetof(tolv_position, ended) + sizeof(int);
constexpr uint32_t CHANNEL_STATE_FIRST_SIZE = offsetof(tolv_channel_state, muted) + sizeof(int);
constexpr uint32_t MODULE_INFO_FIRST_SIZE = offsetof(tolv_module_info, duration_ms) + 4;
constexpr uint32_t CELL_FIRST_SIZE = offsetof(tolv_cell, param) + 1;

// A caller's record smaller than the record's first version: most often one whose size was
// never set.
int RecordTooSmall(const tolv_player *h, uint32_t size, const char *name)
{
    return Fail(h, TOLV_ERROR_ARGUMENT, "a %s of size %u: set its size to sizeof(%s)", name, size,
                name);
}

// Copies the fields of `filled` that a record of `size` bytes at `to` holds; its size, and
// whatever lies past this library's record, stay as the caller set them.
template <typename Record> void HandOut(const Record &filled, void *to, uint32_t size)
{
    constexpr size_t SIZE_FIELD = sizeof filled.size;
    const size_t bytes = std::min<size_t>(size, sizeof(Record));
    std::memcpy(static_cast<char *>(to) + SIZE_FIELD,
                reinterpret_cast<const char *>(&filled) + SIZE_FIELD, bytes - SIZE_FIELD);
}

// The song at its start, as the options ask for it, from a fresh play state.
SongPlay &RewindSong(tolv_player *h)
{
    Player &p = h->player;
    SongPlay &play = StartSong(p, h->loops, h->subsong);
    StartRenderCursor(p.output);
    h->frames_out = 0;
    h->frames_rate = p.mix.rate;
    h->frames_tempo = p.pace.tempo;
    h->earlier_ms = 0;
    h->frames_since_start = 0;
    return play;
}

// Song ms in `frames` output frames at `rate` and tempo factor `tempo` (16.16).
double SongMs(uint64_t frames, uint32_t rate, uint32_t tempo)
{
    return double(frames) * 1000.0 / double(rate) * (double(tempo) / PACE_UNITY);
}

// Output frames at `rate` and tempo factor `tempo` that play `ms` of the song, truncated.
uint64_t FramesForMs(int64_t ms, uint32_t rate, uint32_t tempo)
{
    if (tempo == PACE_UNITY)
        return uint64_t(ms) * rate / 1000;
    return uint64_t(std::floor(double(ms) * rate / 1000.0 * PACE_UNITY / tempo));
}

// The song time of the next frame to hand out, to the nearest millisecond.
int32_t SongTimeMs(const tolv_player *h)
{
    const double ms = h->earlier_ms + SongMs(h->frames_out, h->frames_rate, h->frames_tempo);
    return int32_t(std::floor(ms + 0.5));
}

// Counts `frames` handed out from a block rendered at `rate` and tempo factor `tempo`.
void CountFramesOut(tolv_player *h, uint32_t frames, uint32_t rate, uint32_t tempo)
{
    if (rate != h->frames_rate || tempo != h->frames_tempo)
    {
        h->earlier_ms += SongMs(h->frames_out, h->frames_rate, h->frames_tempo);
        h->frames_out = 0;
        h->frames_rate = rate;
        h->frames_tempo = tempo;
    }
    h->frames_out += frames;
}

OutputFormat FormatOf(const tolv_player *h, bool is_float)
{
    const SongPlay *play = PlayOf(h->player);
    return {uint32_t(h->channels), is_float, OutputGain(h->gain_mb), float(h->separation) / 100.0f,
            play != nullptr && play->engine->rounds_down};
}

// 16-bit stereo as mixed (with the gain) is what the output ring holds already; anything else
// the C interface converts from the mix ring itself.
BlockWork WorkFor(const tolv_player *h, bool is_float)
{
    return !is_float && h->channels == 2 && h->separation == 100 ? BLOCK_CONVERTED : BLOCK_MIXED;
}

template <typename Value> int Render(tolv_player *h, Value *buffer, int frames)
{
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (frames < 0 || (buffer == nullptr && frames > 0))
        return Fail(h, TOLV_ERROR_ARGUMENT, "%d frames into %p", frames,
                    static_cast<void *>(buffer));
    if (!h->loaded)
        return NoModule(h);
    Player &p = h->player;
    Output &o = p.output;
    SongPlay &play = *PlayOf(p);
    RenderCursor &r = o.render;
    constexpr bool IS_FLOAT = sizeof(Value) == sizeof(float);
    const OutputFormat format = FormatOf(h, IS_FLOAT);
    const BlockWork work = WorkFor(h, IS_FLOAT);
    int written = 0;
    while (written < frames)
    {
        const uint32_t ready = FramesReady(o, play, work);
        if (ready == 0)
            break;
        const uint32_t n = std::min(uint32_t(frames - written), ready);
        const size_t at = (size_t(r.block) * BLOCK_FRAMES + r.used) * 2;
        Value *out = buffer + size_t(written) * size_t(h->channels);
        if (work == BLOCK_CONVERTED && r.work == BLOCK_CONVERTED)
            std::memcpy(out, o.output_ring + at, size_t(n) * 2 * sizeof(int16_t));
        else
            ConvertFrames(o.mix_ring + at, n, format, out);
        r.used += n;
        written += int(n);
        CountFramesOut(h, n, r.rate, r.tempo);
        h->frames_since_start += n;
    }
    return Succeed(h, written);
}

// Plays the song from its start to frame `target` unheard: whole blocks without sound up to the
// block that holds the target, that one rendered as any other, so that the frames from the
// target on are those a render from the start gives.
void SeekFrame(tolv_player *h, uint64_t target)
{
    Player &p = h->player;
    RenderCursor &r = p.output.render;
    SongPlay &play = RewindSong(h);
    uint64_t done = 0;
    while (!r.ended && done + BLOCK_FRAMES <= target)
    {
        done += FramesReady(p.output, play, BLOCK_UNHEARD);
        r.used = r.available;
    }
    if (!r.ended && done < target)
    {
        const uint32_t ready = FramesReady(p.output, play, WorkFor(h, false));
        r.used = uint32_t(std::min<uint64_t>(target - done, ready));
        done += r.used;
    }
    h->frames_out = done;
    h->frames_since_start = done;
}

// The frame at which row `row` of order position `order` first begins, played from the start
// without sound or mixing; false when the song ends (or runs 4 hours) before it.
bool FindRowStart(tolv_player *h, int32_t order, int32_t row, uint64_t &frame)
{
    Player &p = h->player;
    SongPlay &play = StartSong(p, 0, h->subsong);
    const uint64_t most = uint64_t(MOST_MEASURED_SECONDS) * p.mix.rate;
    uint64_t frames = 0;
    while (frames <= most)
    {
        int32_t next_order = 0, next_row = 0;
        if (play.engine->next_row_start(play, next_order, next_row) && next_order == order &&
            next_row == row)
        {
            frame = frames;
            return true;
        }
        if (!AdvanceTick(play))
            return false;
        frames += play.frames_to_tick;
    }
    return false;
}

bool CaseBlindEqual(const uint8_t *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++)
    {
        const int x = a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i];
        const int y = b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i];
        if (x != y)
            return false;
    }
    return true;
}

int LoadErrorCode(int32_t failure)
{
    switch (failure)
    {
        case LOAD_NO_MEMORY: return TOLV_ERROR_MEMORY;
        case LOAD_INVALID: return TOLV_ERROR_UNSUPPORTED;
        case LOAD_NOT_A_MODULE:
        case LOAD_NOTHING_TO_READ: return TOLV_ERROR_NOT_A_MODULE;  // no bytes are no module
        default: return TOLV_ERROR_TRUNCATED;
    }
}

const LoadRules &LoadRulesFor(int32_t rules)
{
    return rules == TOLV_RULES_FT2 ? ft2_load_rules : native_load_rules;
}

// What the bytes say before the loader reads them: TOLV_OK, or the code with the reason in
// `message` (`room` bytes).
int CheckModuleBytes(const void *data, size_t size, char *message, size_t room)
{
    // Which format the bytes hold, the loader tells; an XM header cut short is told here.
    const auto *bytes = static_cast<const uint8_t *>(data);
    const bool xm = size >= XM_ID_BYTES && CaseBlindEqual(bytes, XM_ID, XM_ID_BYTES);
    if (xm && size < SHORTEST_HEADER)
    {
        std::snprintf(message, room, "truncated at byte %zu: the header alone takes %zu bytes",
                      size, SHORTEST_HEADER);
        return TOLV_ERROR_TRUNCATED;
    }
    if (size > UINT32_MAX)
    {
        std::snprintf(message, room, "%zu bytes: a module has less than 4 GiB", size);
        return TOLV_ERROR_UNSUPPORTED;
    }
    return TOLV_OK;
}

// The loaded module's instrument numbered `instrument`; null, with the player's message
// saying why, when there is no module or no such instrument.
const Instrument *FindInstrument(const tolv_player *h, int instrument)
{
    if (!h->loaded)
    {
        NoModule(h);
        return nullptr;
    }
    const Module &module = h->player.store.module;
    if (instrument < 1 || instrument > (module.instrument_count & 0xFF))
    {
        Fail(h, TOLV_ERROR_ARGUMENT, "no instrument %d", instrument);
        return nullptr;
    }
    return &module.instruments[instrument - 1];
}

}  // namespace

// Every definition below has the C linkage of its declaration in tolvarinesk.h.

// The version this library was built as: its header's, which the build writes from the one
// version number of the project.
const char *tolv_version(void)
{
    return TOLV_VERSION_STRING;
}

int tolv_version_number(void)
{
    return TOLV_VERSION;
}

const char *tolv_error_string(int code)
{
    switch (code)
    {
        case TOLV_OK: return "no error";
        case TOLV_ERROR_ARGUMENT: return "argument out of range";
        case TOLV_ERROR_NO_MODULE: return "no module loaded";
        case TOLV_ERROR_NOT_A_MODULE: return "not a module";
        case TOLV_ERROR_TRUNCATED: return "module truncated";
        case TOLV_ERROR_UNSUPPORTED: return "module not supported";
        case TOLV_ERROR_MEMORY: return "out of memory";
        case TOLV_ERROR_FILE: return "file not readable";
        default: return "unknown error";
    }
}

tolv_player *tolv_create(void)
{
    void *memory = std::calloc(1, sizeof(tolv_player));
    if (memory == nullptr)
        return nullptr;
    // Default-initialised over the zeros: the large rings stay untouched pages until used.
    auto *h = new (memory) tolv_player;
    h->rules = TOLV_RULES_FT2;
    h->rate = OUTPUT_RATE;
    h->channels = 2;
    h->interpolation = TOLV_INTERPOLATION_LINEAR;
    h->separation = 100;
    h->frames_tempo = PACE_UNITY;
    SetOutputRate(h->player.mix, OUTPUT_RATE);
    h->player.output.volume_divisor = 16;
    return h;
}

void tolv_free(tolv_player *player)
{
    if (player == nullptr)
        return;
    ReleasePlayerModule(player->player);
    delete player->player.output.meter;
    player->~tolv_player();
    std::free(player);
}

const char *tolv_error_message(const tolv_player *player)
{
    return player == nullptr ? "no player" : player->message;
}

static_assert(TOLV_FT2_READS_IT == FT2_READS_IT &&
              TOLV_FT2_UNKNOWN_SIGNATURE == FT2_UNKNOWN_SIGNATURE &&
              TOLV_FT2_REFUSES_HIDDEN_ORDERS == FT2_REFUSES_HIDDEN_ORDERS);

int tolv_load_memory(tolv_player *player, const void *data, size_t size)
{
    tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (data == nullptr)
        return Fail(h, TOLV_ERROR_ARGUMENT, "no data");
    // Until the new module has loaded, the one loaded before plays on untouched: a load that
    // fails leaves it where it was.
    const int code = CheckModuleBytes(data, size, h->message, sizeof h->message);
    if (code != TOLV_OK)
        return code;
    Player &p = h->player;
    if (!LoadPlayerModule(p, memory_source, data, uint32_t(size),
                          h->rules == TOLV_RULES_FT2 ? FT2_RULES : NATIVE_RULES))
        return Fail(h, LoadErrorCode(p.store.error.failure), "%s", p.store.error.text);
    h->loaded = true;
    h->subsong = 0;
    RewindSong(h);
    return Succeed(h);
}

int tolv_probe(const void *data, size_t size, int rules, char *message, size_t message_size)
{
    char text[sizeof tolv_player::message] = "";
    int code = TOLV_OK;
    if (data == nullptr)
    {
        code = TOLV_ERROR_ARGUMENT;
        std::snprintf(text, sizeof text, "no data");
    }
    else if (rules != TOLV_RULES_FT2 && rules != TOLV_RULES_NATIVE)
    {
        code = TOLV_ERROR_ARGUMENT;
        std::snprintf(text, sizeof text, "no rules %d", rules);
    }
    else
        code = CheckModuleBytes(data, size, text, sizeof text);
    if (code == TOLV_OK)
    {
        // The loader itself, into a module record of its own that no player holds, so that
        // the answer is the one a load gives.
        ModuleStore store{};
        if (!LoadModuleFrom(store, memory_source, data, uint32_t(size), LoadRulesFor(rules)))
        {
            code = LoadErrorCode(store.error.failure);
            std::snprintf(text, sizeof text, "%s", store.error.text);
        }
        ReleaseModule(store);
    }
    if (message != nullptr && message_size > 0)
        std::snprintf(message, message_size, "%s", text);
    return code;
}

int tolv_load_file(tolv_player *player, const char *path)
{
    tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (path == nullptr)
        return Fail(h, TOLV_ERROR_ARGUMENT, "no path");
    // Read whole with stdio, so that pipes and devices load as files do.
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return Fail(h, TOLV_ERROR_FILE, "cannot open %s: %s", path, std::strerror(errno));
    uint8_t *bytes = nullptr;
    size_t size = 0, room = 0;
    bool no_memory = false;
    for (;;)
    {
        if (size == room)
        {
            room = room ? room * 2 : 65536;
            auto *more = static_cast<uint8_t *>(std::realloc(bytes, room));
            if (more == nullptr)
            {
                no_memory = true;
                break;
            }
            bytes = more;
        }
        const size_t got = std::fread(bytes + size, 1, room - size, file);
        size += got;
        if (got == 0)
            break;
    }
    const bool unreadable = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    int result;
    if (no_memory)
        result = Fail(h, TOLV_ERROR_MEMORY, "out of memory reading %s", path);
    else if (unreadable)
        result = Fail(h, TOLV_ERROR_FILE, "cannot read %s: %s", path, std::strerror(reason));
    else
        result = tolv_load_memory(h, bytes, size);
    std::free(bytes);
    return result;
}

int tolv_unload(tolv_player *player)
{
    if (player == nullptr)
        return TOLV_ERROR_ARGUMENT;
    ReleasePlayerModule(player->player);
    player->player.output.render = RenderCursor{};
    player->loaded = false;
    player->frames_out = 0;
    player->earlier_ms = 0;
    return Succeed(player);
}

int tolv_set_option(tolv_player *player, int option, int32_t value)
{
    tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    Player &p = h->player;
    auto out_of_range = [&](int32_t lowest, int32_t highest)
    {
        return Fail(h, TOLV_ERROR_ARGUMENT, "option %d takes %d..%d, not %d", option, lowest,
                    highest, value);
    };
    switch (option)
    {
        case TOLV_OPTION_RULES:
            if (value != TOLV_RULES_FT2 && value != TOLV_RULES_NATIVE)
                return out_of_range(0, 1);
            h->rules = value;
            break;
        case TOLV_OPTION_RATE:
            if (value < LOWEST_RATE || value > HIGHEST_RATE)
                return out_of_range(LOWEST_RATE, HIGHEST_RATE);
            h->rate = value;
            // A song playing goes on at the new rate at once, its time still song time.
            SetPlayerRate(p, uint32_t(value));
            break;
        case TOLV_OPTION_CHANNELS:
            if (value != 1 && value != 2)
                return out_of_range(1, 2);
            h->channels = value;
            break;
        case TOLV_OPTION_INTERPOLATION:
            if (value < TOLV_INTERPOLATION_NONE || value > TOLV_INTERPOLATION_SINC)
                return out_of_range(TOLV_INTERPOLATION_NONE, TOLV_INTERPOLATION_SINC);
            h->interpolation = value;
            p.mix.interpolation = MixerInterpolation(value);
            break;
        case TOLV_OPTION_SEPARATION:
            if (value < 0 || value > 200)
                return out_of_range(0, 200);
            h->separation = value;
            break;
        case TOLV_OPTION_GAIN:
            if (value < -10000 || value > 2400)
                return out_of_range(-10000, 2400);
            h->gain_mb = value;
            p.output.gain_mb = value;
            break;
        case TOLV_OPTION_LOOPS:
            if (value < -1)
                return out_of_range(-1, INT32_MAX);
            h->loops = value;
            if (h->loaded)
            {
                // At once, counted from the song's start: the passes already begun count.
                SongPlay &play = *PlayOf(p);
                play.loops_left = value < 0 ? -1 : std::max(0, value - play.passes);
            }
            break;
        default: return Fail(h, TOLV_ERROR_ARGUMENT, "no option %d", option);
    }
    return Succeed(h);
}

int tolv_get_option(const tolv_player *player, int option, int32_t *value)
{
    const tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (value == nullptr)
        return Fail(h, TOLV_ERROR_ARGUMENT, "no place for the value");
    switch (option)
    {
        case TOLV_OPTION_RULES: *value = h->rules; break;
        case TOLV_OPTION_RATE: *value = h->rate; break;
        case TOLV_OPTION_CHANNELS: *value = h->channels; break;
        case TOLV_OPTION_INTERPOLATION: *value = h->interpolation; break;
        case TOLV_OPTION_SEPARATION: *value = h->separation; break;
        case TOLV_OPTION_GAIN: *value = h->gain_mb; break;
        case TOLV_OPTION_LOOPS: *value = h->loops; break;
        default: return Fail(h, TOLV_ERROR_ARGUMENT, "no option %d", option);
    }
    return Succeed(h);
}

int tolv_render_int16(tolv_player *player, int16_t *buffer, int frames)
{
    return Render(player, buffer, frames);
}

int tolv_render_float(tolv_player *player, float *buffer, int frames)
{
    return Render(player, buffer, frames);
}

int tolv_get_position(const tolv_player *player, tolv_position *position)
{
    const tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (position == nullptr)
        return Fail(h, TOLV_ERROR_ARGUMENT, "no place for the position");
    if (position->size < POSITION_FIRST_SIZE)
        return RecordTooSmall(h, position->size, "tolv_position");
    if (!h->loaded)
        return NoModule(h);
    const Player &p = h->player;
    const Module &module = p.store.module;
    const SongPlay &play = *PlayOf(p);
    PositionReading reading;
    play.engine->read_position(play, reading);
    tolv_position filled = TOLV_INIT(tolv_position);
    filled.order = reading.order;
    filled.pattern = reading.order < module.song_length ? module.order_table[reading.order] : 0;
    filled.row = reading.row;
    filled.rows = PatternRowsAt(module, reading.order);
    filled.speed = reading.speed;
    filled.bpm = int(play.bpm);
    // To the nearest millisecond: a seek to a time lands on the frame at or just before it.
    filled.time_ms = SongTimeMs(h);
    filled.pass_number = play.passes;
    const RenderCursor &r = p.output.render;
    filled.ended = r.ended && r.used == r.available;
    HandOut(filled, position, position->size);
    return Succeed(h);
}

int tolv_seek_time(tolv_player *player, int32_t ms)
{
    tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (ms < 0)
        return Fail(h, TOLV_ERROR_ARGUMENT, "time %d ms", ms);
    if (!h->loaded)
        return NoModule(h);
    SeekFrame(h, FramesForMs(ms, uint32_t(h->rate), h->player.pace.tempo));
    return Succeed(h);
}

int tolv_seek_position(tolv_player *player, int order, int row)
{
    tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (!h->loaded)
        return NoModule(h);
    Player &p = h->player;
    const Module &module = p.store.module;
    if (order < 0 || order >= module.song_length)
        return Fail(h, TOLV_ERROR_ARGUMENT, "order position %d of %d", order, module.song_length);
    if (row < 0 || row >= PatternRowsAt(module, order))
        return Fail(h, TOLV_ERROR_ARGUMENT, "row %d of %d", row, PatternRowsAt(module, order));
    // Where the song stands, in frames at the rate it plays at now.
    const uint64_t standing =
        h->earlier_ms == 0 && h->frames_rate == p.mix.rate && h->frames_tempo == p.pace.tempo
            ? h->frames_out
            : FramesForMs(SongTimeMs(h), p.mix.rate, p.pace.tempo);
    uint64_t frame = 0;
    if (FindRowStart(h, order, row, frame))
    {
        SeekFrame(h, frame);
        return Succeed(h);
    }
    // Never reached by the song: there from wherever it stood when asked.
    SeekFrame(h, standing);
    SongPlay &play = *PlayOf(p);
    play.engine->move_to(play, order, row);
    ClearPlayedRows(p.played, module);
    return Succeed(h);
}

int tolv_get_channels(const tolv_player *player, tolv_channel_state *states, int count)
{
    const tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (count < 0 || (states == nullptr && count > 0))
        return Fail(h, TOLV_ERROR_ARGUMENT, "%d channel states into %p", count,
                    static_cast<void *>(states));
    // The records lie as far apart as the first one's size says.
    const uint32_t stride = count > 0 ? states->size : CHANNEL_STATE_FIRST_SIZE;
    if (stride < CHANNEL_STATE_FIRST_SIZE)
        return RecordTooSmall(h, stride, "tolv_channel_state");
    if (!h->loaded)
        return NoModule(h);
    const Player &p = h->player;
    const SongPlay &play = *PlayOf(p);
    const int32_t channels = ChannelCount(p.store.module);
    for (int32_t i = 0; i < std::min(count, channels); i++)
    {
        ChannelReading reading;
        play.engine->read_channel(play, i, reading);
        tolv_channel_state filled = TOLV_INIT(tolv_channel_state);
        filled.note = reading.note;
        filled.instrument = reading.instrument;
        filled.volume = reading.volume;
        filled.panning = reading.panning;
        filled.level = reading.level;
        filled.sounding = reading.sounding ? 1 : 0;
        filled.muted = int((p.mix.muted >> i) & 1);
        HandOut(filled, reinterpret_cast<char *>(states) + size_t(i) * stride, stride);
    }
    return Succeed(h, channels);
}

int tolv_mute_channel(tolv_player *player, int channel, int mute)
{
    tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (channel < 0 || channel >= CHANNEL_COUNT || (mute != 0 && mute != 1))
        return Fail(h, TOLV_ERROR_ARGUMENT, "channel %d, mute %d", channel, mute);
    const uint32_t bit = uint32_t(1) << channel;
    h->player.mix.muted = mute ? (h->player.mix.muted | bit) : (h->player.mix.muted & ~bit);
    return Succeed(h);
}

int tolv_get_module_info(const tolv_player *player, tolv_module_info *info)
{
    const tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (info == nullptr)
        return Fail(h, TOLV_ERROR_ARGUMENT, "no place for the info");
    if (info->size < MODULE_INFO_FIRST_SIZE)
        return RecordTooSmall(h, info->size, "tolv_module_info");
    if (!h->loaded)
        return NoModule(h);
    // The length is measured on first need, into the player's own record: a cache the const
    // handle keeps.
    Player &p = const_cast<tolv_player *>(h)->player;
    const Module &module = p.store.module;
    tolv_module_info filled = TOLV_INIT(tolv_module_info);
    std::memcpy(filled.title, module.name, sizeof filled.title);
    std::memcpy(filled.tracker, module.tracker, sizeof filled.tracker);
    filled.version = module.version;
    filled.orders = module.song_length;
    filled.restart = module.restart_pos;
    filled.channels = module.channel_count;
    filled.patterns = module.pattern_count;
    filled.instruments = module.instrument_count & 0xFF;
    filled.samples = SampleCount(module);
    filled.linear = module.flags & 1;
    filled.speed = module.default_speed;
    filled.bpm = module.default_bpm;
    filled.duration_ms = SongDurationMs(p);
    filled.format = module.format == FORMAT_MOD ? TOLV_FORMAT_MOD : TOLV_FORMAT_XM;
    std::memcpy(filled.signature, module.signature, sizeof filled.signature);
    filled.ft2_reading = module.ft2_reading;
    HandOut(filled, info, info->size);
    return Succeed(h);
}

const char *tolv_instrument_name(const tolv_player *player, int instrument)
{
    const Instrument *ins = player ? FindInstrument(player, instrument) : nullptr;
    if (ins == nullptr)
        return nullptr;
    Succeed(player);
    return ins->name;
}

const char *tolv_sample_name(const tolv_player *player, int instrument, int sample)
{
    const Instrument *ins = player ? FindInstrument(player, instrument) : nullptr;
    if (ins == nullptr)
        return nullptr;
    if (sample < 1 || uint32_t(sample) > ins->sample_count)
    {
        Fail(player, TOLV_ERROR_ARGUMENT, "no sample %d in instrument %d", sample, instrument);
        return nullptr;
    }
    Succeed(player);
    return ins->samples[sample - 1]->name;
}

int tolv_instrument_samples(const tolv_player *player, int instrument)
{
    if (player == nullptr)
        return TOLV_ERROR_ARGUMENT;
    const Instrument *ins = FindInstrument(player, instrument);
    if (ins == nullptr)
        return player->loaded ? TOLV_ERROR_ARGUMENT : TOLV_ERROR_NO_MODULE;
    return Succeed(player, int(ins->sample_count));
}

int tolv_get_order(const tolv_player *player, int order)
{
    if (player == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (!player->loaded)
        return NoModule(player);
    const Module &module = player->player.store.module;
    if (order < 0 || order >= module.song_length)
        return Fail(player, TOLV_ERROR_ARGUMENT, "order position %d of %d", order,
                    module.song_length);
    return Succeed(player, module.order_table[order]);
}

int tolv_get_pattern_rows(const tolv_player *player, int pattern)
{
    if (player == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (!player->loaded)
        return NoModule(player);
    const Module &module = player->player.store.module;
    if (pattern < 0 || pattern >= module.pattern_count)
        return Fail(player, TOLV_ERROR_ARGUMENT, "pattern %d of %d", pattern, module.pattern_count);
    return Succeed(player, module.patterns[pattern].rows);
}

int tolv_get_cell(const tolv_player *player, int pattern, int row, int channel, tolv_cell *cell)
{
    if (player == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (cell == nullptr)
        return Fail(player, TOLV_ERROR_ARGUMENT, "no place for the cell");
    if (cell->size < CELL_FIRST_SIZE)
        return RecordTooSmall(player, cell->size, "tolv_cell");
    if (!player->loaded)
        return NoModule(player);
    const Module &module = player->player.store.module;
    if (pattern < 0 || pattern >= module.pattern_count || row < 0 ||
        row >= module.patterns[pattern].rows || channel < 0 || channel >= module.channel_count)
        return Fail(player, TOLV_ERROR_ARGUMENT, "pattern %d row %d channel %d", pattern, row,
                    channel);
    const Cell *c = CellAt(module, &module.patterns[pattern], row, channel);
    tolv_cell filled = TOLV_INIT(tolv_cell);
    filled.note = c->note;
    filled.instrument = c->instrument;
    filled.volume = c->volume;
    filled.effect = c->effect;
    filled.param = c->param;
    HandOut(filled, cell, cell->size);
    return Succeed(player);
}

// [SECTION] Measured levels

int tolv_get_levels(tolv_player *player, tolv_levels *levels)
{
    if (player == nullptr)
        return TOLV_ERROR_ARGUMENT;
    constexpr size_t FIRST_FIELDS = offsetof(tolv_levels, frames) + sizeof(int32_t);
    if (levels == nullptr || levels->size < FIRST_FIELDS)
        return Fail(player, TOLV_ERROR_ARGUMENT, "levels %p of size %u; at least %u",
                    static_cast<void *>(levels), levels == nullptr ? 0u : levels->size,
                    unsigned(FIRST_FIELDS));
    Output &o = player->player.output;
    if (o.meter == nullptr)
    {
        // Zeroed: no block measured yet.
        o.meter = new (std::nothrow) LevelMeter();
        if (o.meter == nullptr)
            return Fail(player, TOLV_ERROR_MEMORY, "no memory for the level meter");
    }
    const LevelMeter &meter = *o.meter;
    tolv_levels all{};
    all.size = levels->size;
    all.frames = int32_t(meter.last_frames);
    all.channels = player->loaded ? ChannelCount(player->player.store.module) : 0;
    // 16-bit units to full scale 1.0, with the output gain.
    const double scale = double(OutputGain(player->gain_mb)) / 32768.0;
    const double frames = std::max(1.0, double(meter.last_frames));
    auto fill = [&](const LevelSums &sums, float *peak, float *rms)
    {
        for (int side = 0; side < 2; side++)
        {
            peak[side] = float(sums.peak[side] * scale);
            rms[side] = float(std::sqrt(sums.squares[side] / frames) * scale);
        }
    };
    fill(meter.last_mix, all.peak, all.rms);
    for (int32_t c = 0; c < all.channels; c++)
        fill(meter.last_channels[c], all.channel_peak[c], all.channel_rms[c]);
    // Only what lies within the caller's size: every field is 4 bytes.
    std::memcpy(levels, &all, std::min<size_t>(levels->size, sizeof all) / 4 * 4);
    return Succeed(player);
}

// [SECTION] Tempo and pitch

namespace
{

// A factor as 16.16 fixed point, to the nearest step; false when it lies outside lowest..highest
// (NaN included).
bool FactorUnits(double factor, double lowest, double highest, uint32_t &units)
{
    if (!(factor >= lowest && factor <= highest))
        return false;
    units = uint32_t(std::lround(factor * PACE_UNITY));
    return true;
}

int SetFactor(tolv_player *h, double factor, double lowest, double highest,
              uint32_t SongPace::*which)
{
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    uint32_t units = 0;
    if (!FactorUnits(factor, lowest, highest, units))
        return Fail(h, TOLV_ERROR_ARGUMENT, "factor %g outside %g..%g", factor, lowest, highest);
    SongPace pace = h->player.pace;
    pace.*which = units;
    SetPlayerPace(h->player, pace);
    return Succeed(h);
}

int GetFactor(const tolv_player *h, double *factor, uint32_t SongPace::*which)
{
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (factor == nullptr)
        return Fail(h, TOLV_ERROR_ARGUMENT, "no place for the factor");
    *factor = double(h->player.pace.*which) / PACE_UNITY;
    return Succeed(h);
}

}  // namespace

int tolv_set_tempo_factor(tolv_player *player, double factor)
{
    return SetFactor(player, factor, 0.25, 4.0, &SongPace::tempo);
}

int tolv_get_tempo_factor(const tolv_player *player, double *factor)
{
    return GetFactor(player, factor, &SongPace::tempo);
}

int tolv_set_pitch_factor(tolv_player *player, double factor)
{
    return SetFactor(player, factor, 0.5, 2.0, &SongPace::pitch);
}

int tolv_get_pitch_factor(const tolv_player *player, double *factor)
{
    return GetFactor(player, factor, &SongPace::pitch);
}

// [SECTION] Jumps

int tolv_jump(tolv_player *player, int order, int row, int when)
{
    tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (!h->loaded)
        return NoModule(h);
    const Module &module = h->player.store.module;
    if (order < 0 || order >= module.song_length)
        return Fail(h, TOLV_ERROR_ARGUMENT, "order position %d of %d", order, module.song_length);
    if (row < 0 || row >= PatternRowsAt(module, order))
        return Fail(h, TOLV_ERROR_ARGUMENT, "row %d of %d", row, PatternRowsAt(module, order));
    if (when != TOLV_JUMP_NOW && when != TOLV_JUMP_NEXT_ROW)
        return Fail(h, TOLV_ERROR_ARGUMENT, "jump time %d", when);
    if (h->player.output.render.ended)
        return Fail(h, TOLV_ERROR_ARGUMENT, "the song has ended: seek to play it again");
    RequestJump(*PlayOf(h->player), order, row, when == TOLV_JUMP_NOW ? JUMP_NOW : JUMP_NEXT_ROW);
    return Succeed(h);
}

// [SECTION] Passes

int tolv_get_pass(const tolv_player *player, tolv_pass_info *info)
{
    const tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (info == nullptr || info->size < sizeof info->size)
        return Fail(h, TOLV_ERROR_ARGUMENT, "no place for the pass, or no size set");
    if (!h->loaded)
        return NoModule(h);
    const Player &p = h->player;
    const SongPlay &play = *PlayOf(p);
    // The renderer runs up to a block ahead: a pass it has begun there has not begun for the
    // frames handed out yet.
    int32_t pass = play.passes;
    uint64_t start = play.pass_start_frame;
    if (pass > 0 && (play.pass_start_pending || h->frames_since_start < start))
    {
        pass -= 1;
        start = play.previous_pass_start_frame;
    }
    const int32_t total = SongTimeMs(h);
    const double into = SongMs(h->frames_since_start - std::min(start, h->frames_since_start),
                               p.mix.rate, p.pace.tempo);
    tolv_pass_info result{};
    result.size = info->size;
    result.pass_number = pass;
    result.pass_time_ms = std::min(total, int32_t(std::floor(into + 0.5)));
    result.total_time_ms = total;
    // Whole fields only.
    std::memcpy(info, &result, std::min<size_t>(info->size, sizeof result) / 4 * 4);
    return Succeed(h);
}

// [SECTION] Subsongs

namespace
{

// The player's record for a subsong count: the songs are found on first need, a cache the
// const handle keeps.
Player &MeasuredPlayer(const tolv_player *h)
{
    return const_cast<tolv_player *>(h)->player;
}

}  // namespace

int tolv_get_subsong_count(const tolv_player *player)
{
    if (player == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (!player->loaded)
        return NoModule(player);
    return Succeed(player, SubsongCount(MeasuredPlayer(player)));
}

int tolv_get_subsong_info(const tolv_player *player, int subsong, tolv_subsong_info *info)
{
    const tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (info == nullptr || info->size < sizeof info->size)
        return Fail(h, TOLV_ERROR_ARGUMENT, "no place for the subsong, or no size set");
    if (!h->loaded)
        return NoModule(h);
    Player &p = MeasuredPlayer(h);
    const int32_t count = SubsongCount(p);
    if (subsong < 0 || subsong >= count)
        return Fail(h, TOLV_ERROR_ARGUMENT, "subsong %d of %d", subsong, count);
    const int64_t frames = p.subsong_frames[subsong];
    tolv_subsong_info result{};
    result.size = info->size;
    result.start_order = p.subsong_order[subsong];
    result.duration_ms = frames < 0 ? -1 : int32_t(frames * 1000 / p.subsongs_rate);
    // Whole fields only.
    std::memcpy(info, &result, std::min<size_t>(info->size, sizeof result) / 4 * 4);
    return Succeed(h);
}

int tolv_select_subsong(tolv_player *player, int subsong)
{
    tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (!h->loaded)
        return NoModule(h);
    const int32_t count = SubsongCount(h->player);
    if (subsong < 0 || subsong >= count)
        return Fail(h, TOLV_ERROR_ARGUMENT, "subsong %d of %d", subsong, count);
    h->subsong = subsong;
    RewindSong(h);
    return Succeed(h);
}

int tolv_get_selected_subsong(const tolv_player *player)
{
    if (player == nullptr)
        return TOLV_ERROR_ARGUMENT;
    if (!player->loaded)
        return NoModule(player);
    return Succeed(player, player->subsong);
}

// [SECTION] Loading through callbacks

namespace
{

// The most a module can take (a load refuses 4 GiB and more): a stream that runs on past it
// is refused before it takes all memory.
constexpr uint64_t MOST_STREAM_BYTES = UINT32_MAX;

// The bytes from the stream's position on, by its size when seek and tell give it; false
// with `code` (the reason in the handle's message) when they cannot be read.
bool ReadStream(tolv_player *h, const tolv_stream_callbacks &calls, void *stream,
                std::vector<uint8_t> &bytes, int &code)
{
    size_t room = 65536;
    if (calls.seek != nullptr && calls.tell != nullptr)
    {
        const int64_t at = calls.tell(stream);
        int64_t end = -1;
        if (at >= 0 && calls.seek(stream, 0, 2) == 0)
        {
            end = calls.tell(stream);
            if (calls.seek(stream, at, 0) != 0)
            {
                code = Fail(h, TOLV_ERROR_FILE, "the stream cannot seek back to %lld",
                            static_cast<long long>(at));
                return false;
            }
        }
        if (end > at)
            room = size_t(std::min<uint64_t>(uint64_t(end - at) + 1, MOST_STREAM_BYTES + 1));
    }
    try
    {
        bytes.resize(room);
        size_t size = 0;
        for (;;)
        {
            if (size == bytes.size())
            {
                if (size > MOST_STREAM_BYTES)
                {
                    code = Fail(h, TOLV_ERROR_UNSUPPORTED,
                                "the stream runs past 4 GiB: a module has less");
                    return false;
                }
                bytes.resize(std::min<uint64_t>(uint64_t(size) * 2, MOST_STREAM_BYTES + 1));
            }
            const size_t got = calls.read(stream, bytes.data() + size, bytes.size() - size);
            if (got == 0)
                break;
            size += std::min(got, bytes.size() - size);
        }
        bytes.resize(size);
    }
    catch (const std::bad_alloc &)
    {
        code = Fail(h, TOLV_ERROR_MEMORY, "out of memory reading the stream");
        return false;
    }
    return true;
}

}  // namespace

int tolv_load_callbacks(tolv_player *player, const tolv_stream_callbacks *callbacks, void *stream)
{
    tolv_player *h = player;
    if (h == nullptr)
        return TOLV_ERROR_ARGUMENT;
    constexpr size_t READ_END = offsetof(tolv_stream_callbacks, read) + sizeof callbacks->read;
    if (callbacks == nullptr || callbacks->size < READ_END || callbacks->read == nullptr)
        return Fail(h, TOLV_ERROR_ARGUMENT, "no stream callbacks, or no read among them");
    tolv_stream_callbacks calls{};
    std::memcpy(&calls, callbacks, std::min<size_t>(callbacks->size, sizeof calls));
    std::vector<uint8_t> bytes;
    int code = TOLV_OK;
    if (!ReadStream(h, calls, stream, bytes, code))
        return code;
    // Tried first on a player of its own with the same options, so that a stream that is no
    // module leaves the module loaded here playing.
    tolv_player *trial = tolv_create();
    if (trial == nullptr)
        return Fail(h, TOLV_ERROR_MEMORY, "out of memory loading the stream");
    trial->rules = h->rules;
    const uint8_t none = 0;
    code = tolv_load_memory(trial, bytes.empty() ? &none : bytes.data(), bytes.size());
    if (code != TOLV_OK)
        Fail(h, code, "%s", trial->message);
    tolv_free(trial);
    if (code != TOLV_OK)
        return code;
    return tolv_load_memory(h, bytes.data(), bytes.size());
}
