// The table of rows played. (Being built: for now no row ends the song.)
#include "player/song_end.h"

int ClearPlayedRows()
{
    return 1;
}

int EnterRow(int32_t, int32_t, uint64_t)
{
    return 1;
}

uint64_t AddLoopCounter(uint64_t state, int32_t channel, int32_t count)
{
    return state + (uint64_t(uint32_t(channel)) << 8 | uint32_t(count)) * 0x9E3779B97F4A7C15ull;
}
