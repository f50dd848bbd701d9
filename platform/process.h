// The process as the system names it: the handle of the program's own executable module,
// which the window class and the resource source take on Windows.
#pragma once

// The executable module of the running program (never released); null when unavailable.
void *ProgramModuleHandle();
