// FastTracker 2's sequencer (the engine table ft2::engine, song.h): the song position, a
// down-counting tick counter whose row tick reads the cells, pattern delays whose repeats run
// the later ticks' actions, and breaks, jumps and loops that take effect when a row's last tick
// ends. A tick runs every channel in turn, all of one channel before the next: on a row tick
// the cell is read (note, instrument, portamento, key-off, then the volume column's and the
// effect's row actions), on later ticks the tick actions run; then the channel's envelopes and
// final values are worked out. The voices hear the flagged values only after the last channel,
// and the position moves when the row's last tick has run.
#include "player/ft2/channel_update.h"
#include "player/ft2/effects.h"
#include "player/player.h"
#include "player/player_record.h"
#include "player/song.h"

namespace tolv::ft2
{

namespace
{

constexpr uint8_t EFFECT_TONE_PORTA = 3;
constexpr uint8_t EFFECT_TONE_PORTA_SLIDE = 5;
constexpr uint8_t EFFECT_VIBRATO = 4;
constexpr uint8_t EFFECT_VIBRATO_SLIDE = 6;
constexpr uint8_t EFFECT_EXTENDED = 0xE;
constexpr uint8_t EFFECT_KEY_OFF = 20;       // K
constexpr uint8_t RETRIGGER_AT_ONCE = 0x90;  // E90

void PutBackPeriod(Ft2Channel *c)
{
    c->output_period = c->base_period;
    c->update_flags |= FT2_UPDATE_PITCH;
}

// A note beside tone portamento becomes its target (with the sample in use's relative note and
// finetune: the sample does not change); no note leaves target and direction as they were. An
// instrument number recalls the sample in use's volume and panning and restarts the instrument.
void PreparePortamento(const Player &p, Ft2Channel *c, uint8_t note, uint8_t instrument)
{
    if (note == NOTE_KEY_OFF)
        KeyOff(c);
    else if (note != 0)
    {
        const int32_t index = Ft2PeriodIndex(note + c->sample->relative_note, c->finetune);
        if (index >= 0 && index < FT2_PERIOD_ENTRIES)
        {
            c->porta_target = Ft2TablePeriod(index, p.song.flags & 1);
            c->porta_direction = c->porta_target == c->base_period  ? 0
                                 : c->porta_target > c->base_period ? 1
                                                                    : 2;
        }
    }
    if (instrument)
    {
        RecallSample(c);
        if (note != NOTE_KEY_OFF)
            ResetInstrument(c);
    }
}

void RunRowActions(Player &p, Ft2Channel *c)
{
    const uint8_t column_left = RunVolumeColumnRow(p, c);
    RunEffectRow(p, c, column_left);
}

// The row tick of one channel, in FT2's order of branches.
void ReadCell(Player &p, Ft2Channel *c, const Cell *cell)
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
            PreparePortamento(p, c, note, instrument);
            RunRowActions(p, c);
            return;
        }
        if (effect == EFFECT_TONE_PORTA || effect == EFFECT_TONE_PORTA_SLIDE)
        {
            if (effect == EFFECT_TONE_PORTA && param != 0)
                c->porta_speed = uint16_t(param << 2);
            PreparePortamento(p, c, note, instrument);
            RunRowActions(p, c);
            return;
        }
        // K00 keys off instead of the note; an instrument number then only recalls.
        if (effect == EFFECT_KEY_OFF && param == 0)
        {
            KeyOff(c);
            if (instrument)
                RecallSample(c);
            RunRowActions(p, c);
            return;
        }
        if (note == 0)
        {
            if (instrument)
            {
                RecallSample(c);
                ResetInstrument(c);
            }
            RunRowActions(p, c);
            return;
        }
    }

    if (note == NOTE_KEY_OFF)
        KeyOff(c);
    else
        StartNote(p, c, note, effect, param);
    // A key-off with an instrument number recalls without a restart: the note fades out from
    // the sample's volume.
    if (instrument)
    {
        RecallSample(c);
        if (note != NOTE_KEY_OFF)
            ResetInstrument(c);
    }
    RunRowActions(p, c);
}

// The end of a row's last tick: the next row, a pattern delay's repeat, a loop's start row, or
// the next order position at the break row.
void AdvancePosition(Player &p)
{
    SongState &song = p.song;
    Ft2Song &s = p.ft2_song;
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
    if (row >= PatternRowsAt(p, song.order_pos) || s.position_jump)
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
        // A break row or a loop's start row past the new pattern's last row is entered all the
        // same, as FT2 enters it: the row reads as empty (FT2 reads whatever lies past its
        // pattern there), and at its end the song moves on to the next order position, so none
        // of the short pattern's own rows is played.
    }
    song.row = row;
}

void MoveSong(Player &p, int32_t order, int32_t row);

// The song state for the loaded module, after InitSongState has set what both rule sets
// share: order 0 row 0, the header's speed (here 0 plays as 6, at most 31) and tempo (0 as
// 125, within 32..255), every channel silent and centred.
void StartSong(Player &p)
{
    MoveSong(p, 0, 0);
    SongState &song = p.song;
    song.speed = song.default_speed == 0 ? 6 : (song.default_speed > 31 ? 31 : song.default_speed);
    uint32_t bpm = song.default_bpm == 0 ? 125 : song.default_bpm;
    SetBpm(p, bpm < 32 ? 32 : (bpm > 255 ? 255 : bpm));
    for (Voice &v : p.voices)
    {
        v.fine_gains = 1;
        v.panning = 128;
    }
    for (int32_t i = 0; i < CHANNEL_COUNT; i++)
        ResetChannel(&p.ft2_channels[i], &p.voices[i]);
}

// The song moved to `row` of order position `order`, its next tick a row tick, no pattern
// delay, break or jump pending; channels play on as they were.
void MoveSong(Player &p, int32_t order, int32_t row)
{
    p.ft2_song = Ft2Song{};
    p.ft2_song.counter = 1;  // the first tick is a row tick
    p.ft2_song.jump_order = -1;
    p.song.order_pos = order;
    p.song.row = row;
}

uint64_t LoopState(const Player &p)
{
    return LoopStateOf(p.ft2_channels, ChannelCount(p));
}

// One tick by FT2's rules: 0 once a NO_LOOP song has passed its last row (the row it would start
// next was played before in the same loop state; past the order list's end the song goes on at
// the restart position) or once F00 has stopped it; nonzero otherwise.
int AdvanceSongTick(Player &p)
{
    SongState &song = p.song;
    Ft2Song &ft2_song = p.ft2_song;
    Ft2Channel *channels = p.ft2_channels;
    if (ft2_song.ended || song.speed == 0)
    {
        ft2_song.ended = 1;
        return 0;
    }
    const int32_t count = ChannelCount(p);
    for (int32_t i = 0; i < count; i++)
        StopSpareVoice(p, &channels[i]);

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
        if (!ContinueIntoRow(p, song.order_pos, song.row))
        {
            ft2_song.ended = 1;
            return 0;
        }
        song.tick = 0;
        const PatternSlot *pattern = PatternAt(p, song.order_pos);
        for (int32_t i = 0; i < count; i++)
        {
            ReadCell(p, &channels[i], CellAt(p, pattern, song.row, i));
            UpdateChannel(p, &channels[i]);
        }
    }
    else
    {
        song.tick = row_tick ? 0 : uint8_t(song.speed - ft2_song.counter);
        for (int32_t i = 0; i < count; i++)
        {
            RunVolumeColumnTick(p, &channels[i]);
            RunEffectTick(p, &channels[i]);
            UpdateChannel(p, &channels[i]);
        }
    }
    for (int32_t i = 0; i < count; i++)
        HandChannelToVoice(p, &channels[i]);
    if (ft2_song.counter == 1)
        AdvancePosition(p);
    song.frames_to_tick = song.frames_per_tick;
    return 1;
}

bool NextRowStart(const Player &p, int32_t &order, int32_t &row)
{
    if (p.ft2_song.ended || p.song.speed == 0 || p.ft2_song.counter != 1 ||
        p.ft2_song.delay_left != 0)
        return false;
    order = p.song.order_pos;
    row = p.song.row;
    return true;
}

void ReadChannel(const Player &p, int32_t channel, ChannelReading &reading)
{
    const Ft2Channel &c = p.ft2_channels[channel];
    const Voice *v = c.voice;
    reading = ChannelReading{};
    reading.sounding = v != nullptr && v->sample != nullptr && v->sample->length > 0;
    reading.note = c.note;
    reading.instrument = c.latch;
    reading.volume = c.output_volume;
    reading.panning = c.final_panning;
    // final_volume is 0..256 for 0..64.
    reading.level = reading.sounding ? int32_t(c.final_volume >> 2) : 0;
}

}  // namespace

const Engine engine = {StartSong,    AdvanceSongTick, MoveSong, LoopState,
                       NextRowStart, ReadChannel,     true};

}  // namespace tolv::ft2
