// The behaviour cases of the differential check, one small module per FastTracker 2 behaviour
// written with XmBuilder, and the running of one case: both renders, their features, the
// comparison and where the first difference lies.
#pragma once

#include "tests/player_ft2/diff/features.h"
#include "tests/player_ft2/diff/renders.h"
#include "xmwriter/mod_builder.h"
#include "xmwriter/xm_builder.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A case's module while its builder writes it: one channel at speed 6 and 125 BPM (ticks of
// 882 frames, the comparison's windows), instrument 1 a looped 32-point sine at volume 64,
// centred, and instrument 2 the same sine at volume 48, panned left (0x30). The header reads
// as FastTracker 2's own so that libopenmpt plays it by FT2's rules, panning law and ramps.
struct CaseSong
{
    XmBuilder xm;
    int pattern = -1;  // the pattern Cell writes into: the last one added

    CaseSong();
    // Adds a pattern of `rows` rows, plays it next in the order table and returns its number.
    int Pattern(int rows);
    // One cell of the current pattern as a tracker shows it: "C-6 01 50 A0F" is note (--- for
    // none, === for key-off), instrument (-- or hex), volume column byte (-- or hex: 10-50 set
    // volume, 6x/7x slide, 8x/9x fine slide, Ax/Bx vibrato, Cx pan, Dx/Ex pan slide, Fx tone
    // portamento) and effect (--- or its letter and parameter: A0F, E91, K00, R14).
    void Cell(int row, const char *text, int channel = 0);
    // The module, with a closing pattern of two rows whose first silences every channel: a
    // player may stop as its last row begins (our NO_LOOP end does), and nothing sounds in
    // either row, so where exactly each player ends does not count.
    std::vector<uint8_t> Build() const;
};

// A looped sine of `length` points (one period) and 8-bit amplitude `amplitude`.
XmSample SineSample(int length = 32, int amplitude = 100);
// An instrument of one looped 32-point sine mapped to every note.
XmInstrument SineInstrument(uint8_t volume = 64, uint8_t panning = 128);

// What the test demands of a case. The implementers of the FT2 rules move a case from
// NOT_YET to AGREE once the player plays its behaviour.
enum class Expect
{
    AGREE,     // the player agrees with libopenmpt on at least AGREEMENT_THRESHOLD % of windows
    NOT_YET,   // the FT2 rules lack this behaviour so far: reported, not demanded
    FT2_WINS,  // libopenmpt is known to play this unlike FT2, and FT2 wins: reported only
};

struct DiffCase
{
    const char *name;  // unique, a valid test name
    Expect expect;     //
    const char *note;  // what FT2 does, and where libopenmpt differs from it
    void (*build)(CaseSong &song);
    // A MOD case instead: its module from ModCaseSong. libopenmpt plays MODs by ProTracker's
    // rules, on a PAL Amiga's clock, with the channels panned left and right; FastTracker 2 plays
    // them centred, so both are compared in mono (the reference's stereo separation 0).
    void (*build_mod)(ModBuilder &mod) = nullptr;
};

// A MOD case's module while its builder writes it: M.K., four channels, speed 6 at 125 BPM,
// one pattern played once; sample 1 a looped 32-point sine at volume 64, sample 2 the same at
// 48.
ModBuilder ModCaseSong();
// ProTracker's period for an XM note name ("C-5" is ProTracker's C-3), finetune 0.
int ModCasePeriod(const char *note);

constexpr double AGREEMENT_THRESHOLD = 97.0;  // percent of windows

std::span<const DiffCase> DiffCases();

struct CaseResult
{
    bool rendered;  // our player loaded it, libopenmpt took it for FT2's and made sound
    Comparison comparison;
    std::string first;                      // where and how the first difference shows, or ""
    std::vector<WindowFeatures> ours;       // per window (tick), calibrated
    std::vector<WindowFeatures> reference;  //
    std::vector<std::string> rows;          // the reference's "order/row" at each window
};

// The case's module and its window length in frames (one tick at the starting tempo).
std::vector<uint8_t> BuildCase(const DiffCase &c, uint32_t *window_frames);
// Renders the case with libopenmpt and with our player under `rules` (0 or RULES_FT2).
CaseResult RunCase(const DiffCase &c, uint32_t rules);
