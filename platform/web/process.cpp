// The program's own module on a page: there is one program and nothing to load, so any
// address that stays the same names it.
#include "platform/process.h"

namespace
{

const char program_module = 0;

}  // namespace

void *ProgramModuleHandle()
{
    return const_cast<char *>(&program_module);
}
