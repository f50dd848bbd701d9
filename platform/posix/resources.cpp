// Executables here carry no resources of their own: a program registers its compiled-in data
// with the player's resource table instead.
#include "platform/resources.h"

namespace tolv
{

const uint8_t *FindModuleResource(const void *, const char *, uint32_t *size)
{
    *size = 0;
    return nullptr;
}

}  // namespace tolv
