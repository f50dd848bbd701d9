// Frames per second of the program's frame loop on the current display: the main sequence
// runs as in the program, then the loop runs for a few seconds of real time and ends the
// way the run-time limit ends it. Prints figures; asserts nothing.
#include "platform/window.h"
#include "shell/main_sequence.h"
#include "shell/startup.h"
#include "shell/window.h"

#include <cstdio>
#include <cstdlib>

namespace
{

uint32_t run_ms = 5000;  // real time the loop runs, milliseconds
uint32_t first_ms;       // real clock at the loop's first reading
uint32_t last_ms;        // real clock at the loop's last reading
long reads;

// The real clock, until run_ms have passed: then a reading past the run-time limit.
uint32_t BenchClock()
{
    uint32_t now = ReadMillisecondClock();
    if (reads++ == 0)
        first_ms = now;
    last_ms = now;
    if (now - first_ms >= run_ms)
        return first_ms + RUN_TIME_LIMIT_MS + 1;
    return now;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1)
        run_ms = static_cast<uint32_t>(std::atof(argv[1]) * 1000);
    PrepareProcess();
    uint32_t before = ReadMillisecondClock();
    if (!PrepareMainSequence())
    {
        std::fprintf(stderr, "no window: is DISPLAY set to a running X server?\n");
        return 1;
    }
    uint32_t prepared = ReadMillisecondClock();
    std::printf("main sequence before the frame loop: %u ms\n", prepared - before);
    RunFrameLoop(BenchClock);
    long frames = reads - 1;
    double seconds = (last_ms - first_ms) / 1000.0;
    std::printf("frame loop: %ld frames in %.2f s = %.1f frames per second\n", frames, seconds,
                seconds > 0 ? frames / seconds : 0.0);
    DestroyGlWindow();
    return 0;
}
