// Data compiled into an executable module and found by name: on Windows the module's own
// resources of type RT_RCDATA (the program carries its song as resource "SONG"); elsewhere
// executables carry none, and the player's table of registered entries stands in for them.
#pragma once

#include <cstdint>

namespace tolv
{

// The bytes of resource `name` in the executable module `module` (null: the program itself)
// and their count in `size`. Null with size 0 when there is no such resource, or no resources
// at all on this system. The bytes stay valid while the module is loaded.
const uint8_t *FindModuleResource(const void *module, const char *name, uint32_t *size);

}  // namespace tolv
