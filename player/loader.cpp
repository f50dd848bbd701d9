// The XM loader. It reads forward through the source, with one absolute seek to the patterns
// and one relative seek per instrument, checks the counts the player depends on and trusts
// the rest, except where trusting would read or write outside a block: loops are kept inside
// their samples, sample lengths inside what the source still holds, envelope point counts
// inside the point arrays, and the heap's limit bounds everything else.
#include "player/loader.h"

#include <algorithm>
#include <cstring>

#include "player/heap.h"
#include "player/records.h"
#include "player/sources.h"

namespace
{

// Fixed room for the cells of any sane module (256 patterns of 1024 rows of 32 channels take
// 42 MB) plus at most 4 heap bytes per source byte of sample data (4-bit packing), doubled.
constexpr size_t HEAP_FIXED_BYTES = size_t(64) << 20;
constexpr size_t HEAP_BYTES_PER_SOURCE_BYTE = 8;

uint16_t Get16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Get32(const uint8_t *p)
{
    return uint32_t(Get16(p)) | uint32_t(Get16(p + 2)) << 16;
}

// Missing bytes read as 0: the buffer is cleared before the source fills what it has.
void ReadZeroed(void *destination, int64_t count)
{
    std::memset(destination, 0, size_t(count));
    source->read(destination, count);
}

uint8_t ReadByte()
{
    uint8_t b = 0;
    source->read(&b, 1);
    return b;
}

void CopyTitle(const uint8_t *name)
{
    int n = 0;
    for (int i = 0; i < 20; i++)
    {
        if (name[i] >= 0x20 && name[i] <= 0x7F)
            title[n++] = char(name[i]);
    }
    title[n] = 0;
}

// Cells of one stored pattern. The packed size only says whether data is present; the cells
// are read until rows x channels are filled. Once the source is exhausted every further byte
// would read as 0, which the zero-filled cells already hold.
void ReadCells(Cell *cells, int64_t count, int instrument_count)
{
    for (int64_t i = 0; i < count && SourceRemaining() > 0; i++)
    {
        Cell &cell = cells[i];
        const uint8_t first = ReadByte();
        if (first & 0x80)
        {
            if (first & 1)
                cell.note = ReadByte();
            if (first & 2)
                cell.instrument = ReadByte();
            if (first & 4)
                cell.volume = ReadByte();
            if (first & 8)
                cell.effect = ReadByte();
            if (first & 16)
                cell.param = ReadByte();
        }
        else
        {
            cell.note = first;
            cell.instrument = ReadByte();
            cell.volume = ReadByte();
            cell.effect = ReadByte();
            cell.param = ReadByte();
        }
        if (cell.instrument > instrument_count)
            cell.instrument = 0;
    }
}

// The instrument fields at file offsets 33..240 of its header.
void ParseInstrumentFields(Instrument &inst, const uint8_t *p)
{
    std::memcpy(inst.note_samples, p, NOTE_COUNT);
    for (int i = 0; i < ENVELOPE_POINTS; i++)
    {
        inst.volume_envelope[i] = EnvelopePoint{Get16(p + 96 + i * 4), Get16(p + 98 + i * 4)};
        inst.panning_envelope[i] = EnvelopePoint{Get16(p + 144 + i * 4), Get16(p + 146 + i * 4)};
    }
    const uint8_t *q = p + 192;
    inst.volume_points = q[0];
    inst.panning_points = q[1];
    inst.volume_sustain = q[2];
    inst.volume_loop_start = q[3];
    inst.volume_loop_end = q[4];
    inst.panning_sustain = q[5];
    inst.panning_loop_start = q[6];
    inst.panning_loop_end = q[7];
    inst.volume_type = q[8];
    inst.panning_type = q[9];
    inst.auto_vibrato_type = q[10];
    inst.auto_vibrato_sweep = q[11];
    inst.auto_vibrato_depth = q[12];
    inst.auto_vibrato_rate = q[13];
    inst.fadeout = Get16(q + 14);
}

// Point counts and point indices index 12-entry arrays; a file may name up to 255.
void KeepEnvelopeInside(uint8_t &points, uint8_t &sustain, uint8_t &loop_start, uint8_t &loop_end)
{
    const uint8_t last = ENVELOPE_POINTS - 1;
    points = std::min<uint8_t>(points, ENVELOPE_POINTS);
    sustain = std::min(sustain, last);
    loop_start = std::min(loop_start, last);
    loop_end = std::min(loop_end, last);
}

// What the loader keeps of a 40-byte sample header until the data is read.
struct SampleHeader
{
    uint32_t length;       // in samples
    uint32_t loop_start;   // in samples
    uint32_t loop_length;  // in samples
    uint8_t type;          // bits 0..1 loop type, bit 4 16-bit data
    uint8_t volume;
    int8_t finetune;
    uint8_t panning;
    int8_t relative_note;
    uint8_t packing;
};

SampleHeader ParseSampleHeader(const uint8_t *p)
{
    SampleHeader h;
    h.length = Get32(p);
    h.loop_start = Get32(p + 4);
    h.loop_length = Get32(p + 8);
    h.volume = p[12];
    h.finetune = int8_t(p[13]);
    h.type = p[14];
    h.panning = p[15];
    h.relative_note = int8_t(p[16]);
    h.packing = p[17];
    if (h.type & 0x10)
    {
        h.length >>= 1;
        h.loop_start >>= 1;
        h.loop_length >>= 1;
    }
    return h;
}

// A sample longer than the source can still deliver is cut to what is there: truncated files
// are common and their other samples still play, and a corrupt length never becomes a huge
// block.
uint32_t CutToSource(const SampleHeader &h)
{
    const int64_t left = SourceRemaining();
    int64_t most;
    if (h.packing == PACKING_4BIT)
        most = left < 16 ? 0 : (left - 16) * 2;
    else if (h.type & 0x10)
        most = left / 2;
    else
        most = left;
    return uint32_t(std::min<int64_t>(h.length, most));
}

// No loop, a loop of length 0, or a loop starting at or past the end: no loop, its end at the
// sample's end. A loop reaching past the end is cut at the end.
void SetLoop(Sample &s, const SampleHeader &h)
{
    const uint8_t type = h.type & 3;
    if (type == 0 || h.loop_length == 0 || h.loop_start >= s.length)
    {
        s.loop_start = 0;
        s.loop_length = s.length;
        s.loop_type = LOOP_NONE;
        return;
    }
    s.loop_start = h.loop_start;
    s.loop_length = uint32_t(std::min<uint64_t>(h.loop_length, s.length - h.loop_start));
    s.loop_type = type;
}

// 8-bit deltas, read into the first `length` bytes of the block and widened from the end
// backwards so that each byte is taken before its place is overwritten.
void ReadDelta8(int16_t *data, uint32_t length)
{
    auto *bytes = reinterpret_cast<uint8_t *>(data);
    source->read(bytes, length);
    for (uint32_t i = length; i-- > 0;)
        data[i] = int16_t(uint16_t(bytes[i] << 8));
}

void ReadDelta16(int16_t *data, uint32_t length)
{
    auto *bytes = reinterpret_cast<uint8_t *>(data);
    source->read(bytes, int64_t(length) * 2);
    for (uint32_t i = 0; i < length; i++)
        data[i] = int16_t(Get16(bytes + i * 2));
}

void DecodeDeltas(int16_t *data, uint32_t length)
{
    uint16_t sum = 0;
    for (uint32_t i = 0; i < length; i++)
    {
        sum = uint16_t(sum + uint16_t(data[i]));
        data[i] = int16_t(sum);
    }
}

// 4-bit packed: the P code bytes are read to byte offset 3P and decoded forward from offset
// 0; each code byte gives 4 output bytes, which stay behind the bytes still to decode. An odd
// length decodes one value more, into the first spare slot.
void ReadPacked(int16_t *data, uint32_t length)
{
    int8_t table[16] = {};
    source->read(table, 16);
    const uint32_t packed = length / 2 + (length & 1);
    auto *codes = reinterpret_cast<uint8_t *>(data) + size_t(packed) * 3;
    source->read(codes, packed);
    uint8_t accumulator = 0;
    for (uint32_t k = 0; k < packed; k++)
    {
        const uint8_t code = codes[k];
        accumulator = uint8_t(accumulator + table[code & 15]);
        data[k * 2] = int16_t(uint16_t(accumulator << 8));
        accumulator = uint8_t(accumulator + table[code >> 4]);
        data[k * 2 + 1] = int16_t(uint16_t(accumulator << 8));
    }
}

// Allocates the sample block, reads and converts its data and sets the loop guard.
Sample *ReadSample(const SampleHeader &h)
{
    const uint32_t length = CutToSource(h);
    auto *s = static_cast<Sample *>(PlayerAlloc(sizeof(Sample) + (size_t(length) + 3) * 2));
    if (s == nullptr)
        return nullptr;
    s->data = reinterpret_cast<int16_t *>(s + 1);
    s->length = length;
    s->volume = h.volume;
    s->finetune = h.finetune;
    s->is_16bit = (h.type >> 4) & 1;
    s->panning = h.panning;
    s->relative_note = h.relative_note;
    s->packing = h.packing;
    SetLoop(*s, h);

    if (h.packing == PACKING_4BIT)
        ReadPacked(s->data, length);
    else
    {
        if (s->is_16bit)
            ReadDelta16(s->data, length);
        else
            ReadDelta8(s->data, length);
        DecodeDeltas(s->data, length);
    }

    const uint32_t end = s->loop_start + s->loop_length;
    if (s->loop_type == LOOP_FORWARD)
        s->data[end] = s->data[s->loop_start];
    else if (s->loop_type == LOOP_PINGPONG)
        s->data[end] = s->data[end - 1];
    return s;
}

int ReadInstrument(Instrument &inst)
{
    uint8_t head[33];
    ReadZeroed(head, sizeof head);
    const uint32_t header_size = Get32(head);
    const uint8_t sample_count = head[27];
    if (sample_count > MAX_SAMPLES)
        return 0;
    inst.sample_count = sample_count;

    int64_t skip = int64_t(header_size) - 33;
    if (sample_count != 0)
    {
        uint8_t fields[208];
        ReadZeroed(fields, sizeof fields);
        ParseInstrumentFields(inst, fields);
        skip -= 208;
    }
    // FastTracker 2 writes 29-byte headers for instruments without samples: the seek is then
    // back by 4, to the start of the next instrument.
    source->seek(skip, 1);

    inst.fadeout = uint16_t(inst.fadeout * 2);
    KeepEnvelopeInside(inst.volume_points, inst.volume_sustain, inst.volume_loop_start,
                       inst.volume_loop_end);
    KeepEnvelopeInside(inst.panning_points, inst.panning_sustain, inst.panning_loop_start,
                       inst.panning_loop_end);
    if (inst.volume_points < 2)
        inst.volume_type = 0;
    if (inst.panning_points < 2)
        inst.panning_type = 0;
    if (sample_count == 0)
        return 1;

    SampleHeader headers[MAX_SAMPLES];
    for (int i = 0; i < sample_count; i++)
    {
        uint8_t raw[40];
        ReadZeroed(raw, sizeof raw);
        headers[i] = ParseSampleHeader(raw);
    }
    for (int i = 0; i < sample_count; i++)
    {
        inst.samples[i] = ReadSample(headers[i]);
        if (inst.samples[i] == nullptr)
            return 0;
    }
    return 1;
}

}  // namespace

int LoadModule()
{
    const uint8_t *h = song.header;
    CopyTitle(h + 17);
    const uint32_t header_size = Get32(h + 60);
    song.song_length = Get16(h + 64);
    song.restart_pos = Get16(h + 66);
    song.header_channels = Get16(h + 68);
    const int stored_patterns = Get16(h + 70);
    song.instrument_count = Get16(h + 72);
    song.flags = Get16(h + 74);
    song.default_speed = Get16(h + 76);
    song.default_bpm = Get16(h + 78);
    std::memcpy(song.order_table, h + 80, sizeof song.order_table);
    song.patterns = nullptr;
    song.instruments = nullptr;

    source->seek(60 + int64_t(header_size), 0);
    if (song.song_length == 0 || song.song_length > 256)
        return 0;

    int highest = 0;
    for (int i = 0; i < song.song_length; i++)
        highest = std::max<int>(highest, song.order_table[i]);
    song.pattern_count = uint16_t(std::max(stored_patterns, highest + 1));

    // The sequencer reads instrument 0 on a fresh channel, so a module without instruments
    // still gets one empty (silent) instrument record behind the pattern table.
    const int instrument_count = song.instrument_count & 0xFF;
    const size_t slots = size_t(song.pattern_count) * sizeof(PatternSlot);
    void *table = PlayerAlloc(slots + size_t(std::max(instrument_count, 1)) * sizeof(Instrument));
    if (table == nullptr)
        return 0;
    song.patterns = static_cast<PatternSlot *>(table);
    song.instruments = reinterpret_cast<Instrument *>(static_cast<uint8_t *>(table) + slots);

    if (stored_patterns == 0)
        return 0;

    song.channel_count = song.header_channels & 0xFF;
    if (song.channel_count > CHANNEL_COUNT)
        song.channel_count = 0;
    for (int p = 0; p < stored_patterns; p++)
    {
        uint8_t head[9];
        ReadZeroed(head, sizeof head);
        PatternSlot &slot = song.patterns[p];
        slot.rows = Get16(head + 5);
        slot.packed_size = Get16(head + 7);
        const int64_t count = int64_t(slot.rows) * song.channel_count;
        if (count == 0)
            return 0;
        slot.cells = static_cast<Cell *>(PlayerAlloc(size_t(count) * sizeof(Cell)));
        if (slot.cells == nullptr)
            return 0;
        if (slot.packed_size != 0)
            ReadCells(slot.cells, count, instrument_count);
    }

    for (int p = stored_patterns; p <= highest; p++)
    {
        PatternSlot &slot = song.patterns[p];
        slot.rows = 64;
        slot.packed_size = 0;
        slot.cells =
            static_cast<Cell *>(PlayerAlloc(size_t(64) * song.channel_count * sizeof(Cell)));
        if (slot.cells == nullptr)
            return 0;
    }

    // A file that ends early leaves its remaining instruments empty: reading on would only
    // take the seek of a zero header size back into bytes already read.
    for (int i = 0; i < instrument_count && SourceRemaining() > 0; i++)
    {
        if (!ReadInstrument(song.instruments[i]))
            return 0;
    }
    return 1;
}

int LoadModuleFrom(const void *source_address, uint32_t size_or_module, uint32_t flags)
{
    ReleaseModule();
    if (source_address == nullptr)
        return 0;
    source_size = size_or_module;
    source_pos = 0;
    source_base = nullptr;
    no_loop = (flags & NO_LOOP) ? 1 : 0;
    source = ChooseSource(flags);

    source->open(source_address);
    // The limit depends on the source's size, known once it is open (a file's or resource's).
    if (!CreatePlayerHeap(HEAP_FIXED_BYTES + size_t(source_size) * HEAP_BYTES_PER_SOURCE_BYTE))
    {
        source->close();
        return 0;
    }
    // Cleared first, so that a source delivering nothing fails on zeros rather than loading
    // the header an earlier module left behind.
    ReadZeroed(song.header, HEADER_BYTES);
    const int loaded = LoadModule();
    source->close();
    if (!loaded)
    {
        ReleaseModule();
        return 0;
    }
    return 1;
}

void ReleaseModule()
{
    if (!PlayerHeapExists())
        return;
    DestroyPlayerHeap();
    // The song state keeps its other fields until the next start, but not pointers into the
    // heap that is gone.
    song.patterns = nullptr;
    song.instruments = nullptr;
    stats_index = 0;
    for (BlockStats &stats : block_stats)
    {
        stats.levels = 0;
        stats.time_ms = 0;
    }
    title[0] = 0;
}
