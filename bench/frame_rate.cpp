// Frames per second of the program's frame loop on the current display: the main sequence
// runs as in the program, then the loop runs for a few seconds of real time and ends the
// way the run-time limit ends it. Prints figures; asserts nothing.
#include "platform/window.h"
#include "shell/main_sequence.h"
#include "shell/startup.h"
#include "shell/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#if defined(__linux__)
#include <unistd.h>
#endif

namespace
{

uint32_t run_ms = 5000;  // real time the loop runs, milliseconds
uint32_t first_ms;       // real clock at the loop's first reading
uint32_t last_ms;        // real clock at the loop's last reading
long reads;
double first_frame_boot_ms;  // boot clock when the first frame has been swapped

#if defined(__linux__)
// Milliseconds since the machine booted, the clock the kernel dates processes by.
double BootMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// When this process started, on the boot clock, from /proc (to the kernel's 10 ms tick).
double ProcessStartBootMilliseconds()
{
    FILE *stat = std::fopen("/proc/self/stat", "r");
    if (stat == nullptr)
        return 0;
    char text[1024] = {};
    size_t length = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[length] = '\0';
    // Field 22 is the start time in clock ticks; count fields after the command's ')'.
    const char *at = std::strrchr(text, ')');
    unsigned long long ticks = 0;
    for (int field = 2; at != nullptr && *at != '\0'; ++at)
        if (*at == ' ' && ++field == 22)
        {
            ticks = std::strtoull(at + 1, nullptr, 10);
            break;
        }
    return ticks * 1000.0 / sysconf(_SC_CLK_TCK);
}
#else
// Elsewhere the process's start is not read here; bench/first_frame measures it from outside.
double BootMilliseconds()
{
    return 0;
}
double ProcessStartBootMilliseconds()
{
    return 0;
}
#endif

// The real clock, until run_ms have passed: then a reading past the run-time limit.
uint32_t BenchClock()
{
    uint32_t now = ReadMillisecondClock();
    if (reads == 2)  // the third reading starts the second frame: the first is on screen
        first_frame_boot_ms = BootMilliseconds();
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
    if (first_frame_boot_ms > 0)
        std::printf("process start to the first frame (window, note grid, title card, music): "
                    "%.0f ms\n",
                    first_frame_boot_ms - ProcessStartBootMilliseconds());
    long frames = reads - 1;
    double seconds = (last_ms - first_ms) / 1000.0;
    std::printf("frame loop: %ld frames in %.2f s = %.1f frames per second\n", frames, seconds,
                seconds > 0 ? frames / seconds : 0.0);
    DestroyGlWindow();
    return 0;
}
