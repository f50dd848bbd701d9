// The sequencer's pure arithmetic, checked against worked values: note periods on both
// tables, frequencies and steps, the 100 Hz floor, waveforms, final volume and panning laws,
// retrigger volume codes and tick lengths.
#include "tests/player/test_player.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST(Pitch, NotePeriodsOnBothTables)
{
    struct Case
    {
        bool linear;
        int32_t note, finetune, period;
    };
    const Case cases[] = {
        {true,  48,  0,    4608 },
        {true,  48,  -128, 4672 },
        {true,  48,  127,  4545 },
        {true,  0,   0,    7680 },
        {true,  95,  0,    1600 },
        {true,  48,  -1,   4608 },
        {false, 0,   0,    27392},
        {false, 48,  0,    1712 },
        {false, 119, 0,    28   },
        {false, 49,  0,    1616 },
        {false, 48,  127,  1616 },
        {false, 48,  -128, 1814 },
    };
    for (const Case &c : cases)
    {
        int32_t p =
            c.linear ? LinearNotePeriod(c.note, c.finetune) : AmigaNotePeriod(c.note, c.finetune);
        EXPECT_EQ(p, c.period) << "linear " << c.linear << " note " << c.note << " finetune "
                               << c.finetune;
    }
}

TEST(Pitch, FrequencyFromPeriodAndOffset)
{
    struct Case
    {
        bool linear;
        int32_t period, offset;
        uint32_t frequency;
    };
    const Case cases[] = {
        {true,  4608,        0,          8363      },
        {true,  4608 + 768,  0,          4182      }, // an octave down
        {true,  4608,        768,        16726     }, // the offset is subtracted from the period
        {true,  100000,      0,          100       }, // the floor
        {true,  -2000000000, 0,          2147483647}, // no overflow, however fast
        {true,  -2000000000, 2000000000, 0         }, // sum 0: keep the old step
        {false, 1712,        0,          8362      },
        {false, 1712,        -856,       16725     }, // the offset is added on this table
        {false, 1712,        -1712,      0         }, // sum 0: keep the old step
        {false, -5,          0,          100       }, // negative periods land on the floor
        {false, 200000,      0,          100       },
    };
    for (const Case &c : cases)
        EXPECT_EQ(FrequencyFromPeriod(c.linear, c.period, c.offset), c.frequency)
            << "linear " << c.linear << " period " << c.period << " offset " << c.offset;
}

// The tables that spare the player exp2l and sin on every tick hold exactly what the outright
// computation gives. Checked over every input the tables cover and well beyond their edges,
// twice, so that the second pass reads entries the first one filled in.
TEST(Pitch, LookedUpPitchesMatchTheComputationEverywhere)
{
    for (int pass = 0; pass < 2; pass++)
    {
        int32_t mismatches = 0;
        for (int64_t units = -30000; units <= 30000; units++)
        {
            // period + offset must not be 0, where both give 0 without a frequency.
            int32_t offset = units == 4608 ? 1 : 0;
            int32_t period = static_cast<int32_t>(4608 - units + offset);
            uint32_t expected = FrequencyFromPeriod(true, period, offset);
            if (LookUpFrequency(true, period, offset) != expected ||
                LinearFrequency(units) != expected)
                mismatches++;
        }
        EXPECT_EQ(mismatches, 0) << "linear frequencies, pass " << pass;
        EXPECT_EQ(LookUpFrequency(true, 5000, -5000), 0u);
        EXPECT_EQ(LookUpFrequency(false, 1712, -856), FrequencyFromPeriod(false, 1712, -856));

        mismatches = 0;
        for (int32_t finetune = -128; finetune <= 127; finetune++)
            for (int32_t note = -60; note <= 330; note++)
                if (AmigaPeriod(note, finetune) != AmigaNotePeriod(note, finetune))
                    mismatches++;
        EXPECT_EQ(mismatches, 0) << "Amiga periods, pass " << pass;
    }
    for (int32_t pos = 0; pos < 256; pos++)
        EXPECT_EQ(AutoVibratoWave(0, pos),
                  static_cast<int32_t>(std::nearbyint(64.0 * std::sin(pos * M_PI / 128.0))))
            << "phase " << pos;
}

TEST(Pitch, StepFromFrequency)
{
    struct Case
    {
        uint32_t frequency, step_int, step_frac;
    };
    const Case cases[] = {
        {8363,          0, 814485521  },
        {44100,         1, 0          },
        {88200 + 22050, 2, 0x80000000u},
        {100,           0, 9739154    },
    };
    for (const Case &c : cases)
    {
        uint32_t i = 7, f = 7;
        StepFromFrequency(c.frequency, 44100, &i, &f);
        EXPECT_EQ(i, c.step_int) << c.frequency;
        EXPECT_EQ(f, c.step_frac) << c.frequency;
    }
}

TEST(Pitch, AutoVibratoWaves)
{
    struct Case
    {
        int32_t type, pos, value;
    };
    const Case cases[] = {
        {0, 0,   0  },
        {0, 64,  64 },
        {0, 128, 0  },
        {0, 192, -64},
        {0, 32,  45 },
        {1, 0,   64 },
        {1, 127, 64 },
        {1, 128, -64},
        {1, 255, -64},
        {2, 0,   0  },
        {2, 2,   -1 },
        {2, 127, -64},
        {2, 128, 64 },
        {2, 255, 0  },
        {3, 0,   0  },
        {3, 128, 64 },
        {3, 129, -64},
        {3, 255, -1 },
        {7, 64,  32 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AutoVibratoWave(c.type, c.pos), c.value) << c.type << " " << c.pos;
}

TEST(Pitch, FinalVolumeAndPanningLaws)
{
    EXPECT_EQ(FinalVolume(64, 64, 65536, 64), 128);  // 127.5 rounds to even
    EXPECT_EQ(FinalVolume(64, 64, 65536, 32), 64);
    EXPECT_EQ(FinalVolume(32, 64, 65536, 64), 64);
    EXPECT_EQ(FinalVolume(1, 1, 65536, 64), 0);  // 0.03 rounds away
    EXPECT_EQ(FinalVolume(0, 64, 65536, 64), 0);
    EXPECT_EQ(FinalVolume(64, 64, 0, 64), 0);

    struct Case
    {
        int32_t panning, envelope, result;
    };
    const Case cases[] = {
        {128, 32, 128},
        {128, 64, 255},
        {128, 0,  0  },
        {0,   64, 0  },
        {64,  40, 80 },
        {300, 32, 255},
        {-9,  32, 0  },
        {255, 0,  255},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FinalPanning(c.panning, c.envelope), c.result) << c.panning << " " << c.envelope;
}

TEST(Effects, WaveformsAndOffsets)
{
    // Sine, ramp and square magnitudes by position.
    EXPECT_EQ(WaveMagnitude(0, 16, 16, false), 256);
    EXPECT_EQ(WaveMagnitude(0, -16, -16, false), 256);
    EXPECT_EQ(WaveMagnitude(0, 0, 0, false), 0);
    EXPECT_EQ(WaveMagnitude(0, 8, 8, false), 181);
    EXPECT_EQ(WaveMagnitude(2, 5, 5, false), 255);
    EXPECT_EQ(WaveMagnitude(3, 5, 5, false), 255);   // vibrato: square
    EXPECT_EQ(WaveMagnitude(3, 16, 16, true), 256);  // tremolo: sine again
    EXPECT_EQ(WaveMagnitude(1, 0, 0, false), 0);
    EXPECT_EQ(WaveMagnitude(1, 31, 31, false), 248);
    EXPECT_EQ(WaveMagnitude(1, -32, -32, false), 255);
    EXPECT_EQ(WaveMagnitude(1, -1, -1, false), 7);
    // The tremolo's ramp turns by the vibrato's position.
    EXPECT_EQ(WaveMagnitude(1, -1, 0, true), 248);
    EXPECT_EQ(WaveMagnitude(1, 3, -5, true), 231);

    EXPECT_EQ(VibratoOffset(15, 256, 16), -120);
    EXPECT_EQ(VibratoOffset(15, 256, -16), 120);
    EXPECT_EQ(VibratoOffset(1, 25, 1), 0);
    EXPECT_EQ(VibratoOffset(3, 181, 8), -16);  // 543 >> 5 = 16, a multiple of 4

    EXPECT_EQ(TremoloOffset(15, 256, 16, 32), 32);  // 60 cut to 64 - 32
    EXPECT_EQ(TremoloOffset(15, 256, -16, 32), -32);
    EXPECT_EQ(TremoloOffset(4, 256, 16, 10), 16);
    EXPECT_EQ(TremoloOffset(4, 256, -16, 10), -10);

    EXPECT_EQ(AdvanceWavePosition(31, 1), -32);
    EXPECT_EQ(AdvanceWavePosition(20, 15), -29);
    EXPECT_EQ(AdvanceWavePosition(-32, 15), -17);
}

TEST(Effects, RetriggerVolumeCodes)
{
    const int32_t expected[16] = {40, 39, 38, 36, 32, 24, 26, 20, 40, 41, 42, 44, 48, 56, 60, 80};
    for (int32_t code = 0; code < 16; ++code)
        EXPECT_EQ(RetrigVolume(40, code), expected[code]) << code;
    EXPECT_EQ(RetrigVolume(-5, 6), -3);  // two thirds truncated toward zero
    EXPECT_EQ(RetrigVolume(7, 14), 10);
}

TEST(Sequencer, TickLengthFromTempo)
{
    // bpm, rate, frames: 2.5 s x rate / bpm, truncated.
    const uint32_t cases[][3] = {
        {125,   44100,  882   },
        {255,   44100,  432   },
        {32,    44100,  3445  },
        {0,     44100,  110250},
        {1,     44100,  110250},
        {125,   48000,  960   },
        {127,   22050,  434   },
        {125,   192000, 3840  },
        {33,    11025,  835   },
        {65535, 44100,  1     },
        {65410, 8000,   1     }, // a header's tempo past any rate: still a frame, never none
    };
    for (const auto &c : cases)
        EXPECT_EQ(FramesPerTick(c[0], c[1]), c[2]) << c[0] << " BPM at " << c[1];
}

}  // namespace
