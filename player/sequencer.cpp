// The sequencer: song position, rows and ticks, note and instrument latching, key-off and the
// order of the per-channel steps on each tick. The effects themselves are in effects.cpp, the
// hand-over to the voices in channel_update.cpp. A song started with RULES_FT2 is played by
// ft2_sequencer.cpp instead, chosen once at the start and tested once per tick.
#include "player/sequencer.h"

#include "player/channel_update.h"
#include "player/effects.h"
#include "player/ft2_sequencer.h"
#include "player/records.h"
#include "player/song_end.h"

#include <cstring>

SongState song;
Channel channels[CHANNEL_COUNT];
uint8_t no_loop;
Relaxed<int32_t> order_request;
uint8_t ft2_rules;

// The mixer may read one value past a sample's loop end for interpolation; the silent sample
// has no values of its own, so it points at zeros.
static int16_t silent_data[4];
const Sample silent_sample = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, silent_data};

namespace
{

// next_order once a NO_LOOP song has played its last order position: the next row tick ends it.
constexpr int32_t ORDER_PAST_END = -2;

// A module whose instruments do not cover the channel's instrument index (no instruments at
// all, or an index the cells could not have given) plays nothing: an all-zero instrument maps
// every note to no sample and has no envelopes.
const Instrument no_instrument = {};

// Pattern at the current order position, or null if the order table names none we have.
const PatternSlot *CurrentPattern()
{
    int32_t order = song.order_pos;
    if (order < 0 || order >= song.song_length || order >= 256)
        return nullptr;
    uint8_t number = song.order_table[order];
    if (number >= song.pattern_count || !song.patterns)
        return nullptr;
    return &song.patterns[number];
}

const Instrument *ChannelInstrument(const Channel *c)
{
    if (!song.instruments || c->instrument >= (song.instrument_count & 0xFF))
        return &no_instrument;
    return &song.instruments[c->instrument];
}

const Sample *ChannelSample(const Channel *c, const Instrument *ins)
{
    uint8_t number = c->note < 96 ? ins->note_samples[c->note] : 0xFF;
    if (number >= MAX_SAMPLES || !ins->samples[number])
        return &silent_sample;
    return ins->samples[number];
}

const Cell empty_cell = {};

const Cell *CellAt(const PatternSlot *pattern, int32_t row, int32_t channel)
{
    if (!pattern || row < 0 || row >= pattern->rows || !pattern->cells)
        return &empty_cell;
    return &pattern->cells[row * song.channel_count + channel];
}

// Channels the song plays: the header's count, which the loader keeps within CHANNEL_COUNT.
int32_t ChannelCount()
{
    return song.channel_count < CHANNEL_COUNT ? song.channel_count : CHANNEL_COUNT;
}

void ApplyReleaseFade(Channel *c, const Instrument *ins)
{
    c->fadeout_volume -= ins->fadeout;
    if (c->fadeout_volume < 0)
        c->fadeout_volume = 0;
}

}  // namespace

void InitSongState(uint32_t flags)
{
    no_loop = (flags & NO_LOOP) ? 1 : 0;
    order_request = 0;
    ft2_rules = (flags & RULES_FT2) ? 1 : 0;
    std::memset(static_cast<void *>(voices), 0, sizeof(voices));
    std::memset(static_cast<void *>(channels), 0, sizeof(channels));
    song.global_volume = 64;
    song.speed = song.default_speed;
    song.frames_to_tick = 0;
    song.tick = 0;
    song.delay_ticks = 0;
    song.next_order = 0;
    song.next_row = 0;
    song.order_pos = 0;
    song.row = 0;
    song.elapsed_ms = 0;
    song.global_slide = 0;
    for (uint32_t i = 0; i < VOICE_COUNT; ++i)
    {
        voices[i].index = i;
        voices[i].step_int = 1;
    }
    for (int32_t i = 0; i < song.channel_count && i < CHANNEL_COUNT; ++i)
        channels[i].voice = &voices[i];
    SetBpm(song.default_bpm);
    ClearPlayedRows();
    if (ft2_rules)
        InitFt2Song();
}

void SetOrderPosition(int32_t order)
{
    if (order >= 0 && order < song.song_length)
        order_request = order + 1;
}

void TakeOrderRequest()
{
    const int32_t request = order_request;
    if (request == 0)
        return;
    order_request = 0;
    if (ft2_rules)
        MoveFt2Song(request - 1);
    else
    {
        song.next_order = request - 1;
        song.next_row = 0;
        song.tick = 0;
        song.delay_ticks = 0;
    }
    ClearPlayedRows();
}

uint64_t MeasureSong(uint32_t flags, uint64_t most_frames)
{
    // Playing may retune a sample (E5x): the finetunes are put back afterwards, so the measure
    // leaves the module as it found it.
    int8_t finetunes[256][MAX_SAMPLES];
    const int32_t instruments = song.instruments ? (song.instrument_count & 0xFF) : 0;
    for (int32_t i = 0; i < instruments; ++i)
        for (uint32_t s = 0; s < song.instruments[i].sample_count; ++s)
            finetunes[i][s] = song.instruments[i].samples[s]->finetune;
    InitSongState(flags | NO_LOOP);
    uint64_t frames = 0;
    while (frames <= most_frames && AdvanceTick())
        frames += song.frames_to_tick;
    for (int32_t i = 0; i < instruments; ++i)
        for (uint32_t s = 0; s < song.instruments[i].sample_count; ++s)
            song.instruments[i].samples[s]->finetune = finetunes[i][s];
    return frames <= most_frames ? frames : UINT64_MAX;
}

void ProcessRow()
{
    RowLocals row = {};
    const PatternSlot *pattern = CurrentPattern();
    const int32_t count = ChannelCount();
    for (int32_t ch = 0; ch < count; ++ch)
    {
        Channel *c = &channels[ch];
        const Cell *cell = CellAt(pattern, song.row, ch);
        const uint8_t note = cell->note;
        const uint8_t effect = cell->effect;
        const uint8_t column = cell->volume;

        const bool tone_porta =
            effect == EFFECT_TONE_PORTA || effect == EFFECT_TONE_PORTA_SLIDE || column >= 0xF0;
        if (!tone_porta)
        {
            if (cell->instrument >= 1 && cell->instrument <= 128)
                c->instrument = cell->instrument - 1;
            if (note >= 1 && note <= 96)
                c->note = note - 1;
        }
        const Instrument *ins = ChannelInstrument(c);
        const Sample *sample = ChannelSample(c, ins);

        row.saved_period = c->period;
        row.saved_volume = c->volume;
        row.saved_panning = c->panning;

        // The last tremolo offset stays in the volume once the tremolo stops.
        if (effect != EFFECT_TREMOLO && c->last_effect == EFFECT_TREMOLO)
            c->volume += c->volume_offset;
        c->last_effect = effect;

        c->volume_offset = 0;
        c->period_offset = 0;
        c->update_flags = UPDATE_PITCH | UPDATE_VOLUME;

        if (note >= 1 && note <= 96)
        {
            // The relative note is added as an unsigned byte, in 8 bits.
            c->real_note = static_cast<uint8_t>(
                static_cast<uint8_t>(note + static_cast<uint8_t>(sample->relative_note)) - 1);
            c->note_period = NotePeriod(c->real_note, sample);
            if (!tone_porta)
            {
                c->period = c->note_period;
                c->update_flags |= UPDATE_TRIGGER;
            }
        }

        if (cell->instrument != 0)
            ResetInstrument(c, sample);

        ApplyVolumeColumn(c, column);

        if (note >= NOTE_KEY_OFF || effect == EFFECT_KEY_OFF)
            c->released = 1;

        if (ins->volume_type & ENVELOPE_ON)
            AdvanceEnvelope(c, ins, ENVELOPE_VOLUME);
        else if (c->released)
            c->envelope_volume = 0;  // a key-off cuts a note without a volume envelope
        if (ins->panning_type & ENVELOPE_ON)
            AdvanceEnvelope(c, ins, ENVELOPE_PANNING);

        if (c->released)
            ApplyReleaseFade(c, ins);

        EffectContext context = {c,
                                 cell,
                                 ins,
                                 sample,
                                 &row,
                                 static_cast<uint8_t>(cell->param >> 4),
                                 static_cast<uint8_t>(cell->param & 15)};
        RunEffectRow(context);

        UpdateChannel(c, sample, ins);
    }
}

void ProcessTick()
{
    const PatternSlot *pattern = CurrentPattern();
    const int32_t count = ChannelCount();
    for (int32_t ch = 0; ch < count; ++ch)
    {
        Channel *c = &channels[ch];
        const Cell *cell = CellAt(pattern, song.row, ch);
        const Instrument *ins = ChannelInstrument(c);
        const Sample *sample = ChannelSample(c, ins);

        c->volume_offset = 0;
        c->period_offset = 0;
        c->update_flags = 0;

        if (ins->volume_type & ENVELOPE_ON)
            AdvanceEnvelope(c, ins, ENVELOPE_VOLUME);
        if (ins->panning_type & ENVELOPE_ON)
            AdvanceEnvelope(c, ins, ENVELOPE_PANNING);

        if (c->released)
        {
            ApplyReleaseFade(c, ins);
            c->update_flags |= UPDATE_VOLUME;
        }

        RunVolumeColumnTick(c, cell->volume);

        EffectContext context = {c,
                                 cell,
                                 ins,
                                 sample,
                                 nullptr,
                                 static_cast<uint8_t>(cell->param >> 4),
                                 static_cast<uint8_t>(cell->param & 15)};
        RunEffectTick(context);

        UpdateChannel(c, sample, ins);
    }
}

int AdvanceTick()
{
    if (ft2_rules)
        return AdvanceFt2Tick();
    if (song.tick == 0)
    {
        // A NO_LOOP song ends where its next row would begin: after the last row's every tick
        // (and pattern delay), at the end of the order table or at a row it has played before.
        if (song.next_order == ORDER_PAST_END)
            return 0;
        if (song.next_order >= 0)
            song.order_pos = song.next_order;
        if (song.next_row >= 0)
            song.row = song.next_row;
        song.next_order = -1;
        song.next_row = -1;
        // A break or loop row is checked against the pattern that held it; the pattern it
        // leads into may be shorter. Such a row starts that pattern from its top.
        const PatternSlot *pattern = CurrentPattern();
        if (pattern && song.row >= pattern->rows)
            song.row = 0;
        if (no_loop && !EnterRow(song.order_pos, song.row, LoopStateOf(channels, ChannelCount())))
            return 0;

        ProcessRow();

        // Rows count to 65535: both sides compare as full integers, so that a pattern of
        // 32768 rows or more still ends.
        int32_t r = song.next_row >= 0 ? song.next_row : song.row + 1;
        int32_t rows = pattern ? pattern->rows : 0;
        if (r < rows)
        {
            song.next_row = r;
        }
        else
        {
            int32_t o = song.order_pos + 1;
            if (o < song.song_length)
            {
                song.next_order = o;
            }
            else if (no_loop)
            {
                song.next_order = ORDER_PAST_END;
            }
            else
            {
                song.next_order = song.restart_pos < song.song_length ? song.restart_pos : 0;
            }
            song.next_row = 0;
        }
    }
    else
    {
        ProcessTick();
    }

    song.tick += 1;
    if (song.tick >= song.speed + song.delay_ticks)
    {
        song.tick = 0;
        song.delay_ticks = 0;
    }
    song.frames_to_tick = song.frames_per_tick;
    return 1;
}
