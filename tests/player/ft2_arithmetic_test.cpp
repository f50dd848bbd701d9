// The pure arithmetic of FastTracker 2's rules, checked against worked values: period tables
// and indices, semitone rounding, steps (with the linear wrap), vibrato and auto-vibrato waves,
// retrigger volume codes, arpeggio tick selection, envelope panning, final volume, square-root
// gains, and the envelope walk with sustain, loops and Lxx.
#include "player/ft2/channel_update.h"
#include "player/ft2/effects.h"
#include "player/ft2/records.h"

using namespace tolv;
using namespace tolv::ft2;

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{

TEST(Ft2Arithmetic, PeriodTablesAndIndices)
{
    struct Case
    {
        int32_t real_note, finetune;
        int32_t index;
        uint16_t linear, amiga;
    };
    const Case cases[] = {
        {49,  0,    784,  4608, 1712 }, // C-4
        {49,  -128, 768,  4672, 1814 }, // a semitone down, in 16 steps
        {49,  127,  799,  4548, 1622 }, // only the top 5 bits: 15 steps up
        {49,  -1,   783,  4612, 1718 }, // -1 >> 3 is -1: one step down
        {61,  0,    976,  3840, 856  }, // C-5
        {1,   0,    16,   7680, 27392}, // C-0
        {1,   -128, 0,    7744, 29024}, // FT2's table, not the formula's 29021
        {119, 127,  1919, 68,   22   }, // the mean of 29 and the table's odd last entries
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Ft2PeriodIndex(c.real_note, c.finetune), c.index) << c.real_note;
        EXPECT_EQ(Ft2TablePeriod(c.index, true), c.linear) << c.index;
        EXPECT_EQ(Ft2TablePeriod(c.index, false), c.amiga) << c.index;
    }
}

TEST(Ft2Arithmetic, ArpeggioAndGlissandoRoundToTheNearestSemitone)
{
    struct Case
    {
        uint16_t period;
        int32_t finetune, semitones;
        bool linear;
        uint16_t expected;
    };
    const Case cases[] = {
        {4608, 0,  0,  true,  4608}, // on C-4
        {4608, 0,  3,  true,  4416}, // D#4
        {4577, 0,  0,  true,  4608}, // above the half-way mark: still C-4
        {4576, 0,  0,  true,  4608}, // on it: still C-4
        {4575, 0,  0,  true,  4544}, // past it: C#4
        {4620, 0,  1,  true,  4544}, // a bit below C-4 rounds to it, then up
        {4600, 64, 0,  true,  4576}, // the finetune's column: C-4 + 8 steps
        {100,  0,  1,  true,  1540}, // past the searched 96 semitones: entry 1551
        {1712, 0,  12, false, 856 }, // an octave up on the Amiga table
        {1700, 0,  0,  false, 1712},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Ft2SemitonePeriod(c.period, c.finetune, c.semitones, c.linear), c.expected)
            << c.period << " + " << c.semitones;
}

TEST(Ft2Arithmetic, StepsFromPeriods)
{
    // FT2's 16.16 steps, truncated: C-4 is 12428 (8363 / 44100 is 12428.06 of 65536).
    struct Case
    {
        uint16_t period;
        bool linear;
        uint32_t step;  // 16.16
    };
    const Case cases[] = {
        {4608,  true,  12428   },
        {3840,  true,  24856   }, // an octave up: the shift, not a rounding of its own
        {4672,  true,  11730   }, // a semitone down
        {9216,  true,  194     }, // six octaves down
        {9217,  true,  0       }, // past 9216 the shift wraps; this one truncates to nothing
        {14808, true,  3298542 }, // the wrap the other way: very high
        {68,    true,  748048  }, // B-9 with the highest finetune
        {1712,  false, 12428   },
        {856,   false, 24856   },
        {1,     false, 21276843},
        {65535, false, 324     },
    };
    const Ft2StepFactors at_44100 = Ft2FactorsFor(44100);
    EXPECT_EQ(at_44100.linear, 3181584u);
    EXPECT_EQ(at_44100.amiga, 21276843u);
    for (const Case &c : cases)
        EXPECT_EQ(Ft2Step(c.period, c.linear, at_44100), uint64_t(c.step) << 16) << c.period;
    EXPECT_EQ(Ft2Step(0, true, at_44100), 0u);
    EXPECT_EQ(Ft2Step(0, false, at_44100), 0u);
    // At another rate, the factors of that rate: C-4 at 48 kHz is 8363 / 48000 of a sample.
    EXPECT_EQ(Ft2Step(4608, true, Ft2FactorsFor(48000)), uint64_t(11418) << 16);
    EXPECT_EQ(Ft2Step(1712, false, Ft2FactorsFor(48000)), uint64_t(11418) << 16);
}

TEST(Ft2Arithmetic, Waves)
{
    struct Case
    {
        int32_t waveform;
        uint8_t pos, ramp_sign_pos;
        int32_t magnitude;
    };
    const Case vibrato[] = {
        {0, 0,   0,   0  },
        {0, 4,   0,   24 }, // floor(255 sin(pi / 32))
        {0, 64,  0,   255},
        {0, 192, 0,   255},
        {1, 4,   4,   8  },
        {1, 4,   128, 247}, // the ramp turns over by the other position's sign
        {2, 17,  0,   255},
        {3, 200, 0,   255},
    };
    for (const Case &c : vibrato)
        EXPECT_EQ(Ft2WaveMagnitude(c.waveform, c.pos, c.ramp_sign_pos), c.magnitude)
            << c.waveform << " at " << int(c.pos);

    struct AutoCase
    {
        int32_t type;
        uint8_t pos;
        int32_t value;
    };
    const AutoCase auto_vibrato[] = {
        {0, 0,   0  },
        {0, 64,  -64}, // the sine falls first
        {0, 192, 64 },
        {0, 1,   -2 },
        {1, 0,   -64},
        {1, 128, 64 },
        {2, 0,   0  },
        {2, 127, 63 },
        {2, 128, -64},
        {3, 2,   -1 },
        {3, 128, -64},
        {7, 64,  -64}, // unknown types play the sine
    };
    for (const AutoCase &c : auto_vibrato)
        EXPECT_EQ(Ft2AutoVibratoWave(c.type, c.pos), c.value) << c.type << " at " << int(c.pos);
}

TEST(Ft2Arithmetic, RetrigVolumeCodes)
{
    const int32_t at_32[16] = {32, 31, 30, 28, 24, 16, 22, 16, 32, 33, 34, 36, 40, 48, 48, 64};
    for (int32_t code = 0; code < 16; code++)
        EXPECT_EQ(Ft2RetrigVolume(32, code), at_32[code]) << "code " << code;
    EXPECT_EQ(Ft2RetrigVolume(60, 15), 64);
    EXPECT_EQ(Ft2RetrigVolume(3, 5), 0);
    EXPECT_EQ(Ft2RetrigVolume(63, 6), 31 + 7 + 3);  // v/2 + v/8 + v/16, each cut
}

TEST(Ft2Arithmetic, ArpeggioTickSelection)
{
    // Counter = speed - tick. Speed 6: ticks 1..5 play y, x, base, y, x.
    const int32_t speed_6[] = {2, 1, 0, 2, 1};
    for (int32_t tick = 1; tick <= 5; tick++)
        EXPECT_EQ(Ft2ArpeggioNote(6 - tick), speed_6[tick - 1]) << "tick " << tick;
    // Speed 18: tick 1 past the table (y), tick 2 its end (base), then the table again.
    EXPECT_EQ(Ft2ArpeggioNote(17), 2);
    EXPECT_EQ(Ft2ArpeggioNote(16), 0);
    EXPECT_EQ(Ft2ArpeggioNote(15), 0);
    EXPECT_EQ(Ft2ArpeggioNote(14), 2);
    EXPECT_EQ(Ft2ArpeggioNote(31), 2);
}

TEST(Ft2Arithmetic, VolumeAndPanning)
{
    // FT2's whole numbers: the envelope's fraction dropped, then two truncating stages.
    struct VolumeCase
    {
        int32_t global, volume, envelope, fade;
        uint32_t final_volume;
    };
    const VolumeCase volumes[] = {
        {64, 64, 64 * 256,       32768, 256},
        {32, 64, 64 * 256,       32768, 128},
        {64, 64, 32 * 256,       16384, 64 },
        {64, 0,  64 * 256,       32768, 0  },
        {64, 64, 32 * 256 + 255, 32768, 128}, // 32.996 counts as 32
        {64, 64, 255,            32768, 0  }, // below 1.0: silent
        {64, 1,  64 * 256,       32768, 4  },
        {63, 1,  64 * 256,       32768, 3  }, // 8 x 63 / 128 = 3.9
        {1,  1,  64 * 256,       32768, 0  },
        {64, 37, 51 * 256 + 90,  20001, 71 }, // (51 x 37 x 20001) >> 18 = 143, x 64 >> 7
    };
    for (const VolumeCase &c : volumes)
        EXPECT_EQ(Ft2FinalVolume(c.global, c.volume, c.envelope, c.fade), c.final_volume)
            << c.global << " " << c.volume << " " << c.envelope << " " << c.fade;

    struct Case
    {
        int32_t panning, envelope, final_panning;
    };
    const Case envelope_panning[] = {
        {128, 32 * 256, 128},
        {128, 63 * 256, 252}, // far right from the centre
        {128, 0,        0  },
        {0,   64 * 256, 0  }, // no room to move at the edges
        {255, 0,        254},
        {64,  64 * 256, 128},
        {128, 64 * 256, 0  }, // a point of 64 wraps from the centre to hard left
        {200, 64 * 256, 0  }, // and from anywhere right of it
        {100, 64 * 256, 200},
    };
    for (const Case &c : envelope_panning)
        EXPECT_EQ(Ft2EnvelopePanning(c.panning, c.envelope), c.final_panning)
            << c.panning << " " << c.envelope;

    // FT2's gains in 2^-28: the volume less one, times 8 x the amplification (4), times the
    // square-root law's 65536 sqrt(panning / 256), 4 bits dropped. Centred at full volume that
    // is 0.088 on each side; hard right never quite (the left keeps 1/16 of it).
    struct GainCase
    {
        uint32_t final_volume;
        int32_t panning, left, right;
    };
    const GainCase gains[] = {
        {256, 128, 23633910, 23633910},
        {256, 0,   33423360, 0       },
        {256, 255, 2088960,  33358080},
        {256, 192, 16711680, 28945560},
        {128, 128, 11770614, 11770614}, // 127 heard
        {1,   128, 0,        0       }, // the least volume is silent
        {0,   128, 0,        0       },
    };
    for (const GainCase &c : gains)
    {
        int32_t left, right;
        Ft2Gains(c.final_volume, c.panning, &left, &right);
        EXPECT_EQ(left, c.left) << c.final_volume << " at " << c.panning;
        EXPECT_EQ(right, c.right) << c.final_volume << " at " << c.panning;
    }
}

// [SECTION] Envelope walk

struct Shape
{
    std::vector<EnvelopePoint> points;
    int32_t sustain, loop_start, loop_end;  // point indices, -1 for none

    Shape(std::vector<EnvelopePoint> p, int32_t s = -1, int32_t start = -1, int32_t end = -1)
        : points(std::move(p)), sustain(s), loop_start(start), loop_end(end)
    {
    }
};

// The walk's view of a shape, its points copied into the 12 an instrument holds.
struct ShapeView
{
    EnvelopePoint stored[ENVELOPE_POINTS] = {};
    Ft2EnvelopeShape shape;

    explicit ShapeView(const Shape &s)
    {
        for (size_t i = 0; i < s.points.size(); i++)
            stored[i] = s.points[i];
        int32_t type = ENVELOPE_ON;
        if (s.sustain >= 0)
            type |= ENVELOPE_SUSTAIN;
        if (s.loop_start >= 0)
            type |= ENVELOPE_LOOP;
        shape = {stored,
                 int32_t(s.points.size()),
                 s.sustain < 0 ? 0 : s.sustain,
                 s.loop_start < 0 ? 0 : s.loop_start,
                 s.loop_end < 0 ? 0 : s.loop_end,
                 type};
    }
};

// The values in quarter units (0..256 for 64) of `ticks` steps from a restart,
// released from `release_at` on with the rewind a key-off makes (KeyOffFt2 rewinds the same
// way; Ft2Rules.Envelopes checks the real key-off path).
std::vector<int32_t> Walk(const Shape &shape, int ticks, int release_at = -1)
{
    const ShapeView view(shape);
    const Ft2EnvelopeShape &s = view.shape;
    Ft2Envelope e = {0xFFFF, 0, 0, 0};
    std::vector<int32_t> values;
    bool released = false;
    for (int t = 0; t < ticks; t++)
    {
        if (t == release_at)
        {
            released = true;
            if (e.tick >= s.points[e.point].x)
                e.tick = uint16_t(s.points[e.point].x - 1);
        }
        values.push_back(StepFt2Envelope(e, s, released) / 64);  // quarter units
    }
    return values;
}

TEST(Ft2Envelope, WalkThroughPointsSustainAndLoops)
{
    struct Case
    {
        const char *name;
        Shape shape;
        int ticks, release_at;
        std::vector<int32_t> quarters;
    };
    const Case cases[] = {
        {"points reached exactly, steps between",
         {{{0, 0}, {4, 64}, {8, 32}}},
         10,                                                                                             -1,
         {0, 64, 128, 192, 256, 224, 192, 160, 128, 128}                                                                    },
        {"a sustain holds until the key-off, then goes on",
         {{{0, 64}, {2, 32}, {4, 0}}, 1},
         8,                                                                                              5,
         {256, 192, 128, 128, 128, 128, 64, 0}                                                                              },
        {"a key-off before the sustain lets the walk pass",
         {{{0, 64}, {2, 32}, {4, 0}}, 1},
         6,                                                                                              1,
         {256, 192, 128, 64, 0, 0}                                                                                          },
        {"a loop outputs its start's value where its end is reached",
         {{{0, 0}, {2, 64}, {4, 0}}, -1, 1, 2},
         8,                                                                                              -1,
         {0, 128, 256, 128, 256, 128, 256, 128}                                                                             },
        {"sustain on the loop end: a loop while held, an escape once released",
         {{{0, 0}, {2, 64}, {4, 0}, {6, 32}}, 2, 1, 2},
         10,                                                                                             5,
         {0, 128, 256, 128, 256, 128, 0, 64, 128, 128}                                                                      },
        {"sustain on the loop start holds there",
         {{{0, 0}, {2, 64}, {4, 0}}, 1, 1, 2},
         6,                                                                                              -1,
         {0, 128, 256, 256, 256, 256}                                                                                       },
        {"one point is a constant",                                             {{{0, 40}}},          3, -1, {160, 160, 160}},
        {"points above 64 read as 64",                                          {{{0, 80}, {2, 80}}}, 3, -1, {256, 256, 256}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Walk(c.shape, c.ticks, c.release_at), c.quarters) << c.name;
}

TEST(Ft2Envelope, PositionLandsWhereTheWalkWouldBe)
{
    const ShapeView view(Shape{
        {{0, 0}, {4, 64}, {10, 16}, {12, 16}, {20, 40}}
    });
    const Ft2EnvelopeShape &s = view.shape;
    // The walk's value at each tick, from a restart.
    Ft2Envelope walk = {0xFFFF, 0, 0, 0};
    std::vector<int32_t> walked;
    for (int t = 0; t <= 24; t++)
        walked.push_back(StepFt2Envelope(walk, s, false));
    for (int position = 1; position <= 24; position++)
    {
        Ft2Envelope e = {123, 3, 999, 77};  // anywhere before
        SetFt2EnvelopePosition(e, s, position);
        std::vector<int32_t> after;
        for (int t = position; t <= 24; t++)
            after.push_back(StepFt2Envelope(e, s, false));
        EXPECT_EQ(after, std::vector<int32_t>(walked.begin() + position, walked.end()))
            << "position " << position;
    }
}

}  // namespace
