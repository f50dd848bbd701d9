// Feeds arbitrary bytes to the note grid parse as an XM image of exactly that length, then
// runs activity updates over whatever the grid holds, under the sanitizers. The same bytes
// also go in behind a 336-byte header that takes its channel and pattern counts and its first
// order entries from them, so that the pattern data is reached without first guessing a header.

#include "fuzz/inputs.h"
#include "sync/activity.h"
#include "sync/note_grid.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

NoteGrid grid;

void ParseAndPlay(const uint8_t *image, size_t size)
{
    ParseNoteGrid(image, uint32_t(size), &grid);
    grid.activity_duration = 500.0f;
    // Every row of the visual clock across two order positions and a little beyond.
    for (int32_t now_ms = 0; now_ms <= 11000; now_ms += 39)
    {
        const int32_t row_counter = int32_t(now_ms / 78.125);
        UpdateActivity(&grid, now_ms, row_counter % 64, row_counter / 64);
    }
}

}  // namespace

int FuzzNoteGrid(const uint8_t *data, size_t size)
{
    ParseAndPlay(data, size);

    if (size < 4)
        return 0;
    constexpr size_t HEADER_SIZE = 336;
    std::vector<uint8_t> image(HEADER_SIZE + size - 4);
    image[68] = data[0];  // channels
    image[70] = data[1];  // patterns, low byte
    image[71] = data[2] & 1;
    image[80] = data[3];  // order positions 0 and 1
    image[81] = data[3] >> 4;
    for (size_t i = 4; i < size; ++i)
        image[HEADER_SIZE + i - 4] = data[i];
    ParseAndPlay(image.data(), image.size());
    return 0;
}
