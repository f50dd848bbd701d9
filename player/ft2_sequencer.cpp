// FastTracker 2's sequencer. A tick runs every channel in turn, all of one channel before the
// next: on a row tick the cell is read (note, instrument, portamento, key-off, then the volume
// column's and the effect's row actions), on later ticks the tick actions run; then the
// channel's envelopes and final values are worked out. The voices hear the flagged values only
// after the last channel, and the position moves when the row's last tick has run.
#include "player/ft2_sequencer.h"

#include "player/ft2_channel_update.h"
#include "player/ft2_effects.h"
#include "player/records.h"
#include "player/song_end.h"

Ft2Song ft2_song;
Ft2Channel ft2_channels[CHANNEL_COUNT];

namespace
{

constexpr uint8_t EFFECT_TONE_PORTA = 3;
constexpr uint8_t EFFECT_TONE_PORTA_SLIDE = 5;
constexpr uint8_t EFFECT_VIBRATO = 4;
constexpr uint8_t EFFECT_VIBRATO_SLIDE = 6;
constexpr uint8_t EFFECT_EXTENDED = 0xE;
constexpr uint8_t EFFECT_KEY_OFF = 20;       // K
constexpr uint8_t RETRIGGER_AT_ONCE = 0x90;  // E90
constexpr uint8_t EMPTY_PATTERN_ROWS = 64;

const Cell empty_cell = {};

int32_t ChannelCount()
{
    return song.channel_count < CHANNEL_COUNT ? song.channel_count : CHANNEL_COUNT;
}

const PatternSlot *PatternAt(int32_t order)
{
    if (order < 0 || order >= song.song_length || order >= 256 || !song.patterns)
        return nullptr;
    const uint8_t number = song.order_table[order];
    return number < song.pattern_count ? &song.patterns[number] : nullptr;
}

uint16_t RowsAt(int32_t order)
{
    const PatternSlot *pattern = PatternAt(order);
    return pattern && pattern->rows ? pattern->rows : EMPTY_PATTERN_ROWS;
}

// A row past the pattern's end reads as empty (the position advance never goes there; this
// keeps a read inside the pattern whatever the row).
const Cell *CellAt(const PatternSlot *pattern, int32_t row, int32_t channel)
{
    if (!pattern || !pattern->cells || row >= pattern->rows)
        return &empty_cell;
    return &pattern->cells[row * song.channel_count + channel];
}

void PutBackPeriod(Ft2Channel *c)
{
    c->output_period = c->base_period;
    c->update_flags |= FT2_UPDATE_PITCH;
}

// A note beside tone portamento becomes its target (with the sample in use's relative note and
// finetune: the sample does not change); no note leaves target and direction as they were. An
// instrument number recalls the sample in use's volume and panning and restarts the instrument.
void PreparePortamento(Ft2Channel *c, uint8_t note, uint8_t instrument)
{
    if (note == NOTE_KEY_OFF)
        KeyOffFt2(c);
    else if (note != 0)
    {
        const int32_t index = Ft2PeriodIndex(note + c->sample->relative_note, c->finetune);
        if (index >= 0 && index < FT2_PERIOD_ENTRIES)
        {
            c->porta_target = Ft2TablePeriod(index, song.flags & 1);
            c->porta_direction = c->porta_target == c->base_period  ? 0
                                 : c->porta_target > c->base_period ? 1
                                                                    : 2;
        }
    }
    if (instrument)
    {
        RecallFt2Sample(c);
        if (note != NOTE_KEY_OFF)
            RestartFt2Instrument(c);
    }
}

void RunRowActions(Ft2Channel *c)
{
    const uint8_t column_left = RunFt2ColumnRow(c);
    RunFt2EffectRow(c, column_left);
}

// The row tick of one channel, in FT2's order of branches.
void ReadCell(Ft2Channel *c, const Cell *cell)
{
    // Notes past the key-off are no notes to FT2's loader.
    const uint8_t note = cell->note > NOTE_KEY_OFF ? 0 : cell->note;
    const uint8_t effect = cell->effect;
    const uint8_t param = cell->param;

    // The period an arpeggio or vibrato moved goes back when it ends (a volume column vibrato
    // is not put back).
    if (c->effect == 0)
    {
        if (c->param != 0)
            PutBackPeriod(c);
    }
    else if ((c->effect == EFFECT_VIBRATO || c->effect == EFFECT_VIBRATO_SLIDE) &&
             effect != EFFECT_VIBRATO && effect != EFFECT_VIBRATO_SLIDE)
        PutBackPeriod(c);

    c->column = cell->volume;
    c->effect = effect;
    c->param = param;
    c->cell_note = note;
    c->cell_instrument = cell->instrument;
    uint8_t instrument = cell->instrument;
    if (instrument > 128)
        instrument = 0;
    if (instrument)
        c->latch = instrument;

    // ED1..EDF: the whole cell waits for its tick.
    if (effect == EFFECT_EXTENDED && param >= 0xD1 && param <= 0xDF)
        return;

    // E90 starts the note (or the last one) at once, past the branches below.
    if (!(effect == EFFECT_EXTENDED && param == RETRIGGER_AT_ONCE))
    {
        if ((c->column & 0xF0) == 0xF0)
        {
            if (c->column & 15)
                c->porta_speed = uint16_t((c->column & 15) << 6);
            PreparePortamento(c, note, instrument);
            RunRowActions(c);
            return;
        }
        if (effect == EFFECT_TONE_PORTA || effect == EFFECT_TONE_PORTA_SLIDE)
        {
            if (effect == EFFECT_TONE_PORTA && param != 0)
                c->porta_speed = uint16_t(param << 2);
            PreparePortamento(c, note, instrument);
            RunRowActions(c);
            return;
        }
        // K00 keys off instead of the note; an instrument number then only recalls.
        if (effect == EFFECT_KEY_OFF && param == 0)
        {
            KeyOffFt2(c);
            if (instrument)
                RecallFt2Sample(c);
            RunRowActions(c);
            return;
        }
        if (note == 0)
        {
            if (instrument)
            {
                RecallFt2Sample(c);
                RestartFt2Instrument(c);
            }
            RunRowActions(c);
            return;
        }
    }

    if (note == NOTE_KEY_OFF)
        KeyOffFt2(c);
    else
        StartFt2Note(c, note, effect, param);
    // A key-off with an instrument number recalls without a restart: the note fades out from
    // the sample's volume.
    if (instrument)
    {
        RecallFt2Sample(c);
        if (note != NOTE_KEY_OFF)
            RestartFt2Instrument(c);
    }
    RunRowActions(c);
}

// The end of a row's last tick: the next row, a pattern delay's repeat, a loop's start row, or
// the next order position at the break row.
void AdvancePosition()
{
    Ft2Song &s = ft2_song;
    int32_t row = song.row + 1;
    if (s.delay_request)
    {
        s.delay_left = s.delay_request;
        s.delay_request = 0;
    }
    if (s.delay_left && --s.delay_left)
        row -= 1;
    if (s.loop_jump)
    {
        s.loop_jump = 0;
        row = s.break_row;
    }
    if (row >= RowsAt(song.order_pos) || s.position_jump)
    {
        row = s.break_row;
        s.break_row = 0;
        s.position_jump = 0;
        int32_t order = s.jump_order >= 0 ? s.jump_order : song.order_pos + 1;
        s.jump_order = -1;
        // Past the order table's end the song goes on at the restart position, also for
        // NO_LOOP: it ends where a row comes back in the same loop state (EnterRow). A loop's
        // start row carried over the end can land on a row played with other counters.
        if (order >= song.song_length)
            order = song.restart_pos < song.song_length ? song.restart_pos : 0;
        song.order_pos = order;
        // A break row or a loop's start row carried past the new pattern's last row names no
        // row of it; the pattern is played from its first row.
        if (row >= RowsAt(order))
            row = 0;
    }
    song.row = row;
}

}  // namespace

void InitFt2Song()
{
    MoveFt2Song(0);
    song.speed = song.default_speed == 0 ? 6 : (song.default_speed > 31 ? 31 : song.default_speed);
    uint32_t bpm = song.default_bpm == 0 ? 125 : song.default_bpm;
    SetBpm(bpm < 32 ? 32 : (bpm > 255 ? 255 : bpm));
    for (Voice &v : voices)
    {
        v.fine_gains = 1;
        v.panning = 128;
    }
    for (int32_t i = 0; i < CHANNEL_COUNT; i++)
        ResetFt2Channel(&ft2_channels[i], &voices[i]);
}

void MoveFt2Song(int32_t order)
{
    ft2_song = Ft2Song{};
    ft2_song.counter = 1;  // the first tick is a row tick
    ft2_song.jump_order = -1;
    song.order_pos = order;
    song.row = 0;
}

int AdvanceFt2Tick()
{
    if (ft2_song.ended || song.speed == 0)
    {
        ft2_song.ended = 1;
        return 0;
    }
    const int32_t count = ChannelCount();
    for (int32_t i = 0; i < count; i++)
        StopFt2SpareVoice(&ft2_channels[i]);

    ft2_song.counter = uint16_t(ft2_song.counter - 1);
    bool row_tick = false;
    if (ft2_song.counter == 0)
    {
        ft2_song.counter = uint16_t(song.speed);
        row_tick = true;
    }
    if (row_tick && ft2_song.delay_left == 0)
    {
        // A new row (not a pattern delay's repeat): where a NO_LOOP song ends if it was
        // played before.
        if (no_loop && !EnterRow(song.order_pos, song.row, LoopStateOf(ft2_channels, count)))
        {
            ft2_song.ended = 1;
            return 0;
        }
        song.tick = 0;
        const PatternSlot *pattern = PatternAt(song.order_pos);
        for (int32_t i = 0; i < count; i++)
        {
            ReadCell(&ft2_channels[i], CellAt(pattern, song.row, i));
            UpdateFt2Channel(&ft2_channels[i]);
        }
    }
    else
    {
        song.tick = row_tick ? 0 : uint8_t(song.speed - ft2_song.counter);
        for (int32_t i = 0; i < count; i++)
        {
            RunFt2TickActions(&ft2_channels[i]);
            UpdateFt2Channel(&ft2_channels[i]);
        }
    }
    for (int32_t i = 0; i < count; i++)
        HandFt2ChannelToVoice(&ft2_channels[i]);
    if (ft2_song.counter == 1)
        AdvancePosition();
    song.frames_to_tick = song.frames_per_tick;
    return 1;
}
