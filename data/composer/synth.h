// Instrument synthesis for the composer: every sample of the program's song is computed here
// from plain IEEE arithmetic (own sine, multiplicative decays, a fixed-seed integer noise), so
// the tool writes the same bytes on every machine and every run.
#pragma once

#include "xmwriter/xm_builder.h"

namespace compose
{

// Sine of a phase given in turns (1.0 = one full cycle).
double SineTurns(double turns);

// Each maker returns a 16-bit sample with its loop, relative note and finetune set (a cycle of
// 32 samples sounds as C-4 at relative note 0); name, volume and panning are the instrument's.
XmSample MakeKick();
XmSample MakeSnare();
XmSample MakeClosedHat();
XmSample MakeOpenHat();
XmSample MakeBass();
XmSample MakePad();
XmSample MakeLead();
XmSample MakeChip();
XmSample MakePluck();
XmSample MakeCrash();
XmSample MakeRiser();

}  // namespace compose
