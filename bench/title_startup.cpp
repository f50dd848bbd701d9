// What the title card costs at start-up, step by step, in a fresh process as the program pays
// it (cold font caches included): the window, rasterising the two lines, the channel filters,
// the upload with its mipmaps, and the first frame that shows the card. Prints figures.
#include <GL/gl.h>
#include <chrono>
#include <cstdio>

#include "shell/main_sequence.h"
#include "shell/startup.h"
#include "shell/title_card.h"
#include "shell/window.h"

namespace
{

using Clock = std::chrono::steady_clock;

double MillisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main()
{
    PrepareProcess();
    const Clock::time_point start = Clock::now();
    if (!OpenProgramWindow())
    {
        std::fprintf(stderr, "no window: is DISPLAY set to a running X server?\n");
        return 1;
    }
    const Clock::time_point window = Clock::now();
    RasteriseTitle();
    const Clock::time_point rasterised = Clock::now();
    FilterTitle();
    const Clock::time_point filtered = Clock::now();
    RegisterTitle();
    glFinish();  // the upload and mipmaps may be queued until the driver is made to finish
    const Clock::time_point registered = Clock::now();
    BuildTitleScene();
    main_sequence.start_ms = ReadMillisecondClock();
    RunFrame(main_sequence.start_ms);
    glFinish();
    const Clock::time_point first_frame = Clock::now();

    std::printf("title card start-up (fresh process):\n");
    std::printf("  window, font texture, blank frames  %7.1f ms\n",
                MillisecondsBetween(start, window));
    std::printf("  rasterising the two lines           %7.1f ms\n",
                MillisecondsBetween(window, rasterised));
    std::printf("  grey-scale and normalise filters    %7.1f ms\n",
                MillisecondsBetween(rasterised, filtered));
    std::printf("  copy, upload and mipmaps            %7.1f ms\n",
                MillisecondsBetween(filtered, registered));
    std::printf("  first frame with the card           %7.1f ms\n",
                MillisecondsBetween(registered, first_frame));
    std::printf("  title card in all                   %7.1f ms\n",
                MillisecondsBetween(window, first_frame));
    DestroyGlWindow();
    return 0;
}
