// The Windows build's own side of the system under Wine: the winmm device playing the looping
// ring, the player on it, and modules found among the executable's resources (RT_RCDATA) and
// through the Windows file API. The device plays into ALSA's null device (tests/windows.cmake).
#include "data/embedded_module.h"
#include "platform/audio_device.h"
#include "platform/resources.h"
#include "player/live/player.h"
#include "tests/player/render_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace tolv;

namespace
{

using namespace std::chrono_literals;

// Resources of this test program besides the song: an empty one, and the song again under a
// number instead of a name (tests/windows.cmake).
constexpr const char *EMPTY_RESOURCE = "EMPTY";
const char *const NUMBERED_SONG = reinterpret_cast<const char *>(uintptr_t(1234));

// Waits until `moved` holds; false after five seconds.
template <typename Condition> bool Eventually(Condition moved)
{
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;)
    {
        if (moved())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

int16_t silent_ring[32768];  // one 64 KiB output ring of silence

TEST(WinmmDevice, PlaysTheRingPausesRestartsAndClosesTwice)
{
    const AudioDeviceOps *ops = DefaultAudioDevice();
    AudioDevice *device = ops->open();
    ASSERT_NE(device, nullptr) << "no waveOut device: Wine's ALSA driver found no device";
    EXPECT_EQ(ops->open(), nullptr) << "one device at a time";
    ASSERT_EQ(ops->play(device, silent_ring), 1);
    EXPECT_TRUE(Eventually([&] { return ops->bytes_played(device) > 65536; }))
        << "the device plays the ring round more than once";

    EXPECT_EQ(ops->pause(device), 0);
    std::this_thread::sleep_for(50ms);
    const uint32_t paused_at = ops->bytes_played(device);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ops->bytes_played(device), paused_at) << "the position stands still while paused";
    EXPECT_EQ(ops->restart(device), 0);
    EXPECT_TRUE(Eventually([&] { return ops->bytes_played(device) > paused_at; }));

    ops->reset(device);
    ops->close(device);
    ops->close(device);
    device = ops->open();
    ASSERT_NE(device, nullptr) << "the device opens again after a close";
    ops->close(device);
}

class WindowsPlayerTest : public testing::Test
{
  protected:
    void SetUp() override { SetAudioDevice(DefaultAudioDevice()); }
    void TearDown() override
    {
        StopModule();
        SetAudioDevice(nullptr);
    }
};

TEST_F(WindowsPlayerTest, PlaysOnTheOutputThreadUntilStopped)
{
    const std::vector<uint8_t> song = BusySong();
    ASSERT_NE(StartModule(song.data(), uint32_t(song.size()), SOURCE_MEMORY), nullptr);
    const uint32_t started_at = GetSongTime();
    EXPECT_TRUE(Eventually([&] { return GetSongTime() > started_at; }))
        << "the output thread renders the blocks the device has left";
    StopModule();
    EXPECT_EQ(IsPlaying(), 0);
    EXPECT_STREQ(GetModuleTitle(), "");
}

TEST_F(WindowsPlayerTest, ResourcesAreFoundByNameOrNumber)
{
    uint32_t size = 0;
    const uint8_t *song = FindModuleResource(nullptr, SONG_RESOURCE, &size);
    ASSERT_NE(song, nullptr) << "the song is resource SONG of every program that links it";
    ASSERT_EQ(size, embedded_module_size);
    EXPECT_EQ(std::memcmp(song, embedded_module, size), 0);
    EXPECT_NE(FindModuleResource(nullptr, NUMBERED_SONG, &size), nullptr);
    EXPECT_EQ(size, embedded_module_size);
    EXPECT_EQ(FindModuleResource(nullptr, "NO SUCH RESOURCE", &size), nullptr);
    EXPECT_EQ(size, 0u);

    // With no table registered the player's resource source reads the executable's own.
    ModuleInfo info{};
    ASSERT_EQ(CheckModule(SONG_RESOURCE, 0, 0, &info), 1);
    EXPECT_STREQ(info.title, "TOLVARINESK");
    EXPECT_EQ(CheckModule(NUMBERED_SONG, 0, 0, nullptr), 1);
    ASSERT_NE(StartModule(SONG_RESOURCE, 0, 0), nullptr);
    EXPECT_STREQ(GetModuleTitle(), "TOLVARINESK");
}

TEST_F(WindowsPlayerTest, MissingOrEmptyResourcesAndDevicesFailTheStartCleanly)
{
    for (const char *name : {"NO SUCH RESOURCE", EMPTY_RESOURCE})
    {
        EXPECT_EQ(StartModule(name, 0, 0), nullptr) << name;
        EXPECT_EQ(IsPlaying(), 0) << name;
        EXPECT_STREQ(GetModuleTitle(), "") << name;
    }
    // A device is no file to load from: it has no length.
    EXPECT_EQ(CheckModule("NUL", 0, SOURCE_FILE, nullptr), 0);
    // The device is free again after each failed start.
    const AudioDeviceOps *ops = DefaultAudioDevice();
    AudioDevice *device = ops->open();
    EXPECT_NE(device, nullptr);
    ops->close(device);
}

}  // namespace
