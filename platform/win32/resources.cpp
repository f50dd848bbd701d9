// Resources of an executable module: FindResourceA, SizeofResource, LoadResource and
// LockResource. A loaded resource is part of the module's image and needs no release.
#include "platform/resources.h"

#include <windows.h>

namespace tolv
{

const uint8_t *FindModuleResource(const void *module, const char *name, uint32_t *size)
{
    *size = 0;
    HMODULE handle = static_cast<HMODULE>(const_cast<void *>(module));
    HRSRC resource = FindResourceA(handle, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (resource == nullptr)
        return nullptr;
    HGLOBAL loaded = LoadResource(handle, resource);
    const void *bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return nullptr;
    *size = SizeofResource(handle, resource);
    return static_cast<const uint8_t *>(bytes);
}

}  // namespace tolv
