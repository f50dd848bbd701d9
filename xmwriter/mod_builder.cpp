// Writes MOD bytes from a ModBuilder: the title, 31 (or 15) sample headers of 30 bytes, song
// length, restart byte, 128 orders, the signature (31 samples only), the patterns of 64 rows x
// channels x 4 bytes, then each sample's 8-bit data. Words are big-endian, as on the Amiga.
#include "xmwriter/mod_builder.h"

#include <algorithm>

namespace
{

// Every pattern is written with exactly 64 rows, so cells stored at rows 64 and above are never
// written out.
constexpr int ROWS = 64;
// The order table is always 128 bytes: orders past 128 are dropped, and missing entries are
// written as 0.
constexpr int ORDER_ENTRIES = 128;

// The cast keeps only the low 8 bits, so -1 becomes 0xFF and 300 becomes 44; signed sample data
// and finetune pass through this unchanged in bit pattern.
void Put8(std::vector<uint8_t> &out, int value)
{
    out.push_back(uint8_t(value));
}

// Only the low 16 bits are written, high byte first: 0x1234 gives 0x12 then 0x34.
void Put16BigEndian(std::vector<uint8_t> &out, uint32_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// Writes exactly size bytes: shorter text is padded with zeros, and longer text is cut with no
// terminator.
void PutText(std::vector<uint8_t> &out, const std::string &text, size_t size)
{
    for (size_t i = 0; i < size; i++)
        out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

// Rounds the byte count up to even, because MOD lengths count 2-byte words: 5 gives 6, and 6 stays
// 6.
size_t EvenSize(const ModSample &sample)
{
    return (sample.data.size() + 1) & ~size_t(1);
}

void PutSampleHeader(std::vector<uint8_t> &out, const ModSample &sample)
{
    PutText(out, sample.name, 22);
    // A negative override means the length comes from the data: 1001 bytes rounds to 1002, which
    // is 501 words. A non-negative override is written as given, whatever the data holds.
    const uint32_t words = sample.length_override >= 0 ? uint32_t(sample.length_override)
                                                       : uint32_t(EvenSize(sample) / 2);
    Put16BigEndian(out, words);
    Put8(out, sample.finetune);
    Put8(out, sample.volume);
    Put16BigEndian(out, sample.loop_start);
    Put16BigEndian(out, sample.loop_length);
}

// One cell in 4 bytes: sample high nibble and period bits 8..11, period bits 0..7, sample low
// nibble and effect, parameter.
void PutCell(std::vector<uint8_t> &out, const ModCell &cell)
{
    // For sample 0x1F with period 428 (0x1AC), this byte is 0x10 | 0x01 = 0x11, the next is 0xAC,
    // and the third is 0xF0 | effect.
    Put8(out, (cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F));
    Put8(out, cell.period & 0xFF);
    Put8(out, ((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F));
    Put8(out, cell.param);
}

// Channels first..first + count - 1 of every row of the pattern.
void PutPatternChannels(std::vector<uint8_t> &out, const ModPattern &pattern, int first, int count)
{
    for (int row = 0; row < ROWS; row++)
    {
        for (int channel = first; channel < first + count; channel++)
        {
            // The key scheme row * 256 + channel matches At, so rows and channels stay distinct
            // only while channel is below 256. Absent cells are written as a default ModCell.
            auto it = pattern.cells.find(row * 256 + channel);
            PutCell(out, it == pattern.cells.end() ? ModCell{} : it->second);
        }
    }
}

bool IsFlt8(const ModBuilder &mod)
{
    // FLT8 handling applies only when all three conditions hold: a 31-sample file, the "FLT8"
    // signature, and exactly 8 channels.
    return !mod.fifteen_samples && mod.signature == "FLT8" && mod.channels == 8;
}

// ProTracker's periods for its three octaves (XM's C-3..B-5), one row per finetune in the
// order its sample header nibble counts: 0..7, then -8..-1.
const uint16_t PROTRACKER_PERIODS[16][36] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
     302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
     300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
     298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
     296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
     294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
     292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
     290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
     288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339,
     320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
     318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
     316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
     314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
     312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
     309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
     307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
     305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},
};

// XM's note number of ProTracker's C-1, the first note of its tables.
constexpr int PROTRACKER_FIRST_NOTE = 37;

}  // namespace

int ModBuilder::AddPattern()
{
    patterns.emplace_back();
    // Returns the new pattern's zero-based index, which is the value the order list and At expect.
    return int(patterns.size()) - 1;
}

ModCell &ModBuilder::At(int pattern, int row, int channel)
{
    // at() throws std::out_of_range for an unknown pattern. The map's operator[] creates an empty
    // cell when the row and channel are new.
    return patterns.at(size_t(pattern)).cells[row * 256 + channel];
}

ModCell &ModBuilder::SetNote(int pattern, int row, int channel, int period, int sample, int effect,
                             int param)
{
    ModCell &cell = At(pattern, row, channel);
    // Each value is narrowed by its cast, so sample 300 is stored as 44 and period 70000 as 4464.
    cell = ModCell{uint16_t(period), uint8_t(sample), uint8_t(effect), uint8_t(param)};
    return cell;
}

int ModBuilder::AddSample(const ModSample &sample)
{
    samples.push_back(sample);
    // Returns the count after the push, so the first sample is 1; this matches cells, where sample
    // 0 means none.
    return int(samples.size());
}

std::vector<uint8_t> ModBuilder::Build() const
{
    const size_t sample_slots = fifteen_samples ? 15 : 31;
    const bool flt8 = IsFlt8(*this);
    std::vector<uint8_t> out;
    PutText(out, name, 20);
    for (size_t i = 0; i < sample_slots; i++)
        PutSampleHeader(out, i < samples.size() ? samples[i] : ModSample{{}, {}, 0, 0, 0, 1});
    // A song length above 255 keeps only its low byte through Put8.
    Put8(out, song_length_override >= 0 ? song_length_override : int(orders.size()));
    // When no restart is set, the byte defaults to 120 for 15-sample files and 127 otherwise.
    Put8(out, restart >= 0 ? restart : fifteen_samples ? 120 : 127);
    for (size_t i = 0; i < ORDER_ENTRIES; i++)
    {
        const int order = i < orders.size() ? orders[i] : 0;
        // Under FLT8 each stored pattern becomes two 4-channel patterns (see below), so order 3 is
        // written as 6.
        Put8(out, flt8 ? order * 2 : order);
    }
    // Only 31-sample files carry the 4-byte signature, which sits between the orders and the
    // patterns.
    if (!fifteen_samples)
        PutText(out, signature, 4);
    for (const ModPattern &pattern : patterns)
    {
        if (flt8)
        {
            // The FLT8 layout writes channels 0..3 for all 64 rows, then channels 4..7, rather
            // than interleaving all 8 channels in each row.
            PutPatternChannels(out, pattern, 0, 4);
            PutPatternChannels(out, pattern, 4, 4);
        }
        else
            PutPatternChannels(out, pattern, 0, channels);
    }
    // Samples beyond the header slots get no data. An odd-length sample gains one zero byte,
    // keeping the data in step with the word count from EvenSize.
    for (size_t i = 0; i < std::min(samples.size(), sample_slots); i++)
    {
        for (int8_t value : samples[i].data)
            Put8(out, value);
        if (samples[i].data.size() & 1)
            Put8(out, 0);
    }
    return out;
}

std::string ModSignature(int channels)
{
    // For example, 4 channels gives "M.K.", 6 gives "6CHN", and 12 gives "12CH".
    if (channels == 4)
        return "M.K.";
    if (channels < 10)
        return std::to_string(channels) + "CHN";
    return std::to_string(channels) + "CH";
}

int ModPeriod(int note, int finetune)
{
    // An out-of-range note or finetune yields period 0.
    if (note < 1 || note > 96 || finetune < -8 || finetune > 7)
        return 0;
    // Each octave below C-1 doubles the period: note 25 at finetune 0 uses note 37's 856 and gives
    // 1712.
    if (note < PROTRACKER_FIRST_NOTE)
        return ModPeriod(note + 12, finetune) * 2;
    // Each octave above the table halves the period: note 73 uses note 61, index 24, which is 214,
    // and gives 107.
    if (note >= PROTRACKER_FIRST_NOTE + 36)
        return ModPeriod(note - 12, finetune) / 2;
    // The & 15 mask maps finetune -8..-1 onto rows 8..15 and leaves 0..7 unchanged, matching the
    // table's row order.
    return PROTRACKER_PERIODS[finetune & 15][note - PROTRACKER_FIRST_NOTE];
}
