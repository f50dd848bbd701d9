// The MOD format, as FastTracker 2 reads it. A MOD has no identification at its start: a
// 31-sample module says what it is by four signature bytes at 1080, and the older 15-sample
// modules say nothing, so they are taken only when every part of them is plausible. All values
// are big-endian; lengths and loops count 2-byte words; sample data is 8-bit signed.
#include "player/mod_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace tolv
{

namespace
{

// [SECTION] File layout

constexpr int64_t SAMPLE_HEADERS = 20;  // 30 bytes each, after the 20-byte song name
constexpr int64_t SAMPLE_HEADER_BYTES = 30;
constexpr int64_t SAMPLE_LENGTH = 22;       // 16 bits, words
constexpr int64_t SAMPLE_FINETUNE = 24;     // low nibble, signed
constexpr int64_t SAMPLE_VOLUME = 25;       // 0..64
constexpr int64_t SAMPLE_LOOP_START = 26;   // 16 bits, words
constexpr int64_t SAMPLE_LOOP_LENGTH = 28;  // 16 bits, words
constexpr int64_t SONG_31 = 950;            // song length, restart byte, 128 orders
constexpr int64_t SONG_15 = 470;
constexpr int64_t SIGNATURE = 1080;
constexpr int64_t PATTERNS_31 = 1084;
constexpr int64_t PATTERNS_DIGITAL_TRACKER = 1088;  // FA04..FA08 keep 4 more bytes
constexpr int64_t PATTERNS_15 = 600;
constexpr int64_t HEADER_BYTES = PATTERNS_DIGITAL_TRACKER;  // the most any layout reads
constexpr int ROWS = 64;
constexpr int64_t CELL_BYTES = 4;
static_assert(SAMPLE_HEADERS + 31 * SAMPLE_HEADER_BYTES == SONG_31);
static_assert(SAMPLE_HEADERS + 15 * SAMPLE_HEADER_BYTES == SONG_15);
static_assert(SONG_31 + 2 + 128 == SIGNATURE && SONG_15 + 2 + 128 == PATTERNS_15);

uint16_t Get16Be(const uint8_t *p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

// [SECTION] Signatures

// A 31-sample signature and what it makes of the module.
struct Signature
{
    int channels;      // 1..99
    bool ft2_knows;    // FastTracker 2 reads it; else it misreads the file as 15 samples
    bool split;        // StarTrekker's 8-channel layout
    int64_t patterns;  // byte offset of the first pattern
};

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// The signatures FastTracker 2 knows (M.K., M!K!, FLT4, OCTA, 2CHN, 6CHN, 8CHN, and the even
// counts 10CH..32CH), and those other players read as modules: the odd xCHN and xxCH counts,
// xxCN, StarTrekker's FLT8 and EXO4/EXO8, Octalyser's CD61/CD81, Digital Tracker's FA04..FA08,
// TakeTracker's TDZ1..TDZ3, OKTA, and the 4-channel variants of NoiseTracker and ProTracker.
bool MatchSignature(const uint8_t *s, Signature &out)
{
    auto is = [s](const char *text) { return std::memcmp(s, text, 4) == 0; };
    out = Signature{4, false, false, PATTERNS_31};
    if (is("M.K.") || is("M!K!") || is("FLT4"))
        out.ft2_knows = true;
    else if (is("OCTA"))
        out = Signature{8, true, false, PATTERNS_31};
    else if (is("N.T.") || is("M&K!") || is("FEST") || is("NSMS") || is("LARD") || is("PATT") ||
             is("EXO4"))
        out.channels = 4;
    else if (is("FLT8") || is("EXO8"))
        out = Signature{8, false, true, PATTERNS_31};
    else if (is("OKTA") || is("CD81"))
        out.channels = 8;
    else if (is("CD61"))
        out.channels = 6;
    else if (std::memcmp(s, "FA0", 3) == 0 && s[3] >= '4' && s[3] <= '8')
        out = Signature{s[3] - '0', false, false, PATTERNS_DIGITAL_TRACKER};
    else if (std::memcmp(s, "TDZ", 3) == 0 && s[3] >= '1' && s[3] <= '3')
        out.channels = s[3] - '0';
    else if (IsDigit(s[0]) && s[0] != '0' && std::memcmp(s + 1, "CHN", 3) == 0)
    {
        out.channels = s[0] - '0';
        out.ft2_knows = out.channels % 2 == 0 && out.channels != 4;
    }
    else if (IsDigit(s[0]) && IsDigit(s[1]) && s[2] == 'C' && (s[3] == 'H' || s[3] == 'N'))
    {
        out.channels = (s[0] - '0') * 10 + (s[1] - '0');
        if (out.channels < 10)
            return false;
        out.ft2_knows = s[3] == 'H' && out.channels % 2 == 0 && out.channels <= CHANNEL_COUNT;
    }
    else
        return false;
    return true;
}

// [SECTION] How many patterns

// Bytes of the patterns before the sample data, for the highest pattern number the orders
// name.
int64_t PatternBytes(const ModLayout &layout, int highest)
{
    if (layout.split_patterns)
        return int64_t(highest / 2 + 1) * 2 * ROWS * 4 * CELL_BYTES;
    return int64_t(highest + 1) * ROWS * layout.channels * CELL_BYTES;
}

// FastTracker 2 stores as many patterns as the highest of all 128 order entries names, the
// entries past the song's end included. Some rips name patterns there that the file does not
// hold; other players then count only the song's entries, and so does the player (FastTracker 2
// refuses such a file). 0 with `why` set when not even the song's patterns fit.
int CountPatterns(ModLayout &layout, const uint8_t *song, int64_t size, LoadError &why)
{
    const uint8_t *orders = song + 2;
    const int song_orders = std::clamp<int>(song[0], 1, 128);
    const int highest_all = *std::max_element(orders, orders + 128);
    const int highest_song = *std::max_element(orders, orders + song_orders);
    int highest = highest_all;
    if (layout.patterns_at + PatternBytes(layout, highest) > size)
    {
        highest = highest_song;
        layout.song_orders_only = true;
        if (layout.ft2_reading == FT2_READS_IT)
            layout.ft2_reading = FT2_REFUSES_HIDDEN_ORDERS;
    }
    const int64_t end = layout.patterns_at + PatternBytes(layout, highest);
    if (end > size)
        return FailLoad(why, LOAD_TRUNCATED,
                        "truncated at byte %lld: the MOD module's patterns run to byte %lld",
                        static_cast<long long>(size), static_cast<long long>(end));
    layout.patterns = layout.split_patterns ? highest / 2 + 1 : highest + 1;
    return 1;
}

// [SECTION] 15-sample modules

// Printable as the trackers wrote names: 0x20..0x7E.
int UnprintableBytes(const uint8_t *name, int count)
{
    int bad = 0;
    for (int i = 0; i < count && name[i] != 0; i++)
        bad += name[i] < 0x20 || name[i] > 0x7E;
    return bad;
}

// Soundtracker's limits: samples of at most 32 KiB (the largest known real one has 36111
// words), 64 patterns, 128 orders, no finetune.
constexpr int MOST_WORDS_15 = 37000;
constexpr int MOST_PATTERN_15 = 63;
// Notes of the rows, as Soundtracker wrote them: three octaves, finetuned either way.
constexpr int LOWEST_PERIOD_15 = 108;
constexpr int HIGHEST_PERIOD_15 = 907;
// One cell in this many may be off those notes or name a sample past 15 (real rips have a few
// stray bytes).
constexpr int64_t STRAY_CELLS_15 = 50;

// A 15-sample module has no signature, so any file of the right size could read as one. It is
// taken only when it is plausible throughout; else `reason` says the first thing that is not:
// - a name of at most 4 unprintable bytes, the 15 sample names together at most 40;
// - every sample at most 37000 words long and looped, its volume at most 64, its finetune byte
//   0..15 (Soundtracker stored none); a sample with data loops from within twice its length
//   (its loop start may count bytes); an empty sample's loop is not looked at;
// - at least one sample with data and a volume;
// - a song of 1..128 orders, every order entry 0..63;
// - its patterns in the file (those the song's own orders name, at least);
// - at most 1 cell in 50 with a period outside 108..907 (0 is none) or a sample past 15.
int IsPlausibleFifteen(SourceState &source, const uint8_t *head, ModLayout &layout, char *reason,
                       size_t room)
{
    auto refuse = [reason, room](const char *format, int value)
    {
        std::snprintf(reason, room, format, value);
        return 0;
    };
    auto say = [reason, room](const char *text)
    {
        std::snprintf(reason, room, "%s", text);
        return 0;
    };
    if (source.size < PATTERNS_15 + ROWS * 4 * CELL_BYTES)
        return refuse("it is too short (%d bytes)", int(source.size));
    if (UnprintableBytes(head, 20) > 4)
        return refuse("its name is not text (%d)", UnprintableBytes(head, 20));
    int unprintable = 0;
    bool sounds = false;
    for (int i = 0; i < 15; i++)
    {
        const uint8_t *h = head + SAMPLE_HEADERS + i * SAMPLE_HEADER_BYTES;
        const int words = Get16Be(h + SAMPLE_LENGTH);
        unprintable += UnprintableBytes(h, 22);
        if (words > MOST_WORDS_15 || Get16Be(h + SAMPLE_LOOP_LENGTH) > MOST_WORDS_15)
            return refuse("its sample %d is too long", i + 1);
        if (h[SAMPLE_VOLUME] > 64)
            return refuse("its sample %d has a volume above 64", i + 1);
        if (h[SAMPLE_FINETUNE] > 15)
            return refuse("its sample %d has a finetune byte above 15", i + 1);
        if (words > 0 && Get16Be(h + SAMPLE_LOOP_START) > 2 * words)
            return refuse("its sample %d loops from past its end", i + 1);
        sounds = sounds || (words > 0 && h[SAMPLE_VOLUME] > 0);
    }
    if (unprintable > 40)
        return refuse("its sample names are not text (%d)", unprintable);
    if (!sounds)
        return say("it has no sample to play");
    const uint8_t *song = head + SONG_15;
    if (song[0] == 0 || song[0] > 128)
        return refuse("its song has %d orders", song[0]);
    for (int i = 0; i < 128; i++)
    {
        if (song[2 + i] > MOST_PATTERN_15)
            return refuse("its order table names pattern %d", song[2 + i]);
    }
    LoadError why{};
    if (!CountPatterns(layout, song, source.size, why))
        return say("its patterns reach past its end");

    // The cells, pattern by pattern.
    int64_t stray = 0;
    uint8_t cells[ROWS * 4 * CELL_BYTES];
    source.ops->seek(source, PATTERNS_15, 0);
    for (int p = 0; p < layout.patterns; p++)
    {
        source.ops->read(source, cells, sizeof cells);
        for (size_t c = 0; c < sizeof cells; c += CELL_BYTES)
        {
            const int period = (cells[c] & 0x0F) << 8 | cells[c + 1];
            const int sample = (cells[c] & 0xF0) | cells[c + 2] >> 4;
            stray += sample > 15 ||
                     (period != 0 && (period < LOWEST_PERIOD_15 || period > HIGHEST_PERIOD_15));
        }
    }
    source.ops->seek(source, 0, 0);
    if (stray * STRAY_CELLS_15 > int64_t(layout.patterns) * ROWS * 4)
        return refuse("%d of its cells are no notes", int(stray));
    return 1;
}

// [SECTION] Reading

// FastTracker 2's Amiga periods for the 96 XM notes: ProTracker's three octaves in the middle
// (C-3..B-5 here), its lowest octave doubled for each octave below, its highest halved
// (truncated) for each above.
constexpr std::array<uint16_t, NOTE_COUNT> AmigaPeriods()
{
    constexpr uint16_t PROTRACKER_OCTAVES[36] = {
        856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
        302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    std::array<uint16_t, NOTE_COUNT> table{};
    for (int i = 0; i < 36; i++)
        table[size_t(36 + i)] = PROTRACKER_OCTAVES[i];
    for (int octave = 2; octave >= 0; octave--)
    {
        for (int i = 0; i < 12; i++)
            table[size_t(octave * 12 + i)] = uint16_t(table[size_t((octave + 1) * 12 + i)] * 2);
    }
    for (int octave = 6; octave < 8; octave++)
    {
        for (int i = 0; i < 12; i++)
            table[size_t(octave * 12 + i)] = uint16_t(table[size_t((octave - 1) * 12 + i)] / 2);
    }
    return table;
}

constexpr std::array<uint16_t, NOTE_COUNT> AMIGA_PERIODS = AmigaPeriods();
static_assert(AMIGA_PERIODS[0] == 6848 && AMIGA_PERIODS[35] == 906 && AMIGA_PERIODS[95] == 28);

// One stored cell into the player's cell.
Cell ConvertCell(const uint8_t *b)
{
    Cell cell{};
    cell.note = NoteOfPeriod(uint32_t((b[0] & 0x0F) << 8 | b[1]));
    cell.instrument = uint8_t((b[0] & 0xF0) | b[2] >> 4);
    cell.effect = b[2] & 0x0F;
    cell.param = b[3];
    ConvertModEffect(cell.effect, cell.param);
    return cell;
}

// One load of a MOD module: the store it fills and where the module's parts lie.
struct ModReader
{
    ModuleStore &store;
    const ModLayout &layout;
    PatternSlot *patterns;
    Instrument *instruments;
};

int FailMemory(ModReader &rd)
{
    return FailLoad(rd.store.error, LOAD_NO_MEMORY,
                    "out of memory: the module asks for more than %zu bytes", rd.store.heap.limit);
}

// The stored patterns, from where the source stands: 64 rows of the channels' cells each, or
// in StarTrekker's 8-channel layout two stored patterns of channels 1-4 and 5-8.
int ReadPatterns(ModReader &rd)
{
    SourceState &source = rd.store.source;
    const int channels = rd.layout.channels;
    const int stored_channels = rd.layout.split_patterns ? 4 : channels;
    const int parts = rd.layout.split_patterns ? 2 : 1;
    uint8_t bytes[ROWS * CHANNEL_COUNT * CELL_BYTES];
    for (int p = 0; p < rd.layout.patterns; p++)
    {
        auto *cells = static_cast<Cell *>(
            PlayerAlloc(rd.store.heap, size_t(ROWS) * size_t(channels) * sizeof(Cell)));
        if (cells == nullptr)
            return FailMemory(rd);
        for (int part = 0; part < parts; part++)
        {
            const int64_t count = int64_t(ROWS) * stored_channels * CELL_BYTES;
            std::memset(bytes, 0, size_t(count));
            source.ops->read(source, bytes, count);
            for (int row = 0; row < ROWS; row++)
            {
                for (int c = 0; c < stored_channels; c++)
                    cells[row * channels + part * 4 + c] =
                        ConvertCell(bytes + (row * stored_channels + c) * CELL_BYTES);
            }
        }
        rd.patterns[p] = PatternSlot{uint16_t(ROWS), 0, cells};
    }
    return 1;
}

// Sample `number` (1-based) from its header, its data from where the source stands. A MOD
// sample is an instrument of one sample that every note plays; an empty one is an instrument
// without samples, which plays silence as an XM instrument without samples does.
int ReadSample(ModReader &rd, int number, const uint8_t *h)
{
    Instrument &inst = rd.instruments[number - 1];
    CopyName(inst.name, h, NAME_SIZE - 1);
    const uint32_t length = uint32_t(Get16Be(h + SAMPLE_LENGTH)) * 2;
    if (length == 0)
        return 1;
    auto *s = static_cast<Sample *>(
        PlayerAlloc(rd.store.heap, sizeof(Sample) + (size_t(length) + 3) * sizeof(int16_t)));
    if (s == nullptr)
        return FailMemory(rd);
    auto *data = reinterpret_cast<int16_t *>(s + 1);
    // A file cut inside its sample data keeps the stated length and loop: what is missing
    // plays as silence.
    ReadSigned8(rd.store.source, data, length);
    s->data = data;
    s->length = length;
    s->volume = std::min<uint8_t>(h[SAMPLE_VOLUME], 64);
    s->finetune = FinetuneOfMod(h[SAMPLE_FINETUNE]);
    // FastTracker 2 plays MODs in mono: every sample and channel in the middle.
    s->panning = 128;
    const ModLoop loop =
        LoopOfMod(length, Get16Be(h + SAMPLE_LOOP_START), Get16Be(h + SAMPLE_LOOP_LENGTH));
    s->loop_type = loop.length != 0 ? LOOP_FORWARD : LOOP_NONE;
    s->loop_start = loop.start;
    s->loop_length = loop.length != 0 ? loop.length : length;
    std::memcpy(s->name, inst.name, NAME_SIZE);
    SetLoopGuard(*s, data);
    inst.sample_count = 1;
    inst.samples[0] = s;
    return 1;
}

}  // namespace

uint8_t NoteOfPeriod(uint32_t period)
{
    if (period == 0)
        return 0;
    for (int k = 0; k < NOTE_COUNT; k++)
    {
        if (period >= AMIGA_PERIODS[size_t(k)])
            return uint8_t(k + 1);
    }
    return 0;
}

int8_t FinetuneOfMod(uint8_t stored)
{
    const int nibble = stored & 0x0F;
    return int8_t((nibble < 8 ? nibble : nibble - 16) * 16);
}

ModLoop LoopOfMod(uint32_t length_bytes, uint16_t start_words, uint16_t length_words)
{
    // A loop of one word is how the trackers write "no loop"; one cut to a word or less at the
    // sample's end is none either.
    uint32_t start = uint32_t(start_words) * 2;
    uint32_t length = uint32_t(length_words) * 2;
    if (length <= 2 || start >= length_bytes)
        return ModLoop{0, 0};
    length = std::min(length, length_bytes - start);
    return length > 2 ? ModLoop{start, length} : ModLoop{0, 0};
}

void ConvertModEffect(uint8_t &effect, uint8_t &param)
{
    switch (effect)
    {
        // FastTracker 2's slides with 0 take the last value; ProTracker's do nothing.
        case EFFECT_PORTA_UP:
        case EFFECT_PORTA_DOWN:
        case EFFECT_VOLUME_SLIDE:
            if (param == 0)
                effect = 0;
            break;
        // With no volume slide they are a plain tone portamento and vibrato, which go on.
        case EFFECT_TONE_PORTA_SLIDE:
        case EFFECT_VIBRATO_SLIDE:
            if (param == 0)
                effect = effect == EFFECT_TONE_PORTA_SLIDE ? EFFECT_TONE_PORTA : EFFECT_VIBRATO;
            break;
        case EFFECT_SET_VOLUME: param = std::min<uint8_t>(param, 64); break;
        case EFFECT_EXTENDED:
            if (param == 0x10 || param == 0x20 || param == 0xA0 || param == 0xB0)
                effect = param = 0;
            break;
        default: break;
    }
}

int IdentifyMod(SourceState &source, ModLayout &layout, LoadError &why)
{
    layout = ModLayout{};
    uint8_t head[HEADER_BYTES] = {};
    source.ops->seek(source, 0, 0);
    source.ops->read(source, head, std::min<int64_t>(source.size, HEADER_BYTES));
    source.ops->seek(source, 0, 0);

    Signature sig{};
    if (source.size >= PATTERNS_31 && MatchSignature(head + SIGNATURE, sig))
    {
        layout.samples = 31;
        layout.channels = sig.channels;
        layout.patterns_at = int32_t(sig.patterns);
        layout.split_patterns = sig.split;
        layout.ft2_reading = sig.ft2_knows ? FT2_READS_IT : FT2_UNKNOWN_SIGNATURE;
        std::memcpy(layout.signature, head + SIGNATURE, 4);
        if (sig.channels > CHANNEL_COUNT)
            return FailLoad(why, LOAD_INVALID,
                            "a MOD module of %d channels (signature \"%s\"); the player plays 1 "
                            "to %d",
                            sig.channels, layout.signature, CHANNEL_COUNT);
        return CountPatterns(layout, head + SONG_31, source.size, why);
    }

    layout.samples = 15;
    layout.channels = 4;
    layout.patterns_at = int32_t(PATTERNS_15);
    char reason[96];
    if (!IsPlausibleFifteen(source, head, layout, reason, sizeof reason))
    {
        layout = ModLayout{};
        return FailLoad(why, LOAD_NOT_A_MODULE,
                        "not a module: no XM or MOD signature, and as a 15-sample MOD %s", reason);
    }
    return 1;
}

int ReadModModule(ModuleStore &store, const ModLayout &layout)
{
    Module &module = store.module;
    SourceState &source = store.source;
    uint8_t head[HEADER_BYTES] = {};
    source.ops->seek(source, 0, 0);
    source.ops->read(source, head, layout.patterns_at);

    module.format = FORMAT_MOD;
    module.ft2_reading = layout.ft2_reading;
    std::memcpy(module.signature, layout.signature, sizeof module.signature);
    for (int i = 0; i < 4; i++)
    {
        char &c = module.signature[i];
        if (c != 0 && (c < 0x20 || c > 0x7E))
            c = '?';
    }
    CopyTitle(module.title, head);
    CopyName(module.name, head, TITLE_SIZE - 1);

    // A song of 0 orders plays its first order over and over, as one of 1 does; a restart past
    // the song's end is 0 (ProTracker's 127, a Soundtracker tempo).
    const uint8_t *song = head + (layout.samples == 31 ? SONG_31 : SONG_15);
    module.song_length = std::max<uint16_t>(song[0], 1);
    module.restart_pos = song[1] > song[0] ? 0 : song[1];
    std::memcpy(module.order_table, song + 2, 128);
    if (layout.split_patterns)
    {
        for (uint8_t &order : module.order_table)
            order = uint8_t(order / 2);
    }
    module.channel_count = layout.channels;
    module.header_channels = uint16_t(layout.channels);
    module.pattern_count = uint16_t(layout.patterns);
    module.instrument_count = uint16_t(layout.samples);
    module.flags = 0;  // the Amiga frequency table
    module.default_speed = 6;
    module.default_bpm = 125;

    // Hidden order entries past the patterns the file holds (song_orders_only) name no pattern
    // slot: they never play, and the table names only slots that exist.
    if (layout.song_orders_only)
    {
        for (int i = module.song_length; i < 256; i++)
        {
            if (module.order_table[i] >= layout.patterns)
                module.order_table[i] = 0;
        }
    }

    const size_t slots = size_t(layout.patterns) * sizeof(PatternSlot);
    void *table = PlayerAlloc(store.heap, slots + size_t(layout.samples) * sizeof(Instrument));
    ModReader rd{store, layout, nullptr, nullptr};
    if (table == nullptr)
        return FailMemory(rd);
    rd.patterns = static_cast<PatternSlot *>(table);
    rd.instruments = reinterpret_cast<Instrument *>(static_cast<uint8_t *>(table) + slots);
    module.patterns = rd.patterns;
    module.instruments = rd.instruments;

    source.ops->seek(source, layout.patterns_at, 0);
    if (!ReadPatterns(rd))
        return 0;
    for (int i = 0; i < layout.samples; i++)
    {
        if (!ReadSample(rd, i + 1, head + SAMPLE_HEADERS + i * SAMPLE_HEADER_BYTES))
            return 0;
    }
    return 1;
}

}  // namespace tolv
