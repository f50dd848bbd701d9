// Instrument synthesis for the composer: every sample of the program's song is computed here
// from plain IEEE arithmetic (own sine, multiplicative decays, a fixed-seed integer noise), so
// the tool writes the same bytes on every machine and every run.
#pragma once

#include <cstdint>
#include <vector>

namespace compose
{

// One sample as the module stores it. Lengths and loop points count 16-bit sample values.
struct SynthSample
{
    std::vector<int16_t> data;
    int loop_type = 0;         // 0 none, 1 forward, 2 ping-pong
    uint32_t loop_start = 0;   // samples
    uint32_t loop_length = 0;  // samples
    int relative_note = 0;     // semitones; a cycle of 32 samples sounds as C-4 at 0
    int finetune = 0;          // 1/128 semitone
};

// Sine of a phase given in turns (1.0 = one full cycle).
double SineTurns(double turns);

SynthSample MakeKick();
SynthSample MakeSnare();
SynthSample MakeClosedHat();
SynthSample MakeOpenHat();
SynthSample MakeBass();
SynthSample MakePad();
SynthSample MakeLead();
SynthSample MakeChip();
SynthSample MakePluck();
SynthSample MakeCrash();
SynthSample MakeRiser();

}  // namespace compose
