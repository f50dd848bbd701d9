// The program's own module through the dynamic loader.
#include "platform/process.h"

#include <dlfcn.h>

void *ProgramModuleHandle()
{
    // The main program's own handle; it stays open for the life of the process.
    return dlopen(nullptr, RTLD_LAZY);
}
