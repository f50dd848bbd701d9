// The program's own module: the instance handle Windows loaded the .exe at.
#include "platform/process.h"

#include <windows.h>

void *ProgramModuleHandle()
{
    return GetModuleHandleA(nullptr);
}
