// The table of behaviour cases. Each module is small and slow (one channel unless a second
// carries a global command, speed 6, ticks of 20 ms) so that every tick's effect shows in that
// tick's level, balance or pitch. The notes say what FastTracker 2 does, as its replayer is
// known from ft2-clone, so that a disagreement can be read against the rule it concerns.
//
// Instruments 1 and 2 come with every case (cases.h); a case adds its own from 3 on. The
// looped sine does not show a restart, so retriggers are watched with the "blip", a one-shot
// sine that lasts 2.7 ticks at C-6: each trigger sounds for the next two ticks only.
#include "tests/player_ft2/diff/cases.h"

#include <cmath>

namespace
{

// A sine of `periods` whole periods of 32 points, looped over all of it or not looped.
XmSample Sines(int periods, bool looped, int amplitude = 100)
{
    // One 32-point period, built once and copied below: Sines(32, true) gives the 1024 points
    // offset_past_end counts on, and Sines(16, false) gives the 512-point head of
    // sample_loop_forward.
    XmSample one = SineSample(32, amplitude);
    // The copy keeps every field SineSample set except the points and loop, which are rebuilt
    // next. The result differs from one period only there.
    XmSample s = one;
    // Emptied so that the loop appends exactly `periods` copies. A count of 0 leaves no points at
    // all.
    s.data.clear();
    for (int p = 0; p < periods; p++)
        s.data.insert(s.data.end(), one.data.begin(), one.data.end());
    // 1 is the forward loop. The ping-pong cases copy such a sample and set 2 instead.
    s.loop_type = looped ? 1 : 0;
    s.loop_start = 0;
    // The loop spans every point, so the wrap lands on the start of a whole period and leaves no
    // seam in the sine. 0 marks the one-shot sample.
    s.loop_length = looped ? uint32_t(s.data.size()) : 0;
    return s;
}

// The sample becomes the instrument's only entry, index 0. Fade-out, auto-vibrato and keymap keep
// XmInstrument's defaults unless a case sets them on the result.
XmInstrument InstrumentOf(const XmSample &sample)
{
    XmInstrument ins;
    ins.samples.push_back(sample);
    return ins;
}

// 56 periods without a loop: 1793 points, 53.6 ms at C-6. It ends on a zero, where a voice
// stops without leaving an offset to decay.
XmInstrument Blip()
{
    // 56 periods of 32 points make 1792 points. The zero pushed next brings the count to the 1793
    // given above.
    XmSample s = Sines(56, false);
    s.data.push_back(0);
    return InstrumentOf(s);
}

// Instrument 1's sine with a volume envelope (and panning envelope when given).
XmInstrument WithEnvelope(XmEnvelope volume, XmEnvelope panning = {{}, false})
{
    // Starting from instrument 1's sine means an enveloped instrument differs from instrument 1
    // only in the envelopes passed here.
    XmInstrument ins = SineInstrument();
    ins.volume_envelope = volume;
    // Written even when no panning envelope is given: the default (no points, disabled) then
    // replaces whatever SineInstrument carried.
    ins.panning_envelope = panning;
    return ins;
}

// A volume envelope that holds full volume, before and after key-off.
const XmEnvelope HOLD = {
    {{0, 64}, {1, 64}},
    true, 1
};

// Formatting is off for the table: clang-format 14 crashes aligning this array of lambdas.
// clang-format off
const DiffCase CASES[] = {
    // [SECTION] The baseline

    {"baseline", Expect::AGREE,
     "Notes, an instrument's volume, the volume column, a note without instrument (keeps the "
     "volume): nothing in which the rule sets differ.",
     [](CaseSong &s) {
         // Eight rows at speed 6 make 48 ticks.
         s.Pattern(8);
         s.Cell(0, "C-6 01 -- ---");
         // Volume column 0x30 sets the volume to 0x30 - 0x10 = 32 from tick 0 of row 3.
         s.Cell(3, "--- -- 30 ---");
         // No instrument number, so the G-6 goes on at the 32 set by row 3.
         s.Cell(5, "G-6 -- -- ---");
         // Naming instrument 1 brings the volume back to 64.
         s.Cell(7, "C-6 01 -- ---");
     }},

    // [SECTION] Note delay

    {"note_delay_keyoff", Expect::AGREE,
     "FT2 processes the whole delayed cell on tick x: a delayed key-off keys off there, and "
     "without a volume envelope the volume drops to 0.",
     [](CaseSong &s) {
         s.Pattern(6);
         s.Cell(0, "C-6 01 -- ---");
         // ED3 moves the key-off to tick 3 of row 2. The note therefore sounds for 2 * 6 + 3 = 15
         // ticks.
         s.Cell(2, "=== -- -- ED3");
     }},
    {"note_delay_instrument", Expect::AGREE,
     "A delayed note resets volume and panning only when its cell names an instrument: "
     "row 2 keeps volume 16, row 4 returns to 64, row 8 takes instrument 2's 48 and 0x30.",
     [](CaseSong &s) {
         s.Pattern(10);
         // Volume column 0x20 gives 16, the level that the delayed note on row 2 must keep.
         s.Cell(0, "C-6 01 20 ---");
         // No instrument number: the D-6 starts on tick 2 at 16.
         s.Cell(2, "D-6 -- -- ED2");
         // Instrument 1 is named, so tick 2 brings the volume back to 64.
         s.Cell(4, "E-6 01 -- ED2");
         // Drops to 16 again, so that instrument 2's 48 on row 8 shows as a change.
         s.Cell(6, "C-6 -- 20 ---");
         // On the delayed tick 3, instrument 2 brings volume 48 and panning 0x30.
         s.Cell(8, "F-6 02 -- ED3");
     }},
    {"note_delay_volume_column", Expect::AGREE,
     "Beside a note delay FT2 skips the volume column on tick 0; set-volume and set-panning "
     "act on the delayed tick; slides act on every later tick, and on the delayed tick too "
     "unless the cell names an instrument (the instrument's volume wins there).",
     [](CaseSong &s) {
         s.Pattern(10);
         s.Cell(0, "C-6 01 -- ---");
         // A set-volume of 16 that waits for tick 3, together with the D-6.
         s.Cell(2, "D-6 -- 20 ED3");
         // C0 sets the panning to 0 * 16 = 0, on the delayed tick 2.
         s.Cell(4, "E-6 -- C0 ED2");
         // A slide down by 4 beside instrument 1. Tick 2 ends at the instrument's 64, and ticks 3
         // to 5 take it to 52.
         s.Cell(6, "F-6 01 64 ED2");
         // The same slide without an instrument acts on ticks 2 to 5. From row 6's 52 it drops 4 *
         // 4 = 16, to 36.
         s.Cell(8, "G-6 -- 64 ED2");
     }},
    {"note_delay_tone_porta", Expect::AGREE,
     "A delayed note overrides tone portamento: each note starts on tick 5 as a new note, and "
     "the volume column's portamento, given no target, leaves the pitch alone until then.",
     [](CaseSong &s) {
         s.Pattern(8);
         s.Cell(0, "C-6 01 -- ---");
         // Volume column F1 is a tone portamento, yet the G-6 starts as a new note on tick 5.
         s.Cell(2, "G-6 -- F1 ED5");
         // Rows 2 to 5 alternate G-6 and C-6, so each fresh start on tick 5 shows as a jump of a
         // fifth rather than a slide.
         s.Cell(3, "C-6 -- F1 ED5");
         s.Cell(4, "G-6 -- F1 ED5");
         s.Cell(5, "C-6 -- F1 ED5");
     }},
    {"note_delay_pattern_delay", Expect::AGREE,
     "A delayed note fires again on every repeat of a pattern delay: the blip sounds from tick "
     "3 of each of the six passes.",
     [](CaseSong &s) {
         // The second channel holds the EE5, so channel 0's cell stays a plain delayed note.
         s.xm.channels = 2;
         // The blip's 2.7 ticks fit within the three ticks left after tick 3, so the triggers of
         // the six passes stay apart.
         s.xm.AddInstrument(Blip());  // 3
         s.Pattern(6);
         s.Cell(0, "C-6 03 -- ---");
         s.Cell(2, "D-6 03 -- ED3");
         // EE5 plays row 2 six times in all: 36 ticks.
         s.Cell(2, "--- -- -- EE5", 1);
     }},
    {"note_delay_pattern_delay_slide", Expect::FT2_WINS,
     "The repeats of a pattern delay run every tick as a later tick, so the volume column's "
     "slide acts on their first tick too; on the delayed tick the slide comes first and the "
     "instrument's volume then replaces it, so FT2 restarts at 64 in every pass. libopenmpt "
     "0.6.9 slides after the reset in the repeats (54): FT2 wins, so the FT2 rules disagree "
     "with the reference from the second pass on.",
     [](CaseSong &s) {
         s.xm.channels = 2;
         s.Pattern(6);
         s.Cell(0, "C-6 01 -- ---");
         // 6A slides down by 10. With instrument 1 bringing back 64 on each delayed tick 3, the
         // reference's 54 is 64 - 10.
         s.Cell(2, "D-6 01 6A ED3");
         // EE2: three passes of row 2, the last two of them repeats.
         s.Cell(2, "--- -- -- EE2", 1);
     }},
    {"note_delay_zero_and_late", Expect::AGREE,
     "ED0 is no delay: the cell plays on tick 0 like any other. A delay of the speed or more "
     "never comes, and FT2 then ignores the whole cell, its volume column included.",
     [](CaseSong &s) {
         s.Pattern(8);
         s.Cell(0, "C-6 01 -- ---");
         // ED0 plays on tick 0, and the volume column's 0x20 gives 16 at once.
         s.Cell(2, "D-6 01 20 ED0");
         // Instrument 1, undelayed, is back at 64 on tick 0.
         s.Cell(4, "E-6 01 -- ED0");
         // 7 is at least the speed of 6, so neither the G-6 nor the 16 ever applies. The E-6 goes
         // on at 64.
         s.Cell(6, "G-6 01 20 ED7");
     }},

    // [SECTION] Key-off

    {"keyoff_without_envelope", Expect::AGREE,
     "Without a volume envelope key-off sets the volume to 0 and the fade-out runs (here 0, so "
     "nothing fades): a later volume command (row 4) or an instrument number alone (row 7) "
     "brings the sound back.",
     [](CaseSong &s) {
         s.Pattern(9);
         s.Cell(0, "C-6 01 -- ---");
         // Key-off without a volume envelope: the volume is 0 from row 2.
         s.Cell(2, "=== -- -- ---");
         // 0x30 sets 32, heard although the note was keyed off.
         s.Cell(4, "--- -- 30 ---");
         // A second key-off mutes again, so the lone instrument number on row 7 has a volume to
         // restore.
         s.Cell(6, "=== -- -- ---");
         // Instrument 1 alone brings back 64 without a new note.
         s.Cell(7, "--- 01 -- ---");
     }},
    {"keyoff_fadeout_without_envelope", Expect::AGREE,
     "Key-off without a volume envelope mutes and starts the fade-out (0x800: 16 ticks); "
     "the volume command on row 3 makes the fading note heard.",
     [](CaseSong &s) {
         XmInstrument fading = SineInstrument();
         // Twice the 0x400 that later cases give as 32 ticks, hence the 16 ticks here.
         fading.fadeout = 0x800;
         s.xm.AddInstrument(fading);  // 3
         s.Pattern(8);
         s.Cell(0, "C-6 03 -- ---");
         s.Cell(2, "=== -- -- ---");
         // 0x50 sets 64 one row after the key-off. The 16-tick fade that began on row 2's tick 0
         // runs until tick 4 of row 4.
         s.Cell(3, "--- -- 50 ---");
     }},
    {"keyoff_with_envelope", Expect::AGREE,
     "A key-off note never switches instrument nor starts a note: on row 2 instrument 3's "
     "envelope releases and instrument 2 is only remembered; row 5's note without instrument "
     "then plays instrument 2's sample at the volume and panning already set.",
     [](CaseSong &s) {
         // Full level up to point 1 on tick 2, its sustain point, then a release from 64 to 0 over
         // the 12 ticks to tick 14.
         s.xm.AddInstrument(WithEnvelope({{{0, 64}, {2, 64}, {14, 0}}, true, 1}));  // 3
         s.Pattern(8);
         s.Cell(0, "C-6 03 -- ---");
         // Instrument 2 beside the key-off is only remembered: instrument 3's sample goes on, now
         // releasing.
         s.Cell(2, "=== 02 -- ---");
         // No instrument number: instrument 2's sample starts at the volume and panning left from
         // instrument 3.
         s.Cell(5, "D-6 -- -- ---");
     }},
    {"keyoff_k00_kxx", Expect::AGREE,
     "K00 keys off on tick 0 and ignores the note beside it (C-6 goes on; its instrument number "
     "restores the volume); Kxx keys off on tick xx, never when xx reaches the speed.",
     [](CaseSong &s) {
         s.Pattern(10);
         s.Cell(0, "C-6 01 -- ---");
         // K00 acts on tick 0 and the D-6 is ignored. The instrument number still restores C-6's
         // volume.
         s.Cell(2, "D-6 01 -- K00");
         // K03 keys off on tick 3 of row 4.
         s.Cell(4, "--- -- -- K03");
         // A new note with its instrument restores 64 after row 4's key-off.
         s.Cell(6, "C-6 01 -- ---");
         // 9 is at least speed 6, so row 7 never keys off.
         s.Cell(7, "--- -- -- K09");
         s.Cell(8, "--- -- -- K00");
     }},
    {"instrument_number_alone", Expect::AGREE,
     "An instrument number alone restores the volume and panning of the sample that is "
     "playing, not of the instrument named: row 8 names instrument 1 and gets instrument 2's "
     "sample's volume 48 and panning 0x30.",
     [](CaseSong &s) {
         s.Pattern(10);
         // Instrument 2: volume 48, panning 0x30.
         s.Cell(0, "C-6 02 -- ---");
         // Volume 0x18 - 0x10 = 8 and panning 0xC0, both moved away from instrument 2's values.
         s.Cell(2, "--- -- 18 8C0");
         // Instrument 2 alone: 48 and 0x30 again.
         s.Cell(4, "--- 02 -- ---");
         s.Cell(6, "--- -- 18 8C0");
         // Instrument 1 is named, but instrument 2's sample is still playing. It restores 48 and
         // 0x30, not instrument 1's 64.
         s.Cell(8, "--- 01 -- ---");
     }},

    // [SECTION] Sample offset

    {"offset_past_end", Expect::AGREE,
     "An offset at or past the sample's (loop) end stops the voice: 908 on a 1024-point "
     "sample is silent, and so is 900, which takes the remembered 08.",
     [](CaseSong &s) {
         // 32 periods of 32 points, looped over all 1024.
         s.xm.AddInstrument(InstrumentOf(Sines(32, true)));  // 3
         s.Pattern(8);
         // 02 times 256 is 512 points: the sample starts halfway in.
         s.Cell(0, "C-6 03 -- 902");
         // 08 times 256 is 2048 points, past the 1024: silent.
         s.Cell(2, "C-6 03 -- 908");
         // 900 takes the remembered 08, so it is silent as well.
         s.Cell(4, "C-6 03 -- 900");
         // 256 points in: the note plays.
         s.Cell(6, "C-6 03 -- 901");
     }},
    {"offset_beside_tone_porta", Expect::AGREE,
     "9xx beside tone portamento is ignored and not remembered: row 4's 900 takes 01 from "
     "row 0 and plays, where a remembered 08 would be silent.",
     [](CaseSong &s) {
         s.xm.AddInstrument(InstrumentOf(Sines(32, true)));  // 3
         s.Pattern(6);
         // Sets the offset memory to 01, 256 points.
         s.Cell(0, "C-6 03 -- 901");
         // The volume column's F4 makes this row a tone portamento, so 908 is dropped. Its 2048
         // points would lie past the end.
         s.Cell(2, "E-6 -- F4 908");
         // 900 takes row 0's 01, starts 256 points in and plays.
         s.Cell(4, "C-6 03 -- 900");
     }},
    {"offset_memory_without_note", Expect::FT2_WINS,
     "FT2 ignores 9xx on a row without a note and keeps its memory, so row 4's 900 takes 01 "
     "and plays. libopenmpt 0.6.9 remembers the 08 and stays silent (OpenMPT fixed this in "
     "1.33, test OffsetWithoutNote.xm): FT2 wins, so the FT2 rules disagree with the "
     "reference from row 4 on.",
     [](CaseSong &s) {
         s.xm.AddInstrument(InstrumentOf(Sines(32, true)));  // 3
         s.Pattern(6);
         s.Cell(0, "C-6 03 -- 901");
         // A row without a note: FT2 drops the 908 and keeps 01.
         s.Cell(2, "--- -- -- 908");
         // 900 means 01 for FT2, which plays, and 08 for the reference: 2048 points, silent.
         s.Cell(4, "C-6 03 -- 900");
     }},

    // [SECTION] Retrigger

    {"retrig_rxy", Expect::AGREE,
     "Rxy's counter counts from the row tick, unless the volume column holds a command (then "
     "tick 0 does not count: row 3 retriggers on tick 3); a note resets it; x and y are "
     "remembered separately; a set-volume in the volume column keeps every retrigger at "
     "that volume.",
     [](CaseSong &s) {
         // The blip makes each retrigger show as two ticks of sound.
         s.xm.AddInstrument(Blip());  // 3
         s.Pattern(8);
         // y = 3 retriggers every third tick. x = 8 leaves the volume unchanged.
         s.Cell(0, "C-6 03 -- R83");
         // R00 takes x and y from row 0.
         s.Cell(1, "--- -- -- R00");
         // y = 2 retriggers every second tick. x = B changes the volume at each retrigger.
         s.Cell(2, "--- -- -- RB2");
         // A volume-column command is present, so tick 0 does not count and the first retrigger
         // falls on tick 3. The set-volume 0x30 holds every retrigger at 32.
         s.Cell(3, "C-6 03 30 R03");
         s.Cell(4, "--- -- -- R00");
         // x = 7 and y = 3 on a new note, which resets the counter.
         s.Cell(5, "C-6 03 -- R73");
         // R00 takes 7 and 3 from row 5.
         s.Cell(6, "--- -- -- R00");
     }},
    {"retrig_e9x", Expect::AGREE,
     "E9x retriggers on the ticks that are multiples of x; E90 retriggers once, on tick 0, "
     "even without a note.",
     [](CaseSong &s) {
         s.xm.AddInstrument(Blip());  // 3
         s.Pattern(8);
         // E93 at speed 6: tick 3 is the multiple of 3 within the row after tick 0.
         s.Cell(0, "C-6 03 -- E93");
         // E90 on a row without a note still triggers the blip once, on tick 0.
         s.Cell(2, "--- -- -- E90");
         s.Cell(3, "--- -- -- E90");
         // Within the row, E94 fires on tick 4, and row 5's E92 on ticks 2 and 4.
         s.Cell(4, "--- -- -- E94");
         s.Cell(5, "--- -- -- E92");
         s.Cell(6, "--- -- -- E90");
     }},

    // [SECTION] Tremor

    {"tremor", Expect::AGREE,
     "Txy skips tick 0 and counts its on (x + 1) and off (y + 1) phases down from tick 1; a "
     "muted volume stays muted after the effect ends, until an instrument number (row 6).",
     [](CaseSong &s) {
         s.Pattern(8);
         // x = 2 and y = 1: on for 3 ticks, off for 2, a 5-tick cycle counted from tick 1.
         s.Cell(0, "C-6 01 -- T21");
         // T00 reuses 21 on rows 1 to 3.
         s.Cell(1, "--- -- -- T00");
         s.Cell(2, "--- -- -- T00");
         s.Cell(3, "--- -- -- T00");
         // An instrument number alone lifts whatever mute row 3's tremor left.
         s.Cell(6, "--- 01 -- ---");
     }},
    {"tremor_volume_recovers", Expect::FT2_WINS,
     "Tremor mutes by writing the output volume, so after it a volume command (row 6) is heard "
     "again. libopenmpt 0.6.9 keeps a tremor's mute until an instrument number: FT2 wins, so "
     "the FT2 rules disagree with the reference from row 6 on.",
     [](CaseSong &s) {
         s.Pattern(8);
         s.Cell(0, "C-6 01 -- T21");
         s.Cell(1, "--- -- -- T00");
         s.Cell(2, "--- -- -- T00");
         s.Cell(3, "--- -- -- T00");
         // 0x40 sets 48 three rows after the tremor: FT2 plays it, the reference stays muted.
         s.Cell(6, "--- -- 40 ---");
     }},

    // [SECTION] Pattern loop

    {"pattern_loop_carry", Expect::AGREE,
     "After an E6x loop the loop's start row carries into the next pattern: pattern 1 is "
     "entered at row 2 (G-6), not row 0 (E-6).",
     [](CaseSong &s) {
         s.Pattern(8);
         s.Cell(0, "C-6 01 -- ---");
         // E60 marks row 2 as the loop's start.
         s.Cell(2, "D-6 -- -- E60");
         // E61 plays rows 2 to 4 once more. The start row 2 then carries into pattern 1.
         s.Cell(4, "--- -- -- E61");
         // The second pattern is entered at row 2, so E-6 is skipped and G-6 plays.
         s.Pattern(8);
         s.Cell(0, "E-6 -- -- ---");
         s.Cell(2, "G-6 -- -- ---");
     }},
    {"pattern_loop_overflow", Expect::FT2_WINS,
     "The loop's start row (2) carried into a next pattern of only 2 rows: FT2 enters row 2 of "
     "it all the same, reads past the pattern there (empty here; C-6 sounds on), and at that "
     "row's end moves on to the next order position (D-6): E-6 and G-6 are never played. "
     "libopenmpt 0.6.9 plays the short pattern from row 0: FT2 wins, so the FT2 rules disagree "
     "with the reference from order 1 on.",
     [](CaseSong &s) {
         s.Pattern(4);
         s.Cell(0, "C-6 01 -- ---");
         // Loop start row 2, the value that carries over.
         s.Cell(2, "--- -- -- E60");
         // E61 plays rows 2 and 3 once more.
         s.Cell(3, "--- -- -- E61");
         // A pattern of two rows, 0 and 1: the carried row 2 lies past its end.
         s.Pattern(2);
         s.Cell(0, "E-6 -- -- ---");
         s.Cell(1, "G-6 -- -- ---");
         // The third order position, where FT2 goes after the row read past pattern 1.
         s.Pattern(4);
         s.Cell(0, "D-6 -- -- ---");
     }},
    {"pattern_loop", Expect::AGREE, "E60 marks the start, E62 plays the rows twice more.",
     [](CaseSong &s) {
         s.Pattern(6);
         // Row 0 carries both the note and the loop start.
         s.Cell(0, "C-6 01 -- E60");
         s.Cell(1, "D-6 -- -- ---");
         // E62: rows 0 to 2 play three times in all, so C-6 and D-6 each sound three times before
         // G-6.
         s.Cell(2, "--- -- -- E62");
         s.Cell(3, "G-6 -- -- ---");
     }},

    // [SECTION] Envelopes

    {"panning_envelope_sustain", Expect::AGREE,
     "A panning envelope that has reached its sustain point stays there after key-off (FT2 "
     "adjusts the panning envelope's position on key-off only when that envelope is off): the "
     "note stays left rather than moving right.",
     [](CaseSong &s) {
         // The volume is held. The panning runs from 32 to 0 by tick 6, the sustain point, and
         // would go on to 64 by tick 12.
         s.xm.AddInstrument(WithEnvelope(HOLD, {{{0, 32}, {6, 0}, {12, 64}}, true, 1}));  // 3
         s.Pattern(8);
         s.Cell(0, "C-6 03 -- ---");
         // The key-off comes on tick 24, long after tick 6, while the envelope sits at its sustain
         // value of 0, hard left.
         s.Cell(4, "=== -- -- ---");
     }},
    {"envelope_position_lxx", Expect::AGREE,
     "Lxx sets the volume envelope's position, and the panning envelope's only when the "
     "volume envelope's sustain flag is set: instrument 3 keeps panning on, instrument 4 "
     "(sustain flag) pans back to the left.",
     [](CaseSong &s) {
         // The volume falls from 64 to 16 over 40 ticks. No sustain point is set.
         const XmEnvelope fall = {{{0, 64}, {40, 16}}, true};
         XmEnvelope held = fall;
         // The only difference between instruments 3 and 4: a sustain point on the volume
         // envelope.
         held.sustain = 1;
         // 63 at most: a point of 64 wraps (panning_envelope_point_64), which is not this case.
         const XmEnvelope pan = {{{0, 0}, {40, 63}}, true};
         s.xm.AddInstrument(WithEnvelope(fall, pan));  // 3
         s.xm.AddInstrument(WithEnvelope(held, pan));  // 4
         s.Pattern(14);
         s.Cell(0, "C-6 03 -- ---");
         // L00 sends the volume envelope back to position 0, at 64. Instrument 3's panning goes on
         // from tick 18 of its 40.
         s.Cell(3, "--- -- -- L00");
         s.Cell(7, "C-6 04 -- ---");
         // Instrument 4's sustain flag lets L00 also move the panning envelope back to position 0:
         // hard left.
         s.Cell(10, "--- -- -- L00");
     }},
    {"panning_envelope_point_64", Expect::FT2_WINS,
     "A panning envelope point of 64 (FT2's own editor stops at 63, other trackers write 64): "
     "FT2's panning arithmetic wraps past the right edge to hard left for a channel panned at "
     "or right of the centre, from tick 6 on. libopenmpt 0.6.9 pans it hard right: FT2 wins, "
     "so the FT2 rules disagree with the reference from tick 6 on.",
     [](CaseSong &s) {
         // The panning rises from 32 on tick 0 to 64 on tick 6, its last point. The volume is
         // HOLD's.
         s.xm.AddInstrument(WithEnvelope(HOLD, {{{0, 32}, {6, 64}}, true}));  // 3
         s.Pattern(4);
         s.Cell(0, "C-6 03 -- ---");
     }},
    {"volume_envelope_loop_fadeout", Expect::AGREE,
     "A looping volume envelope keeps looping after key-off when it has no sustain, while the "
     "fade-out (0x400: 32 ticks) brings it down.",
     [](CaseSong &s) {
         // The volume dips from 64 to 24 and back over 8 ticks, and the loop runs between points 0
         // and 2. The -1 stands where HOLD has its sustain point 1.
         XmInstrument ins = WithEnvelope({{{0, 64}, {4, 24}, {8, 64}}, true, -1, 0, 2});
         // Half of keyoff_fadeout_without_envelope's 0x800, so the fade takes 32 ticks rather than
         // 16.
         ins.fadeout = 0x400;
         s.xm.AddInstrument(ins);  // 3
         s.Pattern(12);
         s.Cell(0, "C-6 03 -- ---");
         // Key-off on tick 30. The fade ends on tick 62, inside the pattern's 72 ticks.
         s.Cell(5, "=== -- -- ---");
     }},
    {"volume_envelope_sustain", Expect::AGREE,
     "Attack to the sustain point, hold until key-off, then release; a note without "
     "instrument does not restart the envelope, one with an instrument does.",
     [](CaseSong &s) {
         // Attack from 0 to 64 over 4 ticks to the sustain point 1, then a release from 64 to 8
         // over the 12 ticks to tick 16.
         s.xm.AddInstrument(WithEnvelope({{{0, 0}, {4, 64}, {16, 8}}, true, 1}));  // 3
         s.Pattern(12);
         s.Cell(0, "C-6 03 -- ---");
         // Key-off on tick 18 starts the release.
         s.Cell(3, "=== -- -- ---");
         // No instrument number: the sample restarts at E-6 while the envelope keeps releasing.
         s.Cell(6, "E-6 -- -- ---");
         // Instrument named: the envelope starts again from 0.
         s.Cell(8, "G-6 03 -- ---");
     }},

    // [SECTION] Volume column

    {"volume_column_slides", Expect::AGREE,
     "Volume-column slides act on the ticks after the first only; fine slides on tick 0 only; "
     "none of them has a memory (60 and 80 do nothing).",
     [](CaseSong &s) {
         s.Pattern(8);
         s.Cell(0, "C-6 01 -- ---");
         // Slides down 4 on ticks 1 to 5: 64 to 44.
         s.Cell(1, "--- -- 64 ---");
         // Up 4 on five ticks: back to 64.
         s.Cell(2, "--- -- 74 ---");
         // 60 has no memory to reuse: nothing happens.
         s.Cell(3, "--- -- 60 ---");
         // Fine down 8 on tick 0 only: 56.
         s.Cell(4, "--- -- 88 ---");
         // 80: nothing, as with row 3.
         s.Cell(5, "--- -- 80 ---");
         // Fine up 4: 60.
         s.Cell(6, "--- -- 94 ---");
     }},
    {"volume_column_panning", Expect::AGREE,
     "D0 in the volume column sets panning 0 on every tick after the first (FT2's slide left "
     "of 0 underflows; libopenmpt does the same); Dx and Ex slide by x per tick after the "
     "first; Cx sets x * 16.",
     [](CaseSong &s) {
         s.Pattern(8);
         s.Cell(0, "C-6 01 -- ---");
         // A slide left by 0, which gives panning 0 from tick 1.
         s.Cell(2, "--- -- D0 ---");
         // C8 sets 8 * 16 = 128.
         s.Cell(4, "--- -- C8 ---");
         // Right by 4 on ticks 1 to 5: 128 to 148.
         s.Cell(5, "--- -- E4 ---");
         // Left by 8 on five ticks: 148 to 108.
         s.Cell(6, "--- -- D8 ---");
     }},
    {"fine_volume_slide_memories", Expect::AGREE,
     "EAx and EBx keep separate memories: row 3's EB0 slides down by 15 again, not by row 2's "
     "1.",
     [](CaseSong &s) {
         s.Pattern(7);
         s.Cell(0, "C-6 01 -- ---");
         // Fine down 15 on tick 0: 64 to 49.
         s.Cell(1, "--- -- -- EBF");
         // Up 1: 50.
         s.Cell(2, "--- -- -- EA1");
         // EB's memory of 15: 35.
         s.Cell(3, "--- -- -- EB0");
         // EA's memory of 1: 36.
         s.Cell(4, "--- -- -- EA0");
         // Down 15 again: 21.
         s.Cell(5, "--- -- -- EB0");
     }},

    // [SECTION] Pitch

    {"tone_porta_direction", Expect::AGREE,
     "Tone portamento keeps no direction: once a target is reached FT2 treats every later "
     "portamento to it as coming from below, so after the slide down of row 2 row 3's slow "
     "301 snaps back to E-6 on its first tick.",
     [](CaseSong &s) {
         s.Pattern(6);
         s.Cell(0, "C-6 01 -- ---");
         // 0x20 * 4 = 128 units a tick, enough to reach E-6 within the row.
         s.Cell(1, "E-6 -- -- 320");
         // Down by 8 * 4 = 32 units on ticks 1 to 5: 160 units below E-6.
         s.Cell(2, "--- -- -- 208");
         // At 4 units a tick the climb back would take 40 ticks. FT2 reaches E-6 on tick 1
         // instead.
         s.Cell(3, "--- -- -- 301");
     }},
    {"glissando", Expect::AGREE,
     "With E31 tone portamento sounds in semitones, FT2 rounding the sliding period to a note "
     "of the sample's finetune.",
     [](CaseSong &s) {
         s.Pattern(8);
         // E31 turns glissando on, and it stays on for the rows after.
         s.Cell(0, "C-6 01 -- E31");
         // 4 * 4 = 16 units a tick toward G-6.
         s.Cell(1, "G-6 -- -- 304");
         // 300 reuses speed 04 on each of rows 2 to 6.
         for (int row = 2; row < 7; row++)
             s.Cell(row, "--- -- -- 300");
     }},
    {"arpeggio_speeds", Expect::AGREE,
     "FT2 picks the arpeggio note from a table indexed by the ticks left in the row (tick 1 at "
     "speed 6 plays y, not x), and at speeds above 16 reads past the table's end.",
     [](CaseSong &s) {
         // The second channel holds the speed changes, so channel 0's arpeggio stays alone.
         s.xm.channels = 2;
         s.Pattern(8);
         // 047: the note, 4 semitones up and 7 up, on every row.
         s.Cell(0, "C-6 01 -- 047");
         for (int row = 1; row < 8; row++)
             s.Cell(row, "--- -- -- 047");
         // Speed 3 for rows 0 to 3.
         s.Cell(0, "--- -- -- F03", 1);
         // Speed 6 for rows 4 and 5.
         s.Cell(4, "--- -- -- F06", 1);
         // F11 and row 7's F12 set speeds 17 and 18, the ones above 16.
         s.Cell(6, "--- -- -- F11", 1);
         s.Cell(7, "--- -- -- F12", 1);
     }},
    {"period_limit_linear", Expect::AGREE,
     "Portamento up stops at period 1 (linear table): the tone ends near 16.7 kHz.",
     [](CaseSong &s) {
         s.Pattern(4);
         // 0xFF * 4 = 1020 units a tick after tick 0.
         s.Cell(0, "C-6 01 -- 1FF");
         // 100 reuses FF.
         s.Cell(1, "--- -- -- 100");
     }},
    {"period_wrap_linear", Expect::FT2_WINS,
     "Portamento down past the lowest linear period: FT2 keeps the period in 16 bits (limit "
     "31999) and its frequency conversion wraps, so the pitch falls away and comes back. Past "
     "9216 the octave shift of FT2's conversion wraps as well: at 14808 (row 1, tick 5) the "
     "step is 51 samples a frame, which FT2's mixer plays and libopenmpt 0.6.9 silences for two "
     "ticks before both come back at other pitches: FT2 wins, so the rules disagree with the "
     "reference from there to row 3.",
     [](CaseSong &s) {
         XmInstrument low = SineInstrument();
         // The sample sounds 36 semitones, three octaves, above the note written.
         low.samples[0].relative_note = 36;  // C-1 sounds as C-4
         s.xm.AddInstrument(low);            // 3
         s.Pattern(6);
         // Down 1020 units a tick after tick 0.
         s.Cell(0, "C-1 03 -- 2FF");
         // Rows 1 to 4 reuse FF: 20 more moving ticks, enough to carry the period past 31999's
         // range.
         for (int row = 1; row < 5; row++)
             s.Cell(row, "--- -- -- 200");
     }},
    {"panning_law", Expect::AGREE,
     "FT2's square-root panning: at 0x40 the right side is at half level, not a quarter; "
     "at the far left the left side is 3 dB above the centre, not 6.",
     [](CaseSong &s) {
         s.Pattern(10);
         // Two rows each at 0x00, 0x40, 0x80, 0xC0 and 0xFF, from the far left across to the far
         // right.
         s.Cell(0, "C-6 01 -- 800");
         s.Cell(2, "--- -- -- 840");
         s.Cell(4, "--- -- -- 880");
         s.Cell(6, "--- -- -- 8C0");
         s.Cell(8, "--- -- -- 8FF");
     }},

    // [SECTION] Common effects

    {"porta_up_down", Expect::AGREE,
     "1xx and 2xx slide by 4x period units per tick after the first, each with its own "
     "memory.",
     [](CaseSong &s) {
         s.Pattern(6);
         // 16 units a tick on ticks 1 to 5: 80 units up.
         s.Cell(0, "C-6 01 -- 104");
         // 100 reuses 04.
         s.Cell(1, "--- -- -- 100");
         // Down 32 units a tick.
         s.Cell(2, "--- -- -- 208");
         s.Cell(3, "--- -- -- 200");
         // 100 takes 04 from 1xx's own memory, not 2xx's 08.
         s.Cell(4, "--- -- -- 100");
     }},
    {"fine_portas", Expect::AGREE,
     "E1x/E2x move 4x units on tick 0, X1x/X2x x units; each of the four keeps its memory.",
     [](CaseSong &s) {
         s.Pattern(9);
         // E1F moves 4 * 15 = 60 units on tick 0.
         s.Cell(0, "C-6 01 -- E1F");
         s.Cell(1, "--- -- -- E10");
         // E24: 16 units down on tick 0.
         s.Cell(2, "--- -- -- E24");
         s.Cell(3, "--- -- -- E20");
         // X1F: 15 units, a quarter of E1F's step.
         s.Cell(4, "--- -- -- X1F");
         s.Cell(5, "--- -- -- X10");
         s.Cell(6, "--- -- -- X2F");
         // X20 reuses X2F's 15.
         s.Cell(7, "--- -- -- X20");
     }},
    {"tone_porta", Expect::AGREE,
     "3xx slides to the note at 4x units per tick and remembers its speed; 5xy slides on "
     "with that speed and slides the volume.",
     [](CaseSong &s) {
         s.Pattern(8);
         s.Cell(0, "C-6 01 -- ---");
         // 32 units a tick toward G-6.
         s.Cell(1, "G-6 -- -- 308");
         s.Cell(2, "--- -- -- 300");
         s.Cell(3, "--- -- -- 300");
         // 502 carries the remembered 32 units a tick back toward C-6, with the volume down 2 on
         // ticks 1 to 5.
         s.Cell(4, "C-6 -- -- 502");
         s.Cell(5, "--- -- -- 500");
         s.Cell(6, "--- -- -- 500");
     }},
    {"vibrato_waveforms", Expect::AGREE,
     "4xy and its memory; E4x selects sine, ramp (running the other way to ProTracker's) and "
     "square; the volume column's Bx vibrates at the remembered speed. Each vibrating row "
     "starts a note, so its tick 0 is the note's own pitch (see vibrato_tick0); libopenmpt "
     "0.6.9 vibrates there already, which shows on the square's first tick (row 4, tick 0: "
     "one tick of FT2 winning). Bx leaves its last offset in the period (FT2 puts back only "
     "what 4xy and 6xy moved), so row 7 starts a note to bring both players to the same pitch.",
     [](CaseSong &s) {
         s.Pattern(8);
         // Speed 8, depth 8, sine.
         s.Cell(0, "C-6 01 -- 488");
         // Ramp from here.
         s.Cell(1, "--- -- -- E41");
         // 400 reuses 88 on a new note.
         s.Cell(2, "C-6 01 -- 400");
         // Square from here.
         s.Cell(3, "--- -- -- E42");
         // Speed 12, depth 6, starting on a new note.
         s.Cell(4, "C-6 01 -- 4C6");
         // Back to sine.
         s.Cell(5, "--- -- -- E40");
         // B8 is a depth of 8 at the remembered speed 12.
         s.Cell(6, "C-6 01 B8 ---");
         // A new note brings both players back to the same pitch.
         s.Cell(7, "C-6 01 -- ---");
     }},
    {"vibrato_tick0", Expect::FT2_WINS,
     "FT2 never vibrates on tick 0: a row that goes on vibrating keeps the last tick's pitch "
     "there, and a row whose effect column stops vibrating returns to the note's pitch even "
     "when its volume column vibrates (row 4). libopenmpt 0.6.9 applies the vibrato's next "
     "step on tick 0: FT2 wins, so the FT2 rules disagree with the reference on tick 0 of "
     "rows 1 to 4.",
     [](CaseSong &s) {
         s.Pattern(6);
         // Speed 15, depth 8.
         s.Cell(0, "C-6 01 -- 4F8");
         s.Cell(1, "--- -- -- 400");
         s.Cell(2, "--- -- -- 400");
         s.Cell(3, "--- -- -- 400");
         // The effect column is empty. The volume column's B8 vibrates ticks 1 to 5, while tick 0
         // stays at C-6.
         s.Cell(4, "--- -- B8 ---");
     }},
    {"tremolo_waveforms", Expect::AGREE,
     "7xy with E7x waveforms (FT2's ramp looks at the vibrato's position, a slip in its "
     "replayer); each tremolo row starts a note, and the song sets the volume after the last, "
     "so neither tick 0 nor the end shows the cases of tremolo_tick0_and_after.",
     [](CaseSong &s) {
         s.Pattern(8);
         // Speed 8, depth 12.
         s.Cell(0, "C-6 01 -- 78C");
         s.Cell(1, "--- -- -- E71");
         s.Cell(2, "C-6 01 -- 700");
         s.Cell(3, "--- -- -- E72");
         // Speed 12, depth 8, on a new note.
         s.Cell(4, "C-6 01 -- 7C8");
         // 0x50 sets 64 after the last tremolo row.
         s.Cell(5, "--- -- 50 ---");
     }},
    {"tremolo_tick0_and_after", Expect::FT2_WINS,
     "FT2's tremolo writes the output volume: tick 0 of a row that goes on with tremolo keeps "
     "the last tick's volume, and after the effect ends the volume stays where tremolo left "
     "it (row 3). libopenmpt 0.6.9 applies the next step on tick 0 and returns to the "
     "channel volume once tremolo stops: FT2 wins, so the FT2 rules disagree with the "
     "reference there.",
     [](CaseSong &s) {
         s.Pattern(6);
         // Speed 12, depth 8.
         s.Cell(0, "C-6 01 -- 7C8");
         s.Cell(1, "--- -- -- 700");
         // Rows 3 to 5 are empty, so the volume stays where row 2's tremolo left it.
         s.Cell(2, "--- -- -- 700");
     }},
    {"volume_slide", Expect::AGREE,
     "Axy slides on the ticks after the first, up when x is set, with one memory.",
     [](CaseSong &s) {
         s.Pattern(6);
         // Down 4 on ticks 1 to 5: 64 to 44.
         s.Cell(0, "C-6 01 -- A04");
         // Reused: 24.
         s.Cell(1, "--- -- -- A00");
         // x = 2 slides up 2 a tick: 34.
         s.Cell(2, "--- -- -- A20");
         // A00 reuses 20: 44.
         s.Cell(3, "--- -- -- A00");
         // x is set, so this slides up 15 a tick: 59 on tick 1, then the 64 limit from tick 2.
         s.Cell(4, "--- -- -- AF2");
     }},
    {"global_volume", Expect::AGREE, "Gxx sets, Hxy slides the global volume (with memory).",
     [](CaseSong &s) {
         s.Pattern(7);
         // 0x20: global volume 32.
         s.Cell(0, "C-6 01 -- G20");
         // Down 2 on ticks 1 to 5: 22.
         s.Cell(2, "--- -- -- H02");
         // Reused: 12.
         s.Cell(3, "--- -- -- H00");
         // Up 4 a tick: 32.
         s.Cell(4, "--- -- -- H40");
         // 0x40: back to 64.
         s.Cell(6, "--- -- -- G40");
     }},
    {"panning_slide", Expect::AGREE,
     "Pxy slides the panning by x or y per tick after the first, with memory.",
     [](CaseSong &s) {
         s.Pattern(6);
         s.Cell(0, "C-6 01 -- ---");
         // y = 15 slides left by 15 on each tick after tick 0: 75 over the row.
         s.Cell(1, "--- -- -- P0F");
         s.Cell(2, "--- -- -- P00");
         // x = 15 slides right by 15 a tick.
         s.Cell(3, "--- -- -- PF0");
         // Right by 4 a tick: 20 over the row.
         s.Cell(4, "--- -- -- P40");
     }},
    {"speed_and_tempo", Expect::AGREE,
     "Fxx below 0x20 sets ticks per row, from 0x20 the BPM (here 150: ticks of 735 frames, so "
     "the windows no longer match ticks from row 4 on).",
     [](CaseSong &s) {
         s.Pattern(10);
         // Speed 3, so rows 0 to 3 take 3 ticks each.
         s.Cell(0, "C-6 01 -- F03");
         s.Cell(2, "D-6 -- -- ---");
         // 0x96 = 150 BPM: a tick of 2.5 s / 150 = 16.7 ms from this row on.
         s.Cell(4, "E-6 -- -- F96");
         // Speed 8 at 150 BPM.
         s.Cell(6, "F-6 -- -- F08");
         s.Cell(8, "G-6 -- -- ---");
     }},
    {"jumps", Expect::AGREE,
     "Dxx breaks to row xx (decimal) of the next order; Bxx jumps to an order (here past "
     "order 2).",
     [](CaseSong &s) {
         s.Pattern(8);
         s.Cell(0, "C-6 01 -- ---");
         // D04 on row 2 goes to row 4 of order 1, the G-6. E-6 never plays.
         s.Cell(2, "--- -- -- D04");
         s.Pattern(8);
         s.Cell(0, "E-6 -- -- ---");
         s.Cell(4, "G-6 -- -- ---");
         // B03 goes to order 3, the C-7. Order 2's A-6 is skipped.
         s.Cell(6, "--- -- -- B03");
         s.Pattern(4);
         s.Cell(0, "A-6 -- -- ---");
         s.Pattern(4);
         s.Cell(0, "C-7 -- -- ---");
     }},
    {"pattern_delay", Expect::AGREE,
     "EEx repeats the row x times without reading its notes again (the blip of row 3 sounds "
     "once); slides run on every tick of the repeats.",
     [](CaseSong &s) {
         // Channel 1 carries the EE commands.
         s.xm.channels = 2;
         s.xm.AddInstrument(Blip());  // 3
         s.Pattern(6);
         s.Cell(0, "C-6 01 -- ---");
         // Slides down 2 on 17 ticks, 5 of the first pass and 6 of each repeat: 64 to 30.
         s.Cell(1, "--- -- 62 ---");
         // Three passes of row 1.
         s.Cell(1, "--- -- -- EE2", 1);
         // The blip is triggered once.
         s.Cell(3, "C-6 03 -- ---");
         // Two passes of row 3 without a second trigger.
         s.Cell(3, "--- -- -- EE1", 1);
     }},
    {"note_cut", Expect::AGREE, "ECx cuts on tick x, EC0 at once; a cut past the speed never.",
     [](CaseSong &s) {
         s.Pattern(6);
         // Cut on tick 3.
         s.Cell(0, "C-6 01 -- EC3");
         // Cut at once, on tick 0.
         s.Cell(2, "C-6 01 -- EC0");
         // 9 is past speed 6: no cut.
         s.Cell(4, "C-6 01 -- EC9");
     }},
    {"auto_vibrato", Expect::AGREE,
     "An instrument's auto-vibrato: a sine swept in over 16 ticks, then a square without "
     "sweep (Amiga table, where the depth is wide enough to measure).",
     [](CaseSong &s) {
         // Amiga periods, where the depth is wide enough to measure.
         s.xm.linear = false;
         XmInstrument swept = SineInstrument();
         swept.vibrato_type = 0;
         swept.vibrato_sweep = 16;
         swept.vibrato_depth = 15;
         swept.vibrato_rate = 32;
         // The copy keeps depth 15. Only type, sweep and rate change next.
         XmInstrument square = swept;
         square.vibrato_type = 1;
         square.vibrato_sweep = 0;
         // Half of the swept instrument's rate.
         square.vibrato_rate = 16;
         s.xm.AddInstrument(swept);   // 3
         s.xm.AddInstrument(square);  // 4
         s.Pattern(8);
         s.Cell(0, "C-6 03 -- ---");
         // Tick 24 switches to the square.
         s.Cell(4, "C-6 04 -- ---");
     }},
    {"auto_vibrato_keyoff_sweep", Expect::FT2_WINS,
     "Key-off before the auto-vibrato's sweep is complete: FT2 stops sweeping and drops the "
     "depth to one sweep step, so the vibrato all but stops. libopenmpt 0.6.9 keeps the depth "
     "reached (OpenMPT fixed this in 1.32, test AutoVibratoSweepKeyOff.xm): FT2 wins, so the "
     "FT2 rules disagree with the reference after the key-off.",
     [](CaseSong &s) {
         s.xm.linear = false;
         XmInstrument ins = WithEnvelope(HOLD);
         ins.vibrato_type = 1;
         // The sweep takes 48 ticks, and the key-off on tick 18 falls well before its end.
         ins.vibrato_sweep = 48;
         ins.vibrato_depth = 15;
         ins.vibrato_rate = 32;
         s.xm.AddInstrument(ins);  // 3
         s.Pattern(8);
         s.Cell(0, "C-6 03 -- ---");
         s.Cell(3, "=== -- -- ---");
     }},
    {"fadeout_with_envelope", Expect::AGREE,
     "With a volume envelope key-off releases it and the fade-out (0x400: 32 ticks) runs.",
     [](CaseSong &s) {
         XmInstrument ins = WithEnvelope(HOLD);
         // 32 ticks from the key-off on tick 12 end on tick 44, inside the 54 ticks of the
         // pattern.
         ins.fadeout = 0x400;
         s.xm.AddInstrument(ins);  // 3
         s.Pattern(9);
         s.Cell(0, "C-6 03 -- ---");
         s.Cell(2, "=== -- -- ---");
     }},
    {"note_without_instrument", Expect::AGREE,
     "A note without instrument number restarts the sample but neither the envelope nor the "
     "volume; with the number it restarts both.",
     [](CaseSong &s) {
         // Falls from 64 to 8 over 12 ticks without a sustain point, so it falls with no key-off.
         s.xm.AddInstrument(WithEnvelope({{{0, 64}, {12, 8}}, true}));  // 3
         s.Pattern(8);
         s.Cell(0, "C-6 03 -- ---");
         // Tick 18: the envelope is already at 8 and stays there while the sample restarts at E-6.
         s.Cell(3, "E-6 -- -- ---");
         // Tick 30: the instrument number restarts the envelope and the volume.
         s.Cell(5, "G-6 03 -- ---");
     }},
    {"sample_loop_forward", Expect::AGREE,
     "A forward loop after 16 loud periods: the level halves where the loop begins (tick 3 at "
     "C-4).",
     [](CaseSong &s) {
         // 512 points at amplitude 100.
         XmSample head = Sines(16, false);
         // One period at amplitude 50.
         XmSample loop = SineSample(32, 50);
         // Appended as points 512 to 543, half as loud.
         head.data.insert(head.data.end(), loop.data.begin(), loop.data.end());
         head.loop_type = 1;
         // The loop covers exactly the quieter period.
         head.loop_start = 512;
         head.loop_length = 32;
         s.xm.AddInstrument(InstrumentOf(head));  // 3
         s.Pattern(4);
         s.Cell(0, "C-4 03 -- ---");
         // C-5 steps twice as fast and reaches point 512 in about 1.5 ticks.
         s.Cell(2, "C-5 03 -- ---");
     }},
    {"sample_loop_pingpong", Expect::AGREE,
     "A 16-point ramp looped forward (a saw of 16 points) and ping-pong (a triangle of about "
     "32: the turns show in the pitch).",
     [](CaseSong &s) {
         std::vector<int8_t> ramp;
         for (int i = 0; i < 16; i++)
             ramp.push_back(int8_t(-100 + i * 200 / 15));
         XmSample forward = XmSampleFrom8(ramp);
         forward.loop_type = 1;
         forward.loop_length = 16;
         XmSample pingpong = forward;
         // The copy differs only in loop type 2, ping-pong.
         pingpong.loop_type = 2;
         s.xm.AddInstrument(InstrumentOf(forward));   // 3
         s.xm.AddInstrument(InstrumentOf(pingpong));  // 4
         s.Pattern(6);
         s.Cell(0, "C-6 03 -- ---");
         s.Cell(2, "C-6 04 -- ---");
         // G-5 on the ping-pong sample.
         s.Cell(4, "G-5 04 -- ---");
     }},
    {"sample_one_shot", Expect::AGREE, "A sample without loop ends: 2.7 ticks at C-6, 5.4 at C-5.",
     [](CaseSong &s) {
         s.xm.AddInstrument(Blip());  // 3
         s.Pattern(6);
         s.Cell(0, "C-6 03 -- ---");
         // C-5 halves the step: 5.4 ticks.
         s.Cell(2, "C-5 03 -- ---");
     }},
    {"sample_16bit", Expect::AGREE,
     "16-bit samples, looped forward and ping-pong, at the same level as the 8-bit sine.",
     [](CaseSong &s) {
         std::vector<int16_t> sine;
         for (int i = 0; i < 32; i++)
             sine.push_back(int16_t(std::lround(25600 * std::sin(2 * M_PI * i / 32))));
         XmSample wide = XmSampleFrom16(sine);
         wide.loop_type = 1;
         wide.loop_length = 32;
         XmSample bounce = wide;
         bounce.loop_type = 2;
         s.xm.AddInstrument(InstrumentOf(wide));    // 3
         s.xm.AddInstrument(InstrumentOf(bounce));  // 4
         s.Pattern(6);
         s.Cell(0, "C-6 03 -- ---");
         // E-6 sliding up 16 units a tick.
         s.Cell(2, "E-6 03 -- 104");
         // The ping-pong copy.
         s.Cell(4, "C-6 04 -- ---");
     }},
    {"amiga_frequencies", Expect::AGREE,
     "The Amiga table: notes, portamento in Amiga periods, vibrato, arpeggio and tone "
     "portamento.",
     [](CaseSong &s) {
         s.xm.linear = false;
         s.Pattern(8);
         s.Cell(0, "C-6 01 -- ---");
         // Two octaves below row 0.
         s.Cell(1, "C-4 01 -- ---");
         // 104 on Amiga periods.
         s.Cell(2, "G-5 01 -- 104");
         s.Cell(3, "--- -- -- 208");
         // Vibrato at speed 8, depth 8.
         s.Cell(4, "C-6 01 -- 488");
         // Arpeggio of 4 and 7 semitones.
         s.Cell(5, "C-6 01 -- 047");
         // 0x10 * 4 = 64 units a tick toward E-6.
         s.Cell(6, "E-6 -- -- 310");
     }},
    {"finetune", Expect::AGREE,
     "Sample finetune and relative note; E5x with a note sets the finetune (x * 16 - 128).",
     [](CaseSong &s) {
         XmInstrument tuned = SineInstrument();
         // 64 of the 128 steps of a semitone: half a semitone up.
         tuned.samples[0].finetune = 64;
         XmInstrument fifth = SineInstrument();
         // A fifth up.
         fifth.samples[0].relative_note = 7;
         s.xm.AddInstrument(tuned);  // 3
         s.xm.AddInstrument(fifth);  // 4
         s.Pattern(8);
         s.Cell(0, "C-6 03 -- ---");
         s.Cell(2, "C-6 04 -- ---");
         // 8 * 16 - 128 = 0 replaces the sample's 64.
         s.Cell(4, "C-6 03 -- E58");
         // 15 * 16 - 128 = 112.
         s.Cell(6, "C-6 03 -- E5F");
     }},
    {"keymap", Expect::AGREE,
     "An instrument with two samples, the second (a quieter saw panned right) mapped from C-6.",
     [](CaseSong &s) {
         XmInstrument two = SineInstrument();
         std::vector<int8_t> saw;
         for (int i = 0; i < 16; i++)
             saw.push_back(int8_t(-100 + i * 200 / 15));
         XmSample second = XmSampleFrom8(saw);
         second.loop_type = 1;
         second.loop_length = 16;
         // Half of the sine's 64.
         second.volume = 32;
         second.panning = 0xC0;
         two.samples.push_back(second);
         // Notes 73 to 96 go to index 1, the saw just pushed.
         two.MapNotes(73, 96, 1);  // C-6 on
         s.xm.AddInstrument(two);  // 3
         s.Pattern(6);
         // Below note 73: the sine.
         s.Cell(0, "C-5 03 -- ---");
         s.Cell(2, "C-6 03 -- ---");
         // One semitone below C-6: back to the sine.
         s.Cell(4, "B-5 03 -- ---");
     }},
    {"missing_instrument", Expect::AGREE,
     "A note naming an instrument the module lacks is silent, and so are later notes without "
     "instrument number, until a real instrument is named.",
     [](CaseSong &s) {
         s.Pattern(8);
         s.Cell(0, "C-6 01 -- ---");
         // Only instruments 1 and 2 exist: 9 is missing.
         s.Cell(2, "D-6 09 -- ---");
         // No instrument number: still silent.
         s.Cell(4, "E-6 -- -- ---");
         // Instrument 1 brings the sound back.
         s.Cell(6, "F-6 01 -- ---");
     }},

    // [SECTION] MOD modules
    // FastTracker 2 converts a MOD on load and plays it by its own replayer. Where the
    // conversion makes it play as ProTracker does, the case agrees with libopenmpt, which plays
    // MODs as ProTracker does (about 15 cents lower, on a PAL Amiga's clock: within the pitch
    // tolerance).

    {"mod_notes", Expect::AGREE,
     "Periods become notes on FT2's Amiga table: ProTracker's C-3 plays as C-5; a sample's "
     "finetune (-1 here), the C volume and a note without sample number (keeps the volume).",
     nullptr,
     [](ModBuilder &m) {
         // 0x0F, read as ProTracker's signed nibble, is -1.
         m.samples[1].finetune = 0x0F;
         m.SetNote(0, 0, 0, ModCasePeriod("C-5"), 1);
         m.SetNote(0, 2, 0, ModCasePeriod("G-4"), 2);
         // C20 sets 32 without a note.
         m.SetNote(0, 4, 0, 0, 0, 0xC, 0x20);
         // No sample number: the A-5 keeps 32.
         m.SetNote(0, 5, 0, ModCasePeriod("A-5"), 0);
         m.SetNote(0, 7, 0, ModCasePeriod("B-3"), 1);
     }},
    {"mod_zero_slides", Expect::AGREE,
     "100, 200, A00 and E10/E20/EA0/EB0 do nothing in ProTracker; FT2's would repeat the last "
     "slide, so its loader clears them: the slides stop on rows 2, 4 and 6.",
     nullptr,
     [](ModBuilder &m) {
         // Each slide is followed on the next row by its zero-parameter form.
         m.SetNote(0, 0, 0, ModCasePeriod("C-5"), 1, 0xA, 0x04);
         m.SetNote(0, 1, 0, 0, 0, 0xA, 0x00);
         m.SetNote(0, 2, 0, 0, 0, 0x2, 0x08);
         m.SetNote(0, 3, 0, 0, 0, 0x2, 0x00);
         m.SetNote(0, 4, 0, 0, 0, 0xE, 0xA4);
         m.SetNote(0, 5, 0, 0, 0, 0xE, 0xA0);
         m.SetNote(0, 6, 0, 0, 0, 0x1, 0x06);
         m.SetNote(0, 7, 0, 0, 0, 0x1, 0x00);
     }},
    {"mod_porta_vibrato_slides", Expect::AGREE,
     "500 and 600 go on with the portamento and vibrato without a volume slide (FT2's loader "
     "makes them 300 and 400); C above 64 is 64.",
     nullptr,
     [](ModBuilder &m) {
         // 0x70 = 112, above 64.
         m.SetNote(0, 0, 0, ModCasePeriod("C-5"), 1, 0xC, 0x70);
         m.SetNote(0, 1, 0, ModCasePeriod("G-5"), 0, 0x3, 0x08);
         m.SetNote(0, 2, 0, 0, 0, 0x5, 0x00);
         m.SetNote(0, 4, 0, 0, 0, 0x4, 0x46);
         m.SetNote(0, 5, 0, 0, 0, 0x6, 0x00);
     }},
    {"mod_channels_and_tempo", Expect::AGREE,
     "F50 sets the BPM, D's parameter is decimal (D12 goes to row 12), on the fourth channel. "
     "(Other channel counts are left out: libopenmpt mixes a MOD of more channels quieter, FT2 "
     "does not.)",
     nullptr,
     [](ModBuilder &m) {
         // Two orders. AddPattern adds pattern 1.
         m.orders = {0, 1};
         m.AddPattern();
         // 0x50 = 80 BPM, on channel 3, the fourth.
         m.SetNote(0, 0, 3, ModCasePeriod("C-5"), 1, 0xF, 0x50);
         // 0x12 read as decimal: row 12 of pattern 1.
         m.SetNote(0, 3, 3, 0, 0, 0xD, 0x12);
         m.SetNote(1, 12, 3, ModCasePeriod("E-5"), 2);
         // D00 after pattern 1's E-5.
         m.SetNote(1, 14, 3, 0, 0, 0xD, 0x00);
     }},
    {"mod_fifteen_samples", Expect::AGREE,
     "A 15-sample module (no signature) and its samples. (Its tempo byte is 0: libopenmpt "
     "would play another as a tempo, FT2 ignores it.)",
     nullptr,
     [](ModBuilder &m) {
         m.fifteen_samples = true;
         // The byte the description calls the tempo byte, set to 0.
         m.restart = 0;
         m.SetNote(0, 0, 0, ModCasePeriod("C-5"), 1);
         m.SetNote(0, 2, 0, ModCasePeriod("E-5"), 2);
     }},
    {"mod_set_finetune", Expect::FT2_WINS,
     "E5x: FT2 reads x as XM does (E58 is finetune 0, E50 -8/8 of a semitone) and does not "
     "convert it on load; ProTracker reads it signed (E58 is -8): a semitone apart.",
     nullptr,
     [](ModBuilder &m) {
         m.SetNote(0, 0, 0, ModCasePeriod("C-5"), 1);
         // E58: finetune 0 for FT2, -8 for ProTracker.
         m.SetNote(0, 2, 0, ModCasePeriod("C-5"), 1, 0xE, 0x58);
         m.SetNote(0, 4, 0, ModCasePeriod("C-5"), 1, 0xE, 0x50);
     }},
    {"mod_panning", Expect::FT2_WINS,
     "8xx pans in FT2 (it plays every channel centred until then); ProTracker ignores it, so "
     "the mono reference keeps its level where ours moves the note to one side.",
     nullptr,
     [](ModBuilder &m) {
         m.SetNote(0, 0, 0, ModCasePeriod("C-5"), 1);
         // 800: hard left.
         m.SetNote(0, 2, 0, 0, 0, 0x8, 0x00);
         // 8FF: hard right.
         m.SetNote(0, 4, 0, 0, 0, 0x8, 0xFF);
     }},
};
// clang-format on

}  // namespace

// The span's length comes from the array, and CASES has static storage, so the span stays valid
// for the whole run.
std::span<const DiffCase> DiffCases()
{
    return CASES;
}
