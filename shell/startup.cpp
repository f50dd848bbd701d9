// Process start-up and end. On x86 the x87 unit is set to its full 64-bit mantissa because
// the visual row clock divides at that precision; SSE arithmetic keeps rounding to nearest.
#include "shell/startup.h"

#include "data/embedded_module.h"
#include "platform/process.h"
#include "player/live/player.h"

#include <cfenv>
#include <cstdint>
#include <cstdlib>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
#include <fpu_control.h>
#endif

void *module_handle;

void SetFloatingPointMode()
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(_WIN32)
    // The C runtime of Windows has no fpu_control.h, and its _control87 refuses the precision
    // bits on x64: reset the unit and load the same word glibc would (0x037F: all exceptions
    // masked, 64-bit mantissa, round to nearest) by hand.
    const uint16_t control = 0x037F;
    asm volatile("fninit\n\tfldcw %0" : : "m"(control));
#elif defined(__x86_64__) || defined(__i386__)
    // Reset state: all exceptions masked, 64-bit mantissa, round to nearest.
    fpu_control_t control = _FPU_DEFAULT;
    control = (control & ~(_FPU_EXTENDED | _FPU_DOUBLE | _FPU_SINGLE)) | _FPU_EXTENDED;
    control = (control & ~(_FPU_RC_DOWN | _FPU_RC_UP | _FPU_RC_ZERO)) | _FPU_RC_NEAREST;
    _FPU_SETCW(control);
#endif
    std::fesetround(FE_TONEAREST);
}

void PrepareProcess()
{
    SetFloatingPointMode();
    module_handle = ProgramModuleHandle();
    // What the executable's resource section would hold: the song, for the resource source.
    RegisterProgramResources();
}

void EndProcess()
{
    // exit() runs the libraries' clean-up while other threads still run; the player's output
    // thread and the sound device's own thread are ended first, so that nothing renders into
    // or plays from memory that is being torn down. Idle, this does nothing.
    tolv::StopModule();
    std::exit(1);
}
