// The song as both rule sets play it: the pattern and cell a position names, the channel count,
// the tempo, the song's start and end, and the one place that chooses the rules. The two
// sequencers (native in sequencer.cpp, FastTracker 2's in ft2/sequencer.cpp) stand on this
// floor; the block renderer runs AdvanceTick whenever a tick's frames are used up.
#pragma once

#include <cstdint>

namespace tolv
{

struct Cell;
struct Instrument;
struct PatternSlot;
struct Player;
struct Sample;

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

// What one rule set does for the song. Each sequencer defines its table; the song's start
// chooses one (ChooseEngine), and every tick goes through it.
struct Engine
{
    // The channels as the song starts, after the song state is set: each on voice i.
    void (*start)(Player &p);
    // One tick, as AdvanceTick.
    int (*advance_tick)(Player &p);
    // The song moved to row `row` of order position `order` at its next tick (the row's first
    // tick, no pattern delay, break or jump pending); channels play on as they were.
    void (*move_to)(Player &p, int32_t order, int32_t row);
    // The loop state of the channels' running pattern loops, as EnterRow takes it.
    uint64_t (*loop_state)(const Player &p);
    // Whether the next tick begins a row (not a pattern delay's repeat of one), and which.
    bool (*next_row_start)(const Player &p, int32_t &order, int32_t &row);
    // What channel `channel` plays.
    void (*read_channel)(const Player &p, int32_t channel, ChannelReading &reading);
    // The mix rounds down into 16-bit values (FastTracker 2's mixer shifts right), else to the
    // nearest.
    bool rounds_down;
};

extern const Engine native_engine;  // sequencer.cpp
namespace ft2
{
extern const Engine engine;  // ft2/sequencer.cpp
}

// A voice on it ends before a frame: length 0, no loop, its data zeros for the interpolation.
extern const Sample silent_sample;
extern const int16_t silent_data[4];
// What a channel plays with an instrument number the module does not have: no samples, no
// envelopes, every note mapped to no sample.
extern const Instrument no_instrument;

// [SECTION] Pure arithmetic

// Tick length in output frames for a tempo: 2.5 * rate / bpm truncated (110250 / bpm at 44.1
// kHz); for bpm 0 as for bpm 1.
uint32_t FramesPerTick(uint32_t bpm, uint32_t rate);

// [SECTION] The song's patterns

// Pattern at order position `order`, or null if the order table names none we have.
const PatternSlot *PatternAt(const Player &p, int32_t order);
// Rows of the pattern at `order`: 64 where there is none or it has no rows (FastTracker 2 plays
// an empty pattern as 64 empty rows).
int32_t PatternRowsAt(const Player &p, int32_t order);
// Samples over all the module's instruments.
int32_t SampleCount(const Player &p);
// CellAt and ChannelCount, which the sequencers call for every channel, are inline in
// player/player_record.h.

// [SECTION] The song's course

// Sets the tick length from beats per minute (effect F and the song's start) at the player's
// output rate.
void SetBpm(Player &p, uint32_t bpm);
// Initial song and channel state for a loaded module, to be played as the start flags say
// (NO_LOOP, RULES_FT2): voices and channels zeroed, each voice numbered, channel i on voice i,
// position order 0 row 0, default speed and tempo, no further passes (loops_left 0 with
// NO_LOOP, -1 without).
void InitSongState(Player &p, uint32_t flags);
// One tick of the song. Returns 0 when the song has passed its end and has no pass left (the
// next row would be one played before, or by the native rules lie past the order table's end),
// or by FastTracker 2's rules once F00 has stopped it; playback ends there. Nonzero otherwise.
int AdvanceTick(Player &p);
// Whether the song goes on into row `row` of order position `order`, which begins now (not a
// pattern delay's repeat): always while it loops for ever; otherwise unless that row was played
// before in the same loop state and no pass is left. A pass left is taken there: the rows played
// are forgotten and the song goes on. Both sequencers ask this at every row start.
bool ContinueIntoRow(Player &p, int32_t order, int32_t row);
// The song's end reached where the native rules' order table ends: false when it ends there;
// true, with a pass taken and the rows played forgotten, when it goes on at the restart
// position.
bool ContinuePastEnd(Player &p);
// Asks for the song to move to row 0 of order position `order` at its next tick (from any
// thread; the renderer takes it with TakeOrderRequest). Positions outside the song are ignored.
void RequestOrderPosition(Player &p, int32_t order);
// Moves the song to the order position asked for, if any, before the next tick: row 0, the
// row's first tick, no pattern delay, the played rows forgotten.
void TakeOrderRequest(Player &p);
// Frames the song plays once, to its end as a NO_LOOP start ends it, by the rules `flags`
// choose; the sequencer runs without the mixer and the song state is left where it ended, so
// InitSongState must follow before playing. UINT64_MAX when the song does not end within
// `most_frames`.
uint64_t MeasureSong(Player &p, uint32_t flags, uint64_t most_frames);

}  // namespace tolv
