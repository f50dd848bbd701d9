// libFuzzer's entry point for the note grid and channel activity; the work is FuzzNoteGrid.
#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzNoteGrid(data, size);
}
