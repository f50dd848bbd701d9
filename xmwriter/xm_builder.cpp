// Writes XM bytes from an XmBuilder: the layout FastTracker 2 writes (header size 276,
// instrument header 263 or 29 bytes, sample headers of 40 bytes), little-endian throughout.
#include "xmwriter/xm_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Keeps only the low 8 bits, so a negative int such as -1 is written as 0xFF.
void Put8(std::vector<uint8_t> &out, int value)
{
    out.push_back(uint8_t(value));
}

void Put16(std::vector<uint8_t> &out, uint32_t value)
{
    // Little-endian: low byte first, so 0x1234 becomes 34 12; bits above 16 are dropped.
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t> &out, uint32_t value)
{
    // Two little-endian halves, low half first, give the 4-byte little-endian value.
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A text field of fixed size, padded with zeros; the bytes are written as given.
void PutText(std::vector<uint8_t> &out, const std::string &text, size_t size)
{
    // Text longer than size is cut; shorter text leaves trailing zero bytes.
    for (size_t i = 0; i < size; i++)
        out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

// The high byte of a 16-bit value, rounded to nearest and kept in range.
int8_t HighByte(int16_t value)
{
    // Adding 128 before the shift rounds half up: 383 gives 1 and 384 gives 2. Only 32640 and
    // above round to 128, which the clamp turns into 127.
    return int8_t(std::clamp((value + 128) >> 8, -128, 127));
}

void PutPatternCell(std::vector<uint8_t> &out, const XmCell &cell, bool packed)
{
    const uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.param};
    // Bit i is set when field i is nonzero: bit 0 note, 1 instrument, 2 volume, 3 effect, 4 param.
    int mask = 0;
    for (int i = 0; i < 5; i++)
        if (fields[i] != 0)
            mask |= 1 << i;
    // A full cell is shorter written plainly, as FastTracker 2 does; a plain cell needs a note
    // below 0x80 because its first byte is the note.
    if (!packed || (mask == 0x1F && cell.note < 0x80))
    {
        for (uint8_t field : fields)
            out.push_back(field);
        return;
    }
    // A packed cell is a byte with bit 7 set and the mask below it, then only the nonzero fields.
    // An empty cell is the single byte 0x80, and a full cell with note 0x80 or above takes six
    // bytes.
    out.push_back(uint8_t(0x80 | mask));
    for (int i = 0; i < 5; i++)
        if (mask & (1 << i))
            out.push_back(fields[i]);
}

void PutPattern(std::vector<uint8_t> &out, const XmPattern &pattern, int channels, int version)
{
    std::vector<uint8_t> data;
    // Set when any stored cell has a nonzero field, including cells outside rows or channels that
    // the loop below never writes.
    bool any = false;
    for (const auto &entry : pattern.cells)
    {
        const XmCell &c = entry.second;
        if (c.note || c.instrument || c.volume || c.effect || c.param)
            any = true;
    }
    // An empty pattern is stored without data, as the trackers do.
    if (any || !pattern.packed)
    {
        // Cells are written row by row, channel by channel. Channels must stay below 256 so that
        // row * 256 + channel keys stay distinct; an unpacked pattern always gives rows * channels
        // * 5 bytes.
        for (int row = 0; row < pattern.rows; row++)
        {
            for (int channel = 0; channel < channels; channel++)
            {
                auto it = pattern.cells.find(row * 256 + channel);
                PutPatternCell(data, it == pattern.cells.end() ? XmCell{} : it->second,
                               pattern.packed);
            }
        }
    }
    // The padding is appended before the size is taken, so it is counted in the packed size.
    data.resize(data.size() + size_t(pattern.data_padding), 0);
    // Written below with Put16, so only the low 16 bits of a size or override reach the file.
    uint32_t packed_size = pattern.packed_size_override >= 0
                               ? uint32_t(pattern.packed_size_override)
                               : uint32_t(data.size());
    // Version 0x0102 stores rows - 1 in one byte, and its header is a byte shorter.
    const int fields = version == 0x0102 ? 8 : 9;
    const int header_length = pattern.header_length >= 0 ? pattern.header_length : fields;
    // The stated length covers the length field itself: 4 + 1 + 2 + 2 = 9 bytes, or 8 with the
    // one-byte row count.
    Put32(out, uint32_t(header_length));
    Put8(out, 0);  // packing type
    // For 0x0102, rows - 1 keeps its low 8 bits, so 256 rows store 255 and 0 rows also store 0xFF.
    if (version == 0x0102)
        Put8(out, uint32_t(pattern.rows - 1));
    else
        Put16(out, uint32_t(pattern.rows));
    Put16(out, packed_size);
    // A longer stated header is padded with zeros. A shorter one writes nothing less, so the data
    // still follows all the fields.
    for (int i = fields; i < header_length; i++)
        Put8(out, 0);
    out.insert(out.end(), data.begin(), data.end());
}

void PutEnvelopePoints(std::vector<uint8_t> &out, const XmEnvelope &envelope)
{
    // Always 12 points of 4 bytes (48 bytes); points past 12 are dropped and missing ones are
    // written as (0, 0).
    for (size_t i = 0; i < 12; i++)
    {
        XmEnvelopePoint p = i < envelope.points.size() ? envelope.points[i] : XmEnvelopePoint{0, 0};
        Put16(out, p.x);
        Put16(out, p.y);
    }
}

int EnvelopeType(const XmEnvelope &envelope)
{
    // Bit 0 needs both on and at least one point. The sustain and loop bits are set from their
    // indices alone, even when the envelope is off.
    int type = 0;
    if (envelope.on && !envelope.points.empty())
        type |= 1;
    if (envelope.sustain >= 0)
        type |= 2;
    if (envelope.loop_start >= 0 && envelope.loop_end >= 0)
        type |= 4;
    return type;
}

// 4-bit packed codes for 8-bit values: each code picks the table delta that brings the 8-bit
// accumulator closest to the wanted value.
std::vector<uint8_t> PackValues(const std::vector<int16_t> &values,
                                const std::array<int8_t, 16> &table)
{
    // One nibble per value, rounded up: 5 values take 3 bytes and 6 nibbles.
    std::vector<uint8_t> codes((values.size() + 1) / 2, 0);
    int8_t accumulator = 0;
    for (size_t i = 0; i < codes.size() * 2; i++)
    {
        // The extra nibble of an odd count targets the current accumulator, so it picks a code
        // that changes it least. The default table's 0 entry leaves it unchanged.
        int want = i < values.size() ? HighByte(values[i]) : accumulator;
        int best = 0;
        int best_error = 1 << 30;
        for (int code = 0; code < 16; code++)
        {
            // Sums are wrapped to 8 bits, so a delta can reach the target by going around. Ties
            // keep the lowest code because the comparison is strict. For example, from 0 toward 5
            // the default table picks code 3 (+4, error 1).
            int error = std::abs(int(int8_t(accumulator + table[code])) - want);
            if (error < best_error)
            {
                best_error = error;
                best = code;
            }
        }
        accumulator = int8_t(accumulator + table[best]);
        // An even index fills the low nibble and an odd one the high nibble.
        codes[i / 2] |= uint8_t(best << ((i & 1) * 4));
    }
    return codes;
}

void PutSampleHeader(std::vector<uint8_t> &out, const XmSample &sample)
{
    const bool wide = sample.encoding == XmEncoding::DELTA16;
    const bool stereo = !sample.right.empty();
    // Bytes per frame: 1 for 8-bit mono, 2 for 16-bit or 8-bit stereo, 4 for 16-bit stereo. For
    // example, 100 frames of 16-bit stereo state 400 bytes.
    const uint32_t unit = (wide ? 2 : 1) * (stereo ? 2 : 1);
    // With PACKED4 this counts values, not the 16 + ceil(n / 2) bytes written. The 64-bit override
    // keeps only its low 32 bits.
    uint32_t length = uint32_t(sample.data.size()) * unit;
    if (sample.length_bytes_override >= 0)
        length = uint32_t(sample.length_bytes_override);
    Put32(out, length);
    Put32(out, sample.loop_start * unit);
    Put32(out, sample.loop_length * unit);
    Put8(out, sample.volume);
    Put8(out, sample.finetune);
    // Loop type in bits 0-1, bit 4 for 16-bit data, bit 5 for stereo.
    Put8(out, (sample.loop_type & 3) | (wide ? 0x10 : 0) | (stereo ? 0x20 : 0));
    Put8(out, sample.panning);
    Put8(out, sample.relative_note);
    // The byte after the relative note holds 0xAD for the 4-bit packed encoding and 0 otherwise.
    // With the 22-byte name the header is 40 bytes.
    Put8(out, sample.encoding == XmEncoding::PACKED4 ? 0xAD : 0);
    PutText(out, sample.name, 22);
}

void PutSampleValues(std::vector<uint8_t> &out, const XmSample &sample,
                     const std::vector<int16_t> &values)
{
    switch (sample.encoding)
    {
        case XmEncoding::DELTA8:
        {
            // previous starts at 0 on each call, so the right channel begins its own differences
            // from 0.
            int8_t previous = 0;
            for (int16_t value : values)
            {
                int8_t now = HighByte(value);
                // Differences of the rounded high bytes, wrapped to 8 bits: values 256 and 512
                // give high bytes 1 and 2, written as 1, 1.
                Put8(out, uint8_t(now - previous));
                previous = now;
            }
            break;
        }
        case XmEncoding::DELTA16:
        {
            int16_t previous = 0;
            for (int16_t value : values)
            {
                // Full 16-bit differences, wrapped in 16 bits.
                Put16(out, uint16_t(value - previous));
                previous = value;
            }
            break;
        }
        case XmEncoding::PACKED4:
        {
            // The 16 table bytes come first, then the codes.
            for (int8_t entry : sample.packed_table)
                Put8(out, entry);
            std::vector<uint8_t> codes = PackValues(values, sample.packed_table);
            out.insert(out.end(), codes.begin(), codes.end());
            break;
        }
    }
}

void PutSampleData(std::vector<uint8_t> &out, const XmSample &sample)
{
    // Raw bytes replace both channels and every encoding; the header still describes data and
    // right.
    if (sample.use_raw_data)
    {
        out.insert(out.end(), sample.raw_data.begin(), sample.raw_data.end());
        return;
    }
    PutSampleValues(out, sample, sample.data);
    if (!sample.right.empty())
        PutSampleValues(out, sample, sample.right);
}

// The instrument header with its sample headers (without the sample data).
void PutInstrumentHeaders(std::vector<uint8_t> &out, const XmInstrument &instrument)
{
    // Marks where the header begins, so the resize below can size it exactly.
    const size_t start = out.size();
    const bool has_samples = !instrument.samples.empty();
    const int header_size = instrument.header_size >= 0 ? instrument.header_size
                            : has_samples               ? 263
                                                        : 29;
    // With the fadeout the fields fill 241 bytes, so the default 263 adds 22 zero bytes. A size of
    // 29 keeps only size, name, type and sample count, and drops the rest.
    Put32(out, uint32_t(header_size));
    PutText(out, instrument.name, 22);
    Put8(out, 0);  // instrument type
    Put16(out, uint32_t(instrument.samples.size()));
    Put32(out, uint32_t(instrument.sample_header_size));
    for (uint8_t s : instrument.note_samples)
        Put8(out, s);
    PutEnvelopePoints(out, instrument.volume_envelope);
    PutEnvelopePoints(out, instrument.panning_envelope);
    const XmEnvelope &v = instrument.volume_envelope;
    const XmEnvelope &p = instrument.panning_envelope;
    // The point count is the vector's size, even past the 12 points written; only its low byte is
    // kept.
    Put8(out, int(v.points.size()));
    Put8(out, int(p.points.size()));
    // An index of -1 (none) is written as 0; the type byte carries whether it is used.
    Put8(out, std::max(v.sustain, 0));
    Put8(out, std::max(v.loop_start, 0));
    Put8(out, std::max(v.loop_end, 0));
    Put8(out, std::max(p.sustain, 0));
    Put8(out, std::max(p.loop_start, 0));
    Put8(out, std::max(p.loop_end, 0));
    Put8(out, EnvelopeType(v));
    Put8(out, EnvelopeType(p));
    Put8(out, instrument.vibrato_type);
    Put8(out, instrument.vibrato_sweep);
    Put8(out, instrument.vibrato_depth);
    Put8(out, instrument.vibrato_rate);
    Put16(out, instrument.fadeout);
    // The header occupies exactly header_size bytes: pad, or cut what lies beyond.
    out.resize(start + size_t(header_size), 0);
    for (const XmSample &sample : instrument.samples)
    {
        PutSampleHeader(out, sample);
        // A stated size above 40 is padded with zeros. A smaller one still writes the full 40
        // bytes.
        for (int i = 40; i < instrument.sample_header_size; i++)
            Put8(out, 0);
    }
}

void PutInstrumentData(std::vector<uint8_t> &out, const XmInstrument &instrument)
{
    // Data follows in sample order and in the same order as the headers.
    for (const XmSample &sample : instrument.samples)
        PutSampleData(out, sample);
}

}  // namespace

void XmInstrument::MapNotes(int first, int last, int index)
{
    // The range is clamped to 1..96, and note n sets entry n - 1. A reversed range sets nothing,
    // and the index keeps its low 8 bits.
    for (int note = std::max(first, 1); note <= std::min(last, 96); note++)
        note_samples[size_t(note - 1)] = uint8_t(index);
}

int XmBuilder::AddPattern(int rows)
{
    XmPattern pattern;
    pattern.rows = rows;
    patterns.push_back(pattern);
    // Pattern numbers are 0-based, as order entries use them.
    return int(patterns.size()) - 1;
}

XmCell &XmBuilder::At(int pattern, int row, int channel)
{
    // at() throws std::out_of_range for a pattern that does not exist. The map's [] creates a
    // zeroed cell for a new key.
    return patterns.at(size_t(pattern)).cells[row * 256 + channel];
}

XmCell &XmBuilder::SetNote(int pattern, int row, int channel, int note, int instrument, int volume,
                           int effect, int param)
{
    XmCell &cell = At(pattern, row, channel);
    // All five fields are replaced, each keeping its low 8 bits.
    cell = XmCell{uint8_t(note), uint8_t(instrument), uint8_t(volume), uint8_t(effect),
                  uint8_t(param)};
    return cell;
}

int XmBuilder::AddInstrument(const XmInstrument &instrument)
{
    instruments.push_back(instrument);
    // The size after the push is the new instrument's 1-based number.
    return int(instruments.size());
}

std::vector<uint8_t> XmBuilder::Build() const
{
    std::vector<uint8_t> out;
    PutText(out, "Extended Module: ", 17);
    PutText(out, name, 20);
    Put8(out, 0x1A);
    PutText(out, tracker_name, 20);
    // The ID, name, 0x1A byte, tracker name and version fill the first 60 bytes, where the header
    // size field begins.
    Put16(out, uint32_t(version));
    // The default 276 counts this field, the eight 16-bit fields and the 256-byte order table.
    Put32(out, uint32_t(header_size));
    Put16(out, uint32_t(song_length_override >= 0 ? song_length_override : int(orders.size())));
    Put16(out, uint32_t(restart));
    Put16(out, uint32_t(channels));
    Put16(out, uint32_t(patterns.size()));
    Put16(out, uint32_t(instrument_count_override >= 0 ? instrument_count_override
                                                       : int(instruments.size())));
    Put16(out, linear ? 1 : 0);
    Put16(out, uint32_t(speed));
    Put16(out, uint32_t(bpm));
    // Only the first 256 orders are written; a shorter table is filled with 0.
    for (size_t i = 0; i < 256; i++)
        Put8(out, i < orders.size() ? orders[i] : 0);
    // Patterns start at 60 + header size; a larger header is padded, a smaller one overlaps.
    out.resize(size_t(60 + header_size), 0);
    if (version == 0x0102 || version == 0x0103)
    {
        // The older layout: all instrument and sample headers, the patterns, all sample data.
        for (const XmInstrument &instrument : instruments)
            PutInstrumentHeaders(out, instrument);
        for (const XmPattern &pattern : patterns)
            PutPattern(out, pattern, channels, version);
        for (const XmInstrument &instrument : instruments)
            PutInstrumentData(out, instrument);
        return out;
    }
    // Version 0x0104 and any other value: all patterns, then each instrument's headers followed
    // directly by its sample data.
    for (const XmPattern &pattern : patterns)
        PutPattern(out, pattern, channels, version);
    for (const XmInstrument &instrument : instruments)
    {
        PutInstrumentHeaders(out, instrument);
        PutInstrumentData(out, instrument);
    }
    return out;
}

int XmNote(const char *name)
{
    if (name == nullptr)
        return 0;
    // Key off is matched first, as a whole string, before the length check.
    if (std::strcmp(name, "==") == 0 || std::strcmp(name, "off") == 0)
        return 97;
    static const char letters[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
    // Matching is case-sensitive and needs exactly a letter pair and an octave digit 0..7.
    if (std::strlen(name) != 3 || name[2] < '0' || name[2] > '7')
        return 0;
    // The note is octave * 12 + semitone + 1: "C-4" gives 49, "F#2" gives 31, and "B-7" gives 96.
    for (int semitone = 0; semitone < 12; semitone++)
    {
        if (name[0] == letters[semitone * 2] && name[1] == letters[semitone * 2 + 1])
            return (name[2] - '0') * 12 + semitone + 1;
    }
    return 0;
}

XmSample XmSampleFrom8(const std::vector<int8_t> &values, XmEncoding encoding)
{
    XmSample sample;
    sample.encoding = encoding;
    for (int8_t v : values)
        sample.data.push_back(int16_t(v * 256));
    return sample;
}

XmSample XmSampleFrom16(const std::vector<int16_t> &values, XmEncoding encoding)
{
    XmSample sample;
    sample.encoding = encoding;
    sample.data = values;
    return sample;
}

std::vector<int16_t> XmDecodedValues(const XmSample &sample)
{
    std::vector<int16_t> out;
    switch (sample.encoding)
    {
        // Only data is decoded; right and raw_data are not read.
        case XmEncoding::DELTA16: out = sample.data; break;
        case XmEncoding::DELTA8:
            // The same rounding the writer applies: 300 gives high byte 1 and decodes to 256.
            for (int16_t v : sample.data)
                out.push_back(int16_t(HighByte(v) * 256));
            break;
        case XmEncoding::PACKED4:
        {
            // Runs the same greedy packing the writer uses, then replays its codes from 0 to get
            // the reachable values. The odd padding nibble is skipped because the loop stops at
            // the value count.
            std::vector<uint8_t> codes = PackValues(sample.data, sample.packed_table);
            int8_t accumulator = 0;
            for (size_t i = 0; i < sample.data.size(); i++)
            {
                int code = (codes[i / 2] >> ((i & 1) * 4)) & 15;
                accumulator = int8_t(accumulator + sample.packed_table[size_t(code)]);
                out.push_back(int16_t(accumulator * 256));
            }
            break;
        }
    }
    return out;
}

bool WriteXmFile(const char *path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;
    // ok holds only when every byte was written.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failed close also gives false.
    return std::fclose(f) == 0 && ok;
}
