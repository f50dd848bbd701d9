// The window, its message pump and the frame loop on a real window under the X display,
// driven by a clock the test controls: the run-time limit, Esc, close requests, other keys.
#include "shell/main_sequence.h"
#include "shell/startup.h"
#include "shell/window.h"

#include "tests/gl_context.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A scripted clock: read k returns readings[k] (the last one repeats), and the hook may
// post messages as that frame begins, to arrive in that frame's pump.
std::vector<uint32_t> readings;
int reads;
void (*on_read)(int read);

uint32_t ScriptedClock()
{
    int k = reads++;
    if (on_read != nullptr)
        on_read(k);
    return readings[k < static_cast<int>(readings.size()) ? k : readings.size() - 1];
}

// Clock readings from `start`, `step` apart, `count` of them.
std::vector<uint32_t> Steps(uint32_t start, uint32_t step, int count)
{
    std::vector<uint32_t> r;
    for (int i = 0; i < count; i++)
        r.push_back(start + step * static_cast<uint32_t>(i));
    return r;
}

int frames_at_escape;  // frame (clock read) at which the hooks below post their messages

void PressEscape(int read)
{
    if (read == frames_at_escape)
        PostWindowMessage(window, WM_KEYDOWN, 27, 0);
}

void RequestClose(int read)
{
    if (read == frames_at_escape)
        PostWindowMessage(window, WM_CLOSE, 0, 0);
}

void TypeOtherKeys(int read)
{
    if (read != frames_at_escape)
        return;
    PostWindowMessage(window, WM_KEYDOWN, 'a', 0);
    PostWindowMessage(window, WM_CHAR, 'a', 0);
    PostWindowMessage(window, WM_KEYDOWN, 13, 0);  // Enter: becomes WM_CHAR 13
    PostWindowMessage(window, WM_CHAR, 26, 0);
    PostWindowMessage(window, WM_CHAR, 27 + 256, 0);
}

class FrameLoopTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        SetFloatingPointMode();
        reads = 0;
        on_read = nullptr;
        frames_at_escape = -1;
        ASSERT_TRUE(OpenProgramWindow()) << "no X display (run under ./test.sh)";
        EXPECT_EQ(quit_requested, 0);
    }
    void TearDown() override
    {
        DestroyGlWindow();
        PumpMessages();  // the quit message of this window must not reach the next test
    }
};

}  // namespace

TEST_F(FrameLoopTest, WindowHoldsEveryHandle)
{
    EXPECT_NE(window, 0u);
    EXPECT_NE(device_context, 0u);
    EXPECT_NE(pixel_format, 0);
    EXPECT_NE(gl_context, nullptr);
    GLint depth_bits = 0, red_bits = 0;
    GLboolean double_buffered = GL_FALSE;
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    glGetIntegerv(GL_RED_BITS, &red_bits);
    glGetBooleanv(GL_DOUBLEBUFFER, &double_buffered);
    EXPECT_GE(depth_bits, 24);
    EXPECT_EQ(red_bits, 8);
    EXPECT_TRUE(double_buffered);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
}

TEST_F(FrameLoopTest, RunTimeLimitEndsAfterTheFirstFramePastIt)
{
    struct Case
    {
        std::vector<uint32_t> readings;  // start_ms, then one per frame
        int frames;
        int32_t last_elapsed_ms;
    };
    std::vector<Case> cases = {
        {{0, 0, 150000, 150001, 150002}, 3, 150001},
        {{1000, 151000, 151001},         2, 150001}, // 150000 itself is not past the limit
        {{1000, 151001},                 1, 150001},
    };
    // The clock wraps at 2^32 during the run. (Outside the braces above: a call among braced
    // rows crashes clang-format 14's array alignment.)
    cases.push_back({Steps(4294960000u, 1000, 200), 151, 151000});
    for (const Case &c : cases)
    {
        readings = c.readings;
        reads = 0;
        RunFrameLoop(ScriptedClock);
        EXPECT_EQ(reads - 1, c.frames) << "from " << c.readings[0];
        EXPECT_EQ(main_sequence.elapsed_ms, c.last_elapsed_ms);
        EXPECT_EQ(quit_requested, 0);
        EXPECT_NE(gl_context, nullptr);
    }
    EXPECT_EQ(main_sequence.clock.order_position, 30);
}

// What the frames show on screen is checked from screenshots by tests/e2e; here, the text.
TEST_F(FrameLoopTest, OverlayTextIsTimeAndMillisecondsWithFourBlanks)
{
    readings = {500, 500 + 150001};
    RunFrameLoop(ScriptedClock);
    EXPECT_STREQ(main_sequence.text_buffer, "time:150001    ");
    RunFrame(500 + 1234);  // start_ms is still 500
    EXPECT_STREQ(main_sequence.text_buffer, "time:1234    ");
    EXPECT_EQ(std::string(main_sequence.text_buffer).size(), 13u);
}

TEST_F(FrameLoopTest, EscapeOrCloseRequestEndsAfterTheCurrentFrame)
{
    void (*hooks[])(int) = {PressEscape, RequestClose};
    for (auto hook : hooks)
    {
        if (window == 0)
        {
            ASSERT_TRUE(OpenProgramWindow());
        }
        readings = Steps(0, 16, 100);
        reads = 0;
        on_read = hook;
        frames_at_escape = 3;
        RunFrameLoop(ScriptedClock);
        EXPECT_EQ(reads - 1, 3);  // the frame of the key press is the last
        EXPECT_EQ(main_sequence.elapsed_ms, 48);
        EXPECT_EQ(quit_requested, 1);
        EXPECT_EQ(window, 0u);
        EXPECT_EQ(device_context, 0u);
        EXPECT_EQ(gl_context, nullptr);
        PumpMessages();
    }
}

TEST_F(FrameLoopTest, OtherKeysChangeNothing)
{
    readings = Steps(0, 5000, 40);
    on_read = TypeOtherKeys;
    frames_at_escape = 2;
    RunFrameLoop(ScriptedClock);
    EXPECT_EQ(reads - 1, 31);  // ran to the time limit: 5000 to 155000 ms
    EXPECT_EQ(quit_requested, 0);
    EXPECT_NE(window, 0u);
    EXPECT_NE(gl_context, nullptr);
}

TEST_F(FrameLoopTest, CloseDuringBlankFramesLeavesOneFrameWithoutContext)
{
    DestroyGlWindow();
    readings = {0, 10, 20};
    RunFrameLoop(ScriptedClock);
    EXPECT_EQ(reads - 1, 1);
    EXPECT_EQ(main_sequence.elapsed_ms, 10);
}

TEST_F(FrameLoopTest, DestroyTwiceReleasesOnceAndKeepsQuitSet)
{
    DestroyGlWindow();
    EXPECT_EQ(window, 0u);
    EXPECT_EQ(quit_requested, 1);
    quit_requested = 0;
    DestroyGlWindow();
    EXPECT_EQ(quit_requested, 1);
}

// A window destroyed without a close request only leads to quit_requested through the quit
// message; the handles stay for the final release.
TEST_F(FrameLoopTest, DestroyWithoutCloseRequestOnlyQuits)
{
    GlContext context = gl_context;
    DestroyPlatformWindow(window);
    PumpMessages();
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(gl_context, context);
    DestroyGlWindow();
    EXPECT_EQ(gl_context, nullptr);
    EXPECT_EQ(window, 0u);
}

TEST(WindowProcTest, AnswersZeroAndLeavesOtherMessagesAlone)
{
    quit_requested = 0;
    EXPECT_EQ(WindowProc(0, WM_CHAR, 'x', 0), 0);
    EXPECT_EQ(WindowProc(0, WM_KEYDOWN, 27, 0), 0);  // a key press alone is no character
    EXPECT_EQ(WindowProc(0, 15, 0, 0), 0);
    EXPECT_EQ(quit_requested, 0);
}
