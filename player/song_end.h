// Where a song ends: the rows it has played. A song whose order table leads back into rows it
// has already played (a B or D command back, the common way game music loops) ends there, as
// the established players end it; rows played again inside a pattern loop do not count, since
// the loop's counters tell the passes apart. The sequencers of both rule sets report every row
// start here.
#pragma once

#include <cstdint>

// Forgets every row played, for a new start of the song, and lays the table out for the loaded
// module's order positions.
void ClearPlayedRows();
// Records the start of row `row` of order position `order` (not a pattern delay's repeat of
// it), played while the pattern loops stand as `loop_state` says (0: no loop is counting).
// Returns 0 when that row was already played in the same loop state: the song ends before it.
int EnterRow(int32_t order, int32_t row, uint64_t loop_state);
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
