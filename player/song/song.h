// The song's floor, on which both rule sets' engines stand: the pattern and cell an order
// position names, the tempo, the song's start, passes and end, and what the renderer and the
// readings see of a playing song (SongPlay). Each engine keeps its position, channels and song
// values in its own records, which begin with a SongPlay, and hands the floor one table of its
// operations (Engine); the block renderer runs AdvanceTick whenever a tick's frames are used up.
#pragma once

#include "platform/threads.h"
#include "player/mixer.h"
#include "player/records.h"
#include "player/song/song_end.h"

#include <cstdint>

namespace tolv
{

struct Engine;

// What a channel plays now, as a host's meters and pattern view read it.
struct ChannelReading
{
    int32_t note;        // 1..96 the note playing, 0 none
    int32_t instrument;  // 1.. the instrument playing, 0 none
    int32_t volume;      // the channel's volume 0..64
    int32_t panning;     // 0..255, with the panning envelope
    int32_t level;       // 0..64: the volume heard, with envelope, fade-out and global volume
    bool sounding;       // a sample plays
};

// Where the song stands.
struct PositionReading
{
    int32_t order;  // order position
    int32_t row;    // row of its pattern
    int32_t speed;  // ticks per row
};

// A song as it plays, the part both engines keep alike: what it plays on (set at its start),
// its tempo and time, and its passes. Each engine's play state begins with it.
struct SongPlay
{
    // [SECTION] The stage, set when the song starts
    // The rules it plays by; read on any thread for the readings while a start writes it.
    Relaxed<const Engine *> engine;
    const Module *module;    // the module, read-only
    Voice *voices;           // VOICE_COUNT voices, reached through the voice interface
    const MixSettings *mix;  // the output's rate and ramp lengths
    PlayedRows *played;      // the rows played, where the song ends

    // [SECTION] Tempo and time, the renderer's
    Relaxed<uint32_t> bpm;              // beats per minute the tick length was set from, 0..255
    Relaxed<uint32_t> frames_per_tick;  // 2.5 x the output rate / BPM, truncated; BPM 0 as 1
    uint32_t frames_to_tick;            // frames left until the next tick; 0: a tick is due now
    uint32_t elapsed_ms;                // milliseconds of song rendered since the start

    // [SECTION] Passes
    int32_t loops_left;  // further passes at the song's end: -1 for ever, 0 it ends there, n
    int32_t passes;      // passes begun again at the song's end since its start
    Relaxed<int32_t> order_request;  // order position + 1 to move to; 0 none; controller writes
};

// What one rule set does for the song. Each engine defines its table; every operation takes
// the SongPlay its own play state begins with.
struct Engine
{
    // A fresh song: the engine's state, its channels and the voices as the song begins, at order
    // 0 row 0 with the module's speed and tempo. The stage and passes are set already.
    void (*start)(SongPlay &play);
    // One tick, as AdvanceTick.
    int (*advance_tick)(SongPlay &play);
    // The song moved to row `row` of order position `order` at its next tick (the row's first
    // tick, no pattern delay, break or jump pending); channels play on as they were.
    void (*move_to)(SongPlay &play, int32_t order, int32_t row);
    // The output rate has changed (the mix holds the new one): every channel's voice takes the
    // step of its pitch at that rate.
    void (*retune)(SongPlay &play);
    // Whether the next tick begins a row (not a pattern delay's repeat of one), and which.
    bool (*next_row_start)(const SongPlay &play, int32_t &order, int32_t &row);
    // Where the song stands; may run on another thread while the song plays.
    void (*read_position)(const SongPlay &play, PositionReading &reading);
    // What channel `channel` plays.
    void (*read_channel)(const SongPlay &play, int32_t channel, ChannelReading &reading);
    // Gains of the voices in units of 1 / gain_unit (255 or 2^28).
    float gain_unit;
    // The mix rounds down into 16-bit values (FastTracker 2's mixer shifts right), else to the
    // nearest.
    bool rounds_down;
};

// [SECTION] Pure arithmetic

// Tick length in output frames for a tempo: 2.5 * rate / bpm truncated (110250 / bpm at 44.1
// kHz), at least 1; for bpm 0 as for bpm 1.
uint32_t FramesPerTick(uint32_t bpm, uint32_t rate);

// [SECTION] The module's patterns

// Channels the song plays: the header's count, which the loader keeps within CHANNEL_COUNT.
inline int32_t ChannelCount(const Module &module)
{
    return module.channel_count < CHANNEL_COUNT ? module.channel_count : CHANNEL_COUNT;
}
// Pattern at order position `order`, or null if the order table names none we have.
const PatternSlot *PatternAt(const Module &module, int32_t order);
// Rows of the pattern at `order`: 64 where there is none or it has no rows (FastTracker 2 plays
// an empty pattern as 64 empty rows).
int32_t PatternRowsAt(const Module &module, int32_t order);
// The cell of `row` and `channel` in `pattern`; an empty cell outside the pattern's rows.
inline const Cell *CellAt(const Module &module, const PatternSlot *pattern, int32_t row,
                          int32_t channel)
{
    if (!pattern || row < 0 || row >= pattern->rows || !pattern->cells)
        return &empty_cell;
    return &pattern->cells[row * module.channel_count + channel];
}
// Samples over all the module's instruments.
int32_t SampleCount(const Module &module);

// [SECTION] The song's course

// Sets the tick length from beats per minute (effect F and the song's start) at the output
// rate.
void SetTempo(SongPlay &play, uint32_t bpm);
// Starts the song of `module` afresh by `engine`'s rules on `voices` (VOICE_COUNT) and the
// table of rows played, with `loops` further passes at its end (-1: for ever).
void StartSongPlay(SongPlay &play, const Engine &engine, const Module &module, Voice *voices,
                   const MixSettings &mix, PlayedRows &played, int32_t loops);
// One tick of the song. Returns 0 when the song has passed its end and has no pass left (the
// next row would be one played before, or by the native rules lie past the order table's end),
// or by FastTracker 2's rules once F00 has stopped it; playback ends there. Nonzero otherwise.
int AdvanceTick(SongPlay &play);
// Whether the song goes on into row `row` of order position `order`, which begins now (not a
// pattern delay's repeat) while the pattern loops stand as `loop_state` says: always when that
// row is new in this pass; otherwise a pass begins (the rows played are forgotten and the song
// goes on) unless none is left. Both engines ask this at every row start.
bool ContinueIntoRow(SongPlay &play, int32_t order, int32_t row, uint64_t loop_state);
// The song's end reached where the native rules' order table ends: false when it ends there;
// true, with a pass begun and the rows played forgotten, when it goes on at the restart
// position.
bool ContinuePastEnd(SongPlay &play);
// Asks for the song to move to row 0 of order position `order` at its next tick (from any
// thread; the renderer takes it with TakeOrderRequest). Positions outside the song are ignored.
void RequestOrderPosition(SongPlay &play, int32_t order);
// Moves the song to the order position asked for, if any, before the next tick: row 0, the
// row's first tick, no pattern delay, the played rows forgotten.
void TakeOrderRequest(SongPlay &play);
// The song goes on at the mix's new rate, `old_rate` before: the tick under way and the tick
// length take the new rate, and every sounding voice its step at it, at once.
void RetuneSong(SongPlay &play, uint32_t old_rate);

}  // namespace tolv
