// Parses the packed patterns of an XM image into the note grid. It reads the image on its own,
// independently of the player's loader, and only as much of the header as the grid needs.

#include "sync/note_grid.h"

#include <cstring>

NoteGrid note_grid;

namespace
{

constexpr uint32_t CHANNEL_COUNT_OFFSET = 68;  // only the low byte of the 16-bit field is read
constexpr uint32_t PATTERN_COUNT_OFFSET = 70;  // 16-bit little-endian
constexpr uint32_t ORDER_TABLE_OFFSET = 80;
// The first pattern header sits where the standard 276-byte header ends; the header-size field
// is not read, as FastTracker 2 always writes 276.
constexpr uint32_t FIRST_PATTERN_OFFSET = 336;
// Pattern headers are taken as 9 bytes whatever their length field says: 4 length, 1 packing
// type, 2 rows, 2 packed size. The row count is not read: the cells count the rows.
constexpr uint32_t PATTERN_HEADER_SIZE = 9;
constexpr uint32_t PACKED_SIZE_OFFSET = 7;
constexpr uint8_t PACKED_FLAG = 0x80;
constexpr uint8_t FULL_CELL_FIELDS = 0x1E;  // a full cell: the note, then the other four
constexpr int CELL_FIELDS = 5;

uint32_t ReadLittle16(const uint8_t *bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}

}  // namespace

int ParseNoteGrid(const uint8_t *module, uint32_t size, NoteGrid *grid)
{
    for (float &activity : grid->channel_activity)
        activity = 0.0f;
    grid->activity_duration = 1.0f;
    grid->last_time = 0;

    if (module == nullptr || size < FIRST_PATTERN_OFFSET)
        return 0;
    memcpy(grid->order_table, module + ORDER_TABLE_OFFSET, GRID_ORDERS);

    // A module outside the grid's limits is filled as far as it fits: no channel count (the
    // cell position divides by it), more than 32 channels (the loader rejects those too) or
    // patterns past block 132 and rows past 63 would land in other channels, other planes or
    // the activity fields.
    const uint32_t channels = module[CHANNEL_COUNT_OFFSET];
    const uint32_t pattern_count = ReadLittle16(module + PATTERN_COUNT_OFFSET);
    if (channels == 0 || channels > uint32_t(GRID_CHANNELS))
        return 0;
    int well_formed = pattern_count <= uint32_t(GRID_PATTERNS);
    const uint32_t grid_patterns = well_formed ? pattern_count : GRID_PATTERNS;

    // 64-bit offsets: a long run of patterns must not wrap around before reaching `size`.
    uint64_t offset = FIRST_PATTERN_OFFSET;
    for (uint32_t p = 0; p < grid_patterns; ++p)
    {
        PatternBlock &block = grid->patterns[p];
        uint8_t(*const planes[CELL_FIELDS])[GRID_ROWS] = {block.note, block.instrument,
                                                          block.volume, block.effect, block.param};
        if (offset + PATTERN_HEADER_SIZE > size)
            return 0;
        const uint32_t packed_size = ReadLittle16(module + offset + PACKED_SIZE_OFFSET);
        const uint64_t data = offset + PATTERN_HEADER_SIZE;
        uint32_t k = 0;
        uint32_t cell = 0;
        while (k < packed_size)
        {
            if (data + k >= size)
                return 0;
            const uint8_t b = module[data + k];
            const uint32_t channel = cell % channels;
            const uint32_t row = cell / channels;
            const bool in_grid = row < uint32_t(GRID_ROWS);
            if (!in_grid)
                well_formed = 0;

            // A full cell is the note byte itself followed by the other four fields, which
            // is a flags byte with every bit but the note's, read one byte later.
            uint8_t fields = b & 0x1F;
            if (!(b & PACKED_FLAG))
            {
                fields = FULL_CELL_FIELDS;
                if (in_grid)
                    block.note[channel][row] = b;
            }
            for (int f = 0; f < CELL_FIELDS; ++f)
            {
                if (!(fields & (1 << f)))
                    continue;
                ++k;
                if (data + k >= size)
                    return 0;
                if (in_grid)
                    planes[f][channel][row] = module[data + k];
            }
            ++k;
            ++cell;
        }
        offset = data + k;
    }
    return well_formed;
}
