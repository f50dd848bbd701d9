// The case modules' builder and the running of one case: renders, calibration, comparison and
// the position of the first difference.
#include "tests/player_ft2/diff/cases.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{

constexpr uint32_t MAX_FRAMES = 44100 * 10;  // a case that does not end stops here

// FastTracker 2 pads its texts with spaces; libopenmpt takes a zero in the title, or another
// tracker name, for a file of some other tracker and then plays it with other mix levels,
// linear panning and its own ramps.
constexpr const char *FT2_TRACKER = "FastTracker v2.00   ";
constexpr const char *CASE_TITLE = "differential case   ";

[[noreturn]] void RejectCell(const char *text, const char *why)
{
    std::fprintf(stderr, "case cell \"%s\": %s\n", text, why);
    std::abort();
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two hex digits, or -- for 0.
int HexByte(const char *text, const char *field)
{
    if (field[0] == '-' && field[1] == '-')
        return 0;
    int hi = HexDigit(field[0]), lo = HexDigit(field[1]);
    if (hi < 0 || lo < 0)
        RejectCell(text, "expected two hex digits or --");
    return hi * 16 + lo;
}

// Effect letters as the format numbers them: 0-9, then A = 10 .. Z = 35.
int EffectNumber(const char *text, char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    RejectCell(text, "unknown effect letter");
}

std::map<uint32_t, Level> calibrations;  // per renderer: rules flags, or REFERENCE; | MOD_CASE
constexpr uint32_t REFERENCE = 0xFFFFFFF;
constexpr uint32_t MOD_CASE = 0x10000000;

// A MOD case's module: the case's cells, then a closing pattern that silences every channel.
std::vector<uint8_t> BuildMod(const DiffCase &c)
{
    ModBuilder mod = ModCaseSong();
    c.build_mod(mod);
    const int closing = mod.AddPattern();
    for (int channel = 0; channel < mod.channels; channel++)
        mod.SetNote(closing, 0, channel, 0, 0, 0xC, 0);
    mod.orders.push_back(uint8_t(closing));
    mod.SetNote(closing, 1, 0, 0, 0, 0xD, 0);  // the pattern's two rows, as the XM cases'
    return mod.Build();
}

// Each renderer's level for instrument 1's C-6 at full volume, centred: the unit of levels.
// MOD cases have their own: sample 1's C-5 on the first channel, and the reference in mono.
Level CalibrationOf(uint32_t renderer)
{
    auto found = calibrations.find(renderer);
    if (found != calibrations.end())
        return found->second;
    std::vector<uint8_t> bytes;
    if (renderer & MOD_CASE)
    {
        DiffCase note{"calibration", Expect::AGREE, "", nullptr,
                      [](ModBuilder &m) { m.SetNote(0, 0, 0, ModCasePeriod("C-5"), 1); }};
        bytes = BuildMod(note);
    }
    else
    {
        CaseSong s;
        s.Pattern(4);
        s.Cell(0, "C-6 01 -- ---");
        bytes = s.Build();
    }
    const bool reference = (renderer & ~MOD_CASE) == REFERENCE;
    Render render = reference
                        ? RenderReference(bytes, 882, MAX_FRAMES, (renderer & MOD_CASE) ? 0 : 100)
                        : RenderPlayer(bytes, renderer & ~MOD_CASE, MAX_FRAMES);
    Level level = MeanLevel(MeasureWindows(render.pcm, 882), 4, 16);
    if (level.left <= 0 || level.right <= 0)
        level = {1, 1};
    calibrations[renderer] = level;
    return level;
}

bool Audible(const std::vector<WindowFeatures> &windows)
{
    for (const WindowFeatures &w : windows)
        if (w.left > 0.5f || w.right > 0.5f)
            return true;
    return false;
}

// "order 1 row 2 tick 3 (0.52 s)": the reference's row at window k, the tick counted from
// the first window of that row.
std::string PositionOf(const Render &reference, int k, uint32_t window_frames)
{
    char text[96];
    const double seconds = double(k) * window_frames / 44100.0;
    if (k >= int(reference.positions.size()))
    {
        std::snprintf(text, sizeof text, "after the reference's end (%.2f s)", seconds);
        return text;
    }
    const RowPosition at = reference.positions[size_t(k)];
    int tick = 0;
    while (k - tick > 0 && reference.positions[size_t(k - tick - 1)].order == at.order &&
           reference.positions[size_t(k - tick - 1)].row == at.row)
        tick++;
    std::snprintf(text, sizeof text, "order %d row %d tick %d (%.2f s)", at.order, at.row, tick,
                  seconds);
    return text;
}

}  // namespace

XmSample SineSample(int length, int amplitude)
{
    std::vector<int8_t> values;
    for (int i = 0; i < length; i++)
        values.push_back(int8_t(std::lround(amplitude * std::sin(2 * M_PI * i / length))));
    XmSample s = XmSampleFrom8(values);
    s.loop_type = 1;
    s.loop_start = 0;
    s.loop_length = uint32_t(length);
    return s;
}

XmInstrument SineInstrument(uint8_t volume, uint8_t panning)
{
    XmInstrument ins;
    XmSample s = SineSample();
    s.volume = volume;
    s.panning = panning;
    ins.samples.push_back(s);
    return ins;
}

CaseSong::CaseSong()
{
    xm.name = CASE_TITLE;
    xm.tracker_name = FT2_TRACKER;
    xm.channels = 1;
    xm.speed = 6;
    xm.bpm = 125;
    xm.AddInstrument(SineInstrument());
    xm.AddInstrument(SineInstrument(48, 0x30));
}

int CaseSong::Pattern(int rows)
{
    pattern = xm.AddPattern(rows);
    xm.orders.push_back(uint8_t(pattern));
    return pattern;
}

void CaseSong::Cell(int row, const char *text, int channel)
{
    if (std::strlen(text) != 13 || text[3] != ' ' || text[6] != ' ' || text[9] != ' ')
        RejectCell(text, "expected \"NNN II VV EPP\"");
    if (pattern < 0)
        RejectCell(text, "no pattern yet");
    XmCell &cell = xm.At(pattern, row, channel);
    std::string note(text, 3);
    if (note == "===")
        cell.note = 97;
    else if (note != "---" && (cell.note = uint8_t(XmNote(note.c_str()))) == 0)
        RejectCell(text, "unknown note");
    cell.instrument = uint8_t(HexByte(text, text + 4));
    cell.volume = uint8_t(HexByte(text, text + 7));
    if (std::strncmp(text + 10, "---", 3) != 0)
    {
        cell.effect = uint8_t(EffectNumber(text, text[10]));
        cell.param = uint8_t(HexByte(text, text + 11));
    }
}

std::vector<uint8_t> CaseSong::Build() const
{
    XmBuilder out = xm;
    int closing = out.AddPattern(2);
    for (int channel = 0; channel < out.channels; channel++)
        out.SetNote(closing, 0, channel, 0, 0, 0, 0xC, 0);
    out.orders.push_back(uint8_t(closing));
    return out.Build();
}

ModBuilder ModCaseSong()
{
    ModBuilder mod;
    mod.name = "differential case";
    mod.orders = {0};
    mod.AddPattern();
    for (uint8_t volume : {64, 48})
    {
        ModSample s;
        for (int16_t value : SineSample().data)
            s.data.push_back(int8_t(value / 256));
        s.volume = volume;
        s.loop_start = 0;
        s.loop_length = 16;
        mod.AddSample(s);
    }
    return mod;
}

int ModCasePeriod(const char *note)
{
    return ModPeriod(XmNote(note));
}

std::vector<uint8_t> BuildCase(const DiffCase &c, uint32_t *window_frames)
{
    if (c.build_mod != nullptr)
    {
        if (window_frames)
            *window_frames = 110250 / 125;
        return BuildMod(c);
    }
    CaseSong s;
    c.build(s);
    if (window_frames)
        *window_frames = 110250 / uint32_t(s.xm.bpm);
    return s.Build();
}

CaseResult RunCase(const DiffCase &c, uint32_t rules)
{
    uint32_t window = 882;
    const std::vector<uint8_t> bytes = BuildCase(c, &window);
    const bool mod = c.build_mod != nullptr;
    const Render reference = RenderReference(bytes, window, MAX_FRAMES, mod ? 0 : 100);
    const Render ours = RenderPlayer(bytes, rules, MAX_FRAMES);
    CaseResult result;
    const uint32_t kind = mod ? MOD_CASE : 0;
    result.reference = MeasureWindows(reference.pcm, window, CalibrationOf(REFERENCE | kind));
    result.ours = MeasureWindows(ours.pcm, window, CalibrationOf(rules | kind));
    // FastTracker 2 plays a MOD's periods on its own clock, 8363 Hz x 1712 for C-4, where a
    // PAL Amiga (and libopenmpt) plays them at 3546895 Hz x 4: 0.9 % (15.7 cents) lower. The
    // reference's pitch is moved by that much, so that the cases compare the notes.
    if (mod)
    {
        for (WindowFeatures &w : result.reference)
            w.pitch *= float(8363.0 * 1712.0 / (3546895.0 * 4.0));
    }
    result.rendered = !ours.pcm.empty() && Audible(result.reference) &&
                      (mod || ReferenceTracker(bytes) == "FastTracker 2 or compatible");
    result.comparison = CompareRenders(result.ours, result.reference);
    if (result.comparison.first >= 0)
        result.first = PositionOf(reference, result.comparison.first, window) + ": " +
                       DescribeDifference(result.comparison.first_difference);
    for (const RowPosition &p : reference.positions)
        result.rows.push_back(std::to_string(p.order) + "/" + std::to_string(p.row));
    return result;
}
