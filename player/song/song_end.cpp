// The table of rows played: bits for the rows played outside pattern loops, fingerprints in
// an open-addressed set for the rows of a loop's repeats.
#include "player/song/song_end.h"

#include "player/records.h"

#include <cstring>

namespace tolv
{

namespace
{

constexpr uint32_t LOOP_PROBES = 32;  // slots tried before a full table gives up

// Rows the table keeps for an order position: its pattern's. The loader gives every order of
// the song a pattern; one without (no module loaded) gets a single row.
uint32_t RowsAt(const Module &module, int32_t order)
{
    const uint8_t number = module.order_table[order];
    if (module.patterns == nullptr || number >= module.pattern_count)
        return 1;
    return module.patterns[number].rows;
}

uint64_t Mix(uint64_t x)
{
    x ^= x >> 31;
    x *= 0x7FB5D329728EA185ull;
    x ^= x >> 27;
    x *= 0x81DADEF4BC2DD44Dull;
    x ^= x >> 33;
    return x;
}

}  // namespace

void ClearPlayedRows(PlayedRows &played, const Module &module)
{
    std::memset(played.bits, 0, (size_t(played.bits_in_use) + 63) / 64 * sizeof(uint64_t));
    if (played.loop_rows_used != 0)
        std::memset(played.loop_rows, 0, sizeof played.loop_rows);
    played.loop_rows_used = 0;
    std::memset(played.orders_entered, 0, sizeof played.orders_entered);
    uint32_t base = 0;
    played.order_count = module.song_length <= 256 ? module.song_length : 256;
    for (int32_t order = 0; order < played.order_count; order++)
    {
        played.row_base[order] = base;
        base += RowsAt(module, order);
    }
    played.row_base[played.order_count] = base;
    played.bits_in_use = base;
}

bool OrderPlayed(const PlayedRows &played, int32_t order)
{
    if (order < 0 || order >= played.order_count)
        return false;
    return (played.orders_entered[order / 64] >> (order % 64)) & 1;
}

int EnterRow(PlayedRows &played, int32_t order, int32_t row, uint64_t loop_state)
{
    if (order < 0 || order >= played.order_count || row < 0)
        return 1;
    const uint32_t bit = played.row_base[order] + uint32_t(row);
    if (bit >= played.row_base[order + 1])
        return 1;
    played.orders_entered[order / 64] |= uint64_t(1) << (order % 64);
    if (loop_state == 0)
    {
        uint64_t &word = played.bits[bit / 64];
        const uint64_t mask = uint64_t(1) << (bit % 64);
        if (word & mask)
            return 0;
        word |= mask;
        return 1;
    }
    // Rows inside a loop's repeats: a fingerprint of the row and the counters. The row's term
    // has its top bit set, which no loop state's terms have, so the two cannot cancel out. A 0
    // fingerprint would read as a free slot; it is moved to 1.
    uint64_t key = Mix(Mix(uint64_t(bit) | uint64_t(1) << 63) ^ loop_state);
    key = key != 0 ? key : 1;
    for (uint32_t probe = 0; probe < LOOP_PROBES; probe++)
    {
        uint64_t &slot = played.loop_rows[(key + probe) % LOOP_SLOTS];
        if (slot == key)
            return 0;
        if (slot == 0)
        {
            slot = key;
            played.loop_rows_used += 1;
            return 1;
        }
    }
    return 1;  // the table is full: the loop's repeats are taken as new rows
}

uint64_t AddLoopCounter(uint64_t state, int32_t channel, int32_t count)
{
    // A sum of mixed terms: the order in which channels are added does not matter.
    return state + Mix((uint64_t(uint32_t(channel)) << 32) | uint32_t(count));
}

}  // namespace tolv
