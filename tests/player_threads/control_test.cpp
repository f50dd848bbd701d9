// The control interface and the output thread against a fake device that the test drives:
// the device's byte position is whatever the test says, so the thread's re-rendering, the
// readings and the releases can be watched step by step.
#include "player/core/player_record.h"
#include "player/live/control.h"
#include "player/live/player.h"
#include "tests/player/render_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace tolv;

namespace
{

using Clock = std::chrono::steady_clock;

// The live player's records, as the output thread leaves them.
Player &live = LivePlayer();
int16_t (&output_ring)[RING_FRAMES * 2] = live.output.output_ring;
BlockStats (&block_stats)[RING_BLOCKS] = live.output.block_stats;
Relaxed<uint32_t> &write_block = live.output.write_block;
Relaxed<uint32_t> &stats_index = live.output.stats_index;
Relaxed<uint32_t> &stop_request = live.output.stop_request;
Relaxed<int32_t> &volume_divisor = live.output.volume_divisor;

bool PlayerHeapExists()
{
    return HoldsModule(live);
}

// The fake: one device at a time, counting what is done to it.
struct FakeState
{
    std::atomic<uint32_t> bytes{0};  // the position the test sets
    std::atomic<int> open{0};        // devices open now
    std::atomic<int> opens{0}, closes{0}, resets{0}, pauses{0}, restarts{0};
    std::atomic<int> most_open{0};  // most devices ever open at once
    std::atomic<bool> refuse_open{false};
    std::atomic<bool> refuse_play{false};
    const int16_t *ring = nullptr;
};
FakeState fake;
AudioDevice *const FAKE_HANDLE = reinterpret_cast<AudioDevice *>(&fake);

AudioDevice *FakeOpen()
{
    if (fake.refuse_open)
        return nullptr;
    fake.opens++;
    int now = ++fake.open;
    if (now > fake.most_open)
        fake.most_open = now;
    return FAKE_HANDLE;
}
int FakePlay(AudioDevice *, const int16_t *ring)
{
    fake.ring = ring;
    fake.bytes = 0;
    return fake.refuse_play ? 0 : 1;
}
uint32_t FakeBytes(AudioDevice *)
{
    return fake.bytes;
}
int FakePause(AudioDevice *)
{
    fake.pauses++;
    return 0;
}
int FakeRestart(AudioDevice *)
{
    fake.restarts++;
    return 0;
}
void FakeReset(AudioDevice *)
{
    fake.resets++;
}
void FakeClose(AudioDevice *)
{
    fake.closes++;
    fake.open--;
}
const AudioDeviceOps fake_ops = {FakeOpen,    FakePlay,  FakeBytes, FakePause,
                                 FakeRestart, FakeReset, FakeClose};

// Frame `frame` of the output ring (left and right in one word), read as the device reads it:
// with atomic loads, since the output thread may still write the ring's words.
typedef uint64_t __attribute__((may_alias)) RingWord;
uint32_t RingFrame(uint32_t frame)
{
    const uint64_t word = __atomic_load_n(
        reinterpret_cast<const RingWord *>(output_ring) + frame / 2, __ATOMIC_RELAXED);
    return uint32_t(word >> (frame % 2 * 32));
}

// Waits up to two seconds for `done`.
template <typename F> bool WaitFor(F done)
{
    auto until = Clock::now() + std::chrono::seconds(2);
    while (!done())
    {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ControlTest : public testing::Test
{
  protected:
    std::vector<uint8_t> busy = BusySong("Busy\x01 song\xff!");

    void SetUp() override
    {
        SetAudioDevice(&fake_ops);
        fake.bytes = 0;
        fake.opens = fake.closes = fake.resets = fake.pauses = fake.restarts = 0;
        fake.most_open = 0;
        fake.refuse_open = fake.refuse_play = false;
    }
    void TearDown() override
    {
        StopModule();
        EXPECT_EQ(fake.open, 0);
        SetAudioDevice(nullptr);
    }
    AudioDevice **Start(const std::vector<uint8_t> &bytes, uint32_t flags = 0)
    {
        return StartModule(bytes.data(), uint32_t(bytes.size()), SOURCE_MEMORY | flags);
    }
    void ExpectIdle()
    {
        EXPECT_EQ(IsPlaying(), 0);
        EXPECT_STREQ(GetModuleTitle(), "");
        EXPECT_EQ(GetLevels(), 0u);
        EXPECT_EQ(GetSongTime(), 0u);
        EXPECT_EQ(PlayerHeapExists(), 0);
        EXPECT_EQ(fake.open, 0);
    }
};

TEST_F(ControlTest, StartReadingsAndStop)
{
    AudioDevice **device = Start(busy);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(*device, FAKE_HANDLE);
    EXPECT_EQ(fake.ring, output_ring);
    EXPECT_NE(IsPlaying(), 0);
    // Control bytes and bytes above 0x7F are left out of the title.
    EXPECT_STREQ(GetModuleTitle(), "Busy song!");
    // The time at the end of block 0 and the levels of block 15.
    EXPECT_EQ(GetSongTime(), 23u);
    EXPECT_EQ(GetLevels(), block_stats[0].levels.load());
    EXPECT_NE(GetLevels(), 0u);
    EXPECT_EQ(write_block, 0u);
    // 16 blocks of 1024 frames ran 18 ticks of 3 at speed 3: the sequencer stands at row 6.
    EXPECT_EQ(GetOrderPosition(), 0);
    EXPECT_EQ(GetRow(), 6);

    auto before = Clock::now();
    StopModule();
    auto took = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    std::printf("StopModule took %.2f ms\n", took);
    // The figure is printed for reading; the bound only catches a stop that waits for the song
    // (or a ring's worth of blocks) instead of the thread's next 5 ms check.
    EXPECT_LT(took, 2000.0);
    ExpectIdle();
    EXPECT_EQ(fake.resets, 1);
    EXPECT_EQ(fake.closes, 1);
    StopModule();  // idle: nothing more happens
    EXPECT_EQ(fake.closes, 1);
}

// The thread renders each block the device has left, in ring order, and never the block the
// device plays.
TEST_F(ControlTest, ThreadReRendersBlocksTheDeviceHasLeft)
{
    ASSERT_NE(Start(busy), nullptr);
    uint32_t prerendered_last = block_stats[15].time_ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(write_block, 0u);  // the device has not moved: nothing rendered
    EXPECT_EQ(stats_index, 0u);

    fake.bytes = 3 * BLOCK_BYTES + 100;  // the device plays block 3
    ASSERT_TRUE(WaitFor([] { return write_block == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(write_block, 3u);
    EXPECT_EQ(stats_index, 3u);
    uint32_t t0 = block_stats[0].time_ms, t1 = block_stats[1].time_ms, t2 = block_stats[2].time_ms;
    EXPECT_GT(t0, prerendered_last);
    EXPECT_GT(t1, t0);
    EXPECT_GT(t2, t1);
    EXPECT_EQ(GetSongTime(), block_stats[3].time_ms.load());

    // Around the ring and past the 2^32 wrap of the byte count.
    fake.bytes = uint32_t(0) - BLOCK_BYTES;  // block 15
    ASSERT_TRUE(WaitFor([] { return write_block == 15; }));
    fake.bytes = 5;  // wrapped: block 0
    ASSERT_TRUE(WaitFor([] { return write_block == 0; }));
    EXPECT_GT(block_stats[15].time_ms, block_stats[14].time_ms);
}

TEST_F(ControlTest, PauseAndResumeReachTheDevice)
{
    EXPECT_EQ(PausePlayback(), 0);  // idle: no device
    EXPECT_EQ(fake.pauses, 0);
    ASSERT_NE(Start(busy), nullptr);
    EXPECT_EQ(PausePlayback(), 0);
    EXPECT_EQ(ResumePlayback(), 0);
    EXPECT_EQ(fake.pauses, 1);
    EXPECT_EQ(fake.restarts, 1);
}

TEST_F(ControlTest, StartAfterStartReleasesTheOldModuleFirst)
{
    ASSERT_NE(Start(busy), nullptr);
    fake.bytes = 2 * BLOCK_BYTES;
    ASSERT_TRUE(WaitFor([] { return write_block == 2; }));
    std::vector<uint8_t> other = BusySong("second");
    ASSERT_NE(Start(other), nullptr);
    EXPECT_EQ(fake.most_open, 1);  // the old device was closed before the new one opened
    EXPECT_EQ(fake.closes, 1);
    EXPECT_STREQ(GetModuleTitle(), "second");
    EXPECT_EQ(write_block, 0u);
    EXPECT_EQ(GetSongTime(), 23u);
}

TEST_F(ControlTest, FailedStartsLeaveThePlayerIdle)
{
    ASSERT_NE(Start(busy), nullptr);
    std::vector<uint8_t> junk(500, 0x55);
    EXPECT_EQ(Start(junk), nullptr);  // does not load
    ExpectIdle();
    EXPECT_EQ(fake.opens, 2);  // its device was opened and closed again

    EXPECT_EQ(StartModule(nullptr, 0, SOURCE_MEMORY), nullptr);
    ExpectIdle();

    fake.refuse_open = true;  // no device: the start fails when the ring is handed over
    EXPECT_EQ(Start(busy), nullptr);
    ExpectIdle();
    fake.refuse_open = false;

    fake.refuse_play = true;
    EXPECT_EQ(Start(busy), nullptr);
    ExpectIdle();

    // A NO_LOOP song that ends within the 16 pre-rendered blocks.
    fake.refuse_play = false;
    EXPECT_EQ(Start(ShortSong(), NO_LOOP), nullptr);
    ExpectIdle();
}

// A NO_LOOP song ends on the output thread, which releases device and module by itself once
// the device has played the song's last frame and the two blocks behind it; until then the
// ring after the song is silence. A stop afterwards only joins the thread.
TEST_F(ControlTest, NoLoopSongReleasesThePlayerAtItsEnd)
{
    ASSERT_NE(Start(busy, NO_LOOP), nullptr);
    EXPECT_NE(IsPlaying(), 0);
    // The song is 96 ticks of 882 frames: 84672 frames, its last block 82 (ring block 2) with
    // 704 frames of song. The device is moved along block by block.
    const uint32_t end_bytes = 84672 * 4;
    uint32_t bytes = 0;
    auto play_to = [&](uint32_t blocks)
    {
        while (bytes < blocks * BLOCK_BYTES)
        {
            bytes += BLOCK_BYTES;
            fake.bytes = bytes;
            ASSERT_TRUE(WaitFor([&] { return write_block == (bytes / BLOCK_BYTES) % 16; }));
        }
    };
    // 70 blocks played, 85 rendered: the end block's rest and the blocks after it are silence.
    ASSERT_NO_FATAL_FAILURE(play_to(70));
    uint32_t sound = 0;  // the song's part of the end block is not
    for (uint32_t frame = 0; frame < 704; frame++)
        sound |= RingFrame(2 * BLOCK_FRAMES + frame);
    EXPECT_NE(sound, 0u);
    for (uint32_t frame = 2 * BLOCK_FRAMES + 704; frame < 6 * BLOCK_FRAMES; frame++)
        ASSERT_EQ(RingFrame(frame), 0u) << "frame " << frame;
    // The device holds on to the player until it has played the end and two blocks more.
    ASSERT_NO_FATAL_FAILURE(play_to((end_bytes + 2 * BLOCK_BYTES) / BLOCK_BYTES));
    EXPECT_EQ(fake.open, 1);
    EXPECT_NE(IsPlaying(), 0);
    fake.bytes = bytes + BLOCK_BYTES;
    ASSERT_TRUE(WaitFor([] { return fake.open == 0; }));
    EXPECT_EQ(fake.resets, 1);
    ExpectIdle();
    EXPECT_EQ(write_block, 0u);
    EXPECT_NE(stop_request, 0u);
    EXPECT_EQ(PausePlayback(), 0);  // no device any more
    EXPECT_EQ(fake.pauses, 0);
    StopModule();
    EXPECT_EQ(fake.closes, 1);
}

// The offline renderer shares the player's records: it refuses while a module plays.
TEST_F(ControlTest, OfflineRenderWaitsForAnIdlePlayer)
{
    ASSERT_NE(Start(busy), nullptr);
    EXPECT_EQ(OpenRender(busy.data(), uint32_t(busy.size()), SOURCE_MEMORY), 0);
    CloseRender();
    fake.bytes = 2 * BLOCK_BYTES;
    ASSERT_TRUE(WaitFor([] { return write_block == 2; }));
    EXPECT_STREQ(GetModuleTitle(), "Busy song!");
    StopModule();
    EXPECT_EQ(OpenRender(busy.data(), uint32_t(busy.size()), SOURCE_MEMORY), 1);
    CloseRender();
    ExpectIdle();
}

// The module readings and checks a tool makes: they describe the module the player holds, and
// a check loads a module into a player of its own, leaving the live one as it was, idle or
// playing.
TEST_F(ControlTest, ModuleInfoAndChecks)
{
    const uint32_t size = uint32_t(busy.size());
    ModuleInfo info{};
    EXPECT_EQ(GetModuleInfo(&info), 0);
    ASSERT_NE(CheckModule(busy.data(), size, SOURCE_MEMORY, &info), 0);
    EXPECT_STREQ(info.title, "Busy song!");
    EXPECT_EQ(info.song_length, 2);
    EXPECT_EQ(info.channels, 4);
    EXPECT_EQ(info.patterns, 2);
    EXPECT_EQ(info.instruments, 2);
    EXPECT_EQ(info.samples, 3);
    EXPECT_EQ(info.linear, 1);
    EXPECT_EQ(info.duration_ms, 1920);  // 32 rows of 3 ticks of 882 frames
    const std::string text = DescribeModule(busy.data(), size, SOURCE_MEMORY);
    EXPECT_EQ(text.rfind("title \"Busy song!\"\n", 0), 0u) << text.substr(0, 80);
    ExpectIdle();
    const uint8_t junk[64] = {'E', 'x', 't'};
    EXPECT_EQ(CheckModule(junk, sizeof junk, SOURCE_MEMORY, nullptr), 0);
    EXPECT_EQ(DescribeModule(junk, sizeof junk, SOURCE_MEMORY), "");

    ASSERT_NE(Start(busy), nullptr);
    ModuleInfo playing{};
    ASSERT_NE(GetModuleInfo(&playing), 0);
    EXPECT_STREQ(playing.title, "Busy song!");
    EXPECT_EQ(playing.duration_ms, 1920);  // measured now, beside the song playing
    const std::vector<uint8_t> other = ShortSong();
    ModuleInfo checked{};
    EXPECT_EQ(CheckModule(other.data(), uint32_t(other.size()), SOURCE_MEMORY, &checked), 1);
    EXPECT_STREQ(checked.title, "short");
    EXPECT_EQ(DescribeModule(other.data(), uint32_t(other.size()), SOURCE_MEMORY)
                  .rfind("title \"short\"\n", 0),
              0u);
    EXPECT_STREQ(GetModuleTitle(), "Busy song!");  // the playing module is untouched
    StopModule();
    ExpectIdle();
}

TEST_F(ControlTest, OutputVolumeSetsTheDivisor)
{
    const struct
    {
        uint32_t volume;
        int32_t divisor;
    } cases[] = {
        {64,  16        },
        {32,  48        },
        {1,   79        },
        {200, 16        },
        {0,   2147483600}
    };
    for (auto c : cases)
    {
        SetOutputVolume(c.volume);
        EXPECT_EQ(volume_divisor, c.divisor) << c.volume;
    }
    // Kept across a stop; a start keeps a volume set before it.
    SetOutputVolume(32);
    ASSERT_NE(Start(busy), nullptr);
    StopModule();
    EXPECT_EQ(volume_divisor, 48);
    SetOutputVolume(64);
}

}  // namespace
