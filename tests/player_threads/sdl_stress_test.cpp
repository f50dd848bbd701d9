// The player on the real SDL device (the dummy driver, which consumes sound in real time):
// it plays, pauses and resumes, and survives hundreds of start, stop, pause and resume cycles
// (with songs that end by themselves in between) while another thread reads the control
// values. Under ThreadSanitizer this is the check that nothing is shared unsafely.
#include "platform/audio_device.h"
#include "player/live/player.h"
#include "tests/player/render_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

using namespace tolv;

namespace
{

using namespace std::chrono_literals;

class SdlPlayerTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SetAudioDevice(DefaultAudioDevice());
    }
    void TearDown() override
    {
        StopModule();
        SetAudioDevice(nullptr);
    }
};

// Waits until the song time passes `than`; false after five seconds. A loaded machine (or
// ThreadSanitizer) can keep the device's and the output thread from running for a while, so
// the wait is long but ends as soon as the time moves.
bool SongTimePasses(uint32_t than)
{
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;)
    {
        if (GetSongTime() > than)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST_F(SdlPlayerTest, PlaysPausesAndResumes)
{
    std::vector<uint8_t> song_bytes = BusySong();
    AudioDevice **device =
        StartModule(song_bytes.data(), uint32_t(song_bytes.size()), SOURCE_MEMORY);
    ASSERT_NE(device, nullptr) << "no SDL audio device (SDL_AUDIODRIVER=dummy expected)";
    EXPECT_TRUE(SongTimePasses(GetSongTime()));  // the device takes blocks, the thread re-renders

    EXPECT_EQ(PausePlayback(), 0);
    std::this_thread::sleep_for(100ms);  // a block copied just before the pause still counts
    uint32_t paused_at = GetSongTime();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(GetSongTime(), paused_at);
    EXPECT_EQ(ResumePlayback(), 0);
    EXPECT_TRUE(SongTimePasses(paused_at));
    StopModule();
    EXPECT_STREQ(GetModuleTitle(), "");
}

// Where SDL has no usable output the device does not open and a start fails without a trace;
// a device that did open closes safely twice.
TEST_F(SdlPlayerTest, NoOutputFailsTheStartQuietly)
{
    const char *driver = std::getenv("SDL_AUDIODRIVER");
    std::string saved = driver ? driver : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const AudioDeviceOps *sdl = DefaultAudioDevice();
    EXPECT_EQ(sdl->open(), nullptr);
    std::vector<uint8_t> song_bytes = BusySong();
    EXPECT_EQ(StartModule(song_bytes.data(), uint32_t(song_bytes.size()), SOURCE_MEMORY), nullptr);
    EXPECT_STREQ(GetModuleTitle(), "");
    setenv("SDL_AUDIODRIVER", saved.empty() ? "dummy" : saved.c_str(), 1);

    AudioDevice *device = sdl->open();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(sdl->open(), nullptr);  // one device at a time
    sdl->close(device);
    sdl->close(device);
    device = sdl->open();  // and it opens again
    ASSERT_NE(device, nullptr);
    sdl->close(device);
}

TEST_F(SdlPlayerTest, SurvivesManyCyclesWhileAnotherThreadReads)
{
    std::vector<uint8_t> busy = BusySong();
    std::vector<uint8_t> ending = ShortSong(21);  // NO_LOOP: ends ~2 blocks after the start
    std::atomic<bool> done{false};
    std::atomic<uint64_t> readings{0};
    std::thread reader(
        [&]
        {
            uint64_t sum = 0, n = 0;
            while (!done)
            {
                sum += uint32_t(GetOrderPosition()) + uint32_t(GetRow()) + GetLevels() +
                       GetSongTime() + uint8_t(GetModuleTitle()[0]);
                n++;
            }
            readings = n + (sum & 1);
        });

    std::mt19937 random(12345);
    int started = 0;
    for (int cycle = 0; cycle < 200; cycle++)
    {
        bool end_by_itself = random() % 4 == 0;
        const std::vector<uint8_t> &bytes = end_by_itself ? ending : busy;
        uint32_t flags = SOURCE_MEMORY | (end_by_itself ? NO_LOOP : 0);
        if (StartModule(bytes.data(), uint32_t(bytes.size()), flags))
            started++;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
        if (random() % 2)
        {
            PausePlayback();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            ResumePlayback();
        }
        if (end_by_itself && random() % 2)
            std::this_thread::sleep_for(std::chrono::microseconds(40000 + random() % 40000));
        if (random() % 3)  // else the next start stops this module
            StopModule();
    }
    StopModule();
    done = true;
    reader.join();
    EXPECT_EQ(started, 200);
    EXPECT_GT(readings.load(), 0u);
    EXPECT_STREQ(GetModuleTitle(), "");
}

}  // namespace
