// The native rules' sequencer: song position, rows and ticks, note and instrument latching,
// key-off and the order of the per-channel steps on each tick. The effects themselves are in
// effects.cpp, the hand-over to the voices in channel_update.cpp.
#include "player/sequencer.h"

#include "player/channel_update.h"
#include "player/effects.h"

#include <cstring>

namespace tolv
{

namespace
{

// next_order once a song with no pass left has played its last order position: the next row
// tick ends it.
constexpr int32_t ORDER_PAST_END = -2;

NativePlay &NativeOf(SongPlay &play)
{
    return static_cast<NativePlay &>(play);
}

const NativePlay &NativeOf(const SongPlay &play)
{
    return static_cast<const NativePlay &>(play);
}

// A module whose instruments do not cover the channel's instrument index (no instruments at
// all, or an index the cells could not have given) plays nothing.
const Instrument *ChannelInstrument(const Module &module, const Channel *c)
{
    if (!module.instruments || c->instrument >= (module.instrument_count & 0xFF))
        return &no_instrument;
    return &module.instruments[c->instrument];
}

const Sample *ChannelSample(const Channel *c, const Instrument *ins)
{
    uint8_t number = c->note < 96 ? ins->note_samples[c->note] : 0xFF;
    if (number >= MAX_SAMPLES || !ins->samples[number])
        return &silent_sample;
    return ins->samples[number];
}

void ApplyReleaseFade(Channel *c, const Instrument *ins)
{
    c->fadeout_volume -= ins->fadeout;
    if (c->fadeout_volume < 0)
        c->fadeout_volume = 0;
}

// The song's start by the native rules: every channel silent on voice i, the song's values
// from the module, and each sample's finetune as loaded.
void StartNativeSong(SongPlay &play)
{
    NativePlay &p = NativeOf(play);
    const Module &module = *p.module;
    std::memset(static_cast<void *>(p.channels), 0, sizeof(p.channels));
    for (int32_t i = 0; i < ChannelCount(module); ++i)
        p.channels[i].voice = &p.voices[i];
    SongState &song = p.song;
    song.global_volume = 64;
    song.speed = module.default_speed;
    song.tick = 0;
    song.delay_ticks = 0;
    song.next_order = 0;
    song.next_row = 0;
    song.order_pos = 0;
    song.row = 0;
    song.global_slide = 0;
    const int32_t instruments = module.instruments ? (module.instrument_count & 0xFF) : 0;
    for (int32_t i = 0; i < instruments; ++i)
        for (uint32_t s = 0; s < module.instruments[i].sample_count; ++s)
            p.finetunes[i][s] = module.instruments[i].samples[s]->finetune;
    SetTempo(p, module.default_bpm);
}

void MoveNativeSong(SongPlay &play, int32_t order, int32_t row)
{
    SongState &song = NativeOf(play).song;
    song.next_order = order;
    song.next_row = row;
    song.tick = 0;
    song.delay_ticks = 0;
}

void RetuneNativeSong(SongPlay &play)
{
    NativePlay &p = NativeOf(play);
    for (int32_t ch = 0; ch < ChannelCount(*p.module); ++ch)
        RetuneChannel(p, &p.channels[ch]);
}

bool NativeNextRowStart(const SongPlay &play, int32_t &order, int32_t &row)
{
    const SongState &song = NativeOf(play).song;
    if (song.tick != 0 || song.next_order == ORDER_PAST_END)
        return false;
    order = song.next_order >= 0 ? song.next_order : int32_t(song.order_pos);
    row = song.next_row >= 0 ? song.next_row : int32_t(song.row);
    const PatternSlot *pattern = PatternAt(*play.module, order);
    if (pattern && row >= pattern->rows)
        row = 0;
    return true;
}

bool NativeRowDone(const SongPlay &play)
{
    return NativeOf(play).song.tick == 0;
}

void ReadNativePosition(const SongPlay &play, PositionReading &reading)
{
    const SongState &song = NativeOf(play).song;
    reading = {song.order_pos, song.row, song.speed};
}

void ReadNativeChannel(const SongPlay &play, int32_t channel, ChannelReading &reading)
{
    const Channel &c = NativeOf(play).channels[channel];
    const Voice *v = c.voice;
    reading = ChannelReading{};
    reading.sounding = v != nullptr && VoiceSounding(*v);
    if (reading.sounding)
    {
        reading.note = c.note + 1;
        reading.instrument = c.instrument + 1;
    }
    reading.volume = c.volume < 0 ? 0 : (c.volume > 64 ? 64 : c.volume);
    reading.panning = v != nullptr ? c.voice_panning : 128;
    reading.level = reading.sounding ? c.voice_volume / 2 : 0;
}

void ProcessRow(NativePlay &p)
{
    RowLocals row = {};
    const Module &module = *p.module;
    const PatternSlot *pattern = PatternAt(module, p.song.order_pos);
    const int32_t count = ChannelCount(module);
    for (int32_t ch = 0; ch < count; ++ch)
    {
        Channel *c = &p.channels[ch];
        const Cell *cell = CellAt(module, pattern, p.song.row, ch);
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
        const Instrument *ins = ChannelInstrument(module, c);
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
            const int8_t *finetune = PlayedFinetune(p, c, ins);
            c->note_period = NotePeriod(p, c->real_note, finetune != nullptr ? *finetune : 0);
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

        EffectContext context = {&p,
                                 c,
                                 cell,
                                 ins,
                                 sample,
                                 &row,
                                 static_cast<uint8_t>(cell->param >> 4),
                                 static_cast<uint8_t>(cell->param & 15)};
        RunEffectRow(context);

        UpdateChannel(p, c, sample, ins);
    }
}

void ProcessTick(NativePlay &p)
{
    const Module &module = *p.module;
    const PatternSlot *pattern = PatternAt(module, p.song.order_pos);
    const int32_t count = ChannelCount(module);
    for (int32_t ch = 0; ch < count; ++ch)
    {
        Channel *c = &p.channels[ch];
        const Cell *cell = CellAt(module, pattern, p.song.row, ch);
        const Instrument *ins = ChannelInstrument(module, c);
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

        EffectContext context = {&p,
                                 c,
                                 cell,
                                 ins,
                                 sample,
                                 nullptr,
                                 static_cast<uint8_t>(cell->param >> 4),
                                 static_cast<uint8_t>(cell->param & 15)};
        RunEffectTick(context);

        UpdateChannel(p, c, sample, ins);
    }
}

int AdvanceNativeTick(SongPlay &play)
{
    NativePlay &p = NativeOf(play);
    const Module &module = *p.module;
    SongState &song = p.song;
    if (song.tick == 0)
    {
        // A song with no pass left ends where its next row would begin: after the last row's
        // every tick (and pattern delay), at the end of the order table or at a row it has
        // played before.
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
        const PatternSlot *pattern = PatternAt(module, song.order_pos);
        if (pattern && song.row >= pattern->rows)
            song.row = 0;
        if (!ContinueIntoRow(p, song.order_pos, song.row,
                             LoopStateOf(p.channels, ChannelCount(module))))
            return 0;

        ProcessRow(p);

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
            if (o < module.song_length)
            {
                song.next_order = o;
            }
            else if (!ContinuePastEnd(p))
            {
                song.next_order = ORDER_PAST_END;
            }
            else
            {
                song.next_order = module.restart_pos < module.song_length ? module.restart_pos : 0;
            }
            song.next_row = 0;
        }
    }
    else
    {
        ProcessTick(p);
    }

    song.tick += 1;
    if (song.tick >= song.speed + song.delay_ticks)
    {
        song.tick = 0;
        song.delay_ticks = 0;
    }
    p.frames_to_tick = p.frames_per_tick;
    return 1;
}

}  // namespace

const Engine native_engine = {
    StartNativeSong, AdvanceNativeTick,  MoveNativeSong,    RetuneNativeSong, NativeNextRowStart,
    NativeRowDone,   ReadNativePosition, ReadNativeChannel, 255.0f,           false};

}  // namespace tolv
