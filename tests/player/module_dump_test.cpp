// The text form of a loaded module, compared whole: a small module with every kind of line.
#include <gtest/gtest.h>

#include "player/live/module_dump.h"
#include "tests/player/test_player.h"
#include "xmwriter/mod_builder.h"
#include "xmwriter/xm_builder.h"

namespace
{

TEST(ModuleDumpTest, PrintsHeaderPatternsInstrumentsAndSamples)
{
    XmBuilder b;
    b.name = "dump";
    b.channels = 2;
    b.bpm = 130;
    b.orders = {0, 1};
    // Only pattern 0 is added, with 2 rows; order 1 names pattern 1, which the dump below expects
    // as 64 empty rows.
    b.AddPattern(2);
    b.SetNote(0, 0, 0, XmNote("C#4"), 1, 0x40, 0x0F, 0x06);
    // Effect 0x1B prints as letter R, so this row reads "=== .. .. R01", with volume 0 shown as
    // "..".
    b.SetNote(0, 1, 1, XmNote("=="), 0, 0, 0x1B, 0x01);
    XmInstrument inst;
    inst.volume_envelope = {
        {{0, 64}, {8, 0}},
        true, 0, -1, -1
    };
    // The dump below expects fadeout 20 for the 10 set here.
    inst.fadeout = 10;
    inst.vibrato_depth = 4;
    // Notes 60 through 96 are 37 notes mapped to sample 1, giving "1x37"; the other 59 of the 96
    // stay on sample 0.
    inst.MapNotes(60, 96, 1);
    inst.samples.push_back(XmSampleFrom8({1, 2, 3}));
    // Looped forward from 1, so the guard is data[1], 300; the unlooped sample 0 shows guard 0.
    XmSample looped = XmSampleFrom16({-1, 300, -300, 7});
    looped.loop_type = 1;
    looped.loop_start = 1;
    looped.loop_length = 3;
    looped.relative_note = -3;
    inst.samples.push_back(looped);
    b.AddInstrument(inst);
    const std::vector<uint8_t> bytes = b.Build();
    // Loaded without RULES_FT2, by the native rules, which play XM.
    ASSERT_TRUE(LoadModuleFrom(bytes.data(), uint32_t(bytes.size()), SOURCE_MEMORY));
    const std::string text = DumpModule(module);
    ReleaseModule();
    EXPECT_EQ(text, R"(title "dump"
song_length 2 restart 0 channels 2 (header 2) patterns 2 instruments 1 flags 1 speed 6 bpm 130
orders 00 01
pattern 00 rows 2 packed 11
  00 | C#4 01 40 F06 | ... .. .. ...
  01 | ... .. .. ... | === .. .. R01
pattern 01 rows 64 packed 0
  (all cells empty)
instrument 01 samples 2 fadeout 20 vibrato type 0 sweep 0 depth 4 rate 0
  volume envelope type 3 points 2 sustain 0 loop 0-0: (0,64) (8,0)
  panning envelope type 0 points 0 sustain 0 loop 0-0:
  notes: 0x59 1x37
  sample 0 length 3 loop none 0+3 volume 64 finetune 0 panning 128 relative 0 16bit 0 packing 00 guard 0 hash be02ddfd
  sample 1 length 4 loop forward 1+3 volume 64 finetune 0 panning 128 relative -3 16bit 1 packing 00 guard 300 hash 6cf525e5
)");
}

// A MOD in its own terms: its signature, and samples numbered as its trackers number them,
// with lengths and loops in words and the stored finetune beside FastTracker 2's.
TEST(ModuleDumpTest, PrintsAModsSignatureAndSamplesInWords)
{
    ModBuilder b;
    b.name = "mod dump";
    b.signature = "4CHN";
    b.orders = {0};
    b.AddPattern();
    b.SetNote(0, 0, 3, 428, 1, 0xC, 0x30);
    ModSample looped;
    looped.name = "lead";
    looped.data = {1, 2, 3, 4, 5, 6, 7, 8};
    // 0x0F is the signed nibble -1, which FastTracker 2's scale of 16 makes -16: the dump shows
    // both.
    looped.finetune = 0x0F;
    // In words: the loop starts at byte 2, whose value 3 scaled by 256 gives guard 768.
    looped.loop_start = 1;
    looped.loop_length = 3;
    b.AddSample(looped);
    b.AddSample(ModSample{"gone", {}, 0, 0, 0, 1, -1});
    const std::vector<uint8_t> bytes = b.Build();
    ASSERT_TRUE(LoadModuleFrom(bytes.data(), uint32_t(bytes.size()), SOURCE_MEMORY | RULES_FT2));
    const std::string text = DumpModule(module);
    ReleaseModule();
    const std::string head =
        R"(format MOD signature "4CHN" samples 31; FastTracker 2 misreads it (unknown signature)
title "mod dump"
song_length 1 restart 0 channels 4 (header 4) patterns 1 instruments 31 flags 0 speed 6 bpm 125
orders 00
pattern 00 rows 64 packed 0
  00 | ... .. .. ... | ... .. .. ... | ... .. .. ... | C-4 01 .. C30
)";
    // Only the head is compared whole; the sample lines end in hashes, so they are found by their
    // text up to "hash ".
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\nsample 01 \"lead\" length 4 words volume 64 finetune -1 (-16) loop from "
                        "word 1 for 3 words guard 768 hash "),
              std::string::npos)
        << text;
    // A MOD always has 31 samples, so unset slots such as 03 print as empty with no name.
    EXPECT_NE(text.find("\nsample 02 \"gone\" empty\nsample 03 \"\" empty\n"), std::string::npos);
}

}  // namespace
