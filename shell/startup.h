// Process start-up and end: the floating-point mode every calculation of the main thread
// relies on, the program's own module handle, and the one way the process ends.
#pragma once

// The program's executable module, as the system names it; null until start-up.
extern void *module_handle;

// Puts the floating-point unit into extended precision with rounding to nearest (ties to
// even) and takes module_handle.
void PrepareProcess();

// Sets extended precision and rounding to nearest on the calling thread.
void SetFloatingPointMode();

// Ends the process. Every end of the program has exit status 1.
[[noreturn]] void EndProcess();
