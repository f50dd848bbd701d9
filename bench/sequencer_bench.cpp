// Time of one tick of a full 32-channel song with effects and envelopes on every channel,
// rendered through the player's offline renderer with samples of no length: the mixer has
// nothing to add, so what remains is the sequencer's share of the output thread's work per
// tick (and the conversion of the tick's 882 frames).
#include "player/live/player.h"
#include "xmwriter/xm_builder.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tolv;

namespace
{

std::vector<uint8_t> BusySong()
{
    XmBuilder xm;
    xm.channels = 32;
    xm.speed = 3;
    xm.AddPattern(64);
    xm.orders = {0};
    XmInstrument ins;
    ins.samples.push_back(XmSampleFrom8({}));
    ins.volume_envelope = {
        {{0, 0}, {4, 64}, {20, 30}, {60, 0}},
        true, 2, 1, 2
    };
    ins.panning_envelope = {
        {{0, 32}, {10, 64}, {20, 0}},
        true, -1, 0, 2
    };
    ins.vibrato_depth = 8;
    ins.vibrato_rate = 20;
    ins.fadeout = 300;
    xm.AddInstrument(ins);
    const uint8_t effects[][2] = {
        {0x0,  0x37},
        {0x4,  0x48},
        {0x7,  0x46},
        {0xA,  0x02},
        {0x1B, 0x32},
        {0x3,  0x10},
        {0x6,  0x01},
        {0x19, 0x12}
    };
    for (int row = 0; row < 64; ++row)
        for (int ch = 0; ch < 32; ++ch)
        {
            XmCell &c = xm.At(0, row, ch);
            if (row % 4 == 0)
            {
                c.note = static_cast<uint8_t>(30 + (row + ch) % 40);
                c.instrument = 1;
            }
            c.volume = static_cast<uint8_t>(0x60 + (ch & 3));
            c.effect = effects[(row + ch) % 8][0];
            c.param = effects[(row + ch) % 8][1];
        }
    return xm.Build();
}

void AdvanceOneTick(benchmark::State &state)
{
    std::vector<uint8_t> bytes = BusySong();
    if (!OpenRender(bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY))
    {
        state.SkipWithError("module did not load");
        return;
    }
    constexpr uint32_t TICK_FRAMES = 882;  // 125 BPM
    std::vector<int16_t> tick(TICK_FRAMES * 2);
    for (auto _ : state)
        RenderFrames(tick.data(), TICK_FRAMES);
    CloseRender();
}
BENCHMARK(AdvanceOneTick);

}  // namespace

BENCHMARK_MAIN();
