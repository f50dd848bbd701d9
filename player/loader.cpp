// The loader and the XM format. The XM reader reads forward through the source, seeking past
// each header by the size the header states, checks the counts the player depends on and
// trusts the rest, except where trusting would read or write outside a block: loops are kept
// inside their samples, sample lengths inside what the source still holds, envelope point
// counts inside the point arrays, and the heap's limit bounds everything else. What it makes
// is the format's own business no further than this file: the module records hold no file
// offsets.
#include "player/loader.h"

#include "player/mod_format.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolv
{

// [SECTION] The heap

// Precedes every block; 16 bytes so that the block behind it keeps calloc's alignment.
struct alignas(16) HeapBlock
{
    HeapBlock *next;
};

namespace
{

// Creates the heap with room for at most `limit_bytes`; nonzero on success. Fails when the heap
// already exists.
int CreatePlayerHeap(PlayerHeap &heap, size_t limit_bytes)
{
    if (heap.exists)
        return 0;
    heap = PlayerHeap{nullptr, 0, limit_bytes, true};
    return 1;
}

// Frees every block at once; does nothing when there is no heap. May run more than once.
void DestroyPlayerHeap(PlayerHeap &heap)
{
    if (!heap.exists)
        return;
    for (HeapBlock *block = heap.blocks; block != nullptr;)
    {
        HeapBlock *next = block->next;
        std::free(block);
        block = next;
    }
    heap = PlayerHeap{};
}

}  // namespace

void *PlayerAlloc(PlayerHeap &heap, size_t size)
{
    if (!heap.exists)
        return nullptr;
    const size_t room = heap.limit - heap.used;
    if (heap.used > heap.limit || room < sizeof(HeapBlock) || size > room - sizeof(HeapBlock))
        return nullptr;
    auto *block = static_cast<HeapBlock *>(std::calloc(1, sizeof(HeapBlock) + size));
    if (block == nullptr)
        return nullptr;
    block->next = heap.blocks;
    heap.blocks = block;
    heap.used += sizeof(HeapBlock) + size;
    return block + 1;
}

namespace
{

// [SECTION] File layout
// Byte offsets of the fields the player reads, each header's from its own first byte; all
// values are little-endian. The last field of each header ends where the header does.

// The file header: its first 336 bytes, read in one piece.
constexpr size_t FILE_NAME = 17;           // 20 bytes
constexpr size_t FILE_TRACKER = 38;        // 20 bytes
constexpr size_t FILE_VERSION = 58;        // 16 bits: 0x0104, or 0x0102/0x0103 (older layout)
constexpr size_t FILE_HEADER_SIZE = 60;    // 32 bits: bytes from here to the first pattern
constexpr size_t FILE_SONG_LENGTH = 64;    // 16 bits
constexpr size_t FILE_RESTART = 66;        // 16 bits
constexpr size_t FILE_CHANNELS = 68;       // 16 bits
constexpr size_t FILE_PATTERNS = 70;       // 16 bits: patterns stored
constexpr size_t FILE_INSTRUMENTS = 72;    // 16 bits
constexpr size_t FILE_FLAGS = 74;          // 16 bits: bit 0 linear frequency table
constexpr size_t FILE_SPEED = 76;          // 16 bits
constexpr size_t FILE_BPM = 78;            // 16 bits
constexpr size_t FILE_ORDER_TABLE = 80;    // 256 bytes
constexpr size_t FILE_HEADER_OFFSET = 60;  // the header size counts from here
constexpr size_t FILE_HEADER_BYTES = 336;
static_assert(FILE_ORDER_TABLE + 256 == FILE_HEADER_BYTES);

// A pattern header. Trackers may write a longer one; its first field says how long.
constexpr size_t PATTERN_HEADER_LENGTH = 0;  // 32 bits: bytes of the header
constexpr size_t PATTERN_ROWS = 5;           // 16 bits
constexpr size_t PATTERN_PACKED_SIZE = 7;    // 16 bits: bytes of packed cells after the header
constexpr size_t PATTERN_HEADER_BYTES = 9;
static_assert(PATTERN_PACKED_SIZE + 2 == PATTERN_HEADER_BYTES);
// Version 0x0102 stores one byte less: the row count minus 1, in one byte.
constexpr size_t PATTERN_ROWS_0102 = 5;         // 8 bits: rows - 1
constexpr size_t PATTERN_PACKED_SIZE_0102 = 6;  // 16 bits
constexpr size_t PATTERN_HEADER_BYTES_0102 = 8;
static_assert(PATTERN_PACKED_SIZE_0102 + 2 == PATTERN_HEADER_BYTES_0102);

// An instrument header: its size, name and sample count, then the fields of an instrument
// with samples. A header may be shorter than the fields (those it lacks read as 0) or longer
// (the rest is skipped); the sample headers begin where it ends.
constexpr size_t INSTRUMENT_HEADER_SIZE = 0;          // 32 bits: bytes of the header
constexpr size_t INSTRUMENT_NAME = 4;                 // 22 bytes
constexpr size_t INSTRUMENT_SAMPLE_COUNT = 27;        // 16 bits, of which the low byte counts
constexpr size_t INSTRUMENT_SAMPLE_HEADER_SIZE = 29;  // 32 bits: bytes of each sample header
constexpr size_t INSTRUMENT_NOTE_SAMPLES = 33;        // 96 bytes: sample index per note
constexpr size_t INSTRUMENT_VOLUME_POINTS = 129;      // 12 x (16-bit x, 16-bit y)
constexpr size_t INSTRUMENT_PANNING_POINTS = 177;
constexpr size_t INSTRUMENT_VOLUME_COUNT = 225;  // then one byte each, in this order:
constexpr size_t INSTRUMENT_PANNING_COUNT = 226;
constexpr size_t INSTRUMENT_VOLUME_SUSTAIN = 227;
constexpr size_t INSTRUMENT_VOLUME_LOOP_START = 228;
constexpr size_t INSTRUMENT_VOLUME_LOOP_END = 229;
constexpr size_t INSTRUMENT_PANNING_SUSTAIN = 230;
constexpr size_t INSTRUMENT_PANNING_LOOP_START = 231;
constexpr size_t INSTRUMENT_PANNING_LOOP_END = 232;
constexpr size_t INSTRUMENT_VOLUME_TYPE = 233;
constexpr size_t INSTRUMENT_PANNING_TYPE = 234;
constexpr size_t INSTRUMENT_VIBRATO_TYPE = 235;
constexpr size_t INSTRUMENT_VIBRATO_SWEEP = 236;
constexpr size_t INSTRUMENT_VIBRATO_DEPTH = 237;
constexpr size_t INSTRUMENT_VIBRATO_RATE = 238;
constexpr size_t INSTRUMENT_FADEOUT = 239;       // 16 bits
constexpr size_t INSTRUMENT_FIELDS_END = 241;    // the rest of the header is not read
constexpr size_t INSTRUMENT_HEADER_BYTES = 263;  // the whole header as trackers write it
static_assert(INSTRUMENT_NOTE_SAMPLES + NOTE_COUNT == INSTRUMENT_VOLUME_POINTS);
static_assert(INSTRUMENT_VOLUME_POINTS + ENVELOPE_POINTS * 4 == INSTRUMENT_PANNING_POINTS);
static_assert(INSTRUMENT_PANNING_POINTS + ENVELOPE_POINTS * 4 == INSTRUMENT_VOLUME_COUNT);
static_assert(INSTRUMENT_FADEOUT + 2 == INSTRUMENT_FIELDS_END);

// A sample header.
constexpr size_t SAMPLE_LENGTH = 0;       // 32 bits, in bytes
constexpr size_t SAMPLE_LOOP_START = 4;   // 32 bits, in bytes
constexpr size_t SAMPLE_LOOP_LENGTH = 8;  // 32 bits, in bytes
constexpr size_t SAMPLE_VOLUME = 12;
constexpr size_t SAMPLE_FINETUNE = 13;  // signed
constexpr size_t SAMPLE_TYPE = 14;      // bits 0..1 loop type, bit 4 16-bit data, bit 5 stereo
constexpr size_t SAMPLE_PANNING = 15;
constexpr size_t SAMPLE_RELATIVE_NOTE = 16;  // signed
constexpr size_t SAMPLE_PACKING = 17;
constexpr size_t SAMPLE_NAME = 18;          // 22 bytes
constexpr size_t SAMPLE_HEADER_BYTES = 40;  // fewer stated count as 40; more are skipped
static_assert(SAMPLE_NAME + 22 == SAMPLE_HEADER_BYTES);

// Fixed room for the cells of any sane module (256 patterns of 1024 rows of 32 channels take
// 42 MB) plus at most 4 heap bytes per source byte of sample data (4-bit packing), doubled.
constexpr size_t HEAP_FIXED_BYTES = size_t(64) << 20;
constexpr size_t HEAP_BYTES_PER_SOURCE_BYTE = 8;

// One load: the store it fills, the rules it reads by, the source it reads, and the module's
// tables, writable here only.
struct Loader
{
    ModuleStore &store;
    const LoadRules &rules;
    SourceState &source;
    Module &module;
    PatternSlot *patterns;    // module.patterns while the load fills them
    Instrument *instruments;  // module.instruments likewise
};

// Records why the load failed; returns 0 for the caller to return.
int Fail(Loader &ld, LoadFailure failure, const char *format, ...)
{
    ld.store.error.failure = failure;
    va_list args;
    va_start(args, format);
    std::vsnprintf(ld.store.error.text, sizeof ld.store.error.text, format, args);
    va_end(args);
    return 0;
}

constexpr char XM_ID[] = "Extended Module: ";
constexpr int64_t XM_ID_BYTES = 17;

// An XM file begins with its identification text; trackers differ in its letter case.
bool BeginsAsXm(SourceState &source)
{
    if (source.size < XM_ID_BYTES)
        return false;
    char id[XM_ID_BYTES] = {};
    source.ops->seek(source, 0, 0);
    source.ops->read(source, id, XM_ID_BYTES);
    source.ops->seek(source, 0, 0);
    for (int64_t i = 0; i < XM_ID_BYTES; i++)
    {
        const int a = id[i] >= 'A' && id[i] <= 'Z' ? id[i] + 32 : id[i];
        const int b = XM_ID[i] >= 'A' && XM_ID[i] <= 'Z' ? XM_ID[i] + 32 : XM_ID[i];
        if (a != b)
            return false;
    }
    return true;
}

int FailMemory(Loader &ld)
{
    return Fail(ld, LOAD_NO_MEMORY, "out of memory: the module asks for more than %zu bytes",
                ld.store.heap.limit);
}

void *Alloc(Loader &ld, size_t size)
{
    return PlayerAlloc(ld.store.heap, size);
}

uint16_t Get16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Get32(const uint8_t *p)
{
    return uint32_t(Get16(p)) | uint32_t(Get16(p + 2)) << 16;
}

// Missing bytes read as 0: the buffer is cleared before the source fills what it has.
void ReadZeroed(SourceState &source, void *destination, int64_t count)
{
    std::memset(destination, 0, size_t(count));
    source.ops->read(source, destination, count);
}

uint8_t ReadByte(SourceState &source)
{
    uint8_t b = 0;
    source.ops->read(source, &b, 1);
    return b;
}

// The next byte of packed cells, or 0 past `end` (the end of the pattern's packed data).
uint8_t ReadPackedByte(SourceState &source, int64_t end)
{
    return source.pos < end ? ReadByte(source) : 0;
}

// Cells of one stored pattern from its packed data, which ends at source position `end`: the
// cells are read until rows x channels are filled or the data is used up, and the cells the
// data does not reach stay zero (empty). A cell cut off by the end keeps what it got.
void ReadCells(Loader &ld, Cell *cells, int64_t count, int instrument_count, int64_t end)
{
    SourceState &source = ld.source;
    for (int64_t i = 0; i < count && source.pos < end; i++)
    {
        Cell &cell = cells[i];
        const uint8_t first = ReadPackedByte(source, end);
        if (first & 0x80)
        {
            if (first & 1)
                cell.note = ReadPackedByte(source, end);
            if (first & 2)
                cell.instrument = ReadPackedByte(source, end);
            if (first & 4)
                cell.volume = ReadPackedByte(source, end);
            if (first & 8)
                cell.effect = ReadPackedByte(source, end);
            if (first & 16)
                cell.param = ReadPackedByte(source, end);
        }
        else
        {
            cell.note = first;
            cell.instrument = ReadPackedByte(source, end);
            cell.volume = ReadPackedByte(source, end);
            cell.effect = ReadPackedByte(source, end);
            cell.param = ReadPackedByte(source, end);
        }
        // FastTracker 2 latches an instrument number the module does not have and plays it as
        // silence; the native rules read it as no instrument.
        if (cell.instrument > instrument_count && !ld.rules.keep_unknown_instruments)
            cell.instrument = 0;
    }
}

// The fields of an instrument with samples, from its header (INSTRUMENT_FIELDS_END bytes).
void ParseInstrumentFields(Instrument &inst, const uint8_t *head)
{
    std::memcpy(inst.note_samples, head + INSTRUMENT_NOTE_SAMPLES, NOTE_COUNT);
    for (int i = 0; i < ENVELOPE_POINTS; i++)
    {
        const uint8_t *v = head + INSTRUMENT_VOLUME_POINTS + i * 4;
        const uint8_t *p = head + INSTRUMENT_PANNING_POINTS + i * 4;
        inst.volume_envelope[i] = EnvelopePoint{Get16(v), Get16(v + 2)};
        inst.panning_envelope[i] = EnvelopePoint{Get16(p), Get16(p + 2)};
    }
    inst.volume_points = head[INSTRUMENT_VOLUME_COUNT];
    inst.panning_points = head[INSTRUMENT_PANNING_COUNT];
    inst.volume_sustain = head[INSTRUMENT_VOLUME_SUSTAIN];
    inst.volume_loop_start = head[INSTRUMENT_VOLUME_LOOP_START];
    inst.volume_loop_end = head[INSTRUMENT_VOLUME_LOOP_END];
    inst.panning_sustain = head[INSTRUMENT_PANNING_SUSTAIN];
    inst.panning_loop_start = head[INSTRUMENT_PANNING_LOOP_START];
    inst.panning_loop_end = head[INSTRUMENT_PANNING_LOOP_END];
    inst.volume_type = head[INSTRUMENT_VOLUME_TYPE];
    inst.panning_type = head[INSTRUMENT_PANNING_TYPE];
    inst.auto_vibrato_type = head[INSTRUMENT_VIBRATO_TYPE];
    inst.auto_vibrato_sweep = head[INSTRUMENT_VIBRATO_SWEEP];
    inst.auto_vibrato_depth = head[INSTRUMENT_VIBRATO_DEPTH];
    inst.auto_vibrato_rate = head[INSTRUMENT_VIBRATO_RATE];
    inst.fadeout = Get16(head + INSTRUMENT_FADEOUT);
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

// What the loader keeps of a sample header until the data is read.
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
    char name[NAME_SIZE];
};

SampleHeader ParseSampleHeader(const uint8_t *p)
{
    SampleHeader h;
    h.length = Get32(p + SAMPLE_LENGTH);
    h.loop_start = Get32(p + SAMPLE_LOOP_START);
    h.loop_length = Get32(p + SAMPLE_LOOP_LENGTH);
    h.volume = p[SAMPLE_VOLUME];
    h.finetune = int8_t(p[SAMPLE_FINETUNE]);
    h.type = p[SAMPLE_TYPE];
    h.panning = p[SAMPLE_PANNING];
    h.relative_note = int8_t(p[SAMPLE_RELATIVE_NOTE]);
    h.packing = p[SAMPLE_PACKING];
    CopyName(h.name, p + SAMPLE_NAME, NAME_SIZE - 1);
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
uint32_t CutToSource(const SourceState &source, const SampleHeader &h)
{
    const int64_t left = SourceRemaining(source);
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
// sample's end. A loop reaching past the end is cut at the end. FastTracker 2's mixer plays the
// type 3 (both loop bits) as ping-pong: the backward test wins.
void SetLoop(Sample &s, const SampleHeader &h, const LoadRules &rules)
{
    const uint8_t type =
        (h.type & 3) == LOOP_STORED && rules.stored_loop_pingpong ? LOOP_PINGPONG : h.type & 3;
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
void ReadDelta8(SourceState &source, int16_t *data, uint32_t length)
{
    auto *bytes = reinterpret_cast<uint8_t *>(data);
    source.ops->read(source, bytes, length);
    for (uint32_t i = length; i-- > 0;)
        data[i] = int16_t(uint16_t(bytes[i] << 8));
}

void ReadDelta16(SourceState &source, int16_t *data, uint32_t length)
{
    auto *bytes = reinterpret_cast<uint8_t *>(data);
    source.ops->read(source, bytes, int64_t(length) * 2);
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
void ReadPacked(SourceState &source, int16_t *data, uint32_t length)
{
    int8_t table[16] = {};
    source.ops->read(source, table, 16);
    const uint32_t packed = length / 2 + (length & 1);
    auto *codes = reinterpret_cast<uint8_t *>(data) + size_t(packed) * 3;
    source.ops->read(source, codes, packed);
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

// A stereo sample (type bit 5, which later trackers write) holds its left half, then its
// right half, each as its own deltas. FastTracker 2's rules play it as the mono average of the
// two, with the half length and loop, as the FT2 clone loads it (FastTracker 2 itself
// knows no stereo samples and would play the two halves one after the other).
bool IsStereo(const SampleHeader &h, const LoadRules &rules)
{
    return rules.stereo_samples && (h.type & 0x20) && h.packing != PACKING_4BIT;
}

// Decodes the two halves of a stereo sample's `length` values and leaves their average in the
// first half; 8-bit data averages in 8 bits, as its values are kept.
void MixStereoHalves(int16_t *data, uint32_t length, bool is_16bit)
{
    const uint32_t half = length / 2;
    DecodeDeltas(data, half);
    DecodeDeltas(data + half, half);
    for (uint32_t i = 0; i < half; i++)
    {
        if (is_16bit)
            data[i] = int16_t((int32_t(data[i]) + data[half + i]) >> 1);
        else
            data[i] = int16_t(uint16_t(((data[i] >> 8) + (data[half + i] >> 8)) >> 1 << 8));
    }
}

// Allocates the sample block, reads and converts its data and sets the loop guard.
Sample *ReadSample(Loader &ld, const SampleHeader &file_header)
{
    SampleHeader h = file_header;
    const uint32_t length = CutToSource(ld.source, h);
    const bool stereo = IsStereo(h, ld.rules);
    auto *s = static_cast<Sample *>(Alloc(ld, sizeof(Sample) + (size_t(length) + 3) * 2));
    if (s == nullptr)
        return nullptr;
    // Written here only: the module's records hold the data as const.
    auto *data = reinterpret_cast<int16_t *>(s + 1);
    s->data = data;
    s->length = length;
    s->volume = h.volume;
    s->finetune = h.finetune;
    s->is_16bit = (h.type >> 4) & 1;
    s->panning = h.panning;
    s->relative_note = h.relative_note;
    s->packing = h.packing;
    std::memcpy(s->name, h.name, NAME_SIZE);

    if (h.packing == PACKING_4BIT)
        ReadPacked(ld.source, data, length);
    else
    {
        if (s->is_16bit)
            ReadDelta16(ld.source, data, length);
        else
            ReadDelta8(ld.source, data, length);
        if (stereo)
        {
            // The right half's place reads as the zeros behind a mono sample's end.
            MixStereoHalves(data, length, s->is_16bit);
            s->length = length / 2;
            std::fill(data + s->length, data + length + 3, int16_t(0));
            h.loop_start >>= 1;
            h.loop_length >>= 1;
        }
        else
            DecodeDeltas(data, length);
    }
    SetLoop(*s, h, ld.rules);
    SetLoopGuard(*s, data);
    return s;
}

// The instrument header and its sample headers, which end up in `headers` (sample_count of
// them). 0 when the file cannot be an instrument there.
int ReadInstrumentHeader(Loader &ld, int number, Instrument &inst, SampleHeader *headers)
{
    SourceState &source = ld.source;
    const int64_t start = source.pos;
    uint8_t head[INSTRUMENT_FIELDS_END] = {};
    source.ops->read(source, head, 4);
    // A header size of 0 stands for the whole header, as trackers read such files.
    const uint32_t stated = Get32(head + INSTRUMENT_HEADER_SIZE);
    const int64_t header_size = stated != 0 ? stated : int64_t(INSTRUMENT_HEADER_BYTES);
    if (header_size > source.size - start)
        return Fail(ld, LOAD_TRUNCATED,
                    "truncated at byte %lld: instrument %d's header of %lld bytes starts at %lld",
                    static_cast<long long>(source.size), number,
                    static_cast<long long>(header_size), static_cast<long long>(start));
    // What the header holds of the fields; the rest of them stay 0. FastTracker 2 writes
    // 29-byte headers (to the sample count) for instruments without samples.
    const int64_t fields = std::min<int64_t>(header_size, int64_t(INSTRUMENT_FIELDS_END));
    if (fields > 4)
        source.ops->read(source, head + 4, fields - 4);
    CopyName(inst.name, head + INSTRUMENT_NAME, NAME_SIZE - 1);
    const uint8_t sample_count = head[INSTRUMENT_SAMPLE_COUNT];
    if (sample_count > MAX_SAMPLES)
        return Fail(ld, LOAD_INVALID, "instrument %d has %d samples; an instrument has at most %d",
                    number, sample_count, MAX_SAMPLES);
    inst.sample_count = sample_count;
    if (sample_count != 0)
        ParseInstrumentFields(inst, head);
    source.ops->seek(source, start + header_size, 0);
    const int64_t sample_header_size = std::max<int64_t>(
        Get32(head + INSTRUMENT_SAMPLE_HEADER_SIZE), int64_t(SAMPLE_HEADER_BYTES));
    if (sample_count * sample_header_size > SourceRemaining(source))
        return Fail(ld, LOAD_TRUNCATED,
                    "truncated at byte %lld: instrument %d's %d sample headers start at %lld",
                    static_cast<long long>(source.size), number, sample_count,
                    static_cast<long long>(source.pos));

    inst.file_fadeout = inst.fadeout;
    inst.fadeout = uint16_t(inst.fadeout * 2);
    KeepEnvelopeInside(inst.volume_points, inst.volume_sustain, inst.volume_loop_start,
                       inst.volume_loop_end);
    KeepEnvelopeInside(inst.panning_points, inst.panning_sustain, inst.panning_loop_start,
                       inst.panning_loop_end);
    // FastTracker 2 plays an envelope of one point (and of none: point 0 as stored) as well.
    if (inst.volume_points < 2 && !ld.rules.short_envelopes)
        inst.volume_type = 0;
    if (inst.panning_points < 2 && !ld.rules.short_envelopes)
        inst.panning_type = 0;

    for (int i = 0; i < sample_count; i++)
    {
        uint8_t raw[SAMPLE_HEADER_BYTES];
        ReadZeroed(source, raw, sizeof raw);
        headers[i] = ParseSampleHeader(raw);
        if (sample_header_size > int64_t(SAMPLE_HEADER_BYTES))
            source.ops->seek(source, sample_header_size - int64_t(SAMPLE_HEADER_BYTES), 1);
    }
    return 1;
}

// The data of the instrument's samples, which follows where the source stands.
int ReadInstrumentSamples(Loader &ld, Instrument &inst, const SampleHeader *headers)
{
    for (uint32_t i = 0; i < inst.sample_count; i++)
    {
        inst.samples[i] = ReadSample(ld, headers[i]);
        if (inst.samples[i] == nullptr)
            return FailMemory(ld);
    }
    return 1;
}

// Stored patterns, from where the source stands. Version 0x0102 has the shorter header.
int ReadPatterns(Loader &ld, int stored_patterns, int instrument_count, bool version_0102)
{
    SourceState &source = ld.source;
    const size_t header_bytes = version_0102 ? PATTERN_HEADER_BYTES_0102 : PATTERN_HEADER_BYTES;
    for (int p = 0; p < stored_patterns; p++)
    {
        const int64_t start = source.pos;
        uint8_t head[PATTERN_HEADER_BYTES];
        ReadZeroed(source, head, int64_t(header_bytes));
        PatternSlot &slot = ld.patterns[p];
        slot.rows =
            version_0102 ? uint16_t(head[PATTERN_ROWS_0102] + 1) : Get16(head + PATTERN_ROWS);
        slot.packed_size =
            Get16(head + (version_0102 ? PATTERN_PACKED_SIZE_0102 : PATTERN_PACKED_SIZE));
        // The packed cells follow the header, however long it says it is (a shorter length
        // than its own fields counts as those); the next pattern follows the packed cells.
        const int64_t data =
            start + std::max<int64_t>(Get32(head + PATTERN_HEADER_LENGTH), int64_t(header_bytes));
        const int64_t end = data + slot.packed_size;
        if (end > source.size)
            return Fail(ld, LOAD_TRUNCATED,
                        "truncated at byte %lld: pattern %d's data runs to byte %lld",
                        static_cast<long long>(source.size), p, static_cast<long long>(end));
        // A pattern of 0 rows holds no cells; FastTracker 2 plays it as any empty pattern
        // (MakeEmptyPatternsDefault), the native rules refuse it.
        const int64_t count = int64_t(slot.rows) * ld.module.channel_count;
        if (count == 0 && !ld.rules.rowless_patterns)
            return Fail(ld, LOAD_INVALID, "pattern %d has no rows", p);
        if (count != 0)
        {
            auto *cells = static_cast<Cell *>(Alloc(ld, size_t(count) * sizeof(Cell)));
            if (cells == nullptr)
                return FailMemory(ld);
            slot.cells = cells;
            source.ops->seek(source, data, 0);
            ReadCells(ld, cells, count, instrument_count, end);
        }
        source.ops->seek(source, end, 0);
    }
    return 1;
}

// FastTracker 2 frees a stored pattern that holds no data or only empty cells, and plays it as
// 64 empty rows whatever its header says.
int MakeEmptyPatternsDefault(Loader &ld, int stored_patterns)
{
    for (int p = 0; p < stored_patterns; p++)
    {
        PatternSlot &slot = ld.patterns[p];
        const int64_t count = int64_t(slot.rows) * ld.module.channel_count;
        const auto *bytes = reinterpret_cast<const uint8_t *>(slot.cells);
        bool empty = true;
        for (int64_t i = 0; i < count * int64_t(sizeof(Cell)) && empty; i++)
            empty = bytes[i] == 0;
        if (!empty || slot.rows == 64)
            continue;
        if (slot.rows < 64)
        {
            slot.cells =
                static_cast<Cell *>(Alloc(ld, size_t(64) * ld.module.channel_count * sizeof(Cell)));
            if (slot.cells == nullptr)
                return FailMemory(ld);
        }
        slot.rows = 64;
    }
    return 1;
}

// An order table padded with 0xFF to its end (some trackers pad so) loses the padded orders
// within the song length, as FastTracker 2 drops them: each would play 64 empty rows.
void TrimPaddedOrders(Module &module)
{
    int padded_from = 256;
    while (padded_from > 1 && module.order_table[padded_from - 1] == 0xFF)
        padded_from -= 1;
    if (module.song_length > padded_from)
        module.song_length = uint16_t(padded_from);
}

}  // namespace

const LoadRules native_load_rules = {};
const LoadRules ft2_load_rules = {true, true, true, true, true, true, true, true, true, true};

int FailLoad(LoadError &error, LoadFailure failure, const char *format, ...)
{
    error.failure = failure;
    va_list args;
    va_start(args, format);
    std::vsnprintf(error.text, sizeof error.text, format, args);
    va_end(args);
    return 0;
}

void CopyTitle(char *title, const uint8_t *name)
{
    int n = 0;
    for (int i = 0; i < 20; i++)
    {
        if (name[i] >= 0x20 && name[i] <= 0x7F)
            title[n++] = char(name[i]);
    }
    title[n] = 0;
}

void ReadSigned8(SourceState &source, int16_t *data, uint32_t length)
{
    // Read into the block's first bytes and widened from the end backwards, so that each byte
    // is taken before its place is overwritten.
    auto *bytes = reinterpret_cast<uint8_t *>(data);
    const int64_t got = std::clamp<int64_t>(SourceRemaining(source), 0, length);
    source.ops->read(source, bytes, got);
    for (int64_t i = got; i-- > 0;)
        data[i] = int16_t(uint16_t(bytes[i] << 8));
}

void SetLoopGuard(Sample &s, int16_t *data)
{
    const uint32_t end = s.loop_start + s.loop_length;
    if (s.loop_type == LOOP_FORWARD)
        data[end] = data[s.loop_start];
    else if (s.loop_type == LOOP_PINGPONG)
        data[end] = data[end - 1];
}

int IdentifyModule(SourceState &source, Identification &id)
{
    id = Identification{};
    if (BeginsAsXm(source))
    {
        id.format = FORMAT_XM;
        return 1;
    }
    if (!IdentifyMod(source, id.mod, id.error))
        return 0;
    id.format = FORMAT_MOD;
    return 1;
}

void CopyName(char *to, const uint8_t *from, int count)
{
    int n = 0;
    for (; n < count && from[n] != 0; n++)
        to[n] = from[n] >= 0x20 && from[n] < 0x7F ? char(from[n]) : '?';
    while (n > 0 && to[n - 1] == ' ')
        n--;
    to[n] = 0;
}

int ReadXmModule(ModuleStore &store, const LoadRules &rules)
{
    Module &module = store.module;
    SourceState &source = store.source;
    Loader ld = {store, rules, source, module, nullptr, nullptr};
    // Cleared first, so that a source delivering nothing fails on zeros.
    uint8_t h[FILE_HEADER_BYTES];
    ReadZeroed(source, h, FILE_HEADER_BYTES);
    CopyTitle(module.title, h + FILE_NAME);
    CopyName(module.name, h + FILE_NAME, TITLE_SIZE - 1);
    CopyName(module.tracker, h + FILE_TRACKER, TITLE_SIZE - 1);
    module.format = FORMAT_XM;
    module.version = Get16(h + FILE_VERSION);
    const uint32_t header_size = Get32(h + FILE_HEADER_SIZE);
    module.song_length = Get16(h + FILE_SONG_LENGTH);
    module.restart_pos = Get16(h + FILE_RESTART);
    module.header_channels = Get16(h + FILE_CHANNELS);
    const int stored_patterns = Get16(h + FILE_PATTERNS);
    module.instrument_count = Get16(h + FILE_INSTRUMENTS);
    module.flags = Get16(h + FILE_FLAGS);
    module.default_speed = Get16(h + FILE_SPEED);
    module.default_bpm = Get16(h + FILE_BPM);
    std::memcpy(module.order_table, h + FILE_ORDER_TABLE, sizeof module.order_table);
    module.patterns = nullptr;
    module.instruments = nullptr;

    source.ops->seek(source, int64_t(FILE_HEADER_OFFSET) + header_size, 0);
    if (rules.trim_padded_orders && module.song_length <= 256)
        TrimPaddedOrders(module);
    if (module.song_length == 0 || module.song_length > 256)
        return Fail(ld, LOAD_INVALID, "song length %d; a song has 1 to 256 order positions",
                    module.song_length);

    int highest = 0;
    for (int i = 0; i < module.song_length; i++)
        highest = std::max<int>(highest, module.order_table[i]);
    module.pattern_count = uint16_t(std::max(stored_patterns, highest + 1));

    // The sequencer reads instrument 0 on a fresh channel, so a module without instruments
    // still gets one empty (silent) instrument record behind the pattern table.
    const int instrument_count = module.instrument_count & 0xFF;
    const size_t slots = size_t(module.pattern_count) * sizeof(PatternSlot);
    void *table = Alloc(ld, slots + size_t(std::max(instrument_count, 1)) * sizeof(Instrument));
    if (table == nullptr)
        return FailMemory(ld);
    ld.patterns = static_cast<PatternSlot *>(table);
    ld.instruments = reinterpret_cast<Instrument *>(static_cast<uint8_t *>(table) + slots);
    module.patterns = ld.patterns;
    module.instruments = ld.instruments;

    // FastTracker 2 plays a module without stored patterns: its orders play empty patterns.
    if (stored_patterns == 0 && !rules.patternless_modules)
        return Fail(ld, LOAD_INVALID, "no patterns stored");

    module.channel_count = module.header_channels & 0xFF;
    if (module.channel_count > CHANNEL_COUNT)
        module.channel_count = 0;
    if (module.channel_count == 0)
        return Fail(ld, LOAD_INVALID, "%d channels; the player plays 1 to %d",
                    module.header_channels, CHANNEL_COUNT);

    for (int i = stored_patterns; i <= highest; i++)
    {
        PatternSlot &slot = ld.patterns[i];
        slot.rows = 64;
        slot.packed_size = 0;
        slot.cells =
            static_cast<Cell *>(Alloc(ld, size_t(64) * module.channel_count * sizeof(Cell)));
        if (slot.cells == nullptr)
            return FailMemory(ld);
    }

    // A file that ends early leaves its remaining instruments empty: a header would only read
    // past its end and fail the load, while the song can still play without them.
    //
    // Versions 0x0102 and 0x0103 (FastTracker 2's older files) store every instrument's header
    // with its sample headers first, then the patterns, then all sample data; FastTracker 2
    // reads them so. The native rules read every file in the 0x0104 layout.
    const uint16_t version = module.version;
    if (rules.older_layouts && (version == 0x0102 || version == 0x0103))
    {
        auto *headers = static_cast<SampleHeader *>(
            Alloc(ld, size_t(std::max(instrument_count, 1)) * MAX_SAMPLES * sizeof(SampleHeader)));
        if (headers == nullptr)
            return FailMemory(ld);
        int read = 0;
        for (; read < instrument_count && SourceRemaining(source) > 0; read++)
        {
            if (!ReadInstrumentHeader(ld, read + 1, ld.instruments[read],
                                      headers + read * MAX_SAMPLES))
                return 0;
        }
        if (!ReadPatterns(ld, stored_patterns, instrument_count, version == 0x0102))
            return 0;
        for (int i = 0; i < read; i++)
        {
            if (!ReadInstrumentSamples(ld, ld.instruments[i], headers + i * MAX_SAMPLES))
                return 0;
        }
    }
    else
    {
        if (!ReadPatterns(ld, stored_patterns, instrument_count, false))
            return 0;
        for (int i = 0; i < instrument_count && SourceRemaining(source) > 0; i++)
        {
            SampleHeader headers[MAX_SAMPLES];
            if (!ReadInstrumentHeader(ld, i + 1, ld.instruments[i], headers) ||
                !ReadInstrumentSamples(ld, ld.instruments[i], headers))
                return 0;
        }
    }
    return rules.empty_patterns_64_rows ? MakeEmptyPatternsDefault(ld, stored_patterns) : 1;
}

int LoadModuleFrom(ModuleStore &store, const InputSource &kind, const void *source_address,
                   uint32_t size_or_module, const LoadRules &rules)
{
    ReleaseModule(store);
    store.error = LoadError{};
    if (source_address == nullptr)
    {
        store.error.failure = LOAD_NOTHING_TO_READ;
        std::snprintf(store.error.text, sizeof store.error.text, "no module given");
        return 0;
    }
    SourceState &source = store.source;
    source.size = size_or_module;
    source.pos = 0;
    source.base = nullptr;
    source.ops = &kind;

    source.ops->open(source, source_address);
    // The limit depends on the source's size, known once it is open (a file's or resource's).
    if (!CreatePlayerHeap(store.heap,
                          HEAP_FIXED_BYTES + size_t(source.size) * HEAP_BYTES_PER_SOURCE_BYTE))
    {
        source.ops->close(source);
        return 0;
    }
    const int64_t size = source.size;
    Identification id;
    int loaded = 0;
    if (size == 0)
        loaded = 0;
    else if (!IdentifyModule(source, id))
        store.error = id.error;
    else if (id.format == FORMAT_XM)
        loaded = ReadXmModule(store, rules);
    else if (!rules.mod_modules)
        FailLoad(store.error, LOAD_INVALID,
                 "a MOD module: the native rules play XM modules only (FastTracker 2's rules "
                 "play it)");
    else
        loaded = ReadModModule(store, id.mod);
    source.ops->close(source);
    if (!loaded && size == 0)
    {
        // Nothing was there to load: a missing file, an empty one, or no such resource.
        store.error.failure = LOAD_NOTHING_TO_READ;
        std::snprintf(store.error.text, sizeof store.error.text, "nothing to read");
    }
    if (!loaded)
    {
        ReleaseModule(store);
        return 0;
    }
    return 1;
}

void ReleaseModule(ModuleStore &store)
{
    if (!store.heap.exists)
        return;
    DestroyPlayerHeap(store.heap);
    store.module = Module{};
}

}  // namespace tolv
