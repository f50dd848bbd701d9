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

// How fast and how high a song plays beside how it is written, as a host sets it: factors in
// 16.16 fixed point, PACE_UNITY (x1) playing the song as written. The tempo factor shortens
// every tick (the song's time runs that much faster than the output's); the pitch factor
// multiplies every voice's step.
constexpr uint32_t PACE_UNITY = 65536;
struct SongPace
{
    uint32_t tempo = PACE_UNITY;  // 16384 (x0.25) .. 262144 (x4)
    uint32_t pitch = PACE_UNITY;  // 32768 (an octave down) .. 131072 (an octave up)
};

// When a jump asked for while the song plays takes it there.
enum JumpWhen : uint8_t
{
    JUMP_NOW = 0,       // at the next tick
    JUMP_NEXT_ROW = 1,  // when the row playing has run its every tick (and pattern delay)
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
    Relaxed<uint32_t> frames_per_tick;  // 2.5 x the output rate / BPM, truncated; BPM 0 as 1;
                                        // divided by the tempo factor, truncated, at least 1
    uint32_t frames_to_tick;            // frames left until the next tick; 0: a tick is due now
    uint32_t elapsed_ms;                // milliseconds of song rendered since the start
    // With a tempo factor, the ticks' lost fractions of a frame, carried from tick to tick so
    // that they last the factor's exact share of the song's own ticks; both 0 at x1.
    uint32_t tick_remainder;  // fraction lost per tick, in 1 / pace.tempo frames
    uint32_t tick_carry;      // fractions carried, 0..pace.tempo - 1
    SongPace pace;            // tempo and pitch factors

    // [SECTION] Passes
    int32_t loops_left;         // further passes at the song's end: -1 for ever, 0 it ends there, n
    int32_t passes;             // passes begun again at the song's end since its start
    uint64_t frames_rendered;   // output frames rendered since the start (RenderBlock's)
    uint64_t pass_start_frame;  // frames_rendered when the pass began; 0 in the first
    uint64_t previous_pass_start_frame;  // the same for the pass before it
    // A pass begun at the order table's end, while the last row plays (the native rules), whose
    // first row has not begun yet: pass_start_frame is set when it does.
    bool pass_start_pending;
    // A jump asked for: 0 none; else JUMP_PENDING | order << 16 | row, with JUMP_AT_ROW_END
    // for JUMP_NEXT_ROW. Written by the controller, taken by the renderer.
    Relaxed<uint32_t> order_request;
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
    // Whether the row playing has run its every tick (and pattern delay): the next tick would
    // begin a row, or end a song that ends there.
    bool (*row_done)(const SongPlay &play);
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
// A tick of `frames` (FramesPerTick's) played `tempo` (16.16) times as fast: its whole frames,
// at least 1, and the fraction of a frame lost, in 1 / tempo frames. At PACE_UNITY the frames
// as they are and nothing lost.
void StretchTick(uint32_t frames, uint32_t tempo, uint32_t &whole, uint32_t &lost);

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
// table of rows played, with `loops` further passes at its end (-1: for ever), at `pace`.
void StartSongPlay(SongPlay &play, const Engine &engine, const Module &module, Voice *voices,
                   const MixSettings &mix, PlayedRows &played, int32_t loops,
                   const SongPace &pace = {});
// Starts a song that StartSongPlay set up once again, from row 0 of order position `order`,
// with everything fresh as at a start but the table of rows played, which keeps the rows
// played before: a subsong, which ends where it reaches a row of the songs before it.
void StartSubsongPlay(SongPlay &play, int32_t order, int32_t loops);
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
// Asks for the song to move to row `row` of order position `order` (from any thread; the
// renderer takes it with TakeOrderRequest), at its next tick or when the row playing is done.
// Positions outside the song are ignored; a later request replaces one not yet taken.
void RequestJump(SongPlay &play, int32_t order, int32_t row, JumpWhen when);
// The same to row 0 at the next tick.
void RequestOrderPosition(SongPlay &play, int32_t order);
// Moves the song where a jump asked for, if one is due before the next tick: to the row's
// first tick, no pattern delay, the played rows forgotten; the channels play on. A jump to the
// row the song is about to begin anyway changes nothing.
void TakeOrderRequest(SongPlay &play);
// The song goes on at the mix's new rate, `old_rate` before: the tick under way and the tick
// length take the new rate, and every sounding voice its step at it, at once.
void RetuneSong(SongPlay &play, uint32_t old_rate);
// The song goes on at `pace` at once: the tick under way and the tick length take the new
// tempo, every sounding voice its step at the new pitch.
void SetSongPace(SongPlay &play, const SongPace &pace);

}  // namespace tolv
