// The arrangement of the program's song: D minor, 96 beats a minute at 8 rows a beat (speed 6,
// 192 BPM, 78.125 ms a row, so each 64-row pattern lasts the 5 s of the visual row clock).
// Form: intro, theme A twice, section B, a break, B again, A again, and an ending that slows
// down into a shortened last pattern, after which the song runs on at its restart position.
// Sixty bars, two per order position.
#include "data/composer/song.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "data/composer/synth.h"

namespace compose
{
namespace
{

// [SECTION] Layout of the song

constexpr int CHANNELS = 12;
constexpr int POSITIONS = 30;
constexpr int ROWS = 64;
constexpr int BAR = 32;  // rows per bar of 4/4
constexpr int BARS = POSITIONS * 2;

enum Channel
{
    CH_KICK,
    CH_SNARE,
    CH_HAT,
    CH_BASS,
    CH_PAD,  // three channels, one per chord voice
    CH_LEAD = CH_PAD + 3,
    CH_ECHO,
    CH_CHIP,
    CH_PLUCK,
    CH_FX,
};

enum Instrument
{
    INS_KICK = 1,
    INS_SNARE,
    INS_HAT,
    INS_BASS,
    INS_PAD,
    INS_LEAD,
    INS_CHIP,
    INS_PLUCK,
    INS_CRASH,
    INS_RISER,
};

// Effect numbers and volume column commands.
enum Effect
{
    FX_ARPEGGIO = 0x0,
    FX_PORTA_UP = 0x1,
    FX_PORTA_DOWN = 0x2,
    FX_TONE_PORTA = 0x3,
    FX_VIBRATO = 0x4,
    FX_VIBRATO_SLIDE = 0x6,
    FX_TREMOLO = 0x7,
    FX_PANNING = 0x8,
    FX_VOLUME_SLIDE = 0xA,
    FX_SET_VOLUME = 0xC,
    FX_BREAK = 0xD,
    FX_EXTENDED = 0xE,
    FX_SPEED = 0xF,
    FX_PANNING_SLIDE = 25,  // P
    FX_RETRIGGER = 27,      // R
};
constexpr uint8_t EX_LOOP = 0x60;
constexpr uint8_t EX_RETRIGGER = 0x90;
constexpr uint8_t EX_DELAY = 0xD0;
constexpr uint8_t KEY_OFF = 97;

uint8_t Volume(int v)
{
    return static_cast<uint8_t>(0x10 + (v < 0 ? 0 : v > 64 ? 64 : v));
}
uint8_t VolumePanning(int nibble)
{
    return static_cast<uint8_t>(0xC0 + nibble);
}

// "C-4" style names: letter, optional # or b, octave digit. C-4 is note 49.
uint8_t Note(const std::string &name)
{
    static const int semitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int s = semitone[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#')
        ++s, ++i;
    else if (name[i] == 'b')
        --s, ++i;
    int octave = name[i] - '0';
    return static_cast<uint8_t>(octave * 12 + s + 1);
}

// Mixing levels, volume 0..64 of each part's loudest notes. A channel at 64 in the centre gives
// at most a quarter of full scale on each side, so the full sections need nearly every part
// near the top to reach -12 dBFS RMS; the pads pump under the kick to keep the peaks below
// full scale.
constexpr int LEVEL_KICK = 60;
constexpr int LEVEL_SNARE = 54;
constexpr int LEVEL_HAT = 56;
constexpr int LEVEL_BASS = 64;
constexpr int LEVEL_PAD = 52;
constexpr int LEVEL_LEAD = 64;
constexpr int LEVEL_CHIP = 28;
constexpr int LEVEL_PLUCK = 38;
constexpr int LEVEL_CRASH = 44;
constexpr int LEVEL_RISER = 48;

// [SECTION] Harmony

struct Chord
{
    const char *name;
    const char *voicing[3];  // pad voices, low to high
    const char *bass;        // root in the bass register
    uint8_t arpeggio;        // 0xy: the chord's third and fifth above the root
};

const Chord CHORDS[] = {
    {"Dm", {"A3", "D4", "F4"},  "D2",  0x37},
    {"Bb", {"Bb3", "D4", "F4"}, "Bb1", 0x47},
    {"F",  {"A3", "C4", "F4"},  "F2",  0x47},
    {"C",  {"G3", "C4", "E4"},  "C2",  0x47},
    {"Gm", {"G3", "Bb3", "D4"}, "G1",  0x37},
    {"A",  {"A3", "C#4", "E4"}, "A1",  0x47},
    {"Am", {"A3", "C4", "E4"},  "A1",  0x37},
};

const Chord &FindChord(const std::string &name)
{
    for (const Chord &c : CHORDS)
        if (name == c.name)
            return c;
    return CHORDS[0];
}

// One chord a bar, all sixty bars.
const char *const PROGRESSION[BARS] = {
    // intro
    "Dm", "Bb", "F", "C", "Dm", "Bb", "F", "C",
    // theme A, twice
    "Dm", "Bb", "F", "C", "Dm", "Bb", "Gm", "A", "Dm", "Bb", "F", "C", "Dm", "Bb", "Gm", "A",
    // section B
    "Bb", "C", "Am", "Dm", "Gm", "C", "F", "A",
    // break
    "Dm", "Bb", "F", "C", "Gm", "Bb", "A", "A",
    // section B again
    "Bb", "C", "Am", "Dm", "Gm", "C", "F", "A",
    // theme A again
    "Dm", "Bb", "F", "C", "Dm", "Bb", "Gm", "A",
    // ending
    "Dm", "Bb", "A", "Dm"};

// Bar numbers where the sections start.
constexpr int BAR_INTRO = 0;
constexpr int BAR_A = 8;
constexpr int BAR_B = 24;
constexpr int BAR_BREAK = 32;
constexpr int BAR_B2 = 40;
constexpr int BAR_A2 = 48;
constexpr int BAR_END = 56;

// The break's second pattern holds a half bar that its pattern loop plays twice, then a whole
// bar, then a pattern break: 16 x 2 + 32 = 64 rows, so the song keeps 5 s a pattern.
constexpr int LOOP_POSITION = 17;
constexpr int LOOP_BAR = 2 * LOOP_POSITION;

// The last pattern is cut short after this row; at its end the order table runs out and the
// song goes on at the restart position (or ends, when the player is told not to loop).
constexpr int END_ROW = 55;
constexpr int RESTART_POSITION = 1;

// [SECTION] The timeline: every row of the song, position by position

struct Timeline
{
    std::vector<XmCell> cells = std::vector<XmCell>(POSITIONS * ROWS * CHANNELS);
    XmCell &At(int row, int channel)
    {
        return cells[static_cast<size_t>(row) * CHANNELS + channel];
    }
};

Timeline timeline;

// First row of a bar and its length in rows (the loop bar is half a bar, played twice).
int BarStart(int bar)
{
    int position = bar / 2;
    if (bar == LOOP_BAR + 1)
        return position * ROWS + 16;
    return position * ROWS + (bar % 2) * BAR;
}
int BarLength(int bar)
{
    return bar == LOOP_BAR ? 16 : BAR;
}

const Chord &ChordOf(int bar)
{
    return FindChord(PROGRESSION[bar]);
}

void Put(int row, int channel, uint8_t note, uint8_t instrument, uint8_t volume = 0,
         uint8_t effect = 0, uint8_t param = 0)
{
    timeline.At(row, channel) = {note, instrument, volume, effect, param};
}
void PutEffect(int row, int channel, uint8_t effect, uint8_t param)
{
    XmCell &c = timeline.At(row, channel);
    c.effect = effect;
    c.param = param;
}

// [SECTION] Melody

// Lays out a line written as "A4:2 D5:1 ~E5:1 -:2 | ...": note and length in eighths (4 rows);
// "-" rests, "~" glides into the note with a tone portamento instead of striking it, "|" is a
// bar line for the reader. Long notes get a delayed vibrato; a rest releases the note.
// Returns the row after the line.
int PlayLine(int row, int channel, const char *line, int volume, int glide_speed = 0x0C)
{
    const char *p = line;
    bool sounding = false;
    while (*p)
    {
        while (*p == ' ' || *p == '|')
            ++p;
        if (!*p)
            break;
        bool glide = false;
        if (*p == '~')
            glide = true, ++p;
        std::string name;
        while (*p && *p != ':')
            name += *p++;
        ++p;
        int eighths = 0;
        while (*p >= '0' && *p <= '9')
            eighths = eighths * 10 + (*p++ - '0');
        int rows = eighths * 4;
        if (name == "-")
        {
            if (sounding)
                Put(row, channel, KEY_OFF, 0);
            sounding = false;
        }
        else if (glide && sounding)
        {
            Put(row, channel, Note(name), 0, 0, FX_TONE_PORTA, static_cast<uint8_t>(glide_speed));
            for (int r = 1; r < rows && r < 8; ++r)
                PutEffect(row + r, channel, FX_TONE_PORTA, 0);
        }
        else
        {
            Put(row, channel, Note(name), INS_LEAD, Volume(volume));
            sounding = true;
        }
        // Vibrato sets in after the first beat of a note of a beat and a half or more.
        if (name != "-" && rows >= 12)
            for (int r = 8; r < rows; ++r)
                if (timeline.At(row + r, channel).effect == 0)
                    PutEffect(row + r, channel, FX_VIBRATO, r == 8 ? 0x43 : 0x00);
        row += rows;
    }
    return row;
}

// The lead's echo: the lead line three rows later (a dotted sixteenth), quieter and panned
// right, from row `from` up to row `to`.
void EchoLead(int from, int to)
{
    for (int row = from; row < to; ++row)
    {
        XmCell echo = timeline.At(row, CH_LEAD);
        if (echo.volume >= 0x10 && echo.volume <= 0x50)
            echo.volume = Volume((echo.volume - 0x10) * 2 / 5);
        if (echo.note && echo.note != KEY_OFF && echo.instrument && echo.effect == 0)
        {
            echo.effect = FX_PANNING;
            echo.param = 0xD0;
        }
        timeline.At(row + 3, CH_ECHO) = echo;
    }
}

// [SECTION] Accompaniment

// Sustained chords on the three pad channels, panned left, centre and right through the
// volume column. `strum` delays the upper voices by a tick each (note delay); without it a
// `volume` other than 0 sets a softer level than the instrument's own.
void PlayPads(int first_bar, int last_bar, bool strum, int volume = 0)
{
    static const int pan[3] = {0x2, 0x8, 0xD};
    for (int bar = first_bar; bar <= last_bar; ++bar)
    {
        const Chord &chord = ChordOf(bar);
        if (bar > first_bar && bar != LOOP_BAR + 1 && &chord == &ChordOf(bar - 1))
            continue;  // same chord: let it ring on
        for (int v = 0; v < 3; ++v)
        {
            uint8_t effect = strum && v ? FX_EXTENDED : volume ? FX_SET_VOLUME : 0;
            uint8_t param = strum && v ? static_cast<uint8_t>(EX_DELAY + v) : volume;
            Put(BarStart(bar), CH_PAD + v, Note(chord.voicing[v]), INS_PAD, VolumePanning(pan[v]),
                effect, param);
        }
    }
}

// The pads duck under each full kick and swell back within half a beat: the pumping of dance
// music, which also keeps the kick's attack from piling onto a full chord.
void PumpPads(int first_bar, int last_bar, const char *kicks)
{
    for (int bar = first_bar; bar <= last_bar; ++bar)
        for (int r = 0; kicks[r] && r < BarLength(bar); ++r)
        {
            if (kicks[r] != 'x' && kicks[r] != 'k')
                continue;
            int row = BarStart(bar) + r;
            for (int v = 0; v < 3; ++v)
            {
                if (timeline.At(row, CH_PAD + v).effect == 0)
                    PutEffect(row, CH_PAD + v, FX_SET_VOLUME, LEVEL_PAD * 4 / 9);
                for (int k = 1; k <= 4; ++k)
                    if (timeline.At(row + k, CH_PAD + v).volume == 0)
                        timeline.At(row + k, CH_PAD + v).volume = 0x71;
            }
        }
}

void ReleasePads(int row)
{
    for (int v = 0; v < 3; ++v)
        Put(row, CH_PAD + v, KEY_OFF, 0);
}

enum BassStyle
{
    BASS_LONG,   // one note a bar, gliding into the next root
    BASS_PUMP,   // straight eighths with octave jumps
    BASS_DRIVE,  // dotted eighths, 3 + 3 + 2 sixteenths a half bar
};

void PlayBass(int first_bar, int last_bar, BassStyle style)
{
    for (int bar = first_bar; bar <= last_bar; ++bar)
    {
        uint8_t root = Note(ChordOf(bar).bass);
        int start = BarStart(bar);
        int length = BarLength(bar);
        if (style == BASS_LONG)
        {
            if (bar == first_bar)
                Put(start, CH_BASS, root, INS_BASS, Volume(LEVEL_BASS - 4));
            else
                Put(start, CH_BASS, root, 0, 0, FX_TONE_PORTA, 0x10);
            for (int r = 1; r < 6; ++r)
                PutEffect(start + r, CH_BASS, FX_TONE_PORTA, 0);
            continue;
        }
        static const int pump_octave[8] = {0, 0, 12, 0, 0, 12, 0, 12};
        static const int drive_rows[6] = {0, 6, 12, 16, 22, 28};
        static const int drive_octave[6] = {0, 0, 12, 0, 0, 12};
        int count = style == BASS_PUMP ? 8 : 6;
        for (int i = 0; i < count; ++i)
        {
            int r = style == BASS_PUMP ? i * 4 : drive_rows[i];
            if (r >= length)
                break;
            int octave = style == BASS_PUMP ? pump_octave[i] : drive_octave[i];
            int volume =
                (style == BASS_PUMP ? (i % 2 == 0) : (r % 16 == 0)) ? LEVEL_BASS : LEVEL_BASS - 8;
            Put(start + r, CH_BASS, static_cast<uint8_t>(root + octave), INS_BASS, Volume(volume));
            Put(start + r + 3, CH_BASS, KEY_OFF, 0);
        }
    }
}

// Broken chords on the pluck: eighths or sixteenths through the chord and its octave. The
// off-beat sixteenths come a tick late, which gives the figure a light swing.
void PlayPluck(int first_bar, int last_bar, bool sixteenths, int volume)
{
    static const int figure[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 2, 3, 2, 1};
    for (int bar = first_bar; bar <= last_bar; ++bar)
    {
        const Chord &chord = ChordOf(bar);
        uint8_t tones[4] = {static_cast<uint8_t>(Note(chord.voicing[0]) + 12),
                            static_cast<uint8_t>(Note(chord.voicing[1]) + 12),
                            static_cast<uint8_t>(Note(chord.voicing[2]) + 12),
                            static_cast<uint8_t>(Note(chord.voicing[0]) + 24)};
        int step = sixteenths ? 2 : 4;
        for (int r = 0, i = 0; r < BarLength(bar); r += step, ++i)
        {
            bool offbeat = sixteenths && (i % 2 == 1);
            int v = (r % 8 == 0) ? volume : volume * 3 / 4;
            Put(BarStart(bar) + r, CH_PLUCK, tones[figure[i % 16]], INS_PLUCK, Volume(v),
                offbeat ? FX_EXTENDED : 0, offbeat ? static_cast<uint8_t>(EX_DELAY + 1) : 0);
        }
    }
}

// Chip arpeggios: the chord's root struck every eighth, spun into the triad by 0xy.
void PlayChip(int first_bar, int last_bar, int volume)
{
    for (int bar = first_bar; bar <= last_bar; ++bar)
    {
        const Chord &chord = ChordOf(bar);
        uint8_t root = static_cast<uint8_t>(Note(chord.bass) + 36);
        for (int r = 0; r < BarLength(bar); ++r)
        {
            int row = BarStart(bar) + r;
            if (r % 4 == 0)
                Put(row, CH_CHIP, root, INS_CHIP, Volume(r % 8 == 0 ? volume : volume * 2 / 3),
                    FX_ARPEGGIO, chord.arpeggio);
            else
                PutEffect(row, CH_CHIP, FX_ARPEGGIO, chord.arpeggio);
        }
    }
}

// [SECTION] Drums

// A drum bar written one character a row: '.' nothing, letters pick a hit from the table.
struct Hit
{
    char symbol;
    int channel;
    uint8_t instrument;
    const char *note;
    int volume;
    uint8_t effect;
    uint8_t param;
};

const Hit HITS[] = {
    {'x', CH_KICK,  INS_KICK,  "C4", LEVEL_KICK,          0,           0               },
    {'k', CH_KICK,  INS_KICK,  "C4", LEVEL_KICK * 2 / 3,  0,           0               },
    {'s', CH_SNARE, INS_SNARE, "C4", LEVEL_SNARE,         0,           0               },
    {'g', CH_SNARE, INS_SNARE, "C4", LEVEL_SNARE * 2 / 5, FX_EXTENDED, EX_DELAY + 3    }, // late ghost
    {'c', CH_HAT,   INS_HAT,   "C4", LEVEL_HAT,           0,           0               },
    {'h', CH_HAT,   INS_HAT,   "C4", LEVEL_HAT * 3 / 5,   0,           0               },
    {'o', CH_HAT,   INS_HAT,   "D4", LEVEL_HAT * 7 / 8,   0,           0               },
    {'t', CH_HAT,   INS_HAT,   "C4", LEVEL_HAT * 3 / 4,   FX_EXTENDED, EX_RETRIGGER + 2}, // stutter
};

void PlayDrumBar(int bar, const char *pattern)
{
    for (int r = 0; pattern[r] && r < BarLength(bar); ++r)
        for (const Hit &hit : HITS)
            if (hit.symbol == pattern[r])
                Put(BarStart(bar) + r, hit.channel, Note(hit.note), hit.instrument,
                    Volume(hit.volume), hit.effect, hit.param);
}

void PlayDrums(int first_bar, int last_bar, std::initializer_list<const char *> layers,
               const char *fill = nullptr)
{
    for (int bar = first_bar; bar <= last_bar; ++bar)
    {
        bool fill_bar = fill && (bar - first_bar) % 4 == 3;
        for (const char *layer : layers)
            PlayDrumBar(bar, layer);
        if (fill_bar)
            PlayDrumBar(bar, fill);
    }
}

const char *const KICK_A = "x...............x.....k.........";
const char *const KICK_B = "x.......k.......x.......k.......";
const char *const SNARE = "........s...............s.....g.";
const char *const HATS_A = "c.h.c.h.c.h.c.h.c.h.c.h.c.h.o.h.";
const char *const HATS_B = "c.h.o.h.c.h.o.h.c.h.o.h.c.h.o.h.";
const char *const HATS_SOFT = "h...h...h...h...h...h...h...h...";
const char *const FILL = "..........................t.t.t.";

void Crash(int row, int volume)
{
    Put(row, CH_FX, Note("C4"), INS_CRASH, Volume(volume));
    // The tail drifts right a little.
    for (int r = 1; r <= 6; ++r)
        PutEffect(row + r, CH_FX, FX_PANNING_SLIDE, r == 1 ? 0x10 : 0x00);
}

// Noise that climbs a bar through portamento up while it swells, into the next downbeat.
void Riser(int bar)
{
    int start = BarStart(bar);
    Put(start, CH_FX, Note("C3"), INS_RISER, Volume(LEVEL_RISER / 6), FX_PORTA_UP, 0x02);
    for (int r = 1; r < 32; ++r)
        Put(start + r, CH_FX, 0, 0, Volume(LEVEL_RISER / 6 + r * LEVEL_RISER * 5 / 6 / 31),
            FX_PORTA_UP, 0x00);
}

// A snare build over a bar: eighths, then sixteenths, then a multi-retrigger roll that grows
// louder by two at every hit.
void SnareBuild(int bar)
{
    int start = BarStart(bar);
    for (int r = 0; r < 16; r += 4)
        Put(start + r, CH_SNARE, Note("C4"), INS_SNARE, Volume(LEVEL_SNARE / 2 + r));
    for (int r = 16; r < 24; r += 2)
        Put(start + r, CH_SNARE, Note("C4"), INS_SNARE, Volume(LEVEL_SNARE * 2 / 3 + r - 16));
    Put(start + 24, CH_SNARE, Note("C4"), INS_SNARE, Volume(LEVEL_SNARE * 2 / 3), FX_RETRIGGER,
        0xA3);
    for (int r = 25; r < 32; ++r)
        PutEffect(start + r, CH_SNARE, FX_RETRIGGER, 0x00);
}

// [SECTION] The lead's lines, in eighths

const char *const THEME_A1 = "A4:2 D5:1 E5:1 F5:3 E5:1 | D5:3 C5:1 Bb4:2 D5:2 |"
                             " C5:6 A4:1 C5:1 | E5:3 D5:1 C5:2 E5:2";
const char *const THEME_A2 = "A4:2 D5:1 E5:1 F5:3 ~G5:1 | A5:3 G5:1 F5:2 D5:2 |"
                             " Bb5:3 A5:1 G5:2 F5:2 | E5:4 F5:1 E5:1 D5:1 C#5:1";
const char *const THEME_A2_TO_B = "A4:2 D5:1 E5:1 F5:3 ~G5:1 | A5:3 G5:1 F5:2 D5:2 |"
                                  " Bb5:3 A5:1 G5:2 F5:2 | E5:2 C#5:2 E5:2 A5:2";
const char *const THEME_B = "D5:1 F5:1 Bb5:3 A5:1 G5:2 | G5:3 A5:1 G5:2 E5:2 |"
                            " A5:3 G5:1 E5:2 C5:2 | D5:6 F5:1 A5:1 |"
                            " Bb5:3 A5:1 G5:2 D5:2 | E5:2 G5:2 C6:3 Bb5:1 |"
                            " A5:3 G5:1 F5:2 A5:2 | A5:2 G5:1 F5:1 E5:4";
const char *const BREAK_1 = "A5:6 G5:1 F5:1 | F5:6 -:2";
const char *const BREAK_3 = "D5:3 Bb4:1 D5:2 G5:2 | ~F5:6 -:2";
const char *const BREAK_4 = "E5:6 ~F5:1 ~E5:1 | E5:4 -:4";
const char *const ENDING = "A4:2 D5:1 E5:1 F5:3 E5:1 | D5:3 C5:1 Bb4:2 F5:2 | E5:3 F5:1 E5:2 C#5:2";

// [SECTION] The song, section by section

void ComposeIntro()
{
    // Pads fade in from silence over the first bar; the song's restart skips this pattern.
    PlayPads(BAR_INTRO, BAR_INTRO + 7, true);
    for (int v = 0; v < 3; ++v)
    {
        timeline.At(0, CH_PAD + v).volume = Volume(2);  // no pan here: the slide needs it
        timeline.At(0, CH_PAD + v).effect = v ? FX_EXTENDED : 0;
        for (int r = 4; r < 30; r += 7)
            PutEffect(r, CH_PAD + v, FX_VOLUME_SLIDE, 0x20);
    }
    PlayPluck(BAR_INTRO + 2, BAR_INTRO + 5, false, LEVEL_PLUCK);
    PlayPluck(BAR_INTRO + 6, BAR_INTRO + 7, true, LEVEL_PLUCK + 2);
    PlayDrums(BAR_INTRO + 2, BAR_INTRO + 3, {HATS_SOFT});
    PlayDrums(BAR_INTRO + 4, BAR_INTRO + 6, {KICK_A, HATS_A});
    PlayDrums(BAR_INTRO + 7, BAR_INTRO + 7, {KICK_B, HATS_A});
    PlayBass(BAR_INTRO + 4, BAR_INTRO + 7, BASS_LONG);
    PlayChip(BAR_INTRO + 6, BAR_INTRO + 7, LEVEL_CHIP - 2);
    SnareBuild(BAR_INTRO + 7);
    Riser(BAR_INTRO + 7);
}

void ComposeThemeA(int bar, bool second_pass_to_b)
{
    PlayPads(bar, bar + 15, false);
    PlayBass(bar, bar + 15, BASS_PUMP);
    PlayDrums(bar, bar + 15, {KICK_A, SNARE, HATS_A}, FILL);
    PumpPads(bar, bar + 15, KICK_A);
    Crash(BarStart(bar), LEVEL_CRASH);
    Crash(BarStart(bar + 8), LEVEL_CRASH - 4);
    int row = PlayLine(BarStart(bar), CH_LEAD, THEME_A1, LEVEL_LEAD);
    row = PlayLine(row, CH_LEAD, THEME_A2, LEVEL_LEAD);
    row = PlayLine(row, CH_LEAD, THEME_A1, LEVEL_LEAD);
    PlayLine(row, CH_LEAD, second_pass_to_b ? THEME_A2_TO_B : THEME_A2, LEVEL_LEAD);
    EchoLead(BarStart(bar + 8) - 3, BarStart(bar + 16) - 3);
    PlayPluck(bar + 8, bar + 15, true, LEVEL_PLUCK - 6);
}

void ComposeThemeB(int bar, bool full)
{
    PlayPads(bar, bar + 7, false);
    PlayBass(bar, bar + 7, BASS_DRIVE);
    PlayDrums(bar, bar + 7, {KICK_B, SNARE, HATS_B}, FILL);
    PumpPads(bar, bar + 7, KICK_B);
    PlayChip(bar, bar + 7, full ? LEVEL_CHIP : LEVEL_CHIP - 2);
    Crash(BarStart(bar), LEVEL_CRASH);
    PlayLine(BarStart(bar), CH_LEAD, THEME_B, LEVEL_LEAD - 2);
    if (full)
    {
        EchoLead(BarStart(bar) - 3, BarStart(bar + 8) - 3);
        PlayPluck(bar, bar + 7, true, LEVEL_PLUCK - 8);
    }
}

void ComposeBreak()
{
    int bar = BAR_BREAK;
    // The drop: kick and crash, and the bass dives from its root.
    PlayDrumBar(bar, "x");
    Crash(BarStart(bar), LEVEL_CRASH + 6);
    Put(BarStart(bar), CH_BASS, Note("D2"), INS_BASS, Volume(LEVEL_BASS), FX_PORTA_DOWN, 0x08);
    for (int r = 1; r < 12; ++r)
        PutEffect(BarStart(bar) + r, CH_BASS, FX_PORTA_DOWN, 0x00);
    Put(BarStart(bar) + 12, CH_BASS, KEY_OFF, 0);
    PlayPads(bar, bar + 7, false, LEVEL_PAD * 2 / 3);
    // A slow tremolo on the middle pad voice while the drums rest.
    for (int r = 0; r < 2 * BAR; ++r)
        if (timeline.At(BarStart(bar) + r, CH_PAD + 1).effect == 0)
            PutEffect(BarStart(bar) + r, CH_PAD + 1, FX_TREMOLO, r == 0 ? 0x34 : 0x00);
    PlayLine(BarStart(bar), CH_LEAD, BREAK_1, LEVEL_LEAD - 2);

    // The loop pattern: the pluck's half bar twice over, then the lead answers.
    PlayPluck(LOOP_BAR, LOOP_BAR + 1, true, LEVEL_PLUCK - 2);
    PutEffect(BarStart(LOOP_BAR), CH_KICK, FX_EXTENDED, EX_LOOP);
    PutEffect(BarStart(LOOP_BAR) + 15, CH_KICK, FX_EXTENDED, EX_LOOP + 1);
    PlayLine(BarStart(LOOP_BAR + 1), CH_LEAD, "E5:6 D5:1 E5:1", LEVEL_LEAD - 2);
    PutEffect(BarStart(LOOP_BAR + 1) + 31, CH_SNARE, FX_BREAK, 0x00);

    PlayLine(BarStart(bar + 4), CH_LEAD, BREAK_3, LEVEL_LEAD - 2);
    PlayPluck(bar + 4, bar + 5, true, LEVEL_PLUCK - 4);
    PlayDrums(bar + 4, bar + 5, {HATS_SOFT});
    PlayBass(bar + 4, bar + 7, BASS_LONG);
    PlayLine(BarStart(bar + 6), CH_LEAD, BREAK_4, LEVEL_LEAD - 2);
    PlayDrums(bar + 6, bar + 7, {KICK_B, HATS_A});
    PlayChip(bar + 6, bar + 7, LEVEL_CHIP - 4);
    SnareBuild(bar + 7);
    Riser(bar + 7);
}

void ComposeEnding()
{
    int bar = BAR_END;
    PlayPads(bar, bar + 3, false);
    PlayBass(bar, bar + 2, BASS_PUMP);
    PlayDrums(bar, bar + 1, {KICK_A, SNARE, HATS_A});
    PumpPads(bar, bar + 2, KICK_A);
    PlayDrums(bar + 2, bar + 2, {KICK_B, SNARE, HATS_A}, nullptr);
    PlayDrumBar(bar + 2, "........................s.s.s.ss");
    Crash(BarStart(bar), LEVEL_CRASH - 4);
    PlayLine(BarStart(bar), CH_LEAD, ENDING, LEVEL_LEAD);

    // The song slows into its last chord...
    int last = BarStart(bar + 3);
    PutEffect(BarStart(bar + 2) + 16, CH_FX, FX_SPEED, 176);
    PutEffect(BarStart(bar + 2) + 24, CH_FX, FX_SPEED, 160);
    PlayDrumBar(bar + 3, "x");
    Crash(last, LEVEL_CRASH + 2);
    PutEffect(last + 8, CH_FX, FX_SPEED, 144);
    Put(last, CH_BASS, Note("D2"), INS_BASS, Volume(LEVEL_BASS));
    Put(last, CH_LEAD, Note("D5"), INS_LEAD, Volume(LEVEL_LEAD + 2));
    for (int r = 8; r < 20; ++r)
        PutEffect(last + r, CH_LEAD, FX_VIBRATO_SLIDE, r == 8 ? 0x02 : 0x00);
    // ...fades, and goes back to the restart position.
    for (int v = 0; v < 3; ++v)
        for (int r = 12; r < 22; r += 2)
            PutEffect(last + r, CH_PAD + v, FX_VOLUME_SLIDE, 0x01);
    Put(last + 20, CH_LEAD, KEY_OFF, 0);
    Put(last + 20, CH_BASS, KEY_OFF, 0);
    ReleasePads(last + 22);
    EchoLead(BarStart(bar) - 3, last + 21);
}

void ComposeTimeline()
{
    timeline = Timeline();
    // Speed and tempo are set where the song starts and again where it restarts, after the
    // ending's slow-down.
    PutEffect(0, CH_FX, FX_SPEED, 6);
    PutEffect(0, CH_KICK, FX_SPEED, 192);
    PutEffect(RESTART_POSITION * ROWS, CH_KICK, FX_SPEED, 6);
    PutEffect(RESTART_POSITION * ROWS, CH_FX, FX_SPEED, 192);

    ComposeIntro();
    ComposeThemeA(BAR_A, true);
    ComposeThemeB(BAR_B, false);
    ComposeBreak();
    ComposeThemeB(BAR_B2, true);
    // Theme A once more, one pass of its eight bars, with everything playing.
    {
        int bar = BAR_A2;
        PlayPads(bar, bar + 7, false);
        PlayBass(bar, bar + 7, BASS_PUMP);
        PlayDrums(bar, bar + 7, {KICK_A, SNARE, HATS_A}, FILL);
        PumpPads(bar, bar + 7, KICK_A);
        PlayChip(bar, bar + 7, LEVEL_CHIP);
        PlayPluck(bar, bar + 7, true, LEVEL_PLUCK - 4);
        Crash(BarStart(bar), LEVEL_CRASH + 2);
        int row = PlayLine(BarStart(bar), CH_LEAD, THEME_A1, LEVEL_LEAD + 2);
        PlayLine(row, CH_LEAD, THEME_A2, LEVEL_LEAD + 2);
        EchoLead(BarStart(bar) - 3, BarStart(bar + 8) - 3);
    }
    ComposeEnding();
}

// [SECTION] Patterns

// The first `rows` rows of an order position. Empty cells stay out of the map (absent means
// empty), so that two patterns are equal exactly when their maps are.
XmPattern CutPattern(int position, int rows)
{
    XmPattern pattern;
    pattern.rows = rows;
    for (int row = 0; row < rows; ++row)
        for (int channel = 0; channel < CHANNELS; ++channel)
        {
            const XmCell &c = timeline.At(position * ROWS + row, channel);
            if (c.note || c.instrument || c.volume || c.effect || c.param)
                pattern.cells[row * 256 + channel] = c;
        }
    return pattern;
}

bool SameCell(const XmCell &a, const XmCell &b)
{
    return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume &&
           a.effect == b.effect && a.param == b.param;
}

bool SamePattern(const XmPattern &a, const XmPattern &b)
{
    auto same = [](const auto &x, const auto &y)
    { return x.first == y.first && SameCell(x.second, y.second); };
    return a.rows == b.rows &&
           std::equal(a.cells.begin(), a.cells.end(), b.cells.begin(), b.cells.end(), same);
}

// [SECTION] Instruments

// Points are (tick, value 0..64); sustain and loop points are point indices, -1 for none.
XmEnvelope Envelope(std::initializer_list<XmEnvelopePoint> points, int sustain = -1,
                    int loop_start = -1, int loop_end = -1)
{
    XmEnvelope e;
    e.points = points;
    e.sustain = sustain;
    e.loop_start = loop_start;
    e.loop_end = loop_end;
    return e;
}

// A synthesised sample as one instrument plays it: named, at its level (0..64) and panning
// (0..255).
XmSample Sample(const char *name, XmSample synth, int volume, int panning = 128)
{
    synth.name = name;
    synth.volume = static_cast<uint8_t>(volume);
    synth.panning = static_cast<uint8_t>(panning);
    return synth;
}

XmInstrument OneSample(const char *name, XmSample synth, int volume, int panning = 128)
{
    XmInstrument ins;
    ins.name = name;
    ins.samples.push_back(Sample(name, std::move(synth), volume, panning));
    return ins;
}

std::vector<XmInstrument> MakeInstruments()
{
    std::vector<XmInstrument> list;
    list.push_back(OneSample("kick", MakeKick(), 64));
    list.push_back(OneSample("snare", MakeSnare(), 52, 120));

    XmInstrument hats = OneSample("hats", MakeClosedHat(), 30, 150);
    hats.samples.push_back(Sample("open hat", MakeOpenHat(), 26, 150));
    hats.MapNotes(Note("C#4"), 96, 1);
    list.push_back(std::move(hats));

    XmInstrument bass = OneSample("bass", MakeBass(), LEVEL_BASS);
    bass.volume_envelope = Envelope(
        {
            {0,  64},
            {3,  60},
            {24, 46},
            {30, 0 }
    },
        2);
    bass.fadeout = 1024;
    list.push_back(std::move(bass));

    XmInstrument pad = OneSample("pad", MakePad(), LEVEL_PAD);
    pad.volume_envelope = Envelope(
        {
            {0,   0 },
            {8,   44},
            {24,  64},
            {60,  56},
            {140, 0 }
    },
        3);
    pad.fadeout = 512;
    pad.vibrato_type = 0;
    pad.vibrato_sweep = 80;
    pad.vibrato_depth = 2;
    pad.vibrato_rate = 6;
    list.push_back(std::move(pad));

    XmInstrument lead = OneSample("lead", MakeLead(), LEVEL_LEAD);
    lead.volume_envelope = Envelope(
        {
            {0,  0 },
            {2,  64},
            {10, 52},
            {24, 0 }
    },
        2);
    lead.fadeout = 768;
    lead.vibrato_type = 0;
    lead.vibrato_sweep = 48;
    lead.vibrato_depth = 5;
    lead.vibrato_rate = 10;
    list.push_back(std::move(lead));

    XmInstrument chip = OneSample("chip", MakeChip(), 18);
    chip.volume_envelope = Envelope(
        {
            {0,  64},
            {4,  48},
            {16, 28},
            {40, 20}
    },
        3);
    chip.panning_envelope = Envelope(
        {
            {0,   18},
            {96,  46},
            {192, 18}
    },
        -1, 0, 2);
    chip.fadeout = 1024;
    list.push_back(std::move(chip));

    list.push_back(OneSample("pluck", MakePluck(), 28, 100));

    XmInstrument crash = OneSample("crash", MakeCrash(), LEVEL_CRASH - 2);
    crash.volume_envelope = Envelope({
        {0,   64},
        {8,   42},
        {60,  14},
        {150, 0 }
    });
    list.push_back(std::move(crash));

    XmInstrument riser = OneSample("riser", MakeRiser(), 40);
    riser.volume_envelope = Envelope(
        {
            {0,  64},
            {10, 64},
            {30, 0 }
    },
        1);
    riser.fadeout = 1024;
    list.push_back(std::move(riser));
    return list;
}

}  // namespace

XmBuilder ComposeSong()
{
    ComposeTimeline();
    XmBuilder song;
    song.name = "TOLVARINESK";
    song.tracker_name = "tolvarinesk compose";
    song.channels = CHANNELS;
    song.linear = true;
    song.speed = 6;
    song.bpm = 192;
    song.restart = RESTART_POSITION;
    // Equal positions share one pattern.
    for (int p = 0; p < POSITIONS; ++p)
    {
        XmPattern pattern = CutPattern(p, p == POSITIONS - 1 ? END_ROW + 1 : ROWS);
        size_t found = song.patterns.size();
        for (size_t i = 0; i < song.patterns.size(); ++i)
            if (SamePattern(song.patterns[i], pattern))
                found = i;
        if (found == song.patterns.size())
            song.patterns.push_back(std::move(pattern));
        song.orders.push_back(static_cast<uint8_t>(found));
    }
    song.instruments = MakeInstruments();
    return song;
}

}  // namespace compose
