// libFuzzer's entry point for the module loader and player; the work is FuzzLoadModule.
#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzLoadModule(data, size);
}
