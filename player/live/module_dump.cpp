// The text form of a loaded module. Cells read as a tracker shows them: note, instrument,
// volume column, effect and parameter, with dots for what is empty.
#include "player/live/module_dump.h"

#include "player/records.h"

#include <cstdarg>
#include <cstdio>

namespace tolv
{

namespace
{

// Formats into a 512-byte line before appending it; vsnprintf cuts longer text off there, so each
// call must print less than that.
void Add(std::string &out, const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

// Note 1 is C-0. For note 49, the index is 48 % 12 = 0 and the octave is 48 / 12 = 4, giving
// "C-4". Values above NOTE_KEY_OFF print as "?" and two hex digits.
std::string NoteName(int note)
{
    static const char *names[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                  "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note == 0)
        return "...";
    if (note == NOTE_KEY_OFF)
        return "===";
    char name[16];
    if (note > NOTE_KEY_OFF)
        std::snprintf(name, sizeof name, "?%02X", note);
    else
        std::snprintf(name, sizeof name, "%s%d", names[(note - 1) % 12], (note - 1) / 12);
    return name;
}

// Empty fields print as dots of the same width as their values (note "...", instrument and volume
// " ..", effect " ..."), so the columns of a dumped row line up.
void AddCell(std::string &out, const Cell &c)
{
    out += NoteName(c.note);
    if (c.instrument)
        Add(out, " %02X", c.instrument);
    else
        out += " ..";
    if (c.volume)
        Add(out, " %02X", c.volume);
    else
        out += " ..";
    // Only effect 0 with parameter 0 counts as empty; effect 0 with a parameter prints "0xx".
    // Effects 10..35 print as letters, so effect 15 shows as 'F'; anything higher shows as '?'.
    if (c.effect || c.param)
    {
        const char effect = c.effect < 10   ? char('0' + c.effect)
                            : c.effect < 36 ? char('A' + c.effect - 10)
                                            : '?';
        Add(out, " %c%02X", effect, c.param);
    }
    else
        out += " ...";
}

// FNV-1a over the sample values, low byte first.
uint32_t HashValues(const int16_t *data, uint32_t count)
{
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < count; i++)
    {
        // Each value is taken as unsigned 16 bits, so -1 feeds bytes 0xFF and 0xFF; only the first
        // `count` values enter the hash.
        const uint16_t v = uint16_t(data[i]);
        hash = (hash ^ (v & 0xFF)) * 16777619u;
        hash = (hash ^ (v >> 8)) * 16777619u;
    }
    return hash;
}

void AddEnvelope(std::string &out, const char *name, const EnvelopePoint *points, int count,
                 int type, int sustain, int loop_start, int loop_end)
{
    // The header line is printed even when the envelope has no points.
    Add(out, "  %s envelope type %d points %d sustain %d loop %d-%d:", name, type, count, sustain,
        loop_start, loop_end);
    for (int i = 0; i < count; i++)
        Add(out, " (%d,%d)", points[i].x, points[i].y);
    out += "\n";
}

// Runs of equal sample numbers over the 96 notes: "0x48 1x48".
void AddNoteMap(std::string &out, const uint8_t *map)
{
    out += "  notes:";
    // Each run covers notes i..j-1. The map {0,0,1,...} starts " 0x2 1x1", and the run lengths
    // always add up to NOTE_COUNT.
    for (int i = 0; i < NOTE_COUNT;)
    {
        int j = i;
        while (j < NOTE_COUNT && map[j] == map[i])
            j++;
        Add(out, " %dx%d", map[i], j - i);
        i = j;
    }
    out += "\n";
}

void AddSample(std::string &out, int index, const Sample &s)
{
    // The mask keeps the name index within the four entries, whatever loop_type holds.
    static const char *loops[] = {"none", "forward", "ping-pong", "stored"};
    // The guard printed is the data value at loop_start + loop_length.
    const uint32_t end = s.loop_start + s.loop_length;
    Add(out,
        "  sample %d length %u loop %s %u+%u volume %u finetune %d panning %u relative %d "
        "16bit %u packing %02X guard %d hash %08x\n",
        index, s.length, loops[s.loop_type & 3], s.loop_start, s.loop_length, s.volume, s.finetune,
        s.panning, s.relative_note, s.is_16bit, s.packing, s.data[end],
        HashValues(s.data, s.length));
}

// A MOD's sample in its own units: lengths and loops in words, the stored finetune beside
// FastTracker 2's.
void AddModSample(std::string &out, int number, const Instrument &inst)
{
    if (inst.sample_count == 0)
    {
        Add(out, "sample %02d \"%s\" empty\n", number, inst.name);
        return;
    }
    const Sample &s = *inst.samples[0];
    const uint32_t end = s.loop_start + s.loop_length;
    // Lengths and loop points are halved into words. The finetune divided by 16 is printed beside
    // the full value, so 48 prints as "3 (48)"; the division truncates toward zero, so -8 gives 0.
    Add(out, "sample %02d \"%s\" length %u words volume %u finetune %d (%d) ", number, inst.name,
        s.length / 2, s.volume, s.finetune / 16, s.finetune);
    if (s.loop_type == LOOP_NONE)
        out += "no loop";
    else
        Add(out, "loop from word %u for %u words", s.loop_start / 2, s.loop_length / 2);
    Add(out, " guard %d hash %08x\n", s.data[end], HashValues(s.data, s.length));
}

}  // namespace

std::string DumpModule(const Module &module)
{
    std::string out;
    // A module without a pattern table counts as not loaded, and only this line is given.
    if (module.patterns == nullptr)
        return "no module\n";
    if (module.format == FORMAT_MOD)
    {
        static const char *ft2[] = {"reads it so", "misreads it (unknown signature)",
                                    "refuses it (hidden orders)"};
        Add(out, "format MOD signature \"%s\" samples %u; FastTracker 2 %s\n", module.signature,
            module.instrument_count, ft2[module.ft2_reading < 3 ? module.ft2_reading : 0]);
    }
    Add(out, "title \"%s\"\n", module.title);
    Add(out,
        "song_length %u restart %u channels %d (header %u) patterns %u instruments %u flags %u "
        "speed %u bpm %u\n",
        module.song_length, module.restart_pos, module.channel_count, module.header_channels,
        module.pattern_count, module.instrument_count & 0xFF, module.flags, module.default_speed,
        module.default_bpm);
    out += "orders";
    for (int i = 0; i < module.song_length; i++)
        Add(out, " %02X", module.order_table[i]);
    out += "\n";

    for (int n = 0; n < module.pattern_count; n++)
    {
        const PatternSlot &slot = module.patterns[n];
        Add(out, "pattern %02X rows %u packed %u\n", n, slot.rows, slot.packed_size);
        // Counted in size_t, so rows times channels cannot overflow int. The scan below stops at
        // the first cell with any field set.
        const size_t cells = size_t(slot.rows) * size_t(module.channel_count);
        bool empty = true;
        for (size_t i = 0; i < cells && empty; i++)
        {
            const Cell &c = slot.cells[i];
            empty = !(c.note | c.instrument | c.volume | c.effect | c.param);
        }
        if (empty)
        {
            // A pattern with no set field prints as this single line instead of its rows.
            out += "  (all cells empty)\n";
            continue;
        }
        for (int row = 0; row < slot.rows; row++)
        {
            Add(out, "  %02X", row);
            for (int c = 0; c < module.channel_count; c++)
            {
                out += " | ";
                // Cells are stored row after row: in a 4-channel pattern, row 2 channel 1 is cell
                // 2 * 4 + 1 = 9.
                AddCell(out, slot.cells[row * module.channel_count + c]);
            }
            out += "\n";
        }
    }

    // A MOD prints one sample line per instrument, numbered from 1; every other format takes the
    // loop below instead. The mask limits both loops to 255 instruments.
    for (int i = 0; i < (module.instrument_count & 0xFF) && module.format == FORMAT_MOD; i++)
        AddModSample(out, i + 1, module.instruments[i]);
    for (int i = 0; i < (module.instrument_count & 0xFF) && module.format != FORMAT_MOD; i++)
    {
        const Instrument &inst = module.instruments[i];
        Add(out,
            "instrument %02X samples %u fadeout %u vibrato type %u sweep %u depth %u rate %u\n",
            i + 1, inst.sample_count, inst.fadeout, inst.auto_vibrato_type, inst.auto_vibrato_sweep,
            inst.auto_vibrato_depth, inst.auto_vibrato_rate);
        // An instrument without samples gets only its header line: no envelopes, note map or
        // samples.
        if (inst.sample_count == 0)
            continue;
        AddEnvelope(out, "volume", inst.volume_envelope, inst.volume_points, inst.volume_type,
                    inst.volume_sustain, inst.volume_loop_start, inst.volume_loop_end);
        AddEnvelope(out, "panning", inst.panning_envelope, inst.panning_points, inst.panning_type,
                    inst.panning_sustain, inst.panning_loop_start, inst.panning_loop_end);
        AddNoteMap(out, inst.note_samples);
        for (uint32_t s = 0; s < inst.sample_count; s++)
            AddSample(out, int(s), *inst.samples[s]);
    }
    return out;
}

}  // namespace tolv
