// Where a song ends: the rows it has played. A song whose order table leads back into rows it
// has already played (a B or D command back, the common way game music loops) ends there, as
// the established players end it; rows played again inside a pattern loop do not count, since
// the loop's counters tell the passes apart. The sequencers of both rule sets report every row
// start here.
#pragma once

#include <cstdint>

namespace tolv
{

struct Module;

constexpr uint32_t MOST_ROWS = 256u * 65536u;  // every row of 256 order positions
constexpr uint32_t LOOP_SLOTS = 1u << 16;      // rows played during loops, at most

// The table of rows played: one bit per row of every order position for rows played while no
// pattern loop was counting, and a small set of fingerprints for rows played during a loop's
// repeats, where the same row comes back once per pass with other counters. Only the bits the
// song's rows take are ever touched.
struct PlayedRows
{
    uint64_t bits[MOST_ROWS / 64];   // bit row_base[order] + row: played outside loops
    uint32_t row_base[257];          // first bit of each order position; [order_count] = end
    int32_t order_count;             // order positions the table holds: the song length
    uint32_t bits_in_use;            // bits of `bits` the song's rows take
    uint64_t loop_rows[LOOP_SLOTS];  // fingerprints of (order, row, loop state); 0 = free
    uint32_t loop_rows_used;         // slots taken
    uint64_t orders_entered[4];      // bit n: a row of order position n played, in a loop or not
};

// Forgets every row played, for a new start of the song, and lays the table out for the loaded
// module's order positions.
void ClearPlayedRows(PlayedRows &played, const Module &module);
// Records the start of row `row` of order position `order` (not a pattern delay's repeat of
// it), played while the pattern loops stand as `loop_state` says (0: no loop is counting).
// Returns 0 when that row was already played in the same loop state: the song ends before it.
int EnterRow(PlayedRows &played, int32_t order, int32_t row, uint64_t loop_state);
// Whether any row of order position `order` was played, in a loop's repeats or not.
bool OrderPlayed(const PlayedRows &played, int32_t order);
// `state` with one channel's running loop counter added (counters of 0 are left out by the
// caller): the same counters give the same state in any channel order.
uint64_t AddLoopCounter(uint64_t state, int32_t channel, int32_t count);
// The loop state of the first `count` channel records (either rule set's: each has a running
// `loop_count`), as EnterRow takes it.
template <typename ChannelRecord> uint64_t LoopStateOf(const ChannelRecord *channels, int32_t count)
{
    uint64_t state = 0;
    for (int32_t ch = 0; ch < count; ++ch)
        if (channels[ch].loop_count != 0)
            state = AddLoopCounter(state, ch, channels[ch].loop_count);
    return state;
}

}  // namespace tolv
