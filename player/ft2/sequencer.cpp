// FastTracker 2's sequencer (the engine table ft2::engine): the song position, a
// down-counting tick counter whose row tick reads the cells, pattern delays whose repeats run
// the later ticks' actions, and breaks, jumps and loops that take effect when a row's last tick
// ends. A tick runs every channel in turn, all of one channel before the next: on a row tick
// the cell is read (note, instrument, portamento, key-off, then the volume column's and the
// effect's row actions), on later ticks the tick actions run; then the channel's envelopes and
// final values are worked out. The voices hear the flagged values only after the last channel,
// and the position moves when the row's last tick has run.
#include "player/ft2/sequencer.h"

#include "player/ft2/channel_update.h"
#include "player/ft2/effects.h"

namespace tolv::ft2
{

namespace
{

constexpr uint8_t RETRIGGER_AT_ONCE = EXTENDED_RETRIGGER << 4;      // E90
constexpr uint8_t NOTE_DELAY_FIRST = EXTENDED_NOTE_DELAY << 4 | 1;  // ED1
constexpr uint8_t NOTE_DELAY_LAST = EXTENDED_NOTE_DELAY << 4 | 15;  // EDF

Ft2Play &Ft2Of(SongPlay &play)
{
    return static_cast<Ft2Play &>(play);
}

const Ft2Play &Ft2Of(const SongPlay &play)
{
    return static_cast<const Ft2Play &>(play);
}

void PutBackPeriod(Ft2Channel *c)
{
    c->output_period = c->base_period;
    c->update_flags |= FT2_UPDATE_PITCH;
}

// A note beside tone portamento becomes its target (with the sample in use's relative note and
// finetune: the sample does not change); no note leaves target and direction as they were. An
// instrument number recalls the sample in use's volume and panning and restarts the instrument.
void PreparePortamento(const Ft2Play &p, Ft2Channel *c, uint8_t note, uint8_t instrument)
{
    if (note == NOTE_KEY_OFF)
        KeyOff(c);
    else if (note != 0)
    {
        const int32_t index = Ft2PeriodIndex(note + c->sample->relative_note, c->finetune);
        if (index >= 0 && index < FT2_PERIOD_ENTRIES)
        {
            c->porta_target = Ft2TablePeriod(index, p.module->flags & 1);
            c->porta_direction = c->porta_target == c->base_period  ? 0
                                 : c->porta_target > c->base_period ? 1
                                                                    : 2;
        }
    }
    if (instrument)
    {
        RecallSample(c);
        if (note != NOTE_KEY_OFF)
            ResetFt2Instrument(c);
    }
}

void RunRowActions(Ft2Play &p, Ft2Channel *c)
{
    const uint8_t column_left = RunFt2ColumnRow(p, c);
    RunFt2EffectRow(p, c, column_left);
}

// The row tick of one channel, in FT2's order of branches.
void ReadCell(Ft2Play &p, Ft2Channel *c, const Cell *cell)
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
    if (effect == EFFECT_EXTENDED && param >= NOTE_DELAY_FIRST && param <= NOTE_DELAY_LAST)
        return;

    // E90 starts the note (or the last one) at once, past the branches below.
    if (!(effect == EFFECT_EXTENDED && param == RETRIGGER_AT_ONCE))
    {
        if ((c->column & 0xF0) == 0xF0)
        {
            if (c->column & 15)
                c->porta_periods_per_tick = uint16_t((c->column & 15) << 6);
            PreparePortamento(p, c, note, instrument);
            RunRowActions(p, c);
            return;
        }
        if (effect == EFFECT_TONE_PORTA || effect == EFFECT_TONE_PORTA_SLIDE)
        {
            if (effect == EFFECT_TONE_PORTA && param != 0)
                c->porta_periods_per_tick = uint16_t(param << 2);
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
                ResetFt2Instrument(c);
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
            ResetFt2Instrument(c);
    }
    RunRowActions(p, c);
}

// The end of a row's last tick: the next row, a pattern delay's repeat, a loop's start row, or
// the next order position at the break row.
void AdvancePosition(Ft2Play &p)
{
    const Module &module = *p.module;
    Ft2Song &song = p.song;
    int32_t row = song.row + 1;
    if (song.delay_request)
    {
        song.delay_left = song.delay_request;
        song.delay_request = 0;
    }
    if (song.delay_left && --song.delay_left)
        row -= 1;
    if (song.loop_jump)
    {
        song.loop_jump = 0;
        row = song.break_row;
    }
    if (row >= PatternRowsAt(module, song.order_pos) || song.position_jump)
    {
        row = song.break_row;
        song.break_row = 0;
        song.position_jump = 0;
        int32_t order = song.jump_order >= 0 ? song.jump_order : song.order_pos + 1;
        song.jump_order = -1;
        // Past the order table's end the song goes on at the restart position, also with no
        // pass left: it ends where a row comes back in the same loop state (EnterRow). A loop's
        // start row carried over the end can land on a row played with other counters.
        if (order >= module.song_length)
            order = module.restart_pos < module.song_length ? module.restart_pos : 0;
        song.order_pos = order;
        // A break row or a loop's start row past the new pattern's last row is entered all the
        // same, as FT2 enters it: the row reads as empty (FT2 reads whatever lies past its
        // pattern there), and at its end the song moves on to the next order position, so none
        // of the short pattern's own rows is played.
    }
    song.row = row;
}

// The song moved to `row` of order position `order`, its next tick a row tick, no pattern
// delay, break or jump pending; channels play on as they were.
void MoveFt2Song(SongPlay &play, int32_t order, int32_t row)
{
    Ft2Song &song = Ft2Of(play).song;
    song.counter = 1;  // the first tick is a row tick
    song.jump_order = -1;
    song.break_row = 0;
    song.position_jump = 0;
    song.loop_jump = 0;
    song.delay_request = 0;
    song.delay_left = 0;
    song.ended = 0;
    song.order_pos = order;
    song.row = row;
}

// The song's start by FT2's rules: order 0 row 0, the header's speed (here 0 plays as 6, at
// most 31) and tempo (0 as 125, within 32..255), global volume 64, every channel silent and
// centred.
void StartFt2Song(SongPlay &play)
{
    Ft2Play &p = Ft2Of(play);
    const Module &module = *p.module;
    MoveFt2Song(p, 0, 0);
    Ft2Song &song = p.song;
    song.tick = 0;
    song.global_volume = 64;
    song.speed =
        module.default_speed == 0 ? 6 : (module.default_speed > 31 ? 31 : module.default_speed);
    uint32_t bpm = module.default_bpm == 0 ? 125 : module.default_bpm;
    SetTempo(p, bpm < 32 ? 32 : (bpm > 255 ? 255 : bpm));
    for (int32_t i = 0; i < CHANNEL_COUNT; i++)
        ResetFt2Channel(&p.channels[i], &p.voices[i]);
    p.factors_rate = 0;
}

void RetuneFt2Song(SongPlay &play)
{
    Ft2Play &p = Ft2Of(play);
    for (int32_t i = 0; i < ChannelCount(*p.module); i++)
        RetuneFt2Channel(p, &p.channels[i]);
}

// One tick by FT2's rules: 0 once a song with no pass left has passed its last row (the row it
// would start next was played before in the same loop state; past the order list's end the
// song goes on at the restart position) or once F00 has stopped it; nonzero otherwise.
int AdvanceFt2Tick(SongPlay &play)
{
    Ft2Play &p = Ft2Of(play);
    const Module &module = *p.module;
    Ft2Song &song = p.song;
    Ft2Channel *channels = p.channels;
    if (song.ended || song.speed == 0)
    {
        song.ended = 1;
        return 0;
    }
    const int32_t count = ChannelCount(module);
    for (int32_t i = 0; i < count; i++)
        StopSpareVoice(p, &channels[i]);

    song.counter = uint16_t(song.counter - 1);
    bool row_tick = false;
    if (song.counter == 0)
    {
        song.counter = uint16_t(song.speed);
        row_tick = true;
    }
    if (row_tick && song.delay_left == 0)
    {
        // A new row (not a pattern delay's repeat): where a song with no pass left ends if it
        // was played before.
        if (!ContinueIntoRow(p, song.order_pos, song.row, LoopStateOf(channels, count)))
        {
            song.ended = 1;
            return 0;
        }
        song.tick = 0;
        const PatternSlot *pattern = PatternAt(module, song.order_pos);
        for (int32_t i = 0; i < count; i++)
        {
            ReadCell(p, &channels[i], CellAt(module, pattern, song.row, i));
            UpdateFt2Channel(p, &channels[i]);
        }
    }
    else
    {
        song.tick = row_tick ? 0 : uint8_t(song.speed - song.counter);
        for (int32_t i = 0; i < count; i++)
        {
            RunFt2ColumnTick(p, &channels[i]);
            RunFt2EffectTick(p, &channels[i]);
            UpdateFt2Channel(p, &channels[i]);
        }
    }
    for (int32_t i = 0; i < count; i++)
        HandChannelToVoice(p, &channels[i]);
    if (song.counter == 1)
        AdvancePosition(p);
    p.frames_to_tick = p.frames_per_tick;
    return 1;
}

bool Ft2NextRowStart(const SongPlay &play, int32_t &order, int32_t &row)
{
    const Ft2Song &song = Ft2Of(play).song;
    if (song.ended || song.speed == 0 || song.counter != 1 || song.delay_left != 0)
        return false;
    order = song.order_pos;
    row = song.row;
    return true;
}

bool Ft2RowDone(const SongPlay &play)
{
    const Ft2Song &song = Ft2Of(play).song;
    return song.counter == 1 && song.delay_left == 0;
}

void ReadFt2Position(const SongPlay &play, PositionReading &reading)
{
    const Ft2Song &song = Ft2Of(play).song;
    reading = {song.order_pos, song.row, song.speed};
}

void ReadFt2Channel(const SongPlay &play, int32_t channel, ChannelReading &reading)
{
    const Ft2Channel &c = Ft2Of(play).channels[channel];
    const Voice *v = c.voice;
    reading = ChannelReading{};
    reading.sounding = v != nullptr && VoiceSounding(*v);
    reading.note = c.last_note;
    reading.instrument = c.latch;
    reading.volume = c.output_volume;
    reading.panning = c.final_panning;
    // final_volume is 0..256 for 0..64.
    reading.level = reading.sounding ? int32_t(c.final_volume >> 2) : 0;
}

}  // namespace

// FastTracker 2's mixer keeps its gains in units of 2^-28.
const Engine engine = {
    StartFt2Song, AdvanceFt2Tick,  MoveFt2Song,    RetuneFt2Song, Ft2NextRowStart,
    Ft2RowDone,   ReadFt2Position, ReadFt2Channel, 268435456.0f,  true};

}  // namespace tolv::ft2
