// Feeds arbitrary bytes to the note grid parse as an XM image of exactly that length, then
// runs a few activity updates over whatever the grid holds, under the sanitizers.

#include "sync/activity.h"
#include "sync/note_grid.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static NoteGrid grid;
    ParseNoteGrid(data, uint32_t(size), &grid);
    grid.activity_duration = 500.0f;
    // Walk the visual clock across two order positions, through every row, as the frame
    // loop would at about 50 frames a second.
    for (int32_t now_ms = 0; now_ms <= 10000; now_ms += 20)
    {
        const int32_t row_counter = int32_t(now_ms / 78.125);
        UpdateActivity(&grid, now_ms, row_counter % 64, row_counter / 64);
    }
    return 0;
}
